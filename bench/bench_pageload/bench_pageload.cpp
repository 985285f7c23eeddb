/*
 * Times how long a sheet view takes to come up over N symbols, against a floor of N bare
 * rectangles with a text. Both benchmarks share one lazily made scene, which holds the engine, the
 * window and the two QML components, and keeps its sheets by symbol count. Each round creates an
 * item, parents it into the window and runs events by hand; teardown happens with the clock
 * stopped.
 */
#include "../benchfixture.h"
#include "../../tests/app/shellenginesupport.h"
#include "../itemtree.h"

#include "app/flowsheet/flowsheet.h"
#include "app/flowsheet/line.h"
#include "app/flowsheet/routepoint.h"
#include "app/flowsheet/sheetspace.h"
#include "app/flowsheet/symbol.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QStringList kClasses { QStringLiteral("Valve"), QStringLiteral("Pump"),
                             QStringLiteral("Vessel"), QStringLiteral("Sensor"),
                             QStringLiteral("Mixer"), QStringLiteral("ThreeWayValve") };

// The engine as the program prepares it, a window, and one page per symbol count: N symbols of
// six kinds in rows, a line from each to the next and one from the last back to the first.
struct Scene
{
    // The environment is redirected before the engine is prepared, so settings paths looked up
    // from there on fall inside the temporary directory.
    Scene()
    {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        singletons = ztest::prepareEngineAsTheProgram(engine);
        window.resize(1600, 1000);
        window.show();
        view.setData("import QtQuick\nimport app.flowsheet\nSheetSpaceView { editable: true }\n",
                     QUrl());
        // Wraps after 22 columns: index 23 lands at x 90, y 90, and the last column ends at x
        // 1530, inside the 1600 wide window.
        floor.setData(R"(
import QtQuick
Item {
    id: root
    property int symbols: 0
    Repeater {
        model: root.symbols
        Rectangle {
            required property int index
            x: 20 + 70 * (index % 22)
            y: 20 + 70 * Math.floor(index / 22)
            width: 40
            height: 40
            color: "steelblue"
            Text { text: "Symbol " + index }
        }
    }
}
)",
                      QUrl());
    }

    // Builds the sheet for a count on first request and returns the same one afterwards. A missing
    // key yields null from the hash, which is what leads on to the building.
    SheetSpace *page(int count)
    {
        if (SheetSpace *made = pages.value(count))
            return made;
        singletons.flowSheet->createNewSheet(QStringLiteral("Load %1").arg(count));
        SheetSpace *p = singletons.flowSheet->activeSheetSpace();
        Symbol *previous = nullptr;
        for (int i = 0; i < count; ++i) {
            // Kinds rotate and rows wrap after 25: symbol 26 is a Pump... at x 250, y 250.
            Symbol *s = p->createNewSymbol(kClasses.at(i % kClasses.size()),
                                           QPoint(100 + 150 * (i % 25), 100 + 150 * (i / 25)));
            if (previous) {
                Line *line = p->createNewLine(
                        qobject_cast<RoutePoint *>(previous->symbolPoints()->get(1)));
                line->replaceRoutePoint(1, qobject_cast<RoutePoint *>(s->symbolPoints()->get(0)));
            }
            previous = s;
        }
        // And one back to the first: as many lines as symbols.
        if (count > 1) {
            // After the loop, previous is the last symbol. With 50 symbols the loop makes 49 lines
            // and this is the 50th; a single symbol is skipped, as it would be joined to itself.
            Line *line = p->createNewLine(
                    qobject_cast<RoutePoint *>(previous->symbolPoints()->get(1)));
            line->replaceRoutePoint(1, qobject_cast<RoutePoint *>(
                                               qobject_cast<Symbol *>(p->allSymbols()->get(0))
                                                       ->symbolPoints()->get(0)));
        }
        p->history()->clear();
        pages.insert(count, p);
        return p;
    }

    // Members are destroyed in reverse order, so the components go before the engine they point
    // to, and the directory goes last.
    QTemporaryDir home;
    QQmlEngine engine;
    StartupSingletons singletons;
    QQuickWindow window;
    QQmlComponent view { &engine };
    QQmlComponent floor { &engine };
    QHash<int, SheetSpace *> pages;
};

Scene &scene()
{
    static Scene &s = zel::bench::fixture<Scene>();
    return s;
}

// From making the view until every symbol has its component view and its label box.
void BM_PageLoad(benchmark::State &state)
{
    Scene &s = scene();
    const int count = int(state.range(0));
    // Fetched ahead of the loop, so building the sheet is never timed.
    SheetSpace *page = s.page(count);
    for (auto _ : state) {
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(s.view.createWithInitialProperties(
                { { QStringLiteral("sheetDelegate"), QVariant::fromValue<QObject *>(page) } })));
        if (!item)
            qFatal("%s", qPrintable(s.view.errorString()));
        item->setParentItem(s.window.contentItem());
        // The label boxes come asynchronously.
        while (loadedIn(item.get(), QLatin1String("componentLoader")) < count
               || loadedIn(item.get(), QLatin1String("labelLoader")) < count)
            QCoreApplication::processEvents();
        state.PauseTiming();
        item.reset();
        // Objects released through deleteLater are destroyed here, so their cost does not leak
        // into the next timed round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

// The floor: as many rectangles with a text, from a plain repeater.
void BM_PlainRepeater(benchmark::State &state)
{
    Scene &s = scene();
    const int count = int(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(
                s.floor.createWithInitialProperties({ { QStringLiteral("symbols"), count } })));
        item->setParentItem(s.window.contentItem());
        QCoreApplication::processEvents();
        state.PauseTiming();
        // The Repeater is itself a child item, hence one more than the rectangles: 51 for 50.
        if (item->childItems().size() != count + 1)
            qFatal("the repeater made %d items", int(item->childItems().size()) - 1);
        item.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

} // namespace

// Both run the same counts, so each load time has a floor to set it against.
BENCHMARK(BM_PageLoad)->Arg(50)->Arg(200)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRepeater)->Arg(50)->Arg(200)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

#include "../../tests/app/shellenginesupport.h"

#include "app/flowsheet/flowsheet.h"
#include "app/flowsheet/line.h"
#include "app/flowsheet/routepoint.h"
#include "app/flowsheet/sheetspace.h"
#include "app/flowsheet/symbol.h"
#include "app/flowsheet/symbollabel.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The engine as the program prepares it and a window showing a page of 100 valves in rows with
// a line from each to the next and one back to the first, everything selected.
struct Scene
{
    Scene()
    {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        singletons = ztest::prepareEngineAsTheProgram(engine);
        singletons.flowSheet->createNewSheet(QStringLiteral("Drag"));
        page = singletons.flowSheet->activeSheetSpace();
        QList<Symbol *> symbols;
        for (int i = 0; i < 100; ++i) {
            Symbol *s = page->createNewSymbol(QStringLiteral("Valve"),
                                              QPoint(100 + 150 * (i % 10), 100 + 150 * (i / 10)));
            s->label()->setVisible(false);
            symbols.append(s);
        }
        for (int i = 0; i < 100; ++i) {
            Line *line = page->createNewLine(
                    qobject_cast<RoutePoint *>(symbols.at(i)->symbolPoints()->get(1)));
            line->replaceRoutePoint(1, qobject_cast<RoutePoint *>(
                                               symbols.at((i + 1) % 100)->symbolPoints()->get(0)));
        }
        page->selectAll(true);
        window.resize(1600, 1000);
        window.show();
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport app.flowsheet\n"
                          "SheetSpaceView { editable: true }\n",
                          QUrl());
        view.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
                { { QStringLiteral("sheetDelegate"), QVariant::fromValue<QObject *>(page) } })));
        if (!view)
            qFatal("%s", qPrintable(component.errorString()));
        view->setParentItem(window.contentItem());
        QCoreApplication::processEvents();
        if (viewsIn(view.get()) != 100)
            qFatal("the page shows %d symbol views", viewsIn(view.get()));
    }

    // Symbol views with their component view loaded, through the item tree.
    static int viewsIn(QQuickItem *item)
    {
        int count = 0;
        if (item->objectName() == QLatin1String("componentLoader"))
            count += item->property("item").value<QObject *>() ? 1 : 0;
        const QList<QQuickItem *> children = item->childItems();
        for (QQuickItem *child : children)
            count += viewsIn(child);
        return count;
    }

    QTemporaryDir home;
    QQmlEngine engine;
    StartupSingletons singletons;
    SheetSpace *page = nullptr;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
};

// One step of a drag: the whole offset from where the drag began, snapped, then the queued
// re-routes and view updates.
void BM_DragStep(benchmark::State &state)
{
    Scene s;
    const LocationRecord record = s.page->recordSelectedObjectsLocation();
    int step = 0;
    for (auto _ : state) {
        ++step;
        s.page->updateSelectedObjectsLocation(QPoint(10 * (step % 20), 10 * (step % 7)), record);
        QCoreApplication::processEvents();
    }
    // The drag steps form one undo step each; drop them so the history does not grow.
    s.page->history()->clear();
}

} // namespace

BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond);

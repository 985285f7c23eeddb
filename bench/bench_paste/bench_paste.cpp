#include "../../tests/app/shellenginesupport.h"

#include "app/flowsheet/flowsheet.h"
#include "app/flowsheet/line.h"
#include "app/flowsheet/routepoint.h"
#include "app/flowsheet/sheetspace.h"
#include "app/flowsheet/symbol.h"
#include "app/flowsheet/symbollabel.h"

#include "zel/serialize/zelhistory.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Count = 500;

// The engine as the program prepares it and a page of 500 valves in rows, each joined to the
// next by a line and the last to the first, everything selected and copied; with `shown` an
// editable sheet view of the page in a 1600 x 1000 window.
struct Scene
{
    explicit Scene(bool shown)
    {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        singletons = ztest::prepareEngineAsTheProgram(engine);
        singletons.flowSheet->createNewSheet(QStringLiteral("Paste"));
        page = singletons.flowSheet->activeSheetSpace();
        QList<Symbol *> symbols;
        for (int i = 0; i < Count; ++i) {
            Symbol *s = page->createNewSymbol(QStringLiteral("Valve"),
                                              QPoint(60 + 60 * (i % 25), 60 + 45 * (i / 25)));
            s->label()->setVisible(false);
            symbols.append(s);
        }
        for (int i = 0; i < Count; ++i) {
            Line *line = page->createNewLine(
                    qobject_cast<RoutePoint *>(symbols.at(i)->symbolPoints()->get(1)));
            Symbol *next = symbols.at((i + 1) % Count);
            line->replaceRoutePoint(1, qobject_cast<RoutePoint *>(next->symbolPoints()->get(0)));
        }
        page->selectAll(true);
        copied = page->copy(singletons.nameRegistry);
        page->history()->clear();
        if (shown) {
            window.resize(1600, 1000);
            window.show();
            QQmlComponent component(&engine);
            component.setData("import QtQuick\nimport app.flowsheet\n"
                              "SheetSpaceView { editable: true }\n",
                              QUrl());
            const QVariantMap properties {
                { QStringLiteral("sheetDelegate"), QVariant::fromValue<QObject *>(page) }
            };
            view.reset(qobject_cast<QQuickItem *>(
                    component.createWithInitialProperties(properties)));
            if (!view)
                qFatal("%s", qPrintable(component.errorString()));
            view->setParentItem(window.contentItem());
        }
        QCoreApplication::processEvents();
        if (shown && viewsIn(view.get()) != Count)
            qFatal("the page shows %d symbol views", viewsIn(view.get()));
    }

    ~Scene()
    {
        view.reset();
        singletons.flowSheet->clearAllSheets();
    }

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

    // As the editor's Paste: the paste and the move of what it left selected, one undo step.
    void paste()
    {
        zel::ZelHistory *history = page->history();
        history->beginCluster();
        page->paste(singletons.nameRegistry, copied);
        const LocationRecord record = page->recordSelectedObjectsLocation();
        page->updateSelectedObjectsLocation(QPoint(10, 10), record);
        history->endCluster();
    }

    // Takes the pasted elements (the selection) away again, with nothing left to undo.
    void removePasted()
    {
        page->removeSelection();
        page->history()->clear();
        QCoreApplication::processEvents();
    }

    QTemporaryDir home;
    QQmlEngine engine;
    StartupSingletons singletons;
    SheetSpace *page = nullptr;
    QJsonValue copied;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
};

void runPastes(benchmark::State &state, bool shown)
{
    Scene s(shown);
    for (auto _ : state) {
        s.paste();
        // The turn in which the views of the new elements are made.
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (s.page->allSymbols()->size() != 2 * Count || s.page->allLines()->size() != 2 * Count)
            qFatal("the paste left %d symbols and %d lines", s.page->allSymbols()->size(),
                   s.page->allLines()->size());
        if (shown && Scene::viewsIn(s.view.get()) != 2 * Count)
            qFatal("the page shows %d symbol views", Scene::viewsIn(s.view.get()));
        s.removePasted();
        state.ResumeTiming();
    }
}

// Paste on a page shown by an editable sheet view, up to the views of what it made.
void BM_PasteWithViews(benchmark::State &state)
{
    runPastes(state, true);
}

// The same paste on a page no view shows: the model's part.
void BM_PasteModelOnly(benchmark::State &state)
{
    runPastes(state, false);
}

} // namespace

BENCHMARK(BM_PasteWithViews)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteModelOnly)->Unit(benchmark::kMillisecond);

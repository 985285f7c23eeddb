#pragma once

// The engine as the program prepares it, a home of its own, and a page of valves in rows, each
// joined to the next by a line and the last to the first, everything selected; on demand an
// editable sheet view of the page in a shown 1600 x 1000 window. For the benchmarks of editing
// many elements of one page at once.

#include "../tests/app/shellenginesupport.h"
#include "itemtree.h"

#include "app/flowsheet/flowsheet.h"
#include "app/flowsheet/line.h"
#include "app/flowsheet/routepoint.h"
#include "app/flowsheet/sheetspace.h"
#include "app/flowsheet/symbol.h"
#include "app/flowsheet/symbollabel.h"

#include <QCoreApplication>
#include <QPoint>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QTemporaryDir>

#include <memory>

struct FlowsheetBenchPage
{
    // `count` valves on the sheet `sheet`, `columns` to a row, the first at `origin` and each
    // `pitch` from its neighbours; their labels hidden unless `labels`.
    FlowsheetBenchPage(const QString &sheet, int count, int columns, QPoint origin, QSize pitch,
                       bool labels = false)
        : count(count)
    {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        singletons = ztest::prepareEngineAsTheProgram(engine);
        // As the program's start-up paces its engine's collector (configureEngine).
        paceScriptCollector(engine);
        singletons.flowSheet->createNewSheet(sheet);
        page = singletons.flowSheet->activeSheetSpace();
        QList<Symbol *> symbols;
        for (int i = 0; i < count; ++i) {
            Symbol *s = page->createNewSymbol(QStringLiteral("Valve"),
                                              QPoint(origin.x() + pitch.width() * (i % columns),
                                                     origin.y() + pitch.height() * (i / columns)));
            s->label()->setVisible(labels);
            symbols.append(s);
        }
        for (int i = 0; i < count; ++i) {
            Line *line = page->createNewLine(
                    qobject_cast<RoutePoint *>(symbols.at(i)->symbolPoints()->get(1)));
            Symbol *next = symbols.at((i + 1) % count);
            line->replaceRoutePoint(1, qobject_cast<RoutePoint *>(next->symbolPoints()->get(0)));
        }
        page->selectAll(true);
    }

    ~FlowsheetBenchPage()
    {
        view.reset();
        singletons.flowSheet->clearAllSheets();
    }

    // The editable sheet view of the page in the window, after the turn of the event loop that
    // makes the symbols' views; fatal unless every symbol has one.
    void show()
    {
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
        if (viewsIn(view.get()) != count)
            qFatal("the page shows %d symbol views", viewsIn(view.get()));
    }

    // Symbol views with their component view loaded.
    static int viewsIn(QQuickItem *item)
    {
        return loadedIn(item, QLatin1String("componentLoader"));
    }

    const int count;
    QTemporaryDir home;
    QQmlEngine engine;
    StartupSingletons singletons;
    SheetSpace *page = nullptr;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
};

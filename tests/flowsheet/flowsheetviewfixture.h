#pragma once

// What the flowsheet view tests share: a demo page with one symbol of every class and variant
// and lines between them, and a window that shows a page's symbols through their component
// views, each placed, sized and turned as its symbol says.

#include "app/flowsheet/line.h"
#include "app/flowsheet/routepoint.h"
#include "app/flowsheet/sheetspace.h"
#include "app/flowsheet/symbol.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace ztest {

inline const QStringList &componentClasses()
{
    static const QStringList classes {
        QStringLiteral("Barrel"),        QStringLiteral("CheckValve"),
        QStringLiteral("CustomComponent"), QStringLiteral("Filter"),
        QStringLiteral("HeatExchanger"), QStringLiteral("HeatTubeExchanger"),
        QStringLiteral("Membrane"),      QStringLiteral("Mixer"),
        QStringLiteral("Pump"),          QStringLiteral("Sensor"),
        QStringLiteral("Sheet"),         QStringLiteral("Sink"),
        QStringLiteral("Source"),        QStringLiteral("TextBox"),
        QStringLiteral("ThreeWayValve"), QStringLiteral("Valve"),
        QStringLiteral("Vessel"),        QStringLiteral("VesselJacketed"),
    };
    return classes;
}

// One symbol of every class and variant on `page`, in rows, each joined by a line to the one
// before it where both have connection points. Returns the symbols in order.
inline QList<Symbol *> buildDemoPage(SheetSpace *page)
{
    QList<Symbol *> symbols;
    int x = 40;
    int y = 40;
    int rowHeight = 0;
    auto place = [&](const QString &className, const QString &variant) {
        auto *symbol = new Symbol(page, page->history(), className, QPoint(x, y),
                                  SheetSpaceElement::TopLeft);
        if (!variant.isEmpty())
            symbol->setCurrentVariant(variant);
        page->allSymbols()->append(symbol);
        if (!symbols.isEmpty()) {
            zel::ZelList *before = symbols.last()->symbolPoints();
            zel::ZelList *after = symbol->symbolPoints();
            if (before->size() > 0 && after->size() > 0) {
                auto *line = new Line(page, page->history(),
                                      qobject_cast<RoutePoint *>(before->get(before->size() - 1)));
                page->allLines()->append(line);
                line->replaceRoutePoint(1, qobject_cast<RoutePoint *>(after->get(0)));
            }
        }
        symbols.append(symbol);
        x += qMax(symbol->width(), 40) + 60;
        rowHeight = qMax(rowHeight, symbol->height());
        if (x > 1400) {
            x = 40;
            y += rowHeight + 60;
            rowHeight = 0;
        }
        return symbol;
    };
    for (const QString &className : componentClasses()) {
        // The first variant comes with the symbol; one more symbol for each further one.
        const QStringList variants = place(className, QString())->variants();
        for (qsizetype i = 1; i < variants.size(); ++i)
            place(className, variants.at(i));
    }
    return symbols;
}

// A window showing every symbol of `page` through the view of its class, as the page shows it:
// at its location, with its size, turned by its rotation about its centre.
struct PageWindow
{
    PageWindow(QQmlEngine *engine, SheetSpace *page, QSize size = QSize(1600, 1000))
    {
        window.resize(size);
        window.setColor(Qt::white);
        for (QObject *object : page->allSymbols()->objects()) {
            if (auto *symbol = qobject_cast<Symbol *>(object))
                add(engine, symbol);
        }
    }

    // The view of `symbol` in its turned holder; null (with the error) when it fails to load.
    QQuickItem *add(QQmlEngine *engine, Symbol *symbol)
    {
        auto *holder = new QQuickItem(window.contentItem());
        holder->setPosition(symbol->location());
        holder->setSize(QSizeF(symbol->width(), symbol->height()));
        holder->setTransformOrigin(QQuickItem::Center);
        holder->setRotation(90.0 * qMax(0, int(symbol->rotation())));
        QQmlComponent component(engine);
        component.setData("import app.flowsheet\n" + symbol->className().toUtf8() + "View {}\n",
                          QUrl(QStringLiteral("qrc:/flowsheetviews/Load.qml")));
        auto *view = qobject_cast<QQuickItem *>(component.createWithInitialProperties(
                { { QStringLiteral("symbol"), QVariant::fromValue<QObject *>(symbol) } }));
        if (!view) {
            qWarning().noquote() << component.errorString();
            delete holder;
            return nullptr;
        }
        view->setParent(holder);
        view->setParentItem(holder);
        view->setSize(holder->size());
        views.append(view);
        return view;
    }

    QQuickWindow window;
    QList<QQuickItem *> views;
};

} // namespace ztest

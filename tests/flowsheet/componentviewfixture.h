#pragma once

// A component view loaded from the module as the symbol view loads it, over a real symbol on a
// page whose state a real parameter drives; the views' layer lists as comparable keys.

#include "flowsheettestsupport.h"

#include "app/flowsheet/render/symbolrenderer.h"
#include "app/flowsheet/render/texturecache.h"
#include "app/flowsheet/symbol.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"

#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <memory>

namespace ztest {


using Flags = QList<bool>;
using Keys = QStringList;

// "text" for the view's text colour, "blue", "hot", "none" (transparent) or "black".
using Tints = QStringList;

inline QString entryKey(QVariant entry)
{
    if (entry.metaType() == QMetaType::fromType<QJSValue>())
        entry = entry.value<QJSValue>().toVariant();
    if (entry.metaType().id() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant &part : entry.toList())
            parts.append(entryKey(part));
        return u'[' + parts.join(u',') + u']';
    }
    return TextureCache::layerKey(entry);
}

// One symbol of a class on a page, its state from a bound parameter when one is given, and its
// view made from the module's file of that class.
struct ViewFixture
{
    ViewFixture(const QString &className, const QString &variant, const QVariant &state,
                const Flags &active)
    {
        symbol = new Symbol(f.page, f.page->history(), className, QPoint(200, 200),
                            SheetSpaceElement::TopLeft);
        f.page->allSymbols()->append(symbol);
        if (!variant.isNull())
            symbol->setCurrentVariant(variant);
        for (int i = 0; i < active.size(); ++i)
            symbol->setActiveArea(i, active.at(i));
        if (state.isValid())
            setState(state);
        symbol->updateComponentState();
    }
    ~ViewFixture()
    {
        view.reset();
        delete f.page;
        delete parameter;
    }

    void setState(const QVariant &value)
    {
        if (!parameter) {
            parameter = new zel::Parameter(nullptr, &context);
            symbol->setControlParameter(parameter);
        }
        clock.advance(1);
        parameter->assignValue(value, zel::Parameter::WfUpdateValue);
        symbol->updateComponentState();
    }

    QQuickItem *load()
    {
        QQmlComponent component(&engine);
        component.setData("import app.flowsheet\n" + symbol->className().toUtf8() + "View {}\n",
                          QUrl(QStringLiteral("qrc:/componentviews/Load.qml")));
        QObject *object = component.createWithInitialProperties(
                { { QStringLiteral("symbol"), QVariant::fromValue<QObject *>(symbol) } });
        if (!object)
            qWarning().noquote() << component.errorString();
        view.reset(qobject_cast<QQuickItem *>(object));
        return view.get();
    }

    SymbolRenderer *renderer() const { return qobject_cast<SymbolRenderer *>(view.get()); }

    Keys layers() const
    {
        Keys keys;
        for (const QVariant &entry : renderer()->layers())
            keys.append(entryKey(entry));
        return keys;
    }

    QColor tint(const QString &name) const
    {
        if (name == u"text") {
            QObject *palette = view->property("palette").value<QObject *>();
            return palette ? palette->property("text").value<QColor>() : QColor();
        }
        if (name == u"blue")
            return QColor::fromRgbF(0.0f, 0.749f, 1.0f, 1.0f);
        if (name == u"hot")
            return QColor::fromRgbF(1.0f, 0.3f, 0.3f, 1.0f);
        if (name == u"black")
            return QColor(Qt::black);
        return QColor(Qt::transparent);
    }

    ManualClock clock;
    zel::Context context { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
    FlowSheetFixture f;
    QQmlEngine engine;
    Symbol *symbol = nullptr;
    zel::Parameter *parameter = nullptr;
    std::unique_ptr<QQuickItem> view;
};

} // namespace ztest

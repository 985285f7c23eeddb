#pragma once

#include "zel_core_export.h"

#include "zel/core/param/propertybindinglisttrait.h"
#include "zel/serialize/jsonserializable.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zel {

class Context;
class FilterChain;
class Parameter;

// One stage of a parameter's filter chain: turns a value on its way from the device's raw value
// to the engineering value (filterApply) and back (filterInverse). `stage` names the conversion
// that is running, whichever of the two the chain calls. The base passes values through; the
// filter kinds override what they change.
//
// Any filter property can follow an expression or be mirrored as a parameter through the
// filter's PropertyBindingList (made on first request, owned by the filter, stored in the
// filter's JSON under "propertyBindingList").
//
// Every filter is listed under its objectName in the "zel::Filter" category of its context's
// name registry, and is written to JSON as all its stored properties by name. Filters are made
// through the factory that the context installs for Filter (the constructor (parent, Context),
// see contextfactory.h) and live as children of their chain's filter list. GUI thread only.
class ZEL_CORE_EXPORT Filter : public QObject,
                               public JsonSerializable,
                               public PropertyBindingListTrait
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable zel::PropertyBindingListTrait)
    QML_ELEMENT
    QML_UNCREATABLE("Abstract")
    Q_MOC_INCLUDE("zel/core/param/context.h")

public:
    enum Direction { RawToValue = 0, ValueToRaw = 1 };
    Q_ENUM(Direction)

    Q_INVOKABLE Filter(QObject *parent, zel::Context *context);
    ~Filter() override;

    Context *context() const { return m_context; }
    // The chain holding the filter (the parent of its parent, the chain's filter list), or null.
    FilterChain *chain() const;
    // The parameter of that chain, or null.
    Parameter *parameter() const;

    Q_INVOKABLE virtual QVariant filterApply(const QVariant &value, zel::Filter::Direction stage);
    Q_INVOKABLE virtual QVariant filterInverse(const QVariant &value, zel::Filter::Direction stage);
    Q_INVOKABLE virtual void resetState();

    Q_INVOKABLE QVariant filterApply(const QVariant &value)
    {
        return filterApply(value, RawToValue);
    }
    Q_INVOKABLE QVariant filterInverse(const QVariant &value)
    {
        return filterInverse(value, ValueToRaw);
    }

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    // Created on the first call; never replaced.
    PropertyBindingList *propertyBindingList() override;
    // The list when it has been created, else null (never creates it).
    PropertyBindingList *existingPropertyBindingList() const { return m_propertyBindingList; }

signals:
    // The forward output for the current input may have changed: the chain re-runs its filters.
    void triggerApplyFilter();
    // Likewise for the inverse operation.
    void triggerInverseFilter();

private:
    PropertyBindingList *m_propertyBindingList = nullptr;
    Context *const m_context;
};

} // namespace zel

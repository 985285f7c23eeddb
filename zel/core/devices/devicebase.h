#pragma once

#include "zel_core_export.h"

#include "zel/core/param/propertybindinglisttrait.h"
#include "zel/serialize/jsonserializable.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zel {

class Context;

// The root of everything that can stand in the device tree: instrument drivers, protocol clients
// and servers, software devices. Keeps the parameter context it belongs to (not owned) and is
// listed under its objectName in the device category of the context's name registry. Its
// properties can carry bindings and property parameters through its PropertyBindingList, made
// on first use and owned by the device. Its JSON holds the name and that list. Owned by whoever
// made it, usually a device-tree group. GUI thread only.
class ZEL_CORE_EXPORT DeviceBase : public QObject,
                                   public JsonSerializable,
                                   public PropertyBindingListTrait
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable zel::PropertyBindingListTrait)
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    DeviceBase(QObject *parent, Context *context);
    ~DeviceBase() override;

    Context *context() const { return m_context; }

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    PropertyBindingList *propertyBindingList() override;

private:
    Context *const m_context;
    PropertyBindingList *m_propertyBindingList = nullptr;
};

// "ClassName(objectName)", or "DeviceBase(null)".
ZEL_CORE_EXPORT QDebug operator<<(QDebug debug, const DeviceBase *device);

} // namespace zel

/*
 * Lists each device in its context's name registry on construction and carries its name and
 * property bindings to and from JSON. The binding list stays null until propertyBindingList() is
 * first called, so toJson may hand a null list to writePropertyBindingList.
 */
#include "zel/core/devices/devicebase.h"

#include "zel/core/param/context.h"
#include "zel/serialize/nameregistry.h"

#include <QDebug>
#include <QJsonObject>

namespace zel {

DeviceBase::DeviceBase(QObject *parent, Context *context)
    : QObject(parent)
    , m_context(context)
{
    if (m_context && m_context->nameRegistry())
        m_context->nameRegistry()->category<DeviceBase>()->trackObject(this);
}

DeviceBase::~DeviceBase() = default;

QJsonValue DeviceBase::toJson(JsonContext *context)
{
    QJsonObject json { { QStringLiteral("objectName"), objectName() } };
    writePropertyBindingList(context, json, m_propertyBindingList);
    return json;
}

void DeviceBase::fromJson(const QJsonValue &json, JsonContext *context)
{
    // A missing or non-string name reads as an empty string, so such JSON clears the present
    // objectName.
    setObjectName(json.toObject().value(QLatin1String("objectName")).toString());
    readPropertyBindingList(context, json, this);
}

PropertyBindingList *DeviceBase::propertyBindingList()
{
    if (!m_propertyBindingList)
        m_propertyBindingList = newPropertyBindingList(this, m_context);
    return m_propertyBindingList;
}

QDebug operator<<(QDebug debug, const DeviceBase *device)
{
    // Restores the caller's stream format on return, so nospace and noquote apply to this output
    // alone.
    QDebugStateSaver saver(debug);
    debug.nospace().noquote();
    if (!device)
        debug << "DeviceBase(null)";
    else
        debug << device->metaObject()->className() << '(' << device->objectName() << ')';
    return debug;
}

} // namespace zel

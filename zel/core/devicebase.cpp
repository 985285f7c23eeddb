/*
 * Base for named devices that enters each object in the context's name registry on construction
 * and saves and restores just the object name as JSON.
 */
#include "zel/core/devicebase.h"

#include "zel/core/context.h"
#include "zel/serialize/nameregistry.h"

#include <QDebug>
#include <QJsonObject>

namespace zel {

DeviceBase::DeviceBase(QObject *parent, Context *context)
    : QObject(parent)
    , m_context(context)
{
    // Without a context or registry the object stays untracked.
    if (m_context && m_context->nameRegistry())
        m_context->nameRegistry()->category<DeviceBase>()->trackObject(this);
}

DeviceBase::~DeviceBase() = default;

QJsonValue DeviceBase::toJson(JsonContext *context)
{
    Q_UNUSED(context)
    return QJsonObject {{QStringLiteral("objectName"), objectName()}};
}

// A missing or non-string name, or JSON that is no object, yields an empty string and so clears
// the current name.
void DeviceBase::fromJson(const QJsonValue &json, JsonContext *context)
{
    Q_UNUSED(context)
    setObjectName(json.toObject().value(QLatin1String("objectName")).toString());
}

QDebug operator<<(QDebug debug, const DeviceBase *device)
{
    QDebugStateSaver saver(debug);
    debug.nospace().noquote();
    if (!device)
        debug << "DeviceBase(null)";
    else
        debug << device->metaObject()->className() << '(' << device->objectName() << ')';
    return debug;
}

} // namespace zel

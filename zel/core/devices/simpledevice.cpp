/*
 * Answers parameter lookups from a map sorted by key and deletes the map's parameters along with
 * the device.
 */
#include "zel/core/devices/simpledevice.h"

#include "zel/core/param/parameter.h"

namespace zel {

SimpleDevice::SimpleDevice(QObject *parent, Context *context)
    : Device(parent, context)
{
}

SimpleDevice::~SimpleDevice()
{
    // The map is emptied before the deletes, so a lookup made while a parameter is destroyed finds
    // no dangling pointer.
    const QMap<QString, Parameter *> parameters = std::exchange(m_parameters, {});
    for (Parameter *p : parameters)
        delete p;
}

Parameter *SimpleDevice::parm(const QString &key, bool create)
{
    Q_UNUSED(create)
    return m_parameters.value(key);
}

QStringList SimpleDevice::parmKeys() const
{
    return m_parameters.keys();
}

QList<Parameter *> SimpleDevice::constructedParameters() const
{
    return m_parameters.values();
}

} // namespace zel

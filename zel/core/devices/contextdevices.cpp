// The parts of Context that keep its devices and derive its readiness from them, defined with the
// devices, which sit above the context.
#include "zel/core/param/context.h"

#include "zel/core/devices/device.h"

#include <QStringList>

namespace zel {

// A null device gets handle 0 and no connections. Device's constructor calls this, while ready()
// still resolves to the base version that answers true, so readiness is requested through
// queueUpdateReady() and not computed here.
HandleTable::Handle Context::addDevice(Device *device)
{
    if (!device)
        return 0;
    connect(device, &Device::readyChanged, this, &Context::queueUpdateReady);
    connect(device, &Device::readyRequirementChanged, this, &Context::queueUpdateReady);
    queueUpdateReady();
    return m_devices.add(device);
}

void Context::removeDevice(Device *device)
{
    if (!device)
        return;
    // Out of the table first: updateReady() casts and calls every entry, so a device being
    // destroyed must not stay listed.
    m_devices.remove(device->handle());
    disconnect(device, &Device::readyChanged, this, &Context::queueUpdateReady);
    disconnect(device, &Device::readyRequirementChanged, this, &Context::queueUpdateReady);
    queueUpdateReady();
}

Device *Context::deviceByHandle(HandleTable::Handle handle) const
{
    return static_cast<Device *>(m_devices.at(handle));
}

void Context::updateReady()
{
    bool ready = true;
    QStringList unconnected;
    // A device that is not ready counts by its requirement: Required clears the flag, Optional
    // adds its name, DontCare and Disabled change nothing. With no devices the result is ready.
    m_devices.forEach([&ready, &unconnected](HandleTable::Handle, QObject *object) {
        const auto *device = static_cast<Device *>(object);
        if (device->ready())
            return;
        if (device->readyRequirement() == Device::Required)
            ready = false;
        else if (device->readyRequirement() == Device::Optional)
            unconnected.append(device->objectName().isEmpty() ? device->toString()
                                                              : device->objectName());
    });
    // Sorted so that the same names in another table order compare equal and emit no change.
    unconnected.sort();
    setReady(ready);
    if (unconnected != m_unconnectedOptionalDevices) {
        m_unconnectedOptionalDevices = unconnected;
        emit unconnectedOptionalDevicesChanged();
    }
}

} // namespace zel

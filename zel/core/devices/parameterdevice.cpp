// The parts of Parameter that reach its device and the poller. They live with the devices, which
// sit above parameters: a device fills parameters, and a parameter hands its reads and writes back
// to its device.
#include "zel/core/param/parameter.h"

#include "zel/core/devices/autopoller.h"
#include "zel/core/devices/bulkio.h"
#include "zel/core/devices/device.h"
#include "zel/core/io/iocollector.h"

namespace zel {

Parameter::Parameter(Device *device, int paramId, int groupId, const QString &name)
    : Parameter(device, device->context(), device, paramId, groupId, name)
{
}

QString Parameter::fullName() const
{
    if (!m_name.isEmpty())
        return m_name;
    return (m_device ? m_device->objectName() : QString()) + QLatin1Char(':') + objectName();
}

QVariant Parameter::poll()
{
    if (m_device) {
        if (AutoPoller *poller = m_device->autoPoller())
            poller->addPolled(this);
    }
    return m_poll;
}

void Parameter::queueDeviceWrite(WriteFlags flags)
{
    if (AutoPoller *poller = m_device->autoPoller())
        poller->queueWrite(this, flags);
}

void Parameter::resetValue()
{
    if ((m_flags & ResettableBit) && m_device)
        m_device->resetRaw(this, IoDontCare::instance(), {});
}

void Parameter::read(IoContinuation *continuation, Zel::IoFlags flags)
{
    Parameter *self = this;
    BulkIo::read(m_context, std::span<Parameter *const>(&self, 1), continuation, flags);
}

bool Parameter::isDeviceReady() const
{
    return !m_device || m_device->ready();
}

void Parameter::writeValue(const QVariant &value, IoCollector *collector, Zel::IoFlags flags)
{
    setRawFromValue(value);
    if (m_device)
        m_device->writeRaw(this, m_raw, collector, flags);
    else
        collector->complete(IoResult());
}

} // namespace zel

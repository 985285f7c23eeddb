// The parts of Parameter that reach its device and the poller. They live with the devices, which
// sit above parameters: a device fills parameters, and a parameter hands its reads and writes back
// to its device.
#include "zel/core/param/parameter.h"

#include "zel/core/devices/autopoller.h"
#include "zel/core/devices/bulkio.h"
#include "zel/core/devices/device.h"
#include "zel/core/io/iocollector.h"
#include "zel/net/plantaccess.h"
#include "zel/serialize/timebase.h"

#include <QDebug>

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
    // A view may read the value while the parameter goes with its device, which has no poller
    // left to ask by then.
    if (m_device && !(m_flags & DestroyingBit)) {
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

QString Parameter::deviceWriteRefusal() const
{
    // Only where the poller would take the write: a device without one, or an instance whose
    // writes go elsewhere, reaches no device either way.
    if (!(m_flags & WritableBit) || !m_device || m_device->ready() || !m_device->autoPoller()
        || !PlantAccess::allowed())
        return {};
    const QString device = m_device->objectName().isEmpty() ? m_device->toString()
                                                            : m_device->objectName();
    return tr("%1 not connected").arg(device);
}

void Parameter::setWriteError(const QString &error)
{
    if (error == m_writeError)
        return;
    m_writeError = error;
    emit writeErrorChanged();
}

bool Parameter::refuseDeviceWrite()
{
    const QString reason = deviceWriteRefusal();
    if (reason.isEmpty()) {
        setWriteError(QString());
        return false;
    }
    qWarning().noquote() << QStringLiteral("[param] %1: not written: %2").arg(fullName(), reason);
    setWriteError(tr("not written: %1").arg(reason));
    return true;
}

bool Parameter::sendsStoredValue() const
{
    // A device that is not ready may get its poller only with its link (a Modbus device its
    // client); one that is ready without a poller takes no writes.
    return (m_flags & WritableBit) && m_device && PlantAccess::allowed()
        && (m_device->autoPoller() || !m_device->ready());
}

void Parameter::sendStoredRaw(const QVariant &documentRaw, const QVariant &rawAtRequest,
                              const QVariant &stored)
{
    const QString refusal = storedValueRefusal(stored);
    if (!refusal.isEmpty()) {
        setBit(StoredPendingBit, false);
        qWarning().noquote()
            << QStringLiteral("[param] %1: not written: %2").arg(fullName(), refusal);
        setWriteError(tr("not written: %1").arg(refusal));
        // The value stays what the device or, before its first reading, the document gave.
        if (sameValue(m_raw, rawAtRequest))
            applyLoadedRaw(documentRaw, QVariant());
        return;
    }
    // Through the write path, as any write: the poller writes it, tries a failed write again,
    // says when it failed for good, and reads it back; the store keeps it.
    const auto write = [this](const QVariant &raw) { assignRaw(raw, WfDefault, TimeBase::now()); };
    if (m_device->ready()) {
        write(stored);
        return;
    }
    applyLoadedRaw(documentRaw, stored);
    auto *waiter = new QObject(this);
    waiter->setObjectName(StoredValueWaiter);
    connect(m_device, &Device::readyChanged, waiter, [this, waiter, stored, write] {
        if (!(m_flags & StoredPendingBit)) {
            waiter->deleteLater();
            return;
        }
        if (!m_device->ready())
            return;
        waiter->deleteLater();
        write(stored);
    });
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

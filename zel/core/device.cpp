/*
 * Ties a device to its context from construction to destruction and supplies fallback I/O. Raw
 * read, write and reset complete the collector at once with an error, so a request ends even when
 * a driver overrides none of them.
 */
#include "zel/core/device.h"

#include "zel/core/context.h"
#include "zel/core/iocollector.h"
#include "zel/core/parameter.h"

namespace zel {

Device::Device(QObject *parent, Context *context)
    : QObject(parent)
    , m_context(context)
{
    Q_ASSERT(context);
    // Only the Device part exists yet, so addDevice must not call autoPoller(), which is still
    // pure virtual here; the same holds for removeDevice in the destructor.
    m_handle = m_context->addDevice(this);
}

Device::~Device()
{
    m_context->removeDevice(this);
}

void Device::setReadyRequirement(ReadyRequirement requirement)
{
    if (m_readyRequirement == requirement)
        return;
    m_readyRequirement = requirement;
    emit readyRequirementChanged();
}

bool Device::ready() const
{
    return true;
}

QString Device::toString() const
{
    return objectName();
}

void Device::readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags)
{
    Q_UNUSED(param)
    Q_UNUSED(flags)
    collector->complete(IoResult(QStringLiteral("read not implemented")));
}

void Device::writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                      Zel::IoFlags flags)
{
    Q_UNUSED(param)
    Q_UNUSED(raw)
    Q_UNUSED(flags)
    collector->complete(IoResult(QStringLiteral("write not implemented")));
}

void Device::resetRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags)
{
    Q_UNUSED(param)
    Q_UNUSED(flags)
    collector->complete(IoResult(QStringLiteral("reset not implemented")));
}

void Device::deliverRead(Parameter *param, IoCollector *collector, const QVariant &raw,
                         const QString &error)
{
    // The collector must be completed even without a parameter; the raw value is then dropped.
    if (!param) {
        collector->complete(IoResult(QStringLiteral("Parameter disappeared")));
        return;
    }
    // Stored before completing, so that code run by the collector already sees the new value.
    param->setRawRead(raw);
    collector->complete(IoResult(error));
}

} // namespace zel

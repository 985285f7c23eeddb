/*
 * Gathers parameter reads and writes into cycles that run from zero-delay timers. A write waits in
 * m_writeQueue with its collector, goes from queued to in flight in issueWriteIo, and ends in the
 * collector's complete, which retries it or frees the parameter for the next write. A read starts
 * in addPolled, passes the isDue filter in issueReadIo and goes out as one BulkIo request. The
 * queue owns a collector until its write is issued; from then on the collector deletes itself.
 */
#include "zel/core/autopoller.h"

#include "zel/core/bulkio.h"
#include "zel/core/context.h"
#include "zel/core/device.h"
#include "zel/core/iocollector.h"
#include "zel/core/parameter.h"
#include "zel/serialize/timebase.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <vector>

namespace zel {

// One queued or issued write of one parameter; completes once per device write attempt.
class WriteIoCollector final : public IoCollector
{
public:
    WriteIoCollector(HandleTable::Handle handle, int flags, AutoPoller *poller, Context *context)
        : m_handle(handle)
        , m_flags(flags)
        , m_poller(poller)
        , m_context(context)
    {
    }

    void complete(const IoResult &result) override
    {
        // The poller is checked first because m_context is a plain pointer and is not touched once
        // the poller has gone.
        Parameter *param = m_poller ? m_context->parameterByHandle(m_handle) : nullptr;
        if (!param) {
            delete this;
            return;
        }
        if (!result.error.isEmpty()) {
            if ((m_flags & Parameter::WfRetryOnError) && m_retriesLeft > 0) {
                qWarning() << "[AutoWriter] Retry" << param->fullName() << m_retriesLeft
                           << "Error: " << result.error;
                --m_retriesLeft;
                // The retry sends the raw value held now, reuses this collector and leaves the
                // in-flight count raised. With three retries a write is attempted up to four
                // times. Return at once: a completion inside writeRaw may already have deleted
                // this object.
                if (Device *device = param->device()) {
                    device->writeRaw(param, param->raw(), this, {});
                    return;
                }
            } else {
                qWarning() << "[AutoWriter] Failed to write" << param->fullName() << "Error: "
                           << result.error;
            }
        }
        param->removeWriteInFlight();
        // queueWrite does not schedule a cycle while a write is in flight, so a value queued
        // meanwhile depends on this call to go out.
        m_poller->scheduleWrite();
        // BulkIo clears the polled mark of such a parameter after a valid read; a finished write
        // sets it again, unless another write is still waiting.
        if (!param->writeQueued() && param->polledOnce())
            param->setPolled(true);
        delete this;
    }

private:
    const HandleTable::Handle m_handle;
    const int m_flags;
    int m_retriesLeft = 3;
    QPointer<AutoPoller> m_poller;
    Context *const m_context;
};

AutoPoller::AutoPoller(QObject *parent, Context *context)
    : QObject(parent)
    , m_context(context)
{
    Q_ASSERT_X(context, "zel/core/autopoller", "m_context");
}

AutoPoller::~AutoPoller()
{
    // Collectors still in the queue were not issued, so no completion will free them. Issued ones
    // find m_poller null and delete themselves.
    for (auto &entry : m_writeQueue)
        delete entry.second;
}

void AutoPoller::setDebugLog(bool debugLog)
{
    if (m_debugLog == debugLog)
        return;
    m_debugLog = debugLog;
    emit debugLogChanged();
}

void AutoPoller::addPolled(Parameter *parameter)
{
    if (!parameter || !parameter->handle())
        return;
    // A handle already in m_polled is not fresh again, so repeated registration causes no extra
    // read.
    if (!m_polled.insert(parameter->handle()).second)
        return;
    m_fresh.insert(parameter->handle());
    scheduleRead();
}

void AutoPoller::scheduleRead()
{
    // Many requests in one event-loop turn share one cycle. issueReadIo clears the flag first, so
    // a request made during the cycle gets a new one.
    if (m_readScheduled)
        return;
    m_readScheduled = true;
    QTimer::singleShot(0, this, &AutoPoller::issueReadIo);
}

void AutoPoller::scheduleWrite()
{
    if (m_writeScheduled)
        return;
    m_writeScheduled = true;
    QTimer::singleShot(0, this, &AutoPoller::issueWriteIo);
}

bool AutoPoller::isDue(Parameter *p, double time) const
{
    Device *device = p->device();
    // A parameter with a queued or unfinished write is left out, since a read could bring back the
    // value from before that write. One stamped later than the cycle's time is left out too.
    return p->isDeviceReady() && p->polled() && (!p->name().isEmpty() || p->driverFlag())
            && !p->writeQueued() && p->writesInFlight() == 0 && p->readsInFlight() == 0
            && p->valueUpdateTime() <= time
            && (!device || device->readyRequirement() != Device::Disabled);
}

void AutoPoller::issueReadIo()
{
    m_readScheduled = false;
    const double t = TimeBase::now();
    std::vector<Parameter *> due;
    for (HandleTable::Handle handle : m_fresh) {
        Parameter *p = m_context->parameterByHandle(handle);
        if (p && isDue(p, t))
            due.push_back(p);
    }
    m_fresh.clear();
    if (due.empty())
        return;
    if (m_debugLog) {
        QDebug line = qDebug();
        line << "[AutoPoller] Read";
        for (Parameter *p : due)
            line << p;
    }
    // The continuation just logs errors; BulkIo itself refreshes the parameter values.
    BulkIo::read(m_context, due, IoContinuation::create(this, [](const IoResult &result) {
                     if (!result.error.isEmpty())
                         qWarning() << "[AutoPoller] I/O Error:" << result.error;
                 }),
                 Zel::IoFlagIdle);
}

void AutoPoller::queueWrite(Parameter *parameter, int flags)
{
    if (!parameter)
        return;
    if (!parameter->device() || !parameter->isDeviceReady()) {
        // Said once per write: a device that is not ready takes no write, and the assigned
        // raw value then never reaches it.
        qWarning() << "[AutoWriter] Device not ready, write dropped:" << parameter->fullName();
        return;
    }
    // Sends what was queued earlier before this write joins the queue, so the earlier writes reach
    // their devices' writeRaw first.
    if (flags & Parameter::WfWriteBarrier)
        issueWriteIo();
    const HandleTable::Handle handle = parameter->handle();
    if (!parameter->writeQueued()) {
        // A further call before the cycle keeps this collector, along with the flags of the first
        // call.
        m_writeQueue.insert({handle, new WriteIoCollector(handle, flags, this, m_context)});
        parameter->setWriteQueued(true);
    }
    if (flags & Parameter::WfUnbuffered)
        issueWriteIo();
    else if (!parameter->hasWritesInFlight())
        scheduleWrite();
    else if (m_debugLog)
        qDebug() << "AutoWriter" << parameter->fullName() << "still pending";
}

void AutoPoller::issueWriteIo()
{
    m_writeScheduled = false;
    // The queue is emptied before the loop because writeRaw may complete at once and lead to new
    // writes, which would otherwise change the map being iterated.
    auto queue = std::move(m_writeQueue);
    m_writeQueue.clear();
    for (auto &entry : queue) {
        Parameter *p = m_context->parameterByHandle(entry.first);
        WriteIoCollector *collector = entry.second;
        Device *device = p ? p->device() : nullptr;
        if (!p || !device) {
            if (p)
                p->setWriteQueued(false);
            delete collector;
            continue;
        }
        if (m_debugLog)
            qDebug() << "[AutoWriter] Write" << p->fullName() << "Raw" << p->raw().toString();
        // Raised before the queued mark falls, so the parameter does not look idle in between, and
        // before writeRaw, whose completion lowers it again.
        p->addWriteInFlight();
        p->setWriteQueued(false);
        device->writeRaw(p, QVariant(p->raw()), collector, {});
    }
}

} // namespace zel

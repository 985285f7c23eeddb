#include "zel/core/devices/autopoller.h"

#include "zel/core/devices/bulkio.h"
#include "zel/core/devices/device.h"
#include "zel/core/io/iocollector.h"
#include "zel/core/io/iodeadline.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/net/plantaccess.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/timebase.h"

#include <QDebug>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace zel {

namespace {

    const JsonTypeRegistration<AutoPoller> s_type(QStringLiteral("zel::AutoPoller"));

} // namespace

// The one collector of all read cycles of a poller: one reference for the poller, one for each
// cycle in flight, so it outlives a poller destroyed while a cycle still runs.
class ReadIoCollector final : public IoCollectorRefCounted
{
public:
    explicit ReadIoCollector(AutoPoller *poller)
        : m_poller(poller)
    {
    }

    void complete(const IoResult &result) override
    {
        if (!result.error.isEmpty()) {
            // The reads went through BulkIo, whose result names where each error came from; one
            // line per cycle, however many reads failed in it.
            const auto *bulk = dynamic_cast<const BulkIoResult *>(&result);
            if (bulk && !bulk->failures.isEmpty())
                qWarning().noquote() << "[AutoPoller] I/O Error:"
                                     << bulk->failures.join(QStringLiteral(" / "));
            else
                qWarning() << "[AutoPoller] I/O Error:" << result.error;
        }
        if (m_poller && m_poller->interval() == 0)
            m_poller->scheduleRead();
        release();
    }

private:
    QPointer<AutoPoller> m_poller;
};

// One queued or issued write of one parameter; completed once per device write attempt. Each
// attempt is a call on the device's list with a deadline. An attempt that times out gives the
// write up without a retry (the device may still be busy with it); the collector then waits for
// the late answer, or the device's end, only to delete itself.
class WriteIoCollector final : public IoCall, public IoDeadline
{
public:
    WriteIoCollector(HandleTable::Handle handle, int flags, AutoPoller *poller, Context *context)
        : m_handle(handle)
        , m_flags(flags)
        , m_poller(poller)
        , m_context(context)
    {
    }

    // Issues one attempt with the raw value current now. The deadline is set only when the
    // attempt is still in flight after the call: a device that answers inside it needs none.
    void issue(Device *device, Parameter *param, int timeout)
    {
        m_timeout = timeout;
        device->trackCall(this);
        ++m_issuing;
        device->writeRaw(param, QVariant(param->raw()), this, {});
        --m_issuing;
        if (m_done) {
            if (m_issuing == 0)
                delete this;
            return;
        }
        if (inFlight() != 0 && !armed() && !m_givenUp)
            arm(TimeBase::monotonic() + m_timeout * 0.001);
    }

protected:
    void finish(const IoResult &result) override
    {
        disarm();
        if (m_givenUp) {
            done();
            return;
        }
        Parameter *param = m_context ? m_context->parameterByHandle(m_handle) : nullptr;
        if (!param || !m_poller) {
            // Without its poller the write ends here, but the parameter must not stay marked
            // busy: it would ignore every later read.
            if (param)
                param->removeWriteInFlight();
            done();
            return;
        }
        if (!result.error.isEmpty()) {
            // A device that went away is not asked again.
            if ((m_flags & Parameter::WfRetryOnError) && m_retriesLeft > 0 && !orphaned()) {
                qWarning() << "[AutoWriter] Retry" << param->fullName() << m_retriesLeft
                           << "Error: " << result.error;
                --m_retriesLeft;
                if (Device *device = param->device()) {
                    issue(device, param, m_timeout);
                    return;
                }
            } else {
                qWarning() << "[AutoWriter] Failed to write" << param->fullName()
                           << "Error: " << result.error;
                // Also for writes that nobody waits on, such as a stored value sent at load.
                param->setWriteError(Parameter::tr("not written: %1").arg(result.error));
            }
        }
        param->removeWriteInFlight();
        m_poller->scheduleWrite();
        if (!param->writeQueued() && param->polledOnce())
            param->setPolled(true);
        done();
    }

    void expire() override
    {
        m_givenUp = true;
        Parameter *param = m_context ? m_context->parameterByHandle(m_handle) : nullptr;
        if (!param)
            return;
        if (!m_poller) {
            param->removeWriteInFlight();
            return;
        }
        qWarning() << "[AutoWriter] Failed to write" << param->fullName()
                   << "Error: " << QStringLiteral("Timed out");
        param->setWriteError(Parameter::tr("not written: %1").arg(QStringLiteral("Timed out")));
        param->removeWriteInFlight();
        m_poller->scheduleWrite();
        if (!param->writeQueued() && param->polledOnce())
            param->setPolled(true);
    }

private:
    // The write has ended; the collector goes, unless an issue() further up the stack still
    // needs it (a driver that answers inside the call), which then deletes it.
    void done()
    {
        m_done = true;
        if (m_issuing == 0)
            delete this;
    }

    const HandleTable::Handle m_handle;
    const int m_flags;
    int m_retriesLeft = 3;
    int m_timeout = 0;
    int m_issuing = 0;
    bool m_givenUp = false;
    bool m_done = false;
    QPointer<AutoPoller> m_poller;
    const QPointer<Context> m_context;
};

AutoPoller::AutoPoller(QObject *parent, Context *context)
    : QObject(parent)
    , m_context(context)
    , m_pollTimer(new QTimer(this))
    , m_readCollector(new ReadIoCollector(this))
{
    Q_ASSERT_X(context, "zel::AutoPoller", "m_context");
    m_pollTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pollTimer, &QTimer::timeout, this, &AutoPoller::issueReadIo);
    m_pollTimer->start(500);
}

AutoPoller::~AutoPoller()
{
    for (auto &entry : m_writeQueue) {
        if (Parameter *p = m_context->parameterByHandle(entry.first))
            p->setWriteQueued(false);
        delete entry.second;
    }
    m_readCollector->release();
}

int AutoPoller::interval() const
{
    return m_pollTimer->interval();
}

void AutoPoller::setInterval(int interval)
{
    if (interval == m_pollTimer->interval())
        return;
    if (interval < 0) {
        qWarning() << "zel::AutoPoller::setInterval"
                   << "Negative interval" << interval;
        return;
    }
    m_pollTimer->setInterval(interval);
    updateEffectiveRequestTimeout();
    if (interval != 0) {
        m_pollTimer->start();
    } else {
        m_pollTimer->stop();
        scheduleRead();
    }
    emit intervalChanged();
}

void AutoPoller::setRequestTimeout(int milliseconds)
{
    if (milliseconds == m_requestTimeout)
        return;
    if (milliseconds < 0) {
        qWarning() << "zel::AutoPoller::setRequestTimeout"
                   << "Negative timeout" << milliseconds;
        return;
    }
    m_requestTimeout = milliseconds;
    updateEffectiveRequestTimeout();
    emit requestTimeoutChanged();
}

void AutoPoller::updateEffectiveRequestTimeout()
{
    if (m_requestTimeout > 0)
        m_effectiveRequestTimeout = m_requestTimeout;
    else
        m_effectiveRequestTimeout
            = int(std::clamp(4 * qint64(interval()), qint64(MinimumRequestTimeout),
                             qint64(std::numeric_limits<int>::max())));
}

int AutoPoller::requestTimeoutFor(const Device *device)
{
    const AutoPoller *poller = device ? device->autoPoller() : nullptr;
    return poller ? poller->effectiveRequestTimeout() : MinimumRequestTimeout;
}

void AutoPoller::setDebugLog(bool debugLog)
{
    if (m_debugLog == debugLog)
        return;
    m_debugLog = debugLog;
    emit debugLogChanged();
}

void AutoPoller::setLaxUpdates(bool laxUpdates)
{
    if (m_laxUpdates == laxUpdates)
        return;
    m_laxUpdates = laxUpdates;
    emit laxUpdatesChanged();
}

void AutoPoller::addPolled(Parameter *parameter)
{
    if (!parameter || !parameter->handle())
        return;
    if (!m_polled.insert(parameter->handle()).second)
        return;
    m_fresh.insert(parameter->handle());
    scheduleRead();
}

void AutoPoller::scheduleRead()
{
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

bool AutoPoller::isDue(Parameter *p, double threshold) const
{
    if (!p->polled() || (p->name().isEmpty() && !p->driverFlag()))
        return false;
    if (p->writeQueued() || p->writesInFlight() != 0 || p->readsInFlight() != 0)
        return false;
    if (p->valueUpdateClock() > threshold)
        return false;
    if (Device *device = p->device()) {
        if (device->readyRequirement() == Device::Disabled || !device->ready())
            return false;
    }
    // A parameter computed by a working binding expression is not read from its device.
    if (QObject *binding = p->getComponent(Parameter::CID_Binding)) {
        if (binding->property("valid").toBool())
            return false;
    }
    return true;
}

void AutoPoller::issueReadIo()
{
    // What is due is decided on the monotonic clock: after the wall clock was set back, the
    // values' stamps lie ahead of it and would hold every poll until it caught up again.
    const double t = TimeBase::monotonic();
    const double threshold = m_laxUpdates ? t - m_pollTimer->interval() * 0.0005 : t;
    m_readScheduled = false;
    if (!PlantAccess::allowed())
        return;

    // Requests that waited too long free their parameters first, so they are due in this cycle.
    // Their callers may delete this poller.
    if (IoDeadline::armedCount() != 0) {
        const QPointer<AutoPoller> self(this);
        IoDeadline::expireOverdue(t);
        if (!self)
            return;
    }

    DueList due = std::move(m_due);
    due.clear();
    if (!m_fresh.empty()) {
        for (HandleTable::Handle handle : m_fresh) {
            Parameter *p = m_context->parameterByHandle(handle);
            if (p && isDue(p, t))
                due.push_back(p);
        }
        m_fresh.clear();
    } else {
        // Backwards, so that a removal (the last handle moves into the gap) moves only a
        // handle that has been visited already.
        for (size_t i = m_polled.size(); i-- > 0;) {
            const HandleTable::Handle handle = m_polled.values_container()[i];
            Parameter *p = m_context->parameterByHandle(handle);
            if (!p)
                m_polled.unordered_erase(handle);
            else if (isDue(p, threshold))
                due.push_back(p);
        }
    }

    if (!due.empty()) {
        ++m_cycleCount;
        if (t > m_windowStart + 1.0) {
            m_monPollCyclesPerSecond = m_cycleCount / (t - m_windowStart);
            m_cycleCount = 0;
            m_windowStart = t;
            emit monPollCyclesPerSecondChanged();
        }
        if (m_debugLog)
            qDebug() << "[AutoPoller] Read" << QList<Parameter *>(due.begin(), due.end());
        m_readCollector->addRef();
        // Drivers may answer inside the call, and whoever listens to the values may delete the
        // device together with this poller.
        const QPointer<AutoPoller> self(this);
        BulkIo::read(m_context, std::span<Parameter *const>(due.data(), due.size()),
                     m_readCollector, Zel::IoFlagIdle);
        if (!self)
            return;
    } else if (m_pollTimer->interval() == 0) {
        scheduleRead();
    }
    m_due = std::move(due);
}

void AutoPoller::queueWrite(Parameter *parameter, int flags)
{
    // A client's writes travel to the server as commands: nothing reaches a device here.
    if (!parameter || !PlantAccess::allowed())
        return;
    if (!parameter->device()) {
        qWarning() << "[AutoWriter] Dropped write" << parameter->fullName();
        return;
    }
    if (!parameter->isDeviceReady()) {
        // Assignments are refused before they change anything; what gets here is a deferred
        // or direct sync, which must not wait for the device either.
        Device *device = parameter->device();
        const QString reason = Parameter::tr("%1 not connected")
                                       .arg(device->objectName().isEmpty()
                                                    ? device->toString()
                                                    : device->objectName());
        qWarning().noquote() << QStringLiteral("[AutoWriter] %1: not written: %2")
                                        .arg(parameter->fullName(), reason);
        parameter->setWriteError(Parameter::tr("not written: %1").arg(reason));
        return;
    }
    if (flags & Parameter::WfWriteBarrier)
        issueWriteIo();
    const HandleTable::Handle handle = parameter->handle();
    if (!parameter->writeQueued()) {
        m_writeQueue.insert({ handle, new WriteIoCollector(handle, flags, this, m_context) });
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
    auto queue = std::move(m_writeQueue);
    m_writeQueue.clear();
    m_writeScheduled = false;
    const QPointer<AutoPoller> self(this); // see issueReadIo
    Context *const context = m_context;
    for (auto &entry : queue) {
        Parameter *p = context->parameterByHandle(entry.first);
        WriteIoCollector *collector = entry.second;
        Device *device = self && p ? p->device() : nullptr;
        if (!device) {
            if (p)
                p->setWriteQueued(false);
            delete collector;
            continue;
        }
        if (m_debugLog)
            qDebug() << "[AutoWriter] Write" << p->fullName() << "Raw" << p->raw().toString();
        p->addWriteInFlight();
        p->setWriteQueued(false);
        collector->issue(device, p, effectiveRequestTimeout());
    }
}

QJsonValue AutoPoller::toJson(JsonContext *context)
{
    Q_UNUSED(context)
    QJsonObject json { { QStringLiteral("laxUpdates"), m_laxUpdates },
                       { QStringLiteral("interval"), interval() } };
    // Written only when set, so that files of projects that never set it stay as they were.
    if (m_requestTimeout != 0)
        json.insert(QStringLiteral("requestTimeout"), m_requestTimeout);
    return json;
}

void AutoPoller::fromJson(const QJsonValue &json, JsonContext *context)
{
    Q_UNUSED(context)
    const QJsonObject object = json.toObject();
    const QJsonValue lax = object.value(QLatin1String("laxUpdates"));
    if (lax.isBool())
        setLaxUpdates(lax.toBool());
    else if (!lax.isUndefined())
        qWarning() << "zel::AutoPoller::fromJson"
                   << "Invalid" << QStringLiteral("laxUpdates") << lax;

    const QJsonValue value = object.value(QLatin1String("interval"));
    const int interval = value.toInt(-1);
    if (interval >= 0)
        setInterval(interval);
    else if (!value.isUndefined())
        qWarning() << "zel::AutoPoller::fromJson"
                   << "Invalid" << QStringLiteral("interval") << value;

    const QJsonValue timeout = object.value(QLatin1String("requestTimeout"));
    const int milliseconds = timeout.toInt(-1);
    if (milliseconds >= 0)
        setRequestTimeout(milliseconds);
    else if (!timeout.isUndefined())
        qWarning() << "zel::AutoPoller::fromJson"
                   << "Invalid" << QStringLiteral("requestTimeout") << timeout;
}

} // namespace zel

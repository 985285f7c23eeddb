#include "zel/core/devices/autopoller.h"

#include "zel/core/devices/bulkio.h"
#include "zel/core/devices/device.h"
#include "zel/core/io/iocollector.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/timebase.h"

#include <QDebug>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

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
        if (!result.error.isEmpty())
            qWarning() << "[AutoPoller] I/O Error:" << result.error;
        if (m_poller && m_poller->interval() == 0)
            m_poller->scheduleRead();
        release();
    }

private:
    QPointer<AutoPoller> m_poller;
};

// One queued or issued write of one parameter; completed once per device write attempt, each of
// which is counted on the device's list of calls.
class WriteIoCollector final : public IoCall
{
public:
    WriteIoCollector(HandleTable::Handle handle, int flags, AutoPoller *poller, Context *context)
        : m_handle(handle)
        , m_flags(flags)
        , m_poller(poller)
        , m_context(context)
    {
    }

    // Issues one attempt with the raw value current now.
    void issue(Device *device, Parameter *param)
    {
        device->trackCall(this);
        device->writeRaw(param, QVariant(param->raw()), this, {});
    }

protected:
    void finish(const IoResult &result) override
    {
        Parameter *param = m_context ? m_context->parameterByHandle(m_handle) : nullptr;
        if (!param || !m_poller) {
            // Without its poller the write ends here, but the parameter must not stay marked
            // busy: it would ignore every later read.
            if (param)
                param->removeWriteInFlight();
            delete this;
            return;
        }
        if (!result.error.isEmpty()) {
            // A device that went away is not asked again.
            if ((m_flags & Parameter::WfRetryOnError) && m_retriesLeft > 0 && !orphaned()) {
                qWarning() << "[AutoWriter] Retry" << param->fullName() << m_retriesLeft
                           << "Error: " << result.error;
                --m_retriesLeft;
                if (Device *device = param->device()) {
                    issue(device, param);
                    return;
                }
            } else {
                qWarning() << "[AutoWriter] Failed to write" << param->fullName()
                           << "Error: " << result.error;
            }
        }
        param->removeWriteInFlight();
        m_poller->scheduleWrite();
        if (!param->writeQueued() && param->polledOnce())
            param->setPolled(true);
        delete this;
    }

private:
    const HandleTable::Handle m_handle;
    const int m_flags;
    int m_retriesLeft = 3;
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
    if (interval != 0) {
        m_pollTimer->start();
    } else {
        m_pollTimer->stop();
        scheduleRead();
    }
    emit intervalChanged();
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
    if (p->valueUpdateTime() > threshold)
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
    const double t = TimeBase::now();
    const double threshold = m_laxUpdates ? t - m_pollTimer->interval() * 0.0005 : t;
    m_readScheduled = false;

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
    if (!parameter)
        return;
    if (!parameter->device() || !parameter->isDeviceReady()) {
        // The assigned raw value never reaches the device: say so once per write.
        qWarning() << "[AutoWriter] Dropped write" << parameter->fullName();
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
        collector->issue(device, p);
    }
}

QJsonValue AutoPoller::toJson(JsonContext *context)
{
    Q_UNUSED(context)
    return QJsonObject { { QStringLiteral("laxUpdates"), m_laxUpdates },
                         { QStringLiteral("interval"), interval() } };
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
}

} // namespace zel

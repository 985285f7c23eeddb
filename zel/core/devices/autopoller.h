#pragma once

#include "zel_core_export.h"

#include "zel/core/io/handletable.h"
#include "zel/serialize/jsonserializable.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <boost/container/small_vector.hpp>
#include <tsl/ordered_map.h>
#include <tsl/ordered_set.h>

#include <vector>

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

namespace zel {

class Context;
class Device;
class Parameter;
class ReadIoCollector;
class WriteIoCollector;

// Keeps parameters fresh and carries parameter writes to the devices. One poller serves one or
// more devices (Device::autoPoller). Parameters are known to it only by their context handle,
// so a parameter destroyed while registered, queued or in flight is simply skipped.
//
// Reads: a precise timer (`interval`, 500 ms) starts read cycles; with interval 0 cycles run back
// to back. A cycle reads, through the bulk reader and with one shared collector, the registered
// parameters that are due: device ready and not disabled, polled, named (or flagged by their
// driver), not busy with I/O, no valid binding, and not updated within the last half interval
// (`laxUpdates`). A parameter new to the poller (addPolled) is read at once in a cycle of its
// own. Ages are taken on the time base's monotonic clock, never from the values' wall-clock
// stamps. Writes: queueWrite() keeps at most one pending write per parameter; the write cycle,
// run from the event loop or at once for unbuffered writes, writes the raw value current at
// that moment through the device's writeRaw, retrying failed writes when asked to.
//
// No request waits for good: a read or write that its device has not answered within
// `requestTimeout` ends with the error "Timed out" (a write is then not retried), and a device
// that goes away ends its open requests with "Device removed"; either way the parameters are
// free for the next cycle, and a late answer is ignored. Overdue requests are found at the start
// of each read cycle (see IoDeadline).
//
// Owned by the driver or protocol client it serves; GUI thread only.
class ZEL_CORE_EXPORT AutoPoller : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool debugLog READ debugLog WRITE setDebugLog NOTIFY debugLogChanged)
    Q_PROPERTY(bool laxUpdates READ laxUpdates WRITE setLaxUpdates NOTIFY laxUpdatesChanged)
    Q_PROPERTY(int requestTimeout READ requestTimeout WRITE setRequestTimeout NOTIFY
                   requestTimeoutChanged)
    Q_PROPERTY(double monPollCyclesPerSecond READ monPollCyclesPerSecond NOTIFY
                   monPollCyclesPerSecondChanged)

public:
    AutoPoller(QObject *parent, Context *context);
    ~AutoPoller() override;

    Context *context() const { return m_context; }

    // Milliseconds between read cycles; 0 runs them back to back.
    int interval() const;
    void setInterval(int interval);
    bool debugLog() const { return m_debugLog; }
    void setDebugLog(bool debugLog);
    bool laxUpdates() const { return m_laxUpdates; }
    void setLaxUpdates(bool laxUpdates);

    // Milliseconds after which a request that a device has not answered is given up (see the
    // class comment). 0, the default, stands for four poll intervals but at least
    // MinimumRequestTimeout, so that a device that answers slowly is not asked again while it
    // still works on the last request.
    int requestTimeout() const { return m_requestTimeout; }
    void setRequestTimeout(int milliseconds);
    // The timeout in force, in milliseconds.
    int effectiveRequestTimeout() const { return m_effectiveRequestTimeout; }
    // The timeout for requests to `device`: that of its poller, the minimum when it has none.
    static int requestTimeoutFor(const Device *device);
    static constexpr int MinimumRequestTimeout = 5000;

    // Non-empty read cycles per second over the last closed window of about a second.
    double monPollCyclesPerSecond() const { return m_monPollCyclesPerSecond; }

    // Registers the parameter for polling; a parameter new to the poller is read in the next
    // read cycle, which is scheduled at once.
    void addPolled(Parameter *parameter);

    // Queues a write of the parameter's raw value (see the class comment). Dropped, with a
    // warning, when the parameter has no device or its device is not ready.
    void queueWrite(Parameter *parameter, int flags);

    // Post one read or write cycle to the event loop, unless one is pending already.
    void scheduleRead();
    void scheduleWrite();

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void intervalChanged();
    void debugLogChanged();
    void laxUpdatesChanged();
    void requestTimeoutChanged();
    void monPollCyclesPerSecondChanged();

private slots:
    void issueReadIo();
    void issueWriteIo();

private:
    using HandleSet
        = tsl::ordered_set<HandleTable::Handle, std::hash<HandleTable::Handle>,
                           std::equal_to<HandleTable::Handle>, std::allocator<HandleTable::Handle>,
                           std::vector<HandleTable::Handle>>;
    using DueList = boost::container::small_vector<Parameter *, 6>;

    bool isDue(Parameter *p, double threshold) const;
    void updateEffectiveRequestTimeout();

    Context *const m_context;
    bool m_debugLog = false;
    HandleSet m_fresh;
    HandleSet m_polled;
    QTimer *m_pollTimer;
    bool m_readScheduled = false;
    bool m_laxUpdates = true;
    int m_requestTimeout = 0;
    int m_effectiveRequestTimeout = MinimumRequestTimeout;
    qint32 m_cycleCount = 0;
    double m_windowStart = 0;
    double m_monPollCyclesPerSecond = 0;
    tsl::ordered_map<HandleTable::Handle, WriteIoCollector *> m_writeQueue;
    ReadIoCollector *m_readCollector;
    bool m_writeScheduled = false;
    // The list of the last cycle, kept so that a steady cycle reuses its storage.
    DueList m_due;
};

} // namespace zel

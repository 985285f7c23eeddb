#pragma once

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
// own. Writes: queueWrite() keeps at most one pending write per parameter; the write cycle,
// run from the event loop or at once for unbuffered writes, writes the raw value current at
// that moment through the device's writeRaw, retrying failed writes when asked to.
//
// A device that goes away ends its open reads and writes with "Device removed", so their
// parameters are free for the next cycle.
//
// Owned by the driver or protocol client it serves; GUI thread only.
class AutoPoller : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool debugLog READ debugLog WRITE setDebugLog NOTIFY debugLogChanged)
    Q_PROPERTY(bool laxUpdates READ laxUpdates WRITE setLaxUpdates NOTIFY laxUpdatesChanged)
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

    Context *const m_context;
    bool m_debugLog = false;
    HandleSet m_fresh;
    HandleSet m_polled;
    QTimer *m_pollTimer;
    bool m_readScheduled = false;
    bool m_laxUpdates = true;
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

#pragma once

#include "zel/core/handletable.h"
#include "zel/serialize/jsonserializable.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <tsl/ordered_map.h>
#include <tsl/ordered_set.h>

namespace zel {

class Context;
class Parameter;
class WriteIoCollector;

// Keeps parameters fresh and carries parameter writes to the devices. One poller serves one or
// more devices (Device::autoPoller). Parameters are known to it only by their context handle,
// so a parameter destroyed while registered, queued or in flight is simply skipped.
//
// Writes: queueWrite() keeps at most one pending write per parameter; the write cycle
// (issueWriteIo, run from the event loop or at once for unbuffered writes) writes the raw value
// current at that moment through the device's writeRaw, retrying failed writes when asked to.
// Reads: a parameter that a view starts watching (addPolled) is read in a cycle on the next
// event-loop turn. GUI thread only.
class AutoPoller : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(bool debugLog READ debugLog WRITE setDebugLog NOTIFY debugLogChanged)

public:
    AutoPoller(QObject *parent, Context *context);
    ~AutoPoller() override;

    Context *context() const { return m_context; }

    bool debugLog() const { return m_debugLog; }
    void setDebugLog(bool debugLog);

    // Registers the parameter for polling; a parameter new to the poller is read in the next
    // read cycle, which is scheduled at once.
    void addPolled(Parameter *parameter);

    // Queues a write of the parameter's raw value (see the class comment). Dropped, with a
    // warning, when the parameter has no device or its device is not ready.
    void queueWrite(Parameter *parameter, int flags);

    void scheduleRead();
    void scheduleWrite();

signals:
    void debugLogChanged();

private slots:
    void issueReadIo();
    void issueWriteIo();

private:
    friend class WriteIoCollector;
    bool isDue(Parameter *parameter, double time) const;

    Context *const m_context;
    bool m_debugLog = false;
    tsl::ordered_set<HandleTable::Handle> m_fresh;
    tsl::ordered_set<HandleTable::Handle> m_polled;
    bool m_readScheduled = false;
    tsl::ordered_map<HandleTable::Handle, WriteIoCollector *> m_writeQueue;
    bool m_writeScheduled = false;
};

} // namespace zel

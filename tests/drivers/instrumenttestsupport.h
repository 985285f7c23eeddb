#pragma once

// Shared by the Modbus instrument driver tests: a driver on a Modbus TCP client against the
// libmodbus peer (the instrument simulator), a collector that records completions, direct
// reads and writes that wait for their completion, and the peer's request log as short text.

#include "modbustestsupport.h"
#include "zel/core/devices/autopoller.h"
#include "zel/core/devices/device.h"
#include "zel/core/io/iocollector.h"
#include "zel/core/param/parameter.h"

#include <QtTest/QtTest>

namespace itest {

using ztest::ModbusPeer;

// Records every completion's error text ("" for success).
class Collector : public zel::IoCollector
{
public:
    void complete(const zel::IoResult &result) override { results.append(result.error); }
    QStringList results;
};

// The peer's requests since the last clear: "3@360+2" for a read, "16@2640=0,16844" for a
// write (function, address, count or written values).
inline QStringList requestLog(const ModbusPeer &peer)
{
    QStringList log;
    for (const ModbusPeer::Request &r : peer.requests()) {
        if (r.written.isEmpty()) {
            log.append(QStringLiteral("%1@%2+%3").arg(r.function).arg(r.address).arg(r.count));
        } else {
            QStringList values;
            for (quint16 v : r.written)
                values.append(QString::number(v));
            log.append(QStringLiteral("%1@%2=%3")
                           .arg(r.function)
                           .arg(r.address)
                           .arg(values.join(QLatin1Char(','))));
        }
    }
    return log;
}

// Reads the parameter through its device and waits for the completion; returns the error text
// ("" on success), or "no completion" when none came.
inline QString readNow(zel::Device *device, zel::Parameter *parameter)
{
    Collector collector;
    device->readRaw(parameter, &collector, {});
    if (!QTest::qWaitFor([&] { return !collector.results.isEmpty(); }, 10000))
        return QStringLiteral("no completion");
    return collector.results.first();
}

inline QString writeNow(zel::Device *device, zel::Parameter *parameter, const QVariant &raw)
{
    Collector collector;
    device->writeRaw(parameter, raw, &collector, {});
    if (!QTest::qWaitFor([&] { return !collector.results.isEmpty(); }, 10000))
        return QStringLiteral("no completion");
    return collector.results.first();
}

// A driver whose node is bound to a Modbus TCP client connected to the peer. The driver's
// parameters are unnamed, so the poller leaves them alone unless a test names them.
template<typename Driver> struct Rig
{
    explicit Rig(ModbusPeer &peer)
        : peer(peer)
    {
    }

    // Connects the client and then binds the node, so the driver turns ready once; waits for
    // the reads that the first ready state queues, then clears the log.
    bool connect()
    {
        if (!link.connectTo(peer.port()))
            return false;
        device.modbus()->setModbusClient(&link.client);
        return settle();
    }

    // Waits until the poller has nothing in flight for the driver, then clears the peer's log;
    // false when the driver stayed busy.
    bool settle()
    {
        const bool idle = QTest::qWaitFor([this] { return device.callsInFlight() == 0; }, 10000);
        QCoreApplication::processEvents();
        peer.clearRequests();
        return idle;
    }

    zel::Parameter *parm(const char *name) { return device.parm(QString::fromLatin1(name), false); }

    ModbusPeer &peer;
    mtest::TcpLink link;
    Driver device { nullptr, &link.fixture.context };
};

} // namespace itest

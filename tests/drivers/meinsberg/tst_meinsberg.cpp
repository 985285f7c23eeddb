/*
 * Tests sensors that share one bus and exchange fixed frames of eleven bytes with a scripted peer.
 * A read on a sensor parameter becomes a request on the bus queue, and the reply is checked for
 * delimiters, checksum, node and command before its value reaches the parameter; a collector
 * receives the outcome. Frames are written out by hand or built by `requestFor`, so the driver is
 * not checked against itself. The other tests cover finding a bus by name, losing it, and
 * restoring the reference to it from JSON.
 */
#include "../linedevicetestsupport.h"
#include "zel/drivers/meinsberg/meinsbergsensor.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>
#include <QRegularExpression>

using ltest::Transport;
using zel::MeinsbergProtocol;
using zel::MeinsbergSensor;
using Chunks = QList<ztest::ScriptedPeer::Chunk>;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// One bus and two sensors on it (nodes 1 and 2), kept away from the poller so that the peer's
// script sees only the test's own requests.
struct Bus
{
    // The body runs after all members below are built, so it may use the bus and both sensors. The
    // first sensor keeps the default node 1.
    Bus()
    {
        bus->setObjectName(QStringLiteral("bus1"));
        for (MeinsbergSensor *sensor : { one.get(), two.get() }) {
            sensor->setReadyRequirement(zel::Device::Disabled);
            sensor->connection()->setBus(bus.get());
        }
        one->setObjectName(QStringLiteral("probe1"));
        two->setObjectName(QStringLiteral("probe2"));
        two->connection()->setNode(2);
    }

    // Destruction runs in reverse: sensors, bus, link, fixture. The bus thus goes before the
    // connection it uses but does not own, and the context outlives every device.
    ltest::Fixture fixture;
    ltest::Link link;
    std::unique_ptr<MeinsbergProtocol> bus
        = std::make_unique<MeinsbergProtocol>(nullptr, &fixture.context);
    std::unique_ptr<MeinsbergSensor> one
        = std::make_unique<MeinsbergSensor>(nullptr, &fixture.context);
    std::unique_ptr<MeinsbergSensor> two
        = std::make_unique<MeinsbergSensor>(nullptr, &fixture.context);
};

// Node 1 asking for the measurement. The checksum is 01^00^04^01 = 04.
const QByteArray measure1 = hex("2801000401000000000429");

// Independent of the driver's own framing: "(", node, index, width, command, four zeros, the
// XOR of bytes 1-8, ")".
QByteArray requestFor(int node, int id)
{
    // The lowest byte of the id is not sent. 0x01040000 gives 00 04 01 after the node, and
    // 0x1D010200 gives 02 01 1D.
    const quint8 bytes[] = { quint8(node), quint8(id >> 8), quint8(id >> 16), quint8(id >> 24) };
    QByteArray frame("(");
    quint8 sum = 0;
    for (quint8 b : bytes) {
        frame += char(b);
        sum ^= b;
    }
    // The four zeros do not change an XOR, so the sum over the first four bytes is already that of
    // all eight.
    return frame + QByteArray(4, '\0') + char(sum) + ')';
}
// The reply to `measure1` with the value 1.0: the float 0x3F800000 travels low byte first as 00 00
// 80 3F. The checksum is 04^80^3F = BB.
const QByteArray one1 = hex("28010004010000803FBB29");

} // namespace

class tst_Meinsberg : public QObject
{
    Q_OBJECT

private slots:
    // Every warning is expected by the test that causes it.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void framesAndShape();
    void reads_data();
    void reads();
    void sharedBusAndOtherUnits();
    void busByNameAndLifetime();
    void json();
};

void tst_Meinsberg::framesAndShape()
{
    // The whole frame is passed in, yet delimiters and the checksum byte itself must stay out of
    // the sum.
    QCOMPARE(zel::meinsbergChecksum(measure1), quint8(0x04));
    QCOMPARE(zel::meinsbergChecksum(one1), quint8(0xBB));
    zel::MeinsbergMessage message;
    message.request = measure1;
    message.reply = one1;
    QCOMPARE(message.toString(),
             QStringLiteral("Command: 28 01 00 04 01 00 00 00 00 04 29, "
                            "Response: 28 01 00 04 01 00 00 80 3f bb 29"));
    // Without a reply the text simply ends after "Response: ", the form that the expected errors
    // in `reads_data()` rely on.
    message.reply.clear();
    QCOMPARE(message.toString(),
             QStringLiteral("Command: 28 01 00 04 01 00 00 00 00 04 29, Response: "));

    Bus b;
    MeinsbergSensor *s = b.one.get();
    QCOMPARE(s->parmKeys(), QStringList({ "deviceType", "measurement", "temperature" }));
    QCOMPARE(s->measurement()->paramId(), 0x01040000);
    QCOMPARE(s->temperature()->paramId(), 0x06040000);
    QCOMPARE(s->deviceType()->paramId(), 0x1D010200);
    for (zel::Parameter *p : s->constructedParameters()) {
        QVERIFY(!p->writable());
        QVERIFY(p->polled());
        // The device type is polled once, the two measured values again and again.
        QCOMPARE(p->polledOnce(), p == s->deviceType());
    }
    // Ignoring errors is the default, so a test that wants to see an error has to switch it off
    // first.
    QVERIFY(s->ignoreIoErrors());
    QCOMPARE(s->connection()->node(), 1);
    QCOMPARE(s->autoPoller(), b.bus->autoPoller());
    // The collector is checked right after the call: the refusal arrives before `writeRaw`
    // returns, and it is reported although I/O errors are being ignored.
    ltest::Collector write;
    s->writeRaw(s->measurement(), 1.0, &write, {});
    QCOMPARE(write.error, QStringLiteral("write not implemented"));
}

void tst_Meinsberg::reads_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<bool>("ignore");
    QTest::addColumn<QString>("param");
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<QString>("error");

    // The value `reads()` puts into the parameter beforehand; finding it again shows that a
    // rejected frame did not touch the parameter.
    const QVariant unchanged(-5);
    // The two place markers are filled in by `reads()`, where the sensor and the parameter exist.
    // "Response: " stays empty even for a frame that did arrive, because a rejected frame is not
    // stored as the reply.
    const QString prefix = QStringLiteral("Device: %1, Param: %2, Message: Command: 28 01 00 04 "
                                          "01 00 00 00 00 04 29, Response: , Error: ");
    for (Transport t : { Transport::Pty, Transport::Tcp }) {
        const char *n = ltest::transportName(t);
        QTest::addRow("%s: float", n)
            << t << false << "measurement" << Chunks { { one1 } } << QVariant(1.0f) << QString();
        // The last byte comes 20 ms late, so ten bytes must be kept as an unfinished frame and not
        // be judged yet.
        QTest::addRow("%s: ten bytes, then the eleventh", n)
            << t << false << "measurement" << Chunks { { one1.left(10) }, { one1.mid(10), 20 } }
            << QVariant(1.0f) << QString();
        // The checksum byte is BA where BB would be right; everything else matches the good frame.
        QTest::addRow("%s: checksum, reported", n)
            << t << false << "measurement" << Chunks { { hex("28010004010000803FBA29") } }
            << unchanged << prefix + "[meinsberg] protocol error: checksum mismatch";
        QTest::addRow("%s: checksum, ignored", n)
            << t << true << "measurement" << Chunks { { hex("28010004010000803FBA29") } }
            << unchanged << QString();
    }
    const Transport tcp = Transport::Tcp;
    // The data 00 00 20 C1 is the float 0xC1200000, which is -10.0.
    QTest::newRow("temperature") << tcp << false << "temperature"
                                 << Chunks { { hex("2801000406000020C1E229") } } << QVariant(-10.0f)
                                 << QString();
    // Here the four data bytes are an integer, low byte first: 07 00 00 00 gives 7, not a float.
    QTest::newRow("device type") << tcp << false << "deviceType"
                                 << Chunks { { hex("280102011D070000001829") } } << QVariant(7)
                                 << QString();
    // Square brackets replace the round ones while the checksum BB still fits, so the delimiters
    // alone cause the error.
    QTest::newRow("delimiters") << tcp << false << "measurement"
                                << Chunks { { hex("5B010004010000803FBB5D") } } << unchanged
                                << prefix + "[meinsberg] protocol error: missing delimiters";
    // Another unit's frame is dropped and the request waits for its own, here in vain.
    QTest::newRow("another node") << tcp << false << "measurement"
                                  << Chunks { { hex("28020004010000803FB829") } } << unchanged
                                  << prefix + "Timeout (1s)";
    // A valid frame from the right node (checksum BC), but it carries the temperature command 06
    // where 01 was asked for. Its 1.0 must not end up in the measurement.
    QTest::newRow("another command, ignored")
        << tcp << true << "measurement" << Chunks { { hex("28010004060000803FBC29") } } << unchanged
        << QString();
}

void tst_Meinsberg::reads()
{
    QFETCH(Transport, transport);
    QFETCH(bool, ignore);
    QFETCH(QString, param);
    QFETCH(Chunks, chunks);
    QFETCH(QVariant, raw);
    QFETCH(QString, error);

    Bus b;
    MeinsbergSensor *s = b.one.get();
    s->setIgnoreIoErrors(ignore);
    zel::Parameter *target = s->parm(param, false);
    // Must come before the read, since the rows with a rejected frame expect this value to remain.
    target->setRawRead(-5);
    LTEST_OPEN_LINK(b.link, *b.bus, transport);
    ltest::stopTicks(*b.bus);
    // Built from the parameter's id without the driver's framing code, so a wrong frame from the
    // driver will not match the script.
    const QByteArray request = requestFor(1, target->paramId());
    b.link.peer.expect(request, chunks);
    QSignalSpy received(b.link.connection.get(), &zel::Connection::recvData);
    ltest::Collector collector;
    // Picks the rows whose error is swallowed: nothing is reported and the value is unchanged. The
    // driver then has to leave a debug message, and the test fails if it does not appear.
    if (ignore && error.isEmpty() && raw == QVariant(-5))
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[meinsberg\\] ignored: Device: "));
    s->readRaw(target, &collector, {});
    QTRY_COMPARE(b.link.peer.received(), request);
    qsizetype total = 0;
    for (const auto &chunk : std::as_const(chunks))
        total += chunk.bytes.size();
    // Waits for the sum of the bytes, as the eleven may arrive in several pieces. Ticking before
    // that could turn a reply still under way into a time-out.
    QTRY_COMPARE(std::accumulate(received.cbegin(), received.cend(), qsizetype(0),
                                 [](qsizetype sum, const QList<QVariant> &args) {
                                     return sum + args.at(0).toByteArray().size();
                                 }),
                 total);
    // A request is still open here if its frame was dropped and not answered with an error. Eleven
    // ticks of 100 ms carry it past the 1 s time-out; a finished read must not be disturbed by
    // them.
    if (collector.count == 0)
        ltest::tick(*b.bus, 11);
    QCOMPARE(collector.count, 1);
    // An empty text has no place markers, and `arg()` would log a warning about that, which
    // `init()` turns into a failure.
    if (!error.isEmpty())
        error = error.arg(s->toString(), target->fullName());
    QCOMPARE(collector.error, error);
    QCOMPARE(target->raw(), raw);
    // Whatever the outcome, the finished request must have left the bus, or it would block the
    // next one.
    QCOMPARE(b.bus->inflightQueue().count(), 0);
}

// Both sensors share the bus's queue: node 2's request waits until node 1's is answered.
void tst_Meinsberg::sharedBusAndOtherUnits()
{
    Bus b;
    // With errors ignored, a failed read would give the same empty error text as a good one.
    b.one->setIgnoreIoErrors(false);
    b.two->setIgnoreIoErrors(false);
    LTEST_OPEN_LINK(b.link, *b.bus, Transport::Tcp);
    const QByteArray type2 = hex("280202011D000000001C29");
    // Checks the frame builder of this file against two frames written by hand.
    QCOMPARE(requestFor(2, 0x1D010200), type2);
    QCOMPARE(requestFor(1, 0x01040000), measure1);
    b.link.peer.expect(measure1, Chunks { { one1 } });
    b.link.peer.expect(type2, Chunks { { hex("280202011D030000001F29") } });
    ltest::Collector first, second;
    b.one->readRaw(b.one->measurement(), &first, {});
    b.two->readRaw(b.two->deviceType(), &second, {});
    // No event loop runs between the two reads and this line, so node 1's request is still in
    // flight and node 2's is waiting.
    QCOMPARE(b.bus->waitQueue().count(), 1);
    // The second request goes out after the first is answered, so its completion implies that both
    // are done.
    QTRY_COMPARE(second.count, 1);
    QCOMPARE(first.error, QString());
    QCOMPARE(second.error, QString());
    QCOMPARE(b.link.peer.received(), measure1 + type2);
    QCOMPARE(b.one->measurement()->raw(), QVariant(1.0f));
    QCOMPARE(b.two->deviceType()->raw(), QVariant(3));

    // A sensor removed while its request waits on the shared bus ends it at once.
    b.link.peer.expectSilence(measure1);
    QSignalSpy matched(&b.link.peer, &ztest::ScriptedPeer::stepMatched);
    ltest::Collector inFlight, queued;
    b.one->readRaw(b.one->measurement(), &inFlight, {});
    b.two->readRaw(b.two->measurement(), &queued, {});
    // Makes sure that node 1's request has reached the peer, so the sensor is removed with a
    // request truly in flight.
    QVERIFY(matched.wait(5000));
    b.one.reset();
    // Checked without waiting: the completion has to come from within the sensor's destruction.
    QCOMPARE(inFlight.count, 1);
    QCOMPARE(inFlight.error, QStringLiteral("Device removed"));
    QCOMPARE(queued.count, 0);
    // Node 2's request may still be queued or may already have moved up, so the two queues are
    // added together; exactly one request must be left.
    QCOMPARE(b.bus->inflightQueue().count() + b.bus->waitQueue().count(), 1);

    // The link drops: the other sensor's request fails, reported as it was asked for.
    const QString lost = b.link.description() + QStringLiteral(": Disconnected");
    b.link.cut();
    QTRY_COMPARE(queued.count, 1);
    // Only the end is compared, because the device, parameter and message are named in front of
    // it.
    QVERIFY(queued.error.endsWith(QStringLiteral("Error: ") + lost));
}

// A bus is found by name; sensors follow its connection and outlive it.
void tst_Meinsberg::busByNameAndLifetime()
{
    Bus b;
    // The registry is keyed by class name and object name together.
    QCOMPARE(
        b.fixture.names.lookup(QStringLiteral("zel::MeinsbergProtocol"), QStringLiteral("bus1")),
        b.bus.get());
    b.bus->setObjectName(QStringLiteral("line2"));
    // Retried for a while, as the registry need not know the new name at once.
    QTRY_COMPARE(
        b.fixture.names.lookup(QStringLiteral("zel::MeinsbergProtocol"), QStringLiteral("line2")),
        b.bus.get());

    zel::MeinsbergConnection *connection = b.one->connection();
    QSignalSpy connected(connection, &zel::MeinsbergConnection::connectedChanged);
    QSignalSpy ready(b.one.get(), &zel::Device::readyChanged);
    QSignalSpy busChanged(connection, &zel::MeinsbergConnection::busChanged);
    QVERIFY(!b.one->ready());
    LTEST_OPEN_LINK(b.link, *b.bus, Transport::Tcp);
    QVERIFY(b.one->ready());
    QVERIFY(connected.count() >= 1);
    QVERIFY(ready.count() >= 1);

    connected.clear();
    // Setting the bus it already has must not count as a change.
    connection->setBus(b.bus.get());
    QCOMPARE(busChanged.count(), 0);
    connection->setBus(nullptr);
    // The link itself is still up; the sensor's side reports the loss because its connected state
    // follows the bus it is attached to.
    QCOMPARE(connected.count(), 1);
    QCOMPARE(busChanged.count(), 1);
    QVERIFY(!b.one->ready());
    QCOMPARE(b.one->autoPoller(), nullptr);
    // Without a bus a read cannot go out; it still ends, as an error when asked to report.
    b.one->setIgnoreIoErrors(false);
    // The read ends before `readRaw` returns, so the collector can be checked without running the
    // event loop.
    ltest::Collector noBus;
    b.one->readRaw(b.one->measurement(), &noBus, {});
    QCOMPARE(noBus.count, 1);
    QVERIFY(noBus.error.endsWith(QStringLiteral("Error: [meinsberg] bus not configured")));

    connection->setBus(b.bus.get());
    // The second signal since `clear()`: the bus is still connected, so the sensor is ready again
    // at once without a new link.
    QCOMPARE(connected.count(), 2);
    QVERIFY(b.one->ready());
    // The bus goes: the sensors are left without one, not with a dangling one.
    b.bus.reset();
    // Losing the bus through its destruction must be signalled just like `setBus(nullptr)`.
    QVERIFY(connected.count() > 2);
    QVERIFY(!connection->connected());
    QCOMPARE(connection->bus(), nullptr);
    QVERIFY(!b.one->ready());
    QCOMPARE(b.one->autoPoller(), nullptr);
}

void tst_Meinsberg::json()
{
    Bus b;
    b.two->setIgnoreIoErrors(false);
    b.two->measurement()->setName(QStringLiteral("ph"));
    // One context writes both objects, so the id stored in the sensor's connection is the same as
    // the bus's own "@id".
    zel::JsonContext writing(&b.fixture.factories);
    const QJsonObject bus = writing.toJson(b.bus.get()).toObject();
    const QJsonObject sensor = writing.toJson(b.two.get()).toObject();
    QCOMPARE(sensor.value("@type").toString(), QStringLiteral("zel::MeinsbergSensor"));
    QCOMPARE(sensor.value("ignoreIoErrors").toBool(), false);
    const QJsonObject connection = sensor.value("connection").toObject();
    QCOMPARE(connection.value("node").toInt(), 2);
    QCOMPARE(connection.value("meinsbergProtocol").toInt(), bus.value("@id").toInt());
    // An id has to be positive because 0 is what a connection without a bus writes, as checked at
    // the end.
    QVERIFY(bus.value("@id").toInt() > 0);

    // The sensor is read before its bus: the reference is completed when the bus registers.
    ltest::Fixture fresh;
    // The new objects live in a fixture of their own, so the reference cannot be resolved to the
    // bus of the first one.
    MeinsbergProtocol bus2(nullptr, &fresh.context);
    MeinsbergSensor sensor2(nullptr, &fresh.context);
    QSignalSpy ignoreChanged(&sensor2, &MeinsbergSensor::ignoreIoErrorsChanged);
    // Both reads must go through this one context, which carries the open reference from the
    // sensor to the bus read after it.
    zel::JsonContext reading(&fresh.factories);
    reading.fromJson(&sensor2, sensor);
    QCOMPARE(sensor2.connection()->bus(), nullptr);
    reading.fromJson(&bus2, bus);
    QCOMPARE(sensor2.connection()->bus(), &bus2);
    QCOMPARE(sensor2.connection()->node(), 2);
    QVERIFY(!sensor2.ignoreIoErrors());
    // One signal, for the change from the default true to the stored false.
    QCOMPARE(ignoreChanged.count(), 1);
    QCOMPARE(sensor2.measurement()->name(), QStringLiteral("ph"));

    zel::MeinsbergConnection none;
    // The fallback of -1 tells a missing key from a written 0, so this proves that the key is
    // present.
    QCOMPARE(none.toJson(&writing).toObject().value("meinsbergProtocol").toInt(-1), 0);
}

QTEST_GUILESS_MAIN(tst_Meinsberg)
#include "tst_meinsberg.moc"

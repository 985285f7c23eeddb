/*
 * Drives the two bath drivers, of temperature scale 1 and 100, against a scripted peer at the far
 * end of a pty or TCP link. A test first tells the peer which request bytes to expect and what to
 * answer, then starts a read or write on the device and waits for a collector to record the
 * completion and its error text. Parameter values, the client's queues and the peer's log of
 * received bytes are checked afterwards. The script has to be in place before the request leaves,
 * and before the link opens where the poller is left on. Timeouts are produced by hand-driven
 * ticks, so no test waits a real second for them.
 */
#include "../linedevicetestsupport.h"
#include "zel/core/devices/autopoller.h"
#include "zel/drivers/huber/huberbath.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/timebase.h"

#include <QJsonObject>
#include <QRegularExpression>

using ltest::Transport;
using zel::Controller;
using zel::HuberBath;
using zel::HuberBath2;

namespace {

// A bath of either scale, kept away from the poller unless a test wants it, so that the
// peer's script sees only the test's own requests.
struct Bath
{
    // Only 100 selects HuberBath2; every other scale builds a HuberBath.
    explicit Bath(int scale = 1, bool polling = false)
    {
        if (scale == 100)
            device = std::make_unique<HuberBath2>(nullptr, &fixture.context);
        else
            device = std::make_unique<HuberBath>(nullptr, &fixture.context);
        device->setObjectName(QStringLiteral("bath"));
        if (!polling)
            device->setReadyRequirement(zel::Device::Disabled);
        client = device->protocol();
    }

    zel::Parameter *param(const char *name) { return device->parm(QLatin1String(name), false); }

    // Members are destroyed in reverse order, so the device goes before the link and before the
    // fixture whose context it was given. Keep the fixture first.
    ltest::Fixture fixture;
    ltest::Link link;
    std::unique_ptr<HuberBath> device;
    // Borrowed from the device, which hands it out through protocol(). It dangles once the device
    // is reset, as one test does on purpose.
    zel::MessageClient *client = nullptr;
};

// Sixteen bytes: a 7-byte head, six asterisks that leave all fields unset, two checksum digits and
// the carriage return.
const QByteArray status("[M01G0D******C0\r");

// A 24-byte status frame: control character and the three temperature fields.
QByteArray reply(char control, const QByteArray &setpoint, const QByteArray &internal,
                 const QByteArray &external)
{
    // 7 bytes of head, 1 control character, 1 asterisk, 3 fields of 4 digits and 3 closing bytes
    // make 24, so every field passed in must have exactly four characters. The closing digits are
    // the constant 5A whatever the fields hold; they are not computed from the content.
    QByteArray frame = "[M01G0D";
    frame += control;
    frame += '*';
    frame += setpoint + internal + external;
    frame += "5A\r";
    Q_ASSERT(frame.size() == 24);
    return frame;
}

} // namespace

// Qt Test runs the private slots in the order declared and pairs each test with the slot of the
// same name plus _data. It calls init() again before every data row, which is needed because a
// failOnWarning() pattern lasts for one test run only.
class tst_HuberBath : public QObject
{
    Q_OBJECT

private slots:
    // Every warning is expected by the test that causes it.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void framesAndShape();
    void reads_data();
    void reads();
    void writes_data();
    void writes();
    void refusedSetpoints_data();
    void refusedSetpoints();
    void lostLinkAndLostDevice_data();
    void lostLinkAndLostDevice();
    void controllerCoupling();
    void json();
};

void tst_HuberBath::framesAndShape()
{
    // The bytes 0-12 of the status request add up to 0x2C0.
    QCOMPARE(HuberBath::statusRequest(), status);
    // The checksum is the low byte of the sum, written as two upper-case hex digits: 0x2C0 gives
    // C0.
    QCOMPARE(zel::huberChecksum("[M01G0D******"), QByteArray("C0"));
    // The bytes 1 to 12 add up to 78, and the final 3 makes 81, which is 0x51.
    QCOMPARE(zel::huberChecksum("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x03"),
             QByteArray("51"));

    Bath b;
    QCOMPARE(b.device->parmKeys(),
             QStringList({ "controlMode", "setpoint", "temperature", "temperatureExternal" }));
    // A parameter's id is its position in the key list, and the write permission follows from it:
    // ids 0 and 1, controlMode and setpoint, are writable, the two temperatures are not.
    for (const QString &key : b.device->parmKeys()) {
        zel::Parameter *p = b.device->parm(key, false);
        QVERIFY(p);
        QCOMPARE(p->objectName(), key);
        QCOMPARE(p->paramId(), b.device->parmKeys().indexOf(key));
        QVERIFY(p->polled());
        QCOMPARE(p->writable(), p->paramId() < 2);
    }
    QVERIFY(b.param("controlMode")->driverFlag());
    // Names are case-sensitive, so the capital S finds nothing.
    QCOMPARE(b.device->parm(QStringLiteral("Setpoint"), true), nullptr);
    QCOMPARE(b.device->controller()->setpoint(), b.param("setpoint"));
    QCOMPARE(b.device->controller()->input(), b.param("temperature"));
    QCOMPARE(b.device->controller()->output(), nullptr);
    QCOMPARE(b.device->temperatureScale(), 1);
    QCOMPARE(Bath(100).device->temperatureScale(), 100);
    QVERIFY(qobject_cast<zel::BulkIoTrait *>(b.device.get()));
}

void tst_HuberBath::reads_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QList<ztest::ScriptedPeer::Chunk>>("chunks");
    QTest::addColumn<QVariantList>("raws");
    QTest::addColumn<QString>("error");

    using Chunks = QList<ztest::ScriptedPeer::Chunk>;
    // Fields are signed 16-bit numbers. 09F6 is 2550 and FF9C is -100; at scale 1 they are the raw
    // values themselves, at scale 100 they are divided to 25.5 and -1.0.
    const QByteArray on = reply('I', "09F6", "FF9C", "0000");
    for (Transport t : { Transport::Pty, Transport::Tcp }) {
        const char *n = ltest::transportName(t);
        QTest::addRow("%s: bath", n) << t << 1 << Chunks { { on } }
                                     << QVariantList { true, 2550.0, -100.0, 0.0 } << QString();
        QTest::addRow("%s: bath2", n)
            << t << 100 << Chunks { { on } } << QVariantList { true, 25.5, -1.0, 0.0 } << QString();
        // 23 bytes wait for the 24th.
        QTest::addRow("%s: split", n) << t << 100 << Chunks { { on.left(23) }, { on.mid(23), 20 } }
                                      << QVariantList { true, 25.5, -1.0, 0.0 } << QString();
        // 07d0 is 2000, hence 20.0, and 8000 and 7fff are the two ends of the signed range, -32768
        // and 32767. Lower-case digits must decode like upper-case ones.
        QTest::addRow("%s: off, lowercase hex", n)
            << t << 100 << Chunks { { reply('O', "07d0", "8000", "7fff") } }
            << QVariantList { false, 20.0, -327.68, 327.67 } << QString();
        // The X replaces only the opening bracket. The frame still has its 24 bytes, so it is
        // complete by length and must be rejected by its delimiters, leaving all four parameters
        // without a value.
        QTest::addRow("%s: missing delimiters", n)
            << t << 1 << Chunks { { "X" + on.mid(1) } }
            << QVariantList { QVariant(), QVariant(), QVariant(), QVariant() }
            << "Device: bath Error: [huber] protocol error: missing delimiters";
        // A garbled field is no reading; the others are.
        QTest::addRow("%s: not hexadecimal", n)
            << t << 100 << Chunks { { reply('I', "09F6", "0G00", "0064") } }
            << QVariantList { true, 25.5, QVariant(), 1.0 }
            << "Device: bath Error: [huber] protocol error: not hexadecimal: 0G00";
        // An empty chunk list tells reads() to script silence and to drive the timeout itself.
        QTest::addRow("%s: silence", n)
            << t << 1 << Chunks() << QVariantList { QVariant(), QVariant(), QVariant(), QVariant() }
            << "Device: bath Error: Timeout (1s)";
    }
}

// One status request, whatever is asked for, reads all four parameters.
void tst_HuberBath::reads()
{
    QFETCH(Transport, transport);
    QFETCH(int, scale);
    QFETCH(QList<ztest::ScriptedPeer::Chunk>, chunks);
    QFETCH(QVariantList, raws);
    QFETCH(QString, error);

    Bath b(scale);
    LTEST_OPEN_LINK(b.link, *b.client, transport);
    // With the client's own ticks stopped, time passes for it only when the test calls tick(),
    // which makes the timeout exact.
    ltest::stopTicks(*b.client);
    if (chunks.isEmpty())
        b.link.peer.expectSilence(status);
    else
        b.link.peer.expect(status, chunks);
    ltest::Collector collector;
    b.device->readRaw(b.param("temperature"), &collector, {});
    // The request must have reached the peer before any tick is given, so that the ticks count
    // against a request that is really waiting.
    QTRY_COMPARE(b.link.peer.received(), status);
    if (chunks.isEmpty()) {
        // Ten ticks are not yet the 1 s timeout; the next one is. Checking both sides pins the
        // limit.
        ltest::tick(*b.client, 10);
        QCOMPARE(collector.count, 0);
        ltest::tick(*b.client);
    }
    QTRY_COMPARE(collector.count, 1);
    QCOMPARE(collector.error, error);
    const QStringList keys = b.device->parmKeys();
    // The expected values stand in key order: controlMode, setpoint, temperature,
    // temperatureExternal. An invalid QVariant means that the parameter received no value.
    for (int i = 0; i < keys.size(); ++i)
        QCOMPARE(b.device->parm(keys[i], false)->raw(), raws[i]);
    // A request has to leave the in-flight queue after a failure too, or it would block its
    // successors.
    QCOMPARE(b.client->inflightQueue().count(), 0);
    QCOMPARE(b.link.peer.errors(), QStringList());
}

void tst_HuberBath::writes_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("param");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("frame");

    // These expected frames come from the driver's own builder, so the rows check which fields are
    // chosen for a value. The last row spells out its bytes and checks the builder itself.
    const auto frame = [](char control, const QByteArray &setpoint) {
        return HuberBath::frame(control, setpoint);
    };
    QTest::newRow("control on") << 1 << "controlMode" << QVariant(true) << frame('I', "****");
    QTest::newRow("control off") << 100 << "controlMode" << QVariant(false) << frame('O', "****");
    // 25.5 times 100 is 2550, or 09F6. The asterisk in the control position leaves the control
    // state alone, just as the control rows leave the setpoint as four asterisks.
    QTest::newRow("bath2 25.5") << 100 << "setpoint" << QVariant(25.5) << frame('*', "09F6");
    // -10 times 100 is -1000, in 16-bit two's complement 65536 - 1000 = 64536, or FC18.
    QTest::newRow("bath2 -10") << 100 << "setpoint" << QVariant(-10) << frame('*', "FC18");
    // At scale 1 the field holds whole numbers. Halves round away from zero: 25.5 becomes 26
    // (001A) and, in the next row, -2.5 becomes -3 (FFFD).
    QTest::newRow("bath 25.5 rounds up") << 1 << "setpoint" << QVariant(25.5) << frame('*', "001A");
    QTest::newRow("bath -2.5 rounds away from zero")
        << 1 << "setpoint" << QVariant(-2.5) << frame('*', "FFFD");
    QTest::newRow("bath2 lowest") << 100 << "setpoint" << QVariant(-327.68) << frame('*', "8000");
    QTest::newRow("bath2 highest") << 100 << "setpoint" << QVariant("327.67") << frame('*', "7FFF");
    // A write to a read-only parameter changes nothing on the bath: it goes out as a plain status
    // request and completes without an error.
    QTest::newRow("read-only: status") << 1 << "temperature" << QVariant(3) << status;
    // The head adds up to 0x1C4, two asterisks add 0x54 and four zeros 0xC0, together 0x2D8, so
    // the digits are D8.
    QTest::newRow("zero, checksum by hand")
        << 1 << "setpoint" << QVariant(0) << QByteArray("[M01G0D**0000D8\r");
}

// Every write is one frame with its checksum; the reply only acknowledges it.
void tst_HuberBath::writes()
{
    QFETCH(int, scale);
    QFETCH(QString, param);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, frame);

    Bath b(scale);
    LTEST_OPEN_LINK(b.link, *b.client, Transport::Tcp);
    // The answer reports control off. If the acknowledgement were decoded, controlMode would turn
    // from no value into false and the last comparison would fail.
    b.link.peer.expect(frame, reply('O', "0000", "0000", "0000"));
    ltest::Collector collector;
    zel::Parameter *target = b.device->parm(param, false);
    const QVariant before = b.param("controlMode")->raw();
    b.device->writeRaw(target, value, &collector, {});
    QTRY_COMPARE(collector.count, 1);
    QCOMPARE(collector.error, QString());
    QCOMPARE(b.link.peer.received(), frame);
    QCOMPARE(frame.size(), 16);
    // The status in the acknowledgement waits for the next poll.
    QCOMPARE(b.param("controlMode")->raw(), before);
}

void tst_HuberBath::refusedSetpoints_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<QVariant>("value");

    // -400 times 100 is -40000. Cut to 16 bits that would be 25536, and the bath would be told to
    // heat to 255.36.
    QTest::newRow("bath2 -400 would wrap") << 100 << QVariant(-400);
    QTest::newRow("bath2 327.68") << 100 << QVariant(327.68);
    QTest::newRow("bath 32768") << 1 << QVariant(32768);
    // Rounding away from zero gives -32769, one below the lowest value, so the range has to be
    // checked after rounding.
    QTest::newRow("bath -32768.5 rounds past") << 1 << QVariant(-32768.5);
    QTest::newRow("not a number") << 1 << QVariant("warm");
    QTest::newRow("infinite") << 100 << QVariant(qInf());
    QTest::newRow("nan") << 100 << QVariant(qQNaN());
}

// A setpoint the 16-bit field cannot carry is refused and nothing is sent.
void tst_HuberBath::refusedSetpoints()
{
    QFETCH(int, scale);
    QFETCH(QVariant, value);

    Bath b(scale);
    LTEST_OPEN_LINK(b.link, *b.client, Transport::Tcp);
    ltest::Collector collector;
    b.device->writeRaw(b.param("setpoint"), value, &collector, {});
    // Compared without waiting: a refusal completes inside writeRaw(), before it returns.
    QCOMPARE(collector.count, 1);
    QCOMPARE(collector.error,
             QStringLiteral("Device: %1 Param: %2 Error: value out of range")
                 .arg(b.device->toString(), b.param("setpoint")->fullName()));
    QCOMPARE(b.client->inflightQueue().count() + b.client->waitQueue().count(), 0);
    // Gives a frame that was sent by mistake the chance to go out before the peer's log is found
    // empty.
    QCoreApplication::processEvents();
    QCOMPARE(b.link.peer.received(), QByteArray());
}

void tst_HuberBath::lostLinkAndLostDevice_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::newRow("pty") << Transport::Pty;
    QTest::newRow("tcp") << Transport::Tcp;
}

void tst_HuberBath::lostLinkAndLostDevice()
{
    QFETCH(Transport, transport);
    {
        Bath b;
        LTEST_OPEN_LINK(b.link, *b.client, transport);
        b.link.peer.expectSilence(status);
        QSignalSpy matched(&b.link.peer, &ztest::ScriptedPeer::stepMatched);
        ltest::Collector collector;
        b.device->readRaw(b.param("setpoint"), &collector, {});
        // The link may only be cut once the request is on the wire; otherwise the test would not
        // cover a request in flight.
        QVERIFY(matched.wait(5000));
        // Taken while the link is still up, because the expected error contains the description of
        // the connection that was lost.
        const QString lost = b.link.description() + QStringLiteral(": Disconnected");
        b.link.cut();
        QTRY_COMPARE(collector.count, 1);
        QCOMPARE(collector.error, QStringLiteral("Device: bath Error: ") + lost);
    }
    {
        // The collectors are declared before the bath and so outlive it. Deleting the device
        // completes its requests into them.
        ltest::Collector read, write;
        Bath bath(100);
        Bath *b = &bath;
        LTEST_OPEN_LINK(b->link, *b->client, transport);
        // Both requests must be in flight together. With a limit of one, the write would wait
        // behind the unanswered read and the peer would never match its second step.
        b->client->setMaxInflight(2);
        b->link.peer.expectSilence(status);
        b->link.peer.expectSilence(HuberBath::frame('*', "0064"));
        QSignalSpy matched(&b->link.peer, &ztest::ScriptedPeer::stepMatched);
        b->device->readRaw(b->param("temperature"), &read, {});
        b->device->writeRaw(b->param("setpoint"), 1.0, &write, {});
        QTRY_COMPARE(matched.count(), 2);
        // Delete the device: both complete at once, never later.
        b->device.reset();
        // No event loop runs between the reset and these checks, so both completions must happen
        // within the device's destruction.
        QCOMPARE(read.count, 1);
        QCOMPARE(read.error, QStringLiteral("Device went AWOL"));
        QCOMPARE(write.count, 1);
        QCOMPARE(write.error, QStringLiteral("Device or parameter went AWOL"));
    }
    {
        // Bytes that arrive while nothing is in flight are dropped: a late reply never
        // completes the next request.
        Bath b;
        LTEST_OPEN_LINK(b.link, *b.client, transport);
        ltest::stopTicks(*b.client);
        b.link.peer.expectSilence(status);
        ltest::Collector first;
        QSignalSpy matched(&b.link.peer, &ztest::ScriptedPeer::stepMatched);
        b.device->readRaw(b.param("setpoint"), &first, {});
        QVERIFY(matched.wait(5000));
        ltest::tick(*b.client, 11);
        QCOMPARE(first.error, QStringLiteral("Device: bath Error: Timeout (1s)"));
        // Watches the client's end of the link, so the test goes on only when the late bytes have
        // really arrived there with nothing in flight.
        QSignalSpy received(b.link.connection.get(), &zel::Connection::recvData);
        b.link.peer.send(reply('I', "0001", "0001", "0001"));
        QVERIFY(received.wait(5000));
        // The late frame says on and 1 in all fields, this one off and 2, 3, 4. A setpoint of 2.0
        // with control off can therefore only come from the second reply.
        b.link.peer.expect(status, reply('O', "0002", "0003", "0004"));
        ltest::Collector second;
        b.device->readRaw(b.param("setpoint"), &second, {});
        QTRY_COMPARE(second.count, 1);
        QCOMPARE(second.error, QString());
        QCOMPARE(b.param("setpoint")->raw(), QVariant(2.0));
        QCOMPARE(b.param("controlMode")->raw(), QVariant(false));
    }
}

// The controller's state goes to the bath at once; the bath's control state moves the
// controller without being written back.
void tst_HuberBath::controllerCoupling()
{
    Bath b(100, true);
    zel::Parameter *control = b.param("controlMode");
    Controller *controller = b.device->controller();
    QCOMPARE(controller->state(), Controller::Idle);
    // Set before the link opens, so that after the first poll no second one can slip a status
    // request into the script.
    b.client->autoPoller()->setInterval(3600 * 1000);
    // Ready: the poller reads the status for the control state, which it polls without a name.
    b.link.peer.expect(status, reply('O', "0000", "0000", "0000"));
    LTEST_OPEN_LINK(b.link, *b.client, Transport::Tcp);
    QTRY_COMPARE(control->raw(), QVariant(false));
    // The poll has to be finished before the write is scripted and triggered, which keeps the
    // order of frames fixed.
    QTRY_COMPARE(b.client->inflightQueue().count(), 0);

    b.link.peer.expect(HuberBath::frame('I', "****"), reply('I', "0000", "0000", "0000"));
    controller->setState(Controller::Setpoint);
    // The raw value changes inside setState(), before the bath has answered the write.
    QCOMPARE(control->raw(), QVariant(true));
    QTRY_COMPARE(b.link.peer.received(), status + HuberBath::frame('I', "****"));
    QTRY_COMPARE(b.client->inflightQueue().count(), 0);

    // The bath reports control off: the controller follows, nothing is written.
    const qsizetype before = b.link.peer.received().size();
    // These two calls imitate what a read does with a fresh value. The controller follows within
    // the calls, in both directions.
    control->setRawRead(false);
    control->updateValueFromRaw(zel::now());
    QCOMPARE(controller->state(), Controller::Idle);
    control->setRawRead(true);
    control->updateValueFromRaw(zel::now());
    QCOMPARE(controller->state(), Controller::Setpoint);
    // A write triggered by mistake would be sent from the event loop, so it gets several rounds
    // before the byte count is compared.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(b.link.peer.received().size(), before);

    // Safe switches the bath's control off.
    b.link.peer.expect(HuberBath::frame('O', "****"), reply('O', "0000", "0000", "0000"));
    controller->setState(Controller::Safe);
    QCOMPARE(control->raw(), QVariant(false));
    QTRY_VERIFY(b.link.peer.received().endsWith(HuberBath::frame('O', "****")));
    QTRY_COMPARE(b.link.peer.stepsLeft(), 0);
    QCOMPARE(b.link.peer.errors(), QStringList());
}

void tst_HuberBath::json()
{
    Bath b(100);
    QSignalSpy ready(b.device.get(), &zel::Device::readyChanged);
    QVERIFY(!b.device->ready());
    LTEST_OPEN_LINK(b.link, *b.client, Transport::Tcp);
    // The link alone makes the device ready, even with the ready requirement set to Disabled.
    QVERIFY(b.device->ready());
    QVERIFY(ready.count() >= 1);
    QCOMPARE(b.device->autoPoller(), b.client->autoPoller());

    // The name and the timeout are changed from what a new bath has, so finding them in the copy
    // proves that they travelled through the JSON.
    b.param("setpoint")->setName(QStringLiteral("bathSetpoint"));
    b.client->setTimeoutDelay(2.5);
    zel::JsonContext writing(&b.fixture.factories);
    const QJsonObject json = writing.toJson(b.device.get()).toObject();
    QCOMPARE(json.value("@type").toString(), QStringLiteral("zel::HuberBath2"));
    QCOMPARE(json.value("protocol").toObject().value("@type").toString(),
             QStringLiteral("zel::HuberProtocol"));
    QCOMPARE(
        json.value("protocol").toObject().value("connection").toObject().value("@type").toString(),
        QStringLiteral("zel::TcpConnection"));
    QVERIFY(json.value("controller").isObject());

    Bath copy(100);
    // Reading must fill the protocol object that the device already has. Replacing it would leave
    // pointers such as Bath::client dangling.
    zel::MessageClient *const client = copy.client;
    zel::JsonContext reading(&copy.fixture.factories);
    reading.fromJson(copy.device.get(), json);
    QCOMPARE(copy.device->protocol(), client);
    QCOMPARE(client->timeoutDelay(), 2.5);
    // The copy never opened a link, so its connection can only have been created from the JSON.
    QVERIFY(qobject_cast<zel::TcpConnection *>(client->connection()));
    QCOMPARE(copy.param("setpoint")->name(), QStringLiteral("bathSetpoint"));
}

QTEST_GUILESS_MAIN(tst_HuberBath)
#include "tst_huberbath.moc"

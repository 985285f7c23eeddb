/*
 * Covers the PilotOne drivers at three levels: the converter between raw values and 16-bit
 * registers, the text protocol of PB commands over a pty or TCP link, and Modbus TCP against a
 * local peer. The converter tests need no link, since they use a device only as the source of its
 * parameters. The PB tests script the exact request and reply lines, while the Modbus tests fill
 * the peer's registers first and later inspect the requests it logged. In both cases an operation
 * started on the device ends in a collector, whose count and error text are checked before the
 * parameter's value. The same register examples, such as C4F8 and C4F9, recur at all levels, so a
 * change to the conversion shows up in each of them.
 */
#include "../linedevicetestsupport.h"
#include "modbuspeer/modbuspeer.h"
#include "zel/core/devices/autopoller.h"
#include "zel/drivers/huber/huberpilotone.h"
#include "zel/drivers/huber/huberpilotonetable.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>

#include <cmath>
#include <limits>

using ltest::Transport;
using zel::Controller;
using zel::HuberPilotOneSerial;
using zel::PilotOneModbusConverter;

namespace {

// A PilotOne on PB commands. `polling` off keeps the poller away (TEMPERATURE_CONTROL is
// polled as soon as the device is ready), so that a test's script sees only its own requests.
struct Bath
{
    explicit Bath(bool polling = false)
    {
        device->setObjectName(QStringLiteral("pilot"));
        // Has to happen before the link is opened, because readiness is what starts the first
        // poll.
        if (!polling)
            device->setReadyRequirement(zel::Device::Disabled);
    }

    zel::Parameter *param(const char *name) { return device->parm(QLatin1String(name), false); }

    // Declaration order matters twice. The device's initializer uses the fixture's context and the
    // client's initializer uses the device, and in destruction the device goes before the link and
    // the fixture.
    ltest::Fixture fixture;
    ltest::Link link;
    std::unique_ptr<HuberPilotOneSerial> device =
        std::make_unique<HuberPilotOneSerial>(nullptr, &fixture.context);
    // Owned by the device; valid only as long as the device lives.
    zel::LineClient *client = device->pbClient();
};

// A PilotOne on Modbus TCP, talking to the libmodbus peer on loopback; never polled.
struct ModbusBath
{
    ModbusBath()
    {
        device->setObjectName(QStringLiteral("pilot"));
        device->setReadyRequirement(zel::Device::Disabled);
    }

    // Starts the peer first, because its port is known only then, and points the connection at it.
    // Returns false with the reason in why if the peer does not start or the device is not ready
    // in time. Registers should be filled before the call, so that they are there for the first
    // request.
    bool open(QString *why)
    {
        if (!peer.startTcp(why))
            return false;
        connection.setHost(QStringLiteral("127.0.0.1"));
        connection.setPort(peer.port());
        device->modbusClient()->setConnection(&connection);
        // Waits with the event loop running, which the TCP connection needs to be established.
        if (!QTest::qWaitFor([this] { return device->ready(); }, 10000)) {
            *why = QStringLiteral("the Modbus TCP link did not come up");
            return false;
        }
        return true;
    }

    zel::Parameter *param(const char *name) { return device->parm(QLatin1String(name), false); }

    ltest::Fixture fixture;
    ztest::ModbusPeer peer;
    // Belongs to this struct and is lent to the Modbus client by pointer, so it is declared before
    // the device and destroyed after it.
    zel::TcpConnection connection;
    std::unique_ptr<zel::HuberPilotOneModbusTcp> device =
        std::make_unique<zel::HuberPilotOneModbusTcp>(nullptr, &fixture.context);
};

} // namespace

// Qt Test calls the slots in the order declared and runs each test once per row of its _data slot.
// There is no init() here that turns warnings into failures; the rows that cause a warning name
// its text instead.
class tst_HuberPilotOne : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void encode_data();
    void encode();
    void shapeAndJson();
    void reads_data();
    void reads();
    void writes_data();
    void writes();
    void lostLinkAndLostParameter_data();
    void lostLinkAndLostParameter();
    void controllerCoupling();
    void modbusBulkRead();
    void modbusWrites_data();
    void modbusWrites();
    void modbusFailuresAndJson();
};

void tst_HuberPilotOne::decode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint16>("reg");
    QTest::addColumn<QVariant>("value");
    // The sign of a temperature does not depend on the top bit. Registers up to C4F8 are positive
    // hundredths, 50424 giving 504.24, and from C4F9 on 65536 is subtracted: 50425 - 65536 =
    // -15111, or -151.11.
    QTest::newRow("14: C4F8 is the top") << "SETPOINT" << quint16(0xC4F8) << QVariant(504.24);
    QTest::newRow("14: C4F9 is the bottom")
        << "INTERNAL_TEMPERATURE" << quint16(0xC4F9) << QVariant(-151.11);
    QTest::newRow("14: FFFF") << "SETPOINT" << quint16(0xFFFF) << QVariant(-0.01);
    // In plain two's complement this would be -327.68. It is the row that fails if someone decodes
    // the register as a signed 16-bit number.
    QTest::newRow("14: 8000 unsigned") << "SETPOINT" << quint16(0x8000) << QVariant(327.68);
    QTest::newRow("14: 7FFF") << "SETPOINT" << quint16(0x7FFF) << QVariant(327.67);
    QTest::newRow("14: 09F6") << "SETPOINT" << quint16(0x09F6) << QVariant(25.5);
    QTest::newRow("10: 0") << "TEMPERATURE_CONTROL" << quint16(0) << QVariant(false);
    // Not only 1 counts as on: 2 decodes to true as well.
    QTest::newRow("10: 2") << "TEMPERATURE_CONTROL" << quint16(2) << QVariant(true);
    QTest::newRow("6: 05DC") << "PUMP_SPEED" << quint16(0x05DC) << QVariant(1500);
    // Speeds are unsigned and unscaled, so FFFF is 65535 and not -1.
    QTest::newRow("6: FFFF") << "PUMP_SPEED_SETPOINT" << quint16(0xFFFF) << QVariant(65535);
}

void tst_HuberPilotOne::decode()
{
    QFETCH(QString, name);
    QFETCH(quint16, reg);
    QFETCH(QVariant, value);
    Bath b;
    zel::Parameter *param = b.param(qPrintable(name));
    // decode() takes a single register, so each parameter must occupy exactly one.
    QCOMPARE(PilotOneModbusConverter::instance().registerCount(param), quint8(1));
    QCOMPARE(PilotOneModbusConverter::instance().decode(param, reg), value);
}

void tst_HuberPilotOne::encode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("reg");
    QTest::addColumn<QString>("error");
    const QString ok;
    // Writing has a tighter upper limit than reading: 600 is clamped to 500.00, which is 50000 or
    // C350, although registers up to C4F8 decode as positive temperatures.
    QTest::newRow("14: 600 clamps to C350") << "SETPOINT" << QVariant(600) << 0xC350 << ok;
    // The lower limit is the bottom of the decoding range, -151.11, which is -15111 hundredths and
    // wraps to C4F9.
    QTest::newRow("14: -200 clamps to C4F9") << "SETPOINT" << QVariant(-200.0) << 0xC4F9 << ok;
    QTest::newRow("14: 25.5") << "SETPOINT" << QVariant(25.5) << 0x09F6 << ok;
    // 25.504 is 2550.4 hundredths, rounded to 2550, the same register as 25.5.
    QTest::newRow("14: rounds") << "SETPOINT" << QVariant(25.504) << 0x09F6 << ok;
    QTest::newRow("14: -0.01") << "SETPOINT" << QVariant(-0.01) << 0xFFFF << ok;
    // Text is accepted if it converts to a number: "20" is 2000 hundredths, or 07D0.
    QTest::newRow("14: text number") << "SETPOINT" << QVariant(QStringLiteral("20")) << 0x07D0
                                     << ok;
    // The -1 only fills the column; on an expected error the register is not compared.
    QTest::newRow("14: not a number") << "SETPOINT" << QVariant(QStringLiteral("warm")) << -1
                                      << "[HuberPilotOne] Not a number: warm";
    QTest::newRow("14: NaN") << "SETPOINT" << QVariant(std::numeric_limits<double>::quiet_NaN())
                             << -1 << "[HuberPilotOne] Not a number: nan";
    QTest::newRow("10: true") << "TEMPERATURE_CONTROL" << QVariant(true) << 1 << ok;
    QTest::newRow("10: false") << "TEMPERATURE_CONTROL" << QVariant(false) << 0 << ok;
    QTest::newRow("6: 1500") << "PUMP_SPEED_SETPOINT" << QVariant(1500) << 0x05DC << ok;
    // Speeds outside the 16 bits are clamped to 65535 or 0. They are neither refused nor wrapped,
    // which would turn 70000 into 4464.
    QTest::newRow("6: clamps high") << "PUMP_SPEED_SETPOINT" << QVariant(70000) << 0xFFFF << ok;
    QTest::newRow("6: clamps low") << "PUMP_SPEED_SETPOINT" << QVariant(-5) << 0 << ok;
    // Infinity is refused like text and NaN and is not clamped to the upper limit as a large
    // finite number is.
    QTest::newRow("6: infinity") << "PUMP_SPEED_SETPOINT"
                                 << QVariant(std::numeric_limits<double>::infinity()) << -1
                                 << "[HuberPilotOne] Not a number: inf";
}

void tst_HuberPilotOne::encode()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(int, reg);
    QFETCH(QString, error);
    Bath b;
    // No row expects 0x1234, so a success that leaves the output untouched is noticed.
    quint16 out = 0x1234;
    QString why;
    // The return value must agree with the error text: true exactly when no error is expected.
    QCOMPARE(PilotOneModbusConverter::instance().encodeChecked(b.param(qPrintable(name)), value,
                                                               &out, &why),
             error.isEmpty());
    QCOMPARE(why, error);
    if (error.isEmpty())
        QCOMPARE(int(out), reg);
}

void tst_HuberPilotOne::shapeAndJson()
{
    Bath b;
    QCOMPARE(b.device->parmKeys().size(), 5);
    // The table defines the parameters: the row index is the parameter id, so reordering rows
    // changes ids. Writable rows are polled only once, read-only ones repeatedly.
    for (std::size_t i = 0; i < zel::huberPilotOneTable.size(); ++i) {
        const zel::HuberPilotOneTableEntry &row = zel::huberPilotOneTable[i];
        zel::Parameter *p = b.device->parm(QString(row.name), false);
        QVERIFY(p);
        QCOMPARE(p->paramId(), int(i));
        QCOMPARE(p->writable(), row.writable);
        QCOMPARE(p->polledOnce(), row.writable);
        QVERIFY(p->polled());
        // Only the control flag is marked as handled by the driver; it is the one coupled to the
        // controller's state.
        QCOMPARE(p->driverFlag(), row.name == QLatin1String("TEMPERATURE_CONTROL"));
        QCOMPARE(int(PilotOneModbusConverter::instance().registerType(p)), int(row.registerType));
    }
    Controller *controller = b.device->controller();
    QCOMPARE(controller->setpoint(), b.param("SETPOINT"));
    QCOMPARE(controller->input(), b.param("INTERNAL_TEMPERATURE"));
    QCOMPARE(controller->output(), nullptr);
    QCOMPARE(b.device->autoPoller(), b.client->autoPoller());

    ltest::Collector collector;
    // No link has been opened yet, so the read must fail at once, inside the call. That is why the
    // count is compared without waiting.
    b.device->readRaw(b.param("SETPOINT"), &collector, {});
    QCOMPARE(collector.count, 1);
    QCOMPARE(collector.error,
             QStringLiteral("Device: pilot Param: pilot:SETPOINT Error: Not connected"));

    b.client->setTimeoutDelay(4);
    // The client is the connection's Qt parent and deletes it.
    b.client->setConnection(new zel::TcpConnection(b.client));
    zel::JsonContext writing(&b.fixture.factories);
    const QJsonObject json = writing.toJson(b.device.get()).toObject();
    QCOMPARE(json.value("@type").toString(), QStringLiteral("zel::HuberPilotOneSerial"));
    QVERIFY(json.value("controller").isObject());
    QCOMPARE(json.value("pbClient").toObject().value("@type").toString(),
             QStringLiteral("zel::LineClient"));

    Bath copy;
    // Remembered to show that reading the JSON fills the existing client and does not put a new
    // one in its place.
    zel::LineClient *const client = copy.client;
    zel::JsonContext reading(&copy.fixture.factories);
    reading.fromJson(copy.device.get(), json);
    QCOMPARE(copy.device->pbClient(), client);
    QCOMPARE(client->timeoutDelay(), 4.0);
    QVERIFY(qobject_cast<zel::TcpConnection *>(client->connection()));
    // The copy was already set to Disabled by its constructor, so this shows that reading leaves
    // the setting in force.
    QCOMPARE(copy.device->readyRequirement(), zel::Device::Disabled);
}

void tst_HuberPilotOne::reads_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("warning");

    const QString none;
    for (Transport t : { Transport::Pty, Transport::Tcp }) {
        const char *n = ltest::transportName(t);
        // A request is eight characters, ending in four asterisks for a read. The reply has the
        // same length, and its last four characters are the register in hex: 05DC is 1500.
        QTest::addRow("%s: pump speed 05DC", n)
            << t << "PUMP_SPEED" << QByteArray("{M26****") << QByteArray("{S2605DC")
            << QVariant(1500) << none << none;
        QTest::addRow("%s: temperature C4F8", n)
            << t << "INTERNAL_TEMPERATURE" << QByteArray("{M01****") << QByteArray("{S01C4F8")
            << QVariant(504.24) << none << none;
        QTest::addRow("%s: temperature C4F9", n)
            << t << "INTERNAL_TEMPERATURE" << QByteArray("{M01****") << QByteArray("{S01C4F9")
            << QVariant(-151.11) << none << none;
        QTest::addRow("%s: setpoint 09F6", n) << t << "SETPOINT" << QByteArray("{M00****")
                                              << QByteArray("{S0009F6") << QVariant(25.5)
                                              << none << none;
        // 000a is 10, and any non-zero value tried here counts as on; the lower-case digit must be
        // accepted.
        QTest::addRow("%s: control lower-case hex", n)
            << t << "TEMPERATURE_CONTROL" << QByteArray("{M14****") << QByteArray("{S14000a")
            << QVariant(true) << none << none;
        // Only the last four characters of a reply are decoded. The first four may be anything, as
        // the x's show, so a reply is not matched to its request by them.
        QTest::addRow("%s: setpoint 48", n)
            << t << "PUMP_SPEED_SETPOINT" << QByteArray("{M48****") << QByteArray("xxxx0BB8")
            << QVariant(3000) << none << none;
        // A read needs exactly eight characters. Two are too few and, in the next row, nine too
        // many; both give the error and log a warning.
        QTest::addRow("%s: OK is too short", n)
            << t << "SETPOINT" << QByteArray("{M00****") << QByteArray("OK") << QVariant()
            << "Device: pilot Param: pilot:SETPOINT Error: Invalid message size"
            << "Invalid message size \"OK\"";
        QTest::addRow("%s: nine characters", n)
            << t << "SETPOINT" << QByteArray("{M00****") << QByteArray("{S0009F60") << QVariant()
            << "Device: pilot Param: pilot:SETPOINT Error: Invalid message size"
            << "Invalid message size \"{S0009F60\"";
        // The length is right, so the size check passes and no warning is logged. The blank must
        // make the conversion fail: skipping it would yield 9F6, a plausible 25.5.
        QTest::addRow("%s: not hexadecimal", n)
            << t << "SETPOINT" << QByteArray("{M00****") << QByteArray("{S00 9F6") << QVariant()
            << "Device: pilot Param: pilot:SETPOINT Error: Couldn't convert to value: {S00 9F6"
            << none;
        // An empty reply makes reads() script silence.
        QTest::addRow("%s: silence", n)
            << t << "SETPOINT" << QByteArray("{M00****") << QByteArray() << QVariant()
            << "Device: pilot Param: pilot:SETPOINT Error: Timeout (1s)" << none;
    }
}

void tst_HuberPilotOne::reads()
{
    QFETCH(Transport, transport);
    QFETCH(QString, name);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(QVariant, raw);
    QFETCH(QString, error);
    QFETCH(QString, warning);

    Bath b;
    LTEST_OPEN_LINK(b.link, *b.client, transport);
    ltest::stopTicks(*b.client);
    zel::Parameter *param = b.param(qPrintable(name));
    // The rows leave out the line ending; it is added here to the request and below to the reply.
    request += "\r\n";
    if (reply.isEmpty()) {
        b.link.peer.expectSilence(request);
    } else {
        QList<ztest::ScriptedPeer::Chunk> chunks;
        // Split at every byte.
        for (char c : reply + "\r\n")
            chunks.append({ QByteArray(1, c), 1 });
        b.link.peer.expect(request, chunks);
    }
    // The expectation must be set before the warning occurs. Qt Test also fails the row if the
    // announced message never comes.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QSignalSpy replied(&b.link.peer, &ztest::ScriptedPeer::replied);
    ltest::Collector collector;
    b.device->readRaw(param, &collector, {});
    QTRY_COMPARE(b.link.peer.received(), request);
    // Eleven ticks pass the 1 s timeout. They are given only after the request was seen at the
    // peer, so they count against a waiting request.
    if (reply.isEmpty())
        ltest::tick(*b.client, 11);
    QTRY_COMPARE(collector.count, 1);
    QCOMPARE(collector.error, error);
    // After an error the expected value is an invalid QVariant: a bad reply must leave the
    // parameter unset.
    QCOMPARE(param->raw(), raw);
    QCOMPARE(b.link.peer.errors(), QStringList());
}

void tst_HuberPilotOne::writes_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("error");

    for (Transport t : { Transport::Pty, Transport::Tcp }) {
        const char *n = ltest::transportName(t);
        // 600 is clamped to 500.00 before it is sent, hence C350.
        QTest::addRow("%s: setpoint 600", n) << t << "SETPOINT" << QVariant(600.0)
                                             << QByteArray("{M00C350") << QByteArray("{S00C350")
                                             << QString();
        // The text OK, too short as the answer to a read, completes a write without an error,
        // because the content of the reply is not decoded.
        QTest::addRow("%s: setpoint -200", n) << t << "SETPOINT" << QVariant(-200.0)
                                              << QByteArray("{M00C4F9") << QByteArray("OK")
                                              << QString();
        // An empty but non-null reply stands for a bare line end, and even that acknowledges the
        // write. A null QByteArray, as in the silence row, means no answer at all.
        QTest::addRow("%s: setpoint 25.5", n) << t << "SETPOINT" << QVariant(25.5)
                                              << QByteArray("{M0009F6") << QByteArray("")
                                              << QString();
        QTest::addRow("%s: pump 1500", n) << t << "PUMP_SPEED_SETPOINT" << QVariant(1500)
                                          << QByteArray("{M4805DC") << QByteArray("{S4805DC")
                                          << QString();
        QTest::addRow("%s: control on", n) << t << "TEMPERATURE_CONTROL" << QVariant(true)
                                           << QByteArray("{M140001") << QByteArray("{S140001")
                                           << QString();
        // Errors of a write carry the client's bare text, without the device and parameter prefix
        // that reads put in front.
        QTest::addRow("%s: silence", n) << t << "SETPOINT" << QVariant(20)
                                        << QByteArray("{M0007D0") << QByteArray()
                                        << "Timeout (1s)";
        QTest::addRow("%s: not a number, nothing sent", n)
            << t << "SETPOINT" << QVariant(QStringLiteral("hot")) << QByteArray() << QByteArray()
            << "[HuberPilotOne] Not a number: hot";
    }
}

void tst_HuberPilotOne::writes()
{
    QFETCH(Transport, transport);
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);

    Bath b;
    LTEST_OPEN_LINK(b.link, *b.client, transport);
    ltest::stopTicks(*b.client);
    // Has to be evaluated before the line ending is appended, since afterwards the request is
    // never empty.
    const bool sends = !request.isEmpty();
    request += "\r\n";
    if (!sends)
        ; // the peer expects nothing: any byte would be an error there
    else if (reply.isNull())
        b.link.peer.expectSilence(request);
    else
        b.link.peer.expect(request, reply + "\r\n");
    ltest::Collector collector;
    b.device->writeRaw(b.param(qPrintable(name)), value, &collector, {});
    if (sends) {
        QTRY_COMPARE(b.link.peer.received(), request);
        if (reply.isNull())
            ltest::tick(*b.client, 11);
    }
    QTRY_COMPARE(collector.count, 1);
    QCOMPARE(collector.error, error);
    if (!sends) {
        // A refused value must not leave anything behind in the client either, not only keep the
        // wire silent.
        QCOMPARE(b.client->inflightQueue().count(), 0);
        QCOMPARE(b.link.peer.received(), QByteArray());
    }
    QCOMPARE(b.link.peer.errors(), QStringList());
}

void tst_HuberPilotOne::lostLinkAndLostParameter_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::newRow("pty") << Transport::Pty;
    QTest::newRow("tcp") << Transport::Tcp;
}

void tst_HuberPilotOne::lostLinkAndLostParameter()
{
    QFETCH(Transport, transport);
    {
        Bath b;
        LTEST_OPEN_LINK(b.link, *b.client, transport);
        // Only the read is scripted. The write is started behind it, so the cut has to end two
        // requests of which the first is known to be at the peer.
        b.link.peer.expectSilence("{M01****\r\n");
        QSignalSpy matched(&b.link.peer, &ztest::ScriptedPeer::stepMatched);
        ltest::Collector read, write;
        b.device->readRaw(b.param("INTERNAL_TEMPERATURE"), &read, {});
        b.device->writeRaw(b.param("SETPOINT"), 30, &write, {});
        QVERIFY(matched.wait(5000));
        const QString lost = b.link.description() + QStringLiteral(": Disconnected");
        b.link.cut();
        QTRY_COMPARE(read.count, 1);
        QCOMPARE(read.error,
                 "Device: pilot Param: pilot:INTERNAL_TEMPERATURE Error: " + lost);
        // Checked without waiting: once the read has failed, the write must have been ended by the
        // same disconnect.
        QCOMPARE(write.count, 1);
        QCOMPARE(write.error, lost);
        QVERIFY(!b.param("INTERNAL_TEMPERATURE")->raw().isValid());
    }
    {
        Bath b;
        LTEST_OPEN_LINK(b.link, *b.client, transport);
        // The number after the bytes holds the answer back, which leaves time to delete the
        // parameter while its request is still open.
        b.link.peer.expect("{M26****\r\n", { { "{S2605DC\r\n", 20 } });
        // An additional parameter, so that none of the device's own has to be deleted. Created
        // with 3, it is read with the same command as PUMP_SPEED, so the command does not depend
        // on the name.
        auto *spare = new zel::Parameter(b.device.get(), 3, 0, QStringLiteral("spare"));
        QSignalSpy matched(&b.link.peer, &ztest::ScriptedPeer::stepMatched);
        ltest::Collector collector;
        b.device->readRaw(spare, &collector, {});
        QVERIFY(matched.wait(5000));
        // The request is still in flight. Its completion must not touch the deleted object and has
        // to report the loss to the collector once.
        delete spare;
        QTRY_COMPARE(collector.count, 1);
        QCOMPARE(collector.error, QStringLiteral("Device or parameter went AWOL"));
    }
}

// The controller's state goes to the thermostat at once; the thermostat's control flag moves
// the controller without being written back.
void tst_HuberPilotOne::controllerCoupling()
{
    Bath b(true);
    zel::Parameter *control = b.param("TEMPERATURE_CONTROL");
    Controller *controller = b.device->controller();
    QCOMPARE(controller->state(), Controller::Idle);
    // Only the first read of a new parameter, which runs at once: a completed write re-arms
    // the polled-once flag, and a later cycle would read it again.
    b.client->autoPoller()->setInterval(3600 * 1000);
    // Ready: the poller reads the control flag, which it may poll without a name.
    b.link.peer.expect("{M14****\r\n", "{S140000\r\n");
    LTEST_OPEN_LINK(b.link, *b.client, Transport::Tcp);
    QTRY_COMPARE(control->raw(), QVariant(false));
    QCOMPARE(controller->state(), Controller::Idle);

    b.link.peer.expect("{M140001\r\n", "{S140001\r\n");
    controller->setState(Controller::Setpoint);
    // Set inside setState(), before the thermostat has acknowledged the command.
    QCOMPARE(control->raw(), QVariant(true));
    // The peer's log is cumulative, so the poll and the write appear together and in this order.
    QTRY_COMPARE(b.link.peer.received(), QByteArray("{M14****\r\n{M140001\r\n"));

    // The thermostat reports control off: the controller follows, nothing is written.
    const qsizetype before = b.link.peer.received().size();
    // Here the raw value alone moves the controller, within the call.
    control->setRawRead(false);
    QCOMPARE(controller->state(), Controller::Idle);
    QCOMPARE(control->raw(), QVariant(false));
    // A write sent back by mistake would leave from the event loop, so it gets several rounds
    // before the byte count is compared.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(b.link.peer.received().size(), before);

    // Safe switches the thermostat's control off, at once although the flag reads off.
    b.link.peer.expect("{M140000\r\n", "{S140000\r\n");
    // The flag already reads false from the simulated report above. The command must go out all
    // the same, so it cannot depend on a change of the value.
    controller->setState(Controller::Safe);
    QCOMPARE(control->raw(), QVariant(false));
    QTRY_VERIFY(b.link.peer.received().endsWith("{M140000\r\n"));
    QTRY_COMPARE(b.link.peer.stepsLeft(), 0);
    // The written command still has to be acknowledged; an empty queue shows that the reply was
    // taken.
    QTRY_COMPARE(b.client->inflightQueue().count(), 0);
    QCOMPARE(b.link.peer.errors(), QStringList());
}

// Every variable in one read: holding registers, neighbours merged into one block, unit 1.
void tst_HuberPilotOne::modbusBulkRead()
{
    ModbusBath b;
    using Area = ztest::ModbusPeer::Area;
    // The register addresses equal the two digits of the PB commands read as hex: 00 and 01 here,
    // then 14, 26 and 48.
    b.peer.setValues(Area::HoldingRegisters, 0x00, { 0x09F6, 0xC4F8 });
    b.peer.setValue(Area::HoldingRegisters, 0x14, 1);
    b.peer.setValue(Area::HoldingRegisters, 0x26, 0x05DC);
    b.peer.setValue(Area::HoldingRegisters, 0x48, 0x0BB8);
    QString why;
    QVERIFY2(b.open(&why), qPrintable(why));

    const QList<zel::Parameter *> params = b.device->constructedParameters();
    ltest::Collector collector;
    b.device->readRawBulk(params, 0, &collector, {});
    QTRY_COMPARE(collector.count, 1);
    QCOMPARE(collector.error, QString());
    QCOMPARE(b.param("SETPOINT")->raw(), QVariant(25.5));
    QCOMPARE(b.param("INTERNAL_TEMPERATURE")->raw(), QVariant(504.24));
    QCOMPARE(b.param("TEMPERATURE_CONTROL")->raw(), QVariant(true));
    QCOMPARE(b.param("PUMP_SPEED")->raw(), QVariant(1500));
    QCOMPARE(b.param("PUMP_SPEED_SETPOINT")->raw(), QVariant(3000));

    QList<QPair<int, int>> blocks;
    // Function 3 reads holding registers. Addresses 00 and 01 are neighbours and share one request
    // of two registers, so five parameters take four requests.
    for (const ztest::ModbusPeer::Request &r : b.peer.requests()) {
        QCOMPARE(r.unit, 1);
        QCOMPARE(r.function, 3);
        blocks.append({ r.address, r.count });
    }
    // The order in which the blocks are requested is not part of the contract; sorting keeps the
    // comparison independent of it.
    std::sort(blocks.begin(), blocks.end());
    QCOMPARE(blocks,
             (QList<QPair<int, int>> { { 0x00, 2 }, { 0x14, 1 }, { 0x26, 1 }, { 0x48, 1 } }));

    // A single read is a bulk read of one.
    b.peer.setValue(Area::HoldingRegisters, 0x01, 0xC4F9);
    ltest::Collector single;
    b.device->readRaw(b.param("INTERNAL_TEMPERATURE"), &single, {});
    QTRY_COMPARE(single.count, 1);
    QCOMPARE(single.error, QString());
    QCOMPARE(b.param("INTERNAL_TEMPERATURE")->raw(), QVariant(-151.11));
}

void tst_HuberPilotOne::modbusWrites_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("reg");
    QTest::addColumn<QString>("error");
    QTest::newRow("control on") << "TEMPERATURE_CONTROL" << QVariant(true) << 0x14 << 1
                                << QString();
    QTest::newRow("setpoint 600") << "SETPOINT" << QVariant(600) << 0x00 << 0xC350 << QString();
    QTest::newRow("setpoint -200") << "SETPOINT" << QVariant(-200) << 0x00 << 0xC4F9
                                   << QString();
    QTest::newRow("pump 1500") << "PUMP_SPEED_SETPOINT" << QVariant(1500) << 0x48 << 0x05DC
                               << QString();
    // The address and register are fillers here; modbusWrites() returns before it would compare
    // them.
    QTest::newRow("not a number") << "SETPOINT" << QVariant(QStringLiteral("hot")) << -1 << -1
                                  << "[HuberPilotOne] Not a number: hot";
}

// One register, function 6, unit 1; a value that is not a number is refused unsent.
void tst_HuberPilotOne::modbusWrites()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(int, address);
    QFETCH(int, reg);
    QFETCH(QString, error);

    ModbusBath b;
    using Area = ztest::ModbusPeer::Area;
    // The registers must exist for the peer to accept a write. 0x7777 is none of the expected
    // values, so finding the expected one proves that it was written.
    for (int a : { 0x00, 0x14, 0x48 })
        b.peer.setValue(Area::HoldingRegisters, a, 0x7777);
    QString why;
    QVERIFY2(b.open(&why), qPrintable(why));
    ltest::Collector collector;
    b.device->writeRaw(b.param(qPrintable(name)), value, &collector, {});
    QTRY_COMPARE(collector.count, 1);
    QCOMPARE(collector.error, error);
    if (!error.isEmpty()) {
        // The refusal comes from the conversion, before a request is built, so the peer's log must
        // be empty although the link is up.
        QCOMPARE(b.peer.requestCount(), 0);
        return;
    }
    const QList<ztest::ModbusPeer::Request> requests = b.peer.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).unit, 1);
    // Function 6 writes a single register. Exactly one such request may appear, with nothing read
    // back afterwards.
    QCOMPARE(requests.at(0).function, 6);
    QCOMPARE(requests.at(0).address, address);
    QCOMPARE(requests.at(0).written, QList<quint16> { quint16(reg) });
    QCOMPARE(b.peer.value(Area::HoldingRegisters, address), std::optional<quint16>(quint16(reg)));
}

void tst_HuberPilotOne::modbusFailuresAndJson()
{
    ModbusBath b;
    QVERIFY(!b.device->ready());
    QCOMPARE(b.device->autoPoller(), b.device->modbusClient()->autoPoller());
    // Attached before open(), which returns only when the device is ready; a later spy would miss
    // the signal.
    QSignalSpy ready(b.device.get(), &zel::Device::readyChanged);
    // Only the setpoint exists: the other block is refused with exception 02.
    b.peer.setValue(ztest::ModbusPeer::HoldingRegisters, 0x00, 0x09F6);
    QString why;
    QVERIFY2(b.open(&why), qPrintable(why));
    QVERIFY(ready.count() >= 1);
    const QList<zel::Parameter *> params { b.param("SETPOINT"), b.param("PUMP_SPEED") };
    ltest::Collector collector;
    // The two parameters are not neighbours and travel in separate requests. The failure of one
    // must not discard the other: the error names PUMP_SPEED, and SETPOINT still gets its 25.5.
    b.device->readRawBulk(params, 0, &collector, {});
    QTRY_COMPARE(collector.count, 1);
    // Only the beginning is compared, as the rest is the text of the Modbus client.
    QVERIFY2(collector.error.startsWith(QStringLiteral("Param: pilot:PUMP_SPEED, Message: ")),
             qPrintable(collector.error));
    QCOMPARE(b.param("SETPOINT")->raw(), QVariant(25.5));

    // A lost link fails the write with the client's text.
    b.peer.setSilentRequests(1);
    ltest::Collector write;
    b.device->writeRaw(b.param("SETPOINT"), 20, &write, {});
    // Two requests came from the bulk read and the third is the write. Stopping earlier could end
    // the link before the write was sent.
    QTRY_COMPARE(b.peer.requestCount(), 3);
    // Built before the peer stops, while the connection still describes the live link.
    const QString lost = b.connection.description() + QStringLiteral(": Disconnected");
    b.peer.stop();
    QTRY_COMPARE(write.count, 1);
    QCOMPARE(write.error, lost);
    QTRY_VERIFY(!b.device->ready());

    // The value read back from the JSON below is this one; the copy never opens a link and gets no
    // timeout from the test itself.
    b.device->modbusClient()->setTimeoutDelay(2);
    zel::JsonContext writing(&b.fixture.factories);
    const QJsonObject json = writing.toJson(b.device.get()).toObject();
    QCOMPARE(json.value("@type").toString(), QStringLiteral("zel::HuberPilotOneModbusTcp"));
    QVERIFY(json.value("controller").isObject());
    QCOMPARE(json.value("modbusClient").toObject().value("@type").toString(),
             QStringLiteral("zel::ModbusTcpClient"));
    ModbusBath copy;
    zel::JsonContext reading(&copy.fixture.factories);
    reading.fromJson(copy.device.get(), json);
    QCOMPARE(copy.device->modbusClient()->timeoutDelay(), 2.0);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_HuberPilotOne)
#include "tst_huberpilotone.moc"

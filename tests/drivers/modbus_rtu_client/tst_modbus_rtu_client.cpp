/*
 * Drives the Modbus RTU client over a pseudo-terminal pair and checks the bytes it sends, how it
 * takes replies apart and how it recovers when they are late, broken or absent. init() makes a
 * pair for each test; the client opens end a through RtuLink, and a scripted peer, a libmodbus
 * server or a Python process answers on end b. Results arrive as text in a Recorder, in the order
 * in which the requests end. Except in the last test the client's own ticks are stopped, so the
 * tests move its timeout on by hand.
 */
#include "../modbustestsupport.h"

#include "ptypair/ptypair.h"
#include "zel/drivers/net/serialconnection.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest/QtTest>

#include <functional>
#include <memory>

using zel::Modbus;
using ztest::ModbusPeer;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The frame with its CRC (high byte of Modbus::crc16 first, checked against libmodbus below).
QByteArray rtu(const char *text)
{
    QByteArray frame = hex(text);
    const quint16 crc
        = Modbus::crc16(reinterpret_cast<const quint8 *>(frame.constData()), frame.size());
    frame.append(char(crc >> 8));
    frame.append(char(crc & 0xFF));
    return frame;
}

// A Modbus RTU client on end a of a pty pair, with a node (unit 1) on it.
struct RtuLink
{
    RtuLink()
    {
        client.setConnection(&connection);
        node.setModbusClient(&client);
        ttest::stopTicks(client);
    }

    // There is no separate call to open the line: the client already has the connection, so
    // setting the port is enough, and the wait lets the event loop finish the work. The rate
    // becomes 115200 here, whatever a test set before.
    bool open(const QString &port)
    {
        connection.setBaudRate(115200);
        connection.setPort(port);
        return QTest::qWaitFor([this] { return client.connected(); }, 10000);
    }

    // Members are destroyed from last to first, so the node goes before the client, the client
    // before its connection, and the recorder that the callbacks write to goes last. The client
    // takes the address of fixture.context, so the fixture has to stand above it.
    mtest::Recorder recorder;
    ttest::Fixture fixture;
    zel::SerialConnection connection;
    zel::ModbusRtuClient client { nullptr, &fixture.context };
    zel::ModbusNode node;
};

} // namespace

class tst_ModbusRtuClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestFrame();
    void againstLibmodbus();
    void exactFrames_data();
    void exactFrames();
    void lateReplyOfAnotherUnit();
    void halfReplyThenSilence();
    void waitsForSilenceAfterTimeout();
    void twoUnitsOnOneLine_data();
    void twoUnitsOnOneLine();

private:
    std::unique_ptr<ztest::PtyPair> m_pty;
};

void tst_ModbusRtuClient::init()
{
    if (!ztest::PtyPair::available())
        QSKIP(ztest::PtyPair::missingMessage());
    m_pty = std::make_unique<ztest::PtyPair>();
    QString error;
    QVERIFY2(m_pty->start(&error), qPrintable(error));
}

void tst_ModbusRtuClient::cleanup()
{
    m_pty.reset();
}

// The CRC is spelled out through hex(), since rtu() takes it from Modbus::crc16 and could not show
// an error in that function. Ten registers from 0 give the fields 0000 and 000A. The peer does not
// answer, so the test ends with the request still open.
void tst_ModbusRtuClient::requestFrame()
{
    ztest::ScriptedPeer peer;
    QVERIFY(peer.openPort(m_pty->b()));
    // The standard's example: the CRC C5 CD follows, in this order.
    peer.expectSilence(hex("01 03 0000 000A C5CD"));
    RtuLink link;
    QVERIFY(link.open(m_pty->a()));
    link.node.readRegistersAsync(Modbus::M_RW_WORDS, 0, 10, link.recorder.callback());
    QTRY_COMPARE(peer.stepsLeft(), 0);
    QCOMPARE(peer.errors(), QStringList());
}

void tst_ModbusRtuClient::againstLibmodbus()
{
    ModbusPeer peer;
    // 0x4120 comes back as 16672, as results are printed in decimal. Registers 100 to 103 are set
    // up below for the later write; register 50 is not, so reading it brings exception 2.
    peer.setValues(ModbusPeer::HoldingRegisters, 10, { 0x4120, 0x0000, 7 });
    peer.setValues(ModbusPeer::InputRegisters, 0, { 1, 2 });
    // Nine coils do not fit one data byte: the reply packs them low bit first as 0B 01, so the
    // ninth value tests the step into the second byte.
    peer.setValues(ModbusPeer::Coils, 0, { 1, 1, 0, 1, 0, 0, 0, 0, 1 });
    peer.setValues(ModbusPeer::HoldingRegisters, 100, QList<quint16>(4, 0));
    QString error;
    QVERIFY2(peer.startRtu(m_pty->b(), 1, &error), qPrintable(error));

    RtuLink link;
    QVERIFY(link.open(m_pty->a()));
    const quint16 values[] = { 9, 8, 7 };
    const quint16 coils[] = { 0, 1 };
    link.node.readRegistersAsync(Modbus::M_RW_WORDS, 10, 3, link.recorder.callback());
    QTRY_COMPARE(link.recorder.done.size(), 1);
    link.node.readRegistersAsync(Modbus::M_RO_WORDS, 0, 2, link.recorder.callback());
    QTRY_COMPARE(link.recorder.done.size(), 2);
    link.node.readRegistersAsync(Modbus::M_RW_BITS, 0, 9, link.recorder.callback());
    QTRY_COMPARE(link.recorder.done.size(), 3);
    link.node.writeRegistersAsync(Modbus::M_RW_WORDS, 100, values, link.recorder.callback());
    QTRY_COMPARE(link.recorder.done.size(), 4);
    link.node.writeRegistersAsync(Modbus::M_RW_BITS, 0, coils, link.recorder.callback());
    QTRY_COMPARE(link.recorder.done.size(), 5);
    // An exception reply is not prefixed on a serial line.
    link.node.readRegistersAsync(Modbus::M_RW_WORDS, 50, 1, link.recorder.callback());
    QTRY_COMPARE(link.recorder.done.size(), 6);
    QCOMPARE(link.recorder.done,
             QStringList({ "16672,0,7", "1,2", "1,1,0,1,0,0,0,0,1", "9,8,7", "0,1",
                           "Modbus exception 2" }));
    QCOMPARE(peer.value(ModbusPeer::HoldingRegisters, 102), std::optional<quint16>(7));
    QCOMPARE(peer.value(ModbusPeer::Coils, 0), std::optional<quint16>(0));

    QCOMPARE(peer.requestCount(), 6);

    // Another unit on the line: libmodbus stays silent, the request ends by its timeout.
    link.node.setNodeId(2);
    link.node.readRegistersAsync(Modbus::M_RW_WORDS, 10, 1, link.recorder.callback());
    // Eleven ticks of 100 ms make 1.1 s, just past the limit of 1 s named in the result.
    ttest::tick(link.client, 11);
    QCOMPARE(link.recorder.done.last(), QStringLiteral("Timeout (1s)"));
}

void tst_ModbusRtuClient::exactFrames_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("warning");

    const QByteArray reply = rtu("01 03 02 000A");
    // The reply has 7 bytes: unit, function, byte count, two of data and, at 5 and 6, the CRC.
    // Swapping the last two gives a frame of full length that fails its checksum, so the request
    // stays open until its timeout.
    QByteArray swapped = reply;
    std::swap(swapped[5], swapped[6]);
    QTest::newRow("whole") << QList<QByteArray> { reply } << QStringLiteral("10") << QString();
    // The first part ends before the byte count, so the length of the frame cannot be known yet
    // and the two bytes have to be kept until more arrive.
    QTest::newRow("split 2 + 5") << QList<QByteArray> { reply.left(2), reply.mid(2) }
                                 << QStringLiteral("10") << QString();
    QTest::newRow("split 1 + 6") << QList<QByteArray> { reply.left(1), reply.mid(1) }
                                 << QStringLiteral("10") << QString();
    QTest::newRow("CRC swapped") << QList<QByteArray> { swapped } << QStringLiteral("Timeout (1s)")
                                 << QStringLiteral(
                                        "zel::ModbusRtuClient::parseBuffer CRC mismatch");
    // A frame of another unit or function belongs to another request: the request fails.
    QTest::newRow("unit mismatch")
        << QList<QByteArray> { rtu("07 03 02 000B") } << QStringLiteral("Unit ID mismatch")
        << QStringLiteral("zel::ModbusRtuClient::parseBuffer Unit ID mismatch");
    QTest::newRow("function mismatch")
        << QList<QByteArray> { rtu("01 04 02 000B") } << QStringLiteral("Function code mismatch")
        << QStringLiteral("zel::ModbusRtuClient::parseBuffer Function code mismatch");
    // The checksum is right in this row and the next; only the function differs: 10, or 84 (04
    // with the exception bit 80), where 03 or 83 would fit the request.
    QTest::newRow("write echo answering a read")
        << QList<QByteArray> { rtu("01 10 0000 0001") } << QStringLiteral("Function code mismatch")
        << QStringLiteral("zel::ModbusRtuClient::parseBuffer Function code mismatch");
    QTest::newRow("exception for another request")
        << QList<QByteArray> { rtu("01 84 02") } << QStringLiteral("Function code mismatch")
        << QStringLiteral("zel::ModbusRtuClient::parseBuffer Function code mismatch");
    // Unit, function and CRC match, but 4 data bytes are two registers where one was asked for.
    // The reply is refused as a whole; its first value is not handed on.
    QTest::newRow("byte count one larger")
        << QList<QByteArray> { rtu("01 03 04 000A 000B") } << QStringLiteral("Invalid reply")
        << QString();
    QTest::newRow("exception") << QList<QByteArray> { rtu("01 83 02") }
                               << QStringLiteral("Modbus exception 2") << QString();
    QTest::newRow("unknown function") << QList<QByteArray> { rtu("01 07 02 000A") }
                                      << QStringLiteral("Timeout (1s)") << QString();
    QTest::newRow("fewer registers")
        << QList<QByteArray> { rtu("01 03 00") }
        << QStringLiteral("Server returned fewer registers than expected") << QString();
}

void tst_ModbusRtuClient::exactFrames()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, expected);
    QFETCH(QString, warning);

    ztest::ScriptedPeer peer;
    QVERIFY(peer.openPort(m_pty->b()));
    QList<ztest::ScriptedPeer::Chunk> reply;
    qsizetype total = 0;
    for (const QByteArray &chunk : std::as_const(chunks)) {
        reply.append({ chunk, reply.isEmpty() ? 0 : 20 });
        total += chunk.size();
    }
    peer.expect(rtu("01 03 0000 0001"), reply);

    RtuLink link;
    QVERIFY(link.open(m_pty->a()));
    qsizetype received = 0;
    // Counts the bytes as the connection hands them on. In the timeout rows nothing else would
    // show that the reply has come, and ticking earlier would test a lost reply instead of a
    // refused one.
    QObject::connect(&link.connection, &zel::Connection::recvData, &link.client,
                     [&received](const QByteArray &data) { received += data.size(); });
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    link.node.readRegistersAsync(Modbus::M_RW_WORDS, 0, 1, link.recorder.callback());
    QTRY_COMPARE(received, total);
    // The request must still be open once all bytes are in, so it is the ticks that end it. In the
    // other rows the result has to be there without a tick.
    if (expected.startsWith(QLatin1String("Timeout"))) {
        QVERIFY(link.recorder.done.isEmpty());
        ttest::tick(link.client, 11);
    }
    QCOMPARE(link.recorder.done, QStringList { expected });
    QCOMPARE(peer.errors(), QStringList());
}

// The fault of a shared line: unit 2's reply comes after its request timed out, while the
// request to unit 1 waits. It must fail that request, never fill unit 1's values; unit 1's own
// reply, arriving after it, is discarded.
void tst_ModbusRtuClient::lateReplyOfAnotherUnit()
{
    ztest::ScriptedPeer peer;
    QVERIFY(peer.openPort(m_pty->b()));
    // The delays set the order: the test ticks unit 2's request into its timeout and queues unit
    // 1's, then comes 0x16 (22) and later 0x0B (11). As 22, 11 and 12 all differ, a reply given to
    // the wrong request would show in the result.
    peer.expect(rtu("02 03 0000 0001"), QList<ztest::ScriptedPeer::Chunk> { { rtu("02 03 02 0016"), 150 } });
    peer.expect(rtu("01 03 0000 0001"), QList<ztest::ScriptedPeer::Chunk> { { rtu("01 03 02 000B"), 400 } });
    peer.expect(rtu("01 03 0000 0001"), rtu("01 03 02 000C"));
    QSignalSpy replied(&peer, &ztest::ScriptedPeer::replied);
    RtuLink link;
    QVERIFY(link.open(m_pty->a()));
    zel::ModbusNode unit2;
    unit2.setModbusClient(&link.client);
    unit2.setNodeId(2);

    unit2.readRegistersAsync(Modbus::M_RW_WORDS, 0, 1, link.recorder.callback());
    QTRY_COMPARE(peer.stepsLeft(), 2);
    ttest::tick(link.client, 11);
    QCOMPARE(link.recorder.done, QStringList { "Timeout (1s)" });
    link.node.readRegistersAsync(Modbus::M_RW_WORDS, 0, 1, link.recorder.callback());
    QTest::ignoreMessage(QtWarningMsg, "zel::ModbusRtuClient::parseBuffer Unit ID mismatch");
    QTRY_COMPARE(link.recorder.done.size(), 2);
    QCOMPARE(link.recorder.done.last(), QStringLiteral("Unit ID mismatch"));
    // Unit 1's own late reply goes nowhere; the next request gets its own reply.
    QTRY_VERIFY_WITH_TIMEOUT(replied.size() == 2, 5000);
    // Waits out the pause after the late bytes; the third request then meets a quiet line and has
    // to yield 12, not 11.
    QTRY_VERIFY(!link.client.waitingForSilence());
    link.node.readRegistersAsync(Modbus::M_RW_WORDS, 0, 1, link.recorder.callback());
    QTRY_COMPARE(link.recorder.done.size(), 3);
    QCOMPARE(link.recorder.done.last(), QStringLiteral("12"));
    QCOMPARE(peer.errors(), QStringList());
}

// Half a reply, then nothing: the request times out, and the half does not prefix the next
// reply (which would fail its checksum).
void tst_ModbusRtuClient::halfReplyThenSilence()
{
    ztest::ScriptedPeer peer;
    QVERIFY(peer.openPort(m_pty->b()));
    // The three bytes announce two more of data that do not come. Were they kept, the next reply
    // would be read behind them as 01 03 02, value 01 03, CRC 02 00.
    peer.expect(rtu("01 03 0000 0001"), rtu("01 03 02 000A").left(3));
    peer.expect(rtu("01 03 0000 0001"), rtu("01 03 02 000B"));
    RtuLink link;
    QVERIFY(link.open(m_pty->a()));
    link.node.readRegistersAsync(Modbus::M_RW_WORDS, 0, 1, link.recorder.callback());
    QSignalSpy replied(&peer, &ztest::ScriptedPeer::replied);
    QVERIFY(replied.wait(5000));
    QTRY_COMPARE(link.client.inflightQueue().count(), 1);
    ttest::tick(link.client, 11);
    link.node.readRegistersAsync(Modbus::M_RW_WORDS, 0, 1, link.recorder.callback());
    QTRY_COMPARE(link.recorder.done.size(), 2);
    QCOMPARE(link.recorder.done, (QStringList { "Timeout (1s)", "11" }));
}

// After a timeout the next request waits until the line has been silent for 3.5 character
// times; bytes still arriving restart the wait and are dropped.
void tst_ModbusRtuClient::waitsForSilenceAfterTimeout()
{
    ztest::ScriptedPeer peer;
    QVERIFY(peer.openPort(m_pty->b()));
    peer.expectSilence(rtu("01 03 0000 0001"));
    peer.expect(rtu("01 03 0000 0002"), rtu("01 03 04 0001 0002"));
    RtuLink link;
    link.connection.setBaudRate(9600);
    QCOMPARE(link.client.silenceInterval(), 5); // 3.5 × 11 bits: 4.0 ms, rounded up
    link.connection.setBaudRate(1200);
    // 38.5 bits at 1200 Bd take 32.08 ms, rounded up to 33.
    QCOMPARE(link.client.silenceInterval(), 33);
    QVERIFY(link.open(m_pty->a()));
    QCOMPARE(link.client.silenceInterval(), 1); // at 115,200 Bd: 0.33 ms

    link.node.readRegistersAsync(Modbus::M_RW_WORDS, 0, 1, link.recorder.callback());
    QTRY_COMPARE(peer.stepsLeft(), 1);
    ttest::tick(link.client, 11);
    QCOMPARE(link.recorder.done, QStringList { "Timeout (1s)" });
    QVERIFY(link.client.waitingForSilence());
    // The queues are compared right after this call, with no event loop in between, since at
    // 115200 Bd the wait is only 1 ms.
    link.node.readRegistersAsync(Modbus::M_RW_WORDS, 0, 2, link.recorder.callback());
    // Held back while the line has not been quiet.
    QCOMPARE(link.client.waitQueue().count(), 1);
    QCOMPARE(link.client.inflightQueue().count(), 0);
    QTRY_COMPARE(link.recorder.done.size(), 2);
    QCOMPARE(link.recorder.done.last(), QStringLiteral("1,2"));
    QCOMPARE(peer.errors(), QStringList());
}

// The rig of the fault: independent Python slaves for units 1 and 2 on one pty line (each
// answers on a timer of its own), both polled continuously with a timeout of 0.2 s. Unit 1
// answers in time; unit 2 late (after its timeout) or never. Unit 1's values are always its
// own, and unit 1 keeps being served while unit 2 does not answer.
void tst_ModbusRtuClient::twoUnitsOnOneLine_data()
{
    QTest::addColumn<int>("unit2Delay");
    QTest::addColumn<int>("minimumGood");

    // Unit 1 answers after 140 ms. If unit 2's request goes out at 0, it times out at 200 ms; a
    // unit 1 request sent then is due at 340 ms, just when unit 2's late reply comes. Many of unit
    // 1's polls may therefore fail, and 3 good ones are enough.
    QTest::newRow("unit 2 late") << 340 << 3;
    // With -1 unit 2 does not answer, so no late reply can disturb unit 1. Polling stops soon
    // after 12 outcomes, which leaves hardly any room for a failed one.
    QTest::newRow("unit 2 silent") << -1 << 12;
}

void tst_ModbusRtuClient::twoUnitsOnOneLine()
{
    QFETCH(int, unit2Delay);
    QFETCH(int, minimumGood);
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        QSKIP("python3-serial is not installed");
    QProcess slaves;
    slaves.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    slaves.start(QStringLiteral("/usr/bin/python3"),
                 { QStringLiteral(RTU_UNITS), m_pty->b(), QStringLiteral("1:140"),
                   QStringLiteral("2:%1").arg(unit2Delay) });
    QVERIFY(slaves.waitForStarted());
    // Python starts even when its serial module is missing, so only the word "ready" shows that
    // the slaves are up. The process is ended before QSKIP leaves the function and destroys its
    // QProcess.
    if (!slaves.waitForReadyRead(10000) || !slaves.readAll().startsWith("ready")) {
        slaves.kill();
        slaves.waitForFinished();
        QSKIP("python3-serial is not installed");
    }

    RtuLink link;
    QVERIFY(link.open(m_pty->a()));
    // Driven by its own ticks here: the slaves' delays are real time.
    const QList<QTimer *> timers = link.client.findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
    for (QTimer *timer : timers) {
        if (timer->interval() == 100)
            timer->start();
    }
    link.client.setTimeoutDelay(0.2);
    zel::ModbusNode unit2;
    unit2.setModbusClient(&link.client);
    unit2.setNodeId(2);

    QStringList unit1;
    QStringList unit2Done;
    bool running = true;
    // Declared last: pending polls go with it.
    QObject guard;
    std::function<void()> poll1;
    std::function<void()> poll2;
    poll1 = [&] {
        link.node.readRegistersAsync(Modbus::M_RW_WORDS, 0, 2,
                                     [&](zel::ModbusClientMessage *m) {
                                         unit1.append(mtest::outcome(m));
                                         // The next poll starts from the event loop and not inside
                                         // the callback, so the client is done with this message
                                         // first.
                                         if (running)
                                             QTimer::singleShot(0, &guard, poll1);
                                     });
    };
    poll2 = [&] {
        unit2.readRegistersAsync(Modbus::M_RW_WORDS, 0, 2, [&](zel::ModbusClientMessage *m) {
            unit2Done.append(mtest::outcome(m));
            if (running)
                QTimer::singleShot(0, &guard, poll2);
        });
    };
    poll1();
    poll2();
    QTRY_VERIFY_WITH_TIMEOUT(unit1.size() >= 12, 30000);
    // Each chain stops at its next outcome. The wait below lets open requests finish while the
    // lists and nodes their callbacks use still exist.
    running = false;
    QTRY_VERIFY_WITH_TIMEOUT(link.client.waitQueue().count() + link.client.inflightQueue().count() == 0, 5000);
    slaves.closeWriteChannel();
    slaves.waitForFinished();

    int good = 0;
    // A poll of unit 1 may fail by mismatch or timeout, but any values it reports must be its own.
    // The comparison adds 1 to good for each right result.
    for (const QString &done : std::as_const(unit1)) {
        if (!done.contains(QLatin1String("mismatch")) && !done.startsWith(QLatin1String("Timeout")))
            QCOMPARE(done, QStringLiteral("1000,1001"));
        good += done == QLatin1String("1000,1001");
    }
    for (const QString &done : std::as_const(unit2Done))
        QVERIFY2(done != QLatin1String("1000,1001"), qPrintable(unit2Done.join(QLatin1Char('|'))));
    QVERIFY2(good >= minimumGood, qPrintable(unit1.join(QLatin1Char('|'))));
}

QTEST_GUILESS_MAIN(tst_ModbusRtuClient)
#include "tst_modbus_rtu_client.moc"

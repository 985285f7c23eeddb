#include "../modbustestsupport.h"

#include "ptypair/ptypair.h"
#include "zel/drivers/net/serialconnection.h"

#include <QtTest/QtTest>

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

    bool open(const QString &port)
    {
        connection.setBaudRate(115200);
        connection.setPort(port);
        return QTest::qWaitFor([this] { return client.connected(); }, 10000);
    }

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
    peer.setValues(ModbusPeer::HoldingRegisters, 10, { 0x4120, 0x0000, 7 });
    peer.setValues(ModbusPeer::InputRegisters, 0, { 1, 2 });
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
    ttest::tick(link.client, 11);
    QCOMPARE(link.recorder.done.last(), QStringLiteral("Timeout (1s)"));
}

void tst_ModbusRtuClient::exactFrames_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("warning");

    const QByteArray reply = rtu("01 03 02 000A");
    QByteArray swapped = reply;
    std::swap(swapped[5], swapped[6]);
    QTest::newRow("whole") << QList<QByteArray> { reply } << QStringLiteral("10") << QString();
    QTest::newRow("split 2 + 5") << QList<QByteArray> { reply.left(2), reply.mid(2) }
                                 << QStringLiteral("10") << QString();
    QTest::newRow("split 1 + 6") << QList<QByteArray> { reply.left(1), reply.mid(1) }
                                 << QStringLiteral("10") << QString();
    QTest::newRow("CRC swapped") << QList<QByteArray> { swapped } << QStringLiteral("Timeout (1s)")
                                 << QStringLiteral(
                                        "zel::ModbusRtuClient::parseBuffer CRC mismatch");
    QTest::newRow("unit mismatch used")
        << QList<QByteArray> { rtu("07 03 02 000B") } << QStringLiteral("11")
        << QStringLiteral("zel::ModbusRtuClient::parseBuffer Unit ID mismatch");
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
    QObject::connect(&link.connection, &zel::Connection::recvData, &link.client,
                     [&received](const QByteArray &data) { received += data.size(); });
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    link.node.readRegistersAsync(Modbus::M_RW_WORDS, 0, 1, link.recorder.callback());
    QTRY_COMPARE(received, total);
    if (expected.startsWith(QLatin1String("Timeout"))) {
        QVERIFY(link.recorder.done.isEmpty());
        ttest::tick(link.client, 11);
    }
    QCOMPARE(link.recorder.done, QStringList { expected });
    QCOMPARE(peer.errors(), QStringList());
}

QTEST_GUILESS_MAIN(tst_ModbusRtuClient)
#include "tst_modbus_rtu_client.moc"

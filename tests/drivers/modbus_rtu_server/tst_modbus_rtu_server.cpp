/*
 * Runs the Modbus RTU server on end a of a pseudo-terminal pair and speaks to it from end b, once
 * through a Modbus master and otherwise byte by byte through a scripted peer. RtuFixture joins
 * network, server and node and waits until the network hands over its device, which the raw tests
 * then watch. The tests check that replies match the node's registers, that a bad frame gets no
 * reply and does not spoil the next one, and that receive state ends with its device.
 */
#include "../modbus_server_support.h"
#include "ptypair/ptypair.h"
#include "scriptedpeer/scriptedpeer.h"
#include "zel/drivers/net/serialnetworkserver.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest/QtTest>

using stest::await;
using zel::Modbus;
using Master = ztest::ModbusMaster;

namespace {

// A frame with its CRC, high byte of crc16 first.
QByteArray rtu(const QByteArray &body)
{
    const quint16 crc = Modbus::crc16(reinterpret_cast<const quint8 *>(body.constData()),
                                      body.size());
    return body + QByteArray().append(char(crc >> 8)).append(char(crc));
}

} // namespace

// A macro, because QSKIP and QVERIFY2 return from the function they stand in, which has to be the
// test itself. The inner braces keep ptyError local, while pty lives to the end of the test.
#define START_PTY(pty)                                                                             \
    if (!ztest::PtyPair::available())                                                              \
        QSKIP(ztest::PtyPair::missingMessage());                                                   \
    ztest::PtyPair pty;                                                                            \
    {                                                                                              \
        QString ptyError;                                                                          \
        QVERIFY2(pty.start(&ptyError), qPrintable(ptyError));                                      \
    }

// An RTU server on end a of a pty pair (115200 8N1) with a node for unit 1, ten holding
// registers 100..109.
struct RtuFixture
{
    bool open(const QString &port)
    {
        network.setPort(port);
        network.setBaudRate(115200);
        server.setServer(&network);
        node.setModbusServer(&server);
        node.resize(Modbus::M_RW_WORDS, 10);
        for (int i = 0; i < 10; ++i)
            node.set(Modbus::M_RW_WORDS, i, quint16(100 + i));
        QObject::connect(&network, &zel::NetworkServer::newConnection,
                         [this](QIODevice *io) { device = io; });
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("Opened")));
        // Opens the port, so everything above has to be set before. The "Opened" message must
        // appear, as ignoreMessage() fails the test when it does not.
        network.componentComplete();
        return QTest::qWaitFor([this] { return !device.isNull(); }, 10000);
    }

    zel::SerialNetworkServer network;
    zel::ModbusRtuServer server { nullptr, nullptr };
    zel::ModbusServerNode node;
    QPointer<QIODevice> device;
};

class TestModbusRtuServer : public QObject
{
    Q_OBJECT

private slots:
    void libmodbusMaster();
    void badFrames_data();
    void badFrames();
    void stateGoesWithItsDevice();
};

void TestModbusRtuServer::libmodbusMaster()
{
    START_PTY(pty);
    RtuFixture f;
    QVERIFY(f.open(pty.a()));
    Master master;
    QVERIFY(master.connectRtu(pty.b()));
    QCOMPARE(await(master.write(1, 16, 3, { 0x1234, 0x5678 })).error, 0);
    // Starts one register before the write: 102 is the preset value of register 2, and the two new
    // words follow in 3 and 4. The next read wants registers 9 and 10, but 9 is the last.
    QCOMPARE(await(master.read(1, 3, 2, 3)).values, (QList<quint16> { 102, 0x1234, 0x5678 }));
    QCOMPARE(await(master.read(1, 3, 9, 2)).exception(), 2);
}

// Each bad frame is dropped with its warning; the next good frame is the first answered.
void TestModbusRtuServer::badFrames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("warning");

    const QByteArray read = QByteArray::fromHex("010300000001");
    QByteArray badCrc = rtu(read);
    badCrc[badCrc.size() - 1] = char(badCrc.back() ^ 0x01);
    QTest::newRow("bad CRC") << badCrc << "zel::ModbusRtuServer::parseRequest CRC mismatch";
    QTest::newRow("function 7") << rtu(QByteArray::fromHex("0107"))
                                << "zel::ModbusRtuServer::parseRequest Invalid PDU";
    QTest::newRow("first half only")
            << rtu(read).left(4) << "zel::ModbusRtuConnectionState::timeoutHandler Receive timeout";
    // 127 registers announce a 263-byte frame, more than an RTU frame can hold.
    QTest::newRow("over 256 bytes") << QByteArray::fromHex("01100000007ffe")
                                    << "zel::ModbusRtuServer::parseRequest Invalid PDU";
}

void TestModbusRtuServer::badFrames()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, warning);

    START_PTY(pty);
    RtuFixture f;
    QVERIFY(f.open(pty.a()));
    ztest::ScriptedPeer peer;
    QVERIFY(peer.openPort(pty.b()));
    QSignalSpy arrived(f.device.data(), &QIODevice::readyRead);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    peer.send(frame);
    // Waits until the server has read the bad bytes, so that the good frame is not read together
    // with them.
    QTRY_VERIFY(!arrived.isEmpty() && f.device->bytesAvailable() == 0);
    peer.send(rtu(QByteArray::fromHex("010300010002")));
    // Registers 1 and 2 hold 101 and 102 (65 and 66 in hex). Everything the peer received is
    // compared, so a reply to the bad frame would show too.
    const QByteArray expected = rtu(QByteArray::fromHex("01030400650066"));
    QTRY_COMPARE(peer.received().toHex(), expected.toHex());
}

// The receive state of a device is dropped when the device goes, not only with the server.
void TestModbusRtuServer::stateGoesWithItsDevice()
{
    START_PTY(pty);
    auto *f = new RtuFixture;
    QVERIFY(f->open(pty.a()));
    ztest::ScriptedPeer peer;
    QVERIFY(peer.openPort(pty.b()));
    QIODevice *device = f->device;
    QSignalSpy arrived(device, &QIODevice::readyRead);
    // Two bytes are only the start of a request, so the server has to keep receive state for this
    // device.
    peer.send(QByteArray::fromHex("0103"));
    QTRY_VERIFY(!arrived.isEmpty());
    QVERIFY(zel::ModbusRtuConnectionState::find(device));
    delete f;
    QVERIFY(!zel::ModbusRtuConnectionState::find(device));
}

QTEST_GUILESS_MAIN(TestModbusRtuServer)
#include "tst_modbus_rtu_server.moc"

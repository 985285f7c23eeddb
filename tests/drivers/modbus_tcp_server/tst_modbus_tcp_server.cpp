#include "../modbus_server_support.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest/QtTest>

using stest::await;
using stest::mbap;
using stest::readFrame;
using stest::readHolding;
using zel::Modbus;
using zel::ModbusServer;
using zel::ModbusServerNode;
using zel::ModbusTcpServer;
using Master = ztest::ModbusMaster;

Q_DECLARE_METATYPE(QList<quint16>)

namespace {

// A raw client bound to a local address of its choice, so that it reaches the server from
// 127.0.0.2 as a PLC would from its own address.
bool connectFrom(QTcpSocket &socket, const QString &from, quint16 port)
{
    if (!socket.bind(QHostAddress(from)))
        return false;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(10000);
}

} // namespace

class TestModbusTcpServer : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void libmodbusMaster_data();
    void libmodbusMaster();
    void refusedRequests_data();
    void refusedRequests();
    void droppedFrames_data();
    void droppedFrames();
    void framingAcrossReads();
    void pipelinedBehindDroppedFrames_data();
    void pipelinedBehindDroppedFrames();
    void clientThatNeverReads();
    void twoNodesWithOneUnitId();
    void clientLeavesBeforeDelayedReply();
    void messageCacheReleasesEveryHundredth();
    void jsonAndNameRegistry();
    void allowedClients_data();
    void allowedClients();
    void listenAddresses_data();
    void listenAddresses();
    void connectionLimit();
    void qmlMessage();
};

void TestModbusTcpServer::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

// Every function the node serves, as libmodbus's client asks for it: writes land in the
// image, reads come back from it.
void TestModbusTcpServer::libmodbusMaster_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("address");
    QTest::addColumn<QList<quint16>>("written");
    QTest::addColumn<int>("readFunction");
    QTest::addColumn<QList<quint16>>("expected");

    QTest::newRow("read holding") << 0 << 2 << QList<quint16>() << 3
                                  << QList<quint16> { 102, 103, 104 };
    QTest::newRow("FC16") << 16 << 8 << QList<quint16> { 7, 0xFFFF } << 3
                          << QList<quint16> { 7, 0xFFFF };
    QTest::newRow("FC6") << 6 << 9 << QList<quint16> { 0xABCD } << 3 << QList<quint16> { 0xABCD };
    QTest::newRow("FC15 and FC1") << 15 << 1 << QList<quint16> { 1, 0, 1, 1, 0, 0, 0, 0, 1 } << 1
                                  << QList<quint16> { 1, 0, 1, 1, 0, 0, 0, 0, 1 };
    QTest::newRow("FC5") << 5 << 9 << QList<quint16> { 1 } << 1 << QList<quint16> { 1 };
    QTest::newRow("input registers") << 0 << 0 << QList<quint16>() << 4
                                     << QList<quint16> { 0, 0, 0 };
    QTest::newRow("discrete inputs") << 0 << 0 << QList<quint16>() << 2
                                     << QList<quint16> { 0, 0, 0, 0 };
}

void TestModbusTcpServer::libmodbusMaster()
{
    QFETCH(int, function);
    QFETCH(int, address);
    QFETCH(QList<quint16>, written);
    QFETCH(int, readFunction);
    QFETCH(QList<quint16>, expected);

    stest::TcpServerFixture f;
    Master master;
    QVERIFY(master.connectTcp(f.port()));
    QSignalSpy written_(&f.node, &ModbusServerNode::dataWritten);
    if (function) {
        const Master::Result w = await(master.write(1, function, address, written));
        QCOMPARE(w.error, 0);
        QCOMPARE(written_.size(), 1);
        QCOMPARE(written_.at(0).at(1).toInt(), address);
        QCOMPARE(written_.at(0).at(2).toInt(), written.size());
    }
    const Master::Result r = await(master.read(1, readFunction, address, int(expected.size())));
    QCOMPARE(r.error, 0);
    QCOMPARE(r.values, expected);
}

// Requests the node refuses with an exception reply, as libmodbus reports them.
void TestModbusTcpServer::refusedRequests_data()
{
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<int>("exception");
    QTest::addColumn<bool>("parseWarning");

    QTest::newRow("9 coils, byte count 1") << QByteArray::fromHex("0f000000090101") << 3 << true;
    QTest::newRow("quantity 0") << readHolding(0, 0) << 3 << false;
    QTest::newRow("quantity 126") << readHolding(0, 126) << 3 << false;
    // The quantity is checked before the addresses.
    QTest::newRow("quantity 0 beyond the area") << readHolding(0xCF00, 0) << 3 << false;
    QTest::newRow("9 coils beyond the area, byte count 1")
            << QByteArray::fromHex("0fcf0000090101") << 3 << true;
    QTest::newRow("2001 coils") << QByteArray::fromHex("01000007d1") << 3 << false;
    QTest::newRow("0xFFFF registers") << readHolding(0, 0xFFFF) << 3 << false;
    QTest::newRow("beyond the area") << readHolding(9, 2) << 2 << false;
    QTest::newRow("address 65535, count 2") << readHolding(65535, 2) << 2 << false;
    QTest::newRow("fresh coil area") << QByteArray::fromHex("05000aff00") << 2 << false;
    // Checked before the address, in the order the protocol gives.
    QTest::newRow("FC5 value 0x1234") << QByteArray::fromHex("0500011234") << 3 << true;
    QTest::newRow("FC5 value 0x0001") << QByteArray::fromHex("0500010001") << 3 << true;
    QTest::newRow("FC5 value 0x1234 beyond the area")
        << QByteArray::fromHex("0500641234") << 3 << true;
    QTest::newRow("quantity 126 beyond the area") << readHolding(100, 126) << 3 << false;
    QTest::newRow("quantity 0 beyond the area") << readHolding(100, 0) << 3 << false;
}

void TestModbusTcpServer::refusedRequests()
{
    QFETCH(QByteArray, pdu);
    QFETCH(int, exception);
    QFETCH(bool, parseWarning);

    stest::TcpServerFixture f;
    QTcpSocket socket;
    QVERIFY(f.connectRaw(socket));
    if (parseWarning)
        QTest::ignoreMessage(QtWarningMsg,
                             "zel::ModbusTcpServer::parseRequest Failed to parse PDU");
    socket.write(mbap(0x1234, pdu));
    const QByteArray reply = readFrame(socket);
    const quint8 function = quint8(pdu[0]);
    QCOMPARE(reply.toHex(), mbap(0x1234, QByteArray().append(char(function | 0x80))
                                                  .append(char(exception)))
                                    .toHex());
}

// Frames the server drops without a reply: the next good frame on the same socket is the
// first one answered.
void TestModbusTcpServer::droppedFrames_data()
{
    QTest::addColumn<QByteArray>("frame");

    QTest::newRow("protocol id 1") << mbap(1, readHolding(0, 1), 1, 1);
    QTest::newRow("length 300") << mbap(1, readHolding(0, 1), 1, 0, 300) + QByteArray(20, 'x');
    QTest::newRow("length 0") << mbap(1, QByteArray(), 1, 0, 0) + QByteArray(3, 'x');
    QTest::newRow("function 7") << mbap(1, QByteArray::fromHex("07"));
    QTest::newRow("short PDU") << mbap(1, QByteArray::fromHex("0300"));
    QTest::newRow("unknown unit") << mbap(1, readHolding(0, 1), 42);
}

void TestModbusTcpServer::droppedFrames()
{
    QFETCH(QByteArray, frame);

    stest::TcpServerFixture f;
    QPointer<QIODevice> serverSide;
    QObject::connect(f.server.tcpServer(), &zel::NetworkServer::newConnection,
                     [&serverSide](QIODevice *io) { serverSide = io; });
    QTcpSocket socket;
    QVERIFY(f.connectRaw(socket));
    QTRY_VERIFY(serverSide);
    QSignalSpy arrived(serverSide.data(), &QIODevice::readyRead);
    socket.write(frame);
    // Everything sent has reached the server and been taken off its socket.
    QTRY_VERIFY(!arrived.isEmpty() && serverSide->bytesAvailable() == 0);
    socket.write(mbap(2, readHolding(1, 2)));
    QCOMPARE(readFrame(socket).toHex(), mbap(2, QByteArray::fromHex("0304006500 66")).toHex());
}

// A valid request in the same packet as a frame the server drops is answered at once, without
// waiting for another packet.
void TestModbusTcpServer::pipelinedBehindDroppedFrames_data()
{
    QTest::addColumn<QByteArray>("frame");

    QTest::newRow("protocol id 7") << mbap(1, readHolding(0, 1), 1, 7);
    QTest::newRow("function 7") << mbap(1, QByteArray::fromHex("07"));
    QTest::newRow("short PDU") << mbap(1, QByteArray::fromHex("0300"));
    QTest::newRow("two dropped") << mbap(1, readHolding(0, 1), 1, 7) + mbap(1, QByteArray::fromHex("07"));
}

void TestModbusTcpServer::pipelinedBehindDroppedFrames()
{
    QFETCH(QByteArray, frame);

    stest::TcpServerFixture f;
    QTcpSocket socket;
    QVERIFY(f.connectRaw(socket));
    socket.write(frame + mbap(2, readHolding(1, 2)));
    QCOMPARE(readFrame(socket).toHex(), mbap(2, QByteArray::fromHex("0304006500 66")).toHex());
}

// A client that sends requests and never reads the replies: once a megabyte of replies waits
// unsent the server stops reading it, and closes it with a warning when the replies have not
// drained within the request timeout. Other clients are served all the while.
void TestModbusTcpServer::clientThatNeverReads()
{
    stest::TcpServerFixture f;
    f.server.setRequestTimeout(300);
    QPointer<QTcpSocket> serverSide;
    QObject::connect(f.server.tcpServer(), &zel::NetworkServer::newConnection,
                     [&serverSide](QIODevice *io) {
                         if (!serverSide)
                             serverSide = qobject_cast<QTcpSocket *>(io);
                     });
    QTcpSocket greedy;
    QVERIFY(f.connectRaw(greedy));
    QTRY_VERIFY(serverSide);
    // Small receive buffers on both ends, so that the kernel holds little of what is unread.
    greedy.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    greedy.setReadBufferSize(4096);
    serverSide->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
    // 10 registers per reply (29 bytes) for each 12-byte request: 64 MiB of requests would
    // ask for 150 MiB of replies.
    const QByteArray request = mbap(1, readHolding(0, 10));
    QByteArray batch;
    for (int i = 0; i < 4096; ++i)
        batch += request;
    qint64 maxUnsent = 0;
    qint64 maxUnread = 0;
    QObject::connect(&f.server, &zel::ModbusServer::receive, [&] {
        if (serverSide) {
            maxUnsent = std::max(maxUnsent, serverSide->bytesToWrite());
            maxUnread = std::max(maxUnread, serverSide->bytesAvailable());
        }
    });
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                                 "^zel::MessageServer: \\[.*\\] \\d+ bytes of replies not "
                                 "read within 300 ms, connection closed$")));
    // Keep offering requests until the server has closed the connection; the greedy client's
    // own sending stalls once the server no longer reads.
    int batches = 0;
    QVERIFY(QTest::qWaitFor(
            [&] {
                if (greedy.state() != QAbstractSocket::ConnectedState)
                    return true;
                if (greedy.bytesToWrite() < batch.size() && batches < 16 * 1024) {
                    greedy.write(batch);
                    ++batches;
                }
                return false;
            },
            30000));
    QVERIFY2(batches < 16 * 1024, "the server kept reading");
    QVERIFY2(maxUnsent <= zel::MessageServer::OutputLimit + Modbus::TcpFrameSize,
             qPrintable(QString::number(maxUnsent)));
    QVERIFY2(maxUnread < 16 * 1024 * 1024, qPrintable(QString::number(maxUnread)));

    // The next client is served.
    QTcpSocket polite;
    QVERIFY(f.connectRaw(polite));
    polite.write(mbap(3, readHolding(0, 1)));
    QCOMPARE(readFrame(polite).toHex(), mbap(3, QByteArray::fromHex("03020064")).toHex());
}

// Two requests in one write give two replies in order; a request split over two writes one
// reply once its second part has arrived.
void TestModbusTcpServer::framingAcrossReads()
{
    stest::TcpServerFixture f;
    QPointer<QIODevice> serverSide;
    QObject::connect(f.server.tcpServer(), &zel::NetworkServer::newConnection,
                     [&serverSide](QIODevice *io) { serverSide = io; });
    QTcpSocket socket;
    QVERIFY(f.connectRaw(socket));
    socket.write(mbap(7, readHolding(0, 1)) + mbap(8, readHolding(1, 1)));
    QCOMPARE(readFrame(socket).toHex(), mbap(7, QByteArray::fromHex("03020064")).toHex());
    QCOMPARE(readFrame(socket).toHex(), mbap(8, QByteArray::fromHex("03020065")).toHex());

    const QByteArray split = mbap(9, readHolding(2, 1));
    QSignalSpy arrived(serverSide.data(), &QIODevice::readyRead);
    QSignalSpy received(&f.server, &ModbusServer::receive);
    socket.write(split.left(5));
    QTRY_VERIFY(!arrived.isEmpty());
    QCOMPARE(received.size(), 0);
    socket.write(split.mid(5));
    QCOMPARE(readFrame(socket).toHex(), mbap(9, QByteArray::fromHex("03020066")).toHex());
}

// The first node of a unit id answers; the second skips the message, with no second reply
// and no warning.
void TestModbusTcpServer::twoNodesWithOneUnitId()
{
    stest::TcpServerFixture f;
    ModbusServerNode second;
    second.resize(Modbus::M_RW_WORDS, 10);
    second.set(Modbus::M_RW_WORDS, 0, 999);
    second.setModbusServer(&f.server);
    QSignalSpy secondRead(&second, &ModbusServerNode::dataAboutToBeRead);
    f.node.setDebugReplyDelay(1);

    Master master;
    QVERIFY(master.connectTcp(f.port()));
    const Master::Result r = await(master.read(1, 3, 0, 1));
    QCOMPARE(r.values, QList<quint16> { 100 });
    QCOMPARE(secondRead.size(), 0);
    const Master::Result again = await(master.read(1, 3, 1, 1));
    QCOMPARE(again.values, QList<quint16> { 101 });
}

// A client that leaves while its reply is delayed: the reply is dropped, the server keeps
// serving the others.
void TestModbusTcpServer::clientLeavesBeforeDelayedReply()
{
    stest::TcpServerFixture f;
    f.node.setDebugReplyDelay(1000); // long after the client has left
    QPointer<QIODevice> serverSide;
    QObject::connect(f.server.tcpServer(), &zel::NetworkServer::newConnection,
                     [&serverSide](QIODevice *io) { serverSide = io; });
    std::weak_ptr<zel::MessageServer::Message> pending;
    QObject::connect(&f.server, &ModbusServer::receive,
                     [&pending](std::shared_ptr<zel::MessageServer::Message> m) { pending = m; });
    {
        QTcpSocket socket;
        QVERIFY(f.connectRaw(socket));
        socket.write(mbap(1, readHolding(0, 1)));
        QTRY_VERIFY(!pending.expired());
        socket.abort();
    }
    QTRY_VERIFY(!serverSide);
    // The timer still holds the message; once it fired the message is gone, unsent.
    QTRY_VERIFY(pending.expired());
    f.node.setDebugReplyDelay(0);
    Master master;
    QVERIFY(master.connectTcp(f.port()));
    QCOMPARE(await(master.read(1, 3, 0, 1)).values, QList<quint16> { 100 });
}

void TestModbusTcpServer::messageCacheReleasesEveryHundredth()
{
    stest::TcpServerFixture f;
    QTcpSocket socket;
    QVERIFY(f.connectRaw(socket));
    socket.write(mbap(1, readHolding(0, 1)));
    QVERIFY(!readFrame(socket).isEmpty());
    const qint64 released = ModbusTcpServer::releasedMessageBlocks();
    const int cached = ModbusTcpServer::cachedMessageBlocks();
    // One request at a time: each takes the cached block and gives it back.
    for (int i = 0; i < 100; ++i) {
        socket.write(mbap(quint16(i), readHolding(0, 1)));
        QVERIFY(!readFrame(socket).isEmpty());
    }
    QCOMPARE(ModbusTcpServer::releasedMessageBlocks(), released + 1);
    // One block in flight at a time: the cache never holds more than one extra.
    QVERIFY(qAbs(ModbusTcpServer::cachedMessageBlocks() - cached) <= 1);
}

void TestModbusTcpServer::jsonAndNameRegistry()
{
    zel::NameRegistry registry;
    ModbusTcpServer server(nullptr, &registry);
    server.setObjectName(QStringLiteral("plc"));
    QCOMPARE(registry.lookup(QStringLiteral("zel::ModbusServer"), QStringLiteral("plc")),
             &server);
    const quint16 port = stest::freePort();
    server.tcpServer()->setPort(port);

    zel::ObjectFactoryRegistry factories;
    zel::JsonContext write(&factories);
    const QJsonObject json = server.toJson(&write).toObject();
    QCOMPARE(json.keys(), (QStringList { "@id", "objectName", "server" }));
    QCOMPARE(json.value("server").toObject().value("port").toInt(), int(port));
    QCOMPARE(json.value("objectName").toString(), QStringLiteral("plc"));
    // Projects hold it by type name.
    QCOMPARE(write.toJson(&server).toObject().value("@type").toString(),
             QStringLiteral("zel::ModbusTcpServer"));

    ModbusTcpServer copy(nullptr, &registry);
    zel::JsonContext read(&factories);
    QJsonObject other = json;
    QJsonObject serverJson = other.value("server").toObject();
    const quint16 port2 = stest::freePort();
    serverJson.insert("port", port2);
    other.insert("server", serverJson);
    other.insert("objectName", "plc2");
    copy.fromJson(other, &read);
    QCOMPARE(copy.tcpServer()->port(), int(port2));
    QCOMPARE(registry.lookup(QStringLiteral("zel::ModbusServer"), QStringLiteral("plc2")), &copy);
}

// QML answers a message itself; a second complete() does nothing.
void TestModbusTcpServer::qmlMessage()
{
    ModbusTcpServer server(nullptr, nullptr);
    server.tcpServer()->setPort(stest::freePort());
    zel::MbQmlMessageHelper helper;
    zel::MbQmlMessage wrapped;
    QObject::connect(&server, &ModbusServer::receive,
                     [&](std::shared_ptr<zel::MessageServer::Message> m) {
                         wrapped = helper.wrap(QVariant::fromValue(m));
                     });
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(server.tcpServer()->port()));
    QVERIFY(socket.waitForConnected(10000));
    socket.write(mbap(0x55, readHolding(40, 2), 9));
    QTRY_COMPARE(wrapped.tid(), ushort(0x55));
    QCOMPARE(wrapped.unitid(), ushort(9));
    QCOMPARE(wrapped.fcode(), ushort(3));
    QCOMPARE(wrapped.address(), ushort(40));
    QCOMPARE(wrapped.data(), (QList<quint16> { 0, 0 }));
    wrapped.setData({ 0xBEEF, 2 });
    wrapped.complete();
    wrapped.complete();
    QCOMPARE(readFrame(socket).toHex(), mbap(0x55, QByteArray::fromHex("0304beef0002"), 9).toHex());

    QTest::ignoreMessage(QtWarningMsg, "zel::MbQmlMessageHelper::wrap No Modbus server message");
    zel::MbQmlMessage empty = helper.wrap(QVariant(5));
    empty.complete();
    QCOMPARE(empty.tid(), ushort(0));
}

// Who may connect: the peer's address against the allowed client networks, checked at accept.
// The default admits this computer (127.0.0.0/8 and ::1); a narrower list keeps 127.0.0.2 out.
void TestModbusTcpServer::allowedClients_data()
{
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("admitted");

    QTest::newRow("default, 127.0.0.1") << QStringList() << "127.0.0.1" << true;
    QTest::newRow("default, 127.0.0.2") << QStringList() << "127.0.0.2" << true;
    QTest::newRow("127.0.0.1/32, 127.0.0.1") << QStringList { "127.0.0.1/32" } << "127.0.0.1" << true;
    QTest::newRow("127.0.0.1/32, 127.0.0.2") << QStringList { "127.0.0.1/32" } << "127.0.0.2" << false;
    QTest::newRow("a single address") << QStringList { "127.0.0.2" } << "127.0.0.2" << true;
    QTest::newRow("LAN only") << QStringList { "192.168.0.0/16" } << "127.0.0.1" << false;
}

void TestModbusTcpServer::allowedClients()
{
    QFETCH(QStringList, allowed);
    QFETCH(QString, from);
    QFETCH(bool, admitted);

    stest::TcpServerFixture f;
    if (!allowed.isEmpty())
        f.server.tcpServer()->setAllowedClients(allowed);
    QTcpSocket socket;
    // A server on every interface takes the connection to 127.0.0.1 from any local address.
    QVERIFY(connectFrom(socket, from, f.port()));
    if (!admitted) {
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("zel::TcpNetworkServer: connection from %1 "
                                                       "refused: not in allowedClients")
                                                .arg(from)));
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(f.server.tcpServer()->connectionCount(), 0);
        return;
    }
    socket.write(mbap(5, readHolding(0, 1)));
    QCOMPARE(readFrame(socket).toHex(), mbap(5, QByteArray::fromHex("03020064")).toHex());
    QCOMPARE(f.server.tcpServer()->connectionCount(), 1);
}

// Where it listens: on the loopback addresses while only loopback clients are allowed, on
// every interface otherwise; a change of the list moves a running listener, on its port. JSON
// holds the list and the limit; JSON without them gets the defaults.
void TestModbusTcpServer::listenAddresses_data()
{
    QTest::addColumn<QJsonValue>("allowed");
    QTest::addColumn<QStringList>("addresses");

    const QStringList loopback { "127.0.0.1", "::1" };
    const QStringList any { QHostAddress(QHostAddress::Any).toString() };
    QTest::newRow("no key: default") << QJsonValue() << loopback;
    QTest::newRow("127.0.0.1/32") << QJsonValue(QJsonArray { "127.0.0.1/32" }) << loopback;
    QTest::newRow("::1") << QJsonValue(QJsonArray { "::1" }) << loopback;
    QTest::newRow("a PLC's address") << QJsonValue(QJsonArray { "127.0.0.0/8", "192.168.1.20" }) << any;
    QTest::newRow("a LAN") << QJsonValue(QJsonArray { "10.0.0.0/8" }) << any;
}

void TestModbusTcpServer::listenAddresses()
{
    QFETCH(QJsonValue, allowed);
    QFETCH(QStringList, addresses);

    const quint16 port = stest::freePort();
    QJsonObject json { { "port", port } };
    if (!allowed.isUndefined() && !allowed.isNull())
        json.insert("allowedClients", allowed);
    zel::TcpNetworkServer *tcp = nullptr;
    ModbusTcpServer server(nullptr, nullptr);
    tcp = server.tcpServer();
    // Listening on every interface first, so that a narrower list has to move it.
    tcp->setAllowedClients({ "0.0.0.0/0" });
    tcp->setPort(port);
    QCOMPARE(tcp->listenAddresses(), QList<QHostAddress> { QHostAddress(QHostAddress::Any) });
    tcp->fromJson(json, nullptr);
    QCOMPARE(tcp->port(), int(port));
    QStringList listened;
    for (const QHostAddress &a : tcp->listenAddresses())
        listened.append(a.toString());
    QCOMPARE(listened, addresses);
    const QJsonObject written = tcp->toJson(nullptr).toObject();
    const QJsonArray defaults { "127.0.0.0/8", "::1" };
    QCOMPARE(written.value("allowedClients").toArray(),
             allowed.isArray() ? allowed.toArray() : defaults);
    QCOMPARE(written.value("maxConnections"), QJsonValue(32));
    QCOMPARE(written.value("port"), QJsonValue(port));

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(socket.waitForConnected(10000));
    socket.write(mbap(1, readHolding(0, 1)));
}

// At most 32 clients at once: of 40 connecting together, 32 are served and 8 closed with a
// warning each; once one leaves, the next is admitted.
void TestModbusTcpServer::connectionLimit()
{
    stest::TcpServerFixture f;
    QCOMPARE(f.server.tcpServer()->maxConnections(), 32);
    for (int i = 0; i < 8; ++i)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                     "^zel::TcpNetworkServer: connection from 127\\.0\\.0\\.1 "
                                     "refused: 32 connections open \\(maxConnections\\)$")));
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 40; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, f.port());
    }
    QTRY_COMPARE(f.server.tcpServer()->connectionCount(), 32);
    const auto closed = [&sockets] {
        return int(std::count_if(sockets.begin(), sockets.end(), [](const auto &s) {
            return s->state() == QAbstractSocket::UnconnectedState;
        }));
    };
    QTRY_COMPARE(closed(), 8);
    for (auto &s : sockets) {
        if (s->state() == QAbstractSocket::ConnectedState) {
            s->write(mbap(1, readHolding(0, 1)));
            QCOMPARE(readFrame(*s).toHex(), mbap(1, QByteArray::fromHex("03020064")).toHex());
        }
    }
    auto served = std::find_if(sockets.begin(), sockets.end(), [](const auto &s) {
        return s->state() == QAbstractSocket::ConnectedState;
    });
    (*served)->disconnectFromHost();
    QTRY_COMPARE(f.server.tcpServer()->connectionCount(), 31);
    QTcpSocket next;
    QVERIFY(f.connectRaw(next));
    next.write(mbap(2, readHolding(1, 1)));
    QCOMPARE(readFrame(next).toHex(), mbap(2, QByteArray::fromHex("03020065")).toHex());
    QCOMPARE(f.server.tcpServer()->connectionCount(), 32);
}

QTEST_GUILESS_MAIN(TestModbusTcpServer)
#include "tst_modbus_tcp_server.moc"

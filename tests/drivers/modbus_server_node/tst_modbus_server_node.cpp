/*
 * Checks the node that holds a Modbus server's memory areas, mostly through whole requests sent
 * over a raw TCP socket. The node announces a read before it copies the values and a write after
 * it has stored them, and then replies, at once or after a set delay. mbap() gives each request a
 * transaction number, and the number in the reply tells which request was answered. The last two
 * tests use the node without a connection, for its bounds and its JSON form.
 */
#include "../modbus_server_support.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest/QtTest>

using stest::mbap;
using stest::readFrame;
using stest::readHolding;
using zel::Modbus;
using zel::ModbusServerNode;

class TestModbusServerNode : public QObject
{
    Q_OBJECT

private slots:
    void readerRefreshesBeforeTheCopy();
    void writeThenSignalThenReply();
    void debugDrops_data();
    void debugDrops();
    void replyDelayIsTiedToTheNode();
    void getSetBounds();
    void json();
};

// A direct receiver of dataAboutToBeRead changes the area, and the reply carries its values.
void TestModbusServerNode::readerRefreshesBeforeTheCopy()
{
    stest::TcpServerFixture f;
    QObject::connect(&f.node, &ModbusServerNode::dataAboutToBeRead,
                     [&f](Modbus::Memory type, ushort addr, ushort count) {
                         QCOMPARE(type, Modbus::M_RW_WORDS);
                         QCOMPARE(addr, ushort(4));
                         QCOMPARE(count, ushort(2));
                         // The slot runs inside the emit, before the values are copied, so the
                         // reply has 0x4242 for register 4 beside the untouched 105 (0x69) of
                         // register 5.
                         f.node.set(type, 4, 0x4242);
                     });
    QTcpSocket socket;
    QVERIFY(f.connectRaw(socket));
    socket.write(mbap(1, readHolding(4, 2)));
    QCOMPARE(readFrame(socket).toHex(), mbap(1, QByteArray::fromHex("030442420069")).toHex());
}

void TestModbusServerNode::writeThenSignalThenReply()
{
    stest::TcpServerFixture f;
    QTcpSocket socket;
    QVERIFY(f.connectRaw(socket));
    QList<quint16> seen;
    QObject::connect(&f.node, &ModbusServerNode::dataWritten,
                     [&](Modbus::Memory type, ushort addr, ushort count) {
                         QCOMPARE(type, Modbus::M_RW_WORDS);
                         QCOMPARE(addr, ushort(4));
                         QCOMPARE(count, ushort(3));
                         for (int i = 4; i < 7; ++i)
                             seen.append(f.node.get(type, i));
                         QCOMPARE(socket.bytesAvailable(), 0);
                     });
    socket.write(mbap(3, QByteArray::fromHex("1000040003060001000200 03")));
    QCOMPARE(readFrame(socket).toHex(), mbap(3, QByteArray::fromHex("1000040003")).toHex());
    QCOMPARE(seen, (QList<quint16> { 1, 2, 3 }));
}

// Simulated faults leave requests unanswered: the next request (answered) is the first reply.
void TestModbusServerNode::debugDrops_data()
{
    // The setting names a property that is given 100 in each row: for the register setting that is
    // an address, for the chances a percentage. The served request has to be one that the same
    // setting lets through.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QByteArray>("dropped");
    QTest::addColumn<QByteArray>("served");

    QTest::newRow("timeout register, out of range")
            << "debugTimeoutRegister" << readHolding(100, 5) << readHolding(1, 1);
    QTest::newRow("timeout register, in range")
            << "debugTimeoutRegister" << readHolding(100, 1) << readHolding(1, 1);
    // With all reads dropped only a write can be served. It writes 0x65, the 101 that register 1
    // already holds, so the later check for 101 fits this row as well.
    QTest::newRow("read chance 100") << "debugReadErrorChance" << readHolding(1, 1)
                                     << QByteArray::fromHex("0600010065");
    QTest::newRow("write chance 100") << "debugWriteErrorChance"
                                      << QByteArray::fromHex("0600010007") << readHolding(1, 1);
}

void TestModbusServerNode::debugDrops()
{
    QFETCH(QString, setting);
    QFETCH(QByteArray, dropped);
    QFETCH(QByteArray, served);

    stest::TcpServerFixture f;
    f.node.resize(Modbus::M_RW_WORDS, 200);
    f.node.setProperty(qPrintable(setting), 100);
    QSignalSpy read(&f.node, &ModbusServerNode::dataAboutToBeRead);
    QSignalSpy written(&f.node, &ModbusServerNode::dataWritten);
    QTcpSocket socket;
    QVERIFY(f.connectRaw(socket));
    socket.write(mbap(1, dropped) + mbap(2, served));
    const QByteArray reply = readFrame(socket);
    // Byte 1 is the low byte of the transaction number: 2 means that the first reply answers the
    // second request.
    QCOMPARE(quint8(reply[1]), quint8(2));
    // The dropped request was not applied and told nobody; register 1 still holds 101.
    QCOMPARE(f.node.get(Modbus::M_RW_WORDS, 1), ushort(101));
    // Only the served request was reported.
    QCOMPARE(read.size() + written.size(), 1);
}

// A delayed reply is sent by the node's timer; a node destroyed first never sends it.
void TestModbusServerNode::replyDelayIsTiedToTheNode()
{
    stest::TcpServerFixture f;
    f.node.setDebugReplyDelay(30);
    auto *other = new ModbusServerNode;
    other->setNodeId(2);
    other->resize(Modbus::M_RW_WORDS, 10);
    other->setDebugReplyDelay(60000); // never reached: the node goes first
    other->setModbusServer(&f.server);
    // A weak pointer watches the message without keeping it alive, so it expires when the last
    // holder lets go.
    std::weak_ptr<zel::MessageServer::Message> pending;
    QObject::connect(&f.server, &zel::ModbusServer::receive,
                     [&pending](std::shared_ptr<zel::MessageServer::Message> m) { pending = m; });
    QTcpSocket socket;
    QVERIFY(f.connectRaw(socket));
    socket.write(mbap(1, readHolding(0, 1), 2));
    QTRY_VERIFY(!pending.expired());
    // The message has outlived the receive signal and is held for the delayed reply; once the node
    // is gone it must be released, long before the delay is over.
    delete other;
    QTRY_VERIFY(pending.expired());
    // Out of range is answered at once, the valid read after its delay.
    socket.write(mbap(2, readHolding(9, 5)) + mbap(3, readHolding(0, 1)));
    // Registers 9 to 13 reach past the end of the area, hence exception 2 with function 83 (03 and
    // the exception bit 80).
    QCOMPARE(readFrame(socket).toHex(), mbap(2, QByteArray::fromHex("8302")).toHex());
    QCOMPARE(readFrame(socket).toHex(), mbap(3, QByteArray::fromHex("03020064")).toHex());
}

void TestModbusServerNode::getSetBounds()
{
    ModbusServerNode node;
    node.resize(Modbus::M_RO_BITS, 2);
    node.set(Modbus::M_RO_BITS, 1, 1);
    QCOMPARE(node.get(Modbus::M_RO_BITS, 1), ushort(1));
    // Size 2 leaves indexes 0 and 1. Each ignoreMessage() covers one warning, so one has to stand
    // before each call that goes out of range; such a get() returns 0.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ModbusServerNode::get.*out of range"));
    QCOMPARE(node.get(Modbus::M_RO_BITS, 2), ushort(0));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ModbusServerNode::set.*out of range"));
    node.set(Modbus::M_RW_WORDS, 0, 5);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ModbusServerNode::get.*out of range"));
    QCOMPARE(node.get(Modbus::Memory(7), 0), ushort(0));
    node.resize(Modbus::M_RO_BITS, 1);
    QCOMPARE(node.length(Modbus::M_RO_BITS), ushort(1));
}

void TestModbusServerNode::json()
{
    zel::ObjectFactoryRegistry factories;
    zel::JsonContext context(&factories);
    zel::ModbusTcpServer server(nullptr, nullptr);
    ModbusServerNode node;
    node.setModbusServer(&server);
    node.setNodeId(7);
    node.resize(Modbus::M_RW_BITS, 2);
    node.set(Modbus::M_RW_BITS, 1, 1);
    node.resize(Modbus::M_RW_WORDS, 1);
    node.set(Modbus::M_RW_WORDS, 0, 65535);
    const QJsonObject json = node.toJson(&context).toObject();
    QCOMPARE(json.value("modbusServer").toInt(), context.objectToId(&server));
    QCOMPARE(json.value("nodeId").toInt(), 7);
    QCOMPARE(context.toJson(&node).toObject().value("@type").toString(),
             QStringLiteral("zel::ModbusServerNode"));
    // One array per area, with M_RW_BITS second and M_RW_WORDS last; an area without values is
    // still written, as an empty array, to keep the places. 65535 shows that words are written
    // unsigned.
    QCOMPARE(json.value("data").toArray(),
             QJsonArray({ QJsonArray(), QJsonArray({ 0, 1 }), QJsonArray(), QJsonArray({ 65535 }) }));

    // Two arrays change the bit areas only; the server resolves through the context.
    ModbusServerNode copy;
    copy.resize(Modbus::M_RW_WORDS, 3);
    QJsonObject partial = json;
    // The "x" is no number and is read as 0, but it still counts, so the area gets 2 values. The
    // third and fourth arrays are left out, and the 3 words set above must stay.
    partial.insert("data", QJsonArray({ QJsonArray({ 1, "x" }), QJsonArray({ 0, 1 }) }));
    QSignalSpy serverChanged(&copy, &ModbusServerNode::modbusServerChanged);
    // Reading needs the same context as writing, since the JSON has only an id for the server.
    copy.fromJson(partial, &context);
    QCOMPARE(copy.modbusServer(), &server);
    QCOMPARE(copy.nodeId(), 7);
    QCOMPARE(copy.length(Modbus::M_RO_BITS), ushort(2));
    QCOMPARE(copy.get(Modbus::M_RO_BITS, 1), ushort(0));
    QCOMPARE(copy.length(Modbus::M_RW_WORDS), ushort(3));
}

QTEST_GUILESS_MAIN(TestModbusServerNode)
#include "tst_modbus_server_node.moc"

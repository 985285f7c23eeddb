/*
 * Drives ModbusNode against one TCP peer that is started and filled in initTestCase and shared by
 * the whole run, while each test opens its own link. A request ends in an Async, a callback, a
 * member function or a collector, and the tests compare the outcome as text and, where it matters,
 * the requests the peer logged. Values written to the peer stay there: completionForms reads coils
 * and holding register 200 as initTestCase set them, so it must run before qmlOperations, which
 * overwrites both. The later tests cover a change of client, JSON and the QML types.
 */
#include "../modbustestsupport.h"

#include "zel/core/devices/autopoller.h"
#include "zel/core/io/async.h"
#include "zel/serialize/jsoncontext.h"

#include <QJSEngine>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest/QtTest>

using mtest::TcpLink;
using zel::Modbus;
using zel::ModbusClientMessage;
using ztest::ModbusPeer;

namespace {

// Receives completions through a member function, as drivers do.
class Receiver : public QObject
{
    Q_OBJECT
public:
    // The code is the number passed last in the request, so completions of several requests can be
    // told apart.
    void done(ModbusClientMessage *m) { results.append({ m->code, mtest::outcome(m) }); }
    QList<QPair<qint64, QString>> results;
};

// Adds one entry per complete() call, so the size of the list doubles as the number of completed
// operations.
class Collector : public zel::IoCollector
{
public:
    void complete(const zel::IoResult &result) override { errors.append(result.error); }
    QStringList errors;
};

// One finished(result, userData, error) of an Async.
struct Finished
{
    // Create this before making the request: a refused request emits finished before the call
    // returns, and a later spy would miss it.
    explicit Finished(zel::Async *async)
        : spy(async, &zel::Async::finished)
    {
    }
    // This and the two accessors below read the first emission only. Check that spy.size() is 1
    // before using them, and clear the spy between requests.
    QVariant result() const { return spy.first().at(0); }
    QVariant userData() const { return spy.first().at(1); }
    QString error() const { return spy.first().at(2).toString(); }
    QSignalSpy spy;
};

} // namespace

class tst_ModbusNode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void withoutClient();
    void refusedBeforeTheBus_data();
    void refusedBeforeTheBus();
    void unitIdIsTheLowByte();
    void completionForms();
    void qmlOperations();
    void asyncGoneBeforeTheReply();
    void debugLine();
    void clientChanges();
    void json();
    void qmlTypes();

private:
    ModbusPeer m_peer;
};

void tst_ModbusNode::initTestCase()
{
    QString error;
    QVERIFY2(m_peer.startTcp(&error), qPrintable(error));
    // Addresses outside these ranges answer with exception 2. completionForms relies on that at
    // holding register 300, qmlOperations at discrete input 0.
    m_peer.setValues(ModbusPeer::InputRegisters, 100, { 11, 12 });
    m_peer.setValues(ModbusPeer::HoldingRegisters, 200, { 0, 0, 0 });
    m_peer.setValues(ModbusPeer::Coils, 0, { 1, 0, 1 });
}

void tst_ModbusNode::withoutClient()
{
    zel::ModbusNode node;
    QCOMPARE(node.toString(), QString());
    QCOMPARE(node.autoPoller(), nullptr);
    QVERIFY(!node.connected());

    // Completed before the call returns.
    zel::Async async;
    Finished finished(&async);
    node.readCoils(0, 3, &async, QStringLiteral("u"));
    QCOMPARE(finished.spy.size(), 1);
    // A failed read still reports as many values as were asked for, here three zeros, so the error
    // text is what tells failure from data.
    QCOMPARE(finished.result().toList(), (QVariantList { 0, 0, 0 }));
    QCOMPARE(finished.userData(), QVariant(QStringLiteral("u")));
    QCOMPARE(finished.error(), QStringLiteral("[modbusnode] bus not configured"));

    mtest::Recorder recorder;
    const quint16 one[] = { 1 };
    node.writeRegistersAsync(Modbus::M_RW_WORDS, 0, one, recorder.callback());
    // Compared without waiting: the callback, too, has to run inside the call.
    QCOMPARE(recorder.done, QStringList { QStringLiteral("[modbusnode] bus not configured") });
}

void tst_ModbusNode::refusedBeforeTheBus_data()
{
    QTest::addColumn<int>("memory");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("write");
    QTest::addColumn<QString>("error");

    const QString quantity = QStringLiteral("[modbusnode] quantity out of range");
    const QString address = QStringLiteral("[modbusnode] address out of range");
    const QString readOnly = QStringLiteral("[modbusnode] area is read-only");
    // The quantity rows sit one past what a request can carry: 125 registers or 2000 bits for a
    // read, 123 registers or 1968 coils for a write.
    QTest::newRow("read nothing") << int(Modbus::M_RW_WORDS) << 0 << 0 << false << quantity;
    QTest::newRow("read 126 registers") << int(Modbus::M_RO_WORDS) << 0 << 126 << false << quantity;
    QTest::newRow("read 2001 bits") << int(Modbus::M_RO_BITS) << 0 << 2001 << false << quantity;
    QTest::newRow("write 124 registers") << int(Modbus::M_RW_WORDS) << 0 << 124 << true << quantity;
    QTest::newRow("write 1969 coils") << int(Modbus::M_RW_BITS) << 0 << 1969 << true << quantity;
    QTest::newRow("write input registers") << int(Modbus::M_RO_WORDS) << 0 << 1 << true << readOnly;
    QTest::newRow("write discrete inputs") << int(Modbus::M_RO_BITS) << 0 << 1 << true << readOnly;
    // 65535 is the last address a PDU can name, so the second register would need 65536.
    QTest::newRow("past the last register")
        << int(Modbus::M_RW_WORDS) << 65535 << 2 << false << address;
    QTest::newRow("negative address") << int(Modbus::M_RW_WORDS) << -1 << 1 << false << address;
    // The test casts this number to Modbus::Memory, so the node has to check the value and can't
    // rely on the type.
    QTest::newRow("unknown area") << 7 << 0 << 1 << false
                                  << QStringLiteral("[modbusnode] unknown memory area 7");
}

void tst_ModbusNode::refusedBeforeTheBus()
{
    QFETCH(int, memory);
    QFETCH(int, address);
    QFETCH(int, count);
    QFETCH(bool, write);
    QFETCH(QString, error);

    TcpLink link;
    QVERIFY(link.connectTo(m_peer.port()));
    // The peer outlives the row, and requests left over from earlier rows would spoil the count at
    // the end.
    m_peer.clearRequests();
    zel::Async async;
    Finished finished(&async);
    // The list holds count times the value 1, valid for coils and registers alike, so only the
    // quantity, area or address can be the cause of the refusal.
    if (write)
        link.node.writeRegistersAsync(Modbus::Memory(memory), address, QVariantList(count, 1),
                                      &async, 5);
    else
        link.node.readRegistersAsync(Modbus::Memory(memory), address, count, &async, 5);
    // No event loop runs between the call and this check, so the refusal must be reported
    // synchronously.
    QCOMPARE(finished.spy.size(), 1);
    QCOMPARE(finished.error(), error);
    QCOMPARE(finished.userData(), QVariant(5));

    // A request behind it still goes out, so nothing of the refused one reached the bus.
    link.node.readRegistersAsync(Modbus::M_RO_WORDS, 100, 1, link.recorder.callback());
    QTRY_COMPARE(link.recorder.done.size(), 1);
    QCOMPARE(m_peer.requestCount(), 1);
}

void tst_ModbusNode::unitIdIsTheLowByte()
{
    TcpLink link;
    QVERIFY(link.connectTo(m_peer.port()));
    m_peer.clearRequests();
    // 300 is 0x12C. The peer sees its low byte, 0x2C or 44, while toString() keeps the whole
    // number.
    link.node.setNodeId(300);
    QCOMPARE(link.node.toString(), QStringLiteral("Node 300"));
    link.node.readRegistersAsync(Modbus::M_RO_WORDS, 100, 2, link.recorder.callback());
    QTRY_COMPARE(link.recorder.done.size(), 1);
    QCOMPARE(link.recorder.done.first(), QStringLiteral("11,12"));
    QCOMPARE(m_peer.requests().first().unit, 44);
}

void tst_ModbusNode::completionForms()
{
    TcpLink link;
    QVERIFY(link.connectTo(m_peer.port()));
    Receiver receiver;
    // On the heap, so that it can be destroyed while its request is still pending.
    auto *gone = new Receiver;
    Collector collector;
    const quint16 values[] = { 4, 5 };

    link.node.readRoRegisters(100, 2, &receiver, &Receiver::done, 41);
    // Queued ahead of the write with code 44, so it still reads the 0 from initTestCase.
    link.node.readRwRegisters(200, 1, &receiver, &Receiver::done, 42);
    // Its receiver is deleted below. The reply must then be dropped, and the requests queued
    // behind it must still complete.
    link.node.readRwRegisters(200, 1, gone, &Receiver::done, 43);
    link.node.writeRwRegisters(200, values, &receiver, &Receiver::done, 44);
    // The peer has no holding registers at 300, so this write ends in an exception reported to the
    // collector.
    link.node.writeRegistersAsync(Modbus::M_RW_WORDS, 300, values, &collector);
    link.node.readRegistersAsync(Modbus::M_RW_BITS, 0, 3, &receiver, &Receiver::done, 45);
    // Control hasn't returned to the event loop since the requests were made, so the one with code
    // 43 is still open.
    delete gone;
    QTRY_COMPARE(receiver.results.size(), 4);
    QTRY_COMPARE(collector.errors.size(), 1);
    // The order shows that requests complete in the order they were made. Code 43 is absent, and
    // the write hands back the values it wrote.
    QCOMPARE(receiver.results,
             (QList<QPair<qint64, QString>> {
                 { 41, "11,12" }, { 42, "0" }, { 44, "4,5" }, { 45, "1,0,1" } }));
    // An error from the bus starts with the link's prefix, unlike a refusal by the node itself,
    // which starts with [modbusnode].
    QCOMPARE(collector.errors.first(), link.prefix() + "Modbus exception 2");
    QCOMPARE(m_peer.value(ModbusPeer::HoldingRegisters, 201), std::optional<quint16>(5));
    QCOMPARE(link.node.autoPoller(), link.client.autoPoller());
}

void tst_ModbusNode::qmlOperations()
{
    TcpLink link;
    QVERIFY(link.connectTo(m_peer.port()));
    m_peer.clearRequests();
    QJSEngine engine;
    zel::Async async;
    engine.globalObject().setProperty(QStringLiteral("node"), engine.newQObject(&link.node));
    engine.globalObject().setProperty(QStringLiteral("async"), engine.newQObject(&async));
    // newQObject() lets the garbage collector delete an object that has no parent. Both objects
    // belong to this function, so the engine must be told to leave them alone.
    QJSEngine::setObjectOwnership(&link.node, QJSEngine::CppOwnership);
    QJSEngine::setObjectOwnership(&async, QJSEngine::CppOwnership);
    Finished finished(&async);

    // Each expected text is the values, the user data and the error, split by bars, with * for the
    // link's prefix. The rows build on each other: the last read finds 7,65535 because the refused
    // writes to register 200 before it changed nothing, not even for [1, 65536], whose first value
    // is valid.
    const QList<QPair<QString, QString>> calls {
        { "node.writeRwRegisters(200, [7, 65535, 3], async, 'w')", "|w|" },
        { "node.readRwRegisters(200, 3, async, 'r')", "7,65535,3|r|" },
        { "node.readRoRegisters(100, 2, async, 1)", "11,12|1|" },
        { "node.writeCoils(0, [0, 1, 1], async, 2)", "|2|" },
        { "node.readCoils(0, 3, async, 3)", "0,1,1|3|" },
        { "node.readDiscreteInputs(0, 1, async, 4)", "0|4|*Modbus exception 2" },
        { "node.writeRegistersAsync(2, 0, [1], async, 5)", "|5|[modbusnode] area is read-only" },
        { "node.readRegistersAsync(3, 201, 2, async, 6, 1)", "65535,3|6|" },
        { "node.writeRwRegisters(200, [1, 65536], async, 7)",
          "|7|[modbusnode] value out of range: 65536" },
        { "node.writeRwRegisters(200, [-1], async, 8)", "|8|[modbusnode] value out of range: -1" },
        { "node.writeRwRegisters(200, [1.5], async, 9)",
          "|9|[modbusnode] value out of range: 1.5" },
        { "node.writeCoils(0, ['x'], async, 10)", "|10|[modbusnode] value out of range: x" },
        { "node.writeCoils(0, [true, false, true], async, 11)", "|11|" },
        { "node.readRwRegisters(200, 2, async, 12)", "7,65535|12|" },
    };
    for (const auto &[code, expected] : calls) {
        // Finished reads the first emission, so the one of the previous call has to go.
        finished.spy.clear();
        const QJSValue result = engine.evaluate(code);
        // A script error would otherwise show up only as a timeout while waiting for finished.
        QVERIFY2(!result.isError(), qPrintable(result.toString()));
        QTRY_COMPARE(finished.spy.size(), 1);
        QStringList values;
        for (const QVariant &v : finished.result().toList())
            values.append(v.toString());
        QString want = expected;
        want.replace(QLatin1Char('*'), link.prefix());
        QCOMPARE(values.join(QLatin1Char(',')) + QLatin1Char('|') + finished.userData().toString()
                     + QLatin1Char('|') + finished.error(),
                 want);
    }
    const QList<ModbusPeer::Request> log = m_peer.requests();
    QCOMPARE(log.first().function, 16);
    QCOMPARE(log.first().written, (QList<quint16> { 7, 65535, 3 }));
    // Five of the 14 calls, those with user data 5 and 7 to 10, are refused by the node. The
    // discrete input read does go out and counts, although it fails.
    QCOMPARE(log.size(), 9);
}

void tst_ModbusNode::asyncGoneBeforeTheReply()
{
    TcpLink link;
    QVERIFY(link.connectTo(m_peer.port()));
    auto *async = new zel::Async;
    int reports = 0;
    // Counts from here to the end of the test, so a report sent while the Async is being deleted
    // would be noticed as well.
    connect(async, &zel::Async::finished, this, [&reports] { ++reports; });
    link.node.readRoRegisters(100, 2, async, QVariant());
    delete async;
    // One client, one request in flight: this one completes after the first.
    link.node.readRegistersAsync(Modbus::M_RO_WORDS, 100, 1, link.recorder.callback());
    QTRY_COMPARE(link.recorder.done.size(), 1);
    QCOMPARE(reports, 0);
}

void tst_ModbusNode::debugLine()
{
    TcpLink link;
    QVERIFY(link.connectTo(m_peer.port()));
    QSignalSpy debugChanged(&link.node, &zel::ModbusNode::debugChanged);
    link.node.setDebug(true);
    // Setting the same value again must not signal.
    link.node.setDebug(true);
    QCOMPARE(debugChanged.size(), 1);
    // Logged before the client numbers the request.
    QTest::ignoreMessage(QtDebugMsg,
                         "[modbusnode] send \"MsgId: 0, NodeId: 1, Function: "
                         "FC_READ_INPUT_REGISTERS, Addr: 100(0x64), Count: 2\"");
    // ignoreMessage() fails the test if its message never comes, so this read is what checks the
    // log line.
    link.node.readRegistersAsync(Modbus::M_RO_WORDS, 100, 2, link.recorder.callback());
    QTRY_COMPARE(link.recorder.done.size(), 1);
}

void tst_ModbusNode::clientChanges()
{
    TcpLink link;
    QVERIFY(link.connectTo(m_peer.port()));
    zel::ModbusNode node;
    QSignalSpy connectedChanged(&node, &zel::ModbusNode::connectedChanged);
    QSignalSpy clientChanged(&node, &zel::ModbusNode::modbusClientChanged);
    // The client is already connected, so taking it changes both the client and the connected
    // state.
    node.setModbusClient(&link.client);
    QCOMPARE(connectedChanged.size(), 1);
    QCOMPARE(clientChanged.size(), 1);
    QVERIFY(node.connected());
    node.setModbusClient(&link.client);
    QCOMPARE(clientChanged.size(), 1);

    // Replaced by a client that is not connected: one change of each.
    auto *idle = new zel::ModbusRtuClient(nullptr, &link.fixture.context);
    node.setModbusClient(idle);
    QCOMPARE(connectedChanged.size(), 2);
    QCOMPARE(clientChanged.size(), 2);
    QVERIFY(!node.connected());
    // The old client no longer speaks for the node.
    link.connection.setPort(1);
    QTRY_VERIFY(!link.client.connected());
    QCOMPARE(connectedChanged.size(), 2);

    // The node notices the deletion, clears its pointer and signals the client change. The idle
    // client was never connected, so the connected state stays false and gives no signal.
    delete idle;
    QCOMPARE(clientChanged.size(), 3);
    QCOMPARE(connectedChanged.size(), 2);
    QCOMPARE(node.modbusClient(), nullptr);
}

void tst_ModbusNode::json()
{
    ttest::Fixture fixture;
    zel::JsonContext context(&fixture.factories);
    zel::ModbusTcpClient client(nullptr, &fixture.context);
    zel::ModbusNode node;
    node.setModbusClient(&client);
    node.setNodeId(17);
    const QJsonObject json = node.toJson(&context).toObject();
    QCOMPARE(json.value("nodeId").toInt(), 17);
    // The client is written as a reference, the number the context gave the object, and not as a
    // nested object.
    QCOMPARE(json.value("modbusClient").toInt(), context.objectToId(&client));
    QCOMPARE(context.jsonType(&client), QStringLiteral("zel::ModbusTcpClient"));

    // A node read before its client gets the client when the client is read.
    zel::JsonContext reading(&fixture.factories);
    zel::ModbusNode loaded;
    QSignalSpy nodeIdChanged(&loaded, &zel::ModbusNode::nodeIdChanged);
    // No object with id 5 has been read yet, so the context has to remember the reference and
    // leave the client null for now.
    reading.fromJson(&loaded, QJsonObject { { "nodeId", 9 }, { "modbusClient", 5 } });
    QCOMPARE(loaded.nodeId(), 9);
    // Loading sets the id from JSON without a change signal.
    QCOMPARE(nodeIdChanged.size(), 0);
    QCOMPARE(loaded.modbusClient(), nullptr);
    zel::ModbusRtuClient later(nullptr, &fixture.context);
    // Reading the object that carries id 5 settles the open reference, so the order of objects in
    // a file doesn't matter.
    reading.fromJson(&later, QJsonObject { { "@id", 5 } });
    QCOMPARE(loaded.modbusClient(), &later);

    // Clients are found by name in their own category.
    later.setObjectName(QStringLiteral("bus"));
    // The category is the common base class, although the object is a ModbusRtuClient.
    QCOMPARE(fixture.names.lookup(QStringLiteral("zel::ModbusClient"), QStringLiteral("bus")),
             &later);
}

void tst_ModbusNode::qmlTypes()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import zel.drivers\n"
                      "ModbusNode {\n"
                      "    nodeId: 3\n"
                      "    property var keys: [Modbus.M_RO_BITS, Modbus.M_RW_WORDS,\n"
                      "        Modbus.FC_WRITE_SINGLE_REGISTER, Modbus.EC_ILLEGAL_FUNCTION,\n"
                      "        Modbus.EC_GATEWAY_TARGET_DEVICE_FAILED_TO_RESPOND]\n"
                      "}\n",
                      QUrl());
    // create() returns null on failure and otherwise passes ownership to the caller.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *node = qobject_cast<zel::ModbusNode *>(object.get());
    QVERIFY(node);
    QCOMPARE(node->nodeId(), 3);
    // QML sees the enumerators as plain numbers, so a changed value would alter what scripts
    // compare and pass.
    QCOMPARE(object->property("keys").toList(), (QVariantList { 0, 3, 6, 1, 11 }));

    // Clients are known to QML only as values.
    QQmlComponent client(&engine);
    client.setData("import zel.drivers\nModbusTcpClient {}\n", QUrl());
    QVERIFY(client.isError());
}

QTEST_GUILESS_MAIN(tst_ModbusNode)
#include "tst_modbus_node.moc"

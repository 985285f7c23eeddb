/*
 * Checks what six Modbus drivers have in common, then how polling behaves, with Watlow as the
 * example. The table-driven tests make a driver from its type name through JSON and look at its
 * meta-object, its unimplemented operations, and how it saves and loads. The polling tests connect
 * a driver to a Modbus TCP peer and judge it by the requests that the peer logs. One peer serves
 * the whole run, so init() puts its registers and its log back before each test.
 */
#include "../instrumenttestsupport.h"

#include "zel/core/param/contextfactory.h"
#include "zel/drivers/abb/awt420.h"
#include "zel/drivers/emotron/emotrondevice.h"
#include "zel/drivers/eurotherm/eurotherm.h"
#include "zel/drivers/keller/kellerdevice.h"
#include "zel/drivers/watlow/watlow.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QtTest/QtTest>

using itest::ModbusPeer;
using zel::Device;
using zel::Parameter;

namespace {

// Type name, whether the ready getter follows the node, and whether the driver reads in bulk.
struct DriverKind
{
    const char *type;
    // True means that ready() is false until the node has a client; false means the driver is
    // ready even without one.
    bool nodeReady;
    // Compared with what qt_metacast() says about BulkIoTrait.
    bool bulk;
};

const DriverKind Drivers[] = {
    { "zel::Watlow", true, false },       { "zel::WatlowLegacy", true, false },
    { "zel::Eurotherm", false, false },   { "zel::EmotronDevice", false, false },
    { "zel::KellerDevice", true, false }, { "zel::Awt420", true, true },
};

// Shared by the tests that take one row per driver. badJson() loops over the table itself, because
// its rows are the malformed inputs.
void addDriverRows()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("nodeReady");
    QTest::addColumn<bool>("bulk");
    for (const DriverKind &d : Drivers)
        QTest::newRow(d.type) << QString::fromLatin1(d.type) << d.nodeReady << d.bulk;
}

// Goes through the property, so it works for any driver without knowing its class. It gives null
// if there is no such property or it holds another type.
zel::ModbusNode *nodeOf(QObject *device)
{
    return device->property("modbus").value<zel::ModbusNode *>();
}

} // namespace

class tst_DriverFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void shape_data();
    void shape();
    void unimplementedOperations_data();
    void unimplementedOperations();
    void jsonRoundTrip_data();
    void jsonRoundTrip();
    void badJson_data();
    void badJson();
    void readyTransitionsRereadEverything();
    void polledOnceParametersStopAfterAGoodRead();
    void timedOutPollKeepsPolledOnceDue();

private:
    // A driver made from its type name, as a project load makes it.
    Device *make(const QString &type);

    ModbusPeer m_peer;
    ttest::Fixture m_fixture;
};

void tst_DriverFrame::initTestCase()
{
    QString error;
    QVERIFY2(m_peer.startTcp(&error), qPrintable(error));
    zel::registerContextFactory(&m_fixture.context, &Device::staticMetaObject);
    zel::registerContextFactory(&m_fixture.context, &zel::ModbusTcpClient::staticMetaObject);
}

// Runs before each test. A test that failed early may have left the peer silent, so answering is
// switched on again here.
void tst_DriverFrame::init()
{
    m_peer.clearImage();
    m_peer.setSilentRequests(0);
    // The four addresses that the Watlow requests below ask for. They hold 1.0, so a parameter
    // that reads 1.0 got its value from the peer.
    for (int address : { 360, 2640, 2642, 2360 })
        m_peer.setFloat(ModbusPeer::HoldingRegisters, address, 1.0f, ModbusPeer::LowWordFirst);
    m_peer.clearRequests();
}

// The object has no parent, so the caller owns it; the tests put it in a unique_ptr. The result is
// null if nothing was made or if it is not a Device.
Device *tst_DriverFrame::make(const QString &type)
{
    zel::JsonContext context(&m_fixture.factories);
    QObject *object = context.constructFromJson(
        QString(), QJsonObject { { QStringLiteral("@type"), type } }, nullptr);
    return qobject_cast<Device *>(object);
}

void tst_DriverFrame::shape_data()
{
    addDriverRows();
}

void tst_DriverFrame::shape()
{
    QFETCH(QString, type);
    QFETCH(bool, nodeReady);
    QFETCH(bool, bulk);
    std::unique_ptr<Device> device(make(type));
    QVERIFY(device);
    QCOMPARE(zel::JsonTypeMapper::instance()->typeName(device.get()), type);

    // One invokable constructor, with the parent and the context.
    const QMetaObject *meta = device->metaObject();
    // A default argument would make moc list a second, shorter constructor, so a count of one also
    // rules those out.
    QCOMPARE(meta->constructorCount(), 1);
    const QMetaMethod constructor = meta->constructor(0);
    QCOMPARE(constructor.parameterNames(), QList<QByteArray>({ "parent", "cctx" }));
    QCOMPARE(constructor.parameterTypes(), QList<QByteArray>({ "QObject*", "zel::Context*" }));

    // The embedded node: constant, no parent, unit 1, quiet.
    const QMetaProperty modbus = meta->property(meta->indexOfProperty("modbus"));
    QVERIFY(modbus.isConstant());
    QVERIFY(!modbus.isWritable());
    zel::ModbusNode *node = nodeOf(device.get());
    QVERIFY(node);
    QVERIFY(!node->parent());
    QCOMPARE(node->nodeId(), 1);
    QVERIFY(!node->debug());

    // No client is set yet: a Watlow is not ready here, a Eurotherm is.
    QCOMPARE(device->ready(), !nodeReady);
    QVERIFY(!device->autoPoller());
    const QStringList keys = device->parmKeys();
    QVERIFY(!keys.isEmpty());
    QVERIFY(std::is_sorted(keys.begin(), keys.end()));
    const QList<Parameter *> constructed = device->constructedParameters();
    QCOMPARE(constructed.size(), keys.size());
    // Both lists have the same order, so first() in the other tests is the alphabetically first
    // parameter.
    for (int i = 0; i < keys.size(); ++i)
        QCOMPARE(constructed[i]->objectName(), keys[i]);
    // An unknown name gives null and adds no key, even with the second argument set.
    QVERIFY(!device->parm(QStringLiteral("NO_SUCH_PARAMETER"), true));
    QCOMPARE(device->parmKeys(), keys);

    // Asks by class name and by interface id, because qobject_cast to an interface uses the id.
    QCOMPARE(device->qt_metacast("BulkIoTrait") != nullptr, bulk);
    QCOMPARE(device->qt_metacast("zel.BulkIoTrait") != nullptr, bulk);

    // destroyParameter keeps the parameter.
    Parameter *first = constructed.first();
    device->destroyParameter(first);
    QCOMPARE(device->parm(keys.first(), false), first);
}

void tst_DriverFrame::unimplementedOperations_data()
{
    addDriverRows();
}

void tst_DriverFrame::unimplementedOperations()
{
    QFETCH(QString, type);
    std::unique_ptr<Device> device(make(type));
    Parameter *p = device->constructedParameters().first();
    itest::Collector collector;
    device->resetRaw(p, &collector, {});
    QCOMPARE(collector.results, QStringList { "reset not implemented" });
    // The only driver of the table that is expected to refuse writes.
    if (type == QLatin1String("zel::KellerDevice")) {
        device->writeRaw(p, 1.0, &collector, {});
        QCOMPARE(collector.results.last(), QStringLiteral("write not implemented"));
    }
    // Without a client every read fails at once with the node's error and stores nothing.
    p->setRaw(5.0);
    const QString error = itest::readNow(device.get(), p);
    QVERIFY2(error.contains(QLatin1String("[modbusnode] bus not configured")), qPrintable(error));
    // The 5.0 set above has to be gone: a failed read leaves an invalid value, not the old one.
    // The bulk reader is exempt from this check.
    if (type != QLatin1String("zel::Awt420"))
        QVERIFY(!p->raw().isValid());
}

void tst_DriverFrame::jsonRoundTrip_data()
{
    addDriverRows();
}

void tst_DriverFrame::jsonRoundTrip()
{
    QFETCH(QString, type);
    // Declared before the device, so the client outlives the node that points to it.
    mtest::TcpLink link;
    std::unique_ptr<Device> device(make(type));
    device->setObjectName(QStringLiteral("unit"));
    device->setReadyRequirement(Device::Required);
    // Differs from the default of 1, so a lost value would show after loading.
    nodeOf(device.get())->setNodeId(12);
    nodeOf(device.get())->setModbusClient(&link.client);
    Parameter *p = device->constructedParameters().first();
    p->setName(QStringLiteral("first"));

    // One context writes both, so that the reference in the device matches the id written with the
    // client.
    zel::JsonContext writer(&m_fixture.factories);
    const QJsonValue clientJson = writer.toJson(&link.client);
    const QJsonObject json = writer.toJson(device.get()).toObject();
    QCOMPARE(json.value("@type").toString(), type);
    QCOMPARE(json.value("objectName").toString(), QStringLiteral("unit"));
    QCOMPARE(json.value("readyRequirement").toInt(), int(Device::Required));
    QVERIFY(json.value("parameters").toObject().contains(p->objectName()));
    const QJsonObject modbus = json.value("modbus").toObject();
    QCOMPARE(modbus.value("@type").toString(), QStringLiteral("zel::ModbusNode"));
    QCOMPARE(modbus.value("nodeId").toInt(), 12);
    QVERIFY(modbus.contains("modbusClient"));
    // The exact key list, in sorted order as QJsonObject returns it; a property that starts to be
    // saved makes this fail.
    QCOMPARE(json.keys(),
             QStringList({ "@type", "modbus", "objectName", "parameters", "readyRequirement" }));

    // Loading: the client first (it carries its id), then the device by its type name.
    zel::JsonContext reader(&m_fixture.factories);
    std::unique_ptr<QObject> client(
        reader.constructFromJson(QStringLiteral("zel::ModbusTcpClient"), clientJson, nullptr));
    QVERIFY(client);
    std::unique_ptr<QObject> loaded(reader.constructFromJson(QString(), json, nullptr));
    QVERIFY(loaded);
    QCOMPARE(loaded->metaObject()->className(), device->metaObject()->className());
    // The cast is sound because the class names were just found equal.
    auto *loadedDevice = static_cast<Device *>(loaded.get());
    QCOMPARE(loadedDevice->objectName(), QStringLiteral("unit"));
    QCOMPARE(loadedDevice->readyRequirement(), Device::Required);
    QCOMPARE(nodeOf(loaded.get())->nodeId(), 12);
    // Waits because the reference may be resolved only after the load returns.
    QTRY_COMPARE(static_cast<QObject *>(nodeOf(loaded.get())->modbusClient()), client.get());
    QCOMPARE(loadedDevice->parm(p->objectName(), false)->name(), QStringLiteral("first"));
    // Detaches the node while both objects still exist.
    nodeOf(loaded.get())->setModbusClient(nullptr);
}

void tst_DriverFrame::badJson_data()
{
    QTest::addColumn<QString>("modbus");
    QTest::newRow("missing") << "";
    QTest::newRow("not an object") << "\"node 5\"";
    QTest::newRow("array") << "[1, 2]";
    QTest::newRow("nodeId a text") << "{\"nodeId\": \"five\"}";
    QTest::newRow("client a text") << "{\"modbusClient\": \"nowhere\"}";
}

void tst_DriverFrame::badJson()
{
    QFETCH(QString, modbus);
    for (const DriverKind &d : Drivers) {
        std::unique_ptr<Device> device(make(QString::fromLatin1(d.type)));
        // Neither the default 1 nor a value from the rows, so the check below can tell an ignored
        // input from a reset node.
        nodeOf(device.get())->setNodeId(3);
        const QStringList keys = device->parmKeys();
        QJsonObject json {
            { "objectName", "x" },
            { "parameters", QJsonObject { { "NOT_A_PARAMETER", QJsonObject { { "name", "n" } } } } }
        };
        // Wrapped in an object because QJsonDocument parses only an object or an array at the top
        // level, and a bare text such as "node 5" would be lost. The row "missing" adds no modbus
        // key.
        if (!modbus.isEmpty())
            json.insert("modbus",
                        QJsonDocument::fromJson(QStringLiteral("{\"m\": %1}").arg(modbus).toUtf8())
                            .object()
                            .value("m"));
        zel::JsonContext reader(&m_fixture.factories);
        reader.fromJson(device.get(), json);
        // The name still arrives, so a bad modbus entry does not stop the rest of the load.
        QCOMPARE(device->objectName(), QStringLiteral("x"));
        QCOMPARE(nodeOf(device.get())->nodeId(), 3);
        QVERIFY(!nodeOf(device.get())->modbusClient());
        // The unknown parameter in the JSON is not created.
        QCOMPARE(device->parmKeys(), keys);
    }
}

void tst_DriverFrame::readyTransitionsRereadEverything()
{
    itest::Rig<zel::Watlow> rig(m_peer);
    for (Parameter *p : rig.device.constructedParameters())
        p->setName(p->objectName());
    // Slow polling: the reads seen are the ones each transition queues.
    rig.link.client.autoPoller()->setInterval(100000);
    QSignalSpy ready(&rig.device, &Device::readyChanged);
    // The connection comes first, so setting the client is the one step that makes the device
    // ready, and it does so at once.
    QVERIFY(rig.link.connectTo(m_peer.port()));
    rig.device.modbus()->setModbusClient(&rig.link.client);
    QVERIFY(rig.device.ready());
    QCOMPARE(ready.size(), 1);
    QCOMPARE(rig.device.autoPoller(), rig.link.client.autoPoller());
    QTRY_COMPARE(m_peer.requestCount(), 4);
    QStringList log = itest::requestLog(m_peer);
    // The order of the reads is left open. "3@360+2" means function 3 from address 360 for two
    // registers; it sorts last because this compares text.
    log.sort();
    QCOMPARE(log, QStringList({ "3@2360+2", "3@2640+2", "3@2642+2", "3@360+2" }));
    for (Parameter *p : rig.device.constructedParameters())
        QTRY_COMPARE(p->raw().toDouble(), 1.0);

    // Losing the client is a transition too, and the next connection re-arms the polled-once
    // parameters, so the next poll reads them again.
    QVERIFY(rig.settle());
    QVERIFY(!rig.parm("SETPOINT")->polled());
    rig.link.client.autoPoller()->setInterval(20);
    rig.device.modbus()->setModbusClient(nullptr);
    QVERIFY(!rig.device.ready());
    QCOMPARE(ready.size(), 2);
    rig.device.modbus()->setModbusClient(&rig.link.client);
    QCOMPARE(ready.size(), 3);
    QTRY_VERIFY(itest::requestLog(m_peer).contains("3@2640+2"));
    QTRY_VERIFY(itest::requestLog(m_peer).contains("3@2360+2"));
    QTRY_VERIFY(!rig.parm("SETPOINT")->polled());
    // Ends the reading and waits for the calls still open, so none is left when the rig is
    // destroyed.
    rig.device.setReadyRequirement(Device::Disabled);
    QTRY_COMPARE(rig.device.callsInFlight(), 0);
}

void tst_DriverFrame::polledOnceParametersStopAfterAGoodRead()
{
    itest::Rig<zel::Watlow> rig(m_peer);
    for (Parameter *p : rig.device.constructedParameters())
        p->setName(p->objectName());
    rig.link.client.autoPoller()->setInterval(20);
    QVERIFY(rig.connect());
    // SETPOINT and CONTROL_MODE are read once; the poll goes on without them.
    QTRY_VERIFY(!rig.parm("SETPOINT")->polled());
    QTRY_VERIFY(!rig.parm("CONTROL_MODE")->polled());
    // A read still under way would otherwise land in the freshly cleared log and look like a
    // repeated poll.
    QTRY_COMPARE(rig.device.callsInFlight(), 0);
    m_peer.clearRequests();
    QTRY_VERIFY(itest::requestLog(m_peer).count("3@360+2") >= 3);
    const QStringList log = itest::requestLog(m_peer);
    QCOMPARE(log.count("3@2640+2"), 0);
    QCOMPARE(log.count("3@2360+2"), 0);
    // One less than for address 360, because the log may be taken in the middle of a round.
    QVERIFY(log.count("3@2642+2") >= 2);

    // A write of the set point reads it once more.
    m_peer.clearRequests();
    rig.parm("SETPOINT")->assignRaw(2.5, Parameter::WfSync);
    QTRY_VERIFY(itest::requestLog(m_peer).contains("3@2640+2"));
    // 2.5 is 0x40200000 as a float; low word first that makes 0 and 0x4020, which is 16416. The
    // count shows that it was written once.
    QCOMPARE(itest::requestLog(m_peer).count("16@2640=0,16416"), 1);
    QTRY_VERIFY(!rig.parm("SETPOINT")->polled());
    rig.device.setReadyRequirement(Device::Disabled);
    QTRY_COMPARE(rig.device.callsInFlight(), 0);
}

void tst_DriverFrame::timedOutPollKeepsPolledOnceDue()
{
    itest::Rig<zel::Watlow> rig(m_peer);
    Parameter *setpoint = rig.parm("SETPOINT");
    setpoint->setName(QStringLiteral("sp"));
    rig.link.client.setTimeoutDelay(0.3);
    rig.link.client.autoPoller()->setInterval(50);
    // More than the driver can send in this test, so the peer stays silent until it is told to
    // answer.
    m_peer.setSilentRequests(1000);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("I/O Error: .*Timeout"));
    QVERIFY(rig.link.connectTo(m_peer.port()));
    rig.device.modbus()->setModbusClient(&rig.link.client);
    // Waits until the peer has swallowed one request for the set point; answering any earlier
    // would let the first read succeed.
    QTRY_VERIFY_WITH_TIMEOUT(itest::requestLog(m_peer).count("3@2640+2") >= 1, 10000);
    // The read times out: empty raw value, and the set point is asked for again.
    m_peer.setSilentRequests(0);
    QTRY_COMPARE_WITH_TIMEOUT(setpoint->raw().toDouble(), 1.0, 10000);
    QVERIFY(itest::requestLog(m_peer).count("3@2640+2") >= 2);
    // Only the good read takes it out of the poll; the timed-out one did not.
    QTRY_VERIFY(!setpoint->polled());
    QTRY_COMPARE(rig.device.callsInFlight(), 0);
}

// Runs with a QCoreApplication, which gives the sockets and timers their event loop without
// needing a display.
QTEST_GUILESS_MAIN(tst_DriverFrame)
#include "tst_driverframe.moc"

/*
 * Checks the Awt420 driver against a simulated Modbus TCP peer that serves a handful of input
 * registers. One peer runs for the whole class; before each test function or data row its
 * registers are rebuilt and its request log emptied, so an expected log holds only that run's
 * traffic. Each test builds its own Rig on the peer, and most then connect it, trigger reads or
 * writes, and compare raw values, error texts or the requests that arrived.
 */
#include "../instrumenttestsupport.h"

#include "zel/core/io/bulkiotrait.h"
#include "zel/core/param/enumcomponent.h"
#include "zel/drivers/abb/awt420.h"
#include "zel/serialize/jsoncontext.h"

#include <QtTest/QtTest>

using itest::ModbusPeer;
using zel::Awt420;
using zel::Parameter;

namespace {

// The transmitter's input registers: the four values at 0-7 and the module types at 3012 and
// 3016 only, so a read that spanned 3013-3015 would be answered with exception 02.
void simulateAwt420(ModbusPeer &peer)
{
    // The image is cleared first and rebuilt in full, so register 3016, removed by
    // failedBlockKeepsTheOthers(), is back for the tests after it.
    peer.clearImage();
    // A float fills two registers, which puts the values at 0-1, 2-3, 4-5 and 6-7. All four
    // numbers are exact in binary, so they compare as doubles without rounding.
    peer.setFloat(ModbusPeer::InputRegisters, 0, 20.0f, ModbusPeer::HighWordFirst);
    peer.setFloat(ModbusPeer::InputRegisters, 2, 8.5f, ModbusPeer::HighWordFirst);
    peer.setFloat(ModbusPeer::InputRegisters, 4, -1.25f, ModbusPeer::HighWordFirst);
    peer.setFloat(ModbusPeer::InputRegisters, 6, 0.75f, ModbusPeer::HighWordFirst);
    peer.setValue(ModbusPeer::InputRegisters, 3012, 42);
    peer.setValue(ModbusPeer::InputRegisters, 3016, 255);
}

// Keeps the order of the names, so a test can hand over an unsorted list and see how the driver
// orders its requests.
QList<Parameter *> byNames(Awt420 &device, const QStringList &names)
{
    QList<Parameter *> params;
    for (const QString &name : names)
        params.append(device.parm(name, false));
    return params;
}

} // namespace

class tst_Awt420 : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() once and init() before each test function, and again before each
    // data row.
    void initTestCase();
    void init();

    void table();
    void bulkReads_data();
    void bulkReads();
    void failedBlockKeepsTheOthers();
    void writesAreRefused();
    void withoutClient();
    void pollsAfterConnecting();
    void json();

private:
    ModbusPeer m_peer;
};

void tst_Awt420::initTestCase()
{
    QString error;
    QVERIFY2(m_peer.startTcp(&error), qPrintable(error));
}

void tst_Awt420::init()
{
    simulateAwt420(m_peer);
    m_peer.clearRequests();
}

void tst_Awt420::table()
{
    itest::Rig<Awt420> rig(m_peer);
    QCOMPARE(rig.device.parmKeys(),
             QStringList({ "S1_MODULE_TYPE", "S1_PRIMARY_VALUE", "S1_SECONDARY_VALUE",
                           "S2_MODULE_TYPE", "S2_PRIMARY_VALUE", "S2_SECONDARY_VALUE" }));
    for (Parameter *p : rig.device.constructedParameters()) {
        QCOMPARE(p->groupId(), 2);
        QVERIFY(!p->writable());
        const bool moduleType = p->objectName().endsWith(QLatin1String("MODULE_TYPE"));
        // With false, a parameter without an enum component is expected to give null, so the
        // pointer itself tells the module types from the plain values.
        auto *e = qobject_cast<zel::EnumComponent *>(
            p->getOrCreateComponent(Parameter::CID_Enum, false));
        QCOMPARE(e != nullptr, moduleType);
        if (e)
            QCOMPARE(QByteArray(e->metaEnum().name()), QByteArray("SensorType"));
    }
    // qobject_cast to an interface goes through qt_metacast with the interface id, so both the
    // class name and the id string must resolve. The cast must also reach the same subobject as
    // static_cast.
    QVERIFY(rig.device.qt_metacast("BulkIoTrait"));
    QVERIFY(rig.device.qt_metacast("zel.BulkIoTrait"));
    QCOMPARE(qobject_cast<zel::BulkIoTrait *>(&rig.device),
             static_cast<zel::BulkIoTrait *>(&rig.device));
    const QMetaEnum sensorType = QMetaEnum::fromType<Awt420::SensorType>();
    QCOMPARE(sensorType.keyToValue("ST_RDO"), 42);
    QCOMPARE(sensorType.keyToValue("ST_None"), 255);
    // keyToValue() gives -1 for an unknown key, so 0 shows that the key exists.
    QCOMPARE(sensorType.keyToValue("ST_Unrecognized"), 0);
    QCOMPARE(sensorType.keyCount(), 6);
}

void tst_Awt420::bulkReads_data()
{
    // A request reads as function@address+count: "4@6+2" is function 4 (read input registers) from
    // address 6 for 2 registers, which is one float.
    QTest::addColumn<QStringList>("due");
    QTest::addColumn<QStringList>("requests");
    QTest::newRow("all six: three requests")
        << QStringList { "S2_MODULE_TYPE",   "S1_PRIMARY_VALUE",   "S1_SECONDARY_VALUE",
                         "S2_PRIMARY_VALUE", "S2_SECONDARY_VALUE", "S1_MODULE_TYPE" }
        << QStringList { "4@0+8", "4@3012+1", "4@3016+1" };
    QTest::newRow("only S2 secondary")
        << QStringList { "S2_SECONDARY_VALUE" } << QStringList { "4@6+2" };
    // Registers 2-3 between the two floats are readable, yet the driver is expected to send two
    // requests rather than read across values that are not due.
    QTest::newRow("gap between values") << QStringList { "S1_PRIMARY_VALUE", "S2_PRIMARY_VALUE" }
                                        << QStringList { "4@0+2", "4@4+2" };
    QTest::newRow("module types") << QStringList { "S1_MODULE_TYPE", "S2_MODULE_TYPE" }
                                  << QStringList { "4@3012+1", "4@3016+1" };
}

void tst_Awt420::bulkReads()
{
    QFETCH(QStringList, due);
    QFETCH(QStringList, requests);
    itest::Rig<Awt420> rig(m_peer);
    QVERIFY(rig.connect());
    itest::Collector collector;
    const QList<Parameter *> params = byNames(rig.device, due);
    rig.device.readRawBulk(params, 2, &collector, {});
    // One result without error text covers the whole bulk read, however many requests it took.
    QTRY_COMPARE(collector.results, QStringList { QString() });
    QCOMPARE(itest::requestLog(m_peer), requests);

    const QHash<QString, double> expected {
        { "S1_PRIMARY_VALUE", 20.0 },  { "S1_SECONDARY_VALUE", 8.5 },
        { "S2_PRIMARY_VALUE", -1.25 }, { "S2_SECONDARY_VALUE", 0.75 },
        { "S1_MODULE_TYPE", 42 },      { "S2_MODULE_TYPE", 255 }
    };
    for (Parameter *p : params)
        QCOMPARE(p->raw().toDouble(), expected.value(p->objectName()));
    // Rows that ask for S1_MODULE_TYPE must ask for S2_MODULE_TYPE too, since both are checked
    // here.
    if (due.contains("S1_MODULE_TYPE")) {
        const QMetaEnum sensorType = QMetaEnum::fromType<Awt420::SensorType>();
        QCOMPARE(sensorType.valueToKey(rig.parm("S1_MODULE_TYPE")->raw().toInt()), "ST_RDO");
        QCOMPARE(sensorType.valueToKey(rig.parm("S2_MODULE_TYPE")->raw().toInt()), "ST_None");
    }
}

void tst_Awt420::failedBlockKeepsTheOthers()
{
    m_peer.removeValue(ModbusPeer::InputRegisters, 3016);
    itest::Rig<Awt420> rig(m_peer);
    QVERIFY(rig.connect());
    itest::Collector collector;
    const QList<Parameter *> params = rig.device.constructedParameters();
    // Through the single read, which the frame turns into a bulk read of one.
    rig.device.readRaw(rig.parm("S2_MODULE_TYPE"), &collector, {});
    // All six parameters need three blocks, of which only 3016 fails; the bulk read still reports
    // once, which makes two results together with the single read.
    rig.device.readRawBulk(params, 2, &collector, {});
    QTRY_COMPARE(collector.results.size(), 2);
    for (const QString &result : collector.results) {
        QVERIFY2(result.startsWith(QLatin1String("Param: ")), qPrintable(result));
        QVERIFY2(result.contains(QLatin1String("Error: ")), qPrintable(result));
    }
    // The failed parameter stays without a value, while the blocks before it have delivered
    // theirs.
    QVERIFY(!rig.parm("S2_MODULE_TYPE")->raw().isValid());
    QCOMPARE(rig.parm("S1_PRIMARY_VALUE")->raw().toDouble(), 20.0);
    QCOMPARE(rig.parm("S1_MODULE_TYPE")->raw().toInt(), 42);
}

void tst_Awt420::writesAreRefused()
{
    itest::Rig<Awt420> rig(m_peer);
    QVERIFY(rig.connect());
    for (Parameter *p : rig.device.constructedParameters())
        QCOMPARE(itest::writeNow(&rig.device, p, 1.0),
                 QStringLiteral("write not supported: read-only instrument"));
    // Gives a request that was queued by mistake the chance to go out before the count is checked.
    QCoreApplication::processEvents();
    QCOMPARE(m_peer.requestCount(), 0);
}

void tst_Awt420::withoutClient()
{
    // The rig is left unconnected on purpose: the read must fail at once with the node's own error
    // and send nothing.
    itest::Rig<Awt420> rig(m_peer);
    QVERIFY(!rig.device.ready());
    QVERIFY(!rig.device.autoPoller());
    const QString error = itest::readNow(&rig.device, rig.parm("S1_PRIMARY_VALUE"));
    QVERIFY2(error.contains(QLatin1String("[modbusnode] bus not configured")), qPrintable(error));
    QCOMPARE(m_peer.requestCount(), 0);
}

void tst_Awt420::pollsAfterConnecting()
{
    itest::Rig<Awt420> rig(m_peer);
    for (Parameter *p : rig.device.constructedParameters())
        p->setName(p->objectName());
    // The spy has to exist before the client is set, because the device is expected to be ready as
    // soon as setModbusClient() returns.
    QSignalSpy ready(&rig.device, &zel::Device::readyChanged);
    QVERIFY(rig.link.connectTo(m_peer.port()));
    rig.device.modbus()->setModbusClient(&rig.link.client);
    QVERIFY(rig.device.ready());
    QVERIFY(ready.size() >= 1);
    QCOMPARE(rig.device.autoPoller(), rig.link.client.autoPoller());
    // No read is started by the test; these values can only arrive through the client's
    // auto-poller.
    QTRY_COMPARE(rig.parm("S2_MODULE_TYPE")->raw().toInt(), 255);
    QTRY_COMPARE(rig.parm("S2_SECONDARY_VALUE")->raw().toDouble(), 0.75);
    // At most three requests per poll, and never one across 3013-3015.
    for (const QString &request : itest::requestLog(m_peer))
        QVERIFY2(QStringList({ "4@0+8", "4@3012+1", "4@3016+1", "4@0+2", "4@2+2", "4@4+2", "4@6+2",
                               "4@0+4", "4@2+4", "4@4+4", "4@0+6", "4@2+6" })
                     .contains(request),
                 qPrintable(request));
}

void tst_Awt420::json()
{
    itest::Rig<Awt420> rig(m_peer);
    rig.device.modbus()->setNodeId(2);
    zel::JsonContext writer(&rig.link.fixture.factories);
    const QJsonObject json = writer.toJson(&rig.device).toObject();
    QCOMPARE(json.value("@type").toString(), QStringLiteral("zel::Awt420"));
    QCOMPARE(json.value("modbus").toObject().value("nodeId").toInt(), 2);
}

QTEST_GUILESS_MAIN(tst_Awt420)
#include "tst_awt420.moc"

/*
 * Tests the Watlow and WatlowLegacy drivers through a rig that links a device to a Modbus TCP
 * peer, comparing raw values with the peer's registers and its request log. Values are 32-bit
 * floats spread over two holding registers, low word first. The peer is shared by the tests, so
 * init() empties its image and log, disarms leftover faults and puts zeros at the addresses the
 * drivers use. A test may then overwrite registers or arm a fault, and checks the outcome of a
 * read or write through a collector or the readNow() and writeNow() helpers.
 */
#include "../drivertablesupport.h"

#include "zel/core/control/controller.h"
#include "zel/drivers/watlow/watlow.h"
#include "zel/serialize/jsoncontext.h"

#include <QtTest/QtTest>

#include <cmath>
#include <limits>

using itest::ModbusPeer;
using zel::Parameter;
using zel::Watlow;
using zel::WatlowLegacy;

namespace {

// A Watlow whose parameters a test can take out of the device, to delete one mid-read.
class TestWatlow : public Watlow
{
public:
    using Watlow::Watlow;
    // Removes the entry from the device's table and leaves the parameter to the caller to delete;
    // with a plain delete the table would keep an entry for a parameter that is gone.
    Parameter *take(const QString &name) { return m_parameters.take(name); }
};

} // namespace

class tst_Watlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void tableAndController();
    void reads_data();
    void reads();
    void writes_data();
    void writes();
    void readOnlyParameterQueuesNoWrite();
    void failedReads_data();
    void failedReads();
    void replyAfterParameterDeleted();
    void controllerIsNotStoredAndSurvivesLoading();
    void legacy();

private:
    ModbusPeer m_peer;
};

void tst_Watlow::initTestCase()
{
    QString error;
    QVERIFY2(m_peer.startTcp(&error), qPrintable(error));
}

void tst_Watlow::init()
{
    // Goes before the loop below, which fills the image again.
    m_peer.clearImage();
    m_peer.clearRequests();
    // failedReads() arms these two faults, and one that was not used up would hit the first
    // request of the next test.
    m_peer.setSilentRequests(0);
    m_peer.setCloseOnNextRequest(false);
    // A read that touches a register without a value is answered with an exception, so the
    // addresses get 0.0 as a valid default. 2160 is the set point of the legacy driver.
    for (int address : { 360, 2640, 2642, 2360, 2160 })
        m_peer.setFloat(ModbusPeer::HoldingRegisters, address, 0.0f, ModbusPeer::LowWordFirst);
}

void tst_Watlow::tableAndController()
{
    itest::Rig<Watlow> rig(m_peer);
    Watlow &w = rig.device;
    QCOMPARE(w.parmKeys(),
             QStringList({ "CONTROL_MODE", "MANUAL_POWER", "SETPOINT", "TEMPERATURE" }));
    struct Row
    {
        const char *name;
        int paramId;
        bool writable;
        bool polledOnce;
    };
    // The ids follow the order of this table, not the alphabetical order of parmKeys(). Only the
    // set point and the control mode are polled once.
    for (const Row &row :
         { Row { "TEMPERATURE", 0, false, false }, Row { "SETPOINT", 1, true, true },
           Row { "MANUAL_POWER", 2, true, false }, Row { "CONTROL_MODE", 3, true, true } }) {
        Parameter *p = rig.parm(row.name);
        QVERIFY2(p, row.name);
        QCOMPARE(p->paramId(), row.paramId);
        QCOMPARE(p->groupId(), 0);
        QCOMPARE(p->writable(), row.writable);
        QCOMPARE(p->polledOnce(), row.polledOnce);
    }
    // The controller works on the device's own parameters and has no output parameter.
    QCOMPARE(w.controller()->input(), rig.parm("TEMPERATURE"));
    QCOMPARE(w.controller()->setpoint(), rig.parm("SETPOINT"));
    QVERIFY(!w.controller()->output());
    QCOMPARE(w.controller()->storeFlags(), zel::Controller::StoreFlags(zel::Controller::StoreNone));
}

void tst_Watlow::reads_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("address");
    QTest::addColumn<QList<int>>("registers");
    QTest::addColumn<double>("raw");

    // 100.0 is 0x42C80000 as a float, so the first register holds 0x0000 and the second 0x42C8.
    QTest::newRow("100.0, low word first")
        << "TEMPERATURE" << 360 << QList<int> { 0x0000, 0x42C8 } << 100.0;
    QTest::newRow("setpoint 25.5") << "SETPOINT" << 2640 << QList<int> { 0x0000, 0x41CC } << 25.5;
    QTest::newRow("negative power")
        << "MANUAL_POWER" << 2642 << QList<int> { 0x0000, 0xC120 } << -10.0;
    QTest::newRow("control mode") << "CONTROL_MODE" << 2360 << QList<int> { 0x0000, 0x4040 } << 3.0;
}

void tst_Watlow::reads()
{
    QFETCH(QString, name);
    QFETCH(int, address);
    QFETCH(QList<int>, registers);
    QFETCH(double, raw);
    m_peer.setValues(ModbusPeer::HoldingRegisters, address,
                     { quint16(registers[0]), quint16(registers[1]) });
    itest::Rig<Watlow> rig(m_peer);
    QVERIFY(rig.connect());
    Parameter *p = rig.device.parm(name, false);
    QCOMPARE(itest::readNow(&rig.device, p), QString());
    // One request fetches both registers; two single reads could combine halves of different
    // values.
    QCOMPARE(itest::requestLog(m_peer), QStringList(QStringLiteral("3@%1+2").arg(address)));
    QCOMPARE(p->raw().toDouble(), raw);
}

void tst_Watlow::writes_data()
{
    itest::addWriteColumns();
    // 25.5 is 0x41CC0000, sent as 0 and then 0x41CC = 16844.
    itest::addWriteRow("setpoint 25.5", "SETPOINT", 25.5, "", { "16@2640=0,16844" });
    itest::addWriteRow("manual power 100", "MANUAL_POWER", 100.0, "", { "16@2642=0,17096" });
    // The mode is given as an integer but travels as the float 3.0, 0x40400000, so the second
    // register is 0x4040 = 16448.
    itest::addWriteRow("control mode", "CONTROL_MODE", 3, "", { "16@2360=0,16448" });
    itest::addRefusedWriteRows("SETPOINT", "warm");
    // A finite double, but above the float maximum of about 3.4e38, so it cannot be sent as a
    // float.
    itest::addWriteRow("beyond float", "SETPOINT", 1e39, "write refused", {});
    itest::addWriteRow("empty", "SETPOINT", QVariant(), "write refused", {});
}

void tst_Watlow::writes()
{
    itest::checkWrite<Watlow>(m_peer);
}

void tst_Watlow::readOnlyParameterQueuesNoWrite()
{
    itest::Rig<Watlow> rig(m_peer);
    QVERIFY(rig.connect());
    // The exact comparison below covers this one: a write for it sent ahead of the set point's
    // would add an entry to the log, and the lists would differ.
    rig.parm("TEMPERATURE")->assignRaw(50.0, Parameter::WfSync);
    rig.parm("SETPOINT")->assignRaw(25.5, Parameter::WfSync);
    // The set point's write is the proof that the poller ran its write cycle.
    QTRY_COMPARE(itest::requestLog(m_peer), QStringList { "16@2640=0,16844" });
}

void tst_Watlow::failedReads_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");
    QTest::newRow("exception") << "exception"
                               << "exception 2";
    QTest::newRow("timeout") << "silent"
                             << "Timeout";
    QTest::newRow("dropped connection") << "close"
                                        << "";
}

void tst_Watlow::failedReads()
{
    QFETCH(QString, fault);
    QFETCH(QString, error);
    itest::Rig<Watlow> rig(m_peer);
    QVERIFY(rig.connect());
    // The client's own ticks are stopped, so the timeout case advances when the test ticks it by
    // hand and not with the clock.
    rig.link.client.setTimeoutDelay(0.3);
    ttest::stopTicks(rig.link.client);
    Parameter *p = rig.parm("SETPOINT");
    // A good read comes first, so the parameter holds a valid 0.0 that the failing read has to
    // clear. The fault is armed only afterwards, or it would hit this read.
    QCOMPARE(itest::readNow(&rig.device, p), QString());
    QCOMPARE(p->raw().toDouble(), 0.0);
    QVERIFY(p->raw().isValid());

    if (fault == QLatin1String("exception"))
        m_peer.removeValue(ModbusPeer::HoldingRegisters, 2641);
    else if (fault == QLatin1String("silent"))
        m_peer.setSilentRequests(1);
    else
        m_peer.setCloseOnNextRequest(true);
    itest::Collector collector;
    rig.device.readRaw(p, &collector, {});
    // The good read was request 1. Waiting for request 2 makes sure that the peer has the failing
    // one before the ticks below run its timeout.
    QTRY_COMPARE(m_peer.requestCount(), 2);
    if (fault == QLatin1String("silent"))
        ttest::tick(rig.link.client, 4);
    QTRY_COMPARE(collector.results.size(), 1);
    QVERIFY2(!collector.results.first().isEmpty(), "a failed read reports an error");
    QVERIFY2(collector.results.first().contains(error, Qt::CaseInsensitive),
             qPrintable(collector.results.first()));
    // Empty, never 0: the set point is not known.
    QVERIFY(!p->raw().isValid());
    // A polled-once parameter without a valid value stays due.
    QVERIFY(p->polledOnce());
}

void tst_Watlow::replyAfterParameterDeleted()
{
    itest::Rig<TestWatlow> rig(m_peer);
    QVERIFY(rig.connect());
    // From here on the test owns the parameter.
    Parameter *p = rig.device.take(QStringLiteral("MANUAL_POWER"));
    itest::Collector collector;
    rig.device.readRaw(p, &collector, {});
    // The reply can only come in through the event loop, so the parameter is gone before it.
    delete p;
    // The request had already been issued and the peer still answers it, so the caller must get
    // its one result, an error, without the reply being stored in the deleted parameter.
    QTRY_COMPARE(collector.results, QStringList { "Parameter disappeared" });
    QCOMPARE(itest::requestLog(m_peer), QStringList { "3@2642+2" });
}

void tst_Watlow::controllerIsNotStoredAndSurvivesLoading()
{
    itest::Rig<Watlow> rig(m_peer);
    // A number set on purpose, to show that the Modbus settings are stored and loaded even though
    // the controller is left out.
    rig.device.modbus()->setNodeId(7);
    zel::JsonContext writer(&rig.link.fixture.factories);
    const QJsonObject json = writer.toJson(&rig.device).toObject();
    QCOMPARE(json.value("@type").toString(), QStringLiteral("zel::Watlow"));
    QVERIFY(!json.contains("controller"));
    QCOMPARE(json.value("modbus").toObject().value("nodeId").toInt(), 7);

    Watlow loaded(nullptr, &rig.link.fixture.context);
    zel::JsonContext reader(&rig.link.fixture.factories);
    reader.fromJson(&loaded, json);
    QCOMPARE(loaded.modbus()->nodeId(), 7);
    // The loaded device has to keep the controller links made at its construction, and they must
    // point to its own parameters, not to those of the device that was saved.
    QCOMPARE(loaded.controller()->input(), loaded.parm(QStringLiteral("TEMPERATURE"), false));
    QCOMPARE(loaded.controller()->setpoint(), loaded.parm(QStringLiteral("SETPOINT"), false));
}

void tst_Watlow::legacy()
{
    // 80.5 and 21.25 have exact float representations, so they can be compared with the double
    // literals below.
    m_peer.setFloat(ModbusPeer::HoldingRegisters, 2160, 80.5f, ModbusPeer::LowWordFirst);
    m_peer.setFloat(ModbusPeer::HoldingRegisters, 360, 21.25f, ModbusPeer::LowWordFirst);
    itest::Rig<WatlowLegacy> rig(m_peer);
    QCOMPARE(rig.device.parmKeys(), QStringList({ "SETPOINT", "TEMPERATURE" }));
    // Unlike in Watlow, where the set point is polled once. The legacy table also has just two
    // parameters, with the set point at 2160 instead of 2640 and the temperature at the same 360.
    QVERIFY(!rig.parm("SETPOINT")->polledOnce());
    QVERIFY(rig.parm("SETPOINT")->writable());
    QVERIFY(!rig.parm("TEMPERATURE")->writable());
    QVERIFY(rig.connect());
    QCOMPARE(itest::readNow(&rig.device, rig.parm("SETPOINT")), QString());
    QCOMPARE(itest::readNow(&rig.device, rig.parm("TEMPERATURE")), QString());
    QCOMPARE(itest::requestLog(m_peer), QStringList({ "3@2160+2", "3@360+2" }));
    QCOMPARE(rig.parm("SETPOINT")->raw().toDouble(), 80.5);
    QCOMPARE(rig.parm("TEMPERATURE")->raw().toDouble(), 21.25);

    // Drops the two reads from the log, so that the comparison after the write sees the write
    // alone.
    m_peer.clearRequests();
    QCOMPARE(itest::writeNow(&rig.device, rig.parm("SETPOINT"), 25.5), QString());
    QCOMPARE(itest::requestLog(m_peer), QStringList { "16@2160=0,16844" });
    QCOMPARE(m_peer.floatValue(ModbusPeer::HoldingRegisters, 2160, ModbusPeer::LowWordFirst),
             25.5f);
    QVERIFY(itest::writeNow(&rig.device, rig.parm("SETPOINT"), std::nan(""))
                .startsWith("write refused"));

    // The stored type name must be that of the legacy class, since it is what tells the two
    // drivers apart in the JSON.
    zel::JsonContext writer(&rig.link.fixture.factories);
    QCOMPARE(writer.toJson(&rig.device).toObject().value("@type").toString(),
             QStringLiteral("zel::WatlowLegacy"));
}

QTEST_GUILESS_MAIN(tst_Watlow)
#include "tst_watlow.moc"

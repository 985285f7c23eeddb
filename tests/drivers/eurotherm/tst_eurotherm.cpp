/*
 * Runs a Eurotherm controller against a Modbus simulator over TCP, checking its three parameters,
 * the requests on the wire and auto-detection. The simulator is shared by the tests, and init()
 * gives it known registers and an empty log before each one. The tests mostly use a Rig, which
 * comes unconnected until connect() is called; the one that deletes its device in mid-detection
 * builds link and device by hand. The shared tables supply the refused writes and the common
 * detection rows.
 */
#include "../drivertablesupport.h"

#include "zel/drivers/eurotherm/eurotherm.h"
#include "zel/serialize/jsoncontext.h"

#include <QtTest/QtTest>

#include <cmath>

using itest::ModbusPeer;
using zel::Eurotherm;
using zel::Parameter;

class tst_Eurotherm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void table();
    void reads_data();
    void reads();
    void writes_data();
    void writes();
    void readOnlyParametersQueueNoWrite();
    void alwaysReadyWithoutClient();
    void autoDetect_data();
    void autoDetect();
    void autoDetectOfDeletedDevice();
    void json();

private:
    ModbusPeer m_peer;
};

void tst_Eurotherm::initTestCase()
{
    QString error;
    QVERIFY2(m_peer.startTcp(&error), qPrintable(error));
}

void tst_Eurotherm::init()
{
    m_peer.clearImage();
    m_peer.setSilentRequests(0);
    m_peer.setAnswerOnlyRequest(0);
    // The device divides by 100, so these read as 23.45, 100.0 and, with 0xFE0C taken as the
    // unsigned 65036, 650.36.
    m_peer.setValue(ModbusPeer::HoldingRegisters, 1, 2345);
    m_peer.setValue(ModbusPeer::HoldingRegisters, 4, 10000);
    m_peer.setValue(ModbusPeer::HoldingRegisters, 26, 0xFE0C);
    m_peer.clearRequests();
}

void tst_Eurotherm::table()
{
    itest::Rig<Eurotherm> rig(m_peer);
    QCOMPARE(rig.device.parmKeys(), QStringList({ "SETPOINT", "TEMPERATURE", "WORKING_OUTPUT" }));
    QCOMPARE(rig.parm("SETPOINT")->paramId(), 0);
    QCOMPARE(rig.parm("TEMPERATURE")->paramId(), 1);
    QCOMPARE(rig.parm("WORKING_OUTPUT")->paramId(), 2);
    QVERIFY(rig.parm("SETPOINT")->writable());
    QVERIFY(!rig.parm("TEMPERATURE")->writable());
    QVERIFY(!rig.parm("WORKING_OUTPUT")->writable());
    QVERIFY(!rig.device.autoDetected());
}

void tst_Eurotherm::reads_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("request");
    QTest::addColumn<double>("raw");
    QTest::newRow("temperature 23.45") << "TEMPERATURE"
                                       << "3@1+1" << 23.45;
    QTest::newRow("working output 100") << "WORKING_OUTPUT"
                                        << "3@4+1" << 100.0;
    // The register holds what a write of -5.0 sends, yet it reads as 650.36: reads are unsigned
    // while writes accept negative values.
    QTest::newRow("unsigned set point") << "SETPOINT"
                                        << "3@26+1" << 650.36;
}

void tst_Eurotherm::reads()
{
    QFETCH(QString, name);
    QFETCH(QString, request);
    QFETCH(double, raw);
    itest::Rig<Eurotherm> rig(m_peer);
    QVERIFY(rig.connect());
    Parameter *p = rig.device.parm(name, false);
    QCOMPARE(itest::readNow(&rig.device, p), QString());
    QCOMPARE(itest::requestLog(m_peer), QStringList { request });
    QCOMPARE(p->raw().typeId(), QMetaType::Double);
    QCOMPARE(p->raw().toDouble(), raw);
}

void tst_Eurotherm::writes_data()
{
    itest::addWriteColumns();
    // 2545.9 loses its fraction; rounding would have sent 2546.
    itest::addWriteRow("cut, not rounded", "SETPOINT", 25.459, "", { "16@26=2545" });
    // -500 in two's complement is 65536 - 500 = 65036.
    itest::addWriteRow("negative", "SETPOINT", -5.0, "", { "16@26=65036" });
    // The highest value a write can carry, and the upper end of the accepted range.
    itest::addWriteRow("top of the register", "SETPOINT", 655.35, "", { "16@26=65535" });
    // 70000 - 65536 is 4464, a plausible but wrong set point, hence the refusal instead of a wrap.
    itest::addWriteRow("700 would wrap to 44.64", "SETPOINT", 700.0, "write refused", {});
    // -40000 lies under -32768, the lowest signed 16-bit value.
    itest::addWriteRow("below -327.68", "SETPOINT", -400.0, "write refused", {});
    itest::addRefusedWriteRows("SETPOINT", "hot");
}

void tst_Eurotherm::writes()
{
    itest::checkWrite<Eurotherm>(m_peer);
}

void tst_Eurotherm::readOnlyParametersQueueNoWrite()
{
    itest::Rig<Eurotherm> rig(m_peer);
    QVERIFY(rig.connect());
    rig.parm("TEMPERATURE")->assignRaw(50.0, Parameter::WfSync);
    rig.parm("WORKING_OUTPUT")->assignRaw(50.0, Parameter::WfSync);
    // Written last on purpose: a write from either read-only parameter would be logged ahead of it
    // and the comparison could not succeed.
    rig.parm("SETPOINT")->assignRaw(25.0, Parameter::WfSync);
    QTRY_COMPARE(itest::requestLog(m_peer), QStringList { "16@26=2500" });
}

void tst_Eurotherm::alwaysReadyWithoutClient()
{
    itest::Rig<Eurotherm> rig(m_peer);
    QVERIFY(rig.device.ready());
    QVERIFY(!rig.device.autoPoller());
    Parameter *p = rig.parm("TEMPERATURE");
    // Gives the parameter a valid value first, so that the check below shows the failed read
    // clearing it.
    p->setRaw(12.0);
    QCOMPARE(itest::readNow(&rig.device, p), QStringLiteral("[modbusnode] bus not configured"));
    QVERIFY(!p->raw().isValid());
    // The error comes from the node itself; the simulator saw no request.
    QCOMPARE(m_peer.requestCount(), 0);

    // Connecting changes nothing about readiness.
    QSignalSpy ready(&rig.device, &zel::Device::readyChanged);
    QVERIFY(rig.connect());
    QVERIFY(rig.device.ready());
    QCOMPARE(ready.size(), 0);
}

void tst_Eurotherm::autoDetect_data()
{
    itest::addAutoDetectRows();
    // Adds a case between the shared first-probe and fifth-probe rows: detection must stop at the
    // third probe and not send the other two.
    QTest::newRow("third probe answered") << "3" << 3 << true;
}

void tst_Eurotherm::autoDetect()
{
    itest::Rig<Eurotherm> rig(m_peer);
    itest::checkAutoDetect(rig, QStringLiteral("3@1+1"));
    // A failed check inside the helper returns only from the helper, so the failure has to be
    // looked up here before going on.
    if (QTest::currentTestFailed())
        return;

    // A second run reports again, also when the result is unchanged.
    itest::setProbeAnswers(m_peer, QStringLiteral("all"));
    QCOMPARE(itest::runAutoDetect(rig), QList<bool> { true });
}

void tst_Eurotherm::autoDetectOfDeletedDevice()
{
    mtest::TcpLink link;
    QVERIFY(link.connectTo(m_peer.port()));
    // With the client's own ticks stopped, time passes only through ttest::tick, and the probe
    // cannot time out before the device is deleted.
    ttest::stopTicks(link.client);
    link.client.setTimeoutDelay(0.3);
    // A plain pointer, because the device must be deleted while its probe is still open.
    auto *device = new Eurotherm(nullptr, &link.fixture.context);
    device->modbus()->setModbusClient(&link.client);
    QCoreApplication::processEvents();
    m_peer.clearRequests();
    // Far more than the five probes of a detection, so no answer can end the chain early.
    m_peer.setSilentRequests(1000);
    device->startAutoDetect();
    // The first probe must be on the wire before the delete; otherwise the test would not cover a
    // pending request.
    QTRY_COMPARE(m_peer.requestCount(), 1);
    delete device;
    // The probe times out with its device gone: the chain ends there.
    ttest::tick(link.client, 5);
    QCoreApplication::processEvents();
    // Still the one request: a second probe would mean the chain ran on after its device was gone.
    QCOMPARE(m_peer.requestCount(), 1);
}

void tst_Eurotherm::json()
{
    itest::Rig<Eurotherm> rig(m_peer);
    rig.device.setObjectName(QStringLiteral("oven"));
    rig.device.modbus()->setNodeId(4);
    zel::JsonContext writer(&rig.link.fixture.factories);
    const QJsonObject json = writer.toJson(&rig.device).toObject();
    QCOMPARE(json.value("@type").toString(), QStringLiteral("zel::Eurotherm"));
    QVERIFY(!json.contains("autoDetected"));
    // The node id is nested under "modbus", not stored on the device object itself.
    QCOMPARE(json.value("modbus").toObject().value("nodeId").toInt(), 4);
}

QTEST_GUILESS_MAIN(tst_Eurotherm)
#include "tst_eurotherm.moc"

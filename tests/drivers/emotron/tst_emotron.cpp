/*
 * Runs an EmotronDevice against a Modbus simulator over TCP and checks both its values and the
 * exact requests it sends. One simulator serves the whole class: it is started once, and its
 * registers, fault settings and request log are reset before each test. A Rig then joins a new
 * device to it, and tests that need the bus call connect() first. Reads and writes are
 * table-driven, and the log entries name function code, address and either the register count or
 * the value written, as in "3@2001+1" and "16@2101=4751".
 */
#include "../drivertablesupport.h"

#include "zel/drivers/emotron/emotrondevice.h"
#include "zel/serialize/jsoncontext.h"

#include <QtTest/QtTest>

#include <cmath>

using itest::ModbusPeer;
using zel::EmotronDevice;
using zel::Parameter;

class tst_Emotron : public QObject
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
    void disconnectedStaysReadyAndReadsFail();
    void autoDetect_data();
    void autoDetect();
    void json();

private:
    // Shared by the tests, so whatever a test changes here has to be undone in init().
    ModbusPeer m_peer;
};

void tst_Emotron::initTestCase()
{
    QString error;
    QVERIFY2(m_peer.startTcp(&error), qPrintable(error));
}

void tst_Emotron::init()
{
    // The fault settings are reset along with the image, for a detection row such as "never
    // answers" would otherwise silence the tests that follow.
    m_peer.clearImage();
    m_peer.setSilentRequests(0);
    m_peer.setAnswerOnlyRequest(0);
    m_peer.setCloseOnNextRequest(false);
    // The image was just emptied, so the registers the drive uses are put back with 0. The gaps,
    // such as 2007 and 2008, stay out of the image.
    for (int address :
         { 2000, 2001, 2002, 2003, 2004, 2005, 2006, 2009, 2010, 2012, 2100, 2101, 2104, 2105 })
        m_peer.setValue(ModbusPeer::HoldingRegisters, address, 0);
    // Comes last, so that each test's log starts empty.
    m_peer.clearRequests();
}

void tst_Emotron::table()
{
    itest::Rig<EmotronDevice> rig(m_peer);
    const QStringList keys = rig.device.parmKeys();
    QCOMPARE(keys.size(), 14);
    QVERIFY(std::is_sorted(keys.begin(), keys.end()));
    const QStringList writable { "AC_DRIVE_CONTROL", "NETWORK_SETPOINT_FREQUENCY", "PID_SETPOINT",
                                 "TARGET_TORQUE" };
    // Checks both directions: the four listed keys are writable and the other ten are not.
    for (const QString &key : keys)
        QCOMPARE(rig.device.parm(key, false)->writable(), writable.contains(key));
    QCOMPARE(rig.parm("TORQUE_ACTUAL_VALUE")->paramId(), 13);
    QCOMPARE(rig.device.parm(QStringLiteral("FREQUENCY"), true), rig.parm("FREQUENCY"));
    // Looking up an unknown name gives null and adds nothing, which the unchanged count of 14
    // confirms.
    QVERIFY(!rig.device.parm(QStringLiteral("SPEED"), true));
    QCOMPARE(rig.device.parmKeys().size(), 14);
}

void tst_Emotron::reads_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("value");
    QTest::addColumn<double>("raw");
    QTest::newRow("frequency 50.0") << "FREQUENCY" << 2001 << 5000 << 50.0;
    QTest::newRow("motor current 12.3") << "MOTOR_CURRENT" << 2005 << 123 << 12.3;
    // 0x1234 is 4660; even a bit field without a scale arrives as a double.
    QTest::newRow("status as a double") << "AC_DRIVE_STATUS" << 2000 << 0x1234 << 4660.0;
    // Reading takes the register as unsigned: 0xFF83 is 65411, which at a scale of 10 gives
    // 6541.1. Writing -12.5 below produces the same register value, so a negative torque does not
    // read back as written.
    QTest::newRow("unsigned torque") << "TARGET_TORQUE" << 2105 << 0xFF83 << 6541.1;
    QTest::newRow("heatsink") << "HEATSINK_TEMPERATURE" << 2009 << 456 << 45.6;
    QTest::newRow("dc bus") << "DC_BUS_VOLTAGE" << 2010 << 565 << 565.0;
}

void tst_Emotron::reads()
{
    QFETCH(QString, name);
    QFETCH(int, address);
    QFETCH(int, value);
    QFETCH(double, raw);
    // Set before the device connects, so the single read finds it.
    m_peer.setValue(ModbusPeer::HoldingRegisters, address, quint16(value));
    itest::Rig<EmotronDevice> rig(m_peer);
    QVERIFY(rig.connect());
    Parameter *p = rig.device.parm(name, false);
    QCOMPARE(itest::readNow(&rig.device, p), QString());
    QCOMPARE(itest::requestLog(m_peer), QStringList(QStringLiteral("3@%1+1").arg(address)));
    QCOMPARE(p->raw().typeId(), QMetaType::Double);
    QCOMPARE(p->raw().toDouble(), raw);
}

void tst_Emotron::writes_data()
{
    itest::addWriteColumns();
    // Scaled by 100 this is 4751.9, and the fraction is cut, not rounded to 4752.
    itest::addWriteRow("frequency cut", "NETWORK_SETPOINT_FREQUENCY", 47.519, "",
                       { "16@2101=4751" });
    // -12.5 * 10 is -125, sent in two's complement: 65536 - 125 = 65411.
    itest::addWriteRow("negative torque", "TARGET_TORQUE", -12.5, "", { "16@2105=65411" });
    itest::addWriteRow("control word", "AC_DRIVE_CONTROL", 3, "", { "16@2100=3" });
    itest::addWriteRow("pid set point", "PID_SETPOINT", 12.34, "", { "16@2104=1234" });
    // 700 * 100 is 70000, more than the 65535 a register holds. A refused row expects an empty
    // log, so nothing may reach the bus.
    itest::addWriteRow("frequency beyond the register", "NETWORK_SETPOINT_FREQUENCY", 700.0,
                       "write refused", {});
    itest::addWriteRow("control word beyond", "AC_DRIVE_CONTROL", 65536, "write refused", {});
    // Scaled this is -32769, one below the lowest signed 16-bit value.
    itest::addWriteRow("torque below", "TARGET_TORQUE", -3276.9, "write refused", {});
    itest::addRefusedWriteRows("PID_SETPOINT", "fast");
}

void tst_Emotron::writes()
{
    itest::checkWrite<EmotronDevice>(m_peer);
}

void tst_Emotron::readOnlyParametersQueueNoWrite()
{
    itest::Rig<EmotronDevice> rig(m_peer);
    QVERIFY(rig.connect());
    rig.parm("FREQUENCY")->assignRaw(10.0, Parameter::WfSync);
    rig.parm("ERROR_CODE")->assignRaw(1.0, Parameter::WfSync);
    // The writable parameter comes last as a marker: had the two read-only ones queued a write, it
    // would stand before 16@2104=150 and the log would never match.
    rig.parm("PID_SETPOINT")->assignRaw(1.5, Parameter::WfSync);
    QTRY_COMPARE(itest::requestLog(m_peer), QStringList { "16@2104=150" });
}

void tst_Emotron::disconnectedStaysReadyAndReadsFail()
{
    itest::Rig<EmotronDevice> rig(m_peer);
    QVERIFY(rig.connect());
    Parameter *p = rig.parm("FREQUENCY");
    QCOMPARE(itest::readNow(&rig.device, p), QString());
    QVERIFY(p->raw().isValid());
    // Created after connecting, so it counts only changes caused by the lost connection.
    QSignalSpy ready(&rig.device, &zel::Device::readyChanged);
    // Changing the port drops the link; the client notices it later, from the event loop.
    rig.link.connection.setPort(0);
    QTRY_VERIFY(!rig.link.client.connected());
    QVERIFY(rig.device.ready());
    QCOMPARE(ready.size(), 0);
    const QString error = itest::readNow(&rig.device, p);
    QVERIFY2(!error.isEmpty(), "a read of a disconnected drive fails");
    // The failed read also clears the value read before, so no stale frequency is left on display.
    QVERIFY(!p->raw().isValid());
}

void tst_Emotron::autoDetect_data()
{
    itest::addAutoDetectRows();
}

void tst_Emotron::autoDetect()
{
    itest::Rig<EmotronDevice> rig(m_peer);
    // Whatever the answers, the probe is a read of the one register at 2100, repeated up to five
    // times until one is answered.
    itest::checkAutoDetect(rig, QStringLiteral("3@2100+1"));
}

void tst_Emotron::json()
{
    itest::Rig<EmotronDevice> rig(m_peer);
    rig.device.modbus()->setNodeId(9);
    zel::JsonContext writer(&rig.link.fixture.factories);
    const QJsonObject json = writer.toJson(&rig.device).toObject();
    QCOMPARE(json.value("@type").toString(), QStringLiteral("zel::EmotronDevice"));
    // The detection result belongs to the running device and is not stored with the project.
    QVERIFY(!json.contains("autoDetected"));

    EmotronDevice loaded(nullptr, &rig.link.fixture.context);
    zel::JsonContext reader(&rig.link.fixture.factories);
    reader.fromJson(&loaded, json);
    QCOMPARE(loaded.modbus()->nodeId(), 9);
}

QTEST_GUILESS_MAIN(tst_Emotron)
#include "tst_emotron.moc"

/*
 * Drives a Bronkhorst device against a Modbus TCP peer with a simulated instrument behind it, and
 * checks both what goes over the wire and what the device makes of the answers. Each case builds
 * its own rig (device, client and link) on the one shared peer and sets the registers through the
 * model. Most cases then bring the device up, silence its poller, act on a parameter or controller
 * and compare the peer's whole request log with the expected one. That comparison needs a quiet
 * link and an empty log beforehand, which up(), settle() and flush() provide. The last cases cover
 * scripting and JSON.
 */
#include "../instrumenttestsupport.h"

#include "modbuspeer/bronkhorstmodel.h"
#include "zel/core/control/controller.h"
#include "zel/core/param/enumcomponent.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/script/scriptengine.h"
#include "zel/core/units/units.h"
#include "zel/drivers/bronkhorst/bronkhorstdatabase.h"
#include "zel/drivers/bronkhorst/bronkhorstdevice.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/timebase.h"

#include <QJSEngine>
#include <QtTest/QtTest>

#include <memory>

using itest::ModbusPeer;
using zel::BronkhorstDatabase;
using zel::BronkhorstDevice;
using zel::Controller;
using zel::Parameter;
using ztest::BronkhorstModel;

namespace {

using Rig = itest::Rig<BronkhorstDevice>;

// Reads the parameter through the device, as the poller would, and refreshes its value.
QString readNow(Rig &rig, const char *name)
{
    // The true constructs the parameter if the device does not have it yet, so a case can read any
    // key of the catalogue without preparing it.
    Parameter *p = rig.device.parm(QString::fromLatin1(name), true);
    const QString error = itest::readNow(&rig.device, p);
    // Runs after a failed read as well, so that listeners also see the value turn invalid. The
    // error is returned to the caller rather than checked here.
    p->updateValueFromRaw(zel::now());
    return error;
}

// Waits until every reply the client has asked for so far is in: one more request on the same
// client comes after them. Then clears the peer's log.
void flush(Rig &rig)
{
    // Emptying the list first makes the count of 1 below belong to this request and not to an
    // earlier reply.
    rig.link.recorder.done.clear();
    rig.link.node.readRegistersAsync(zel::Modbus::M_RW_WORDS, BronkhorstModel::ControlMode, 1,
                                     rig.link.recorder.callback());
    QTRY_COMPARE(rig.link.recorder.done.size(), 1);
    rig.peer.clearRequests();
}

// Connects the device; after the reads of the first ready state the poller leaves it alone
// (the parameters with the driver flag would otherwise be read in every cycle), but still
// carries its writes.
bool up(Rig &rig)
{
    // A false return makes the calling case stop at its QVERIFY, before it compares a log that
    // means nothing.
    if (!rig.connect())
        return false;
    // Must follow connect(): the first ready state is what reads the parameters with the driver
    // flag, and cases rely on those values, such as the capacity unit and the control mode.
    rig.device.setReadyRequirement(zel::Device::Disabled);
    return rig.settle();
}

} // namespace

// Slots run in the order they are declared, with init() before and cleanup() after each. Rows of a
// _data slot count as separate runs, so every row also gets a fresh model.
class tst_BronkhorstDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void construction();
    void parametersOnDemand();
    void destroyParameter();
    void reads_data();
    void reads();
    void readErrorDeliversEmptyValue();
    void unitFromCapacityUnit();
    void writes_data();
    void writes();
    void refusedWrites_data();
    void refusedWrites();
    void controlModeToController_data();
    void controlModeToController();
    void controllerToControlMode();
    void counterModeAndAccumulator();
    void batchLimit();
    void counterReset();
    void flexiFlow();
    void wink();
    void autoZero();
    void autoZeroErrorLocksAgain();
    void autoZeroTwiceAndDeletedDevice();
    void scriptWrapper();
    void json();

private:
    // Shared by all cases, so faults injected into it and requests logged by it would carry over
    // if init() did not reset them.
    ModbusPeer m_peer;
    // Holds a reference to no case's rig: it works on m_peer alone and lives from init() to
    // cleanup().
    std::unique_ptr<BronkhorstModel> m_model;
};

void tst_BronkhorstDevice::initTestCase()
{
    QString error;
    // Must be up before any case builds a rig, as the rigs connect to this peer.
    QVERIFY2(m_peer.startTcp(&error), qPrintable(error));
    // Loads the embedded catalogue and pins its size, so that a changed table shows up here and
    // not as odd failures further down.
    QCOMPARE(BronkhorstDatabase::count(), 467);
}

void tst_BronkhorstDevice::cleanupTestCase()
{
    m_peer.stop();
}

void tst_BronkhorstDevice::init()
{
    // A case that failed halfway may have left the peer silent or answering with exceptions. Both
    // are cleared before the model and the next device use it.
    m_peer.setSilentRequests(0);
    m_peer.setException(0);
    // A new model gives the registers their starting values again, including the one that
    // autoZeroErrorLocksAgain() removes.
    m_model = std::make_unique<BronkhorstModel>(m_peer);
    m_peer.clearRequests();
}

void tst_BronkhorstDevice::cleanup()
{
    // Destroyed here and not by the assignment in init(), which would build the new model on the
    // peer while the old one still exists.
    m_model.reset();
}

void tst_BronkhorstDevice::construction()
{
    Rig rig(m_peer);
    // The object name of a parameter is its catalogue key. These ten exist from the start because
    // the controller or the couplings use them; others are built when asked for.
    const QStringList expected { "ALARM_INFO",      "COUNTER_LIMIT", "COUNTER_MODE",
                                 "COUNTER_UNIT",    "COUNTER_VALUE", "OP_CAP_UNIT",
                                 "OP_CONTROL_MODE", "OP_FMEASURE",   "OP_FSETPOINT",
                                 "OP_VALVE_OUTPUT" };
    QStringList names;
    for (Parameter *p : rig.device.constructedParameters())
        names.append(p->objectName());
    QCOMPARE(names, expected);
    QCOMPARE(rig.device.parmKeys(), BronkhorstDatabase::paramKeys());
    QCOMPARE(rig.device.defaultParameters(),
             QStringList({ "OP_FSETPOINT", "OP_FMEASURE", "OP_VALVE_OUTPUT" }));

    Controller *c = rig.device.controller();
    // The controller's roles point to the device's own parameters, so the pointers themselves are
    // compared.
    QCOMPARE(c->setpoint(), rig.parm("OP_FSETPOINT"));
    QCOMPARE(c->input(), rig.parm("OP_FMEASURE"));
    QCOMPARE(c->output(), rig.parm("OP_VALVE_OUTPUT"));
    QCOMPARE(c->accumulator(), rig.parm("COUNTER_VALUE"));
    QCOMPARE(c->accumulatorLimit(), rig.parm("COUNTER_LIMIT"));
    QVERIFY(c->batchControlEnabled());
    QCOMPARE(c->state(), Controller::Idle);
    QVERIFY(!rig.device.flexiFlow());
    // Channel controllers exist only while flexiFlow is on, and the lookup gives null otherwise.
    QVERIFY(!rig.device.channelController(1));

    for (const char *name :
         { "ALARM_INFO", "OP_CONTROL_MODE", "COUNTER_MODE", "COUNTER_UNIT", "OP_CAP_UNIT" })
        QVERIFY2(rig.parm(name)->driverFlag(), name);
    QVERIFY(!rig.parm("OP_FMEASURE")->driverFlag());
    // polledOnce follows the record's poll flag, writable its write flag.
    QVERIFY(!rig.parm("OP_FMEASURE")->polledOnce());
    QVERIFY(!rig.parm("OP_FMEASURE")->writable());
    QVERIFY(rig.parm("OP_FSETPOINT")->polledOnce());
    QVERIFY(rig.parm("OP_FSETPOINT")->writable());
    QVERIFY(!rig.parm("ALARM_INFO")->writable());
    QVERIFY(rig.parm("COUNTER_VALUE")->resettable());
    QCOMPARE(rig.parm("OP_VALVE_OUTPUT")->guiData()->unit(), QStringLiteral("%"));
    // Nothing has called connect() in this case, so all the checks above hold for a device that
    // has never talked to an instrument.
    QVERIFY(!rig.device.ready());
}

void tst_BronkhorstDevice::parametersOnDemand()
{
    Rig rig(m_peer);
    // Counts constructions, which tells a mere lookup apart from one that builds a parameter.
    QSignalSpy constructed(&rig.device, &zel::Device::constructedParametersChanged);
    QCOMPARE(rig.device.parm(QStringLiteral("OP_FMEASURE"), false), rig.parm("OP_FMEASURE"));
    // With false the key is looked up among the constructed parameters only, so a valid key still
    // gives null here.
    QVERIFY(!rig.device.parm(QStringLiteral("CTRL_PID_KP"), false));
    for (const QString &bad : { QStringLiteral("Measure"), QStringLiteral(""),
                                QStringLiteral("op_fmeasure"), QStringLiteral("P3_OP_FMEASURE") })
        QVERIFY2(!rig.device.parm(bad, true), qPrintable(bad));
    QCOMPARE(constructed.size(), 0);

    // The second argument is left out, and the parameter is built: creating is the default.
    Parameter *kp = rig.device.parm(QStringLiteral("CTRL_PID_KP"));
    QVERIFY(kp);
    QCOMPARE(constructed.size(), 1);
    QCOMPARE(kp->paramId(), 167);
    QCOMPARE(kp->groupId(), 0);
    // The name belongs to the user and starts empty; the key is in objectName().
    QVERIFY(kp->name().isEmpty());
    QVERIFY(kp->writable());
    QVERIFY(kp->polledOnce());
    QCOMPARE(rig.device.parm(QStringLiteral("CTRL_PID_KP"), false), kp);

    Parameter *function = rig.device.parm(QStringLiteral("OP_CONTROL_FUNCTION"));
    // A parameter with a fixed set of values carries an enum component, here the one for the
    // control function.
    auto *e = qobject_cast<zel::EnumComponent *>(function->getComponent(Parameter::CID_Enum));
    QVERIFY(e);
    QCOMPARE(QByteArray(e->metaEnum().name()), QByteArray("ControlFunction"));

    // A channel copy is a parameter of its own; its unit source is the channel's unit.
    Parameter *p2 = rig.device.parm(QStringLiteral("P2_OP_FSETPOINT"));
    // Ids of second-channel copies are the original id plus 2000, so 206 becomes 2206.
    QCOMPARE(p2->paramId(), 2206);
    // Looked up with false: building the setpoint copy has already built its unit source as well.
    QVERIFY(rig.device.parm(QStringLiteral("P2_OP_CAP_UNIT"), false));
    // Without the driver flag this unit is not among the parameters that the device reads unasked,
    // unlike OP_CAP_UNIT.
    QVERIFY(!rig.device.parm(QStringLiteral("P2_OP_CAP_UNIT"), false)->driverFlag());
    QCOMPARE(rig.device.parm(QStringLiteral("OP_TEMPERATURE"))->guiData()->unit(),
             QStringLiteral("°C"));
}

void tst_BronkhorstDevice::destroyParameter()
{
    Rig rig(m_peer);
    Parameter *kp = rig.device.parm(QStringLiteral("CTRL_PID_KP"));
    // Becomes null when the object dies, so the check right after the call shows that the deletion
    // is immediate and not deferred.
    QPointer<Parameter> guard(kp);
    QSignalSpy constructed(&rig.device, &zel::Device::constructedParametersChanged);
    rig.device.destroyParameter(kp);
    QVERIFY(guard.isNull());
    QCOMPARE(constructed.size(), 1);
    QVERIFY(!rig.device.parm(QStringLiteral("CTRL_PID_KP"), false));
    // Destroying a parameter does not bar its key: asking again builds a new one.
    QVERIFY(rig.device.parm(QStringLiteral("CTRL_PID_KP"), true));

    // The coupled parameters stay (reset, not deleted): the coupling keeps listening.
    Parameter *mode = rig.parm("OP_CONTROL_MODE");
    mode->setName(QStringLiteral("mfc_mode"));
    rig.device.destroyParameter(mode);
    QCOMPARE(rig.parm("OP_CONTROL_MODE"), mode);
    // Raw 0 is bus control. The controller follows only if the connection made in the constructor
    // survived the reset.
    mode->setRaw(0);
    QCOMPARE(rig.device.controller()->state(), Controller::Setpoint);

    // The controller forgets a role parameter that goes.
    rig.device.destroyParameter(rig.parm("OP_FMEASURE"));
    // OP_FMEASURE is a role but not a coupled parameter, so it really is deleted, and the
    // controller must not keep a dangling pointer.
    QVERIFY(!rig.device.controller()->input());
    QVERIFY(!rig.device.parm(QStringLiteral("OP_FMEASURE"), false));
}

// Requests are written as function@address+count for reads and function@address=values for writes,
// so 3@41216+2 reads two holding registers from 41216.
void tst_BronkhorstDevice::reads_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("address");
    QTest::addColumn<QList<quint16>>("registers");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QVariant>("raw");
    // The high word comes first: 0x42C8 and 0x0000 form 0x42C80000, which is 100.0 as a 32-bit
    // float.
    QTest::newRow("float") << "OP_FMEASURE" << 41216 << QList<quint16> { 0x42C8, 0 } << "3@41216+2"
                           << QVariant(100.0);
    // The long is 0x00FFFFFF, or 16777215, and full scale stands for 100, so the factor is 100 /
    // 16777215.
    QTest::newRow("scaled long") << "OP_VALVE_OUTPUT" << 61960 << QList<quint16> { 0x00FF, 0xFFFF }
                                 << "3@61960+2" << QVariant(100.0);
    // The long is signed: 0xFFFFFFFF is -1 and scales to a tiny negative number, not to a huge
    // positive one.
    QTest::newRow("negative long, scaled")
        << "OP_VALVE_OUTPUT" << 61960 << QList<quint16> { 0xFFFF, 0xFFFF } << "3@61960+2"
        << QVariant(-100.0 / 16777215.0);
    QTest::newRow("char") << "OP_CONTROL_MODE" << 36 << QList<quint16> { 22 } << "3@36+1"
                          << QVariant(22);
    // A char takes a whole register and is not cut to eight bits: 0xFFFF arrives as 65535, neither
    // 255 nor -1.
    QTest::newRow("char, whole register")
        << "OP_SENSOR_TYPE" << 46 << QList<quint16> { 0xFFFF } << "3@46+1" << QVariant(65535);
    // 320 counts make one unit, so 32000 / 320 gives 100.0.
    QTest::newRow("scaled int") << "ALARM_MAXIMUM_LIMIT" << 3105 << QList<quint16> { 32000 }
                                << "3@3105+1" << QVariant(100.0);
    // Two characters per register, high byte first: 0x6C6E is "ln", 0x2F6D "/m" and 0x696E "in".
    // The value ends at the first zero byte. In the row after this one the literal is split behind
    // \xFE, because a hex escape would otherwise swallow the letters A to F that follow.
    QTest::newRow("string") << "OP_CAP_UNIT" << 33272
                            << QList<quint16> { 0x6C6E, 0x2F6D, 0x696E, 0, 0, 0, 0, 0 }
                            << "3@33272+8" << QVariant(QByteArray("ln/min"));
    // No terminating zero and no UTF-8: the sixteen bytes as they are.
    QTest::newRow("unterminated string")
        << "ID_USERTAG" << 61744
        << QList<quint16> { 0xFFFE, 0x4142, 0x4344, 0x4546, 0x4748, 0x494A, 0x4B4C, 0x4D4E }
        << "3@61744+8"
        << QVariant(QByteArray("\xFF\xFE"
                               "ABCDEFGHIJKLMN"));
}

void tst_BronkhorstDevice::reads()
{
    QFETCH(QString, name);
    QFETCH(int, address);
    QFETCH(QList<quint16>, registers);
    QFETCH(QString, request);
    QFETCH(QVariant, raw);
    // Set after init() has built the model, so these values replace its own, and before the device
    // connects, since some of the rows are read at the first ready state.
    m_peer.setValues(ModbusPeer::HoldingRegisters, address, registers);
    Rig rig(m_peer);
    QVERIFY(up(rig));
    QCOMPARE(readNow(rig, name.toLatin1().constData()), QString());
    QCOMPARE(itest::requestLog(m_peer), QStringList(request));
    const QVariant got = rig.device.parm(name, false)->raw();
    // Compared on its own because two variants of different numeric types can still compare equal,
    // which would hide an int delivered as a double.
    QCOMPARE(got.typeId(), raw.typeId());
    // QCOMPARE on two doubles is a fuzzy comparison, which leaves room for rounding in the scaled
    // values.
    if (raw.typeId() == QMetaType::Double)
        QCOMPARE(got.toDouble(), raw.toDouble());
    else
        QCOMPARE(got, raw);
}

void tst_BronkhorstDevice::readErrorDeliversEmptyValue()
{
    Rig rig(m_peer);
    rig.device.setObjectName(QStringLiteral("MFC1"));
    QVERIFY(up(rig));
    // With the client's own ticks stopped, its timeout advances only when the case ticks it by
    // hand, so a slow machine cannot cause a timeout early.
    rig.link.client.setTimeoutDelay(0.3);
    ttest::stopTicks(rig.link.client);
    Parameter *valve = rig.parm("OP_VALVE_OUTPUT");
    valve->setName(QStringLiteral("valve"));
    // A good read first: the parameter needs a valid value for the later check to show that the
    // failure took it away.
    QCOMPARE(itest::readNow(&rig.device, valve), QString());
    QVERIFY(valve->raw().isValid());

    // The peer takes the next request and does not answer it.
    m_peer.setSilentRequests(1);
    itest::Collector collector;
    rig.device.readRaw(valve, &collector, {});
    // One request from the good read and one from this. Waiting for the second makes sure that it
    // is out before time is moved on.
    QTRY_COMPARE(m_peer.requestCount(), 2);
    // Four ticks take the request past its 0.3 s limit.
    ttest::tick(rig.link.client, 4);
    QTRY_COMPARE(collector.results.size(), 1);
    // The message must name the device, node, parameter and registers: 61960 is 0xf208, and the
    // count of 2 is that of a long. Param is the name set above, while InternalName comes from the
    // catalogue.
    const QRegularExpression pattern(QStringLiteral(
        "^Device: MFC1 Node 1, Param: valve, InternalName:\"Valve output\", Message: MsgId: \\d+, "
        "NodeId: 1, Function: \\S+, Addr: 61960\\(0xf208\\), Count: 2, Error: .*Timeout.*$"));
    QVERIFY2(pattern.match(collector.results.first()).hasMatch(),
             qPrintable(collector.results.first()));
    // Scaled or not, a failed read leaves no number behind.
    QVERIFY(!valve->raw().isValid());

    // A parameter deleted while its read is out gets nothing.
    Parameter *kp = rig.device.parm(QStringLiteral("CTRL_PID_KP"));
    // The callback still runs exactly once, so a caller waiting for its result is not left
    // hanging.
    itest::Collector late;
    rig.device.readRaw(kp, &late, {});
    rig.device.destroyParameter(kp);
    QTRY_COMPARE(late.results, QStringList(QStringLiteral("Parameter disappeared")));
}

void tst_BronkhorstDevice::unitFromCapacityUnit()
{
    Rig rig(m_peer);
    // Before any read the unit is unknown and stays empty, with no placeholder.
    QVERIFY(rig.parm("OP_FMEASURE")->guiData()->unit().isEmpty());
    // The unit parameters carry the driver flag: the first ready state reads them unasked.
    QVERIFY(up(rig));
    QCOMPARE(rig.parm("OP_CAP_UNIT")->raw(), QVariant(QByteArray("ln/min")));
    // Polled with QTRY because the unit may reach the other parameters a little after the device
    // is ready.
    QTRY_COMPARE(rig.parm("OP_FMEASURE")->guiData()->unit(), QStringLiteral("ln/min"));
    QCOMPARE(rig.parm("OP_FSETPOINT")->guiData()->unit(), QStringLiteral("ln/min"));
    // The counter holds an amount and not a flow, so it shows "ln" where the measured flow shows
    // "ln/min".
    QTRY_COMPARE(rig.parm("COUNTER_VALUE")->guiData()->unit(), QStringLiteral("ln"));
    QCOMPARE(rig.parm("COUNTER_LIMIT")->guiData()->unit(), QStringLiteral("ln"));
}

void tst_BronkhorstDevice::writes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<QString>("request");
    // 25.0 is 0x41C80000 as a float; its words are 0x41C8 = 16840 and 0.
    QTest::newRow("float") << "OP_FSETPOINT" << QVariant(25.0) << "16@41240=16840,0";
    // The scaling runs backwards: 100 becomes 16777215, whose words are 255 and 65535.
    QTest::newRow("scaled long") << "OP_VALVE_OUTPUT" << QVariant(100.0) << "16@61960=255,65535";
    QTest::newRow("char") << "OP_CONTROL_MODE" << QVariant(9) << "16@36=9";
    // Text is accepted for a number as long as it converts; refusedWrites() has the text that does
    // not.
    QTest::newRow("char from text")
        << "OP_CONTROL_MODE" << QVariant(QStringLiteral("22")) << "16@36=22";
    QTest::newRow("scaled int") << "ALARM_MAXIMUM_LIMIT" << QVariant(100.0) << "16@3105=32000";
    // 'a' and 'b' pack into 0x6162 = 24930, 'c' with a zero byte into 0x6300 = 25344. The rest is
    // filled with zeros up to eight registers, so nothing of a longer old tag remains.
    QTest::newRow("string") << "ID_USERTAG" << QVariant(QStringLiteral("abc"))
                            << "16@61744=24930,25344,0,0,0,0,0,0";
    // Nineteen bytes are given and XYZ is dropped. All sixteen places hold text, so no terminating
    // zero is written.
    QTest::newRow("string cut at 16 bytes")
        << "ID_USERTAG" << QVariant(QByteArray("0123456789abcdefXYZ"))
        << "16@61744=12337,12851,13365,13879,14393,24930,25444,25958";
}

void tst_BronkhorstDevice::writes()
{
    QFETCH(QString, name);
    QFETCH(QVariant, raw);
    QFETCH(QString, request);
    Rig rig(m_peer);
    QVERIFY(up(rig));
    QCOMPARE(itest::writeNow(&rig.device, rig.device.parm(name, true), raw), QString());
    QCOMPARE(itest::requestLog(m_peer), QStringList(request));
}

void tst_BronkhorstDevice::refusedWrites_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("raw");
    QTest::newRow("text to char") << "OP_CONTROL_MODE" << QVariant(QStringLiteral("bus"));
    QTest::newRow("negative char") << "OP_CONTROL_MODE" << QVariant(-1);
    QTest::newRow("char above 65535") << "OP_CONTROL_MODE" << QVariant(65536);
    // The range applies to the scaled number: 6553.6 times 10 is 65536, one more than a register
    // can hold.
    QTest::newRow("scaled int above 65535") << "OP_SETPOINT_SLOPE" << QVariant(6553.6);
    QTest::newRow("NaN float") << "OP_FSETPOINT" << QVariant(qQNaN());
    QTest::newRow("infinite float") << "OP_FSETPOINT" << QVariant(qInf());
    // An invalid variant is refused and not taken as 0, which would be a real setpoint.
    QTest::newRow("empty float") << "OP_FSETPOINT" << QVariant();
    // 1e6 times 16777215 / 100 is about 1.7e11, far beyond the int32 limit of 2147483647.
    QTest::newRow("long beyond int32") << "OP_VALVE_OUTPUT" << QVariant(1e6);
}

void tst_BronkhorstDevice::refusedWrites()
{
    QFETCH(QString, name);
    QFETCH(QVariant, raw);
    Rig rig(m_peer);
    QVERIFY(up(rig));
    const QString error = itest::writeNow(&rig.device, rig.device.parm(name, true), raw);
    QVERIFY2(error.startsWith(QLatin1String("write refused")), qPrintable(error));
    // The value is checked before anything is sent, so the instrument never sees a refused write.
    QCOMPARE(m_peer.requestCount(), 0);
}

void tst_BronkhorstDevice::controlModeToController_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("warns");
    QTest::newRow("bus: setpoint") << 0 << int(Controller::Setpoint) << false;
    QTest::newRow("safe state") << 22 << int(Controller::Safe) << false;
    QTest::newRow("controller idle") << 4 << int(Controller::Idle) << false;
    QTest::newRow("valve close") << 3 << int(Controller::Idle) << true;
    // A mode without a counterpart in the controller, known to the table or not, leads to Idle and
    // a warning.
    QTest::newRow("outside the table") << 200 << int(Controller::Idle) << true;
}

void tst_BronkhorstDevice::controlModeToController()
{
    QFETCH(int, mode);
    QFETCH(int, state);
    QFETCH(bool, warns);
    Rig rig(m_peer);
    QVERIFY(up(rig));
    Controller *c = rig.device.controller();
    // Start away from the state the instrument reports.
    c->setState(state == Controller::Setpoint ? Controller::Safe : Controller::Setpoint);
    // The change of state above writes its own mode to the instrument. That write must be finished
    // before the register is set below, or it would overwrite the mode under test.
    QVERIFY(rig.settle());
    m_model->setRegister(BronkhorstModel::ControlMode, quint16(mode));
    if (warns)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "^\\[bronkhorst\\] Unsupported hardware control mode ")));
    // Reading the parameter is what moves the controller; setting the register alone does nothing
    // while the poller is off.
    QCOMPARE(readNow(rig, "OP_CONTROL_MODE"), QString());
    QCOMPARE(int(c->state()), state);
    // The instrument's own change is not written back to it.
    QVERIFY(rig.settle());
    QCOMPARE(m_peer.requestCount(), 0);
    QCOMPARE(rig.parm("OP_CONTROL_MODE")->raw().toInt(), mode);

    // A failed read tells no mode: the controller stays.
    m_peer.setException(4);
    // The failed read leaves an invalid value, and that must not be taken for mode 0, which would
    // switch the controller to Setpoint.
    QVERIFY(readNow(rig, "OP_CONTROL_MODE").contains(QLatin1String("exception")));
    QCOMPARE(int(c->state()), state);
}

void tst_BronkhorstDevice::controllerToControlMode()
{
    Rig rig(m_peer);
    QVERIFY(up(rig));
    Controller *c = rig.device.controller();
    // The instrument answered bus control (0) when the device became ready.
    QCOMPARE(c->state(), Controller::Setpoint);
    c->setState(Controller::Safe);
    // Safe is mode 22, Idle is 4 and Setpoint is 0. The log is not cleared between the steps, so
    // the expected list grows and also shows that no step writes twice.
    QTRY_COMPARE(itest::requestLog(m_peer), QStringList("16@36=22"));
    QCOMPARE(rig.parm("OP_CONTROL_MODE")->raw().toInt(), 22);
    c->setState(Controller::Idle);
    QTRY_COMPARE(itest::requestLog(m_peer), QStringList({ "16@36=22", "16@36=4" }));
    c->setState(Controller::Setpoint);
    QTRY_COMPARE(itest::requestLog(m_peer), QStringList({ "16@36=22", "16@36=4", "16@36=0" }));
    QCOMPARE(c->state(), Controller::Setpoint);
    // Lets the last write finish, so that it cannot overwrite the register value set next.
    QVERIFY(rig.settle());
    m_model->setRegister(BronkhorstModel::ControlMode, 4);
    QVERIFY(rig.settle());
    // Reading back what was written changes nothing and writes nothing.
    QCOMPARE(readNow(rig, "OP_CONTROL_MODE"), QString());
    // The register held 4 while the controller stood at Setpoint, so the read did move it to Idle.
    // The new state came from the instrument and is not sent back.
    QCOMPARE(c->state(), Controller::Idle);
    QVERIFY(rig.settle());
    QCOMPARE(m_peer.requestCount(), 0);
}

void tst_BronkhorstDevice::counterModeAndAccumulator()
{
    Rig rig(m_peer);
    QVERIFY(up(rig));
    Controller *c = rig.device.controller();
    QSignalSpy accumulator(c, &Controller::accumulatorModeChanged);
    c->setAccumulatorMode(Controller::UpToLimit);
    // Each mode takes two writes in a fixed order. The second carries the counter mode (0 off, 1
    // continuous, 2 up to limit); the first is 1 only for UpToLimit.
    QTRY_COMPARE(itest::requestLog(m_peer), QStringList({ "16@3333=1", "16@3336=2" }));
    QVERIFY(rig.settle());
    c->setAccumulatorMode(Controller::Off);
    QTRY_COMPARE(itest::requestLog(m_peer), QStringList({ "16@3333=0", "16@3336=0" }));
    QVERIFY(rig.settle());
    c->setAccumulatorMode(Controller::Continuous);
    QTRY_COMPARE(itest::requestLog(m_peer), QStringList({ "16@3333=0", "16@3336=1" }));
    QVERIFY(rig.settle());
    QCOMPARE(accumulator.size(), 3);

    // The instrument's counter mode sets the accumulator mode, without an echo.
    m_model->setRegister(BronkhorstModel::CounterMode, 2);
    // Counter mode 2 maps back to UpToLimit, the reverse of the writes above.
    QCOMPARE(readNow(rig, "COUNTER_MODE"), QString());
    QCOMPARE(c->accumulatorMode(), Controller::UpToLimit);
    m_model->setRegister(BronkhorstModel::CounterMode, 0);
    QCOMPARE(readNow(rig, "COUNTER_MODE"), QString());
    QCOMPARE(c->accumulatorMode(), Controller::Off);
    m_model->setRegister(BronkhorstModel::CounterMode, 7);
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("^\\[bronkhorst\\] Unsupported hardware control mode ")));
    QCOMPARE(readNow(rig, "COUNTER_MODE"), QString());
    // Mode 7 has no counterpart. The warning is given and the accumulator is Off, as it already
    // was.
    QCOMPARE(c->accumulatorMode(), Controller::Off);
    QVERIFY(rig.settle());
    QCOMPARE(m_peer.requestCount(), 0);
}

void tst_BronkhorstDevice::batchLimit()
{
    Rig rig(m_peer);
    QVERIFY(up(rig));
    Controller *c = rig.device.controller();
    QSignalSpy changed(c, &Controller::batchLimitReachedChanged);
    // The flag is the bit of value 16, whatever else is set: 17 is 16 + 1 and 48 is 32 + 16, so
    // both count as reached, while 1 does not.
    const QList<std::pair<int, bool>> steps {
        { 16, true }, { 17, true }, { 1, false }, { 48, true }, { 0, false }
    };
    for (const auto &[info, reached] : steps) {
        m_model->setRegister(BronkhorstModel::AlarmInfo, quint16(info));
        QCOMPARE(readNow(rig, "ALARM_INFO"), QString());
        QCOMPARE(c->batchLimitReached(), reached);
    }
    // Five readings but four changes: 17 follows 16 with the flag already set, and the signal
    // comes only when the flag flips.
    QCOMPARE(changed.size(), 4);
}

void tst_BronkhorstDevice::counterReset()
{
    Rig rig(m_peer);
    QVERIFY(up(rig));
    QCOMPARE(readNow(rig, "COUNTER_VALUE"), QString());
    // The model's starting value; it is not zero, so the reset below has something to clear.
    QCOMPARE(rig.parm("COUNTER_VALUE")->raw().toDouble(), 5.0);
    m_peer.clearRequests();

    // The controller's signal is the request itself: the device listens to it and resets the
    // accumulator parameter.
    emit rig.device.controller()->resetAccumulator();
    // The counter is not written directly. The reset register gets 0 first and then the code 3, in
    // this order.
    QTRY_COMPARE(itest::requestLog(m_peer), QStringList({ "16@3688=0", "16@3688=3" }));
    // Read from the model and not from the parameter, so this checks the instrument's side.
    QCOMPARE(m_model->floatAt(BronkhorstModel::CounterValue), 0.0f);
    QVERIFY(rig.parm("SPECIAL_RESET"));

    // The second write follows a failed first one; only its result reaches the caller.
    m_peer.clearRequests();
    m_peer.setException(4);
    itest::Collector collector;
    rig.device.resetRaw(rig.parm("COUNTER_VALUE"), &collector, {});
    QTRY_COMPARE(collector.results.size(), 1);
    QVERIFY(collector.results.first().contains(QLatin1String("exception")));
    QCOMPARE(itest::requestLog(m_peer), QStringList({ "16@3688=0", "16@3688=3" }));
    m_peer.setException(0);

    m_peer.clearRequests();
    QCOMPARE(itest::Collector().results.size(), 0);
    itest::Collector other;
    rig.device.resetRaw(rig.parm("OP_FMEASURE"), &other, {});
    // Compared without waiting: a parameter that has no reset is answered before resetRaw()
    // returns, and nothing is sent.
    QCOMPARE(other.results, QStringList(QStringLiteral("reset not implemented")));
    QCOMPARE(m_peer.requestCount(), 0);
}

void tst_BronkhorstDevice::flexiFlow()
{
    Rig rig(m_peer);
    QVERIFY(up(rig));
    QSignalSpy changed(&rig.device, &BronkhorstDevice::flexiFlowChanged);
    rig.device.setFlexiFlow(true);
    // Setting the same value again must neither emit the signal nor build the channel controllers
    // a second time.
    rig.device.setFlexiFlow(true);
    QCOMPARE(changed.size(), 1);
    Controller *flow = rig.device.controller();
    Controller *ch1 = rig.device.channelController(1);
    Controller *ch2 = rig.device.channelController(2);
    QVERIFY(ch1 && ch2);
    QCOMPARE(ch1->input(), rig.parm("P1_OP_FMEASURE"));
    QCOMPARE(ch1->setpoint(), rig.parm("P1_OP_FSETPOINT"));
    QCOMPARE(ch2->input(), rig.parm("P2_OP_FMEASURE"));
    QCOMPARE(ch2->setpoint(), rig.parm("P2_OP_FSETPOINT"));
    // There is one valve, so both channel controllers share the output of the flow controller
    // while input and setpoint are their own.
    QCOMPARE(ch1->output(), rig.parm("OP_VALVE_OUTPUT"));
    QCOMPARE(ch2->output(), rig.parm("OP_VALVE_OUTPUT"));
    QVERIFY(rig.settle());

    // The instrument's control function picks the active controller.
    m_model->setRegister(BronkhorstModel::ControlFunction, 2);
    // Both values are needed: the function says which controller is active (2 is the second
    // channel) and the mode says which state that one takes. The others go to Idle.
    QCOMPARE(readNow(rig, "OP_CONTROL_FUNCTION"), QString());
    QCOMPARE(readNow(rig, "OP_CONTROL_MODE"), QString());
    QCOMPARE(flow->state(), Controller::Idle);
    QCOMPARE(ch1->state(), Controller::Idle);
    QCOMPARE(ch2->state(), Controller::Setpoint);
    m_model->setRegister(BronkhorstModel::ControlFunction, 3);
    QCOMPARE(readNow(rig, "OP_CONTROL_FUNCTION"), QString());
    // Function 3 belongs to neither channel, so the second one is released.
    QCOMPARE(ch2->state(), Controller::Idle);
    QVERIFY(rig.settle());
    QCOMPARE(m_peer.requestCount(), 0);

    // A channel controller taking over writes its function, then the mode.
    ch1->setState(Controller::Setpoint);
    // The function has to arrive first. With the mode first, the instrument would go to bus
    // control while still on the old function.
    QTRY_COMPARE(itest::requestLog(m_peer), QStringList({ "16@3690=1", "16@36=0" }));
    QVERIFY(rig.settle());

    // While followed, the control function is only reset, never deleted.
    Parameter *function = rig.parm("OP_CONTROL_FUNCTION");
    rig.device.destroyParameter(function);
    QCOMPARE(rig.parm("OP_CONTROL_FUNCTION"), function);

    // These see the deletion, since ch1 and ch2 are dangling after the next call and must not be
    // used again.
    QPointer<Controller> gone1(ch1), gone2(ch2);
    rig.device.setFlexiFlow(false);
    QVERIFY(gone1.isNull() && gone2.isNull());
    QVERIFY(!rig.device.channelController(1));
    // The control function is no longer followed: the flow controller alone takes the mode.
    m_model->setRegister(BronkhorstModel::ControlFunction, 1);
    QCOMPARE(readNow(rig, "OP_CONTROL_FUNCTION"), QString());
    // Function 1 would have picked the first channel before; now reading it changes no state.
    QCOMPARE(flow->state(), Controller::Idle);
    m_model->setRegister(BronkhorstModel::ControlMode, 22);
    QCOMPARE(readNow(rig, "OP_CONTROL_MODE"), QString());
    QCOMPARE(flow->state(), Controller::Safe);
    flow->setState(Controller::Idle);
    // The log runs from the last settle(), so it also holds the two reads. The single write shows
    // that the function is no longer written along with the mode.
    QTRY_COMPARE(itest::requestLog(m_peer), QStringList({ "3@3690+1", "3@36+1", "16@36=4" }));
    // The same call that only reset the parameter above now deletes it, because nothing follows it
    // any more.
    rig.device.destroyParameter(function);
    QVERIFY(!rig.device.parm(QStringLiteral("OP_CONTROL_FUNCTION"), false));
}

void tst_BronkhorstDevice::wink()
{
    Rig rig(m_peer);
    QVERIFY(up(rig));
    // Called by name, which works only as long as wink() is known to the meta-object system.
    QVERIFY(QMetaObject::invokeMethod(&rig.device, "wink"));
    QTRY_COMPARE(m_model->winks(), 1);
    QCOMPARE(itest::requestLog(m_peer), QStringList("16@0=14592"));

    m_peer.setException(4);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^\\[bronkhorst\\] .*exception 4")));
    rig.device.wink();
    // wink() returns before the reply. Waiting here lets the warning arrive while this case still
    // expects it.
    flush(rig);
}

void tst_BronkhorstDevice::autoZero()
{
    Rig rig(m_peer);
    QVERIFY(up(rig));
    // Two reads of the control mode still answer calibration and the third does not, which makes
    // three reads in all, each with its own "Zeroing..." message.
    m_model->setZeroingReads(2);
    QTest::ignoreMessage(QtInfoMsg, "[autozero] Sending parameters...");
    for (int i = 0; i < 3; ++i)
        QTest::ignoreMessage(QtInfoMsg, "[autozero] Zeroing...");
    QTest::ignoreMessage(QtInfoMsg, "[autozero] Ready!");
    QVERIFY(QMetaObject::invokeMethod(&rig.device, "autoZero"));
    // Unlock, switch to calibration mode, write 0 and then 9 to the calibration register, ask for
    // the mode until it has changed, lock again.
    const QStringList expected { "16@10=64", "16@36=9", "16@3681=0", "16@3681=9",
                                 "3@36+1",   "3@36+1",  "3@36+1",    "16@10=0" };
    // The two pauses of a second alone use up a good part of the default five-second limit, hence
    // the longer one.
    QTRY_COMPARE_WITH_TIMEOUT(itest::requestLog(m_peer), expected, 10000);
    // Asked again a second after each answer that still says calibration mode.
    const QList<ModbusPeer::Request> log = m_peer.requests();
    QVERIFY(log[5].atMs - log[4].atMs >= 1000);
    QVERIFY(log[6].atMs - log[5].atMs >= 1000);
    QVERIFY(rig.settle());
}

void tst_BronkhorstDevice::autoZeroErrorLocksAgain()
{
    Rig rig(m_peer);
    QVERIFY(up(rig));
    // Without this register the peer answers the third step with exception 2, illegal data
    // address.
    m_peer.removeValue(ModbusPeer::HoldingRegisters, BronkhorstModel::CalibrationMode);
    QTest::ignoreMessage(QtInfoMsg, "[autozero] Sending parameters...");
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("^\\[autozero\\] Error: .*exception 2")));
    QTest::ignoreMessage(QtInfoMsg, "[autozero] Locking the secured parameters again");
    rig.device.autoZero();
    // The chain breaks off after the failed write: no second write to 3681 and no reading of the
    // mode, but the lock is still written, so the secured parameters do not stay open.
    QTRY_COMPARE(itest::requestLog(m_peer),
                 QStringList({ "16@10=64", "16@36=9", "16@3681=0", "16@10=0" }));
    QVERIFY(rig.settle());
    QCOMPARE(m_peer.requestCount(), 0);
}

void tst_BronkhorstDevice::autoZeroTwiceAndDeletedDevice()
{
    auto rig = std::make_unique<Rig>(m_peer);
    QVERIFY(up(*rig));
    // Two chains side by side, each with its own steps.
    for (int i = 0; i < 2; ++i) {
        QTest::ignoreMessage(QtInfoMsg, "[autozero] Sending parameters...");
        QTest::ignoreMessage(QtInfoMsg, "[autozero] Zeroing...");
        QTest::ignoreMessage(QtInfoMsg, "[autozero] Ready!");
    }
    rig->device.autoZero();
    rig->device.autoZero();
    // Six requests per chain: unlock, mode, two calibration writes, one read and lock. The model
    // reports the end of zeroing at the first read here.
    QTRY_COMPARE(m_peer.requestCount(), 12);
    QStringList log = itest::requestLog(m_peer);
    // How the two chains interleave is left open, so the steps are counted and not compared as one
    // list.
    QCOMPARE(log.count("16@10=64"), 2);
    QCOMPARE(log.count("3@36+1"), 2);
    QCOMPARE(log.count("16@10=0"), 2);
    QVERIFY(rig->settle());

    // A device deleted mid-chain takes its chain with it: its first request is out, the reply
    // finds no device.
    auto *device = new BronkhorstDevice(nullptr, &rig->link.fixture.context);
    // Set before the device gets its client, so the poller does not add requests of its own to the
    // log compared below.
    device->setReadyRequirement(zel::Device::Disabled);
    device->modbus()->setModbusClient(&rig->link.client);
    // Any call still open would put its request into the log later.
    QVERIFY(QTest::qWaitFor([device] { return device->callsInFlight() == 0; }, 10000));
    flush(*rig);
    QTest::ignoreMessage(QtInfoMsg, "[autozero] Sending parameters...");
    device->autoZero();
    // No event loop runs between the start and this line, so the reply to the first request can
    // only arrive once the device is gone.
    delete device;
    // The same trick as in flush(), written out because flush() would clear the log that is
    // compared next.
    rig->link.recorder.done.clear();
    rig->link.node.readRegistersAsync(zel::Modbus::M_RW_WORDS, BronkhorstModel::ControlMode, 1,
                                      rig->link.recorder.callback());
    QTRY_COMPARE(rig->link.recorder.done.size(), 1);
    // Just the unlock and the closing read: no further step, and no lock either, was sent for the
    // deleted device.
    QCOMPARE(itest::requestLog(m_peer), QStringList({ "16@10=64", "3@36+1" }));
}

void tst_BronkhorstDevice::scriptWrapper()
{
    zel::Units units(nullptr);
    // Units are all that this engine is given; the device works with the context of its own rig.
    zel::Context scriptContext(nullptr, nullptr, nullptr, &units, nullptr, nullptr);
    zel::ScriptEngine engine(&scriptContext, nullptr, nullptr);
    QJSEngine *js = engine.jsEngine();

    auto rig = std::make_unique<Rig>(m_peer);
    QVERIFY(up(*rig));
    QCOMPARE(rig->device.scriptType(), QMetaType::fromType<zel::SBronkhorstDevice>());
    // The script gets a wrapper object and not the device itself, which is why mfc can outlive the
    // device below.
    js->globalObject().setProperty(QStringLiteral("mfc"), rig->device.toScriptValue(&engine));
    const QJSValue result = js->evaluate(QStringLiteral("mfc.wink()"));
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    QTRY_COMPARE(itest::requestLog(m_peer), QStringList("16@0=14592"));
    flush(*rig);

    // Deletes the device while the script still holds its wrapper.
    rig.reset();
    m_peer.clearRequests();
    const QJSValue late = js->evaluate(QStringLiteral("mfc.autoZero(); mfc.wink()"));
    QVERIFY2(!late.isError(), qPrintable(late.toString()));
    // Gives a request that might have been queued the chance to go out before the count is
    // checked.
    QCoreApplication::processEvents();
    QCOMPARE(m_peer.requestCount(), 0);
}

void tst_BronkhorstDevice::json()
{
    Rig rig(m_peer);
    rig.device.setObjectName(QStringLiteral("MFC1"));
    // Values that differ from a new device's, so that a setting lost on the way shows. No
    // connection is needed, as nothing here reads the instrument.
    rig.device.modbus()->setNodeId(7);
    rig.device.parm(QStringLiteral("CTRL_PID_KP"))->setName(QStringLiteral("kp"));
    rig.device.setFlexiFlow(true);
    rig.device.controller()->setEnabled(false);
    zel::JsonContext writer(&rig.link.fixture.factories);
    // Only the outline of the object is checked on this side; the values are checked after
    // loading.
    const QJsonObject json = writer.toJson(&rig.device).toObject();
    QCOMPARE(json.value("@type").toString(), QStringLiteral("zel::BronkhorstDevice"));
    QVERIFY(json.value("parameters").toObject().contains("CTRL_PID_KP"));
    QCOMPARE(json.value("flexiFlow"), QJsonValue(true));
    QVERIFY(json.value("controller").isObject());
    QCOMPARE(json.value("modbus").toObject().value("nodeId").toInt(), 7);

    zel::JsonContext reader(&rig.link.fixture.factories);
    BronkhorstDevice loaded(nullptr, &rig.link.fixture.context);
    reader.fromJson(&loaded, json);
    QCOMPARE(loaded.objectName(), QStringLiteral("MFC1"));
    QCOMPARE(loaded.modbus()->nodeId(), 7);
    // Looked up with false: loading itself must have built this parameter, since a new device does
    // not have it.
    QCOMPARE(loaded.parm(QStringLiteral("CTRL_PID_KP"), false)->name(), QStringLiteral("kp"));
    QVERIFY(loaded.flexiFlow());
    // Loading the flag does the same as setFlexiFlow(): the channel controllers exist afterwards.
    QVERIFY(loaded.channelController(2));
    QVERIFY(!loaded.controller()->enabled());

    // Without "flexiFlow" the device keeps its own.
    QJsonObject without = json;
    // QJsonObject is copied on write, so removing keys here leaves json as it was.
    without.remove(QStringLiteral("parameters"));
    without.remove(QStringLiteral("flexiFlow"));
    BronkhorstDevice again(nullptr, &rig.link.fixture.context);
    again.setFlexiFlow(true);
    zel::JsonContext(&rig.link.fixture.factories).fromJson(&again, without);
    // A missing key means unchanged and not false: the value set before loading survives.
    QVERIFY(again.flexiFlow());
}

// Runs under a QCoreApplication, which gives the sockets and timers an event loop without needing
// a display. The moc output is included below because the Q_OBJECT class is defined in this source
// and not in a header.
QTEST_GUILESS_MAIN(tst_BronkhorstDevice)
#include "tst_bronkhorst_device.moc"

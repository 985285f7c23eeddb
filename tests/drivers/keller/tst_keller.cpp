/*
 * Checks the Keller pressure transmitter driver against a simulated Modbus TCP peer. One peer
 * serves the whole run, and before each test its registers, write hook and request log are set up
 * again, so a test can count requests from zero. Most tests build a rig around that peer, connect
 * it, act on the device and then compare two things: the requests the peer logged and the value or
 * error text the parameter ended up with. The script and JSON tests add a wrapper that outlives
 * its device and a round trip into a second device.
 */
#include "../instrumenttestsupport.h"

#include "zel/core/script/scriptengine.h"
#include "zel/core/units/units.h"
#include "zel/drivers/keller/kellerdevice.h"
#include "zel/serialize/jsoncontext.h"

#include <QJSEngine>
#include <QtTest/QtTest>

using itest::ModbusPeer;
using zel::KellerDevice;
using zel::Parameter;
using zel::SKellerDevice;

namespace {

// The transmitter: pressures 1.5 and 2.5 bar, temperatures 21 and 22 degrees; zero commands
// offset the pressure channel to 0 and clearing the zero restores the reading.
void simulateKeller(ModbusPeer &peer)
{
    // The image is emptied first, so registers that an earlier data row overwrote or a test
    // removed do not carry over.
    peer.clearImage();
    // A float takes two registers, which is why the channels sit at 2, 4, 8 and 10 and each read
    // asks for a count of 2.
    peer.setFloat(ModbusPeer::HoldingRegisters, 2, 1.5f, ModbusPeer::HighWordFirst);
    peer.setFloat(ModbusPeer::HoldingRegisters, 4, 2.5f, ModbusPeer::HighWordFirst);
    peer.setFloat(ModbusPeer::HoldingRegisters, 8, 21.0f, ModbusPeer::HighWordFirst);
    peer.setFloat(ModbusPeer::HoldingRegisters, 10, 22.0f, ModbusPeer::HighWordFirst);
    // Eight registers from 0xFF00 cover the four commands at 0xFF00, 0xFF02, 0xFF04 and 0xFF06,
    // two registers each. They have to exist for a command to be accepted; the failure test takes
    // one away to provoke an exception.
    peer.setValues(ModbusPeer::HoldingRegisters, 0xFF00, QList<quint16>(8, 0));
    // The hook keeps a reference to the peer, so the peer has to outlive it. Here the peer is a
    // member of the test class.
    peer.setWriteHook([&peer](const ModbusPeer::Request &r) {
        // The conditional covers the whole "or": 0xFF00 and 0xFF02 select the pressure at register
        // 2, other addresses the one at 4. A write to 0xFF06 therefore gives channel 4, restored
        // 2.5 and zero false, and puts 2.5 back.
        const int channel = r.address == 0xFF00 || r.address == 0xFF02 ? 2 : 4;
        const float restored = channel == 2 ? 1.5f : 2.5f;
        const bool zero = r.address == 0xFF00 || r.address == 0xFF04;
        peer.setFloat(ModbusPeer::HoldingRegisters, channel, zero ? 0.0f : restored,
                      ModbusPeer::HighWordFirst);
    });
}

} // namespace

class tst_Keller : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test runs this before each test function and again before each data row.
    void init();

    void parameters();
    void parm_data();
    void parm();
    void toStringWithAndWithoutClient();
    void reads_data();
    void reads();
    void readErrorNamesDeviceAndParameter();
    void writeIsNotImplemented();
    void zeroCommands_data();
    void zeroCommands();
    void zeroCommandFailureWarnsOnce();
    void scriptWrapper();
    void json();

private:
    // Started once and shared by all tests; each rig is built around it.
    ModbusPeer m_peer;
};

void tst_Keller::initTestCase()
{
    QString error;
    QVERIFY2(m_peer.startTcp(&error), qPrintable(error));
}

void tst_Keller::cleanupTestCase()
{
    m_peer.stop();
}

void tst_Keller::init()
{
    // Undoes the silence that the time-out test asks for, in case that test stopped before its
    // request was swallowed.
    m_peer.setSilentRequests(0);
    simulateKeller(m_peer);
    m_peer.clearRequests();
}

void tst_Keller::parameters()
{
    itest::Rig<KellerDevice> rig(m_peer);
    const QStringList names { "pressure1", "pressure2", "temperature1", "temperature2" };
    QCOMPARE(rig.device.parmKeys(), names);
    const QList<Parameter *> constructed = rig.device.constructedParameters();
    QCOMPARE(constructed.size(), 4);
    // A parameter's id is the address of its first register, the same number that appears in the
    // read requests below.
    const QList<int> ids { 2, 4, 8, 10 };
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(constructed[i]->objectName(), names[i]);
        QCOMPARE(constructed[i]->paramId(), ids[i]);
        QCOMPARE(constructed[i]->groupId(), 0);
        QVERIFY(!constructed[i]->writable());
        QVERIFY(constructed[i]->polled());
    }
}

void tst_Keller::parm_data()
{
    // An empty "found" stands for a null result. The unknown names fall before the known ones in
    // sort order (a capital P, the empty string), between them (pressure3) and after them (zzz).
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("found");
    QTest::newRow("pressure2") << "pressure2"
                               << "pressure2";
    QTest::newRow("temperature2, the last") << "temperature2"
                                            << "temperature2";
    QTest::newRow("capital letter") << "Pressure2"
                                    << "";
    QTest::newRow("pressure3") << "pressure3"
                               << "";
    QTest::newRow("past the end") << "zzz"
                                  << "";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_Keller::parm()
{
    QFETCH(QString, name);
    QFETCH(QString, found);
    itest::Rig<KellerDevice> rig(m_peer);
    // Asking with create set must not invent a parameter: an unknown name gives null both ways,
    // and the count after the loop is still 4.
    for (bool create : { false, true }) {
        Parameter *p = rig.device.parm(name, create);
        QCOMPARE(p ? p->objectName() : QString(), found);
    }
    QCOMPARE(rig.device.constructedParameters().size(), 4);
}

void tst_Keller::toStringWithAndWithoutClient()
{
    // The rig is not connected here. The node part of the text depends on a client being set, not
    // on an open link, and without a client the name keeps its trailing blank.
    itest::Rig<KellerDevice> rig(m_peer);
    rig.device.setObjectName(QStringLiteral("K1"));
    rig.device.modbus()->setNodeId(5);
    QCOMPARE(rig.device.toString(), QStringLiteral("K1 "));
    rig.device.modbus()->setModbusClient(&rig.link.client);
    QCOMPARE(rig.device.toString(), QStringLiteral("K1 Node 5"));
}

void tst_Keller::reads_data()
{
    // The registers hold the IEEE 754 single-precision bits, high word first: 0x4120, 0x0000 is
    // 0x41200000, which is 10.0, and 0xC120 differs from it in the sign bit and gives -10.0.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("address");
    QTest::addColumn<QList<int>>("registers");
    QTest::addColumn<double>("raw");
    QTest::newRow("10.0, high word first")
        << "pressure1" << 2 << QList<int> { 0x4120, 0x0000 } << 10.0;
    // No word swap: the other order is a subnormal number.
    QTest::newRow("swapped words") << "pressure1" << 2 << QList<int> { 0x0000, 0x4120 }
                                   << double(std::bit_cast<float>(quint32(0x00004120)));
    QTest::newRow("pressure2") << "pressure2" << 4 << QList<int> { 0x4020, 0x0000 } << 2.5;
    QTest::newRow("temperature1") << "temperature1" << 8 << QList<int> { 0x41A8, 0x0000 } << 21.0;
    QTest::newRow("temperature2") << "temperature2" << 10 << QList<int> { 0xC120, 0x0000 } << -10.0;
}

void tst_Keller::reads()
{
    QFETCH(QString, name);
    QFETCH(int, address);
    QFETCH(QList<int>, registers);
    QFETCH(double, raw);
    // Overwrites the reading that init() stored, before the rig connects.
    m_peer.setValues(ModbusPeer::HoldingRegisters, address,
                     { quint16(registers[0]), quint16(registers[1]) });
    itest::Rig<KellerDevice> rig(m_peer);
    QVERIFY(rig.connect());
    Parameter *p = rig.device.parm(name, false);
    QCOMPARE(itest::readNow(&rig.device, p), QString());
    // The log entry reads function@address+count, so "3@8+2" is one read of holding registers 8
    // and 9. Comparing the whole list also shows that connecting the rig sent nothing else.
    QCOMPARE(itest::requestLog(m_peer), QStringList(QStringLiteral("3@%1+2").arg(address)));
    QCOMPARE(p->raw().toDouble(), raw);
    // Applies to the swapped row: 0x4120 is 16672, and 16672 times 2^-149 is about 2.34e-41,
    // inside the bounds.
    if (raw != 0 && std::fabs(raw) < 1e-30)
        QVERIFY(raw > 2.2e-41 && raw < 2.4e-41);
}

void tst_Keller::readErrorNamesDeviceAndParameter()
{
    itest::Rig<KellerDevice> rig(m_peer);
    rig.device.setObjectName(QStringLiteral("K1"));
    QVERIFY(rig.connect());
    rig.link.client.setTimeoutDelay(0.3);
    // From here the client's time passes by explicit tick() calls, so the time-out comes when the
    // test wants it.
    ttest::stopTicks(rig.link.client);
    Parameter *p = rig.parm("pressure2");
    // The error text has to carry this name, not the object name "pressure2".
    p->setName(QStringLiteral("Reactor_pressure"));
    // A good read comes first, so that the last check can show the failed read clearing a value
    // that was there.
    QCOMPARE(itest::readNow(&rig.device, p), QString());
    QVERIFY(p->raw().isValid());

    m_peer.setSilentRequests(1);
    itest::Collector collector;
    rig.device.readRaw(p, &collector, {});
    // The silent request is logged too and makes the count 2. Waiting for it ensures that the
    // ticks run against a request already sent.
    QTRY_COMPARE(m_peer.requestCount(), 2);
    // Four ticks are enough to use up the 0.3 s limit.
    ttest::tick(rig.link.client, 4);
    QTRY_COMPARE(collector.results.size(), 1);
    const QRegularExpression pattern(QStringLiteral(
        "^Device: K1 Node 1, Param: Reactor_pressure, Message: MsgId: \\d+, NodeId: 1, "
        "Function: \\S+, Addr: 4\\(0x4\\), Count: 2, Error: .*Timeout.*$"));
    QVERIFY2(pattern.match(collector.results.first()).hasMatch(),
             qPrintable(collector.results.first()));
    QVERIFY(!p->raw().isValid());
}

void tst_Keller::writeIsNotImplemented()
{
    itest::Rig<KellerDevice> rig(m_peer);
    // Connected on purpose: the refusal then comes from the driver and not from a missing link,
    // and the empty log shows it was made before anything was sent.
    QVERIFY(rig.connect());
    QCOMPARE(itest::writeNow(&rig.device, rig.parm("pressure1"), 1.0),
             QStringLiteral("write not implemented"));
    QCOMPARE(m_peer.requestCount(), 0);
}

void tst_Keller::zeroCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<double>("reading");
    // The readings follow from the simulator's hook. For the two reset rows the value equals the
    // starting one, so there the logged request is the real evidence that the command went out.
    QTest::newRow("setZeroP1") << "setZeroP1" << 0xFF00 << "pressure1" << 0.0;
    QTest::newRow("resetZeroP1") << "resetZeroP1" << 0xFF02 << "pressure1" << 1.5;
    QTest::newRow("setZeroP2") << "setZeroP2" << 0xFF04 << "pressure2" << 0.0;
    QTest::newRow("resetZeroP2") << "resetZeroP2" << 0xFF06 << "pressure2" << 2.5;
}

void tst_Keller::zeroCommands()
{
    QFETCH(QString, command);
    QFETCH(int, address);
    QFETCH(QString, channel);
    QFETCH(double, reading);
    itest::Rig<KellerDevice> rig(m_peer);
    QVERIFY(rig.connect());
    // Invoked by name, as QML and the property editor's actions do.
    QVERIFY(QMetaObject::invokeMethod(&rig.device, command.toLatin1().constData()));
    // Addresses are logged in decimal: 0xFF00 appears as "16@65280=0,0", function 16 writing two
    // zero registers.
    QTRY_COMPARE(itest::requestLog(m_peer), QStringList(QStringLiteral("16@%1=0,0").arg(address)));
    m_peer.clearRequests();
    Parameter *p = rig.device.parm(channel, false);
    QCOMPARE(itest::readNow(&rig.device, p), QString());
    QCOMPARE(p->raw().toDouble(), reading);
}

void tst_Keller::zeroCommandFailureWarnsOnce()
{
    // A write to an absent register is answered with exception 2, illegal data address. init()
    // puts the register back for the next test.
    m_peer.removeValue(ModbusPeer::HoldingRegisters, 0xFF04);
    itest::Rig<KellerDevice> rig(m_peer);
    rig.device.setObjectName(QStringLiteral("K1"));
    QVERIFY(rig.connect());
    // The reading before the command, 2.5, which the refused zero must leave alone.
    const double before = [&] {
        itest::readNow(&rig.device, rig.parm("pressure2"));
        return rig.parm("pressure2")->raw().toDouble();
    }();
    m_peer.clearRequests();
    // Has to be registered before the command runs. Qt Test fails the test if the expected message
    // does not arrive.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("^zel::KellerDevice\\(K1\\) .*Modbus exception 2$")));
    rig.device.setZeroP2();
    // The read queues behind the command, so its reply (and the warning) has come in first.
    QCOMPARE(itest::readNow(&rig.device, rig.parm("pressure2")), QString());
    QCOMPARE(itest::requestLog(m_peer), QStringList({ "16@65284=0,0", "3@4+2" }));
    QCOMPARE(rig.parm("pressure2")->raw().toDouble(), before);
}

void tst_Keller::scriptWrapper()
{
    zel::Units units(nullptr);
    zel::Context scriptContext(nullptr, nullptr, nullptr, &units, nullptr, nullptr);
    zel::ScriptEngine engine(&scriptContext, nullptr, nullptr);
    QJSEngine *js = engine.jsEngine();

    // Held by pointer so that the device can be destroyed while the script engine and its wrapper
    // live on.
    auto rig = std::make_unique<itest::Rig<KellerDevice>>(m_peer);
    QVERIFY(rig->connect());
    QCOMPARE(rig->device.scriptType(), QMetaType::fromType<SKellerDevice>());
    js->globalObject().setProperty(QStringLiteral("keller"), rig->device.toScriptValue(&engine));

    // Qt 6.4's engine calls a gadget's invokables on the copy it holds.
    const QJSValue result
        = js->evaluate(QStringLiteral("keller.setZeroP2(); keller.resetZeroP1()"));
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    // 65284 is 0xFF04 and 65282 is 0xFF02, in the order the script called them.
    QTRY_COMPARE(itest::requestLog(m_peer), QStringList({ "16@65284=0,0", "16@65282=0,0" }));

    // The script still holds its wrapper after the device is gone. The calls that follow must
    // neither raise a script error nor send a request.
    rig.reset();
    m_peer.clearRequests();
    const QJSValue late = js->evaluate(QStringLiteral(
        "keller.setZeroP1(); keller.setZeroP2(); keller.resetZeroP1(); keller.resetZeroP2()"));
    QVERIFY2(!late.isError(), qPrintable(late.toString()));
    // Gives anything the calls might have queued a chance to run before the count is checked.
    QCoreApplication::processEvents();
    QCOMPARE(m_peer.requestCount(), 0);
}

void tst_Keller::json()
{
    itest::Rig<KellerDevice> rig(m_peer);
    rig.device.setObjectName(QStringLiteral("K1"));
    rig.device.modbus()->setNodeId(5);
    // Parameters are stored under their object name, while the name set here is part of the stored
    // content.
    rig.parm("pressure1")->setName(QStringLiteral("P_reactor"));
    zel::JsonContext writer(&rig.link.fixture.factories);
    const QJsonObject json = writer.toJson(&rig.device).toObject();
    QCOMPARE(json.value("@type").toString(), QStringLiteral("zel::KellerDevice"));
    QVERIFY(json.value("parameters").toObject().contains("pressure1"));

    zel::JsonContext reader(&rig.link.fixture.factories);
    // This device is given no Modbus client, so the node id has to load without one.
    KellerDevice loaded(nullptr, &rig.link.fixture.context);
    reader.fromJson(&loaded, json);
    QCOMPARE(loaded.objectName(), QStringLiteral("K1"));
    QCOMPARE(loaded.modbus()->nodeId(), 5);
    QCOMPARE(loaded.parm(QStringLiteral("pressure1"), false)->name(), QStringLiteral("P_reactor"));
    QCOMPARE(loaded.parmKeys(), rig.device.parmKeys());
}

QTEST_GUILESS_MAIN(tst_Keller)
#include "tst_keller.moc"

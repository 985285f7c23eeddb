/*
 * Tests the OrientalMotorBLVR driver against a simulated Modbus TCP drive whose register image and
 * request log the tests can inspect. One peer serves the whole class; its image and log are reset
 * before each test, and most tests connect a fresh Rig to it. A test then triggers a read, a write
 * or a command and compares the log with the exact requests expected. Log entries read as function
 * code, "@", start address, then "+count" for reads or "=words" for writes, so "3@126+2" reads two
 * registers from 126. Connecting clears the log, so expectations start from what the test itself
 * does.
 */
#include "../instrumenttestsupport.h"

#include "zel/core/param/enumcomponent.h"
#include "zel/core/param/paramguidata.h"
#include "zel/drivers/modbus/modbusclientmessage.h"
#include "zel/drivers/orientalmotor/orientalmotorblvr.h"

#include <QRegularExpression>
#include <QtTest/QtTest>

using itest::ModbusPeer;
using zel::OrientalMotorBLVR;
using zel::Parameter;

namespace {

// The drive on a poller whose cycle timer never fires within a test: the status word is read
// on every cycle, and the tests read it themselves.
struct Rig : itest::Rig<OrientalMotorBLVR>
{
    explicit Rig(ModbusPeer &peer)
        : itest::Rig<OrientalMotorBLVR>(peer)
    {
        // One hour in milliseconds. A further poll cycle during a test would add "3@126+2" entries
        // to the log and break the exact comparisons.
        link.client.autoPoller()->setInterval(3600 * 1000);
    }

    // Connects and waits until the reads that the first ready state queues are answered (the
    // status word in, then a read of the node's own behind them), then clears the log.
    bool connect()
    {
        // The steps depend on their order: the socket is connected, the device gets the client,
        // the first status read arrives, and then a round trip flushes what is queued behind it.
        // Clearing the log earlier would let late start-up reads show up in a test's expectations.
        if (!link.connectTo(peer.port()))
            return false;
        device.modbus()->setModbusClient(&link.client);
        // The status word is read in the first cycle whatever its name.
        if (!QTest::qWaitFor([this] { return parm("DRIVER_STATUS")->raw().isValid(); }, 10000))
            return false;
        return roundTrip() && settle();
    }

    // A read of the node's own: once its reply is in, so are those of all earlier requests.
    bool roundTrip()
    {
        bool done = false;
        // This read is logged as "3@88+2" like any other request, so a test that calls roundTrip()
        // before comparing the log must list it.
        device.modbus()->readRegistersAsync(zel::Modbus::M_RW_WORDS, 88, 2,
                                            [&done](zel::ModbusClientMessage *) { done = true; });
        return QTest::qWaitFor([&done] { return done; }, 10000);
    }
};

// Stores a 32-bit value as two registers, high word first. 70000 becomes 1 and 4464 (65536 +
// 4464), and -4, passed as quint32, becomes 65535 and 65532.
void setWord(ModbusPeer &peer, int address, quint32 value)
{
    peer.setValues(ModbusPeer::HoldingRegisters, address,
                   { quint16(value >> 16), quint16(value & 0xFFFF) });
}

// A BLV-R drive: every register block of the table and the command registers; the drive
// input switches the status word between "ready" (bit 3) and "on and ready" (bits 0 and 3).
void simulateBlvr(ModbusPeer &peer)
{
    peer.clearImage();
    // Zeroes the eight register pairs from 88 to 102 first; the lines below then overwrite some of
    // them with distinct values that the bulk read can recognise.
    for (int address = 88; address < 104; address += 2)
        setWord(peer, address, 0);
    setWord(peer, 88, 3);
    setWord(peer, 90, 16);
    setWord(peer, 94, 1500);
    setWord(peer, 102, quint32(-4));
    setWord(peer, 124, 0);
    setWord(peer, 126, 0);
    // Larger than 16 bits on purpose, so a read that dropped the high word would give 4464.
    setWord(peer, 160, 70000);
    setWord(peer, 248, 412);
    setWord(peer, 250, quint32(-55));
    for (int address : { 400, 402, 404, 546, 550, 6144 })
        setWord(peer, address, 0);
    peer.setWriteHook([&peer](const ModbusPeer::Request &r) {
        // The low word of the pair decides: writing 0,1 to 124 sets the status to 9 (bits 0 and
        // 3), and 0,0 sets it to 8 (bit 3). Writes of another address or length leave the status
        // alone.
        if (r.address == 124 && r.written.size() == 2)
            setWord(peer, 126, r.written[1] ? 9 : 8);
    });
}

// Must be called before the command, since Qt Test matches messages as they are logged and fails
// the test if this one never comes. With no argument the pattern requires an empty error, that is,
// a successful write. Escaping lets an error text with special characters match literally.
void expectWriteComplete(const QString &error = QString())
{
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("Write complete \"%1\"$")
                                                .arg(QRegularExpression::escape(error))));
}

} // namespace

class tst_OrientalMotorBLVR : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void parameters();
    void bulkReadOfAll();
    void writes_data();
    void writes();
    void commands_data();
    void commands();
    void commandWithoutConnection();
    void statusResendsVelocity_data();
    void statusResendsVelocity();
    void enableTurnsDriveOn();
    void pollerReadsUnnamedStatus();

private:
    // Shared by all tests. It is started once in initTestCase(), and init() restores its registers
    // and write hook before each test, so one test's writes don't leak into the next.
    ModbusPeer m_peer;
};

void tst_OrientalMotorBLVR::initTestCase()
{
    QString error;
    QVERIFY2(m_peer.startTcp(&error), qPrintable(error));
}

void tst_OrientalMotorBLVR::init()
{
    simulateBlvr(m_peer);
    m_peer.clearRequests();
}

void tst_OrientalMotorBLVR::cleanupTestCase()
{
    // The hook captures the peer by reference, so it is dropped while the peer still exists.
    m_peer.setWriteHook({});
}

void tst_OrientalMotorBLVR::parameters()
{
    ttest::Fixture fixture;
    OrientalMotorBLVR drive(nullptr, &fixture.context);
    QStringList described;
    for (Parameter *p : drive.constructedParameters()) {
        auto *gui = qobject_cast<zel::ParamGuiData *>(p->getComponent(Parameter::CID_Gui));
        // Packs each parameter into one string: the name, a colon, "w" for writable, "o" for
        // polled once, "d" for the driver flag, then a blank and the unit if there is GUI data.
        // "OP_VELOCITY:wo rpm" is thus writable, polled once and shown in rpm.
        described.append(QStringLiteral("%1:%2%3%4%5")
                             .arg(p->objectName())
                             .arg(p->writable() ? "w" : "")
                             .arg(p->polledOnce() ? "o" : "")
                             .arg(p->driverFlag() ? "d" : "")
                             .arg(gui ? QLatin1Char(' ') + gui->unit() : QString()));
    }
    // Sorting makes the comparison independent of the order in which the driver constructs its
    // parameters.
    described.sort();
    QCOMPARE(described,
             QStringList({ "ACTUAL_VELOCITY: rpm", "DRIVER_INPUT:wo", "DRIVER_STATUS:d",
                           "DRIVER_TEMPERATURE: C/10", "MOTOR_TEMPERATURE: C/10",
                           "OP0_RW_OPERATION_TYPE:wo", "OP_NUMBER:w", "OP_TRIGGER:w",
                           "OP_TYPE:w", "OP_VELOCITY:wo rpm", "RW_OPERATON_NUMBER_INIT:wo",
                           "RW_TRIGGER_INIT:wo" }));
    const auto enumOf = [&](const char *name) {
        auto *e = qobject_cast<zel::EnumComponent *>(
            drive.parm(QString::fromLatin1(name), false)->getComponent(Parameter::CID_Enum));
        return e ? e->metaEnum() : QMetaEnum();
    };
    QCOMPARE(QString(enumOf("OP_TYPE").name()), QStringLiteral("OperationType"));
    QCOMPARE(enumOf("OP_TYPE").keyToValue("Velocity"), 16);
    QCOMPARE(enumOf("OP_TRIGGER").keyToValue("OnVelocity"), -4);
    const QMetaEnum flags = QMetaEnum::fromType<OrientalMotorBLVR::OutputFlags>();
    QCOMPARE(flags.keyCount(), 32);
    // The flag sits in bit 31, which as a signed int is the smallest value. It is written as a
    // subtraction because 2147483648 doesn't fit in an int.
    QCOMPARE(flags.keyToValue("F_INFO_USR_OUT1"), int(-2147483647 - 1));
}

void tst_OrientalMotorBLVR::bulkReadOfAll()
{
    Rig rig(m_peer);
    QVERIFY(rig.connect());
    const QList<Parameter *> all = rig.device.constructedParameters();
    itest::Collector collector;
    rig.device.readRawBulk(all, 0, &collector, {});
    // The list holds one empty string: a single completion for the whole bulk read, without an
    // error.
    QTRY_COMPARE_WITH_TIMEOUT(collector.results, QStringList({ QString() }), 10000);
    // Function 3 reads holding registers, so this shows that reading everything causes no write,
    // not even of the velocity.
    for (const QString &request : itest::requestLog(m_peer))
        QVERIFY2(request.startsWith(QLatin1String("3@")), qPrintable(request));
    QCOMPARE(rig.parm("OP_TRIGGER")->raw().toInt(), -4);
    QCOMPARE(rig.parm("ACTUAL_VELOCITY")->raw().toLongLong(), 70000);
    QCOMPARE(rig.parm("DRIVER_TEMPERATURE")->raw().toInt(), 412);
    // Stored as an unsigned pair, yet read back negative, so the driver has to treat the value as
    // signed.
    QCOMPARE(rig.parm("MOTOR_TEMPERATURE")->raw().toInt(), -55);
    QCOMPARE(rig.parm("OP_VELOCITY")->raw().toInt(), 1500);
}

void tst_OrientalMotorBLVR::writes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<QString>("request");
    QTest::newRow("velocity") << "OP_VELOCITY" << QVariant(70000) << "16@94=1,4464";
    QTest::newRow("negative trigger") << "OP_TRIGGER" << QVariant(-4) << "16@102=65535,65532";
    QTest::newRow("far register") << "OP0_RW_OPERATION_TYPE" << QVariant(16) << "16@6144=0,16";
}

void tst_OrientalMotorBLVR::writes()
{
    QFETCH(QString, name);
    QFETCH(QVariant, raw);
    QFETCH(QString, request);
    Rig rig(m_peer);
    QVERIFY(rig.connect());
    QCOMPARE(itest::writeNow(&rig.device, rig.device.parm(name, false), raw), QString());
    // The whole log is compared, so the write must go out as one request carrying both words, with
    // nothing else around it.
    QCOMPARE(itest::requestLog(m_peer), QStringList { request });
}

void tst_OrientalMotorBLVR::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QVariant>("velocity"); // raw value of OP_VELOCITY before the command
    QTest::addColumn<QString>("request");
    QTest::newRow("enable") << "enable" << QVariant() << "16@124=0,1";
    QTest::newRow("disable") << "disable" << QVariant() << "16@124=0,0";
    // The fourteen words fill the register pairs from 90 to 102. The velocity is the third pair,
    // at 94, and the trigger is the last, at 102. With no velocity known, 1000 is sent.
    QTest::newRow("start without a velocity")
        << "start" << QVariant() << "16@90=0,16,0,0,0,1000,0,1000,0,2500,0,1000,0,1";
    QTest::newRow("start at the set velocity")
        << "start" << QVariant(70000) << "16@90=0,16,0,0,1,4464,0,1000,0,2500,0,1000,0,1";
    // Text that isn't a number and a negative number both fall back to the same 1000 as a missing
    // velocity.
    QTest::newRow("start with a text velocity")
        << "start" << QVariant("fast") << "16@90=0,16,0,0,0,1000,0,1000,0,2500,0,1000,0,1";
    QTest::newRow("start with a negative velocity")
        << "start" << QVariant(-5) << "16@90=0,16,0,0,0,1000,0,1000,0,2500,0,1000,0,1";
    // The set velocity of 2000 is ignored: type and velocity go out as 0, while the remaining
    // pairs and the trigger match those of start.
    QTest::newRow("stop") << "stop" << QVariant(2000)
                          << "16@90=0,0,0,0,0,0,0,1000,0,2500,0,1000,0,1";
    QTest::newRow("readNV") << "readNV" << QVariant() << "16@400=0,1";
    QTest::newRow("writeNV") << "writeNV" << QVariant() << "16@402=0,1";
    QTest::newRow("resetNV") << "resetNV" << QVariant() << "16@404=0,1";
}

void tst_OrientalMotorBLVR::commands()
{
    QFETCH(QString, command);
    QFETCH(QVariant, velocity);
    QFETCH(QString, request);
    Rig rig(m_peer);
    QVERIFY(rig.connect());
    // Sets the value as if it had been read from the drive, so no write is sent that would appear
    // in the log.
    rig.parm("OP_VELOCITY")->setRawRead(velocity);
    expectWriteComplete();
    QVERIFY(QMetaObject::invokeMethod(&rig.device, qPrintable(command)));
    QTRY_COMPARE_WITH_TIMEOUT(itest::requestLog(m_peer), QStringList { request }, 10000);
    QVERIFY(rig.roundTrip()); // the completion's log line is in
}

void tst_OrientalMotorBLVR::commandWithoutConnection()
{
    ttest::Fixture fixture;
    OrientalMotorBLVR drive(nullptr, &fixture.context);
    // The pattern asks for at least one character between the quotes: without a client the command
    // must report an error rather than finish silently.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Write complete \".+\"$"));
    drive.enable();
    QCoreApplication::processEvents();
    QCOMPARE(m_peer.requestCount(), 0);
}

// Each row reads the status once, then reads it again with the same value.
void tst_OrientalMotorBLVR::statusResendsVelocity_data()
{
    QTest::addColumn<quint32>("status");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("sends");
    QTest::newRow("on and ready") << quint32(9) << "F_ON_MON|F_RDY_DD_OPE" << true;
    QTest::newRow("ready only") << quint32(8) << "F_RDY_DD_OPE" << false;
    QStringList all;
    const QMetaEnum flags = QMetaEnum::fromType<OrientalMotorBLVR::OutputFlags>();
    for (int i = 0; i < flags.keyCount(); ++i)
        all.append(QLatin1String(flags.key(i)));
    // The keys are joined in the enum's own order, which is the order the driver's log line has to
    // follow.
    QTest::newRow("all ones") << quint32(0xFFFFFFFF) << all.join('|') << true;
    // Guards the sign bit: the word must be decoded as this one flag. Bit 0 is clear, so no
    // velocity is sent, whereas both rows that send have it set.
    QTest::newRow("top bit only") << quint32(0x80000000) << "F_INFO_USR_OUT1" << false;
}

void tst_OrientalMotorBLVR::statusResendsVelocity()
{
    QFETCH(quint32, status);
    QFETCH(QString, keys);
    QFETCH(bool, sends);
    Rig rig(m_peer);
    QVERIFY(rig.connect());
    rig.parm("OP_VELOCITY")->setRawRead(1200);
    // The simulated status is 0 after connecting, so each row's value is a change and gets logged.
    setWord(m_peer, 126, status);
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable(QStringLiteral("[orientalmotorblvr] status:  \"%1\"").arg(keys)));
    if (sends)
        QTest::ignoreMessage(QtDebugMsg, "[orientalmotorblvr] start velocity control");
    QCOMPARE(itest::readNow(&rig.device, rig.parm("DRIVER_STATUS")), QString());
    QStringList expected { "3@126+2" };
    if (sends)
        expected.append("16@94=0,1200");
    // The velocity write follows the status read on its own, so it may reach the peer after
    // readNow() has returned; hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(itest::requestLog(m_peer), expected, 10000);
    QVERIFY(rig.settle());
    // The same word again changes nothing, so nothing is sent.
    QCOMPARE(itest::readNow(&rig.device, rig.parm("DRIVER_STATUS")), QString());
    QVERIFY(rig.settle());
    QCOMPARE(itest::requestLog(m_peer), QStringList());
}

// The drive switched on by the enable command reports itself on at the next status read, and
// the set velocity follows.
void tst_OrientalMotorBLVR::enableTurnsDriveOn()
{
    Rig rig(m_peer);
    QVERIFY(rig.connect());
    rig.parm("OP_VELOCITY")->setRawRead(800);
    // Starts from ready but not on. This first read logs the status and must not send the
    // velocity, as the request list at the end confirms.
    setWord(m_peer, 126, 8);
    QTest::ignoreMessage(QtDebugMsg, "[orientalmotorblvr] status:  \"F_RDY_DD_OPE\"");
    QCOMPARE(itest::readNow(&rig.device, rig.parm("DRIVER_STATUS")), QString());
    expectWriteComplete();
    rig.device.enable();
    // Register 127 is the low word of the status pair at 126. The peer's hook sets it to 9 once
    // the enable request has arrived.
    QTRY_COMPARE_WITH_TIMEOUT(m_peer.value(ModbusPeer::HoldingRegisters, 127), quint16(9), 10000);
    // Waits until the client has handled the reply to the enable write, so its log line is out
    // before the next messages are expected.
    QVERIFY(rig.roundTrip());
    QTest::ignoreMessage(QtDebugMsg, "[orientalmotorblvr] status:  \"F_ON_MON|F_RDY_DD_OPE\"");
    QTest::ignoreMessage(QtDebugMsg, "[orientalmotorblvr] start velocity control");
    QCOMPARE(itest::readNow(&rig.device, rig.parm("DRIVER_STATUS")), QString());
    // The sequence is status read (8), enable, the round trip's own read, status read (9), and
    // then the velocity write that the change from 8 to 9 sets off.
    QTRY_COMPARE_WITH_TIMEOUT(itest::requestLog(m_peer),
                              QStringList({ "3@126+2", "16@124=0,1", "3@88+2", "3@126+2",
                                            "16@94=0,800" }),
                              10000);
}

// Poll cycles read the status word although nobody named it; other unnamed values wait.
void tst_OrientalMotorBLVR::pollerReadsUnnamedStatus()
{
    // Uses the base rig on purpose: the local Rig sets the poll interval to an hour, and this test
    // needs real cycles.
    itest::Rig<OrientalMotorBLVR> rig(m_peer);
    QVERIFY(rig.connect());
    // Two reads are needed to show that the status is polled repeatedly and not just once after
    // connecting.
    QTRY_VERIFY_WITH_TIMEOUT(itest::requestLog(m_peer).count("3@126+2") >= 2, 20000);
    for (const QString &request : itest::requestLog(m_peer))
        QCOMPARE(request, QStringLiteral("3@126+2"));
}

QTEST_GUILESS_MAIN(tst_OrientalMotorBLVR)
#include "tst_orientalmotor_blvr.moc"

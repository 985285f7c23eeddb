/*
 * Checks CubeMass300 against a simulated Modbus meter: readiness, the scan list, bulk reads,
 * writes and resets. Most tests go through Meter::connectReady, which makes the parameters,
 * connects, waits for the probe and the first scan list read, and leaves an empty request log.
 * From then on the log is compared with exact requests, so it matters which parameters exist
 * beforehand and that pending replies are in. The simulated data area copies the registers named
 * in the scan list, so a value is the same from its slot as from its own register, and only the
 * log tells which was used.
 */
#include "../instrumenttestsupport.h"

#include "zel/core/param/enumcomponent.h"
#include "zel/core/param/paramguidata.h"
#include "zel/drivers/endresshauser/cubemass300.h"
#include "zel/drivers/modbus/modbusclientmessage.h"

#include <QRegularExpression>
#include <QtTest/QtTest>

using itest::ModbusPeer;
using zel::CubeMass300;
using zel::Parameter;

namespace {

constexpr auto Holding = ModbusPeer::HoldingRegisters;

// A CUBEMASS 300: the values at their own registers (floats low word first), the scan list at
// 5000-5015 holding register numbers, the data area from 5050 mirroring the listed registers
// at each request, and the totalizer zeroed by 1 written to 2607.
void simulateCubeMass(ModbusPeer &peer)
{
    // Removes the previous test's registers first, since some tests write to the image or take a
    // register out of it.
    peer.clearImage();
    peer.setFloat(Holding, 2006, 12.5f, ModbusPeer::LowWordFirst); // MASSFLOW
    peer.setFloat(Holding, 2012, 0.998f, ModbusPeer::LowWordFirst); // DENSITY
    peer.setFloat(Holding, 2016, 21.5f, ModbusPeer::LowWordFirst); // TEMPERATURE
    peer.setFloat(Holding, 2088, 1.25f, ModbusPeer::LowWordFirst); // PRESSURE
    peer.setFloat(Holding, 2610, 345.0f, ModbusPeer::LowWordFirst); // TOTALIZER1
    peer.setValues(Holding, 2100, { 6, 51 }); // kg/h, kg
    peer.setValue(Holding, 2106, 4);
    peer.setValue(Holding, 2108, 0);
    peer.setValue(Holding, 2607, 0);
    // Read by both ZERO_CONTROL and ZERO_PROGRESS.
    peer.setValue(Holding, 5120, 8);
    peer.setValue(Holding, 5500, 0);
    peer.setValues(Holding, 2025, QList<quint16>(16, 0x2020));
    peer.setValues(Holding, 5000, QList<quint16>(16, 0));
    peer.setValues(Holding, 5050, QList<quint16>(32, 0));
    // Fills the data area before the reply is built. Slot i covers registers 5050 + 2i and the one
    // after it, and a list entry is a register number, one above the address: 2017 in slot 0
    // copies addresses 2016 and 2017 to 5050 and 5051.
    peer.setRequestHook([&peer](const ModbusPeer::Request &) {
        for (int i = 0; i < 16; ++i) {
            // A list register that a test has removed counts as an empty slot here, and a listed
            // number with no register behind it copies as 0.
            const int number = peer.value(Holding, 5000 + i).value_or(0);
            for (int k = 0; k < 2; ++k)
                peer.setValue(Holding, 5050 + 2 * i + k,
                              number ? peer.value(Holding, number - 1 + k).value_or(0) : 0);
        }
    });
    // Only a write of exactly one register with the value 1 clears the total; other writes leave
    // it alone.
    peer.setWriteHook([&peer](const ModbusPeer::Request &r) {
        if (r.address == 2607 && r.written == QList<quint16> { 1 })
            peer.setFloat(Holding, 2610, 0.0f, ModbusPeer::LowWordFirst);
    });
}

// The meter on a client connected to the peer, ready after its first probe; the poll timer
// never fires within a test, so the log holds only what a test causes.
struct Meter : itest::Rig<CubeMass300>
{
    explicit Meter(ModbusPeer &peer)
        : itest::Rig<CubeMass300>(peer)
    {
        // One hour, far beyond the ten-second waits used here.
        link.client.autoPoller()->setInterval(3600 * 1000);
    }

    // The parameters are made first: one made while ready is read at once by the poller.
    bool connectReady(const QStringList &names = {})
    {
        for (const QString &name : names)
            device.parm(name, true);
        // Announced before connecting, because the message can come as soon as the device is
        // ready. Qt Test also fails a test in which an announced message never arrives, so this
        // doubles as a check that the list was read.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Scanlist:"));
        if (!link.connectTo(peer.port()))
            return false;
        device.modbus()->setModbusClient(&link.client);
        if (!QTest::qWaitFor([this] { return device.ready(); }, 10000))
            return false;
        // The steps depend on their order: first the scan list request is seen, then a later read
        // of our own proves that its reply has been handled, and settle() comes last, after which
        // the log is empty.
        return QTest::qWaitFor(
                   [this] { return itest::requestLog(peer).contains("3@5000+16"); }, 10000)
            && roundTrip() && settle();
    }

    // A read of the node's own: once its reply is in, so are the replies of all requests
    // sent before it.
    bool roundTrip()
    {
        bool done = false;
        device.modbus()->readRegistersAsync(zel::Modbus::M_RW_WORDS, 2006, 2,
                                            [&done](zel::ModbusClientMessage *) { done = true; });
        return QTest::qWaitFor([&done] { return done; }, 10000);
    }

    // Gives an empty string on success, the error text on failure, and "no completion" after ten
    // seconds. Names should have been passed to connectReady already: one made here while the
    // device is ready adds a read by the poller to the log.
    QString readBulk(const QStringList &names)
    {
        QList<Parameter *> params;
        for (const QString &name : names)
            params.append(device.parm(name, true));
        itest::Collector collector;
        device.readRawBulk(params, 0, &collector, {});
        if (!QTest::qWaitFor([&] { return !collector.results.isEmpty(); }, 10000))
            return QStringLiteral("no completion");
        return collector.results.first();
    }

    // Puts the list into the simulated meter, lets the device read it and expects exactly the
    // given log line. The wait is for the first logged request, so the log must be empty on entry;
    // it is empty again on a successful return.
    QString readScanList(const QList<quint16> &list, const QString &log)
    {
        peer.setValues(Holding, 5000, list);
        QTest::ignoreMessage(QtDebugMsg, qPrintable(log));
        device.readScanList();
        return QTest::qWaitFor([this] { return peer.requestCount() > 0; }, 10000) && settle()
            ? QString()
            : QStringLiteral("no read");
    }
};

} // namespace

class tst_CubeMass300 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void parametersOnDemand();
    void readinessProbe();
    void disabledNeverProbes();
    void scanListRead_data();
    void scanListRead();
    void failedScanListReadClearsMapping();
    void writeScanList_data();
    void writeScanList();
    void thirdFailureInARow();
    void writesAndResets();
    void zeroControlAndProgressShareARegister();
    void destroyedWhileReading();

private:
    // One server for all tests; init() brings its registers, hooks and log back to the start.
    ModbusPeer m_peer;
};

void tst_CubeMass300::initTestCase()
{
    QString error;
    QVERIFY2(m_peer.startTcp(&error), qPrintable(error));
}

void tst_CubeMass300::init()
{
    // A test that fails between setting and clearing an exception returns early, so the error
    // replies are switched off here as well.
    m_peer.setException(0);
    simulateCubeMass(m_peer);
    m_peer.clearRequests();
}

void tst_CubeMass300::cleanupTestCase()
{
    // Both hooks hold a reference to the peer that stores them.
    m_peer.setRequestHook({});
    m_peer.setWriteHook({});
}

void tst_CubeMass300::parametersOnDemand()
{
    ttest::Fixture fixture;
    CubeMass300 meter(nullptr, &fixture.context);
    // The keys come in the driver's own order, not by name: INSTALLATION_DIRECTION is last.
    QCOMPARE(meter.parmKeys().size(), 16);
    QCOMPARE(meter.parmKeys().first(), QStringLiteral("DENSITY"));
    QCOMPARE(meter.parmKeys().last(), QStringLiteral("INSTALLATION_DIRECTION"));
    QCOMPARE(meter.defaultParameters(), QStringList({ "MASSFLOW", "TEMPERATURE" }));
    QVERIFY(meter.constructedParameters().isEmpty());
    QVERIFY(!meter.parm("DENSITY", false));

    QSignalSpy made(&meter, &zel::Device::constructedParametersChanged);
    Parameter *flow = meter.parm("MASSFLOW", true);
    QVERIFY(flow);
    // Two signals from one call: making MASSFLOW also makes its unit, which the next line finds
    // without asking for it to be made.
    QCOMPARE(made.size(), 2);
    Parameter *unit = meter.parm("MASSFLOW_UNIT", false);
    QVERIFY(unit);
    QVERIFY(unit->polledOnce() && unit->driverFlag() && unit->writable());
    QVERIFY(!flow->writable());
    auto *units = qobject_cast<zel::EnumComponent *>(unit->getComponent(Parameter::CID_Enum));
    QVERIFY(units);
    QCOMPARE(units->keyValueModel()->rowCount(), 28);
    QCOMPARE(units->keyToValue(6), QStringLiteral("kg/h"));
    QCOMPARE(units->keyToValue(27), QStringLiteral("User mass/d"));
    QCOMPARE(meter.parm("MASSFLOW", true), flow);
    // The second request for MASSFLOW finds the existing pair and announces nothing.
    QCOMPARE(made.size(), 2);

    Parameter *total = meter.parm("TOTALIZER1", true);
    QVERIFY(total->resettable());
    // MASS_UNIT was made along with TOTALIZER1, so looking it up with false is enough.
    auto *massUnits = qobject_cast<zel::EnumComponent *>(
        meter.parm("MASS_UNIT", false)->getComponent(Parameter::CID_Enum));
    QCOMPARE(massUnits->keyToValue(51), QStringLiteral("kg"));
    auto *density = qobject_cast<zel::EnumComponent *>(
        meter.parm("DENSITY_UNIT", true)->getComponent(Parameter::CID_Enum));
    QCOMPARE(density->keyValueModel()->rowCount(), 21);
    QCOMPARE(density->keyToValue(2), QString::fromUtf8("kg/dm³"));
    QCOMPARE(density->keyToValue(1), QStringLiteral("1"));
    auto *zero = qobject_cast<zel::EnumComponent *>(
        meter.parm("ZERO_CONTROL", true)->getComponent(Parameter::CID_Enum));
    QCOMPARE(QString(zero->metaEnum().name()), QStringLiteral("ZeroAdjust"));
    // Polled once like the units, but without the driver flag that MASSFLOW_UNIT carries.
    Parameter *direction = meter.parm("INSTALLATION_DIRECTION", true);
    QVERIFY(direction->polledOnce() && !direction->driverFlag());

    // Keys are compared with case; an unknown one gives a warning and null, and no parameter is
    // made.
    QTest::ignoreMessage(QtWarningMsg, "zel::CubeMass300::parm Key \"massflow\" does not exist");
    QVERIFY(!meter.parm("massflow", true));
    QStringList names;
    for (Parameter *p : meter.constructedParameters())
        names.append(p->objectName());
    // The order follows the key list, not the order of creation. DENSITY is absent: a value brings
    // its unit along, but a unit does not bring its value.
    QCOMPARE(names, QStringList({ "DENSITY_UNIT", "MASSFLOW", "MASSFLOW_UNIT", "MASS_UNIT",
                                  "TOTALIZER1", "ZERO_CONTROL", "INSTALLATION_DIRECTION" }));
}

// A connect probes the meter at once; its answer makes the meter ready, and the scan list is
// read next.
void tst_CubeMass300::readinessProbe()
{
    Meter meter(m_peer);
    QSignalSpy ready(&meter.device, &zel::Device::readyChanged);
    // The link is up, but the device has no client yet and therefore stays not ready.
    QVERIFY(meter.link.connectTo(m_peer.port()));
    QVERIFY(!meter.device.ready());
    // The simulated list is all zeros, so the first name in the log line is empty, which the
    // pattern shows by a comma right after the bracket.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("zel::CubeMass300.* Scanlist: QList\\(, "));
    meter.device.modbus()->setModbusClient(&meter.link.client);
    QVERIFY(QTest::qWaitFor([&] { return meter.device.ready(); }, 10000));
    QCOMPARE(ready.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(itest::requestLog(m_peer).contains("3@5000+16"), 10000);
    // Replies come in order: once a later read is in, so is the scan list.
    QCOMPARE(meter.readBulk({ "SERIAL_NR" }).contains("exception 2"), true);
    // Only the first two entries are compared, probe before scan list, because making SERIAL_NR
    // while ready can add further reads. That register does not exist in the simulation, hence the
    // exception 2 above.
    QCOMPARE(itest::requestLog(m_peer).mid(0, 2), QStringList({ "3@2006+2", "3@5000+16" }));
}

void tst_CubeMass300::disabledNeverProbes()
{
    Meter meter(m_peer);
    // Set before the client is handed over, since that is the moment the probe would go out.
    meter.device.setReadyRequirement(zel::Device::Disabled);
    QVERIFY(meter.link.connectTo(m_peer.port()));
    meter.device.modbus()->setModbusClient(&meter.link.client);
    // Shows that the silence below comes from the requirement and not from a missing connection.
    QVERIFY(meter.device.modbus()->connected());
    QCoreApplication::processEvents();
    QVERIFY(!meter.device.ready());
    QCOMPARE(m_peer.requestCount(), 0);
}

// The scan list as read from the meter: the log names each slot, and bulk reads take the
// scan-list values from their slots.
void tst_CubeMass300::scanListRead_data()
{
    QTest::addColumn<QList<quint16>>("list");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QStringList>("reads"); // MASSFLOW, TEMPERATURE, PRESSURE read one by one
    // Slot 0 is at 5050 and slot 2 at 5054, so the empty slot between them still takes up its two
    // registers. Thirteen empty names complete the sixteen in the log.
    QTest::newRow("temperature, gap, mass flow")
        << QList<quint16> { 2017, 0, 2007, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }
        << "TEMPERATURE, , MASSFLOW" + QString(", ").repeated(13)
        << QStringList { "3@5054+2", "3@5050+2", "3@2088+2" };
    // Numbers the driver does not know keep their slots too: TEMPERATURE is third and is read at
    // 5054, while MASSFLOW is not listed and falls back to its own register 2006.
    QTest::newRow("unknown numbers")
        << QList<quint16> { 1234, 65535, 2017, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }
        << "Unknown(1234), Unknown(65535), TEMPERATURE" + QString(", ").repeated(13)
        << QStringList { "3@2006+2", "3@5054+2", "3@2088+2" };
    // PRESSURE has a name in the log but is not taken from a slot, so slot 0 stays unread and 2088
    // is used.
    QTest::newRow("pressure listed, still read at its own register")
        << QList<quint16> { 2089, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }
        << "PRESSURE" + QString(", ").repeated(15)
        << QStringList { "3@2006+2", "3@2016+2", "3@2088+2" };
}

void tst_CubeMass300::scanListRead()
{
    QFETCH(QList<quint16>, list);
    QFETCH(QString, log);
    QFETCH(QStringList, reads);
    Meter meter(m_peer);
    QVERIFY(meter.connectReady({ "MASSFLOW", "TEMPERATURE", "PRESSURE" }));
    QCOMPARE(meter.readScanList(list, QStringLiteral("zel::CubeMass300() Scanlist: QList(%1)")
                                          .arg(log)),
             QString());
    // Read singly, so that each value shows its own address; together, neighbouring slots could
    // merge into one request.
    for (const char *name : { "MASSFLOW", "TEMPERATURE", "PRESSURE" })
        QCOMPARE(meter.readBulk({ QString::fromLatin1(name) }), QString());
    QCOMPARE(itest::requestLog(m_peer), reads);
    QCOMPARE(meter.device.parm("MASSFLOW", false)->raw().toDouble(), 12.5);
    QCOMPARE(meter.device.parm("TEMPERATURE", false)->raw().toDouble(), 21.5);
}

void tst_CubeMass300::failedScanListReadClearsMapping()
{
    Meter meter(m_peer);
    QVERIFY(meter.connectReady({ "MASSFLOW" }));
    // MASSFLOW in slot 0 moves its read address from 2006 to 5050.
    QCOMPARE(meter.readScanList({ 2007, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
                                QStringLiteral("zel::CubeMass300() Scanlist: QList(MASSFLOW%1)")
                                    .arg(QString(", ").repeated(15))),
             QString());
    Parameter *flow = meter.device.parm("MASSFLOW", true);
    QCOMPARE(meter.device.readAddress(flow), 5050);
    // Takes away the last of the sixteen list registers, so the block read from 5000 is answered
    // with an error.
    m_peer.removeValue(Holding, 5015);
    meter.device.readScanList();
    QVERIFY(QTest::qWaitFor([&] { return m_peer.requestCount() > 0; }, 10000));
    QVERIFY(meter.settle());
    // The old mapping must not outlive a failed read: without knowing what the slots hold, the
    // driver goes back to the register of the value itself.
    QCOMPARE(meter.device.readAddress(flow), 2006);
}

void tst_CubeMass300::writeScanList_data()
{
    QTest::addColumn<QStringList>("created");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("bulk");
    // The numbers are written in rising order, MASSFLOW, DENSITY, TEMPERATURE, although the
    // parameters are made in another; PRESSURE is left out. Three slots of two registers make the
    // later bulk read 5050+6.
    QTest::newRow("the three scan-list values")
        << QStringList { "TEMPERATURE", "PRESSURE", "MASSFLOW", "DENSITY" }
        << "2007,2013,2017" + QString(",0").repeated(13) << "3@5050+6";
    // With nothing to list, sixteen zeros are still written, which clears what the meter had.
    // There is no bulk read to check in this row, hence the empty text.
    QTest::newRow("none capable: list cleared")
        << QStringList { "PRESSURE", "DEVICE_TAG" } << "0" + QString(",0").repeated(15)
        << QString();
}

void tst_CubeMass300::writeScanList()
{
    QFETCH(QStringList, created);
    QFETCH(QString, written);
    QFETCH(QString, bulk);
    Meter meter(m_peer);
    QVERIFY(meter.connectReady(created));
    // Three messages from one call: the list about to be written, the success of the write, and
    // the list as read back.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("Scanlist: QList\\("));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Scan list write OK"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Scanlist: QList\\("));
    meter.device.writeScanList();
    QTRY_COMPARE_WITH_TIMEOUT(itest::requestLog(m_peer),
                              QStringList({ "16@5000=" + written, "3@5000+16" }), 10000);
    // The scan list read back ends with a reply; a read after it finds the mapping in place.
    QCOMPARE(meter.readBulk({ "PRESSURE" }), QString());
    QVERIFY(meter.settle());
    // The cleared list maps no values, so the slot check below does not apply.
    if (bulk.isEmpty())
        return;
    QList<Parameter *> values;
    // Passed in another order than the slots, where DENSITY lies between the two others; the read
    // must still be a single block.
    for (const char *name : { "MASSFLOW", "TEMPERATURE", "DENSITY" })
        values.append(meter.device.parm(QString::fromLatin1(name), false));
    itest::Collector collector;
    meter.device.readRawBulk(values, 0, &collector, {});
    QTRY_COMPARE_WITH_TIMEOUT(collector.results, QStringList { QString() }, 10000);
    // Keeps the reads that start in the data area or among the values' own registers. A value
    // fetched around its slot would show up as an extra entry and break the comparison.
    QCOMPARE(itest::requestLog(m_peer).filter(QRegularExpression("^3@(50|20)")).join(','), bulk);
    QCOMPARE(values.first()->raw().toDouble(), 12.5);
}

// Two failed bulk reads and a success keep the meter ready; the third failure in a row makes
// it not ready and probing starts again until the meter answers.
void tst_CubeMass300::thirdFailureInARow()
{
    Meter meter(m_peer);
    QVERIFY(meter.connectReady({ "MASSFLOW" }));
    QSignalSpy ready(&meter.device, &zel::Device::readyChanged);
    // From here on the peer answers each request with an error.
    m_peer.setException(4);
    QVERIFY(!meter.readBulk({ "MASSFLOW" }).isEmpty());
    QVERIFY(!meter.readBulk({ "MASSFLOW" }).isEmpty());
    m_peer.setException(0);
    // This success resets the count of failures. Without it, the next failure would be the third
    // and the ready() check further down would fail.
    QCOMPARE(meter.readBulk({ "MASSFLOW" }), QString());
    m_peer.setException(4);
    QVERIFY(!meter.readBulk({ "MASSFLOW" }).isEmpty());
    QVERIFY(!meter.readBulk({ "MASSFLOW" }).isEmpty());
    QVERIFY(meter.device.ready());
    QCOMPARE(ready.size(), 0);
    // The third failure in a row; the device is already not ready when the result has arrived.
    QVERIFY(!meter.readBulk({ "MASSFLOW" }).isEmpty());
    QVERIFY(!meter.device.ready());
    QCOMPARE(ready.size(), 1);
    // The probe went out at once and failed; the watchdog probes again and the meter answers.
    QTRY_COMPARE_WITH_TIMEOUT(itest::requestLog(m_peer).value(6), QStringLiteral("3@2006+2"),
                              10000);
    m_peer.setException(0);
    // The scan list is read again after recovery, since the earlier mapping dates from before the
    // failure.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Scanlist:"));
    QTRY_VERIFY_WITH_TIMEOUT(meter.device.ready(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(itest::requestLog(m_peer).contains("3@5000+16"), 10000);
    QCOMPARE(meter.readBulk({ "MASSFLOW" }), QString()); // after the scan list's reply
    // One change to not ready and one back.
    QCOMPARE(ready.size(), 2);
    // Nothing but probes while not ready.
    const QStringList log = itest::requestLog(m_peer);
    QVERIFY(log.size() >= 9);
    // Leaves out the six bulk reads in front and the final one. With ten entries, mid(6, 3) checks
    // entries 6 to 8: the failed probe, the answered one and the scan list.
    for (const QString &request : log.mid(6, log.size() - 7))
        QVERIFY2(request == "3@2006+2" || request == "3@5000+16", qPrintable(request));
}

void tst_CubeMass300::writesAndResets()
{
    Meter meter(m_peer);
    QVERIFY(meter.connectReady({ "ZERO_CONTROL", "DEVICE_TAG", "MASSFLOW", "TOTALIZER1" }));
    // With MASSFLOW mapped to a slot, the writes and the reset below still have to go to the
    // parameters' own registers.
    QCOMPARE(meter.readScanList({ 2007, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
                                QStringLiteral("zel::CubeMass300() Scanlist: QList(MASSFLOW%1)")
                                    .arg(QString(", ").repeated(15))),
             QString());
    QCOMPARE(itest::writeNow(&meter.device, meter.device.parm("ZERO_CONTROL", true), 1), QString());
    QCOMPARE(itest::writeNow(&meter.device, meter.device.parm("DEVICE_TAG", true), "FT-101"),
             QString());
    // This parameter exists because connectReady made MASSFLOW.
    QCOMPARE(itest::writeNow(&meter.device, meter.device.parm("MASSFLOW_UNIT", true), 4),
             QString());
    QCOMPARE(itest::requestLog(m_peer).value(0), QStringLiteral("16@5120=1"));
    QVERIFY(itest::requestLog(m_peer).value(1).startsWith("16@2025="));
    QCOMPARE(itest::requestLog(m_peer).value(2), QStringLiteral("16@2100=4"));
    // Empties the log of the three writes, so that the comparison below sees the reset alone.
    QVERIFY(meter.settle());

    Parameter *total = meter.device.parm("TOTALIZER1", true);
    itest::Collector reset;
    // The reset writes 1 to 2607, and the simulated meter then zeroes the total at 2610.
    meter.device.resetRaw(total, &reset, {});
    QTRY_COMPARE_WITH_TIMEOUT(reset.results, QStringList { QString() }, 10000);
    // MASSFLOW cannot be reset: the collector gets a second result with an error, and the log must
    // not grow.
    meter.device.resetRaw(meter.device.parm("MASSFLOW", true), &reset, {});
    QTRY_COMPARE_WITH_TIMEOUT(reset.results.size(), 2, 10000);
    QVERIFY2(reset.results[1].contains("reset not implemented"), qPrintable(reset.results[1]));
    QCOMPARE(itest::requestLog(m_peer), QStringList { "16@2607=1" });
    QCOMPARE(meter.readBulk({ "TOTALIZER1" }), QString());
    // The total began at 345, so zero proves that it was read anew after the reset.
    QCOMPARE(total->raw().toDouble(), 0.0);
}

void tst_CubeMass300::zeroControlAndProgressShareARegister()
{
    Meter meter(m_peer);
    QVERIFY(meter.connectReady({ "ZERO_CONTROL", "ZERO_PROGRESS" }));
    QCOMPARE(meter.readBulk({ "ZERO_CONTROL", "ZERO_PROGRESS" }), QString());
    // Two parameters on one register need one request of one register, and its value is handed to
    // both.
    QCOMPARE(itest::requestLog(m_peer), QStringList { "3@5120+1" });
    QCOMPARE(meter.device.parm("ZERO_CONTROL", false)->raw().toInt(), 8);
    QCOMPARE(meter.device.parm("ZERO_PROGRESS", false)->raw().toInt(), 8);
}

// A meter destroyed while a bulk read waits for the meter: the late reply reaches nothing, and
// the error handler that the read held goes too (the sanitizer build sees a leak or a late use).
void tst_CubeMass300::destroyedWhileReading()
{
    // Held by pointer so that the test can destroy the device in the middle of a read.
    auto meter = std::make_unique<Meter>(m_peer);
    QVERIFY(meter->connectReady({ "MASSFLOW" }));
    Parameter *flow = meter->device.parm("MASSFLOW", false);
    // The peer leaves the next request unanswered, so the read is surely still pending when the
    // meter goes.
    m_peer.setSilentRequests(1);
    itest::Collector collector;
    meter->device.readRawBulk(std::span<Parameter *const>(&flow, 1), 0, &collector, {});
    // Waits until the request has reached the peer; destroying the meter earlier would not test an
    // outstanding reply.
    QTRY_VERIFY_WITH_TIMEOUT(m_peer.requestCount() > 0, 10000);
    meter.reset();
    // Runs the deferred deletions now, so that objects released by deleteLater are gone before the
    // check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // An abandoned read reports nothing at all, not even an error.
    QCOMPARE(collector.results.size(), 0);
}

QTEST_GUILESS_MAIN(tst_CubeMass300)
#include "tst_cubemass300.moc"

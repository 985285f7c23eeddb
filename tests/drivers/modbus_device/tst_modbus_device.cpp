/*
 * Drives a ModbusDevice against a Modbus TCP peer that the fixture owns, and checks which requests
 * reach the peer and which values come back. A test usually lists table rows as Map values, add()
 * puts them in the device's table, laidOut() runs the event loop until the device has assigned
 * registers, and the rig connects it to the peer. Reads and writes are then judged by the error
 * text handed to a collector, the peer's request log and the raw values the parameters hold. The
 * peer is shared by the tests, so init() empties its registers, exception and log before each one.
 * Registers belong to a parameter only after a layout pass, so an edited table has to go through
 * laidOut() before a read or write can use it.
 */
#include "../instrumenttestsupport.h"

#include "zel/core/io/bulkiotrait.h"
#include "zel/drivers/modbus/modbuscodec.h"
#include "zel/core/param/paramguidata.h"
#include "zel/drivers/modbus/modbusdevice.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/timebase.h"
#include "zel/time/timesubr.h"

#include <QJsonArray>
#include <QElapsedTimer>
#include <QLocale>
#include <QScopeGuard>
#include <QtTest/QtTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

using itest::ModbusPeer;
using zel::Modbus;
using zel::ModbusDevice;
using zel::ModbusDeviceParameter;
using zel::ModbusMapping;
using zel::Parameter;

namespace {

// One table row in plain numbers. Rows are brace-initialised by position, so the order of the
// members is part of their meaning: { "C", INT16, M_RO_WORDS, 4, 0, false, true } sets words 0,
// polled false and configuration true. Encoding and memory are ints rather than enums so that a
// row can also hold numbers that name nothing, such as encoding 17 or memory 7.
struct Map
{
    QString name;
    int encoding;
    int memory;
    int address;
    // Zero will do for fixed-width encodings, whose count the layout pass sets itself; a text row
    // has to state its length in registers here.
    int words = 0;
    bool polled = true;
    bool configuration = false;
};

// Puts the row in the device's table and returns the entry, so that a test can edit it later and
// watch the edit take effect. The device is left with a layout pass to do: call laidOut() before
// relying on the row's registers.
ModbusDeviceParameter *add(ModbusDevice &device, const Map &m)
{
    auto *entry = new ModbusDeviceParameter;
    entry->setObjectName(m.name);
    // Through the stored numbers, as project JSON holds them: some name nothing.
    entry->setEncodingValue(m.encoding);
    entry->setMemoryValue(m.memory);
    entry->setAddress(m.address);
    entry->setWords(m.words);
    entry->setPolled(m.polled);
    entry->setConfiguration(m.configuration);
    device.mapping()->append(entry);
    return entry;
}

// The layout pass runs from the event loop, so this spins the loop until the device is no longer
// dirty. A device that is already laid out returns true at once; after ten seconds without a
// finished pass the result is false, which callers must check.
bool laidOut(ModbusDevice &device)
{
    return QTest::qWaitFor([&] { return !device.isDirty(); }, 10000);
}

// The full text of a layout warning, because QTest::ignoreMessage matches a plain string exactly.
// For "Address out of range:" and "X" it gives: zel::ModbusDevice::updateMapping Address out of
// range: "X".
QString warning(const char *what, const char *name)
{
    return QStringLiteral("zel::ModbusDevice::updateMapping %1 \"%2\"")
        .arg(QLatin1String(what), QLatin1String(name));
}

// An int rather than the enum's own type: a test data cell must have exactly its column's type,
// and the encoding column is int. Enum values streamed into that column are wrapped in int(...)
// for the same reason.
const int F = ModbusMapping::FLOAT32_BE;

// The parameters of `layout`, mapped on the rig's device and connected to its peer, in the
// layout's order; empty when the layout is refused or the peer cannot be reached.
QList<Parameter *> mapAndConnect(itest::Rig<ModbusDevice> &rig, const QList<Map> &layout)
{
    // All rows go in before the single layout pass below, so the device never works with half the
    // table.
    for (const Map &m : layout)
        add(rig.device, m);
    if (!laidOut(rig.device) || !rig.connect())
        return {};
    // The parameters are made after the pass, so they get their registers when they are created.
    // Callers take an empty list as failure, so an empty layout would look like one too.
    QList<Parameter *> list;
    for (const Map &m : layout)
        list.append(rig.device.parm(m.name, true));
    return list;
}

} // namespace

// Makes Map usable as a test data column and in QFETCH, also inside QList<Map>. The macro
// specialises a template of Qt's and so has to stand outside the unnamed namespace that holds the
// struct.
Q_DECLARE_METATYPE(Map)
Q_DECLARE_METATYPE(QList<quint16>)

class tst_ModbusDevice : public QObject
{
    Q_OBJECT

private slots:
    // These two slots are not tests: Qt Test calls initTestCase() once before the first test, and
    // init() before each test function and again before each of its data rows.
    void initTestCase();
    void init();

    void layoutGivesParametersTheirRegisters();
    void invalidEntriesMapNothing_data();
    void invalidEntriesMapNothing();
    void mergedReads();
    void badRegisterReplies();
    void refusedRowFailsAlone_data();
    void refusedRowFailsAlone();
    void repeatedPolls_data();
    void repeatedPolls();
    void repeatedPollsKeepHeldRaws();
    void repeatedReadsFollowChanges();
    void repeatedReadsKeepTheirBlocks();
    void repeatedReadsDeliverEveryLayout_data();
    void repeatedReadsDeliverEveryLayout();
    void writes_data();
    void writes();
    void pollsAndWritesWhileConnected();
    void typedTextReachesTheInstrument_data();
    void typedTextReachesTheInstrument();
    void setpointTypedWhileAwayIsRefused();
    void valueNoLongerReadLooksStale();
    void destroyedDuringRead();
    void json();

private:
    // One listening peer for the whole run. A test that stops it has to start it again, as the
    // later tests connect to its port.
    ModbusPeer m_peer;
};

// A failure here ends the run before the first test, since nothing could connect.
void tst_ModbusDevice::initTestCase()
{
    QString error;
    QVERIFY2(m_peer.startTcp(&error), qPrintable(error));
}

// Registers set by one test must not answer the reads of the next: after this, a register that a
// test has not set is refused with exception 2. The reply delay is not reset here, so a test that
// sets one has to put it back to 0, as destroyedDuringRead() does.
void tst_ModbusDevice::init()
{
    m_peer.clearImage();
    m_peer.setException(0);
    m_peer.clearRequests();
}

// Needs no connection: the layout pass, the edits to the table and the removal of a parameter are
// all checked on the device alone.
void tst_ModbusDevice::layoutGivesParametersTheirRegisters()
{
    itest::Rig<ModbusDevice> rig(m_peer);
    ModbusDevice &d = rig.device;
    // qt_metacast() with the interface's identifier is what qobject_cast relies on. It finds the
    // interface only if the class declares it to the meta-object system; inheriting from it is not
    // enough.
    QVERIFY(d.qt_metacast("zel.BulkIoTrait"));
    // Made before the table exists: the defaults, until the layout pass.
    Parameter *early = d.parm("T", true);
    QCOMPARE(early->paramId(), 0);
    QVERIFY(early->writable());

    // T and R carry a count of 7 that does not fit their encodings, so the pass has something to
    // correct: T becomes 2 and R becomes 1, while the text row S stays at 5. Half stands on T's
    // first register, 100, in the same area, and Dup appears twice with different registers; both
    // conflicts are resolved further down.
    ModbusDeviceParameter *t = add(d, { "T", F, Modbus::M_RW_WORDS, 100, 7 });
    add(d, { "R", ModbusMapping::UINT16, Modbus::M_RO_WORDS, 3, 7 });
    add(d, { "C", ModbusMapping::INT16, Modbus::M_RO_WORDS, 4, 0, false, true });
    add(d, { "S", ModbusMapping::STRING_UTF8_BE, Modbus::M_RO_WORDS, 10, 5 });
    add(d, { "Dup", ModbusMapping::UINT16, Modbus::M_RO_WORDS, 20 });
    add(d, { "Dup", F, Modbus::M_RO_WORDS, 30 });
    add(d, { "Half", ModbusMapping::UINT16, Modbus::M_RW_WORDS, 100 });
    QSignalSpy keys(&d, &zel::Device::parmKeysChanged);
    QVERIFY(laidOut(d));
    // Seven rows, but one signal: the keys are announced once for the pass, not once for each row.
    QCOMPARE(keys.size(), 1);
    QCOMPARE(d.parmKeys(), QStringList({ "T", "R", "C", "S", "Dup", "Dup", "Half" }));

    // The parameter made before the table existed is updated in place. Its paramId is now the
    // row's address and its groupId the number of the memory area, 3 for M_RW_WORDS; the read-only
    // word area is 2.
    QCOMPARE(early->paramId(), 100);
    QCOMPARE(early->groupId(), 3);
    QVERIFY(early->writable());
    QVERIFY(early->polled());
    // The pass fixes the counts of the fixed-width encodings; text keeps its own.
    QCOMPARE(t->words(), 2);
    QCOMPARE(d.mapping()->get(1)->property("words").toInt(), 1);
    QCOMPARE(d.mapping()->get(3)->property("words").toInt(), 5);

    Parameter *r = d.parm("R", true);
    QCOMPARE(r->paramId(), 3);
    QCOMPARE(r->groupId(), 2);
    QVERIFY(!r->writable());
    Parameter *c = d.parm("C", true);
    QVERIFY(c->polledOnce());
    QVERIFY(!c->polled());
    // Of two entries with one name, the later one makes the parameter.
    QCOMPARE(d.parm("Dup", true)->paramId(), 30);
    // Of two entries at one register, the later one decides the count and encoding of both.
    auto *codec = zel::GenModbusCodec::instance();
    // T's own row says FLOAT32_BE with two registers, yet the codec answers one register of
    // UINT16. It looks a parameter up by area and address, and at area 3, address 100 the later
    // row, Half, has won.
    QCOMPARE(int(codec->registerCount(early)), 1);
    QCOMPARE(int(codec->registerType(early)), int(ModbusMapping::UINT16));
    // S and Half are in the table but were never asked for with parm(name, true), so no parameters
    // exist for them. The list follows the order of creation, not that of the table.
    QCOMPARE(d.constructedParameters(), (QList<Parameter *> { early, r, c, d.parm("Dup", false) }));

    // Edits take effect on the next pass, not at once; meanwhile nothing is mapped.
    t->setMemory(Modbus::M_RO_WORDS);
    // Two setters, one pass: the area and the address change together when the loop next runs, so
    // the parameter is never seen with one of them new and the other old.
    t->setAddress(200);
    QCOMPARE(early->paramId(), 100);
    // R's row was not edited, yet its count is 0 as well. A dirty table maps nothing for the
    // codec, so between an edit and the pass no registers are offered from the old layout.
    QCOMPARE(int(codec->registerCount(r)), 0);
    QVERIFY(laidOut(d));
    QCOMPARE(early->paramId(), 200);
    QCOMPARE(early->groupId(), 2);
    QVERIFY(!early->writable());
    // The count is 2 again because T has moved to register 200 of the other area and no longer
    // shares a register with Half.
    QCOMPARE(int(codec->registerCount(early)), 2);

    // A removed entry leaves its parameter with its registers, which now map nothing.
    d.mapping()->remove(2);
    QVERIFY(laidOut(d));
    // Row 2 was C at register 4. The parameter keeps that number as a leftover, so a valid-looking
    // paramId does not prove a mapping; mappingOf() has to be asked.
    QCOMPARE(c->paramId(), 4);
    QVERIFY(!d.mappingOf(c));
    QVERIFY(d.constructedParameters().contains(c));

    // A parameter taken out of use is no longer the device's.
    QSignalSpy constructed(&d, &zel::Device::constructedParametersChanged);
    d.destroyParameter(r);
    QCOMPARE(constructed.size(), 1);
    QVERIFY(!d.parm("R", false));
    // The pointer is used here only as a value to search for; r must not be dereferenced after
    // destroyParameter().
    QVERIFY(!d.constructedParameters().contains(r));
}

// All rows expect the same warning, whichever of the numbers is wrong. The limits depend on the
// width: a float at 65535 would need registers 65535 and 65536, one past the end of the address
// space, so it is refused although its first register exists.
void tst_ModbusDevice::invalidEntriesMapNothing_data()
{
    QTest::addColumn<Map>("entry");
    QTest::addColumn<QString>("warning");
    QTest::newRow("memory 7") << Map { "X", F, 7, 0 } << warning("Address out of range:", "X");
    QTest::newRow("memory -1") << Map { "X", F, -1, 0 } << warning("Address out of range:", "X");
    QTest::newRow("encoding 17") << Map { "X", 17, 3, 0 } << warning("Address out of range:", "X");
    QTest::newRow("address 65535, two registers")
        << Map { "X", F, 3, 65535 } << warning("Address out of range:", "X");
    QTest::newRow("address 70000")
        << Map { "X", ModbusMapping::UINT16, 3, 70000 } << warning("Address out of range:", "X");
    QTest::newRow("address -1") << Map { "X", ModbusMapping::UINT16, 3, -1 }
                                << warning("Address out of range:", "X");
}

// Edited project data: an entry that names no area or encoding, or registers outside the
// address space, maps nothing, so its parameter is neither read nor written.
void tst_ModbusDevice::invalidEntriesMapNothing()
{
    QFETCH(Map, entry);
    // From here on the name means the fetched text, which hides the helper function warning() used
    // in the data function.
    QFETCH(QString, warning);
    itest::Rig<ModbusDevice> rig(m_peer);
    QVERIFY(rig.connect());
    add(rig.device, entry);
    // 4464 is 70000 - 65536, the register that address 70000 would hit if it were cut to 16 bits.
    // The valid row and the value 9 placed there would make such a stray read visible as a request
    // and a valid raw.
    add(rig.device, { "ok", ModbusMapping::UINT16, 3, 4464 });
    m_peer.setValue(ModbusPeer::HoldingRegisters, 4464, 9);
    // Has to be announced before the layout pass, which emits the warning. The announcement is
    // also a check: the test fails if the message never comes.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QVERIFY(laidOut(rig.device));
    Parameter *x = rig.device.parm("X", true);
    QVERIFY(!rig.device.mappingOf(x));
    // The refusal comes back as the result of the call and the value goes nowhere. The pass of the
    // event loop below gives a request queued by mistake the chance to leave before the count is
    // compared with 0.
    QCOMPARE(itest::writeNow(&rig.device, x, 1), QStringLiteral("[modbusdevice] no mapping for X"));
    QCOMPARE(itest::readNow(&rig.device, x), QStringLiteral("[modbusdevice] no mapping for X"));
    QCoreApplication::processEvents();
    QCOMPARE(m_peer.requestCount(), 0);
    QVERIFY(!x->raw().isValid());
}

// Follows one bulk read from table to values: a, b and c take registers 0-1, 2-3 and 4-5 and so
// form one run of six, while far at 200 and text at 300 stand alone.
void tst_ModbusDevice::mergedReads()
{
    itest::Rig<ModbusDevice> rig(m_peer);
    ModbusDevice &d = rig.device;
    add(d, { "a", F, 2, 0 });
    add(d, { "b", ModbusMapping::INT32_BE, 2, 2 });
    add(d, { "c", ModbusMapping::FLOAT32_LE, 2, 4 });
    add(d, { "far", ModbusMapping::UINT32_LE, 2, 200 });
    add(d, { "text", ModbusMapping::STRING_UTF8_BE, 2, 300, 2 });
    add(d, { "t", F, 3, 100 });
    add(d, { "coil", ModbusMapping::BOOL, 1, 5 });
    QVERIFY(laidOut(d));
    QVERIFY(rig.connect());
    m_peer.setFloat(ModbusPeer::InputRegisters, 0, 1.5f, ModbusPeer::HighWordFirst);
    // The word order decides the value. Here 0xFFFF, 0xFFFE with the high word first is
    // 0xFFFFFFFE, or -2 as a signed number. For far, 1, 2 with the low word first is 0x00020001.
    // The text 0x6162, 0x6300 holds the bytes a, b, c and a zero, which is not part of the string
    // read back.
    m_peer.setValues(ModbusPeer::InputRegisters, 2, { 0xFFFF, 0xFFFE });
    m_peer.setFloat(ModbusPeer::InputRegisters, 4, -2.25f, ModbusPeer::LowWordFirst);
    m_peer.setValues(ModbusPeer::InputRegisters, 200, { 0x0001, 0x0002 });
    m_peer.setValues(ModbusPeer::InputRegisters, 300, { 0x6162, 0x6300 });
    m_peer.setFloat(ModbusPeer::HoldingRegisters, 100, 20.5f, ModbusPeer::HighWordFirst);
    m_peer.setValue(ModbusPeer::Coils, 5, 1);

    // Neither the order of the addresses nor that of the table, so the requests expected below
    // also show that the device sorts before it merges.
    QList<Parameter *> inputs;
    for (const char *name : { "far", "c", "a", "text", "b" })
        inputs.append(d.parm(QLatin1String(name), true));
    itest::Collector collector;
    // In the peer's log a read is written as function@address+count, so "4@0+6" is function 4 for
    // six registers from 0. The bulk read reports once for the whole list, with an empty string
    // for success, even though it takes three requests.
    d.readRawBulk(inputs, Modbus::M_RO_WORDS, &collector, {});
    QTRY_COMPARE(collector.results, QStringList { QString() });
    // One request per run of adjacent registers.
    QCOMPARE(itest::requestLog(m_peer), QStringList({ "4@0+6", "4@200+2", "4@300+2" }));
    QCOMPARE(d.parm("a", false)->raw().toDouble(), 1.5);
    QCOMPARE(d.parm("b", false)->raw().toInt(), -2);
    QCOMPARE(d.parm("c", false)->raw().toDouble(), -2.25);
    QCOMPARE(d.parm("far", false)->raw().toUInt(), 0x00020001u);
    QCOMPARE(d.parm("text", false)->raw().toString(), QStringLiteral("abc"));

    // Single reads go through the bulk road with the parameter's area.
    m_peer.clearRequests();
    // The function code follows the parameter's area: area 3 is read with function 3, and the coil
    // in area 1 with function 1.
    QCOMPARE(itest::readNow(&d, d.parm("t", true)), QString());
    QCOMPARE(itest::readNow(&d, d.parm("coil", true)), QString());
    QCOMPARE(itest::requestLog(m_peer), QStringList({ "3@100+2", "1@5+1" }));
    QCOMPARE(d.parm("t", false)->raw().toDouble(), 20.5);
    QCOMPARE(d.parm("coil", false)->raw(), QVariant(true));

    // A parameter without a mapping fails the read but keeps the others.
    m_peer.clearRequests();
    Parameter *none = d.parm("none", true);
    // The collector appends, so this read's outcome is the second result. The request is "4@0+2"
    // and not the six registers of before: a run is merged from the parameters asked for, not from
    // the neighbours the table knows.
    d.readRawBulk(QList<Parameter *> { d.parm("a", false), none }, 2, &collector, {});
    QTRY_COMPARE(collector.results.size(), 2);
    QCOMPARE(collector.results.last(), QStringLiteral("[modbusdevice] no mapping for none"));
    QCOMPARE(itest::requestLog(m_peer), QStringList { "4@0+2" });
}

// Exception replies fail the read of their block and store nothing; other blocks still read.
void tst_ModbusDevice::badRegisterReplies()
{
    itest::Rig<ModbusDevice> rig(m_peer);
    ModbusDevice &d = rig.device;
    add(d, { "a", F, 2, 0 });
    // Registers 2 to 9 lie between the two rows, so b gets a request of its own and its refusal
    // cannot touch a.
    add(d, { "b", F, 2, 10 });
    QVERIFY(laidOut(d));
    QVERIFY(rig.connect());
    m_peer.setFloat(ModbusPeer::InputRegisters, 0, 1.0f, ModbusPeer::HighWordFirst);
    m_peer.setValue(ModbusPeer::InputRegisters, 10, 0x4000); // 11 missing: exception 02

    itest::Collector collector;
    const QList<Parameter *> both { d.parm("a", true), d.parm("b", true) };
    d.readRawBulk(both, 2, &collector, {});
    QTRY_COMPARE(collector.results.size(), 1);
    QVERIFY2(collector.results[0].startsWith(QLatin1String("Param: ")),
             qPrintable(collector.results[0]));
    QCOMPARE(both[0]->raw().toDouble(), 1.0);
    QVERIFY(!both[1]->raw().isValid());

    // From now on the peer refuses everything. The value read before has to survive the failed
    // read: an error is reported, but it neither clears nor replaces the raw.
    m_peer.setException(4);
    const QString error = itest::readNow(&d, both[0]);
    QVERIFY2(error.contains(QLatin1String("Error: ")), qPrintable(error));
    QCOMPARE(both[0]->raw().toDouble(), 1.0);
}

void tst_ModbusDevice::refusedRowFailsAlone_data()
{
    QTest::addColumn<QList<Map>>("layout");
    // The row whose registers the instrument does not serve; none when it refuses everything.
    QTest::addColumn<QString>("refused");
    // What the instrument answers every request with, 0 for its registers' values.
    QTest::addColumn<int>("exception");
    // One poll's requests while it refuses.
    QTest::addColumn<QStringList>("reads");
    // The row the poll's error names, and the rows that still read.
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QStringList>("fresh");

    const int R = Modbus::M_RO_WORDS;
    const int U = ModbusMapping::UINT16;
    QTest::newRow("new row after a float")
        << QList<Map> { { "Level", F, R, 0 }, { "New", F, R, 2 } } << "New" << 0
        << QStringList { "4@0+4", "4@0+2", "4@2+2" } << "New" << QStringList { "Level" };
    // A refused block is halved by rows, not by registers. Three rows split into one and two: r
    // alone at "4@0+1", which fails, then g and h at registers 1 to 3, which succeed as "4@1+3".
    QTest::newRow("first of three")
        << QList<Map> { { "r", U, R, 0 }, { "g", U, R, 1 }, { "h", F, R, 2 } } << "r" << 0
        << QStringList { "4@0+4", "4@0+1", "4@1+3" } << "r" << QStringList { "g", "h" };
    // Two levels of halving: five rows are refused together and split into two and three. u0 and
    // u1 read as "4@0+2"; u2 to u4 are refused as "4@2+3" and split again into u2 alone, the
    // culprit, and u3 with u4 as "4@3+2". The good half is not read a second time.
    QTest::newRow("middle of five")
        << QList<Map> { { "u0", U, R, 0 },
                        { "u1", U, R, 1 },
                        { "u2", U, R, 2 },
                        { "u3", U, R, 3 },
                        { "u4", U, R, 4 } }
        << "u2" << 0 << QStringList { "4@0+5", "4@0+2", "4@2+3", "4@2+1", "4@3+2" } << "u2"
        << QStringList { "u0", "u1", "u3", "u4" };
    // Not the registers but the instrument: the block is not taken apart.
    QTest::newRow("device failure")
        << QList<Map> { { "a", F, R, 0 }, { "b", F, R, 2 } } << QString() << 4
        << QStringList { "4@0+4" } << "a" << QStringList {};
    // Exception 3 is treated like the refusal of a register and the block is halved, whereas
    // exception 4 above leaves it whole. With both rows failing, the poll's error names the first
    // one.
    QTest::newRow("every register refused")
        << QList<Map> { { "a", F, R, 0 }, { "b", F, R, 2 } } << QString() << 3
        << QStringList { "4@0+4", "4@0+2", "4@2+2" } << "a" << QStringList {};
}

// A row at registers the instrument does not serve, merged with good ones into one request:
// the good rows keep reading what the instrument holds and the poll's error names the bad row;
// once the instrument serves it, the rows are read in one request again.
void tst_ModbusDevice::refusedRowFailsAlone()
{
    QFETCH(QList<Map>, layout);
    QFETCH(QString, refused);
    QFETCH(int, exception);
    QFETCH(QStringList, reads);
    QFETCH(QString, failing);
    QFETCH(QStringList, fresh);

    itest::Rig<ModbusDevice> rig(m_peer);
    ModbusDevice &d = rig.device;
    const QList<Parameter *> list = mapAndConnect(rig, layout);
    QVERIFY(!list.isEmpty());
    auto *codec = zel::GenModbusCodec::instance();
    // Decodes the expected value with the codec's own function, taking the image's index as the
    // register address. This checks that each parameter gets the right registers, not that the
    // decoding is right; mergedReads() compares decoded values with literals.
    const auto valueOf = [&](Parameter *p, const QList<quint16> &image) {
        return zel::decodeRegisters(codec->registerType(p), int(codec->registerCount(p)),
                                    image.constData() + p->paramId());
    };
    // Every round other values, so that a parameter that missed a round shows.
    const auto serve = [&](int round, bool all) {
        // Each register gets its own number and each round shifts them all: register 0 is 0x4101
        // in round 0 and 0x5010 in round 1. The eight registers stay below 0x7F80, so no float
        // made from them is a NaN, which would not compare equal to itself. A layout using this
        // image must end at register 7.
        QList<quint16> image;
        for (int i = 0; i < 8; ++i)
            image.append(quint16(0x4000 + 0x0101 * (i + 1) + 0x0F0F * round));
        for (Parameter *p : list) {
            // The refused row's registers are simply left unset, and the peer answers exception 2
            // to a request that touches them. Where the row names none, all registers are set and
            // the fixed exception does the refusing.
            if (all || p->objectName() != refused) {
                m_peer.setValues(ModbusPeer::InputRegisters, p->paramId(),
                                 image.mid(p->paramId(), codec->registerCount(p)));
            }
        }
        return image;
    };

    m_peer.setException(exception);
    itest::Collector collector;
    // The second round expects the same requests as the first, beginning with the whole block. The
    // device tries the merged read on each poll instead of remembering the split, which is how it
    // can notice that the row is served again.
    for (int round = 0; round < 2; ++round) {
        const QList<quint16> image = serve(round, false);
        m_peer.clearRequests();
        d.readRawBulk(list, Modbus::M_RO_WORDS, &collector, {});
        QTRY_COMPARE(collector.results.size(), round + 1);
        QCOMPARE(itest::requestLog(m_peer), reads);
        const QString error = collector.results.last();
        const QString named
            = QStringLiteral("Param: %1, Message: ").arg(d.parm(failing, false)->fullName());
        QVERIFY2(error.startsWith(named), qPrintable(error));
        // With no fixed exception the peer's own answer for a missing register counts, and that is
        // 2.
        QVERIFY2(
            error.endsWith(QStringLiteral("Modbus exception %1").arg(exception ? exception : 2)),
            qPrintable(error));
        for (Parameter *p : list) {
            if (fresh.contains(p->objectName()))
                QCOMPARE(p->raw(), valueOf(p, image));
            else
                QVERIFY2(!p->raw().isValid(), qPrintable(p->objectName()));
        }
    }

    m_peer.setException(0);
    // Round 2 gives values that differ from both failed rounds, so the rows that kept reading have
    // to change as well. The first entry of the expected reads is the undivided block, now the
    // only request.
    const QList<quint16> image = serve(2, true);
    m_peer.clearRequests();
    d.readRawBulk(list, Modbus::M_RO_WORDS, &collector, {});
    QTRY_COMPARE(collector.results.size(), 3);
    QCOMPARE(collector.results.last(), QString());
    QCOMPARE(itest::requestLog(m_peer), QStringList { reads.first() });
    for (Parameter *p : list)
        QCOMPARE(p->raw(), valueOf(p, image));
}

// A poll that brings the registers a parameter was last given stores and signals nothing; one
// that brings others stores what they decode to and signals once, whatever the encoding.
void tst_ModbusDevice::repeatedPolls_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QList<quint16>>("first");
    QTest::addColumn<QList<quint16>>("second");
    QTest::addColumn<bool>("changes");

    using L = QList<quint16>;
    // 0x3FC0, 0 is 1.5 and 0x4020, 0 is 2.5. With a low word of 1 the value is the next float
    // above 1.5; the smallest step still counts as a change and must be signalled.
    QTest::newRow("float same") << F << L { 0x3FC0, 0 } << L { 0x3FC0, 0 } << false;
    QTest::newRow("float other") << F << L { 0x3FC0, 0 } << L { 0x4020, 0 } << true;
    QTest::newRow("float low word") << F << L { 0x3FC0, 0 } << L { 0x3FC0, 1 } << true;
    // What counts as a change is the number, not the bits. A NaN followed by the same or another
    // NaN is no change although NaN differs from itself under ==, and 0x8000, 0 is negative zero,
    // which equals the zero held before.
    QTest::newRow("float NaN stays") << F << L { 0x7FC0, 0 } << L { 0x7FC0, 0 } << false;
    QTest::newRow("float another NaN") << F << L { 0x7FC0, 0 } << L { 0xFFC0, 5 } << false;
    QTest::newRow("float -0 after 0") << F << L { 0, 0 } << L { 0x8000, 0 } << false;
    QTest::newRow("float LE same")
        << int(ModbusMapping::FLOAT32_LE) << L { 0, 0x3FC0 } << L { 0, 0x3FC0 } << false;
    QTest::newRow("int32 other") << int(ModbusMapping::INT32_BE) << L { 0xFFFF, 0xFFFE }
                                 << L { 0xFFFF, 0xFFFD } << true;
    QTest::newRow("uint32 LE same")
        << int(ModbusMapping::UINT32_LE) << L { 1, 2 } << L { 1, 2 } << false;
    QTest::newRow("int16 real same")
        << int(ModbusMapping::INT16_REAL) << L { 0x8001 } << L { 0x8001 } << false;
    QTest::newRow("int16 same") << int(ModbusMapping::INT16) << L { 0xFFFF } << L { 0xFFFF }
                                << false;
    QTest::newRow("uint16 other") << int(ModbusMapping::UINT16) << L { 7 } << L { 8 } << true;
    QTest::newRow("uint16 real same")
        << int(ModbusMapping::UINT16_REAL) << L { 9 } << L { 9 } << false;
    QTest::newRow("int16 real other")
        << int(ModbusMapping::INT16_REAL) << L { 215 } << L { 216 } << true;
    QTest::newRow("bool same") << int(ModbusMapping::BOOL) << L { 1 } << L { 1 } << false;
    QTest::newRow("text same") << int(ModbusMapping::STRING_UTF8_BE) << L { 0x6162 } << L { 0x6162 }
                               << false;
    QTest::newRow("text other") << int(ModbusMapping::STRING_UTF8_BE) << L { 0x6162 }
                                << L { 0x6163 } << true;
}

void tst_ModbusDevice::repeatedPolls()
{
    QFETCH(int, encoding);
    QFETCH(QList<quint16>, first);
    QFETCH(QList<quint16>, second);
    QFETCH(bool, changes);

    itest::Rig<ModbusDevice> rig(m_peer);
    ModbusDevice &d = rig.device;
    // The size of the first reading doubles as the word count. It matters for text alone, as the
    // layout pass sets the count of the fixed-width encodings. The neighbour stands directly
    // behind, at register 2 for a float and at 1 for a single register.
    add(d, { "p", encoding, Modbus::M_RO_WORDS, 0, int(first.size()) });
    // A neighbour in the same request that keeps its registers throughout.
    add(d, { "n", ModbusMapping::UINT16, Modbus::M_RO_WORDS, int(first.size()) });
    QVERIFY(laidOut(d));
    QVERIFY(rig.connect());
    const QList<Parameter *> both { d.parm("p", true), d.parm("n", true) };
    Parameter *p = both[0];
    m_peer.setValues(ModbusPeer::InputRegisters, 0, first);
    m_peer.setValue(ModbusPeer::InputRegisters, int(first.size()), 42);

    itest::Collector collector;
    d.readRawBulk(both, Modbus::M_RO_WORDS, &collector, {});
    QTRY_COMPARE(collector.results, QStringList { QString() });
    const auto type = zel::ModbusCodec::RegisterType(encoding);
    const QVariant before = p->raw();
    QVERIFY(before.isValid());
    // sameValue() instead of QCOMPARE, because the NaN rows come through here and a NaN is not
    // equal to itself.
    QVERIFY(
        zel::sameValue(before, zel::decodeRegisters(type, int(first.size()), first.constData())));

    // The spies start after the first read, so its store is not counted and each signal recorded
    // comes from the second set of registers.
    QSignalSpy raw(p, &Parameter::rawChanged);
    QSignalSpy neighbour(both[1], &Parameter::rawChanged);
    m_peer.setValues(ModbusPeer::InputRegisters, 0, second);
    // Three reads are started without waiting in between. A changed value may signal on the first
    // of them only; the other two bring what is already held, hence one signal and not three.
    for (int poll = 0; poll < 3; ++poll)
        d.readRawBulk(both, Modbus::M_RO_WORDS, &collector, {});
    QTRY_COMPARE(collector.results.size(), 4);
    QCOMPARE(collector.results.count(QString()), 4);
    QCOMPARE(raw.size(), changes ? 1 : 0);
    QCOMPARE(neighbour.size(), 0);
    QCOMPARE(both[1]->raw(), QVariant(42));
    const QVariant expected
        = changes ? zel::decodeRegisters(type, int(second.size()), second.constData()) : before;
    QCOMPARE(p->raw().typeId(), expected.typeId());
    // Bit for bit: a NaN or a negative zero is kept as it was first read.
    if (expected.typeId() == QMetaType::Float) {
        // A comparison with == would call 0 and -0 equal and a NaN unequal to itself. Only the
        // bytes tell that the first reading was kept.
        const float a = p->raw().toFloat();
        const float b = expected.toFloat();
        QCOMPARE(std::memcmp(&a, &b, sizeof a), 0);
    } else {
        QCOMPARE(p->raw(), expected);
    }
}

// A raw held in another type than the registers decode to, a queued write and a traced
// parameter keep what they did on every read.
void tst_ModbusDevice::repeatedPollsKeepHeldRaws()
{
    itest::Rig<ModbusDevice> rig(m_peer);
    ModbusDevice &d = rig.device;
    add(d, { "other", F, Modbus::M_RO_WORDS, 0 });
    add(d, { "queued", F, Modbus::M_RO_WORDS, 2 });
    add(d, { "traced", F, Modbus::M_RO_WORDS, 4 });
    QVERIFY(laidOut(d));
    QVERIFY(rig.connect());
    const QList<Parameter *> all { d.parm("other", true), d.parm("queued", true),
                                   d.parm("traced", true) };
    m_peer.setFloat(ModbusPeer::InputRegisters, 0, 1.5f, ModbusPeer::HighWordFirst);
    m_peer.setFloat(ModbusPeer::InputRegisters, 2, 1.5f, ModbusPeer::HighWordFirst);
    m_peer.setFloat(ModbusPeer::InputRegisters, 4, 1.5f, ModbusPeer::HighWordFirst);
    // Three raws that read alike but are held differently: the first is a double where the
    // registers decode to a float, the second is a float with a write pending, and the third is a
    // float whose parameter is being traced.
    all[0]->setRaw(QVariant(1.5));
    all[1]->setRaw(QVariant(1.5f));
    all[1]->setWriteQueued(true);
    all[2]->setRaw(QVariant(1.5f));
    all[2]->setDebug(true);
    QSignalSpy other(all[0], &Parameter::rawChanged);
    QSignalSpy queued(all[1], &Parameter::rawChanged);
    QSignalSpy traced(all[2], &Parameter::rawChanged);

    itest::Collector collector;
    const QRegularExpression trace(QStringLiteral("^zel::Parameter::setRawRead .*1\\.5"));
    for (int poll = 0; poll < 2; ++poll) {
        // An announced message covers a single occurrence, so it is renewed for each poll. Without
        // the trace line the test fails, which shows that a traced parameter goes through
        // setRawRead() even when its registers are unchanged.
        QTest::ignoreMessage(QtDebugMsg, trace);
        d.readRawBulk(all, Modbus::M_RO_WORDS, &collector, {});
        QTRY_COMPARE(collector.results.size(), poll + 1);
    }
    QCOMPARE(collector.results.count(QString()), 2);
    // The same number in another type counts as the same: kept as a double, never signalled.
    QCOMPARE(other.size(), 0);
    QCOMPARE(all[0]->raw().typeId(), int(QMetaType::Double));
    QCOMPARE(traced.size(), 0);

    // A queued write keeps its raw against changed registers; once sent, reads store again.
    m_peer.setFloat(ModbusPeer::InputRegisters, 2, 3.0f, ModbusPeer::HighWordFirst);
    // The registers now say 3.0 while the write is still queued: the read succeeds, but the raw
    // stays at 1.5 so that the value about to be sent is not overwritten. With the flag cleared,
    // the next read of the same registers stores 3.0 and gives the one signal.
    d.readRawBulk(all, Modbus::M_RO_WORDS, &collector, {});
    QTRY_COMPARE(collector.results.size(), 3);
    QCOMPARE(all[1]->raw(), QVariant(1.5f));
    QCOMPARE(queued.size(), 0);
    all[1]->setWriteQueued(false);
    d.readRawBulk(all, Modbus::M_RO_WORDS, &collector, {});
    QTRY_COMPARE(collector.results.size(), 4);
    QCOMPARE(all[1]->raw(), QVariant(3.0f));
    QCOMPARE(queued.size(), 1);
}

// Reading the same parameters again reads what the table and the parameters say now: a changed
// address or encoding, and a parameter destroyed with another made in its place.
void tst_ModbusDevice::repeatedReadsFollowChanges()
{
    itest::Rig<ModbusDevice> rig(m_peer);
    ModbusDevice &d = rig.device;
    ModbusDeviceParameter *a = add(d, { "a", F, Modbus::M_RO_WORDS, 0 });
    ModbusDeviceParameter *b = add(d, { "b", ModbusMapping::UINT16, Modbus::M_RO_WORDS, 2 });
    add(d, { "h", ModbusMapping::UINT16, Modbus::M_RW_WORDS, 7 });
    add(d, { "x", ModbusMapping::UINT16, Modbus::M_RO_WORDS, 30 });
    add(d, { "y", ModbusMapping::UINT16, Modbus::M_RO_WORDS, 40 });
    QVERIFY(laidOut(d));
    QVERIFY(rig.connect());
    m_peer.setFloat(ModbusPeer::InputRegisters, 0, 1.5f, ModbusPeer::HighWordFirst);
    m_peer.setValue(ModbusPeer::InputRegisters, 2, 7);
    m_peer.setValue(ModbusPeer::InputRegisters, 20, 8);
    m_peer.setValue(ModbusPeer::InputRegisters, 30, 30);
    m_peer.setValue(ModbusPeer::InputRegisters, 40, 40);
    m_peer.setValue(ModbusPeer::HoldingRegisters, 7, 70);
    m_peer.setValue(ModbusPeer::HoldingRegisters, 8, 80);
    const QList<Parameter *> inputs { d.parm("a", true), d.parm("b", true) };
    // The same parameter twice: register 7 is still requested once, as "3@7+1". The list is as
    // long as the one for the inputs, so the two differ in their contents and area but not in
    // their size.
    const QList<Parameter *> holding { d.parm("h", true), d.parm("h", true) };
    itest::Collector collector;
    int reads = 0;
    // Runs one read to its end. The log is cleared first, so the comparison after it sees this
    // read's requests alone; true means that exactly one more result arrived and that it carried
    // no error.
    const auto read = [&](const QList<Parameter *> &params, int area) {
        m_peer.clearRequests();
        d.readRawBulk(params, area, &collector, {});
        ++reads;
        return QTest::qWaitFor([&] { return collector.results.size() == reads; }, 10000)
            && collector.results.last().isEmpty();
    };

    // Two areas read in turn, each twice, follow their registers.
    for (int round = 0; round < 2; ++round) {
        m_peer.setValue(ModbusPeer::InputRegisters, 2, quint16(7 + round));
        QVERIFY(read(inputs, Modbus::M_RO_WORDS));
        QCOMPARE(itest::requestLog(m_peer), QStringList { "4@0+3" });
        QCOMPARE(inputs[1]->raw(), QVariant(7 + round));
        QVERIFY(read(holding, Modbus::M_RW_WORDS));
        QCOMPARE(itest::requestLog(m_peer), QStringList { "3@7+1" });
        QCOMPARE(holding[0]->raw(), QVariant(70));
    }

    // A new address renumbers the parameter.
    b->setAddress(20);
    QVERIFY(laidOut(d));
    QVERIFY(read(inputs, Modbus::M_RO_WORDS));
    QCOMPARE(itest::requestLog(m_peer), QStringList({ "4@0+2", "4@20+1" }));
    QCOMPARE(inputs[1]->paramId(), 20);
    QCOMPARE(inputs[1]->raw(), QVariant(8));

    // A new encoding decodes the same registers anew.
    a->setEncoding(ModbusMapping::INT32_BE);
    QVERIFY(laidOut(d));
    QVERIFY(read(inputs, Modbus::M_RO_WORDS));
    QCOMPARE(itest::requestLog(m_peer), QStringList({ "4@0+2", "4@20+1" }));
    QCOMPARE(inputs[0]->raw(), QVariant(0x3FC00000));

    // Another parameter made where a destroyed one lived, with other identifiers.
    auto *made = new Parameter(&d, 30, Modbus::M_RO_WORDS, QStringLiteral("x"));
    const QList<Parameter *> mixed { inputs[0], made };
    QVERIFY(read(mixed, Modbus::M_RO_WORDS));
    QCOMPARE(itest::requestLog(m_peer), QStringList({ "4@0+2", "4@30+1" }));
    QCOMPARE(made->raw(), QVariant(30));
    // Ends the parameter and builds another in the same memory. The list still holds the same
    // pointer, but it now stands for register 40; anything remembered under the address alone
    // would ask for register 30 again. The object is alive once more afterwards, so the delete
    // below remains correct.
    made->~Parameter();
    new (made) Parameter(&d, 40, Modbus::M_RO_WORDS, QStringLiteral("y"));
    QVERIFY(read(mixed, Modbus::M_RO_WORDS));
    QCOMPARE(itest::requestLog(m_peer), QStringList({ "4@0+2", "4@40+1" }));
    QCOMPARE(made->raw(), QVariant(40));
    delete made;

    // A parameter destroyed after a read leaves the others' reads alone.
    auto *gone = new Parameter(&d, 30, Modbus::M_RO_WORDS, QStringLiteral("x"));
    QVERIFY(read({ inputs[0], gone }, Modbus::M_RO_WORDS));
    // The pointer was part of the latest read of this area. The next read must not go through it,
    // although it asks for the same area and shares the first parameter.
    delete gone;
    m_peer.setValue(ModbusPeer::InputRegisters, 20, 9);
    QVERIFY(read(inputs, Modbus::M_RO_WORDS));
    QCOMPARE(itest::requestLog(m_peer), QStringList({ "4@0+2", "4@20+1" }));
    QCOMPARE(inputs[1]->raw(), QVariant(9));
}

void tst_ModbusDevice::repeatedReadsKeepTheirBlocks()
{
    itest::Rig<ModbusDevice> rig(m_peer);
    ModbusDevice &d = rig.device;
    // 70 values in a row: one request of 62 (124 registers) and one of the 8 left.
    constexpr int Count = 70;
    for (int i = 0; i < Count; ++i)
        add(d, { QStringLiteral("f%1").arg(i), F, Modbus::M_RO_WORDS, 2 * i });
    QVERIFY(laidOut(d));
    QVERIFY(rig.connect());
    QList<Parameter *> all;
    for (int i = 0; i < Count; ++i)
        all.append(d.parm(QStringLiteral("f%1").arg(i), true));
    QList<Parameter *> backwards(all.rbegin(), all.rend());
    const auto setImage = [&](float base) {
        for (int i = 0; i < Count; ++i)
            m_peer.setFloat(ModbusPeer::InputRegisters, 2 * i, base + float(i),
                            ModbusPeer::HighWordFirst);
    };
    const auto holds = [&](float base) {
        for (int i = 0; i < Count; ++i) {
            // The values are whole numbers up to 569, which a float holds exactly, so a strict
            // comparison is fair.
            if (all[i]->raw() != QVariant(base + float(i)))
                return false;
        }
        return true;
    };
    // A Modbus read may ask for at most 125 registers, and a float is not cut in two: 62 floats
    // take 124 registers and a 63rd would need 126. The second request therefore begins at 124 and
    // carries 8 * 2 = 16 registers.
    const QStringList blocks { "4@0+124", "4@124+16" };
    itest::Collector collector;

    // The same list read again asks for the same blocks and delivers every value.
    for (int round = 0; round < 3; ++round) {
        setImage(100.0f * float(round));
        m_peer.clearRequests();
        d.readRawBulk(all, Modbus::M_RO_WORDS, &collector, {});
        QVERIFY(QTest::qWaitFor([&] { return collector.results.size() == round + 1; }, 10000));
        QCOMPARE(collector.results.last(), QString());
        QCOMPARE(itest::requestLog(m_peer), blocks);
        QVERIFY(holds(100.0f * float(round)));
    }

    // Another list of the area, read while a read of the first is still on its way, leaves
    // that read its own blocks; then the first list once more.
    setImage(500.0f);
    // All three reads are started before the event loop runs again, so their blocks are on the way
    // together. The reversed list leads to the same two requests, since blocks follow the
    // addresses, and the log holds the pair three times over.
    m_peer.clearRequests();
    d.readRawBulk(all, Modbus::M_RO_WORDS, &collector, {});
    d.readRawBulk(backwards, Modbus::M_RO_WORDS, &collector, {});
    d.readRawBulk(all, Modbus::M_RO_WORDS, &collector, {});
    QVERIFY(QTest::qWaitFor([&] { return collector.results.size() == 6; }, 10000));
    QCOMPARE(collector.results.mid(3), QStringList({ QString(), QString(), QString() }));
    QCOMPARE(itest::requestLog(m_peer), blocks + blocks + blocks);
    QVERIFY(holds(500.0f));
}

void tst_ModbusDevice::repeatedReadsDeliverEveryLayout_data()
{
    QTest::addColumn<QList<Map>>("layout");
    QTest::addColumn<QStringList>("blocks");
    const int R = Modbus::M_RO_WORDS;
    QTest::newRow("widths in a row") << QList<Map> { { "a", F, R, 0 },
                                                     { "b", ModbusMapping::UINT16, R, 2 },
                                                     { "c", ModbusMapping::INT32_BE, R, 3 },
                                                     { "d", ModbusMapping::INT16, R, 5 },
                                                     { "e", ModbusMapping::UINT32_LE, R, 6 } }
                                     << QStringList { "4@0+8" };
    // Sorted by address the rows are d at 0, c at 1, b at 2-3 and a at 4: one run of five,
    // although the list names them the other way round. Each value still has to reach its own
    // parameter.
    QTest::newRow("listed backwards")
        << QList<Map> { { "a", ModbusMapping::UINT16, R, 4 }, { "b", F, R, 2 },
                        { "c", ModbusMapping::INT16, R, 1 }, { "d", ModbusMapping::UINT16, R, 0 } }
        << QStringList { "4@0+5" };
    // Rows that begin at the same register share a block: a and b both take register 0, c takes
    // 1-2 and d takes 3, four registers in all.
    QTest::newRow("two on one register")
        << QList<Map> { { "a", ModbusMapping::UINT16, R, 0 }, { "b", ModbusMapping::UINT16, R, 0 },
                        { "c", F, R, 1 }, { "d", ModbusMapping::INT16, R, 3 } }
        << QStringList { "4@0+4" };
    // Here b begins inside a, at its second register. That ends the block: a is read as 0-1, and a
    // new request starts at 1 for b and c, so register 1 is fetched twice.
    QTest::newRow("overlapping values")
        << QList<Map> { { "a", F, R, 0 }, { "b", ModbusMapping::UINT16, R, 1 },
                        { "c", ModbusMapping::UINT16, R, 2 } }
        << QStringList { "4@0+2", "4@1+2" };
    QTest::newRow("a hole between blocks")
        << QList<Map> { { "a", F, R, 0 }, { "b", ModbusMapping::UINT16, R, 2 }, { "c", F, R, 10 } }
        << QStringList { "4@0+3", "4@10+2" };
    QTest::newRow("text between numbers")
        << QList<Map> { { "a", ModbusMapping::UINT16, R, 0 },
                        { "t", ModbusMapping::STRING_UTF8_BE, R, 1, 3 },
                        { "b", F, R, 4 } }
        << QStringList { "4@0+6" };
    // A block of one type is delivered by a loop made for that type.
    const std::pair<const char *, int> types[] = {
        { "FLOAT32_BE", ModbusMapping::FLOAT32_BE },   { "INT32_BE", ModbusMapping::INT32_BE },
        { "UINT32_BE", ModbusMapping::UINT32_BE },     { "INT16", ModbusMapping::INT16 },
        { "UINT16", ModbusMapping::UINT16 },           { "INT16_REAL", ModbusMapping::INT16_REAL },
        { "UINT16_REAL", ModbusMapping::UINT16_REAL }, { "BOOL", ModbusMapping::BOOL },
        { "FLOAT32_LE", ModbusMapping::FLOAT32_LE },   { "UINT32_LE", ModbusMapping::UINT32_LE },
    };
    for (const auto &[name, type] : types) {
        // The width is stated here by hand instead of being asked of the codec, so a wrong
        // register count there would show in the expected request: three values need "4@0+6" at
        // width 2 and "4@0+3" at width 1.
        const int width = type == ModbusMapping::FLOAT32_BE || type == ModbusMapping::INT32_BE
                || type == ModbusMapping::UINT32_BE || type == ModbusMapping::FLOAT32_LE
                || type == ModbusMapping::UINT32_LE
            ? 2
            : 1;
        QList<Map> layout;
        for (int i = 0; i < 3; ++i)
            layout.append({ QStringLiteral("v%1").arg(i), type, R, i * width });
        QTest::addRow("one type throughout: %s", name)
            << layout << QStringList { QStringLiteral("4@0+%1").arg(3 * width) };
    }
    // Built by a lambda that is called on the spot. The 130 single registers pass the limit of one
    // request by 5, and the remainder is read from 125 on.
    QTest::newRow("beyond one request") << [] {
        QList<Map> layout;
        for (int i = 0; i < 130; ++i)
            layout.append({ QStringLiteral("u%1").arg(i), ModbusMapping::UINT16, R, i });
        return layout;
    }() << QStringList { "4@0+125", "4@125+5" };
}

void tst_ModbusDevice::repeatedReadsDeliverEveryLayout()
{
    QFETCH(QList<Map>, layout);
    QFETCH(QStringList, blocks);
    itest::Rig<ModbusDevice> rig(m_peer);
    ModbusDevice &d = rig.device;
    const QList<Parameter *> list = mapAndConnect(rig, layout);
    QVERIFY(!list.isEmpty());
    auto *codec = zel::GenModbusCodec::instance();
    itest::Collector collector;
    // Every round other registers, so that a value delivered from the wrong place, or left
    // from the round before, shows.
    for (int round = 0; round < 4; ++round) {
        QList<quint16> image;
        // 140 registers reach past the longest layout, which ends at 129. Holes between rows are
        // filled as well, so reading one by mistake would bring a number rather than an exception;
        // the comparison of the blocks is what reveals it.
        for (int i = 0; i < 140; ++i)
            image.append(quint16(0x4000 + 0x0101 * (i + 1) + 0x0F0F * round));
        m_peer.setValues(ModbusPeer::InputRegisters, 0, image);
        m_peer.clearRequests();
        d.readRawBulk(list, Modbus::M_RO_WORDS, &collector, {});
        QVERIFY(QTest::qWaitFor([&] { return collector.results.size() == round + 1; }, 10000));
        QCOMPARE(collector.results.last(), QString());
        QCOMPARE(itest::requestLog(m_peer), blocks);
        for (qsizetype i = 0; i < layout.size(); ++i) {
            Parameter *p = list[i];
            // Takes the registers at the address written in the layout and not at the parameter's
            // own paramId, so a parameter that was given the wrong number cannot agree with
            // itself.
            const QVariant expected
                = zel::decodeRegisters(codec->registerType(p), int(codec->registerCount(p)),
                                       image.constData() + layout[i].address);
            QVERIFY2(p->raw() == expected,
                     qPrintable(QStringLiteral("round %1, %2: %3, not %4")
                                    .arg(round)
                                    .arg(layout[i].name, p->raw().toString(),
                                         expected.toString())));
        }
    }
}

void tst_ModbusDevice::writes_data()
{
    QTest::addColumn<Map>("entry");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("requests");

    // A write is logged as function@address=values in decimal. 1.0 is 0x3F800000 as a float, so
    // the high word is 0x3F80 = 16256 and the low word 0.
    QTest::newRow("FLOAT32_BE 1.0 with function 16")
        << Map { "T", F, 3, 100 } << QVariant(1.0) << QString() << QStringList { "16@100=16256,0" };
    QTest::newRow("one register still 16")
        << Map { "T", ModbusMapping::UINT16, 3, 7 } << QVariant(65535) << QString()
        << QStringList { "16@7=65535" };
    // -2 travels as its 16-bit two's complement, 0xFFFE = 65534.
    QTest::newRow("INT16 -2") << Map { "T", ModbusMapping::INT16, 3, 7 } << QVariant(-2)
                              << QString() << QStringList { "16@7=65534" };
    QTest::newRow("UINT32_LE") << Map { "T", ModbusMapping::UINT32_LE, 3, 7 }
                               << QVariant(0x00020001) << QString() << QStringList { "16@7=1,2" };
    // The text fills all its three registers: "ab" is 0x6162 = 24930, "c" with a zero byte is
    // 0x6300 = 25344, and the unused last register is written as 0, so nothing of a longer earlier
    // text stays behind.
    QTest::newRow("text") << Map { "T", ModbusMapping::STRING_UTF8_BE, 3, 7, 3 } << QVariant("abc")
                          << QString() << QStringList { "16@7=24930,25344,0" };
    QTest::newRow("coil with function 15")
        << Map { "T", ModbusMapping::BOOL, 1, 5 } << QVariant(true) << QString()
        << QStringList { "15@5=1" };
    QTest::newRow("read-only area") << Map { "T", F, 2, 100 } << QVariant(1.0)
                                    << "[modbusdevice] T read-only" << QStringList {};
    QTest::newRow("read-only bits") << Map { "T", ModbusMapping::BOOL, 0, 1 } << QVariant(true)
                                    << "[modbusdevice] T read-only" << QStringList {};
    // The only row is named "other", so the T that the test asks for has no registers, even though
    // that row is valid.
    QTest::newRow("no mapping") << Map { "other", F, 3, 100 } << QVariant(1.0)
                                << "[modbusdevice] no mapping for T" << QStringList {};
    QTest::newRow("not a number") << Map { "T", F, 3, 100 } << QVariant("x")
                                  << "write refused: not a number: x" << QStringList {};
    QTest::newRow("NaN") << Map { "T", F, 3, 100 } << QVariant(std::nan(""))
                         << "write refused: not a finite number: nan" << QStringList {};
    // Refused, not cut: 70000 would become 4464 in 16 bits and -40000 would become 25536, both
    // plausible setpoints nobody asked for. The fraction 1.5 is refused in the same way instead of
    // being rounded. In each case the error is the result of the write and no request is sent.
    QTest::newRow("UINT16 70000") << Map { "T", ModbusMapping::UINT16, 3, 7 } << QVariant(70000)
                                  << "write refused: 70000 is out of range for UINT16"
                                  << QStringList {};
    QTest::newRow("INT16 -40000") << Map { "T", ModbusMapping::INT16, 3, 7 } << QVariant(-40000)
                                  << "write refused: -40000 is out of range for INT16"
                                  << QStringList {};
    QTest::newRow("INT16_REAL 1.5")
        << Map { "T", ModbusMapping::INT16_REAL, 3, 7 } << QVariant(1.5)
        << "write refused: 1.5 is out of range for INT16_REAL" << QStringList {};
}

void tst_ModbusDevice::writes()
{
    QFETCH(Map, entry);
    QFETCH(QVariant, raw);
    QFETCH(QString, result);
    QFETCH(QStringList, requests);
    // Puts the addresses used by the rows into the peer's image with the value 0, including the
    // further registers of the wider rows: 101 for the float, and 8 and 9 for the text.
    for (int a : { 1, 5, 7, 8, 9, 100, 101 }) {
        m_peer.setValue(ModbusPeer::HoldingRegisters, a, 0);
        m_peer.setValue(ModbusPeer::Coils, a, 0);
    }
    itest::Rig<ModbusDevice> rig(m_peer);
    add(rig.device, entry);
    QVERIFY(laidOut(rig.device));
    QVERIFY(rig.connect());
    QCOMPARE(itest::writeNow(&rig.device, rig.device.parm("T", true), raw), result);
    // Gives a request that should not have been sent time to show up in the log before the rows
    // with an empty list are compared.
    QCoreApplication::processEvents();
    QCOMPARE(itest::requestLog(m_peer), requests);
}

// The road of the demo set-up: the device on a Modbus TCP client, polled by the client's
// poller once the client connects, writes going out through the same poller.
void tst_ModbusDevice::pollsAndWritesWhileConnected()
{
    m_peer.setFloat(ModbusPeer::HoldingRegisters, 100, 21.5f, ModbusPeer::HighWordFirst);
    m_peer.setValue(ModbusPeer::InputRegisters, 7, 42);
    itest::Rig<ModbusDevice> rig(m_peer);
    ModbusDevice &d = rig.device;
    add(d, { "T", F, 3, 100 });
    add(d, { "Serial", ModbusMapping::UINT16, 2, 7, 0, false, true });
    QVERIFY(laidOut(d));
    Parameter *t = d.parm("T", true);
    Parameter *serial = d.parm("Serial", true);
    // The tests that wait for values without starting a read themselves name their parameters
    // first, as here; those that compare the exact requests of their own reads leave the names
    // unset.
    t->setName(QStringLiteral("T"));
    serial->setName(QStringLiteral("Serial"));
    QVERIFY(!d.ready());
    QVERIFY(!d.autoPoller());

    QSignalSpy ready(&d, &zel::Device::readyChanged);
    // The link is up before the device gets its client, so assigning the client alone makes the
    // device ready, within the call and with a single signal.
    QVERIFY(rig.link.connectTo(m_peer.port()));
    d.modbus()->setModbusClient(&rig.link.client);
    QVERIFY(d.ready());
    QCOMPARE(ready.size(), 1);
    QCOMPARE(d.autoPoller(), rig.link.client.autoPoller());
    QTRY_COMPARE(t->value().toDouble(), 21.5);
    // Configuration data: polled once the device is ready, until a valid value is in.
    QTRY_COMPARE(serial->raw().toInt(), 42);
    QTRY_VERIFY(!serial->polled());

    m_peer.setFloat(ModbusPeer::HoldingRegisters, 100, 22.0f, ModbusPeer::HighWordFirst);
    QTRY_COMPARE(t->value().toDouble(), 22.0);
    // 30.25 is exact in a float, so the register can be compared with ==. The parameter takes the
    // value at once while the request goes out through the poller, hence the wait.
    t->assignValue(30.25, Parameter::WfSync);
    QTRY_VERIFY(m_peer.floatValue(ModbusPeer::HoldingRegisters, 100, ModbusPeer::HighWordFirst)
                == 30.25f);
    // The instrument's later change shows up again.
    m_peer.setFloat(ModbusPeer::HoldingRegisters, 100, 23.0f, ModbusPeer::HighWordFirst);
    QTRY_COMPARE(t->value().toDouble(), 23.0);
}

void tst_ModbusDevice::typedTextReachesTheInstrument_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    // What the instrument holds afterwards: 21.5 is the value before, nothing written.
    QTest::addColumn<float>("held");
    QTest::newRow("C 1,5") << "C" << "1,5" << 21.5f;
    QTest::newRow("C 1.5") << "C" << "1.5" << 1.5f;
    QTest::newRow("C emptied") << "C" << "" << 21.5f;
    // The same "1,5" is refused in the C locale and means one and a half here. The grouping
    // follows the locale as well: "1.234,5" is a number for de_DE and "1 234,5" is one for fr_FR,
    // but not the other way round.
    QTest::newRow("de_DE 1,5") << "de_DE" << "1,5" << 1.5f;
    QTest::newRow("de_DE 1.234,5") << "de_DE" << "1.234,5" << 1234.5f;
    QTest::newRow("de_DE 1 234,5") << "de_DE" << "1 234,5" << 21.5f;
    QTest::newRow("fr_FR 1 234,5") << "fr_FR" << "1 234,5" << 1234.5f;
    QTest::newRow("fr_FR 2*0.75") << "fr_FR" << "2*0.75" << 1.5f;
}

// A setpoint typed into a value field in the session's locale, as the instrument receives it:
// "1,5" is one and a half or nothing at all, never 5; refused text sends no request.
void tst_ModbusDevice::typedTextReachesTheInstrument()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(float, held);
    // A default-constructed QLocale is a copy of the current default. The guard puts it back even
    // when a check ends the function early; otherwise the locale would leak into the following
    // rows and tests.
    const QLocale previous;
    QLocale::setDefault(QLocale(locale));
    const auto restore = qScopeGuard([&previous] { QLocale::setDefault(previous); });

    m_peer.setFloat(ModbusPeer::HoldingRegisters, 100, 21.5f, ModbusPeer::HighWordFirst);
    itest::Rig<ModbusDevice> rig(m_peer);
    add(rig.device, { "FlowSetpoint", F, 3, 100 });
    QVERIFY(laidOut(rig.device));
    Parameter *p = rig.device.parm("FlowSetpoint", true);
    p->setName(QStringLiteral("FlowSetpoint"));
    QVERIFY(rig.connect());
    QTRY_COMPARE(p->value().toDouble(), 21.5);
    QVERIFY(rig.settle());
    zel::ParamGuiData *gui = p->guiData();
    gui->setType(zel::DataType::Number);

    const bool refused = held == 21.5f;
    // writeDisplay() returns an empty string for accepted input and a message for refused input.
    QCOMPARE(gui->writeDisplay(text).isEmpty(), !refused);
    if (!refused) {
        QTRY_COMPARE(m_peer.floatValue(ModbusPeer::HoldingRegisters, 100,
                                       ModbusPeer::HighWordFirst),
                     held);
        return;
    }
    // The next input goes out alone: the refused one sent nothing before it.
    QCOMPARE(p->value().toDouble(), 21.5);
    // A valid input after the refused one brings any held-back write to light: with exactly one
    // entry containing '=', the mark of a write in the log, the refused text cannot have been
    // queued.
    QCOMPARE(gui->writeDisplay(QStringLiteral("3")), QString());
    QTRY_COMPARE(m_peer.floatValue(ModbusPeer::HoldingRegisters, 100, ModbusPeer::HighWordFirst),
                 3.0f);
    const QStringList requests = itest::requestLog(m_peer);
    QCOMPARE(int(std::count_if(requests.cbegin(), requests.cend(),
                               [](const QString &r) { return r.contains(QLatin1Char('=')); })),
             1);
}

// The instrument stops answering and a setpoint is typed: the field says at once that it was not
// written and shows the instrument's value again; hours later, or when the instrument is back,
// nothing is sent, and the register holds what it held.
void tst_ModbusDevice::setpointTypedWhileAwayIsRefused()
{
    // Added to the clock to jump ahead without waiting. It is atomic so that a reading of the
    // clock on another thread would be well defined.
    std::atomic<double> offset = 0;
    const QElapsedTimer started = [] { QElapsedTimer t; t.start(); return t; }();
    // Must be read before the test clock is installed. From then on time runs at its normal pace
    // from this point, plus the offset.
    const double start = zel::TimeBase::readClock();
    zel::TimeBase::setTestClock([&] { return start + started.elapsed() * 0.001 + offset; });
    // The clock refers to locals of this function, so it has to be removed before they go. Locals
    // are destroyed in reverse order: the rig, declared later, goes first while the clock still
    // works, then this guard, then the values the clock reads.
    const auto restoreClock = qScopeGuard([] { zel::TimeBase::resetTestClock(); });

    m_peer.setFloat(ModbusPeer::HoldingRegisters, 100, 12.5f, ModbusPeer::HighWordFirst);
    itest::Rig<ModbusDevice> rig(m_peer);
    rig.device.setObjectName(QStringLiteral("Mb"));
    add(rig.device, { "MbSetpoint", F, 3, 100 });
    QVERIFY(laidOut(rig.device));
    Parameter *p = rig.device.parm("MbSetpoint", true);
    p->setName(QStringLiteral("Mb_MbSetpoint"));
    QVERIFY(rig.connect());
    QTRY_COMPARE(p->value().toDouble(), 12.5);
    zel::ParamGuiData *gui = p->guiData();
    gui->setType(zel::DataType::Number);
    const QString shown = gui->display();

    // Kept because the client has to find the peer at the same port when it returns.
    const quint16 port = m_peer.port();
    m_peer.stop();
    QTRY_VERIFY(!rig.device.ready());
    QSignalSpy raw(p, &Parameter::rawChanged);
    // The refusal shows in three places, each with its own wording: a logged warning, the text
    // returned to the field, and the parameter's writeError().
    QTest::ignoreMessage(QtWarningMsg, "[param] Mb_MbSetpoint: not written: Mb not connected");
    QCOMPARE(gui->writeDisplay(QStringLiteral("40")), QString("Mb not connected"));
    QCOMPARE(p->writeError(), QString("not written: Mb not connected"));
    QCOMPARE(p->value().toDouble(), 12.5);
    QCOMPARE(gui->display(), shown);
    QCOMPARE(raw.count(), 0);
    QVERIFY(!p->writeQueued());
    // The steps add up, so the clock stands 1, 11 and 611 seconds ahead. After each one, nothing
    // may be queued or in flight that a later reconnection could send.
    for (double step : { 1.0, 10.0, 600.0 }) {
        offset = offset + step;
        QCoreApplication::processEvents();
        QVERIFY(!p->writeQueued());
        QCOMPARE(p->hasWritesInFlight(), false);
    }

    // The image and the log are prepared before the peer listens again, so the log holds only what
    // the device sends after its return.
    m_peer.setFloat(ModbusPeer::HoldingRegisters, 100, 12.5f, ModbusPeer::HighWordFirst);
    m_peer.clearRequests();
    QString error;
    QVERIFY2(m_peer.startTcp(port, &error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(rig.device.ready(), 10000);
    // Polled again after its return: a read of the register has been answered.
    QTRY_VERIFY(itest::requestLog(m_peer).contains(QStringLiteral("3@100+2")));
    QVERIFY(rig.settle());
    // Counts the writes by their '='; reads are logged with '+' and do not match.
    const auto writes = [this] {
        const QStringList requests = itest::requestLog(m_peer);
        return int(std::count_if(requests.cbegin(), requests.cend(),
                                 [](const QString &r) { return r.contains(QLatin1Char('=')); }));
    };
    QCOMPARE(writes(), 0);
    QCOMPARE(m_peer.floatValue(ModbusPeer::HoldingRegisters, 100, ModbusPeer::HighWordFirst),
             12.5f);
    QCOMPARE(p->value().toDouble(), 12.5);
    // An instrument that comes back with another value shows it, and still gets nothing.
    m_peer.setFloat(ModbusPeer::HoldingRegisters, 100, 13.0f, ModbusPeer::HighWordFirst);
    // Reads refresh the value but leave the message of the refused write in place, as the last
    // line checks.
    QTRY_COMPARE(p->value().toDouble(), 13.0);
    QCOMPARE(writes(), 0);
    QCOMPARE(p->writeError(), QString("not written: Mb not connected"));
}

// A value that reads stop bringing turns stale once the poller's allowance has passed, and fresh
// with the next value read; a device that loses its link makes it stale at once. Listeners hear
// each change.
void tst_ModbusDevice::valueNoLongerReadLooksStale()
{
    std::atomic<double> offset = 0;
    const QElapsedTimer started = [] { QElapsedTimer t; t.start(); return t; }();
    const double start = zel::TimeBase::readClock();
    zel::TimeBase::setTestClock([&] { return start + started.elapsed() * 0.001 + offset; });
    const auto restoreClock = qScopeGuard([] { zel::TimeBase::resetTestClock(); });

    m_peer.setFloat(ModbusPeer::InputRegisters, 10, 57.15f, ModbusPeer::HighWordFirst);
    itest::Rig<ModbusDevice> rig(m_peer);
    rig.device.setObjectName(QStringLiteral("Mb"));
    add(rig.device, { "MbTemperature", F, 2, 10 });
    QVERIFY(laidOut(rig.device));
    Parameter *p = rig.device.parm("MbTemperature", true);
    p->setName(QStringLiteral("Mb_MbTemperature"));
    QVERIFY(rig.connect());
    // Compared as a float because 57.15 has no exact binary form: the float widened to a double
    // would differ from the literal 57.15.
    QTRY_COMPARE(p->value().toFloat(), 57.15f);
    zel::ParamGuiData *gui = p->guiData();
    // The count is followed through the whole test: 1 when the reads have failed for too long, 2
    // when a value arrives again, 3 when the link drops and 4 after the reconnection.
    QSignalSpy changes(gui, &zel::ParamGuiData::staleChanged);
    QVERIFY(!gui->stale());
    QCOMPARE(gui->staleReason(), QString());

    // Every read fails from here on, the link stays up.
    m_peer.setException(4);
    QTRY_VERIFY(m_peer.requestCount() > 2);
    // Taken while the peer already refuses, because the reason shown later names the time of the
    // last good read.
    const QString lastRead = zel::TimeSubr::formatLocal(p->lastReadTime());
    // Steps and not totals: the clock is 1, 10 and 600 seconds ahead when the state is checked.
    // One second is within the allowance and ten are beyond it. The device stays ready throughout,
    // so the staleness comes from the missing values and not from the link.
    const struct
    {
        double step;
        bool stale;
    } steps[] = { { 1.0, false }, { 9.0, true }, { 590.0, true } };
    for (const auto &s : steps) {
        offset = offset + s.step;
        QCoreApplication::processEvents();
        QVERIFY(rig.device.ready());
        QCOMPARE(gui->stale(), s.stale);
    }
    QCOMPARE(gui->staleReason(), QStringLiteral("No value from Mb since %1").arg(lastRead));
    // Told by the shared timer, not by the reads.
    QTRY_COMPARE(changes.count(), 1);

    m_peer.setException(0);
    QTRY_VERIFY(!gui->stale());
    QTRY_COMPARE(changes.count(), 2);
    QCOMPARE(gui->staleReason(), QString());

    const quint16 port = m_peer.port();
    m_peer.stop();
    QTRY_VERIFY(!rig.device.ready());
    // Checked without waiting, unlike the changes before: once the device is no longer ready, the
    // value must already be stale and the signal sent. The reason now names the lost link and ends
    // in a time, so only its beginning is compared.
    QVERIFY(gui->stale());
    QCOMPARE(changes.count(), 3);
    QVERIFY2(gui->staleReason().startsWith(QStringLiteral("Mb not connected; last value read ")),
             qPrintable(gui->staleReason()));

    QString error;
    QVERIFY2(m_peer.startTcp(port, &error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(rig.device.ready(), 10000);
    QTRY_VERIFY(!gui->stale());
    QTRY_COMPARE(changes.count(), 4);
}

namespace {

// A caller's call as the poller makes them: counted on the device while in flight.
class Call : public zel::IoCall
{
protected:
    void finish(const zel::IoResult &result) override { results.append(result.error); }

public:
    QStringList results;
};

} // namespace

// A device removed while its reads wait for replies ends them at once; the late replies reach
// nothing of it.
void tst_ModbusDevice::destroyedDuringRead()
{
    mtest::TcpLink link;
    QVERIFY(link.connectTo(m_peer.port()));
    m_peer.setFloat(ModbusPeer::InputRegisters, 0, 1.0f, ModbusPeer::HighWordFirst);
    m_peer.setFloat(ModbusPeer::HoldingRegisters, 0, 1.0f, ModbusPeer::HighWordFirst);
    m_peer.setReplyDelay(50);
    // Both calls are declared outside the block because the device's destructor still reports to
    // them.
    Call read;
    Call write;
    {
        ModbusDevice device(nullptr, &link.fixture.context);
        add(device, { "a", F, 2, 0 });
        add(device, { "b", F, 3, 0 });
        QVERIFY(laidOut(device));
        device.modbus()->setModbusClient(&link.client);
        // The call is registered before the request is made, as the poller does it; the device's
        // removal then has both calls to end.
        device.trackCall(&read);
        device.readRaw(device.parm("a", true), &read, {});
        device.trackCall(&write);
        device.writeRaw(device.parm("b", true), 2.0, &write, {});
        // Makes sure that at least one request has reached the peer, so that the device goes while
        // a reply is outstanding.
        QTRY_VERIFY(m_peer.requestCount() >= 1);
    }
    QCOMPARE(read.results, QStringList { "Device removed" });
    QCOMPARE(write.results, QStringList { "Device removed" });
    // A request queued behind them completes after their replies are in.
    m_peer.setReplyDelay(0);
    // Uses the same client as the removed device, so this read waits its turn behind the old
    // requests, and its completion marks the point by which a late reply would have done its harm.
    // The three requests counted are the device's read and write and this one; the result lists
    // must not have grown.
    link.node.readRegistersAsync(Modbus::M_RO_WORDS, 0, 2, link.recorder.callback());
    QTRY_COMPARE(link.recorder.done.size(), 1);
    QCOMPARE(m_peer.requestCount(), 3);
    QCOMPARE(read.results.size(), 1);
    QCOMPARE(write.results.size(), 1);
}

void tst_ModbusDevice::json()
{
    // Outlives the block, so the device that was written is gone before its JSON is read into
    // another.
    QJsonObject json;
    {
        itest::Rig<ModbusDevice> rig(m_peer);
        ModbusDevice &d = rig.device;
        d.setObjectName(QStringLiteral("dev"));
        d.modbus()->setNodeId(2);
        add(d, { "T", F, 3, 100, 0, true, false });
        add(d, { "S", ModbusMapping::STRING_UTF8_BE, 2, 10, 4, false, true });
        QVERIFY(laidOut(d));
        // Makes the one parameter that is stored; S stays a mere row of the table, which is enough
        // for it to come back as a key.
        d.parm("T", true)->setName(QStringLiteral("T"));
        zel::JsonContext writer(&rig.link.fixture.factories);
        json = writer.toJson(&d).toObject();
    }
    QCOMPARE(json.value("@type").toString(), QStringLiteral("zel::ModbusDevice"));
    QCOMPARE(json.value("objectName").toString(), QStringLiteral("dev"));
    QCOMPARE(json.value("modbus").toObject().value("nodeId").toInt(), 2);
    QVERIFY(json.value("parameters").toObject().contains("T"));
    const QJsonArray mapping = json.value("mapping").toArray();
    QCOMPARE(mapping.size(), 2);
    const QJsonObject s = mapping[1].toObject();
    QCOMPARE(s.value("@type").toString(), QStringLiteral("zel::ModbusDeviceParameter"));
    QCOMPARE(s.value("objectName").toString(), QStringLiteral("S"));
    QCOMPARE(s.value("address").toInt(), 10);
    QCOMPARE(s.value("words").toInt(), 4);
    // The encoding and the area are stored as numbers, the form that add() feeds through
    // setEncodingValue() and setMemoryValue().
    QCOMPARE(s.value("encoding").toInt(), int(ModbusMapping::STRING_UTF8_BE));
    QCOMPARE(s.value("memory").toInt(), 2);
    QCOMPARE(s.value("polled").toBool(), false);
    QCOMPARE(s.value("configuration").toBool(), true);

    // The stored parameters come first, with the defaults; the layout pass of the next event
    // loop pass gives them their registers.
    itest::Rig<ModbusDevice> rig(m_peer);
    zel::JsonContext reader(&rig.link.fixture.factories);
    reader.fromJson(&rig.device, json);
    // Asked for without creating it, so finding it proves that the parameter came from the JSON.
    // The pointer stays valid through the layout pass, which gives this same object register 100
    // in area 3.
    Parameter *t = rig.device.parm("T", false);
    QVERIFY(t);
    QCOMPARE(t->paramId(), 0);
    QCOMPARE(rig.device.modbus()->nodeId(), 2);
    QCOMPARE(rig.device.mapping()->rowCount(), 2);
    QVERIFY(laidOut(rig.device));
    QCOMPARE(t->paramId(), 100);
    QCOMPARE(t->groupId(), 3);
    QCOMPARE(rig.device.parmKeys(), QStringList({ "T", "S" }));
    auto *copy = qobject_cast<ModbusDeviceParameter *>(rig.device.mapping()->get(1));
    QVERIFY(copy);
    QVERIFY(copy->configuration());
    QVERIFY(!copy->polled());
    QCOMPARE(copy->words(), 4);

    // A list entry of another kind is skipped with a warning.
    QJsonObject bad = json;
    QJsonArray entries = mapping;
    QJsonObject other = entries[0].toObject();
    other.insert("@type", "zel::ModbusBridgeParameter");
    entries.append(other);
    bad.insert("mapping", entries);
    itest::Rig<ModbusDevice> rig2(m_peer);
    zel::JsonContext reader2(&rig2.link.fixture.factories);
    reader2.fromJson(&rig2.device, bad);
    QTest::ignoreMessage(QtWarningMsg, "zel::ModbusDevice::updateMapping Invalid Type");
    QVERIFY(laidOut(rig2.device));
    QCOMPARE(rig2.device.parmKeys(), QStringList({ "T", "S" }));

    // A stored row without an address stands at register 0, where the file puts it: only a
    // row added to the table is placed after the others.
    QJsonObject bare = json;
    // The added row is a copy of T without its address and under another name. It keeps T's other
    // settings, which is why area 3 is expected at the end along with register 0.
    QJsonArray rows = mapping;
    QJsonObject unplaced = rows[0].toObject();
    unplaced.remove("address");
    unplaced.insert("objectName", "U");
    rows.append(unplaced);
    bare.insert("mapping", rows);
    itest::Rig<ModbusDevice> rig3(m_peer);
    zel::JsonContext reader3(&rig3.link.fixture.factories);
    reader3.fromJson(&rig3.device, bare);
    QVERIFY(laidOut(rig3.device));
    auto *u = qobject_cast<ModbusDeviceParameter *>(rig3.device.mapping()->get(2));
    QVERIFY(u);
    QCOMPARE(u->address(), 0);
    QCOMPARE(int(u->memory()), 3);
}

// Runs the tests with a QCoreApplication, so no display is needed. The class with Q_OBJECT lives
// in this source file, so its generated code has to be included below.
QTEST_GUILESS_MAIN(tst_ModbusDevice)
#include "tst_modbus_device.moc"

/*
 * Checks the register tables compiled into the instrument drivers against a tab-separated
 * transcription, and checks how three Modbus registers become a MAC address text. Both sides are
 * first brought into the same form, a map from table key to rows of name and text fields, by
 * codeTables() and transcribedTables(). The test tables() then compares the two row by row as
 * text, while everyTableTranscribed() makes sure that neither side holds a table the other lacks.
 * The table keys, field names and number formats used here therefore have to match the spelling in
 * the data file exactly.
 */
#include "zel/drivers/abb/awt420table.h"
#include "zel/drivers/emotron/emotrontable.h"
#include "zel/drivers/endresshauser/cubemass300table.h"
#include "zel/drivers/eurotherm/eurothermtable.h"
#include "zel/drivers/huber/huberpilotonetable.h"
#include "zel/drivers/icpdas/icpdaset7000prefixes.h"
#include "zel/drivers/jumo/jumodigilinetable.h"
#include "zel/drivers/jumo/jumoecolinetable.h"
#include "zel/drivers/mettlertoledo/mettlertoledomxtable.h"
#include "zel/drivers/ohaus/ohauspioneertable.h"
#include "zel/drivers/orientalmotor/orientalmotorblvrtable.h"
#include "zel/drivers/wago/wagofieldbustable.h"
#include "zel/drivers/wago/wagomacaddress.h"
#include "zel/drivers/watlow/watlowtable.h"

#include <QFile>
#include <QSet>
#include <QtTest>

#include <algorithm>
#include <map>
#include <vector>

using namespace zel;

namespace {

// One entry as text: "<index> <name> key=value ..." with the keys in sorted order, so that a
// mismatch shows the whole entry side by side.
using Fields = std::map<QString, QString>;

// The common form of a table entry from either source. The position is not stored, because it
// follows from the place in the vector.
struct Row
{
    QString name;
    Fields fields;
};

// Fields come out in key order, whatever order the lambda or the data file lists them in. Row {
// "X", { { "type", "4" }, { "address", "12" } } } at index 2 becomes "2 X address=12 type=4".
QString describe(qsizetype index, const Row &row)
{
    QStringList parts { QString::number(index), row.name };
    for (const auto &[key, value] : row.fields)
        parts << key + u'=' + value;
    return parts.join(u' ');
}

// Register types pass through here too, by implicit conversion, so the transcription holds their
// numeric values and not the enumerator names.
QString num(qint64 value)
{
    return QString::number(value);
}
// Booleans are 1 and 0 in the transcription; "true" would count as a mismatch.
QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}
// Gives four decimal numbers, such as "1,0,12,0". A quint8 is promoted to an integer here, so the
// bytes do not turn into characters.
QString bytes(const std::array<quint8, 4> &options)
{
    QStringList parts;
    for (quint8 b : options)
        parts << QString::number(b);
    return parts.join(u',');
}

// Keeps the order of the table, since the index is part of the comparison. The entry type only
// needs a name that converts to QString; the lambda chooses which other members are compared, so a
// member left out of the lambda goes unchecked.
template<typename Table, typename ToFields>
std::vector<Row> rowsOf(const Table &table, ToFields toFields)
{
    std::vector<Row> rows;
    for (const auto &entry : table)
        rows.push_back({ QString(entry.name), toFields(entry) });
    return rows;
}

// What the code holds, per table, in the keys of the transcription file.
std::map<QString, std::vector<Row>> codeTables()
{
    std::map<QString, std::vector<Row>> t;
    t["awt420"] = rowsOf(awt420Table, [](const Awt420TableEntry &e) {
        return Fields { { "address", num(e.address) },
                        { "group", num(e.group) },
                        { "type", num(e.registerType) } };
    });
    t["emotron"] = rowsOf(emotronTable, [](const ScaledRegister &e) {
        return Fields { { "address", num(e.address) },
                        { "scale", num(e.scale) },
                        { "writable", flag(e.writable) } };
    });
    t["cubemass300"] = rowsOf(cubeMass300Table, [](const CubeMass300TableEntry &e) {
        return Fields { { "number", num(e.number) },      { "type", num(e.registerType) },
                        { "address", num(e.address) },    { "count", num(e.registerCount) },
                        { "writable", flag(e.writable) }, { "scanList", flag(e.scanList) } };
    });
    t["eurotherm"] = rowsOf(eurothermTable, [](const ScaledRegister &e) {
        return Fields { { "address", num(e.address) },
                        { "scale", num(e.scale) },
                        { "writable", flag(e.writable) } };
    });
    t["huberpilotone"] = rowsOf(huberPilotOneTable, [](const HuberPilotOneTableEntry &e) {
        return Fields { { "variable", num(e.variable) },
                        { "type", num(e.registerType) },
                        { "writable", flag(e.writable) } };
    });
    // Bare name prefixes without fields: only their spelling and order can be compared, and their
    // lines in the data file end after the name.
    t["icpdaset7000"] = {
        { QString(icpDasET7000DiPrefix), {} },
        { QString(icpDasET7000DoPrefix), {} },
        { QString(icpDasET7000AiPrefix), {} },
        { QString(icpDasET7000AoPrefix), {} },
    };
    // The unit key is present even when the unit is empty, so the transcription needs a "unit="
    // cell for such an entry.
    t["jumodigiline"] = rowsOf(jumoDigiLineTable, [](const JumoDigiLineTableEntry &e) {
        return Fields { { "unit", QString(e.unit) },     { "memory", num(e.memory) },
                        { "type", num(e.registerType) }, { "address", num(e.address) },
                        { "length", num(e.length) },     { "polled", flag(e.polled) } };
    });
    t["jumoecoline"] = rowsOf(jumoEcoLineTable, [](const JumoEcoLineTableEntry &e) {
        return Fields { { "memory", num(e.memory) },
                        { "type", num(e.registerType) },
                        { "address", num(e.address) },
                        { "count", num(e.registerCount) } };
    });
    t["mettlertoledomx"] = rowsOf(mettlerToledoMxTable, [](const MettlerToledoMxTableEntry &e) {
        return Fields { { "number", num(e.number) }, { "options", bytes(e.options) } };
    });
    t["ohauspioneer"] = rowsOf(ohausPioneerTable, [](const OhausPioneerTableEntry &e) {
        return Fields { { "number", num(e.number) }, { "options", bytes(e.options) } };
    });
    t["orientalmotorblvr"]
        = rowsOf(orientalMotorBLVRTable, [](const OrientalMotorBLVRTableEntry &e) {
              return Fields { { "address", num(e.address) },
                              { "writable", flag(e.writable) },
                              { "polledOnce", flag(e.polledOnce) },
                              { "unit", QString(e.unit) },
                              { "type", num(e.registerType) } };
          });
    t["wagofieldbus"] = rowsOf(wagoFieldbusTable, [](const WagoFieldbusTableEntry &e) {
        return Fields { { "address", num(e.address) },
                        { "type", num(e.registerType) },
                        { "polledOnce", flag(e.polledOnce) } };
    });
    t["watlow"] = rowsOf(watlowTable, [](const WatlowTableEntry &e) {
        return Fields { { "address", num(e.address) },
                        { "writable", flag(e.writable) },
                        { "polled", flag(e.polled) },
                        { "flag", num(e.flag) } };
    });
    t["watlowlegacy"] = rowsOf(watlowLegacyTable, [](const WatlowLegacyTableEntry &e) {
        return Fields { { "address", num(e.address) },
                        { "scale", num(e.scale) },
                        { "writable", flag(e.writable) } };
    });
    return t;
}

// The transcription: "table<TAB>index<TAB>name<TAB>key=value..." per entry; '#' starts a
// comment line.
std::map<QString, std::vector<Row>> transcribedTables()
{
    std::map<QString, std::vector<Row>> t;
    QFile file(QStringLiteral(ZEL_TEST_DATA_DIR "/instrumenttables.tsv"));
    // A missing file ends the whole test program. QVERIFY cannot be used here, because its plain
    // return does not fit a function that returns a map.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        qFatal("cannot open %s", qPrintable(file.fileName()));
    while (!file.atEnd()) {
        // Text mode turns CRLF into a single newline, so dropping one character is enough on all
        // platforms. The last line needs its newline as well, since the final character is removed
        // whatever it is.
        const QString line = QString::fromUtf8(file.readLine()).chopped(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList cells = line.split(u'\t');
        // Table, index and name are required. An entry without fields has exactly these three
        // cells.
        Q_ASSERT(cells.size() >= 3);
        // The first entry line of a table creates its list, so a table that is mentioned only in a
        // comment line does not appear in the result.
        auto &rows = t[cells[0]];
        // The index has to equal the number of rows already read for this table: 0 for the first,
        // 1 for the second. Skipped, doubled or swapped lines stop here, while lines of different
        // tables may be mixed.
        if (cells[1].toLongLong() != qsizetype(rows.size()))
            qFatal("entries of %s out of order at %s", qPrintable(cells[0]), qPrintable(cells[1]));
        Row row { cells[2], {} };
        for (qsizetype i = 3; i < cells.size(); ++i) {
            // Splits at the first '=', so a value may be empty or contain further '=' signs, but a
            // key may not be empty.
            const qsizetype eq = cells[i].indexOf(u'=');
            Q_ASSERT(eq > 0);
            row.fields[cells[i].left(eq)] = cells[i].mid(eq + 1);
        }
        rows.push_back(row);
    }
    return t;
}

} // namespace

// Qt Test pairs a slot with the slot of the same name plus "_data" and runs it once per row added
// there.
class tst_InstrumentTables : public QObject
{
    Q_OBJECT

private slots:
    void tables_data();
    void tables();
    void everyTableTranscribed();
    void mettlerToledoSortedByName();
    void macAddress_data();
    void macAddress();
    void macAddressTooFewRegisters_data();
    void macAddressTooFewRegisters();
};

// The first column is the key in both maps. The count is stated separately from both sources, so
// an entry that disappears from the code and the transcription together still fails.
void tst_InstrumentTables::tables_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("entries");

    QTest::newRow("Awt420") << "awt420" << 6;
    QTest::newRow("EmotronDevice") << "emotron" << 14;
    QTest::newRow("CubeMass300") << "cubemass300" << 16;
    QTest::newRow("Eurotherm") << "eurotherm" << 3;
    QTest::newRow("HuberPilotOne") << "huberpilotone" << 5;
    QTest::newRow("IcpDasET7000") << "icpdaset7000" << 4;
    QTest::newRow("JumoDigiLine") << "jumodigiline" << 24;
    QTest::newRow("JumoEcoLine") << "jumoecoline" << 5;
    QTest::newRow("MettlerToledoMx") << "mettlertoledomx" << 2;
    QTest::newRow("OhausPioneer") << "ohauspioneer" << 1;
    QTest::newRow("OrientalMotorBLVR") << "orientalmotorblvr" << 12;
    QTest::newRow("WagoFieldbus") << "wagofieldbus" << 4;
    QTest::newRow("Watlow") << "watlow" << 4;
    QTest::newRow("WatlowLegacy") << "watlowlegacy" << 2;
}

// Every field of every entry, in table order, against the transcription.
void tst_InstrumentTables::tables()
{
    QFETCH(QString, table);
    QFETCH(int, entries);

    const auto code = codeTables();
    const auto transcribed = transcribedTables();
    // These checks come before at(), which would throw for an unknown key instead of reporting a
    // failed test.
    QVERIFY(code.count(table));
    QVERIFY(transcribed.count(table));
    const std::vector<Row> &actual = code.at(table);
    const std::vector<Row> &expected = transcribed.at(table);

    // Both sizes are settled before the loop, which indexes the two vectors up to the entry count
    // without bounds checks.
    QCOMPARE(qsizetype(expected.size()), qsizetype(entries));
    QCOMPARE(qsizetype(actual.size()), qsizetype(entries));
    QSet<QString> names;
    for (qsizetype i = 0; i < entries; ++i) {
        QCOMPARE(describe(i, actual[i]), describe(i, expected[i]));
        // Names are unique within a table. Checking the code's side is enough, as the two rows
        // have just compared equal.
        QVERIFY2(!names.contains(actual[i].name), qPrintable(actual[i].name));
        names.insert(actual[i].name);
    }
}

// The transcription and the code name the same set of tables: no table is left unchecked.
void tst_InstrumentTables::everyTableTranscribed()
{
    // A std::map iterates in key order, so the two lists can be compared directly without sorting.
    QStringList code, transcribed;
    for (const auto &[name, rows] : codeTables())
        code << name;
    for (const auto &[name, rows] : transcribedTables())
        transcribed << name;
    QCOMPARE(code, transcribed);
    // The same number as the rows in tables_data(). A table added to the code and the
    // transcription but not there is noticed here.
    QCOMPARE(code.size(), 14);
}

// The driver finds its rows by binary search over the names.
void tst_InstrumentTables::mettlerToledoSortedByName()
{
    // Equal neighbours would pass this check; tables() is what rules out duplicate names.
    QVERIFY(std::is_sorted(mettlerToledoMxTable.begin(), mettlerToledoMxTable.end(),
                           [](const auto &a, const auto &b) { return a.name < b.name; }));
}

// Each register holds two bytes, the high one first: 0x0030, 0xDE12 gives "00:30:de:12". Leading
// zeros stay and the hex digits are lowercase.
void tst_InstrumentTables::macAddress_data()
{
    QTest::addColumn<QList<quint16>>("registers");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("leading-zero-bytes")
        << QList<quint16> { 0x0030, 0xDE12, 0x3456 } << QByteArray("00:30:de:12:34:56");
    QTest::newRow("lowercase-letters")
        << QList<quint16> { 0x0A1B, 0x2C3D, 0x4E5F } << QByteArray("0a:1b:2c:3d:4e:5f");
    QTest::newRow("all-zero") << QList<quint16> { 0, 0, 0 } << QByteArray("00:00:00:00:00:00");
    QTest::newRow("all-ones") << QList<quint16> { 0xFFFF, 0xFFFF, 0xFFFF }
                              << QByteArray("ff:ff:ff:ff:ff:ff");
    // Only the first three registers count, so 0x0708 leaves no trace in the text.
    QTest::newRow("extra-register-ignored")
        << QList<quint16> { 0x0102, 0x0304, 0x0506, 0x0708 } << QByteArray("01:02:03:04:05:06");
}

void tst_InstrumentTables::macAddress()
{
    QFETCH(QList<quint16>, registers);
    QFETCH(QByteArray, text);

    QCOMPARE(wagoMacAddressText(registers), text);
}

// Three registers are needed for six bytes; these rows stay below that.
void tst_InstrumentTables::macAddressTooFewRegisters_data()
{
    QTest::addColumn<QList<quint16>>("registers");

    QTest::newRow("none") << QList<quint16> {};
    QTest::newRow("two") << QList<quint16> { 0x0030, 0xDE12 };
}

void tst_InstrumentTables::macAddressTooFewRegisters()
{
    QFETCH(QList<quint16>, registers);

    // Has to be announced before the call. The test also fails if the warning does not come, so
    // both the message and the empty result are required.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^zel::wagoMacAddressText Too few registers"));
    QVERIFY(wagoMacAddressText(registers).isEmpty());
}

QTEST_GUILESS_MAIN(tst_InstrumentTables)
#include "tst_instrumenttables.moc"

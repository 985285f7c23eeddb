/*
 * Pins down the content of BronkhorstDatabase, a static catalogue of parameter records loaded from
 * an embedded CSV table. The tests first check the raw table and the size and order of the
 * catalogue, then compare records cell by cell and through their derived Modbus address, size,
 * unit and limits. Lookups go by id, by name or by process and function block number, and a miss
 * gives a shared record with id 0. The last tests tie the ParName enumeration and the variant
 * interface to the same records. The expected numbers depend on each other, so a changed table row
 * usually touches several of them.
 */
#include "zel/drivers/bronkhorst/bronkhorstdatabase.h"

#include <QFile>
#include <QMetaEnum>
#include <QtTest/QtTest>

using zel::BhtRecord;
using zel::BronkhorstDatabase;

// The catalogue as it loads from the embedded table.
class tst_BronkhorstDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void table();
    void catalogue();
    // Qt Test calls the _data function once, then runs the matching test once for each row it
    // added.
    void namedRows_data();
    void namedRows();
    void lookups_data();
    void lookups();
    void misses();
    void enumerations();
    void recordsAsVariants();
};

// The 467 records add up from three sources: 427 data rows in the table, 38 channel copies, and
// the records 1001 and 1002, which belong to no channel. A failure here stops the whole class,
// since the other tests build on a loaded table.
void tst_BronkhorstDatabase::initTestCase()
{
    // The first query of any kind loads the table.
    QCOMPARE(BronkhorstDatabase::count(), 467);
}

// Reads the embedded file itself, without the loader, so that a change in the table shows up here
// before it appears as odd records elsewhere.
void tst_BronkhorstDatabase::table()
{
    QFile file(QStringLiteral(":/zel/drivers/bronkhorst/allparameters.csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.endsWith("\r\n"));
    // Only the final line feed is cut off, so split() yields no empty last item and each line
    // keeps its carriage return. The 428 lines are the header and 427 data rows.
    const QList<QByteArray> lines = bytes.chopped(1).split('\n');
    QCOMPARE(lines.size(), 428);
    // A bare line feed inside a quoted cell would also split a line, and the first half would then
    // fail this check.
    for (const QByteArray &line : lines)
        QVERIFY2(line.endsWith('\r'), line.constData());
    // The header is compared in full, so a renamed, added or moved column is noticed even when the
    // rows still look plausible.
    QCOMPARE(lines.first(),
             QByteArray("\"Parameter\",\"LongName\",\"Name\",\"Available\",\"Group0\",\"Group1\","
                        "\"Group2\",\"Process\",\"FBnr\",\"VarType\",\"VarType2\",\"VarLength\","
                        "\"Min\",\"Max\",\"Read\",\"Write\",\"Poll\",\"Advanced\",\"Secured\","
                        "\"Highly secured\",\"Default\",\"Description\"\r"));
    QVERIFY(lines[1].startsWith("1,\"Identification string\","));
    QVERIFY(lines.last().startsWith("436,\"Body configuration code\","));
}

void tst_BronkhorstDatabase::catalogue()
{
    QCOMPARE(BronkhorstDatabase::firstParamId(), 1);
    QCOMPARE(BronkhorstDatabase::lastParamId(), 2246);
    const QStringList keys = BronkhorstDatabase::paramKeys();
    // The 100 names are the 72 of the ParName enumeration plus 28 channel names that start with
    // P1_ or P2_. As there are 38 channel copies, ten of them have no name and can only be reached
    // by id.
    QCOMPARE(keys.size(), 100);
    QCOMPARE(keys.mid(0, 2), QStringList({ "ALARM_DELAY_TIME", "ALARM_INFO" }));
    // Sorting a copy and comparing it proves the order of the whole list; the sort must be
    // case-sensitive to match the list's own order.
    QStringList sorted = keys;
    sorted.sort(Qt::CaseSensitive);
    QCOMPARE(keys, sorted);
    QCOMPARE(keys.filter(QRegularExpression(QStringLiteral("^P[12]_"))).size(), 28);

    // The ids are not contiguous: after 436, the last row of the table, the walk jumps to 1001.
    QCOMPARE(BronkhorstDatabase::nextParamId(436), 1001);
    QCOMPARE(BronkhorstDatabase::nextParamId(6), 7);
    QCOMPARE(BronkhorstDatabase::nextParamId(2246), 0);
    // An id that does not exist gives 0 rather than the next larger one, so a walk must start from
    // an existing id such as firstParamId().
    QCOMPARE(BronkhorstDatabase::nextParamId(999), 0);

    int channels = 0;
    // Ends when nextParamId() returns 0 after 2246, which works because 0 is not the id of a
    // record.
    for (int id = BronkhorstDatabase::firstParamId(); id; id = BronkhorstDatabase::nextParamId(id))
        channels += BronkhorstDatabase::find(id).channel != 0;
    QCOMPARE(channels, 38);

    const QStringList modes = BronkhorstDatabase::controlModeList();
    // The index in the list is the mode number, 0 to 22. Reserved numbers keep an empty entry,
    // because dropping one would shift the modes after it.
    QCOMPARE(modes.size(), 23);
    QCOMPARE(modes[0], QStringLiteral("Bus/RS232"));
    QCOMPARE(modes[22], QStringLiteral("Valve safe state"));
    for (int reserved : { 11, 14, 15, 16, 17, 19 })
        QVERIFY(modes[reserved].isEmpty());
}

// The cells of the rows the system reaches by name, as the loader reads them.
void tst_BronkhorstDatabase::namedRows_data()
{
    // The row label repeats the id, so a failure names the parameter concerned.
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("process");
    QTest::addColumn<int>("fbnr");
    // A cell must have exactly the type of its column, or Qt Test aborts the run: a character
    // literal here, and 0.0 rather than 0 for the limits.
    QTest::addColumn<char>("varType");
    QTest::addColumn<int>("varLength");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("poll");
    // Type 'c' with a length other than 0 is text: lookups() expects this record to be a string of
    // 8 registers. In this table the rows with such a length have 0.0 for both min and max.
    QTest::newRow("1") << 1 << "SPECIAL_WINK" << 0 << 0 << 'c' << -2 << 0.0 << 0.0 << true << true
                       << false;
    QTest::newRow("2") << 2 << "SPECIAL_PRIMARY_NODE_ADDRESS" << 0 << 1 << 'c' << 0 << 0.0 << 128.0
                       << true << true << false;
    QTest::newRow("3") << 3 << "SPECIAL_SECONDARY_NODE_ADDRESS" << 0 << 2 << 'c' << 0 << 0.0
                       << 128.0 << true << true << false;
    QTest::newRow("4") << 4 << "SPECIAL_NEXT_NODE_ADDRESS" << 0 << 3 << 'c' << 0 << 0.0 << 128.0
                       << true << true << false;
    QTest::newRow("5") << 5 << "SPECIAL_LAST_NODE_ADDRESS" << 0 << 4 << 'c' << 0 << 0.0 << 128.0
                       << true << true << false;
    QTest::newRow("7") << 7 << "SPECIAL_INITRESET" << 0 << 10 << 'c' << 0 << 0.0 << 255.0 << true
                       << true << false;
    // A record without a name is listed with an empty one; namedRows() then skips the lookup by
    // name. Its process of 1 comes from an empty cell.
    QTest::newRow("8") << 8 << "" << 1 << 0 << 'i' << 0 << -23593.0 << 41942.0 << true << true
                       << true;
    QTest::newRow("9") << 9 << "" << 1 << 1 << 'i' << 0 << 0.0 << 32767.0 << true << true << true;
    QTest::newRow("10") << 10 << "OP_SETPOINT_SLOPE" << 1 << 2 << 'i' << 0 << 0.0 << 30000.0 << true
                        << true << false;
    QTest::newRow("11") << 11 << "OP_ANALOG_INPUT" << 1 << 3 << 'i' << 0 << -23593.0 << 41942.0
                        << true << false << true;
    // The same type 'c' with length 0 is a single value, encoded as ENC_CHAR and read as one
    // register.
    QTest::newRow("12") << 12 << "OP_CONTROL_MODE" << 1 << 4 << 'c' << 0 << 0.0 << 255.0 << true
                        << true << false;
    QTest::newRow("21") << 21 << "OP_CAP_100" << 1 << 13 << 'f' << 0 << -3.40282e+38 << 3.40282e+38
                        << true << true << false;
    QTest::newRow("22") << 22 << "OP_SENSOR_TYPE" << 1 << 14 << 'c' << 0 << 0.0 << 255.0 << true
                        << true << false;
    QTest::newRow("23") << 23 << "OP_CAP_UNIT_INDEX" << 1 << 15 << 'c' << 0 << 0.0 << 255.0 << true
                        << true << false;
    QTest::newRow("24") << 24 << "OP_FLUID_NUMBER" << 1 << 16 << 'c' << 0 << 0.0 << 8.0 << true
                        << true << false;
    QTest::newRow("25") << 25 << "OP_FLUID_NAME" << 1 << 17 << 'c' << 10 << 0.0 << 0.0 << true
                        << true << false;
    QTest::newRow("28") << 28 << "ALARM_INFO" << 1 << 20 << 'c' << 0 << 0.0 << 255.0 << true
                        << false << true;
    QTest::newRow("50") << 50 << "CTRL_SENSOR_DIFFERENTIATOR_DOWN" << 1 << 11 << 'f' << 0 << 0.0
                        << 3.40282e+38 << true << true << false;
    QTest::newRow("51") << 51 << "CTRL_SENSOR_DIFFERENTIATOR_UP" << 1 << 12 << 'f' << 0 << 0.0
                        << 3.40282e+38 << true << true << false;
    // The upper bound of 16777215 is also the divisor of this record's scale, which
    // recordsAsVariants() checks.
    QTest::newRow("55") << 55 << "OP_VALVE_OUTPUT" << 114 << 1 << 'l' << 0 << 0.0 << 16777215.0
                        << true << true << true;
    QTest::newRow("56") << 56 << "X_STATIC_DISPLAY_FACTOR" << 117 << 1 << 'f' << 0 << 0.0 << 1.0
                        << true << true << false;
    QTest::newRow("57") << 57 << "X_DYNAMIC_DISPLAY_FACTOR" << 117 << 2 << 'f' << 0 << 0.0 << 1.0
                        << true << true << false;
    QTest::newRow("58") << 58 << "SPECIAL_CALIBRATION_MODE" << 115 << 1 << 'c' << 0 << 0.0 << 255.0
                        << true << true << false;
    QTest::newRow("72") << 72 << "CTRL_NORMAL_STEP_RESPONSE" << 114 << 5 << 'c' << 0 << 0.0 << 255.0
                        << true << true << false;
    QTest::newRow("73") << 73 << "OP_SETPOINT_EXPONENTIAL_SMOOTHING_FILTER" << 117 << 3 << 'f' << 0
                        << 0.0 << 1.0 << true << true << false;
    QTest::newRow("74") << 74 << "CTRL_SENSOR_EXPONENTIAL_SMOOTHING_FILTER" << 117 << 4 << 'f' << 0
                        << 0.0 << 1.0 << true << true << false;
    QTest::newRow("86") << 86 << "SPECIAL_IOSTATUS" << 114 << 11 << 'c' << 0 << 0.0 << 255.0 << true
                        << true << false;
    QTest::newRow("90") << 90 << "ID_DEVICE_TYPE" << 113 << 1 << 'c' << 6 << 0.0 << 0.0 << true
                        << false << false;
    QTest::newRow("91") << 91 << "ID_BHTMODEL_NUMBER" << 113 << 2 << 'c' << -2 << 0.0 << 0.0 << true
                        << true << false;
    QTest::newRow("92") << 92 << "ID_SERIAL_NUMBER" << 113 << 3 << 'c' << -2 << 0.0 << 0.0 << true
                        << true << false;
    QTest::newRow("93") << 93 << "ID_CUSTOMER_MODEL" << 113 << 4 << 'c' << -2 << 0.0 << 0.0 << true
                        << true << false;
    QTest::newRow("105") << 105 << "ID_FIRMWARE_VERSION" << 113 << 5 << 'c' << 6 << 0.0 << 0.0
                         << true << false << false;
    // One of two rows here that can be written but not read; the other is 176.
    QTest::newRow("114") << 114 << "SPECIAL_RESET" << 115 << 8 << 'c' << 0 << 0.0 << 255.0 << false
                         << true << false;
    QTest::newRow("115") << 115 << "ID_USERTAG" << 113 << 6 << 'c' << -2 << 0.0 << 0.0 << true
                         << true << false;
    QTest::newRow("116") << 116 << "ALARM_MAXIMUM_LIMIT" << 97 << 1 << 'i' << 0 << 0.0 << 41600.0
                         << true << true << false;
    QTest::newRow("117") << 117 << "ALARM_MINIMUM_LIMIT" << 97 << 2 << 'i' << 0 << 0.0 << 41600.0
                         << true << true << false;
    QTest::newRow("118") << 118 << "ALARM_MODE" << 97 << 3 << 'c' << 0 << 0.0 << 255.0 << true
                         << true << false;
    QTest::newRow("120") << 120 << "ALARM_SETPOINT_MODE" << 97 << 5 << 'c' << 0 << 0.0 << 1.0
                         << true << true << false;
    QTest::newRow("121") << 121 << "ALARM_NEW_SETPOINT" << 97 << 6 << 'i' << 0 << 0.0 << 32767.0
                         << true << true << false;
    QTest::newRow("122") << 122 << "COUNTER_VALUE" << 104 << 1 << 'f' << 0 << 0.0 << 3.40282e+38
                         << true << true << true;
    QTest::newRow("123") << 123 << "COUNTER_UNIT_INDEX" << 104 << 2 << 'c' << 0 << 0.0 << 31.0
                         << true << true << false;
    // COUNTER_VALUE names this parameter as its upper limit, so its name is part of another
    // record's data and cannot be changed alone.
    QTest::newRow("124") << 124 << "COUNTER_LIMIT" << 104 << 3 << 'f' << 0 << 0.0 << 3.40282e+38
                         << true << true << false;
    QTest::newRow("126") << 126 << "COUNTER_SETPOINT_MODE" << 104 << 5 << 'c' << 0 << 0.0 << 1.0
                         << true << true << false;
    QTest::newRow("127") << 127 << "COUNTER_NEW_SETPOINT" << 104 << 6 << 'i' << 0 << 0.0 << 32767.0
                         << true << true << false;
    QTest::newRow("128") << 128 << "COUNTER_UNIT" << 104 << 7 << 'c' << 4 << 0.0 << 0.0 << true
                         << true << false;
    // This name is used as the unit of OP_FMEASURE: the record refers to the parameter that holds
    // the unit text, not to the text itself.
    QTest::newRow("129") << 129 << "OP_CAP_UNIT" << 1 << 31 << 'c' << 7 << 0.0 << 0.0 << true
                         << true << false;
    QTest::newRow("130") << 130 << "COUNTER_MODE" << 104 << 8 << 'c' << 0 << 0.0 << 255.0 << true
                         << true << false;
    QTest::newRow("139") << 139 << "OP_SLAVE_FACTOR" << 33 << 1 << 'f' << 0 << 0.0 << 500.0 << true
                         << true << false;
    QTest::newRow("141") << 141 << "CTRL_STABLE_RESPONSE" << 114 << 17 << 'c' << 0 << 0.0 << 255.0
                         << true << true << false;
    QTest::newRow("142") << 142 << "OP_TEMPERATURE" << 33 << 7 << 'f' << 0 << -250.0 << 500.0
                         << true << true << true;
    QTest::newRow("156") << 156 << "ALARM_RESET_ENABLE" << 97 << 9 << 'c' << 0 << 0.0 << 255.0
                         << true << true << false;
    QTest::newRow("157") << 157 << "COUNTER_RESET_ENABLE" << 104 << 9 << 'c' << 0 << 0.0 << 255.0
                         << true << true << false;
    // The only row in this table whose lower bound is above 0.
    QTest::newRow("158") << 158 << "X_MASTER_NODE" << 33 << 14 << 'c' << 0 << 1.0 << 128.0 << true
                         << true << false;
    QTest::newRow("165") << 165 << "CTRL_OPEN_FROM_ZERO_RESPONSE" << 114 << 18 << 'c' << 0 << 0.0
                         << 255.0 << true << true << false;
    QTest::newRow("167") << 167 << "CTRL_PID_KP" << 114 << 21 << 'f' << 0 << 0.0 << 3.40282e+38
                         << true << true << false;
    QTest::newRow("168") << 168 << "CTRL_PID_KI" << 114 << 22 << 'f' << 0 << 0.0 << 3.40282e+38
                         << true << true << false;
    QTest::newRow("169") << 169 << "CTRL_PID_KD" << 114 << 23 << 'f' << 0 << 0.0 << 3.40282e+38
                         << true << true << false;
    QTest::newRow("170") << 170 << "" << 33 << 21 << 'f' << 0 << 0.0 << 3.40282e+38 << true << true
                         << false;
    QTest::newRow("175") << 175 << "ID_IDENTIFICATION_NUMBER" << 113 << 12 << 'c' << 0 << 0.0
                         << 255.0 << true << true << false;
    QTest::newRow("176") << 176 << "X_BHT11" << 118 << 11 << 'c' << 0 << 0.0 << 255.0 << false
                         << true << false;
    QTest::newRow("182") << 182 << "ALARM_DELAY_TIME" << 97 << 7 << 'c' << 0 << 0.0 << 255.0 << true
                         << true << false;
    // OP_CAP_0 and OP_CAP_100 (row 21) are the limits that OP_FMEASURE refers to by name.
    QTest::newRow("183") << 183 << "OP_CAP_0" << 33 << 22 << 'f' << 0 << -3.40282e+38 << 3.40282e+38
                         << true << true << false;
    // Function block number 0 is a valid number and not a sign of a missing cell; together with
    // process 33 it identifies this record.
    QTest::newRow("205") << 205 << "OP_FMEASURE" << 33 << 0 << 'f' << 0 << -3.40282e+38
                         << 3.40282e+38 << true << false << true;
    QTest::newRow("206") << 206 << "OP_FSETPOINT" << 33 << 3 << 'f' << 0 << -3.40282e+38
                         << 3.40282e+38 << true << true << false;
    // A fractional lower bound, so the loader has to read the limits as floating-point numbers.
    QTest::newRow("245") << 245 << "" << 33 << 10 << 'f' << 0 << -273.15 << 3.40282e+38 << true
                         << true << false;
    QTest::newRow("246") << 246 << "" << 33 << 11 << 'f' << 0 << 0.0 << 3.40282e+38 << true << true
                         << false;
    QTest::newRow("247") << 247 << "X_CAP_MIN" << 1 << 27 << 'f' << 0 << -3.40282e+38 << 3.40282e+38
                         << true << true << false;
    QTest::newRow("248") << 248 << "X_CAP_MAX" << 1 << 28 << 'f' << 0 << -3.40282e+38 << 3.40282e+38
                         << true << true << false;
    QTest::newRow("254") << 254 << "CTRL_CONTROLLER_SPEED" << 114 << 30 << 'f' << 0 << 0.0
                         << 3.40282e+38 << true << true << false;
    QTest::newRow("270") << 270 << "OP_ACTUAL_DENSITY" << 116 << 15 << 'f' << 0 << -3.40282e+38
                         << 3.40282e+38 << true << false << true;
    QTest::newRow("274") << 274 << "COUNTER_CONTROLLER_OVERRUN_DETECTION" << 104 << 10 << 'f' << 0
                         << 0.0 << 3.40282e+38 << true << true << false;
    QTest::newRow("275") << 275 << "COUNTER_CONTROLLER_GAIN" << 104 << 11 << 'f' << 0 << 0.0
                         << 3.40282e+38 << true << true << false;
    QTest::newRow("301") << 301 << "CTRL_VALVE_SAFE_STATE" << 115 << 31 << 'c' << 0 << 0.0 << 255.0
                         << true << true << false;
    QTest::newRow("329") << 329 << "OP_SETPOINT_MONITOR_MODE" << 115 << 23 << 'c' << 0 << 0.0
                         << 255.0 << true << true << false;
    QTest::newRow("432") << 432 << "OP_CONTROL_FUNCTION" << 115 << 10 << 'c' << 0 << 0.0 << 255.0
                         << true << true << false;
}

// Compares one record with its cells. The row must be found by id, and where it has a name, by
// that name too.
void tst_BronkhorstDatabase::namedRows()
{
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(int, process);
    QFETCH(int, fbnr);
    QFETCH(char, varType);
    QFETCH(int, varLength);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(bool, readable);
    QFETCH(bool, writable);
    QFETCH(bool, poll);
    const BhtRecord &r = BronkhorstDatabase::find(id);
    QCOMPARE(r.paramId, id);
    QCOMPARE(r.enumName, name);
    // Compares addresses, not contents: both lookups must return a reference to the same stored
    // record. An empty name is left out because several records have none.
    if (!name.isEmpty())
        QCOMPARE(&BronkhorstDatabase::find(name), &r);
    QCOMPARE(r.process, process);
    QCOMPARE(r.fbnr, fbnr);
    QCOMPARE(r.varType, varType);
    QCOMPARE(r.varLength, varLength);
    // QCOMPARE on doubles allows a small relative difference, so limits such as 3.40282e+38 need
    // not match to the last bit.
    QCOMPARE(r.min, min);
    QCOMPARE(r.max, max);
    QCOMPARE(r.readable, readable);
    QCOMPARE(r.writable, writable);
    QCOMPARE(r.poll, poll);
    // The ids in this table all lie below 1000, and none of those records is a channel copy.
    QCOMPARE(r.channel, 0);
}

// Covers the values a record derives from its cells. The key is text in all rows, and digits alone
// mean a lookup by id.
void tst_BronkhorstDatabase::lookups_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("process");
    // Carried as int, which is why the rows cast the enumerators: the cell type must match the
    // column.
    QTest::addColumn<int>("encType");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("unit");
    // Holds both limits as "min/max", each side naming another parameter; a lone "/" means that
    // neither limit refers to one.
    QTest::addColumn<QString>("limits");
    QTest::addColumn<QString>("longName");
    QTest::newRow("wink") << "1" << 1 << 0 << 0 << int(BhtRecord::ENC_STRING) << 32768 << 8 << ""
                          << "/"
                          << "Identification string";
    QTest::newRow("measure, empty process")
        << "8" << 8 << 0 << 1 << int(BhtRecord::ENC_INT) << 32 << 1 << ""
        << "/"
        << "Measure";
    // ENC_CHAR and ENC_INT use the small address, process * 32 + fbnr: 1 * 32 + 4 = 36, with one
    // register.
    QTest::newRow("control mode") << "OP_CONTROL_MODE" << 12 << 0 << 1 << int(BhtRecord::ENC_CHAR)
                                  << 36 << 1 << ""
                                  << "/"
                                  << "Control mode";
    // Floats, longs and strings use the large address, 32768 + 8 * small: 33 * 32 + 0 = 1056, and
    // 32768 + 8 * 1056 = 41216. A float takes two registers.
    QTest::newRow("fMeasure") << "OP_FMEASURE" << 205 << 0 << 33 << int(BhtRecord::ENC_FLOAT)
                              << 41216 << 2 << "OP_CAP_UNIT"
                              << "OP_CAP_0/OP_CAP_100"
                              << "fMeasure";
    // A channel copy has the id 1000 * channel + base id and the process of the base plus the
    // channel: 205 becomes 1205 and process 33 becomes 34. The unit reference gets the channel
    // prefix, while the limits still name the parameters without one.
    QTest::newRow("channel 1 fMeasure")
        << "P1_OP_FMEASURE" << 1205 << 1 << 34 << int(BhtRecord::ENC_FLOAT) << 41472 << 2
        << "P1_OP_CAP_UNIT"
        << "OP_CAP_0/OP_CAP_100"
        << "fMeasure";
    // Channel 2 of parameter 206, here reached by number: process 33 + 2 = 35, small address 35 *
    // 32 + 3 = 1123, large address 32768 + 8 * 1123 = 41752.
    QTest::newRow("channel 2 fSetpoint")
        << "2206" << 2206 << 2 << 35 << int(BhtRecord::ENC_FLOAT) << 41752 << 2 << "P2_OP_CAP_UNIT"
        << "OP_CAP_0/OP_CAP_100"
        << "fSetpoint";
    // A unit that is plain text, such as "%", is copied without a channel prefix; only a reference
    // to a parameter receives one.
    QTest::newRow("channel copy of a unit text") << "P2_ALARM_MAXIMUM_LIMIT" << 2116 << 2 << 99
                                                 << int(BhtRecord::ENC_INT) << 3169 << 1 << "%"
                                                 << "/"
                                                 << "Alarm limit maximum";
    // The copy of a record without a name has none either, so it is found only as 1008. Its
    // process is 1 + 1 = 2, which gives the address 64.
    QTest::newRow("channel copy without a name")
        << "1008" << 1008 << 1 << 2 << int(BhtRecord::ENC_INT) << 64 << 1 << ""
        << "/"
        << "Measure";
    // Longs follow the large scheme as well: 114 * 32 + 1 = 3649, and 32768 + 8 * 3649 = 61960.
    QTest::newRow("valve output") << "OP_VALVE_OUTPUT" << 55 << 0 << 114 << int(BhtRecord::ENC_LONG)
                                  << 61960 << 2 << "%"
                                  << "/"
                                  << "Valve output";
    // Only the upper limit refers to a parameter, so nothing stands before the slash.
    QTest::newRow("counter value") << "COUNTER_VALUE" << 122 << 0 << 104
                                   << int(BhtRecord::ENC_FLOAT) << 59400 << 2 << "COUNTER_UNIT"
                                   << "/COUNTER_LIMIT"
                                   << "Counter value";
    // Qt Test converts a string literal to QString as UTF-8, so this file must stay in UTF-8 for
    // the degree sign to match.
    QTest::newRow("temperature") << "OP_TEMPERATURE" << 142 << 0 << 33 << int(BhtRecord::ENC_FLOAT)
                                 << 41272 << 2 << "°C"
                                 << "/"
                                 << "Temperature";
    QTest::newRow("static display factor on 56") << "X_STATIC_DISPLAY_FACTOR" << 56 << 0 << 117
                                                 << int(BhtRecord::ENC_FLOAT) << 62728 << 2 << ""
                                                 << "/"
                                                 << "Dynamic display factor";
    QTest::newRow("dynamic display factor on 57") << "X_DYNAMIC_DISPLAY_FACTOR" << 57 << 0 << 117
                                                  << int(BhtRecord::ENC_FLOAT) << 62736 << 2 << ""
                                                  << "/"
                                                  << "Static display factor";
    QTest::newRow("control function")
        << "OP_CONTROL_FUNCTION" << 432 << 0 << 115 << int(BhtRecord::ENC_CHAR) << 3690 << 1 << ""
        << "/"
        << "Control function";
    // Id 1001 is above 1000 but has channel 0, so the channel cannot be worked out from the id. It
    // shares the address 32768 with record 1.
    QTest::newRow("identification string")
        << "X_IDENTSTR" << 1001 << 0 << 0 << int(BhtRecord::ENC_STRING) << 32768 << 8 << ""
        << "/"
        << "";
    QTest::newRow("module id") << "X_MODULEID" << 1002 << 0 << 0 << int(BhtRecord::ENC_CHAR) << 0
                               << 1 << ""
                               << "/"
                               << "";
    // Encoded as ENC_CHAR with one register. The address 32 means process 1, number 0, which 8,
    // 386, 434 and 435 have in common, so an address does not identify a single record.
    QTest::newRow("varType I") << "434" << 434 << 0 << 1 << int(BhtRecord::ENC_CHAR) << 32 << 1
                               << ""
                               << "/"
                               << "Dosing status";
    QTest::newRow("varType I, 435")
        << "435" << 435 << 0 << 1 << int(BhtRecord::ENC_CHAR) << 32 << 1 << ""
        << "/"
        << "Body code";
    QTest::newRow("one-character string")
        << "131" << 131 << 0 << 113 << int(BhtRecord::ENC_STRING) << 61752 << 8 << ""
        << "/"
        << "Minimum hardware revision";
    // The long name is kept as it stands in the table, angle brackets included.
    QTest::newRow("angle brackets")
        << "32" << 32 << 0 << 9 << int(BhtRecord::ENC_CHAR) << 289 << 1 << ""
        << "/"
        << "<hostcontrl>";
    // The two blanks before "value" are intended: the loader must not collapse white space inside
    // a cell.
    QTest::newRow("double blank") << "386" << 386 << 0 << 1 << int(BhtRecord::ENC_CHAR) << 32 << 1
                                  << ""
                                  << "/"
                                  << "Selftest test lowest  value";
}

void tst_BronkhorstDatabase::lookups()
{
    QFETCH(QString, key);
    QFETCH(int, id);
    QFETCH(int, channel);
    QFETCH(int, process);
    QFETCH(int, encType);
    QFETCH(int, address);
    QFETCH(int, size);
    QFETCH(QString, unit);
    QFETCH(QString, limits);
    QFETCH(QString, longName);
    // toInt() fails on names because they contain letters, and this decides which overload of
    // find() is tested.
    bool number = false;
    const int asNumber = key.toInt(&number);
    const BhtRecord &r
        = number ? BronkhorstDatabase::find(asNumber) : BronkhorstDatabase::find(key);
    QCOMPARE(r.paramId, id);
    QCOMPARE(r.channel, channel);
    QCOMPARE(r.process, process);
    QCOMPARE(int(r.encType), encType);
    QCOMPARE(r.modbusAddress(), address);
    QCOMPARE(r.modbusSize(), size);
    // Both address formulas are checked for each row, whichever of the two modbusAddress() picks
    // for the record's encoding.
    QCOMPARE(r.modbusAddressSmall(), process * 32 + r.fbnr);
    QCOMPARE(r.modbusAddressLarge(), 32768 + 8 * r.modbusAddressSmall());
    QCOMPARE(r.unit, unit);
    QCOMPARE(r.limitMin + QLatin1Char('/') + r.limitMax, limits);
    QCOMPARE(r.longName, longName);
}

void tst_BronkhorstDatabase::misses()
{
    // The expected warning must be announced before the call that causes it, and the test fails if
    // it does not come.
    QTest::ignoreMessage(QtWarningMsg, "BronkhorstDatabase::find(): 9999 not found");
    const BhtRecord &miss = BronkhorstDatabase::find(9999);
    // The miss record has address 0, size 1 and ENC_CHAR, just as X_MODULEID has. Only paramId
    // tells a miss from a real record, so callers have to check that.
    QCOMPARE(miss.paramId, 0);
    QCOMPARE(miss.modbusAddress(), 0);
    QCOMPARE(miss.modbusSize(), 1);
    QCOMPARE(miss.encType, BhtRecord::ENC_CHAR);

    // From here to the end of this function any warning fails the test. It has to stand after the
    // lookup of 9999, which does warn.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    // Names are exact and case-sensitive; a miss by name is silent and gives the same record.
    QCOMPARE(&BronkhorstDatabase::find(QStringLiteral("op_fmeasure")), &miss);
    // "Measure" is the long name of parameter 8, which shows that long names are not searched.
    QCOMPARE(&BronkhorstDatabase::find(QStringLiteral("Measure")), &miss);
    // A null name must not match the records that have no name, such as 8.
    QCOMPARE(&BronkhorstDatabase::find(QString()), &miss);

    // Every empty Process cell reads as 1, so 8 wins over 36 on (1, 0).
    QCOMPARE(BronkhorstDatabase::findByProcFbNr(1, 0).paramId, 8);
    // Channel copies do not compete here, since 1205 and 2205 would have process 34 and 35.
    QCOMPARE(BronkhorstDatabase::findByProcFbNr(33, 0).paramId, 205);
}

void tst_BronkhorstDatabase::enumerations()
{
    const QMetaEnum names = QMetaEnum::fromType<BronkhorstDatabase::ParName>();
    // The enumeration covers the names without a channel; the P1_ and P2_ names have no
    // enumerators.
    QCOMPARE(names.keyCount(), 72);
    QCOMPARE(names.keyToValue("P_OP_FMEASURE"), 205);
    QCOMPARE(names.keyToValue("P_X_STATIC_DISPLAY_FACTOR"), 56);
    QCOMPARE(names.keyToValue("P_SPECIAL_WINK"), 1);
    QCOMPARE(names.keyToValue("P_X_MODULEID"), 1002);
    int previous = 0;
    for (int i = 0; i < names.keyCount(); ++i) {
        const QString key = QString::fromLatin1(names.key(i));
        // Strictly ascending from above 0 means that no value is repeated and that the enumerators
        // are declared in id order, so a new one has to be inserted at its place.
        QVERIFY(names.value(i) > previous);
        previous = names.value(i);
        // Removing the "P_" prefix must give the record's name, and the enumerator's value must be
        // its id: P_OP_FMEASURE leads to OP_FMEASURE and 205.
        QCOMPARE(BronkhorstDatabase::find(key.mid(2)).paramId, names.value(i));
    }
    QCOMPARE(QMetaEnum::fromType<BronkhorstDatabase::ControlMode>().keyCount(), 23);
    QCOMPARE(QMetaEnum::fromType<BronkhorstDatabase::CounterMode>().keyCount(), 3);
    QCOMPARE(QMetaEnum::fromType<BronkhorstDatabase::ControlFunction>().keyToValue(
                 "DownstreamPressureWithFlowLimit"),
             6);
}

// Checks the access through QVariant: the records come in id order, each stored as a BhtRecord
// value.
void tst_BronkhorstDatabase::recordsAsVariants()
{
    const QVariantList all = BronkhorstDatabase::records();
    QCOMPARE(all.size(), 467);
    QCOMPARE(all.first().value<BhtRecord>().paramId, 1);
    QCOMPARE(all.last().value<BhtRecord>().paramId, 2246);
    // fromName() finds a type only if it is registered under exactly this string, namespace
    // included.
    QCOMPARE(QMetaType::fromName("zel::BhtRecord"), QMetaType::fromType<BhtRecord>());
    const QVariant looked = BronkhorstDatabase::lookup(55);
    const BhtRecord valve = looked.value<BhtRecord>();
    // The factor takes the upper bound of 16777215 to 100, in line with the record's unit "%".
    QCOMPARE(valve.scale, 100.0 / 16777215.0);
    QCOMPARE(BronkhorstDatabase::find(10).scale, 0.1);
    // This is 1/320, so a raw value of 32000 scales to 100.
    QCOMPARE(BronkhorstDatabase::find(11).scale, 0.003125);
    QCOMPARE(BhtRecord::staticMetaObject.propertyCount(), 23);
    // Index 22 is the last of the 23 properties, so adding or reordering properties changes what
    // is read here. BhtRecord is a gadget and not a QObject, hence readOnGadget().
    QCOMPARE(BhtRecord::staticMetaObject.property(22).readOnGadget(&valve).toInt(), 2);
    // The expected warning is the one from find(), so lookup() reports a miss in the same way and
    // yields a record with id 0.
    QTest::ignoreMessage(QtWarningMsg, "BronkhorstDatabase::find(): 2003 not found");
    QCOMPARE(BronkhorstDatabase::lookup(2003).value<BhtRecord>().paramId, 0);
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it; the tests need an event loop at most, not a GUI.
QTEST_GUILESS_MAIN(tst_BronkhorstDatabase)
#include "tst_bronkhorst_database.moc"

/*
 * Builds an in-memory catalogue of instrument parameters from an embedded CSV table and answers
 * lookups by number, by name and by process and FLOW-BUS number. Queries go through
 * ensureLoaded(), which fills one catalogue shared by the whole process: table rows first, then
 * the annotations, then two internal records, then the channel copies. That order matters, because
 * annotations need an existing row and copies inherit what the annotations wrote. Lookups hand out
 * references into the catalogue, and a miss yields a shared empty record whose number is 0. Modbus
 * addresses and sizes are not stored but computed from a record's encoding, process and FLOW-BUS
 * number.
 */
#include "zel/drivers/bronkhorst/bronkhorstdatabase.h"

#include "zel/core/tables/csvparser.h"

#include <QFile>

#include <algorithm>
#include <map>
#include <vector>

namespace zel {

namespace {

const QString ResourcePath = QStringLiteral(":/zel/drivers/bronkhorst/allparameters.csv");
// recordOf() reads cells up to index 21, so a row needs at least 22 cells; longer rows are
// accepted and the surplus is ignored.
constexpr int Columns = 22;

// The pointers may be null, which text() turns into an empty string meaning "no unit" or "no limit
// record".
struct Annotation
{
    int paramId;
    const char16_t *enumName;
    // Engineering value per register step; 0 means the value is passed through unscaled. With
    // 0.003125 a register value of 16000 reads as 50 %.
    double scale;
    const char16_t *unit;
    const char16_t *limitMin;
    const char16_t *limitMax;
};

// The parameters the system reaches by name, with the scale from register to engineering
// value, the unit (a text, or the name of the record whose value is the unit text) and the
// records that hold their limits. Ascending by number.
const Annotation Annotations[] = {
    { 1, u"SPECIAL_WINK", 0, {}, {}, {} },
    { 2, u"SPECIAL_PRIMARY_NODE_ADDRESS", 0, {}, {}, {} },
    { 3, u"SPECIAL_SECONDARY_NODE_ADDRESS", 0, {}, {}, {} },
    { 4, u"SPECIAL_NEXT_NODE_ADDRESS", 0, {}, {}, {} },
    { 5, u"SPECIAL_LAST_NODE_ADDRESS", 0, {}, {}, {} },
    { 7, u"SPECIAL_INITRESET", 0, {}, {}, {} },
    { 10, u"OP_SETPOINT_SLOPE", 0.1, u"s/100%", {}, {} },
    { 11, u"OP_ANALOG_INPUT", 0.003125, u"%", {}, {} },
    { 12, u"OP_CONTROL_MODE", 0, {}, {}, {} },
    { 21, u"OP_CAP_100", 0, u"OP_CAP_UNIT", u"X_CAP_MIN", u"X_CAP_MAX" },
    { 22, u"OP_SENSOR_TYPE", 0, {}, {}, {} },
    { 23, u"OP_CAP_UNIT_INDEX", 0, {}, {}, {} },
    { 24, u"OP_FLUID_NUMBER", 0, {}, {}, {} },
    { 25, u"OP_FLUID_NAME", 0, {}, {}, {} },
    { 28, u"ALARM_INFO", 0, {}, {}, {} },
    { 50, u"CTRL_SENSOR_DIFFERENTIATOR_DOWN", 0, {}, {}, {} },
    { 51, u"CTRL_SENSOR_DIFFERENTIATOR_UP", 0, {}, {}, {} },
    { 55, u"OP_VALVE_OUTPUT", 100.0 / 16777215.0, u"%", {}, {} },
    { 56, u"X_STATIC_DISPLAY_FACTOR", 0, {}, {}, {} },
    { 57, u"X_DYNAMIC_DISPLAY_FACTOR", 0, {}, {}, {} },
    { 58, u"SPECIAL_CALIBRATION_MODE", 0, {}, {}, {} },
    { 72, u"CTRL_NORMAL_STEP_RESPONSE", 0, {}, {}, {} },
    { 73, u"OP_SETPOINT_EXPONENTIAL_SMOOTHING_FILTER", 0, {}, {}, {} },
    { 74, u"CTRL_SENSOR_EXPONENTIAL_SMOOTHING_FILTER", 0, {}, {}, {} },
    { 86, u"SPECIAL_IOSTATUS", 0, {}, {}, {} },
    { 90, u"ID_DEVICE_TYPE", 0, {}, {}, {} },
    { 91, u"ID_BHTMODEL_NUMBER", 0, {}, {}, {} },
    { 92, u"ID_SERIAL_NUMBER", 0, {}, {}, {} },
    { 93, u"ID_CUSTOMER_MODEL", 0, {}, {}, {} },
    { 105, u"ID_FIRMWARE_VERSION", 0, {}, {}, {} },
    { 114, u"SPECIAL_RESET", 0, {}, {}, {} },
    { 115, u"ID_USERTAG", 0, {}, {}, {} },
    { 116, u"ALARM_MAXIMUM_LIMIT", 0.003125, u"%", {}, {} },
    { 117, u"ALARM_MINIMUM_LIMIT", 0.003125, u"%", {}, {} },
    { 118, u"ALARM_MODE", 0, {}, {}, {} },
    { 120, u"ALARM_SETPOINT_MODE", 0, {}, {}, {} },
    { 121, u"ALARM_NEW_SETPOINT", 0.003125, u"%", {}, {} },
    { 122, u"COUNTER_VALUE", 0, u"COUNTER_UNIT", {}, u"COUNTER_LIMIT" },
    { 123, u"COUNTER_UNIT_INDEX", 0, {}, {}, {} },
    { 124, u"COUNTER_LIMIT", 0, u"COUNTER_UNIT", {}, {} },
    { 126, u"COUNTER_SETPOINT_MODE", 0, {}, {}, {} },
    { 127, u"COUNTER_NEW_SETPOINT", 0.003125, u"%", {}, {} },
    { 128, u"COUNTER_UNIT", 0, {}, {}, {} },
    { 129, u"OP_CAP_UNIT", 0, {}, {}, {} },
    { 130, u"COUNTER_MODE", 0, {}, {}, {} },
    { 139, u"OP_SLAVE_FACTOR", 0, u"%", {}, {} },
    { 141, u"CTRL_STABLE_RESPONSE", 0, {}, {}, {} },
    { 142, u"OP_TEMPERATURE", 0, u"°C", {}, {} },
    { 156, u"ALARM_RESET_ENABLE", 0, {}, {}, {} },
    { 157, u"COUNTER_RESET_ENABLE", 0, {}, {}, {} },
    { 158, u"X_MASTER_NODE", 0, {}, {}, {} },
    { 165, u"CTRL_OPEN_FROM_ZERO_RESPONSE", 0, {}, {}, {} },
    { 167, u"CTRL_PID_KP", 0, {}, {}, {} },
    { 168, u"CTRL_PID_KI", 0, {}, {}, {} },
    { 169, u"CTRL_PID_KD", 0, {}, {}, {} },
    { 175, u"ID_IDENTIFICATION_NUMBER", 0, {}, {}, {} },
    { 176, u"X_BHT11", 0, {}, {}, {} },
    { 182, u"ALARM_DELAY_TIME", 0, {}, {}, {} },
    { 183, u"OP_CAP_0", 0, u"OP_CAP_UNIT", {}, {} },
    { 205, u"OP_FMEASURE", 0, u"OP_CAP_UNIT", u"OP_CAP_0", u"OP_CAP_100" },
    { 206, u"OP_FSETPOINT", 0, u"OP_CAP_UNIT", u"OP_CAP_0", u"OP_CAP_100" },
    { 247, u"X_CAP_MIN", 0, u"OP_CAP_UNIT", {}, {} },
    { 248, u"X_CAP_MAX", 0, u"OP_CAP_UNIT", {}, {} },
    { 254, u"CTRL_CONTROLLER_SPEED", 0, {}, {}, {} },
    { 270, u"OP_ACTUAL_DENSITY", 0, u"kg/m³", {}, {} },
    { 274, u"COUNTER_CONTROLLER_OVERRUN_DETECTION", 0, {}, {}, {} },
    { 275, u"COUNTER_CONTROLLER_GAIN", 0, {}, {}, {} },
    { 301, u"CTRL_VALVE_SAFE_STATE", 0, {}, {}, {} },
    { 329, u"OP_SETPOINT_MONITOR_MODE", 0, {}, {}, {} },
    { 432, u"OP_CONTROL_FUNCTION", 0, {}, {}, {} },
};

// The parameters that multi-channel instruments repeat for channels 1 and 2.
constexpr int ChannelParameters[]
    = { 8, 9, 10, 142, 205, 206, 21, 129, 245, 246, 170, 28, 116, 117, 118, 120, 121, 182, 156 };

// The two maps belong together: `names` leads to a number and `records` to the data, so a name is
// entered only once its record exists. std::map keeps its nodes in place when others are inserted,
// which is what lets the lookups return references.
struct Catalogue
{
    std::map<int, BhtRecord> records;
    // QString's operator< compares UTF-16 code units, case-sensitively.
    std::map<QString, int> names;
    // Returned by reference from failed lookups, so it has to live as long as the catalogue; a
    // temporary would dangle. Callers recognise it by paramId 0.
    const BhtRecord empty {};
};

// The function-local static is built on the first call, so the catalogue does not depend on the
// initialisation order of other static objects.
Catalogue &catalogue()
{
    static Catalogue c;
    return c;
}

QString text(const char16_t *s)
{
    return s ? QString::fromUtf16(s) : QString();
}

// Type 'c' covers two layouts: with a length other than 0 it is a string of eight registers, with
// length 0 a single register. An empty or unknown type letter falls back to ENC_CHAR.
BhtRecord::FlowbusEncType encodingOf(char varType, int varLength)
{
    switch (varType) {
    case 'c':
        return varLength != 0 ? BhtRecord::ENC_STRING : BhtRecord::ENC_CHAR;
    case 'f':
        return BhtRecord::ENC_FLOAT;
    case 'i':
        return BhtRecord::ENC_INT;
    case 'l':
        return BhtRecord::ENC_LONG;
    default:
        return BhtRecord::ENC_CHAR;
    }
}

// Needs a row of at least `Columns` cells, which ensureLoaded() checks first. Number cells that do
// not parse become 0, except the process, which becomes 1.
BhtRecord recordOf(const QStringList &cells)
{
    BhtRecord r;
    r.paramId = cells[0].toInt();
    r.longName = cells[1];
    bool ok = false;
    // Parsed with a success flag because 0 is a legitimate process number and must not be mistaken
    // for a cell without a number.
    r.process = cells[7].toInt(&ok);
    if (!ok)
        r.process = 1;
    r.fbnr = cells[8].toInt();
    r.varType = cells[9].isEmpty() ? '\0' : cells[9].at(0).toLatin1();
    r.varLength = cells[11].toInt();
    r.min = cells[12].toDouble();
    r.max = cells[13].toDouble();
    // The flags compare with the exact lower-case text "true"; any other content counts as false.
    r.readable = cells[14] == QLatin1String("true");
    r.writable = cells[15] == QLatin1String("true");
    r.poll = cells[16] == QLatin1String("true");
    r.description = cells[21];
    // Depends on varType and varLength, so it has to come after both are set.
    r.encType = encodingOf(r.varType, r.varLength);
    return r;
}

// Initialised for its side effect, the registration of the type under its qualified name; nobody
// reads the value.
[[maybe_unused]] const int s_recordType = qRegisterMetaType<BhtRecord>("zel::BhtRecord");

} // namespace

// Chooses the area that matches the encoding. For process 1 and FLOW-BUS number 4 the small
// address is 1 * 32 + 4 = 36 and the large one (36 + 4096) * 8 = 33056.
int BhtRecord::modbusAddress() const
{
    switch (encType) {
    case ENC_CHAR:
    case ENC_INT:
        return modbusAddressSmall();
    case ENC_FLOAT:
    case ENC_LONG:
    case ENC_STRING:
        return modbusAddressLarge();
    }
    // Reached only if encType holds a value outside the enumeration.
    return 0;
}

// Counted in 16-bit registers. Readers and writers pass it along with modbusAddress(), so the two
// switches must agree on which encodings belong to the large area.
int BhtRecord::modbusSize() const
{
    switch (encType) {
    case ENC_CHAR:
    case ENC_INT:
        return 1;
    case ENC_FLOAT:
    case ENC_LONG:
        return 2;
    case ENC_STRING:
        return 8;
    }
    return 0;
}

BronkhorstDatabase::BronkhorstDatabase(QObject *parent)
    : QObject(parent)
{
}

void BronkhorstDatabase::ensureLoaded()
{
    Catalogue &c = catalogue();
    // A non-empty record map doubles as the "loaded" flag. A failed open leaves the map empty, so
    // the next query comes here again.
    if (!c.records.empty())
        return;
    QFile file(ResourcePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning("Couldn't open BHT database %s: %s", qUtf8Printable(file.fileName()),
                 qUtf8Printable(file.errorString()));
        return;
    }
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(file.readAll()));
    c.records.clear();
    // Row 0 is skipped and never becomes a record.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QStringList &cells = rows[i];
        if (cells.size() < Columns) {
            // Reading past the row would invent cells; a short row is a damaged table.
            qWarning("BronkhorstDatabase: skipping line %d of %s: %d cells instead of %d",
                     int(i + 1), qUtf8Printable(ResourcePath), int(cells.size()), Columns);
            continue;
        }
        const BhtRecord r = recordOf(cells);
        // If a number occurs twice, the later row replaces the earlier one.
        c.records.insert_or_assign(r.paramId, r);
    }
    // Has to run after the rows are in, since annotate() only edits existing records, and before
    // the channel copies, which take over name, scale and unit.
    for (const Annotation &a : Annotations)
        annotate(a.paramId, text(a.enumName), a.scale, text(a.unit), text(a.limitMin),
                 text(a.limitMax));
    // These numbers do not clash with the channel copies below, because 1 and 2 are not in
    // ChannelParameters and so no copy lands on 1001 or 1002.
    addInternal(1001, QStringLiteral("X_IDENTSTR"), BhtRecord::ENC_STRING, 0, 0, false);
    addInternal(1002, QStringLiteral("X_MODULEID"), BhtRecord::ENC_CHAR, 0, 0, false);

    std::vector<BhtRecord> copies;
    for (const auto &[id, record] : c.records) {
        if (std::find(std::begin(ChannelParameters), std::end(ChannelParameters), id)
            == std::end(ChannelParameters))
            continue;
        for (int ch = 1; ch <= 2; ++ch) {
            BhtRecord copy = record;
            // Channel 1 of parameter 205 becomes 1205, channel 2 becomes 2205. Raising the process
            // by the channel moves the small Modbus address by 32 per channel and the large one by
            // 256.
            copy.paramId += 1000 * ch;
            copy.process += ch;
            copy.channel = ch;
            const QString prefix = QStringLiteral("P%1_").arg(ch);
            // Listed parameters without an annotation, such as 8 or 245, stay nameless; without
            // this test they would all be entered as "P1_" or "P2_".
            if (!copy.enumName.isEmpty())
                copy.enumName = prefix + copy.enumName;
            // Tells a unit record from a unit text: "OP_CAP_UNIT" is a known name and becomes
            // "P1_OP_CAP_UNIT", while "%" is not and stays. A unit record used by a channel
            // parameter must therefore be in ChannelParameters itself, as 129 is, or the prefixed
            // name would lead nowhere.
            if (!copy.unit.isEmpty() && c.names.count(copy.unit))
                copy.unit = prefix + copy.unit;
            copies.push_back(copy);
        }
    }
    // Inserted after the walk, which must not meet its own copies.
    for (const BhtRecord &copy : copies) {
        c.records.insert_or_assign(copy.paramId, copy);
        if (!copy.enumName.isEmpty())
            c.names.insert_or_assign(copy.enumName, copy.paramId);
    }
}

// A number absent from the table gets a warning and no entry in `names`, so a later search for
// that name finds nothing.
void BronkhorstDatabase::annotate(int paramId, const QString &enumName, double scale,
                                  const QString &unit, const QString &limitMin,
                                  const QString &limitMax)
{
    Catalogue &c = catalogue();
    const auto it = c.records.find(paramId);
    if (it == c.records.end()) {
        qWarning("BronkhorstDatabase: Couldn't annotate external parameter %d", paramId);
        return;
    }
    BhtRecord &r = it->second;
    r.enumName = enumName;
    r.scale = scale;
    r.unit = unit;
    r.limitMin = limitMin;
    r.limitMax = limitMax;
    c.names.insert_or_assign(enumName, paramId);
}

// Fields not given here keep their defaults: no long name, no unit and scale 0, so values pass
// unscaled. An existing record of the same number is replaced.
void BronkhorstDatabase::addInternal(int paramId, const QString &enumName, FlowbusEncType encType,
                                     int process, int fbnr, bool poll)
{
    Catalogue &c = catalogue();
    BhtRecord r;
    r.paramId = paramId;
    r.enumName = enumName;
    r.encType = encType;
    r.process = process;
    r.fbnr = fbnr;
    r.readable = true;
    r.writable = true;
    r.poll = poll;
    c.records.insert_or_assign(paramId, r);
    c.names.insert_or_assign(enumName, paramId);
}

const BhtRecord &BronkhorstDatabase::find(int paramId)
{
    ensureLoaded();
    const Catalogue &c = catalogue();
    const auto it = c.records.find(paramId);
    if (it == c.records.end()) {
        qWarning("BronkhorstDatabase::find(): %d not found", paramId);
        return c.empty;
    }
    return it->second;
}

// Goes from name to number to record. A miss is silent because BronkhorstDevice::parm() also asks
// with plain unit texts such as "%", for which a miss is the normal answer.
const BhtRecord &BronkhorstDatabase::find(const QString &enumName)
{
    ensureLoaded();
    const Catalogue &c = catalogue();
    const auto it = c.names.find(enumName);
    return it == c.names.end() ? c.empty : find(it->second);
}

const BhtRecord &BronkhorstDatabase::findByProcFbNr(int process, int fbnr)
{
    ensureLoaded();
    const Catalogue &c = catalogue();
    // A linear walk in ascending order of number, so the first hit is the lowest-numbered record
    // when several share the pair.
    for (const auto &[id, record] : c.records) {
        if (record.process == process && record.fbnr == fbnr)
            return record;
    }
    qWarning("BronkhorstDatabase::findByProcFbNr(): %d/%d not found", process, fbnr);
    return c.empty;
}

QVariantList BronkhorstDatabase::records()
{
    ensureLoaded();
    QVariantList list;
    list.reserve(qsizetype(catalogue().records.size()));
    for (const auto &[id, record] : catalogue().records)
        list.append(QVariant::fromValue(record));
    return list;
}

int BronkhorstDatabase::firstParamId()
{
    ensureLoaded();
    const Catalogue &c = catalogue();
    return c.records.empty() ? 0 : c.records.begin()->first;
}

int BronkhorstDatabase::lastParamId()
{
    ensureLoaded();
    const Catalogue &c = catalogue();
    return c.records.empty() ? 0 : c.records.rbegin()->first;
}

int BronkhorstDatabase::count()
{
    ensureLoaded();
    return int(catalogue().records.size());
}

// Lets a caller walk the catalogue from firstParamId() until 0 comes back; 1001, for instance, is
// followed by 1002.
int BronkhorstDatabase::nextParamId(int paramId)
{
    ensureLoaded();
    const Catalogue &c = catalogue();
    auto it = c.records.find(paramId);
    // The first test must stay in front: it keeps the iterator from being advanced past the end
    // when the number is absent.
    if (it == c.records.end() || ++it == c.records.end())
        return 0;
    return it->first;
}

// An unknown number yields a variant holding the default record, not an invalid variant, so check
// paramId for 0.
QVariant BronkhorstDatabase::lookup(int paramId)
{
    return QVariant::fromValue(find(paramId));
}

// Includes the internal names and the "P1_" and "P2_" names of the channel copies; records without
// a name do not appear.
QStringList BronkhorstDatabase::paramKeys()
{
    ensureLoaded();
    QStringList keys;
    keys.reserve(qsizetype(catalogue().names.size()));
    for (const auto &[name, id] : catalogue().names)
        keys.append(name);
    return keys;
}

QStringList BronkhorstDatabase::controlModeList()
{
    // The position is the mode number, so the empty strings must stay. Dropping the one at 11
    // would move "Setpoint 0%" from 12 to 11 and shift the rest with it.
    return { QStringLiteral("Bus/RS232"),
             QStringLiteral("Analog input"),
             QStringLiteral("FLOW-BUS slave"),
             QStringLiteral("Valve close"),
             QStringLiteral("Controller idle"),
             QStringLiteral("Testing mode"),
             QStringLiteral("Tuning mode"),
             QStringLiteral("Setpoint 100%"),
             QStringLiteral("Valve fully open"),
             QStringLiteral("Calibration mode"),
             QStringLiteral("Analog slave"),
             QString(),
             QStringLiteral("Setpoint 0%"),
             QStringLiteral("FLOW-BUS analog slave"),
             QString(),
             QString(),
             QString(),
             QString(),
             QStringLiteral("RS232"),
             QString(),
             QStringLiteral("Valve steering"),
             QStringLiteral("Analog valve steering"),
             QStringLiteral("Valve safe state") };
}

} // namespace zel

/*
 * Implements a device whose parameters are defined by an editable table of rows, each naming a
 * register area, address and encoding. An edit to the table marks it dirty, which empties the
 * lookups and queues updateMapping(); that pass rebuilds them and gives parameters their row's
 * identifiers and access flags by name. Reads and writes then find the row through the parameter's
 * group id (the area) and param id (the address). Until the pass has run, parameters count as
 * unmapped, so reads report an error and writes are refused. Bulk reads keep one plan per area,
 * valid while the layout generation stays the same.
 */
#include "zel/drivers/modbus/modbusdevice.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/drivers/modbus/modbusbulkiomapper.h"
#include "zel/drivers/modbus/modbusdriver.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QDebug>
#include <QJsonObject>
#include <QMetaEnum>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

#include <boost/container/small_vector.hpp>

#include <cfloat>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace zel {

namespace {

const JsonTypeRegistration<ModbusDevice> s_deviceType(QStringLiteral("zel::ModbusDevice"));
const JsonTypeRegistration<ModbusDeviceParameter>
    s_parameterType(QStringLiteral("zel::ModbusDeviceParameter"));

// The limits are in register units, not in those of the value. For PT100, with scale 10, a value
// of 3276.7 scales to 32767 and passes, while 3276.8 scales to 32768 and does not.
struct Range
{
    double scale;
    double offset;
    double min;
    double max;
};

// The bounds of a numeric register type: scale * raw + offset must lie within [min, max], or
// the codec would clamp a value the user never asked for. Empty for the text types.
std::optional<Range> rangeOf(int type)
{
    // Scales, offsets and limits have to follow the matching cases of encodeRegisters(). A wider
    // limit here would let the codec clamp silently; a narrower one would refuse values the
    // register can hold.
    switch (type) {
    case ModbusCodec::FLOAT32_BE:
    case ModbusCodec::FLOAT32_LE:
        return Range { 1, 0, -FLT_MAX, FLT_MAX };
    case ModbusCodec::INT32_BE:
        return Range { 1, 0, -2147483648.0, 2147483647.0 };
    case ModbusCodec::UINT32_BE:
    case ModbusCodec::UINT32_LE:
        return Range { 1, 0, 0, 4294967295.0 };
    case ModbusCodec::INT32_REAL:
        return Range { 2147483647.0, 0, -2147483648.0, 2147483647.0 };
    case ModbusCodec::UINT32_REAL:
        return Range { 4294967295.0, 0, 0, 4294967295.0 };
    case ModbusCodec::INT16:
        return Range { 1, 0, -32768, 32767 };
    case ModbusCodec::UINT16:
        return Range { 1, 0, 0, 65535 };
    case ModbusCodec::INT16_REAL:
        return Range { 32767, 0, -32768, 32767 };
    case ModbusCodec::UINT16_REAL:
        return Range { 65535, 0, 0, 65535 };
    // Any finite number is accepted for a BOOL, since the codec only distinguishes zero from the
    // rest.
    case ModbusCodec::BOOL:
        return Range { 1, 0, -DBL_MAX, DBL_MAX };
    case ModbusCodec::PT100:
        return Range { 10, 0, -32768, 32767 };
    case ModbusCodec::WAGO_750_474_000_200:
        return Range { 16384, 4096, -32768, 32767 };
    // The upper limit is the encoder's 50000, not the 50424 that decoding accepts: 500.00 can be
    // written, 500.01 is refused.
    case ModbusCodec::CENTI_EXTENDED:
        return Range { 100, 0, -15111, 50000 };
    default:
        return std::nullopt;
    }
}

// A raw value the register can hold, or the refusal: the codec clamps and turns what does not
// convert into 0, and neither may reach an instrument in place of the value written.
QString refusalOf(int type, const QVariant &raw)
{
    // Text types have no range, so their values go on to the codec unchecked.
    const std::optional<Range> range = rangeOf(type);
    if (!range)
        return QString();
    if (type == ModbusCodec::BOOL && raw.typeId() == QMetaType::Bool)
        return QString();
    QString error;
    const std::optional<double> value = ModbusDriver::finiteRaw(raw, &error);
    if (!value)
        return error;
    // Rounding comes before the comparison, as in the codec, so a value is judged by the integer
    // that would be sent. For INT16_REAL, 1.00001 scales to 32767.33 and passes as 32767; 1.00002
    // scales to 32767.66, rounds to 32768 and is refused.
    const double scaled = std::round(*value * range->scale + range->offset);
    if (scaled < range->min || scaled > range->max) {
        // The encoding's key is looked up by number, which works because mapping encodings and
        // register types share their numbering. A number without a key is printed as it is.
        const char *key = QMetaEnum::fromType<ModbusMapping::Encoding>().valueToKey(type);
        return QStringLiteral("write refused: %1 is out of range for %2")
            .arg(*value)
            .arg(key ? QString::fromLatin1(key) : QString::number(type));
    }
    return QString();
}

} // namespace

// ---------------------------------------------------------------------------------------------

ModbusDeviceParameter::ModbusDeviceParameter(QObject *parent)
    : ModbusMapping(parent)
{
}

ModbusDeviceParameter::~ModbusDeviceParameter() = default;

// mappingChanged is what the device listens to: it brings the flag to the parameter through
// updateMapping() and applyMapping(). The early return keeps an unchanged value from causing a
// rebuild of the whole table.
void ModbusDeviceParameter::setConfiguration(bool configuration)
{
    if (m_configuration == configuration)
        return;
    m_configuration = configuration;
    emit configurationChanged();
    emit mappingChanged();
}

void ModbusDeviceParameter::setPolled(bool polled)
{
    if (m_polled == polled)
        return;
    m_polled = polled;
    emit polledChanged();
    emit mappingChanged();
}

QJsonValue ModbusDeviceParameter::toJson(JsonContext *context)
{
    QJsonObject json = ModbusMapping::toJson(context).toObject();
    json.insert(QStringLiteral("configuration"), m_configuration);
    json.insert(QStringLiteral("polled"), m_polled);
    return json;
}

void ModbusDeviceParameter::fromJson(const QJsonValue &json, JsonContext *context)
{
    ModbusMapping::fromJson(json, context);
    const QJsonObject o = json.toObject();
    // A key missing from the JSON leaves the current value in place, because that value is the
    // default given to toBool().
    setConfiguration(o.value(QLatin1String("configuration")).toBool(m_configuration));
    setPolled(o.value(QLatin1String("polled")).toBool(m_polled));
}

// ---------------------------------------------------------------------------------------------

quint8 GenModbusCodec::registerCount(Parameter *parameter)
{
    // The row is found through the parameter's own device, so the converter needs no table of its
    // own. A parameter of another kind of device, one without a row, or any parameter while the
    // table is dirty gets a count of 0.
    const auto *device = qobject_cast<const ModbusDevice *>(parameter->device());
    const ModbusDeviceParameter *m = device ? device->mappingOf(parameter) : nullptr;
    return m ? quint8(m->words()) : quint8(0);
}

ModbusCodec::RegisterType GenModbusCodec::registerType(Parameter *parameter)
{
    const auto *device = qobject_cast<const ModbusDevice *>(parameter->device());
    const ModbusDeviceParameter *m = device ? device->mappingOf(parameter) : nullptr;
    // FLOAT32_BE is only a placeholder for a missing row; registerCount() gives 0 in the same
    // situation.
    return m ? RegisterType(m->encoding()) : FLOAT32_BE;
}

GenModbusCodec *GenModbusCodec::instance()
{
    // Created on first use and shared between devices, which works because the row is looked up
    // anew through the parameter on each call.
    static GenModbusCodec s_codec;
    return &s_codec;
}

// ---------------------------------------------------------------------------------------------

ModbusDevice::ModbusDevice(QObject *parent, Context *context)
    : Device(parent, context)
    , m_modbus(this)
{
    m_mapping.setObjectOwnership(true);
    connect(&m_modbus, &ModbusNode::connectedChanged, this, &Device::readyChanged);
    // Runs for rows read from JSON as well as for rows added later; m_reading tells them apart.
    connect(&m_mapping, &ObjectListModel::objectAdded, this, [this](QObject *o) {
        if (auto *m = qobject_cast<ModbusDeviceParameter *>(o)) {
            // A stored table says where each row is; a row added without an address would
            // otherwise land on register 0, over whatever the table maps there.
            if (!m_reading && !m->hasAddress())
                placeNewEntry(m);
            // Connecting after placeNewEntry() keeps the signals of its setters from reaching
            // markDirty() one by one; the call below covers them all. The unique connection stops
            // a row that is added again from being connected twice.
            connect(m, &ModbusMapping::mappingChanged, this, &ModbusDevice::markDirty,
                    Qt::UniqueConnection);
        }
        markDirty();
    });
    connect(&m_mapping, &ObjectListModel::objectRemoved, this, &ModbusDevice::markDirty);
}

ModbusDevice::~ModbusDevice()
{
    // The list is copied and the lookups are emptied before anything is deleted, so that a lookup
    // made while a parameter is being destroyed cannot return one that is already gone. The rows
    // go last, after the tables that point at them.
    const QList<Parameter *> parameters = m_parameters;
    m_parameters.clear();
    m_parameterByName.clear();
    qDeleteAll(parameters);
    m_byKey.clear();
    m_byName.clear();
    m_mapping.clear();
}

ModbusDeviceParameter *ModbusDevice::mappingOf(const Parameter *parameter) const
{
    // The parameter's identifiers may not match the table while an update is pending, so nothing
    // is returned until updateMapping() has run.
    if (m_dirty)
        return nullptr;
    return m_byKey.value(mappingKey(parameter->groupId(), parameter->paramId()));
}

// Many edits in a row lead to a single rebuild: the first one queues updateMapping() for the next
// pass of the event loop and later ones return at once. The lookups are emptied immediately
// because they hold pointers to rows that may be removed before then. The new generation
// invalidates the stored read plans.
void ModbusDevice::markDirty()
{
    if (m_dirty)
        return;
    m_dirty = true;
    ++m_layoutGeneration;
    m_byKey.clear();
    m_layout.clear();
    m_byName.clear();
    // With the device as context object, the queued call is dropped if the device is destroyed
    // first.
    QTimer::singleShot(0, this, &ModbusDevice::updateMapping);
}

void ModbusDevice::updateMapping()
{
    ++m_layoutGeneration;
    m_names.clear();
    m_byKey.clear();
    m_layout.clear();
    m_byName.clear();
    for (QObject *o : m_mapping.objects()) {
        auto *m = qobject_cast<ModbusDeviceParameter *>(o);
        if (!m) {
            qWarning() << "zel::ModbusDevice::updateMapping"
                       << "Invalid Type";
            continue;
        }
        // The name is recorded before the checks, so a row that maps nothing still appears in the
        // list of names.
        m_names.append(m->objectName());
        // Edited project data can name an area or encoding that does not exist, or registers
        // beyond the address space, which the 16-bit addresses of requests would wrap onto
        // other registers: such an entry maps nothing.
        if (!m->isValid()) {
            qWarning() << "zel::ModbusDevice::updateMapping"
                       << "Address out of range:" << m->objectName();
            continue;
        }
        // Numeric encodings get their fixed count whatever the row says: a float row with 8 words
        // becomes 2. Text rows keep their own length. If this raises mappingChanged during a
        // pending update, markDirty() ignores it, as m_dirty is cleared only at the end.
        m->setWords(
            quint8(registerCountOfType(ModbusCodec::RegisterType(m->encoding()), m->words())));
        // Checked after the word count is settled, since the row's last register matters too: a
        // float at 65534 fits exactly, while one at 65535 would end at 65537 and is skipped.
        if (m->address() < 0 || m->address() + m->words() > 0x10000) {
            qWarning() << "zel::ModbusDevice::updateMapping"
                       << "Address out of range:" << m->objectName();
            continue;
        }
        // Of two rows with the same area and address the later one replaces the earlier in both
        // keyed tables; the same holds for equal names in m_byName.
        const quint32 key = mappingKey(m->memory(), m->address());
        m_byKey.insert(key, m);
        // A small copy of what a bulk read needs, so that readRawBulk() does not have to visit the
        // row objects.
        m_layout.insert_or_assign(key, Layout { quint8(m->encoding()), quint8(m->words()) });
        m_byName.insert(m->objectName(), m);
        // Parameters requested before their row existed, or while the table was dirty, get their
        // identifiers and flags here.
        if (Parameter *p = m_parameterByName.value(m->objectName()))
            applyMapping(p, m);
    }
    m_dirty = false;
    emit parmKeysChanged();
}

// Puts a new row behind the others of one area. The area is that of the last valid row in table
// order; without such a row the entry stays as it is.
void ModbusDevice::placeNewEntry(ModbusDeviceParameter *entry)
{
    const ModbusDeviceParameter *before = nullptr;
    for (QObject *o : m_mapping.objects()) {
        auto *m = qobject_cast<ModbusDeviceParameter *>(o);
        if (m && m != entry && m->isValid())
            before = m;
    }
    if (!before)
        return;
    const int area = int(before->memory());
    entry->setMemoryValue(area);
    // A float over two coils decodes nothing the instrument holds.
    if (Modbus::isBitArea(before->memory()))
        entry->setEncodingValue(ModbusMapping::BOOL);
    // Word counts of rows may not have been through updateMapping() yet, so the extent is derived
    // from the encoding. At least one register is counted, or a text row of length 0 would take no
    // room.
    const auto extent = [](const ModbusMapping *m) {
        return std::max(1,
                        registerCountOfType(ModbusCodec::RegisterType(m->encoding()), m->words()));
    };
    // The registers the area's rows take, as [first, end).
    std::vector<std::pair<int, int>> taken;
    for (QObject *o : m_mapping.objects()) {
        auto *m = qobject_cast<ModbusDeviceParameter *>(o);
        if (m && m != entry && m->isValid() && int(m->memory()) == area)
            taken.emplace_back(m->address(), m->address() + extent(m));
    }
    std::sort(taken.begin(), taken.end());
    const int words = extent(entry);
    // The highest end is taken rather than the end of the last range, because ranges can overlap.
    // Rows at [10, 12) and [100, 102) put the new one at 102.
    int address = 0;
    for (const auto &range : taken)
        address = std::max(address, range.second);
    // Past the end of the address space: the first gap that holds the row.
    if (address + words > 0x10000) {
        // The ranges are sorted by start, so one walk finds the lowest gap. With [0, 2), [10, 12)
        // and [65534, 65536) taken, a two-register row moves from 0 to 2, fits before 10 and stays
        // there. If no gap is large enough, it falls back to address 0.
        address = 0;
        for (const auto &range : taken) {
            if (address + words <= range.first)
                break;
            address = std::max(address, range.second);
        }
        if (address + words > 0x10000)
            address = 0;
    }
    entry->setAddress(address);
}

void ModbusDevice::applyMapping(Parameter *parameter, const ModbusDeviceParameter *entry)
{
    // New identifiers change what a stored plan would read for this parameter, so plans made
    // earlier must no longer hold.
    ++m_layoutGeneration;
    parameter->setIdentifiers(entry->address(), int(entry->memory()));
    // Writability follows from the area alone. A configuration row is marked as polled once.
    parameter->setWritable(!Modbus::isReadOnly(entry->memory()));
    parameter->setPolled(entry->polled());
    parameter->setPolledOnce(entry->configuration());
}

// Returns the parameter of that name, creating it on request even if no row has the name. Such a
// parameter starts with identifiers 0, 0 and is completed by updateMapping() once a valid row of
// that name exists. While the table is dirty, a new parameter takes this path too.
Parameter *ModbusDevice::parm(const QString &key, bool create)
{
    if (Parameter *p = m_parameterByName.value(key))
        return p;
    if (!create)
        return nullptr;
    Parameter *p = nullptr;
    if (const ModbusDeviceParameter *m = m_dirty ? nullptr : m_byName.value(key)) {
        p = new Parameter(this, m->address(), int(m->memory()), key);
        applyMapping(p, m);
    } else {
        p = new Parameter(this, 0, 0, key);
    }
    m_parameterByName.insert(key, p);
    m_parameters.append(p);
    emit constructedParametersChanged();
    return p;
}

void ModbusDevice::destroyParameter(Parameter *param)
{
    if (!param)
        return;
    // The pointer is compared as well as the name, so a parameter that is not registered here is
    // left alone, even if it shares its name with one that is.
    Parameter *p = m_parameterByName.value(param->objectName());
    if (p != param)
        return;
    // The name is the key of the map, so the entry has to be removed before reset() clears it. The
    // object itself is not deleted here.
    m_parameterByName.remove(param->objectName());
    m_parameters.removeOne(param);
    // Nameless, the poller no longer reads it.
    param->reset();
    emit constructedParametersChanged();
}

void ModbusDevice::readRawBulk(std::span<Parameter *const> params, int groupId,
                               IoCollector *collector, Zel::IoFlags flags)
{
    auto *mapper
        = new ModbusBulkIoMapper(context(), GenModbusCodec::instance(), Modbus::Memory(groupId));
    // The table is the user's: a row at a register the instrument does not serve must fail
    // alone instead of taking the rows merged with it down too.
    mapper->setSplitRefusedBlocks(true);
    // A poll reads the same parameters over and over: their entries and blocks need not be
    // worked out again, which would touch every parameter (most of them cold), look its layout
    // up and walk the entries.
    auto plan = std::find_if(m_readPlans.begin(), m_readPlans.end(),
                             [groupId](const ReadPlan &p) { return p.groupId == groupId; });
    // With a valid plan the parameters are not looked at one by one; the mapper goes straight to
    // its stored entries and blocks.
    if (plan != m_readPlans.end() && planHolds(*plan, params)) {
        mapper->usePlan(plan->mapperPlan);
        mapper->run(&m_modbus, flags, collector);
        return;
    }
    mapper->reserve(qsizetype(params.size()));
    // A plan is kept only for a clean table and more than one parameter, and the loop drops it if
    // a parameter has no layout or belongs to another device, whose table changes do not count in
    // this generation.
    bool keep = !m_dirty && params.size() > 1;
    for (Parameter *p : params) {
        const auto it = m_dirty ? m_layout.end()
                                : m_layout.find(mappingKey(p->groupId(), p->paramId()));
        if (it != m_layout.end() && it->second.words > 0) {
            mapper->add(p->paramId(), p, true, it->second.words,
                        ModbusCodec::RegisterType(it->second.encoding));
            keep = keep && p->device() == this;
        } else {
            // A parameter without a mapping adds its own error, and the rest of the group is still
            // read.
            mapper->addError(
                QStringLiteral("[modbusdevice] no mapping for %1").arg(p->objectName()));
            keep = false;
        }
    }
    if (keep) {
        // There is one plan per group id, replaced when it no longer holds. The iterator is taken
        // again after emplace_back(), which may have moved the elements.
        if (plan == m_readPlans.end()) {
            m_readPlans.emplace_back();
            plan = m_readPlans.end() - 1;
        }
        const HandleTable &handles = context()->parameterHandles();
        plan->groupId = groupId;
        plan->parameters.assign(params.begin(), params.end());
        // The plan is taken from the filled mapper before run(), which is the last use of the
        // mapper here.
        plan->mapperPlan = mapper->makePlan();
        plan->handleEnd = handles.endHandle();
        plan->liveHandles = handles.allocated();
        plan->layoutGeneration = m_layoutGeneration;
    }
    mapper->run(&m_modbus, flags, collector);
}

bool ModbusDevice::planHolds(const ReadPlan &plan, std::span<Parameter *const> params) const
{
    // The cheap counters are compared first, and the parameter lists only by pointer, without
    // reading the objects. The lists must agree in length and order as well as in content.
    const HandleTable &handles = context()->parameterHandles();
    return plan.layoutGeneration == m_layoutGeneration && plan.handleEnd == handles.endHandle()
        && plan.liveHandles == handles.allocated()
        && std::equal(params.begin(), params.end(), plan.parameters.begin(), plan.parameters.end());
}

void ModbusDevice::writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                            Zel::IoFlags flags)
{
    // Refusals are made in order: no row, read-only area, value that does not fit. Each is
    // reported through the collector before anything is encoded or sent. A write made right after
    // a table edit fails at the first step, because mappingOf() returns null while the table is
    // dirty.
    const ModbusDeviceParameter *m = mappingOf(param);
    if (!m || m->words() == 0) {
        ModbusDriver::refuse(
            collector, QStringLiteral("[modbusdevice] no mapping for %1").arg(param->objectName()));
        return;
    }
    if (Modbus::isReadOnly(m->memory())) {
        ModbusDriver::refuse(
            collector, QStringLiteral("[modbusdevice] %1 read-only").arg(param->objectName()));
        return;
    }
    // This check has to precede encodeRegisters(), which never fails: 70000 for a UINT16 row would
    // otherwise go out as 65535.
    const QString refusal = refusalOf(int(m->encoding()), raw);
    if (!refusal.isEmpty()) {
        ModbusDriver::refuse(collector, refusal);
        return;
    }
    // The layout pass keeps `words` at the encoding's count, so the conversion stays inside.
    boost::container::small_vector<quint16, 20> registers(size_t(m->words()), 0);
    encodeRegisters(ModbusCodec::RegisterType(m->encoding()), m->words(), raw, registers.data());
    ModbusDriver::writeRegisters(this, &m_modbus, m->memory(), m->address(),
                                 std::span<const quint16>(registers.data(), registers.size()),
                                 collector, flags);
}

QJsonValue ModbusDevice::toJson(JsonContext *context)
{
    QJsonObject json = ModbusDriver::toJson(this, &m_modbus, context).toObject();
    json.insert(QStringLiteral("mapping"), m_mapping.toJson(context));
    return json;
}

void ModbusDevice::fromJson(const QJsonValue &json, JsonContext *context)
{
    ModbusDriver::fromJson(this, &m_modbus, json, context);
    const QJsonValue mapping = json.toObject().value(QLatin1String("mapping"));
    // JSON without a "mapping" entry leaves the present table as it is.
    if (!mapping.isUndefined()) {
        // While the table is read, rows without an address are not moved by placeNewEntry(). The
        // guard resets the flag however the scope is left, so rows added later are placed again.
        m_reading = true;
        const auto restore = qScopeGuard([this] { m_reading = false; });
        m_mapping.fromJson(mapping, context);
    }
}

} // namespace zel

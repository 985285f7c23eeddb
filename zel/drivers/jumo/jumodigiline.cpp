/*
 * Turns the rows of a fixed register table into the parameters of a Modbus sensor. A row number
 * serves as slot index and as paramId, which is how the converter, the bulk read and the write get
 * from a parameter back to its address, type and length. Parameters come into being in parm(), and
 * the node's connection decides readiness. The two concrete devices differ in their registered
 * names and default parameters.
 */
#include "zel/drivers/jumo/jumodigiline.h"

#include "zel/core/param/datatype.h"
#include "zel/core/param/enumcomponent.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/paramguidata.h"
#include "zel/drivers/jumo/jumodigilinetable.h"
#include "zel/drivers/modbus/modbusbulkiomapper.h"
#include "zel/drivers/modbus/modbusdriver.h"
#include "zel/serialize/jsontypemapper.h"

#include <QHash>
#include <QMetaEnum>

#include <cmath>
#include <cstring>

namespace zel {

namespace {

const JsonTypeRegistration<JumoDigiLineCR> s_crType(QStringLiteral("zel::JumoDigiLineCR"));
const JsonTypeRegistration<JumoDigiLinePH> s_phType(QStringLiteral("zel::JumoDigiLinePH"));
// Names of older projects.
const JsonTypeRegistration<JumoDigiLineCR> s_digiLineAlias(QStringLiteral("zel::JumoDigiLine"),
                                                           &JumoDigiLineCR::staticMetaObject, true);
const JsonTypeRegistration<JumoDigiLineCR> s_digilineAlias(QStringLiteral("zel::Digiline"),
                                                           &JumoDigiLineCR::staticMetaObject, true);

// Positions in jumoDigiLineTable, counted from 0; a row inserted above them shifts both, and
// parm() would then give the enum or the unit link to the wrong parameter.
constexpr int SensorSubtypeRow = 3;
constexpr int ConductivityRow = 11;

const JumoDigiLineTableEntry &rowOf(const Parameter *parameter)
{
    return jumoDigiLineTable[size_t(parameter->paramId())];
}

// DEVICE_NAME has length 10, so 5 registers; SENSOR_TYPE has 0 and takes the count of its register
// type.
int registersOf(const JumoDigiLineTableEntry &row)
{
    return row.length ? row.length / 2
                      : registerCountOfType(ModbusCodec::RegisterType(row.registerType));
}

// Name → table row, made once (thread-safe static initialisation).
const QHash<QString, int> &rowsByName()
{
    static const QHash<QString, int> rows = [] {
        QHash<QString, int> hash;
        for (size_t i = 0; i < jumoDigiLineTable.size(); ++i)
            hash.insert(QString(jumoDigiLineTable[i].name), int(i));
        return hash;
    }();
    return rows;
}

} // namespace

double DigilineMbConverter::decodeFloat(const quint16 *registers)
{
    // With registers 0x0000 and 0x41C8 the bits become 0x41C80000, which is 25.0.
    const quint32 bits = (quint32(registers[1]) << 16) | registers[0];
    float value;
    std::memcpy(&value, &bits, sizeof value);
    if (std::isnan(value) || std::isinf(value))
        return double(value);
    if (value >= 1.0e37f)
        return std::numeric_limits<double>::quiet_NaN();
    return double(value);
}

QVariant DigilineMbConverter::decode(Parameter *parameter, const quint16 *registers)
{
    if (rowOf(parameter).registerType == FLOAT32_LE)
        return QVariant(decodeFloat(registers));
    return ModbusCodec::decode(parameter, registers);
}

// The longest text, 192 bytes, makes 96 registers, so the narrowing to quint8 loses nothing.
quint8 DigilineMbConverter::registerCount(Parameter *parameter)
{
    return quint8(registersOf(rowOf(parameter)));
}

ModbusCodec::RegisterType DigilineMbConverter::registerType(Parameter *parameter)
{
    return RegisterType(rowOf(parameter).registerType);
}

DigilineMbConverter *JumoDigiLineBase::converter()
{
    static DigilineMbConverter s_converter;
    return &s_converter;
}

JumoDigiLineBase::JumoDigiLineBase(QObject *parent, Context *cctx)
    : Device(parent, cctx)
{
    m_modbus.setNodeId(1);
    connect(&m_modbus, &ModbusNode::connectedChanged, this, &Device::readyChanged);
}

JumoDigiLineBase::~JumoDigiLineBase()
{
    // Each slot is nulled as soon as its parameter is gone, so a lookup made while the others are
    // being deleted finds null, not a dangling pointer.
    for (Parameter *&p : m_slots) {
        delete p;
        p = nullptr;
    }
    m_slots.clear();
}

Parameter *JumoDigiLineBase::parm(const QString &key, bool create)
{
    const auto it = rowsByName().constFind(key);
    if (it == rowsByName().cend())
        return nullptr;
    const int row = it.value();
    // New slots are null. Asking a fresh device for COMP_PH, row 18, grows the list to 19 slots,
    // with or without create.
    if (m_slots.size() <= row)
        m_slots.resize(row + 1);
    // An existing parameter is returned as it is, so a name never gets a second one; without
    // create an empty slot comes back as null.
    if (!create || m_slots[row])
        return m_slots[row];

    const JumoDigiLineTableEntry &entry = jumoDigiLineTable[size_t(row)];
    // The row goes in as paramId, which rowOf() relies on, and the memory as group id, which
    // readRawBulk() gets back as its Modbus memory.
    auto *p = new Parameter(this, row, entry.memory, key);
    p->setWritable(entry.memory == Modbus::M_RW_WORDS);
    p->setPolledOnce(!entry.polled);
    if (!entry.unit.isEmpty())
        p->guiData()->setUnit(QString(entry.unit));
    // Shown as the text itself, not as a quoted value: the conductivity's unit is taken from
    // this display text.
    if (entry.registerType == ModbusCodec::STRING_UTF8_BE)
        p->guiData()->setType(DataType::String);
    if (row == SensorSubtypeRow) {
        if (auto *e
            = qobject_cast<EnumComponent *>(p->getOrCreateComponent(Parameter::CID_Enum, true)))
            e->setMetaEnum(QMetaEnum::fromType<SensorSubtype>());
    } else if (row == ConductivityRow) {
        // Grows the slot list further; the row's slot is looked up afresh below.
        Parameter *unit = parm(QStringLiteral("COMP_CONDUCTIVITY_UNIT"), true);
        ParamGuiData::linkUnitParameter(p->guiData(), unit);
    }
    // Stored before the signal, so a listener that calls parm() finds the new parameter instead of
    // making another.
    m_slots[row] = p;
    emit constructedParametersChanged();
    return p;
}

QStringList JumoDigiLineBase::parmKeys() const
{
    QStringList keys;
    keys.reserve(qsizetype(jumoDigiLineTable.size()));
    for (const JumoDigiLineTableEntry &entry : jumoDigiLineTable)
        keys.append(QString(entry.name));
    return keys;
}

// All params must come from the memory named by groupId: the mapper is given one memory and only
// an address per parameter.
void JumoDigiLineBase::readRawBulk(std::span<Parameter *const> params, int groupId,
                                   IoCollector *collector, Zel::IoFlags flags)
{
    auto *mapper = new ModbusBulkIoMapper(context(), converter(), Modbus::Memory(groupId));
    for (Parameter *p : params)
        mapper->add(rowOf(p).address, p, true);
    mapper->run(&m_modbus, flags, collector);
}

void JumoDigiLineBase::writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                                Zel::IoFlags flags)
{
    const JumoDigiLineTableEntry &row = rowOf(param);
    if (row.memory != Modbus::M_RW_WORDS) {
        ModbusDriver::refuse(collector, QStringLiteral("write not supported: read-only register"));
        return;
    }
    // Sized above the table's longest entry, 96 registers, and zeroed, so registers that encode()
    // leaves alone go out as 0. Only the first count of them are sent.
    std::array<quint16, 128> registers {};
    const int count = registersOf(row);
    converter()->encode(param, raw, registers.data());
    ModbusDriver::writeRegisters(this, &m_modbus, Modbus::M_RW_WORDS, row.address,
                                 std::span<const quint16>(registers.data(), size_t(count)),
                                 collector, flags);
}

QJsonValue JumoDigiLineBase::toJson(JsonContext *context)
{
    return ModbusDriver::toJson(this, &m_modbus, context);
}

void JumoDigiLineBase::fromJson(const QJsonValue &json, JsonContext *context)
{
    ModbusDriver::fromJson(this, &m_modbus, json, context);
}

JumoDigiLineCR::JumoDigiLineCR(QObject *parent, Context *cctx)
    : JumoDigiLineBase(parent, cctx)
{
}

// The names must match the table exactly, since parm() returns null for others.
QStringList JumoDigiLineCR::defaultParameters() const
{
    return { QStringLiteral("COMP_CONDUCTIVITY"), QStringLiteral("COMP_TEMPERATURE") };
}

JumoDigiLinePH::JumoDigiLinePH(QObject *parent, Context *cctx)
    : JumoDigiLineBase(parent, cctx)
{
}

QStringList JumoDigiLinePH::defaultParameters() const
{
    return { QStringLiteral("COMP_PH"), QStringLiteral("COMP_TEMPERATURE") };
}

} // namespace zel

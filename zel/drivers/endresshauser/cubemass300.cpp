/*
 * Drives a flow meter over Modbus, with a fixed table that gives each parameter its registers.
 * parm() creates parameters on demand; bulk reads use either a value's own registers or its slot
 * in the meter's scan list, while writes go to the own registers. Bulk read results and watchdog
 * probes both feed the error handler, whose errorOrInit state covers a fresh connection as well as
 * repeated failures. Entering that state makes the device not ready and starts probing; leaving it
 * stops the probing and reads the scan list again.
 */
#include "zel/drivers/endresshauser/cubemass300.h"

#include "zel/core/param/enumcomponent.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"
#include "zel/drivers/endresshauser/cubemass300table.h"
#include "zel/drivers/modbus/modbusbulkiomapper.h"
#include "zel/drivers/modbus/modbusclient.h"
#include "zel/drivers/modbus/modbusclientmessage.h"
#include "zel/drivers/modbus/modbusdriver.h"
#include "zel/serialize/jsontypemapper.h"

#include <QMetaEnum>

#include <algorithm>
#include <array>
#include <initializer_list>

namespace zel {

namespace {

const JsonTypeRegistration<CubeMass300> s_type(QStringLiteral("zel::CubeMass300"));

// Row numbers in cubeMass300Table. They are used both as parameter ids and as direct indexes into
// the table, so they must change together with its order.
enum Row : quint16 {
    Density = 0,
    DensityUnit = 1,
    MassFlow = 4,
    MassFlowUnit = 5,
    MassUnit = 6,
    Temperature = 9,
    TemperatureUnit = 10,
    Totalizer1 = 11,
    ZeroControl = 12,
    CtrlTotalizer1 = 14,
    InstallationDirection = 15,
};

// The parameter id is the table index, without a bounds check, so the parameter must be one that
// parm() created.
const CubeMass300TableEntry &rowOf(const Parameter *parameter)
{
    return cubeMass300Table[size_t(parameter->paramId())];
}

// The position is the unit's code: four time units for each mass unit, in the order s, min, h, d.
// Example: "kg/h" is mass 1, time 2, so its code is 1 * 4 + 2 = 6. An entry inserted in the middle
// would shift all codes after it.
const char *const MassFlowUnits[] = {
    "g/s",   "g/min",   "g/h",   "g/d",   "kg/s",   "kg/min",   "kg/h",   "kg/d",
    "t/s",   "t/min",   "t/h",   "t/d",   "oz/s",   "oz/min",   "oz/h",   "oz/d",
    "lb/s",  "lb/min",  "lb/h",  "lb/d",  "STon/s", "STon/min", "STon/h", "STon/d",
    "User mass/s", "User mass/min", "User mass/h", "User mass/d",
};

// These codes start at 50, which parm() passes to setCodes(): "g" is 50, "kg" is 51, "User mass"
// is 56.
const char *const MassUnits[] = { "g", "kg", "t", "oz", "lb", "STon", "User mass" };

struct Code
{
    int code;
    const char *text;
};

// The codes are written out because they have a gap: there is no entry for 1, so the position
// cannot serve as the code.
const Code DensityUnits[] = {
    { 0, "g/cm³" },           { 2, "kg/dm³" },
    { 3, "kg/l" },            { 4, "kg/m³" },
    { 5, "SD4°C" },           { 6, "SD15°C" },
    { 7, "SD20°C" },          { 8, "SG4°C" },
    { 9, "SG15°C" },          { 10, "SG20°C" },
    { 11, "lb/ft³" },         { 12, "lb/gal (us)" },
    { 13, "lb/bbl (us;liq.)" }, { 14, "lb/bbl (us;beer)" },
    { 15, "lb/bbl (us;oil)" }, { 16, "lb/bbl (us;tank)" },
    { 17, "lb/gal (imp)" },   { 18, "lb/bbl (imp;beer)" },
    { 19, "lb/bbl (imp;oil)" }, { 20, "User dens." },
    { 21, "g/m³" },
};

const char *const TemperatureUnits[] = { "°C", "K", "°F", "°R" };

const char *const InstallationDirections[] = { "Flow in arrow direction",
                                               "Flow against arrow direction" };

// The component is created if the parameter has none yet. The keys and texts belong together by
// position, so both lists must have the same length and order.
void setEntries(Parameter *p, QVariantList keys, QVariantList texts)
{
    if (auto *e = qobject_cast<EnumComponent *>(p->getOrCreateComponent(Parameter::CID_Enum, true)))
        e->keyValueModel()->setEntries(std::move(keys), std::move(texts));
}

// Gives consecutive codes to a plain array of texts, beginning with first. The array's length is
// deduced, so an added text needs no count to be changed.
template<size_t N> void setCodes(Parameter *p, const char *const (&texts)[N], int first)
{
    QVariantList keys;
    QVariantList values;
    for (size_t i = 0; i < N; ++i) {
        keys.append(first + int(i));
        values.append(QString::fromUtf8(texts[i]));
    }
    setEntries(p, std::move(keys), std::move(values));
}

} // namespace

void CubeMass300ErrorHandler::setErrorOrInit(bool errorOrInit)
{
    // An unchanged state returns before the count is cleared; otherwise each failure below the
    // limit would reset the count and the limit would never be reached.
    if (errorOrInit == m_errorOrInit)
        return;
    m_failureCount = 0;
    m_errorOrInit = errorOrInit;
    emit errorOrInitChanged();
}

// Called with the outcome of a bulk read. A success sets the count back to 0, so only failures
// without a success between them add up.
void CubeMass300ErrorHandler::complete(const IoResult &result)
{
    if (result.error.isEmpty())
        m_failureCount = 0;
    else
        ++m_failureCount;
    setErrorOrInit(m_failureCount >= FailuresInARow);
    // Gives back the reference that readRawBulk() took for this read.
    release();
}

quint8 CubeMass300::Converter::registerCount(Parameter *parameter)
{
    return rowOf(parameter).registerCount;
}

ModbusCodec::RegisterType CubeMass300::Converter::registerType(Parameter *parameter)
{
    return RegisterType(rowOf(parameter).registerType);
}

// One converter serves all devices of this type; it finds the layout of a value through the
// parameter it is given.
CubeMass300::Converter *CubeMass300::converter()
{
    static Converter s_converter;
    return &s_converter;
}

CubeMass300::CubeMass300(QObject *parent, Context *cctx)
    : Device(parent, cctx)
    , m_errorHandler(new CubeMass300ErrorHandler)
{
    m_watchdogTimer.setTimerType(Qt::VeryCoarseTimer);
    m_watchdogTimer.setInterval(WatchdogInterval);
    connect(&m_modbus, &ModbusNode::connectedChanged, this, &CubeMass300::connectedHandler);
    connect(&m_watchdogTimer, &QTimer::timeout, this, &CubeMass300::watchdogHandler);
    connect(m_errorHandler, &CubeMass300ErrorHandler::errorOrInitChanged, this,
            &CubeMass300::errorOrInitHandler);
}

CubeMass300::~CubeMass300()
{
    // The node is a member and is destroyed after this body, so its signals are cut first; a late
    // connection change must not reach a half-destroyed device.
    disconnect(&m_modbus, nullptr, this, nullptr);
    disconnect(m_errorHandler, nullptr, this, nullptr);
    // Bulk reads still pending keep the handler; once the node is gone none of them reports
    // any more, so the handler goes with the next event-loop pass at the latest.
    if (m_errorHandler->refCount() > 1)
        m_errorHandler->deleteLater();
    // Gives up the device's own reference. The count above is compared with 1 because this
    // reference is still held at that point.
    m_errorHandler->release();
    qDeleteAll(m_parameters);
    m_parameters.clear();
    m_scanSlots.clear();
}

// Returns the parameter for a table name. An unknown name gives null and a warning; a known one
// that does not exist yet gives null unless create is set. An existing parameter is returned as it
// is, so the set-up below runs once for each.
Parameter *CubeMass300::parm(const QString &key, bool create)
{
    const auto row = std::find_if(cubeMass300Table.begin(), cubeMass300Table.end(),
                                  [&key](const CubeMass300TableEntry &e) { return key == e.name; });
    if (row == cubeMass300Table.end()) {
        qWarning() << "zel::CubeMass300::parm" << "Key" << key << "does not exist";
        return nullptr;
    }
    if (Parameter *p = m_parameters.value(row->number))
        return p;
    if (!create)
        return nullptr;
    auto *p = new Parameter(this, row->number, 0, key);
    p->setWritable(row->writable);
    m_parameters.insert(row->number, p);

    // Creates the unit parameter along with the value, by calling parm() again. This goes one
    // level deep, as the unit cases below link nothing themselves. Asking for a value can
    // therefore create two parameters and emit constructedParametersChanged twice, first for the
    // unit.
    const auto linkUnit = [this, p](const char *unitName) {
        Parameter *unit = parm(QLatin1String(unitName), true);
        if (auto *gui = qobject_cast<ParamGuiData *>(p->getOrCreateComponent(Parameter::CID_Gui, true)))
            ParamGuiData::linkUnitParameter(gui, unit);
    };
    // Unit codes are read once rather than in every poll cycle.
    const auto unitCode = [p] {
        p->setPolledOnce(true);
        p->setDriverFlag(true);
    };
    switch (row->number) {
    case Density:
        linkUnit("DENSITY_UNIT");
        break;
    case MassFlow:
        linkUnit("MASSFLOW_UNIT");
        break;
    case Temperature:
        linkUnit("TEMPERATURE_UNIT");
        break;
    case Totalizer1:
        linkUnit("MASS_UNIT");
        // resetRaw() handles this reset by writing to another row's register, not to the
        // totalizer's own.
        p->setResettable(true);
        break;
    case DensityUnit: {
        unitCode();
        QVariantList keys;
        QVariantList texts;
        for (const Code &c : DensityUnits) {
            keys.append(c.code);
            texts.append(QString::fromUtf8(c.text));
        }
        setEntries(p, std::move(keys), std::move(texts));
        break;
    }
    case MassFlowUnit:
        unitCode();
        setCodes(p, MassFlowUnits, 0);
        break;
    case MassUnit:
        unitCode();
        setCodes(p, MassUnits, 50);
        break;
    case TemperatureUnit:
        unitCode();
        setCodes(p, TemperatureUnits, 0);
        break;
    case InstallationDirection:
        p->setPolledOnce(true);
        setCodes(p, InstallationDirections, 0);
        break;
    case ZeroControl:
        if (auto *e = qobject_cast<EnumComponent *>(p->getOrCreateComponent(Parameter::CID_Enum, true)))
            e->setMetaEnum(QMetaEnum::fromType<ZeroAdjust>());
        break;
    default:
        break;
    }
    emit constructedParametersChanged();
    return p;
}

QStringList CubeMass300::parmKeys() const
{
    QStringList keys;
    keys.reserve(qsizetype(cubeMass300Table.size()));
    for (const CubeMass300TableEntry &e : cubeMass300Table)
        keys.append(QString(e.name));
    return keys;
}

QStringList CubeMass300::defaultParameters() const
{
    return { QStringLiteral("MASSFLOW"), QStringLiteral("TEMPERATURE") };
}

// A value the meter currently maps into its scan list is read from its slot there, because the
// slots lie side by side and so can be read together. Without a slot, for instance before the
// first scan list read or after a failed one, the value's own address is used.
int CubeMass300::readAddress(const Parameter *parameter) const
{
    const CubeMass300TableEntry &row = rowOf(parameter);
    if (row.scanList) {
        const auto slot = m_scanSlots.constFind(row.number);
        if (slot != m_scanSlots.constEnd())
            return *slot;
    }
    return row.address;
}

void CubeMass300::readRawBulk(std::span<Parameter *const> params, int, IoCollector *collector,
                              Zel::IoFlags flags)
{
    auto *mapper = new ModbusBulkIoMapper(context(), converter(), Modbus::M_RW_WORDS);
    for (Parameter *p : params)
        mapper->add(readAddress(p), p, true);
    // The handler is kept alive for this read by a reference of its own, so it can outlive the
    // device while reads are pending; complete() releases it.
    m_errorHandler->addRef();
    mapper->setErrorCollector(m_errorHandler);
    mapper->run(&m_modbus, flags, collector);
}

void CubeMass300::writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                           Zel::IoFlags flags)
{
    // Room for the longest value: the register count of a writable row must not exceed 20.
    std::array<quint16, 20> registers {};
    const CubeMass300TableEntry &row = rowOf(param);
    converter()->encode(param, raw, registers.data());
    // Writes to the value's own address even when reads go through a scan list slot, since a slot
    // only mirrors the value and its place can change.
    ModbusDriver::writeRegisters(this, &m_modbus, Modbus::M_RW_WORDS, row.address,
                                 std::span<const quint16>(registers.data(), row.registerCount),
                                 collector, flags);
}

void CubeMass300::resetRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags)
{
    // Only the totalizer has its own reset: a 1 written to its control register. All other
    // parameters use the general reset.
    if (param->paramId() != Totalizer1) {
        Device::resetRaw(param, collector, flags);
        return;
    }
    const quint16 one = 1;
    ModbusDriver::writeRegisters(this, &m_modbus, Modbus::M_RW_WORDS,
                                 cubeMass300Table[CtrlTotalizer1].address,
                                 std::span<const quint16>(&one, 1), collector, flags);
}

void CubeMass300::setReady(bool ready)
{
    if (ready == m_ready)
        return;
    m_ready = ready;
    emit readyChanged();
}

void CubeMass300::connectedHandler()
{
    // A new connection is treated like an error until the meter has answered, so being connected
    // alone does not make the device ready.
    m_errorHandler->setErrorOrInit(m_modbus.connected());
}

void CubeMass300::errorOrInitHandler()
{
    if (m_errorHandler->errorOrInit()) {
        setReady(false);
        m_watchdogTimer.start();
        // Probes at once rather than after the first interval, so a working meter becomes ready
        // without that delay.
        watchdogHandler();
    } else {
        // The state can also end because the connection dropped, so the connection is checked
        // rather than assumed.
        setReady(m_modbus.connected());
        m_watchdogTimer.stop();
        // The mapping in the meter may have changed while it could not be reached, so it is read
        // anew each time.
        readScanList();
    }
}

// Reads the mass flow registers as a sign of life; the value itself is not used. A reply without
// an error ends the errorOrInit state, which stops the timer through errorOrInitHandler(). A
// failed probe leaves the state as it is, and the next interval tries again.
void CubeMass300::watchdogHandler()
{
    if (!m_modbus.connected() || readyRequirement() == Disabled)
        return;
    const CubeMass300TableEntry &probe = cubeMass300Table[MassFlow];
    auto *m = new ModbusClientMessage;
    m->functionCode = quint8(Modbus::functionOfMemory(Modbus::M_RW_WORDS, false));
    m->address = quint16(probe.address);
    m->registers.resize(probe.registerCount, 0);
    m->deadline = m_modbus.modbusClient()->deadlineAfter(ProbeTimeout);
    m->setTarget(this, [](CubeMass300 *self, Message *reply) {
        self->m_errorHandler->setErrorOrInit(!static_cast<ModbusClientMessage *>(reply)->error.isEmpty());
    });
    m_modbus.send(m);
}

void CubeMass300::readScanList()
{
    // The list holds register numbers, which are the table addresses plus 1. The position in the
    // list decides where the value is found: each slot is two registers wide, so entry 3 is read
    // at ScanDataAddress + 6.
    m_modbus.readRegistersAsync(
        Modbus::M_RW_WORDS, ScanListAddress, ScanListSize, this,
        [](CubeMass300 *self, ModbusClientMessage *reply) {
            self->m_scanSlots.clear();
            // A failed read leaves no mapping: the values' own registers are always right,
            // while an old mapping may read the wrong slots after the meter changed.
            if (!reply->error.isEmpty())
                return;
            QStringList names;
            for (int i = 0; i < int(reply->registers.size()) && i < ScanListSize; ++i) {
                const quint16 v = reply->registers[size_t(i)];
                const auto row = std::find_if(
                    cubeMass300Table.begin(), cubeMass300Table.end(),
                    [v](const CubeMass300TableEntry &e) { return e.address + 1 == v; });
                if (row != cubeMass300Table.end()) {
                    names.append(QString(row->name));
                    self->m_scanSlots.insert(row->number, ScanDataAddress + 2 * i);
                } else {
                    // A 0 marks an unused entry and is logged as an empty name. Other numbers
                    // without a table row are logged as unknown and get no slot.
                    names.append(v ? QStringLiteral("Unknown(%1)").arg(v) : QString());
                }
            }
            qDebug().noquote() << static_cast<const DeviceBase *>(self) << "Scanlist:" << names;
        });
}

void CubeMass300::writeScanList()
{
    std::array<quint16, ScanListSize> list {};
    size_t n = 0;
    for (Parameter *p : std::as_const(m_parameters)) {
        if (n == list.size())
            break;
        const CubeMass300TableEntry &row = rowOf(p);
        list[n++] = row.scanList ? quint16(row.address + 1) : 0;
    }
    // Sorts ascending but puts zeros last, so the used entries fill the list from its start
    // without gaps: 0, 9, 4 becomes 4, 9, 0. Two zeros compare as equal, as std::sort requires.
    std::sort(list.begin(), list.end(), [](quint16 a, quint16 b) {
        return a != 0 && (b == 0 || a < b);
    });
    QList<int> numbers(list.begin(), list.end());
    qInfo().noquote() << static_cast<const DeviceBase *>(this) << "Scanlist:" << numbers;
    QPointer<CubeMass300> self(this);
    m_modbus.writeRegistersAsync(
        Modbus::M_RW_WORDS, ScanListAddress, list, [self](ModbusClientMessage *reply) {
            if (!reply->error.isEmpty()) {
                qWarning().noquote() << static_cast<const DeviceBase *>(self.data())
                                     << "Failed to write scanlist: " << reply->error;
                return;
            }
            // The reply can arrive after the device is gone; the guarded pointer is then null and
            // there is nothing left to update.
            if (!self)
                return;
            qDebug().noquote() << static_cast<const DeviceBase *>(self.data())
                               << "Scan list write OK";
            // The slots are taken from what the meter reports back, not from the list just sent,
            // so reads follow the mapping that is really in effect.
            self->readScanList();
        });
}

QJsonValue CubeMass300::toJson(JsonContext *context)
{
    return ModbusDriver::toJson(this, &m_modbus, context);
}

void CubeMass300::fromJson(const QJsonValue &json, JsonContext *context)
{
    ModbusDriver::fromJson(this, &m_modbus, json, context);
}

} // namespace zel

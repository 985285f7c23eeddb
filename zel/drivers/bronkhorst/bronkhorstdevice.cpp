/*
 * Presents a Bronkhorst instrument on Modbus as a set of parameters, created on demand from the
 * catalogue and kept in a vector indexed by parameter number. Reads and writes look up the record
 * for address and size, and decode() and encode() convert between registers and engineering
 * values. The control and counter modes are coupled in both directions with Controller objects: a
 * changed parameter sets the controller and a changed controller writes the parameter, with a
 * guard flag per pair to stop the echo. With flexiFlow on, two more controllers share the valve
 * and the control function tells which one is active. Auto-zero runs beside this as a chain of
 * asynchronous requests that bypasses the parameters.
 */
#include "zel/drivers/bronkhorst/bronkhorstdevice.h"

#include "zel/core/control/controller.h"
#include "zel/core/param/enumcomponent.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/paramguidata.h"
#include "zel/drivers/bronkhorst/bronkhorstdatabase.h"
#include "zel/drivers/modbus/modbusclientmessage.h"
#include "zel/drivers/modbus/modbusdriver.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/timebase.h"

#include <QJSEngine>
#include <QJsonObject>
#include <QScopedValueRollback>
#include <QTimer>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace zel {

namespace {

const JsonTypeRegistration<BronkhorstDevice> s_type(QStringLiteral("zel::BronkhorstDevice"));

// These numbers must equal the matching BronkhorstDatabase::ParName values, for example 7 for
// P_SPECIAL_INITRESET and 58 for P_SPECIAL_CALIBRATION_MODE.
constexpr int InitReset = 7;
constexpr int ControlModeId = 12;
constexpr int AlarmInfoId = 28;
constexpr int CalibrationMode = 58;
constexpr int CounterValueId = 122;
constexpr int CounterUnitId = 128;
constexpr int CapacityUnitId = 129;
constexpr int CounterModeId = 130;
constexpr int ControlFunctionId = 432;

// "9" in the high byte of the identification string makes the instrument blink.
constexpr quint16 WinkCommand = 0x3900;
// Initreset value that unlocks the secured parameters.
constexpr quint16 Unlock = 64;
// Pause between two looks at the control mode while the instrument is zeroing.
constexpr int ZeroPollMs = 1000;
// Auto-zero steps, carried by each request as the number of the step that follows it.
enum AutoZeroStep : qint64 {
    // The numbers are labels, not the running order. A normal run goes 0, 1, 2, 3, 5, 4 and then
    // 6, with 5 and 4 alternating for as long as the instrument is busy.
    AzStart = 0,
    AzControlMode = 1,
    AzCalibrationReset = 2,
    AzCalibrationZero = 3,
    AzPoll = 4,
    AzRead = 5,
    AzDone = 6,
};

// Shared by decode() and encode(), so that what one multiplies the other divides. CHAR and STRING
// values are left alone even if their record has a scale.
bool scaled(const BhtRecord &r)
{
    return r.scale != 0
        && (r.encType == BhtRecord::ENC_INT || r.encType == BhtRecord::ENC_FLOAT
            || r.encType == BhtRecord::ENC_LONG);
}

// Rounds to the nearest integer, halves away from zero, and tests the range after rounding: for
// 0..65535 the value 65535.4 passes as 65535 and 65535.5 is refused. `value` must not be NaN, for
// which both comparisons would be false. On refusal `out` is left untouched.
bool whole(double value, double low, double high, qint64 *out, QString *error)
{
    const double rounded = std::round(value);
    if (rounded < low || rounded > high) {
        *error = QStringLiteral("write refused: %1 is out of range (%2..%3)")
                     .arg(value)
                     .arg(qint64(low))
                     .arg(qint64(high));
        return false;
    }
    *out = qint64(rounded);
    return true;
}

} // namespace

// Wires both directions of the coupling: the rawChanged connections carry the instrument's state
// to the controller, the controller's signals carry the user's wishes back. Control mode, counter
// mode and alarm info must then stay alive, which destroyParameter() sees to.
BronkhorstDevice::BronkhorstDevice(QObject *parent, Context *cctx)
    : Device(parent, cctx)
    , m_controller(new Controller(this, Controller::StoreNone, cctx))
{
    connect(&m_modbus, &ModbusNode::connectedChanged, this, &Device::readyChanged);
    connect(controlMode(), &Parameter::rawChanged, this, &BronkhorstDevice::controlModeChanged);
    connect(m_controller, &Controller::stateChanged, this, &BronkhorstDevice::stateChangedHandler);
    connect(counterMode(), &Parameter::rawChanged, this, &BronkhorstDevice::counterModeChanged);
    connect(m_controller, &Controller::accumulatorModeChanged, this,
            &BronkhorstDevice::accumulatorModeChangedHandler);
    connect(alarmInfo(), &Parameter::rawChanged, this, &BronkhorstDevice::alarmInfoChanged);
    connect(m_controller, &Controller::resetAccumulator, this,
            &BronkhorstDevice::resetAccumulatorHandler);
    m_controller->setSetpoint(setpoint());
    m_controller->setInput(measure());
    m_controller->setOutput(valveOutput());
    m_controller->setAccumulator(counter());
    m_controller->setAccumulatorLimit(counterLimit());
    m_controller->setBatchControlEnabled(true);
    alarmInfo()->setDriverFlag(true);
    controlMode()->setDriverFlag(true);
    counterMode()->setDriverFlag(true);
}

BronkhorstDevice::~BronkhorstDevice()
{
    // Nothing the controllers do while their parameters go may reach back into the device.
    for (Controller *c : { m_controller, m_channel1, m_channel2 }) {
        if (c)
            disconnect(c, nullptr, this, nullptr);
    }
    // The loop variable refers to the slot itself, so each slot is null as soon as its parameter
    // is gone and existing() cannot return a deleted one.
    for (Parameter *&p : m_params) {
        delete p;
        p = nullptr;
    }
    delete m_controller;
}

// Null for any channel other than 1 and 2, and for both after flexiFlow has been switched off.
Controller *BronkhorstDevice::channelController(int channel) const
{
    return channel == 1 ? m_channel1 : channel == 2 ? m_channel2 : nullptr;
}

// Looks without creating. Use it where a missing parameter should stay missing, as opposed to
// parm() with `create` set.
Parameter *BronkhorstDevice::existing(int paramId) const
{
    return paramId >= 0 && size_t(paramId) < m_params.size() ? m_params[size_t(paramId)] : nullptr;
}

QString BronkhorstDevice::toString() const
{
    return QStringLiteral("%1 %2").arg(objectName(), m_modbus.toString());
}

// Finds the parameter by its symbolic name and, if asked, creates it together with the parameter
// that supplies its unit. Returns null for a name the catalogue does not know, or for a parameter
// not yet created when `create` is false.
Parameter *BronkhorstDevice::parm(const QString &key, bool create)
{
    const BhtRecord &record = BronkhorstDatabase::find(key);
    const int id = record.paramId;
    // Number 0 marks the empty record of a failed lookup.
    if (id == 0)
        return nullptr;
    // The vector grows to fit the number: P2_OP_FSETPOINT has number 2206 and needs 2207 slots,
    // most of which may be null.
    if (size_t(id) >= m_params.size())
        m_params.resize(size_t(id) + 1, nullptr);
    if (m_params[size_t(id)] || !create)
        return m_params[size_t(id)];

    auto *p = new Parameter(this, id, 0, key);
    // Stored before the unit is followed, because the recursive call below can resize the vector.
    // For the same reason slots are addressed by index here and not held by reference.
    m_params[size_t(id)] = p;
    p->setPolledOnce(!record.poll);
    p->setWritable(record.writable);
    if (!record.unit.isEmpty()) {
        // The unit is either a text or the name of the record whose value is the unit text.
        if (Parameter *source = parm(record.unit, true))
            ParamGuiData::linkUnitParameter(p->guiData(), source);
        else
            p->guiData()->setUnit(record.unit);
    }
    // resetRaw() has its own sequence for this number and leaves the others to the base class.
    if (id == CounterValueId)
        p->setResettable(true);
    if (id == CounterUnitId || id == CapacityUnitId)
        p->setDriverFlag(true);
    if (id == ControlFunctionId) {
        // Gives the parameter the ControlFunction names as its choices, so that enumeration must
        // stay in step with the instrument's values.
        auto *e = qobject_cast<EnumComponent *>(p->getOrCreateComponent(Parameter::CID_Enum, true));
        if (e)
            e->setMetaEnum(QMetaEnum::fromType<BronkhorstDatabase::ControlFunction>());
    }
    emit constructedParametersChanged();
    return p;
}

// Ignores null and any parameter that is not the one held in the slot of its number, so an object
// of another device with the same number cannot clear this device's entry.
void BronkhorstDevice::destroyParameter(Parameter *param)
{
    if (!param)
        return;
    const int id = param->paramId();
    if (existing(id) != param)
        return;
    // The coupling listens to these; deleting them would cut it without a word.
    if (id == ControlModeId || id == CounterModeId || id == AlarmInfoId
        || (m_flexiFlow && id == ControlFunctionId)) {
        Device::destroyParameter(param);
        return;
    }
    // The slot is emptied first so that code triggered by the deletion cannot get the dying
    // parameter through existing().
    m_params[size_t(id)] = nullptr;
    delete param;
    emit constructedParametersChanged();
}

// Lists the names of the whole catalogue, whether or not this device has created the parameters.
QStringList BronkhorstDevice::parmKeys() const
{
    return BronkhorstDatabase::paramKeys();
}

QStringList BronkhorstDevice::defaultParameters() const
{
    auto *self = const_cast<BronkhorstDevice *>(this);
    return { self->setpoint()->objectName(), self->measure()->objectName(),
             self->valveOutput()->objectName() };
}

// `registers` must hold as many words as modbusSize() gives for the record. A scaled value comes
// out as a double, an unscaled integer as an int.
QVariant BronkhorstDevice::decode(const BhtRecord &record, const quint16 *registers)
{
    QVariant value;
    switch (record.encType) {
    case BhtRecord::ENC_CHAR:
    case BhtRecord::ENC_INT:
        // One-register values are unsigned: 0xFFFF reads as 65535, not -1.
        value = int(registers[0]);
        break;
    case BhtRecord::ENC_FLOAT: {
        // The high word comes first. Registers 0x41C8 and 0x0000 form 0x41C80000, which is 25.0 as
        // an IEEE 754 float; memcpy reinterprets the bits without breaking the aliasing rules.
        const quint32 bits = (quint32(registers[0]) << 16) | registers[1];
        float f;
        std::memcpy(&f, &bits, sizeof f);
        value = double(f);
        break;
    }
    case BhtRecord::ENC_LONG:
        // The detour through qint32 restores the sign: 0xFFFF and 0xFFFE give -2.
        value = int(qint32((quint32(registers[0]) << 16) | registers[1]));
        break;
    case BhtRecord::ENC_STRING:
        return registersToString(registers, 8);
    }
    // With scale 0.1 a register value of 25 is delivered as 2.5. Strings have already returned
    // above.
    if (scaled(record))
        return value.toDouble() * record.scale;
    return value;
}

// The counterpart of decode(). `registers` must have room for eight words, the size of a string.
// On false, `error` holds the reason and nothing should be sent.
bool BronkhorstDevice::encode(const BhtRecord &record, const QVariant &raw, quint16 *registers,
                              QString *error)
{
    if (record.encType == BhtRecord::ENC_STRING) {
        // A byte array is taken as it is; other types go through their text form as UTF-8.
        const QByteArray bytes
            = raw.typeId() == QMetaType::QByteArray ? raw.toByteArray() : raw.toString().toUtf8();
        stringToRegisters(bytes, registers, 8);
        return true;
    }
    std::optional<double> value = ModbusDriver::finiteRaw(raw, error);
    if (!value)
        return false;
    // The scale is removed before the range checks, so the limits apply to the register value: 50
    // % at 0.003125 becomes 16000. A refusal message from whole() therefore quotes the unscaled
    // number.
    if (scaled(record))
        *value /= record.scale;
    qint64 n = 0;
    switch (record.encType) {
    case BhtRecord::ENC_CHAR:
    case BhtRecord::ENC_INT:
        if (!whole(*value, 0, 65535, &n, error))
            return false;
        registers[0] = quint16(n);
        return true;
    case BhtRecord::ENC_LONG: {
        if (!whole(*value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(),
                   &n, error))
            return false;
        // The signed number is split as two's complement, high word first, so -2 becomes 0xFFFF
        // and 0xFFFE.
        const quint32 bits = quint32(qint32(n));
        registers[0] = quint16(bits >> 16);
        registers[1] = quint16(bits & 0xFFFF);
        return true;
    }
    case BhtRecord::ENC_FLOAT: {
        // Tested before the conversion, because converting a double beyond the range of float is
        // undefined.
        if (std::fabs(*value) > double(FLT_MAX)) {
            *error = QStringLiteral("write refused: %1 is out of range for a float").arg(*value);
            return false;
        }
        const float f = float(*value);
        quint32 bits;
        std::memcpy(&bits, &f, sizeof bits);
        registers[0] = quint16(bits >> 16);
        registers[1] = quint16(bits & 0xFFFF);
        return true;
    }
    case BhtRecord::ENC_STRING:
        break;
    }
    return true;
}

// Requests exactly the registers the encoding needs; decode() relies on that count when the reply
// arrives. The callback captures nothing, so it finds the record again through the parameter's
// number.
void BronkhorstDevice::readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags)
{
    const BhtRecord &record = BronkhorstDatabase::find(param->paramId());
    ModbusDriver::readSingle(
        this, &m_modbus, param, Modbus::M_RW_WORDS, record.modbusAddress(), record.modbusSize(),
        collector, flags, [](Device *d, Parameter *p, IoCollector *c, ModbusClientMessage *reply) {
            const BhtRecord &r = BronkhorstDatabase::find(p->paramId());
            if (!reply->error.isEmpty()) {
                // Nothing is decoded or scaled: the raw value becomes empty, never 0.
                Device::deliverRead(
                    p, c, QVariant(),
                    QStringLiteral("Device: %1, Param: %2, InternalName:\"%3\", Message: %4, "
                                   "Error: %5")
                        .arg(d->toString(), p->name(), r.longName, reply->toString(),
                             reply->error));
                return;
            }
            Device::deliverRead(p, c, decode(r, reply->registers.data()), QString());
        });
}

// Encodes first, so a value that does not fit is reported to the collector and nothing goes onto
// the bus.
void BronkhorstDevice::writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                                Zel::IoFlags flags)
{
    const BhtRecord &record = BronkhorstDatabase::find(param->paramId());
    std::array<quint16, 8> words {};
    QString error;
    if (!encode(record, raw, words.data(), &error)) {
        ModbusDriver::refuse(collector, error);
        return;
    }
    // The buffer is sized for the longest encoding; only the words the record uses are sent, for
    // instance two for a float.
    ModbusDriver::writeRegisters(
        this, &m_modbus, Modbus::M_RW_WORDS, record.modbusAddress(),
        std::span<const quint16>(words.data(), size_t(record.modbusSize())), collector, flags);
}

// The counter is not cleared through its own register but by writing 0 and then 3 to
// SPECIAL_RESET. The second write is issued from the completion of the first, which keeps them in
// order. The caller's flags are not handed to these writes.
void BronkhorstDevice::resetRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags)
{
    if (param->paramId() != CounterValueId) {
        Device::resetRaw(param, collector, flags);
        return;
    }
    const QString reset = QStringLiteral("SPECIAL_RESET");
    // The second write follows the first whatever its outcome; only its result reaches the
    // caller.
    writeRaw(parm(reset, true), 0,
             IoContinuation::create(this,
                                    [this, reset, collector](const IoResult &) {
                                        writeRaw(parm(reset, true), 3, collector, {});
                                    }),
             {});
}

void BronkhorstDevice::setFlexiFlow(bool flexiFlow)
{
    // Besides sparing a signal, this keeps a repeated call from creating a second pair of
    // controllers over the first.
    if (flexiFlow == m_flexiFlow)
        return;
    m_flexiFlow = flexiFlow;
    emit flexiFlowChanged();
    if (flexiFlow) {
        m_channel1 = makeChannelController(QStringLiteral("P1_OP_FMEASURE"),
                                           QStringLiteral("P1_OP_FSETPOINT"));
        m_channel2 = makeChannelController(QStringLiteral("P2_OP_FMEASURE"),
                                           QStringLiteral("P2_OP_FSETPOINT"));
        // The connection is kept so it can be cut later, since the control function parameter
        // outlives flexiFlow. A change of function has to run the same code as a change of mode,
        // because the two together decide each controller's state.
        m_controlFunctionConnection
            = connect(parm(QStringLiteral("OP_CONTROL_FUNCTION"), true), &Parameter::rawChanged,
                      this, &BronkhorstDevice::controlModeChanged);
    } else {
        for (Controller **c : { &m_channel1, &m_channel2 }) {
            // The member is null before the controller is deleted, and its signals are cut first,
            // so its end cannot start stateChangedHandler() or be reached through the member.
            Controller *gone = std::exchange(*c, nullptr);
            disconnect(gone, nullptr, this, nullptr);
            delete gone;
        }
        disconnect(m_controlFunctionConnection);
    }
}

// The channel gets its own measured value and setpoint but shares the one valve output. Connecting
// last keeps the assignments above from reaching stateChangedHandler(). Counting stays with the
// main controller.
Controller *BronkhorstDevice::makeChannelController(const QString &input, const QString &setpoint)
{
    auto *c = new Controller(this, Controller::StoreNone, context());
    c->setInput(parm(input, true));
    c->setSetpoint(parm(setpoint, true));
    c->setOutput(valveOutput());
    connect(c, &Controller::stateChanged, this, &BronkhorstDevice::stateChangedHandler);
    return c;
}

// Carries the instrument's mode to the controllers: the active one gets the matching state, the
// others become idle. With mode 0 and function 1, m_channel1 goes to Setpoint while m_controller
// and m_channel2 go to Idle.
void BronkhorstDevice::controlModeChanged()
{
    if (m_controlGuard)
        return;
    // setState() below can signal stateChangedHandler(), which would write the mode straight back.
    // The guard blocks that and is restored on every return path.
    const QScopedValueRollback guard(m_controlGuard, true);
    bool known = false;
    const int mode = controlMode()->raw().toInt(&known);
    // An empty value (a failed read) tells no mode at all.
    if (!known)
        return;
    // Index into `controllers`. Without flexiFlow it stays 0, the main controller; a function
    // above 2 matches none, so all of them become idle.
    int active = 0;
    if (m_flexiFlow) {
        if (Parameter *function = existing(ControlFunctionId))
            active = function->raw().toInt();
    }
    Controller *const controllers[3] = { m_controller, m_channel1, m_channel2 };
    for (int index = 0; index < 3; ++index) {
        Controller *c = controllers[index];
        if (!c)
            continue;
        Controller::State state = Controller::Idle;
        if (index == active) {
            switch (mode) {
            case BronkhorstDatabase::CM_BUS_OR_RS232:
                state = Controller::Setpoint;
                break;
            case BronkhorstDatabase::CM_CONTROLLER_IDLE:
                break;
            case BronkhorstDatabase::CM_VALVE_SAFE_STATE:
                state = Controller::Safe;
                break;
            // The state is still Idle here, so an unsupported mode, such as 9 for calibration,
            // shows as idle after the warning.
            default:
                qWarning() << "[bronkhorst] Unsupported hardware control mode"
                           << BronkhorstDatabase::ControlMode(mode);
            }
        }
        c->setState(state);
    }
}

// The opposite direction: derives one mode and one function from up to three controllers and
// writes them to the instrument. A channel that is not idle takes precedence over the main
// controller, and channel 2 over channel 1. If m_channel2 is in Safe, function 2 and mode 22 are
// written.
void BronkhorstDevice::stateChangedHandler()
{
    if (m_controlGuard)
        return;
    const QScopedValueRollback guard(m_controlGuard, true);
    Controller::State state = m_controller->state();
    int function = 0;
    if (m_channel1 && m_channel1->state() != Controller::Idle) {
        state = m_channel1->state();
        function = 1;
    }
    if (m_channel2 && m_channel2->state() != Controller::Idle) {
        state = m_channel2->state();
        function = 2;
    }
    int mode = 0;
    switch (state) {
    case Controller::Idle:
        mode = BronkhorstDatabase::CM_CONTROLLER_IDLE;
        break;
    case Controller::Setpoint:
        mode = BronkhorstDatabase::CM_BUS_OR_RS232;
        break;
    case Controller::Safe:
        mode = BronkhorstDatabase::CM_VALVE_SAFE_STATE;
        break;
    default:
        qWarning() << "[bronkhorst] Unsupported control state" << m_controller->state();
        // Leaves before any write, so an unsupported state changes nothing on the instrument.
        return;
    }
    // One time stamp for both assignments, so function and mode count as a single change. The
    // function is assigned before the mode.
    const double time = now();
    if (m_flexiFlow)
        parm(QStringLiteral("OP_CONTROL_FUNCTION"), true)
            ->assignRaw(function, Parameter::WfSync, time);
    controlMode()->assignRaw(mode, Parameter::WfSync, time);
}

// Passes the instrument's counter mode to the main controller. An empty or unsupported value
// leaves the accumulator mode as it was, unlike the control mode, where an unsupported value leads
// to idle.
void BronkhorstDevice::counterModeChanged()
{
    if (m_counterGuard)
        return;
    // A flag separate from the control guard, so a counter update does not suppress a control mode
    // update that happens meanwhile.
    const QScopedValueRollback guard(m_counterGuard, true);
    bool known = false;
    const int mode = counterMode()->raw().toInt(&known);
    if (!known)
        return;
    switch (mode) {
    case BronkhorstDatabase::CNTM_OFF:
        m_controller->setAccumulatorMode(Controller::Off);
        break;
    case BronkhorstDatabase::CNTM_CONTINUOUS:
        m_controller->setAccumulatorMode(Controller::Continuous);
        break;
    case BronkhorstDatabase::CNTM_UP_TO_LIMIT:
        m_controller->setAccumulatorMode(Controller::UpToLimit);
        break;
    default:
        qWarning() << "[bronkhorst] Unsupported hardware control mode"
                   << BronkhorstDatabase::CounterMode(mode);
    }
}

// Turns the accumulator mode into two parameters: Off gives 0 and 0, Continuous gives setpoint
// mode 0 and counter mode 1, UpToLimit gives 1 and 2. The setpoint mode is assigned first, the
// counter mode last.
void BronkhorstDevice::accumulatorModeChangedHandler()
{
    if (m_counterGuard)
        return;
    const QScopedValueRollback guard(m_counterGuard, true);
    int setpointMode = 0;
    int counting = 0;
    switch (m_controller->accumulatorMode()) {
    case Controller::Off:
        break;
    case Controller::Continuous:
        counting = BronkhorstDatabase::CNTM_CONTINUOUS;
        break;
    case Controller::UpToLimit:
        setpointMode = 1;
        counting = BronkhorstDatabase::CNTM_UP_TO_LIMIT;
        break;
    default:
        qWarning() << "[bronkhorst] Unsupported accumulator state"
                   << m_controller->accumulatorMode();
        return;
    }
    const double time = now();
    counterSetpointMode()->assignRaw(setpointMode, Parameter::WfSync, time);
    counterMode()->assignRaw(counting, Parameter::WfSync, time);
}

// Tests the bit worth 16: an info value of 20 (16 + 4) reports the batch limit as reached, 4 does
// not. After a failed read the value is empty and the last report stands.
void BronkhorstDevice::alarmInfoChanged()
{
    bool ok = false;
    const int info = alarmInfo()->raw().toInt(&ok);
    if (ok)
        m_controller->setBatchLimitReached(info & 16);
}

// Nobody waits for the outcome here, so the result goes to a collector that discards it.
void BronkhorstDevice::resetAccumulatorHandler()
{
    resetRaw(counter(), IoDontCare::instance(), {});
}

// Writes straight to register 0 without a parameter object; a failure is merely logged.
void BronkhorstDevice::wink()
{
    static constexpr quint16 Command[1] = { WinkCommand };
    m_modbus.writeRegistersAsync(Modbus::M_RW_WORDS, 0, std::span<const quint16>(Command),
                                 [](ModbusClientMessage *m) {
                                     if (!m->error.isEmpty())
                                         qWarning().noquote() << "[bronkhorst]" << m->error;
                                 });
}

// Returns at once. The rest runs from the replies, each of which calls autoZeroStep() with the
// next step.
void BronkhorstDevice::autoZero()
{
    autoZeroStep(AzStart, nullptr);
}

// Writes one register and lets `next` travel with the request as its code; the reply brings it
// back and thereby picks the step to run. The parameter must have a one-register encoding.
// Parameter objects are not touched, so their values do not follow these writes by themselves.
void BronkhorstDevice::autoZeroWrite(int paramId, quint16 value, qint64 next)
{
    const quint16 words[1] = { value };
    m_modbus.writeRegistersAsync(
        Modbus::M_RW_WORDS, BronkhorstDatabase::find(paramId).modbusAddress(),
        std::span<const quint16>(words), this,
        [](BronkhorstDevice *d, ModbusClientMessage *m) { d->autoZeroStep(m->code, m); }, next);
}

// `code` names the step to run now, `reply` the answer to the previous one, or null at the start
// and after the timer. A failed request ends the sequence before its next step is begun.
void BronkhorstDevice::autoZeroStep(qint64 code, const ModbusClientMessage *reply)
{
    if (reply && !reply->error.isEmpty()) {
        autoZeroAbandon(code, reply->error);
        return;
    }
    switch (code) {
    // The unlock has to be the first write, as the later ones address secured parameters.
    case AzStart:
        qInfo("[autozero] Sending parameters...");
        autoZeroWrite(InitReset, Unlock, AzControlMode);
        break;
    case AzControlMode:
        autoZeroWrite(ControlModeId, BronkhorstDatabase::CM_CALIBRATION_MODE, AzCalibrationReset);
        break;
    case AzCalibrationReset:
        autoZeroWrite(CalibrationMode, 0, AzCalibrationZero);
        break;
    case AzCalibrationZero:
        // Continues with AzRead and not with the next number, because AzPoll needs a reply that
        // holds the control mode.
        autoZeroWrite(CalibrationMode, BronkhorstDatabase::CM_CALIBRATION_MODE, AzRead);
        break;
    case AzRead:
        qInfo("[autozero] Zeroing...");
        m_modbus.readRegistersAsync(
            Modbus::M_RW_WORDS, BronkhorstDatabase::find(ControlModeId).modbusAddress(), 1, this,
            [](BronkhorstDevice *d, ModbusClientMessage *m) { d->autoZeroStep(m->code, m); },
            AzPoll);
        break;
    // A reply of 9 means calibration is still running, so the mode is read again after a second.
    // Any other value, or a reply without registers, moves on to locking with 0. The timer is
    // bound to this device and does not fire once it is destroyed.
    case AzPoll:
        // The instrument leaves calibration mode when it has found its zero.
        if (reply && !reply->registers.empty()
            && reply->registers[0] == BronkhorstDatabase::CM_CALIBRATION_MODE)
            QTimer::singleShot(ZeroPollMs, this, [this] { autoZeroStep(AzRead, nullptr); });
        else
            autoZeroWrite(InitReset, 0, AzDone);
        break;
    case AzDone:
        qInfo("[autozero] Ready!");
        break;
    }
}

// `code` is the step that would have followed the failed request, so a failed unlock arrives as
// AzControlMode. It is locked again as well, since the write may have taken effect although its
// reply was an error.
void BronkhorstDevice::autoZeroAbandon(qint64 code, const QString &error)
{
    qWarning().noquote() << "[autozero] Error:" << error;
    if (code == AzStart)
        return;
    // Initreset may still hold the unlock value: lock the secured parameters again, once.
    qInfo("[autozero] Locking the secured parameters again");
    const quint16 words[1] = { 0 };
    // This callback does not return to autoZeroStep(), so a lock that fails too is logged and ends
    // the matter instead of looping.
    m_modbus.writeRegistersAsync(
        Modbus::M_RW_WORDS, BronkhorstDatabase::find(InitReset).modbusAddress(),
        std::span<const quint16>(words), this, [](BronkhorstDevice *, ModbusClientMessage *m) {
            if (!m->error.isEmpty())
                qWarning().noquote() << "[autozero] Error:" << m->error;
        });
}

// Adds two keys to what the Modbus driver writes. The channel controllers are not stored, as the
// flexiFlow flag is enough to build them again.
QJsonValue BronkhorstDevice::toJson(JsonContext *context)
{
    QJsonObject json = ModbusDriver::toJson(this, &m_modbus, context).toObject();
    json.insert(QStringLiteral("controller"), context->toJson(m_controller));
    json.insert(QStringLiteral("flexiFlow"), m_flexiFlow);
    return json;
}

// A key that is missing or of the wrong type leaves the current state alone. Restoring flexiFlow
// goes through setFlexiFlow(), so the channel controllers and their connections are created just
// as in a live change.
void BronkhorstDevice::fromJson(const QJsonValue &json, JsonContext *context)
{
    ModbusDriver::fromJson(this, &m_modbus, json, context);
    const QJsonObject object = json.toObject();
    const QJsonValue controller = object.value(QLatin1String("controller"));
    if (controller.isObject())
        context->fromJson(m_controller, controller);
    const QJsonValue flexiFlow = object.value(QLatin1String("flexiFlow"));
    if (flexiFlow.isBool())
        setFlexiFlow(flexiFlow.toBool());
}

QJSValue BronkhorstDevice::toScriptValue(ScriptEngine *engine)
{
    return jsEngineOf(engine)->toScriptValue(SBronkhorstDevice(this));
}

// Must name the same type that toScriptValue() wraps.
QMetaType BronkhorstDevice::scriptType() const
{
    return QMetaType::fromType<SBronkhorstDevice>();
}

// The script-side calls do nothing when the handle holds no device.
void SBronkhorstDevice::wink() const
{
    if (m_device)
        m_device->wink();
}

void SBronkhorstDevice::autoZero() const
{
    if (m_device)
        m_device->autoZero();
}

} // namespace zel

/*
 * Drives a Huber thermostat over PB text commands or Modbus TCP, with one table, one converter and
 * one base class behind both transports. The base makes a parameter for each table row and uses
 * the row index as its paramId; from then on rowOf leads from a parameter back to its variable
 * address and register type. Reads turn a 16-bit word into a value through the converter, and
 * writes must pass encodeChecked before a message is built. The on/off parameter and the
 * controller drive each other through the one m_controlLink, whose flag ends the loop between
 * them.
 */
#include "zel/drivers/huber/huberpilotone.h"

#include "zel/core/param/parameter.h"
#include "zel/drivers/huber/huberpilotonetable.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/drivers/modbus/modbusbulkiomapper.h"
#include "zel/serialize/timebase.h"

#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

const JsonTypeRegistration<HuberPilotOneSerial>
    s_serialType(QStringLiteral("zel::HuberPilotOneSerial"));
const JsonTypeRegistration<HuberPilotOneModbusTcp>
    s_modbusType(QStringLiteral("zel::HuberPilotOneModbusTcp"));

// Uses the paramId as the table index: id 3 gives the PUMP_SPEED row with variable 38. A null
// parameter or an id outside the table gives nullptr, which callers must test before using the
// row.
const HuberPilotOneTableEntry *rowOf(const Parameter *parameter)
{
    const int id = parameter ? parameter->paramId() : -1;
    if (id < 0 || id >= int(huberPilotOneTable.size()))
        return nullptr;
    return &huberPilotOneTable[std::size_t(id)];
}

// The conversion flag alone is not enough, because the texts "nan" and "inf" convert successfully.
// `number` is overwritten even on refusal, `error` only then.
bool finiteNumber(const QVariant &value, double *number, QString *error)
{
    bool ok = false;
    *number = value.toDouble(&ok);
    if (ok && std::isfinite(*number))
        return true;
    *error = QStringLiteral("[HuberPilotOne] Not a number: %1").arg(value.toString());
    return false;
}

// Pads with zeros up to `digits` but does not cut longer numbers. The callers stay within the
// width: the highest variable, 72, is "48" in two digits, and a 16-bit register needs at most
// four, so 2500 becomes "09C4".
QString hex(quint32 value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// PilotOneModbusConverter

PilotOneModbusConverter &PilotOneModbusConverter::instance()
{
    static PilotOneModbusConverter converter;
    return converter;
}

ModbusCodec::RegisterType PilotOneModbusConverter::registerType(Parameter *parameter)
{
    // The table holds the codec's type as a plain number, so its entries must stay equal to the
    // RegisterType values they are cast to.
    const HuberPilotOneTableEntry *row = rowOf(parameter);
    // Never asked for a parameter of another device; a word is the harmless answer.
    return row ? RegisterType(row->registerType) : UINT16;
}

bool PilotOneModbusConverter::encodeChecked(Parameter *parameter, const QVariant &value,
                                            quint16 *reg, QString *error)
{
    // A boolean goes to the codec unchecked. For the other types `number` serves the check alone:
    // the encoding starts again from `value`, and on refusal `reg` is left untouched.
    if (registerType(parameter) != BOOL) {
        double number = 0;
        if (!finiteNumber(value, &number, error))
            return false;
    }
    encode(parameter, value, reg);
    return true;
}

QVariant PilotOneModbusConverter::decode(Parameter *parameter, quint16 reg)
{
    // The address of the single word serves as a register array of length one, which is enough
    // because the types in the table take one register each.
    return ModbusCodec::decode(parameter, &reg);
}

// ---------------------------------------------------------------------------------------------
// HuberPilotOne

HuberPilotOne::HuberPilotOne(QObject *parent, Context *context)
    : SimpleDevice(parent, context)
    , m_controller(this, Controller::StoreNone, context)
{
    // The row index becomes the paramId, so the order of the table decides what rowOf finds and
    // what the fixed rows 0, 1 and 2 below mean. Reordering the table means changing those numbers
    // too.
    for (std::size_t i = 0; i < huberPilotOneTable.size(); ++i) {
        const HuberPilotOneTableEntry &row = huberPilotOneTable[i];
        auto *param = new Parameter(this, int(i), 0, QString(row.name));
        m_parameters.insert(param->objectName(), param);
        param->setWritable(row.writable);
        param->setPolledOnce(row.writable);
    }
    Parameter *control = parameterOf(2);
    control->setDriverFlag(true);
    // These two connections form a circle: a new raw value moves the controller, and its state
    // change would write the raw value again. Both slots must use the same m_controlLink for its
    // flag to stop that.
    connect(control, &Parameter::rawChanged, this, &HuberPilotOne::controlModeChanged);
    connect(&m_controller, &Controller::stateChanged, this, &HuberPilotOne::stateChangedHandler);
    m_controller.setSetpoint(parameterOf(0));
    m_controller.setInput(parameterOf(1));
}

HuberPilotOne::~HuberPilotOne() = default;

// Looks the parameter up by the name in the row. The row is not range-checked, so it must be a
// valid table index.
Parameter *HuberPilotOne::parameterOf(int row) const
{
    return m_parameters.value(QString(huberPilotOneTable[std::size_t(row)].name));
}

void HuberPilotOne::controlModeChanged()
{
    m_controlLink.modeChanged(m_controller, parameterOf(2));
}

void HuberPilotOne::stateChangedHandler()
{
    // Idle and Safe write off and Setpoint writes on; another state logs a warning and leaves the
    // parameter as it was.
    m_controlLink.stateChanged(m_controller, parameterOf(2), "[HuberPilotOne]");
}

QJsonValue HuberPilotOne::toJson(JsonContext *context)
{
    QJsonObject json = Device::toJson(context).toObject();
    json.insert(QStringLiteral("controller"), context->toJson(&m_controller));
    return json;
}

void HuberPilotOne::fromJson(const QJsonValue &json, JsonContext *context)
{
    Device::fromJson(json, context);
    const QJsonValue controller = json.toObject().value(QLatin1String("controller"));
    // Stored data without a controller object leaves the controller as the constructor set it up.
    if (controller.isObject())
        context->fromJson(&m_controller, controller);
}

// ---------------------------------------------------------------------------------------------
// HuberPilotOneSerial

HuberPilotOneSerial::HuberPilotOneSerial(QObject *parent, Context *context)
    : OwnedClientDevice<HuberPilotOne>(parent, context)
    , m_client(this, context)
{
    attachClient(&m_client, QLatin1StringView("pbClient"));
}

HuberPilotOneSerial::~HuberPilotOneSerial() = default;

void HuberPilotOneSerial::readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags)
{
    const HuberPilotOneTableEntry *row = rowOf(param);
    if (!row) {
        collector->complete(IoResult(QStringLiteral("[HuberPilotOne] Unknown parameter")));
        return;
    }
    // Variable 38 is 26 in hexadecimal, so reading PUMP_SPEED sends "{M26****".
    auto *message = new LineMessage(("{M" + hex(row->variable, 2) + "****").toLatin1(), flags);
    // The reply arrives later, when the device or the parameter may be deleted, so both are held
    // by QPointer and tested first. The collector is a plain pointer and has to live until then.
    message->setTarget([collector, device = QPointer<HuberPilotOneSerial>(this),
                        param = QPointer<Parameter>(param)](Message *m) {
        if (!device || !param) {
            collector->complete(IoResult(QStringLiteral("Device or parameter went AWOL")));
            return;
        }
        // Delivers an invalid QVariant with the error text. It dereferences the device and the
        // parameter, so it may be used only after the test above.
        const auto failed = [&](const QString &error) {
            Device::deliverRead(param, collector, QVariant(),
                                QStringLiteral("Device: %1 Param: %2 Error: %3")
                                    .arg(device->toString(), param->fullName(), error));
        };
        if (!m->error.isEmpty())
            return failed(m->error);
        const QByteArray reply = static_cast<LineMessage *>(m)->reply;
        // With exactly eight characters, mid(4) below yields four digits, and the number fits a
        // 16-bit register.
        if (reply.size() != 8) {
            qWarning() << "Invalid message size" << reply;
            return failed(QStringLiteral("Invalid message size"));
        }
        const QByteArray digits = reply.mid(4);
        // toUInt by itself is too lenient: it accepts a sign or a "0x" prefix, and without a flag
        // it turns garbage into 0. Here "09C4" is read as 2500, while "****" becomes an error
        // instead of a zero reading.
        const bool hexDigits = std::all_of(digits.cbegin(), digits.cend(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        });
        const uint reg = hexDigits ? digits.toUInt(nullptr, 16) : 0;
        if (!hexDigits)
            return failed(unreadableNumberError(reply));
        Device::deliverRead(param, collector,
                            PilotOneModbusConverter::instance().decode(param, quint16(reg)),
                            QString());
    });
    m_client.send(message);
}

void HuberPilotOneSerial::writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                                   Zel::IoFlags flags)
{
    const HuberPilotOneTableEntry *row = rowOf(param);
    if (!row) {
        collector->complete(IoResult(QStringLiteral("[HuberPilotOne] Unknown parameter")));
        return;
    }
    quint16 reg = 0;
    QString error;
    // A refused value ends here with its reason, and nothing is sent.
    if (!PilotOneModbusConverter::instance().encodeChecked(param, raw, &reg, &error)) {
        collector->complete(IoResult(error));
        return;
    }
    // A register of 2500 for variable 72 gives "{M4809C4".
    auto *message = new LineMessage(
        ("{M" + hex(row->variable, 2) + hex(reg, 4)).toLatin1(), flags);
    // The collector is the target itself, so the outcome goes straight to it and the value in the
    // reply is not decoded.
    message->setTarget(collector);
    m_client.send(message);
}

// ---------------------------------------------------------------------------------------------
// HuberPilotOneModbusTcp

HuberPilotOneModbusTcp::HuberPilotOneModbusTcp(QObject *parent, Context *context)
    : OwnedClientDevice<HuberPilotOne>(parent, context)
    , m_client(this, context)
    , m_node(this)
{
    // Ready while the node is connected; the client is stored, not asked.
    attachClient(&m_client, QLatin1StringView("modbusClient"), OwnedClient::JsonOnly);
    m_node.setNodeId(1);
    // The node keeps a pointer to the client. m_client is declared before m_node and is therefore
    // destroyed after it.
    m_node.setModbusClient(&m_client);
    // ready() returns the node's connection state, so a change of that state is also a change of
    // readiness.
    connect(&m_node, &ModbusNode::connectedChanged, this, &Device::readyChanged);
}

HuberPilotOneModbusTcp::~HuberPilotOneModbusTcp() = default;

bool HuberPilotOneModbusTcp::ready() const
{
    return m_node.connected();
}

void HuberPilotOneModbusTcp::readRawBulk(std::span<Parameter *const> params, int,
                                         IoCollector *collector, Zel::IoFlags flags)
{
    auto *mapper = new ModbusBulkIoMapper(context(), &PilotOneModbusConverter::instance(),
                                          Modbus::M_RW_WORDS);
    // The register address is the row's variable and not the paramId: PUMP_SPEED has id 3 but
    // register 38. Parameters without a row are left out.
    for (Parameter *param : params) {
        if (const HuberPilotOneTableEntry *row = rowOf(param))
            mapper->add(int(row->variable), param, true);
    }
    mapper->run(&m_node, flags, collector);
}

void HuberPilotOneModbusTcp::writeRaw(Parameter *param, const QVariant &raw,
                                      IoCollector *collector, Zel::IoFlags flags)
{
    const HuberPilotOneTableEntry *row = rowOf(param);
    if (!row) {
        collector->complete(IoResult(QStringLiteral("[HuberPilotOne] Unknown parameter")));
        return;
    }
    quint16 reg = 0;
    QString error;
    if (!PilotOneModbusConverter::instance().encodeChecked(param, raw, &reg, &error)) {
        collector->complete(IoResult(error));
        return;
    }
    auto *message = new ModbusClientMessage;
    message->functionCode = Modbus::FC_WRITE_SINGLE_REGISTER;
    message->address = quint16(row->variable);
    // Function 6 carries exactly one register, so the list must have one entry.
    message->registers.assign(1, reg);
    message->flags = flags;
    message->setTarget(collector);
    m_node.send(message);
}

AutoPoller *HuberPilotOneModbusTcp::autoPoller() const
{
    return m_node.autoPoller();
}

} // namespace zel

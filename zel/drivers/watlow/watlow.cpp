/*
 * Connects two temperature controller devices to Modbus registers. Both constructors build one
 * parameter per table row, and the row's index, kept as paramId, leads every later read or write
 * back to its address. A read fetches two registers and decodes them as one float; a write goes
 * the other way through the shared writePair, which refuses an unusable value before anything is
 * sent. The legacy device also applies the row's scale, dividing on reading and multiplying on
 * writing.
 */
#include "zel/drivers/watlow/watlow.h"

#include "zel/core/control/controller.h"
#include "zel/core/param/parameter.h"
#include "zel/drivers/modbus/modbusclientmessage.h"
#include "zel/drivers/modbus/modbusdriver.h"
#include "zel/drivers/watlow/watlowtable.h"
#include "zel/serialize/jsontypemapper.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace zel {

namespace {

const JsonTypeRegistration<Watlow> s_watlowType(QStringLiteral("zel::Watlow"));
const JsonTypeRegistration<WatlowLegacy> s_legacyType(QStringLiteral("zel::WatlowLegacy"));

// Register pair, low word first, as the float it holds.
double pairToDouble(const ModbusClientMessage *reply)
{
    // The cast comes before the shift because a quint16 would promote to int, where a high word of
    // 0x8000 or more reaches the sign bit. Registers {0x0000, 0x3F80} give 0x3F800000, which is
    // 1.0.
    const quint32 bits = quint32(reply->registers[0]) | (quint32(reply->registers[1]) << 16);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return double(value);
}

// The float as a register pair, low word first; nullopt (with the reason) for a value that is
// no finite number or lies beyond single precision.
std::optional<std::array<quint16, 2>> doubleToPair(const QVariant &raw, double scale,
                                                   QString *error)
{
    const std::optional<double> value = ModbusDriver::finiteRaw(raw, error);
    if (!value)
        return std::nullopt;
    // Scaling precedes the range check because it can push an acceptable value past the float
    // limit. The check must in turn precede the narrowing, as converting a double outside the
    // float range is undefined.
    const double scaled = *value * scale;
    if (std::fabs(scaled) > double(FLT_MAX)) {
        *error
            = QStringLiteral("write refused: %1 is out of range for a float register").arg(*value);
        return std::nullopt;
    }
    const float f = float(scaled);
    quint32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    return std::array<quint16, 2> { quint16(bits & 0xFFFF), quint16(bits >> 16) };
}

void writePair(Device *device, ModbusNode *node, int address, const QVariant &raw, double scale,
               IoCollector *collector, Zel::IoFlags flags)
{
    QString error;
    const std::optional<std::array<quint16, 2>> words = doubleToPair(raw, scale, &error);
    if (!words) {
        // Returning here keeps the empty optional from being dereferenced below.
        ModbusDriver::refuse(collector, error);
        return;
    }
    // Both words go out in one call: a single new word next to the old other half would form an
    // unrelated number.
    ModbusDriver::writeRegisters(device, node, Modbus::M_RW_WORDS, address,
                                 std::span<const quint16>(*words), collector, flags);
}

} // namespace

Watlow::Watlow(QObject *parent, Context *cctx)
    : SimpleDevice(parent, cctx)
    , m_controller(new Controller(this, Controller::StoreNone, cctx))
{
    // ready() is just the node's connected state, so a change of that state is passed on as a
    // change of readiness.
    connect(&m_modbus, &ModbusNode::connectedChanged, this, &Device::readyChanged);
    for (qsizetype i = 0; i < qsizetype(watlowTable.size()); ++i) {
        const WatlowTableEntry &row = watlowTable[size_t(i)];
        // readRaw and writeRaw index the table with this id unchecked, so it must stay the row's
        // index.
        auto *p = new Parameter(this, int(i), 0, QString(row.name));
        p->setWritable(row.writable);
        if (!row.polled)
            p->setPolledOnce(true);
        m_parameters.insert(p->objectName(), p);
    }
    // The lookups must follow the loop that fills m_parameters, and the names must match the
    // table's rows.
    m_controller->setInput(m_parameters.value(QStringLiteral("TEMPERATURE")));
    m_controller->setSetpoint(m_parameters.value(QStringLiteral("SETPOINT")));
}

Watlow::~Watlow()
{
    // The controller leaves the parameters' controller lists before they go.
    delete m_controller;
}

void Watlow::readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags)
{
    ModbusDriver::readSingle(this, &m_modbus, param, Modbus::M_RW_WORDS,
                             watlowTable[size_t(param->paramId())].address, 2, collector, flags,
                             &Watlow::completeRead);
}

void Watlow::completeRead(Device *, Parameter *param, IoCollector *collector,
                          ModbusClientMessage *reply)
{
    // A failed reply is not decoded, as its registers need not hold anything; 0.0 only fills the
    // argument, and the error travels in the reply.
    ModbusDriver::deliver(param, collector, reply,
                          reply->error.isEmpty() ? pairToDouble(reply) : 0.0);
}

void Watlow::writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                      Zel::IoFlags flags)
{
    writePair(this, &m_modbus, watlowTable[size_t(param->paramId())].address, raw, 1.0, collector,
              flags);
}

QJsonValue Watlow::toJson(JsonContext *context)
{
    return ModbusDriver::toJson(this, &m_modbus, context);
}

void Watlow::fromJson(const QJsonValue &json, JsonContext *context)
{
    ModbusDriver::fromJson(this, &m_modbus, json, context);
}

WatlowLegacy::WatlowLegacy(QObject *parent, Context *cctx)
    : SimpleDevice(parent, cctx)
{
    connect(&m_modbus, &ModbusNode::connectedChanged, this, &Device::readyChanged);
    for (qsizetype i = 0; i < qsizetype(watlowLegacyTable.size()); ++i) {
        const WatlowLegacyTableEntry &row = watlowLegacyTable[size_t(i)];
        auto *p = new Parameter(this, int(i), 0, QString(row.name));
        p->setWritable(row.writable);
        m_parameters.insert(p->objectName(), p);
    }
}

void WatlowLegacy::readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags)
{
    ModbusDriver::readSingle(
        this, &m_modbus, param, Modbus::M_RW_WORDS,
        watlowLegacyTable[size_t(param->paramId())].address, 2, collector, flags,
        [](Device *, Parameter *p, IoCollector *c, ModbusClientMessage *reply) {
            // The lambda captures nothing, so it finds the row again through paramId. With a scale
            // of 10, a register float of 250 would read as 25, and writeRaw would turn 25 back
            // into 250.
            const double scale = watlowLegacyTable[size_t(p->paramId())].scale;
            ModbusDriver::deliver(p, c, reply,
                                  reply->error.isEmpty() ? pairToDouble(reply) / scale : 0.0);
        });
}

void WatlowLegacy::writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                            Zel::IoFlags flags)
{
    const WatlowLegacyTableEntry &row = watlowLegacyTable[size_t(param->paramId())];
    writePair(this, &m_modbus, row.address, raw, row.scale, collector, flags);
}

QJsonValue WatlowLegacy::toJson(JsonContext *context)
{
    return ModbusDriver::toJson(this, &m_modbus, context);
}

void WatlowLegacy::fromJson(const QJsonValue &json, JsonContext *context)
{
    ModbusDriver::fromJson(this, &m_modbus, json, context);
}

} // namespace zel

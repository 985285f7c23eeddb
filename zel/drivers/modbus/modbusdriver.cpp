/*
 * Handles the steps of register access that do not depend on the instrument. A read goes out with
 * the parameter's handle as message code, and the reply turns the handle back into a parameter
 * before the driver's own function decodes it. A write value is checked and converted first, and
 * the reply then completes the collector. No state is kept between calls.
 */
#include "zel/drivers/modbus/modbusdriver.h"

#include "zel/core/devices/device.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/drivers/modbus/modbusclientmessage.h"
#include "zel/drivers/modbus/modbusnode.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>

#include <cmath>

namespace zel::ModbusDriver {

QJsonValue toJson(Device *device, ModbusNode *node, JsonContext *context)
{
    // The qualified call bypasses virtual dispatch; a toJson override that calls this function
    // would otherwise be entered again without end.
    QJsonObject json = device->Device::toJson(context).toObject();
    json.insert(QStringLiteral("modbus"), context->toJson(node));
    return json;
}

void fromJson(Device *device, ModbusNode *node, const QJsonValue &json, JsonContext *context)
{
    device->Device::fromJson(json, context);
    const QJsonValue modbus = json.toObject().value(QLatin1String("modbus"));
    if (modbus.isObject())
        context->fromJson(node, modbus);
}

void readSingle(Device *device, ModbusNode *node, Parameter *parameter, Modbus::Memory memory,
                int address, int count, IoCollector *collector, Zel::IoFlags flags,
                SingleReadDone done)
{
    // Two pointers: small enough for std::function's inline storage, so a read allocates
    // nothing beyond the pooled message.
    node->readRegistersAsync(
        memory, address, count, device,
        [collector, done](Device *d, ModbusClientMessage *reply) {
            Parameter *p = d->context()->parameterByHandle(HandleTable::Handle(reply->code));
            // The handle may resolve to nothing or to another device's parameter. The collector is
            // told even then, so that the read still ends for it.
            if (!p || p->device() != d) {
                Device::deliverRead(nullptr, collector, QVariant(), QString());
                return;
            }
            done(d, p, collector, reply);
        },
        qint64(parameter->handle()), flags);
}

void writeRegisters(Device *device, ModbusNode *node, Modbus::Memory memory, int address,
                    std::span<const quint16> values, IoCollector *collector, Zel::IoFlags flags)
{
    node->writeRegistersAsync(
        memory, address, values, device,
        [collector](Device *, ModbusClientMessage *reply) { collector->complete(*reply); }, 0,
        flags);
}

void deliver(Parameter *parameter, IoCollector *collector, ModbusClientMessage *reply,
             const QVariant &value)
{
    if (!reply->error.isEmpty())
        Device::deliverRead(parameter, collector, QVariant(), reply->error);
    else
        Device::deliverRead(parameter, collector, value, QString());
}

std::optional<double> finiteRaw(const QVariant &raw, QString *error)
{
    bool ok = false;
    const double value = raw.toDouble(&ok);
    if (!ok) {
        *error = QStringLiteral("write refused: not a number: %1").arg(raw.toString());
        return std::nullopt;
    }
    // Text such as "nan" or "inf" converts with ok set, so a successful conversion alone does not
    // prove a finite number.
    if (!std::isfinite(value)) {
        *error = QStringLiteral("write refused: not a finite number: %1").arg(value);
        return std::nullopt;
    }
    return value;
}

std::optional<quint16> scaledRegister(const QVariant &raw, int scale, QString *error)
{
    const std::optional<double> value = finiteRaw(raw, error);
    if (!value)
        return std::nullopt;
    const double scaled = std::trunc(*value * scale);
    // The range is tested after the cut: 12.34 at scale 10 gives 123, and a product of 65535.9
    // still passes as 65535, while 65536 is refused.
    if (scaled < -32768.0 || scaled > 65535.0) {
        *error = QStringLiteral("write refused: %1 is out of range for a %2-fold register")
                     .arg(*value)
                     .arg(scale);
        return std::nullopt;
    }
    // Converting a negative double straight to an unsigned type is undefined, hence the step
    // through qint32: -5 becomes 0xFFFB.
    return quint16(qint32(scaled) & 0xFFFF);
}

void refuse(IoCollector *collector, const QString &error)
{
    collector->complete(IoResult(error));
}

} // namespace zel::ModbusDriver

#pragma once

#include "zel_drivers_export.h"

#include "zel/core/io/zel.h"
#include "zel/drivers/modbus/modbus.h"

#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <optional>
#include <span>

namespace zel {

class Device;
class IoCollector;
class JsonContext;
class ModbusClientMessage;
class ModbusNode;
class Parameter;

// What the Modbus instrument drivers share: the JSON form (the Device keys plus the embedded
// node under "modbus"), the single-register read road, the check of raw values before a write
// and the auto-detection probe. Plain functions rather than a base class, because the drivers
// derive from SimpleDevice or straight from Device. GUI thread only.
namespace ModbusDriver {

// The device's JSON with the node under "modbus" ("nodeId", reference "modbusClient").
ZEL_DRIVERS_EXPORT QJsonValue toJson(Device *device, ModbusNode *node, JsonContext *context);
// Reads the Device keys, then the node from "modbus"; a missing or malformed "modbus" keeps
// the node as it is.
ZEL_DRIVERS_EXPORT void fromJson(Device *device, ModbusNode *node, const QJsonValue &json,
                                 JsonContext *context);

// Finishes one single read once the reply is in and its parameter still exists: decode and
// Device::deliverRead, or deliver an empty value with an error text. The reply's error text is
// empty on success.
using SingleReadDone = void (*)(Device *device, Parameter *parameter, IoCollector *collector,
                                ModbusClientMessage *reply);

// Reads `count` registers for one parameter. The request carries the parameter's handle, not
// the parameter, so a parameter deleted before the reply completes the collector with
// "Parameter disappeared" and nothing is stored. The completion is bound to the device; a
// device destroyed meanwhile ends its tracked calls itself.
ZEL_DRIVERS_EXPORT void readSingle(Device *device, ModbusNode *node, Parameter *parameter,
                                   Modbus::Memory memory, int address, int count,
                                   IoCollector *collector, Zel::IoFlags flags, SingleReadDone done);

// Writes the registers and completes the collector with the outcome. Bound to the device like
// a read: once the device is gone the reply is dropped (the device has ended its calls), so a
// late reply never reaches a collector that went with the device.
ZEL_DRIVERS_EXPORT void writeRegisters(Device *device, ModbusNode *node, Modbus::Memory memory,
                                       int address, std::span<const quint16> values,
                                       IoCollector *collector, Zel::IoFlags flags);

// Delivers the reply's error with an empty raw value (never 0), or `value` on success.
ZEL_DRIVERS_EXPORT void deliver(Parameter *parameter, IoCollector *collector,
                                ModbusClientMessage *reply, const QVariant &value);

// The raw value as a finite number, or nullopt with the refusal text in `error`: a value that
// is no number, NaN or infinite is never sent.
ZEL_DRIVERS_EXPORT std::optional<double> finiteRaw(const QVariant &raw, QString *error);

// The raw value times `scale`, cut towards zero, as one register. Values whose product lies
// outside -32768..65535 are refused (a wrapped value would reach the instrument as another
// number); the low 16 bits of a negative product are its two's complement.
ZEL_DRIVERS_EXPORT std::optional<quint16> scaledRegister(const QVariant &raw, int scale,
                                                         QString *error);

// Completes the collector with an error, sending nothing.
ZEL_DRIVERS_EXPORT void refuse(IoCollector *collector, const QString &error);

} // namespace ModbusDriver

} // namespace zel

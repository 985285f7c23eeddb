#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/simpledevice.h"
#include "zel/core/io/bulkiotrait.h"
#include "zel/drivers/modbus/modbuscodec.h"
#include "zel/drivers/modbus/modbusnode.h"

namespace zel {

// The register types of the AWT420's parameters, looked up by paramId; one object serves all
// devices. Stateless.
class ZEL_DRIVERS_EXPORT AwtMbConverter : public ModbusCodec
{
public:
    RegisterType registerType(Parameter *parameter) override;
};

// An ABB AWT420 two-channel analyser transmitter: the primary and secondary value of each
// sensor channel (floats, high word first) and the type of each plugged sensor module, all
// input registers read in bulk (the four values in one request, each module type in one of
// its own). The instrument is read-only for the system: a direct write is refused. Ready
// while the node is connected. GUI thread only.
class ZEL_DRIVERS_EXPORT Awt420 : public SimpleDevice, public BulkIoTrait
{
    Q_OBJECT
    Q_INTERFACES(zel::BulkIoTrait)
    Q_PROPERTY(zel::ModbusNode *modbus READ modbus CONSTANT)

public:
    enum SensorType {
        ST_Unrecognized = 0,
        ST_2e_conductivity = 10,
        ST_4e_conductivity = 30,
        ST_RDO = 42,
        ST_TSS = 77,
        ST_None = 255
    };
    Q_ENUM(SensorType)

    Q_INVOKABLE Awt420(QObject *parent, zel::Context *cctx);

    ModbusNode *modbus() { return &m_modbus; }

    bool ready() const override { return m_modbus.connected(); }
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;
    AutoPoller *autoPoller() const override { return m_modbus.autoPoller(); }
    void readRawBulk(std::span<Parameter *const> params, int groupId, IoCollector *collector,
                     Zel::IoFlags flags) override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    static AwtMbConverter *converter();

private:
    ModbusNode m_modbus;
};

} // namespace zel

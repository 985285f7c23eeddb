#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/simpledevice.h"
#include "zel/drivers/modbus/modbusnode.h"
#include "zel/drivers/modbus/scaledregister.h"

#include <span>

namespace zel {

class ModbusClientMessage;

// A Modbus instrument whose parameters are the rows of a fixed table of scaled holding
// registers. Reads take the register as unsigned and divide by the scale; writes cut the scaled
// value towards zero and refuse what one register cannot hold. Always ready (it keeps the Device
// default), so it is polled even without a connection and those reads fail with the node's
// error. startAutoDetect reads the probe register up to five times and reports on
// autoDetectedChanged whether any probe was answered. GUI thread only.
class ZEL_DRIVERS_EXPORT ScaledRegisterDevice : public SimpleDevice
{
    Q_OBJECT
    Q_PROPERTY(zel::ModbusNode *modbus READ modbus CONSTANT)
    Q_PROPERTY(bool autoDetected READ autoDetected NOTIFY autoDetectedChanged)

public:
    ModbusNode *modbus() { return &m_modbus; }
    bool autoDetected() const { return m_autoDetected; }

    void readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;
    AutoPoller *autoPoller() const override { return m_modbus.autoPoller(); }
    // Decodes the reply of a single read into its parameter (ModbusDriver::SingleReadDone).
    static void completeRead(Device *device, Parameter *param, IoCollector *collector,
                             ModbusClientMessage *reply);

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    // Sends up to five probes, one after the other failure; each run reports once.
    Q_INVOKABLE void startAutoDetect();

signals:
    // Declared for QML; the driver does not emit it.
    void ioComplete(const QVariant &userData, const QVariant &result);
    void autoDetectedChanged(bool autoDetected);

protected:
    // `table` must outlive the device (the drivers pass their constexpr tables).
    ScaledRegisterDevice(QObject *parent, Context *cctx, std::span<const ScaledRegister> table,
                         int probeAddress);

private:
    void sendProbe(int attempt);
    void probeDone(ModbusClientMessage *reply);

    std::span<const ScaledRegister> m_table;
    int m_probeAddress;
    bool m_autoDetected = false;
    ModbusNode m_modbus;
};

} // namespace zel

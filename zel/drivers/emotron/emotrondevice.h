#pragma once

#include "zel/core/devices/simpledevice.h"
#include "zel/drivers/modbus/modbusnode.h"

namespace zel {

class ModbusClientMessage;

// An Emotron AC motor drive: four writable control values and ten read-only status values.
// Each parameter is one holding register holding the value times the row's scale, read as
// unsigned; writes cut the scaled value towards zero and refuse what one register cannot hold.
// Always ready (it keeps the Device default), so it is polled even without a connection and
// those reads fail with the node's error. startAutoDetect probes register 2100 up to five times
// and reports on autoDetectedChanged whether any probe was answered. GUI thread only.
class EmotronDevice : public SimpleDevice
{
    Q_OBJECT
    Q_PROPERTY(zel::ModbusNode *modbus READ modbus CONSTANT)
    Q_PROPERTY(bool autoDetected READ autoDetected NOTIFY autoDetectedChanged)

public:
    Q_INVOKABLE EmotronDevice(QObject *parent, zel::Context *cctx);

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

private:
    void sendProbe(int attempt);
    void probeDone(ModbusClientMessage *reply);

    bool m_autoDetected = false;
    ModbusNode m_modbus;
};

} // namespace zel

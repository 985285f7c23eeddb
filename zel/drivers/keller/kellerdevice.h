#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/device.h"
#include "zel/core/param/scriptable.h"
#include "zel/drivers/modbus/modbusnode.h"

#include <QPointer>

#include <array>

namespace zel {

class ModbusClientMessage;

// A Keller pressure transmitter: "pressure1", "pressure2", "temperature1" and "temperature2",
// each a float in two holding registers, high word first, at the register that is its
// paramId; none is writable. Four commands set or clear the zero point of either pressure
// channel; a failed command logs one warning with the device. Scripts get it as an
// SKellerDevice. Ready while the node is connected. GUI thread only.
class ZEL_DRIVERS_EXPORT KellerDevice : public Device, public Scriptable
{
    Q_OBJECT
    Q_INTERFACES(zel::Scriptable)
    Q_PROPERTY(zel::ModbusNode *modbus READ modbus CONSTANT)

public:
    Q_INVOKABLE KellerDevice(QObject *parent, zel::Context *cctx);
    ~KellerDevice() override;

    ModbusNode *modbus() { return &m_modbus; }

    bool ready() const override { return m_modbus.connected(); }
    // "<objectName> <node>", the node part empty while the node has no client.
    QString toString() const override;
    void readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;
    AutoPoller *autoPoller() const override { return m_modbus.autoPoller(); }
    Parameter *parm(const QString &key, bool create) override;
    using Device::parm;
    QStringList parmKeys() const override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    QJSValue toScriptValue(ScriptEngine *engine) override;
    QMetaType scriptType() const override;

    Q_INVOKABLE void setZeroP1();
    Q_INVOKABLE void resetZeroP1();
    Q_INVOKABLE void setZeroP2();
    Q_INVOKABLE void resetZeroP2();

private:
    void sendZero(int address);

    ModbusNode m_modbus;
    // In ascending name order, which parm() relies on.
    std::array<Parameter *, 4> m_params {};
};

// The script face of a KellerDevice: its four zero commands, which do nothing once the device
// has gone.
class ZEL_DRIVERS_EXPORT SKellerDevice
{
    Q_GADGET

public:
    SKellerDevice() = default;
    explicit SKellerDevice(KellerDevice *device)
        : m_device(device)
    {
    }

    Q_INVOKABLE void setZeroP1() const;
    Q_INVOKABLE void setZeroP2() const;
    Q_INVOKABLE void resetZeroP1() const;
    Q_INVOKABLE void resetZeroP2() const;

private:
    QPointer<KellerDevice> m_device;
};

} // namespace zel

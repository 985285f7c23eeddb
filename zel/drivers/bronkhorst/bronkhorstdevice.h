#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/device.h"
#include "zel/core/param/scriptable.h"
#include "zel/drivers/modbus/modbusnode.h"

#include <QPointer>

#include <vector>

namespace zel {

class BhtRecord;
class Controller;
class ModbusClientMessage;

// A Bronkhorst FLOW-BUS mass-flow or pressure meter or controller on one Modbus unit. Any
// parameter the BronkhorstDatabase names is made when first asked for by that name, with the
// record's flags and unit, and read and written at the record's holding registers (one, two or
// eight, by its encoding; scaled where the record says). The instrument's own controller is
// coupled both ways to the embedded flow controller: control mode and controller state,
// counter mode and accumulator mode, the batch-limit alarm and the counter reset; two guards
// keep the device's own writes from coming back as changes. With `flexiFlow` two channel
// controllers follow the instrument's control function. It also winks and runs the
// instrument's automatic zeroing. Scripts get it as an SBronkhorstDevice. Ready while the node
// is connected. GUI thread only.
class ZEL_DRIVERS_EXPORT BronkhorstDevice : public Device, public Scriptable
{
    Q_OBJECT
    Q_INTERFACES(zel::Scriptable)
    Q_MOC_INCLUDE("zel/core/control/controller.h")
    Q_PROPERTY(zel::ModbusNode *modbus READ modbus CONSTANT)
    Q_PROPERTY(zel::Parameter *setpoint READ setpoint CONSTANT)
    Q_PROPERTY(zel::Parameter *measure READ measure CONSTANT)
    Q_PROPERTY(zel::Parameter *controlMode READ controlMode CONSTANT)
    Q_PROPERTY(zel::Parameter *valveOutput READ valveOutput CONSTANT)
    Q_PROPERTY(zel::Parameter *counter READ counter CONSTANT)
    Q_PROPERTY(zel::Parameter *counterLimit READ counterLimit CONSTANT)
    Q_PROPERTY(zel::Parameter *counterMode READ counterMode CONSTANT)
    Q_PROPERTY(zel::Parameter *counterSetpointMode READ counterSetpointMode CONSTANT)
    Q_PROPERTY(zel::Parameter *alarmInfo READ alarmInfo CONSTANT)
    Q_PROPERTY(bool flexiFlow READ flexiFlow WRITE setFlexiFlow NOTIFY flexiFlowChanged)
    Q_PROPERTY(zel::Controller *controller READ controller CONSTANT)

public:
    Q_INVOKABLE BronkhorstDevice(QObject *parent, zel::Context *cctx);
    ~BronkhorstDevice() override;

    ModbusNode *modbus() { return &m_modbus; }
    // The parameters the device itself needs, made when missing.
    Parameter *setpoint() { return named(u"OP_FSETPOINT"); }
    Parameter *measure() { return named(u"OP_FMEASURE"); }
    Parameter *controlMode() { return named(u"OP_CONTROL_MODE"); }
    Parameter *valveOutput() { return named(u"OP_VALVE_OUTPUT"); }
    Parameter *counter() { return named(u"COUNTER_VALUE"); }
    Parameter *counterLimit() { return named(u"COUNTER_LIMIT"); }
    Parameter *counterMode() { return named(u"COUNTER_MODE"); }
    Parameter *counterSetpointMode() { return named(u"COUNTER_SETPOINT_MODE"); }
    Parameter *alarmInfo() { return named(u"ALARM_INFO"); }
    bool flexiFlow() const { return m_flexiFlow; }
    void setFlexiFlow(bool flexiFlow);
    Controller *controller() const { return m_controller; }
    // The channel controllers, null unless flexiFlow is on.
    Controller *channelController(int channel) const;

    bool ready() const override { return m_modbus.connected(); }
    // "<objectName> <node>", the node part empty while the node has no client.
    QString toString() const override;
    void readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;
    // Only the counter ("COUNTER_VALUE") can be reset: 0, then 3 to "SPECIAL_RESET".
    void resetRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;
    AutoPoller *autoPoller() const override { return m_modbus.autoPoller(); }
    // Null for a name the database does not know.
    Parameter *parm(const QString &key, bool create) override;
    using Device::parm;
    // Deletes the parameter, except those the coupling listens to, which are only reset.
    void destroyParameter(Parameter *param) override;
    QStringList parmKeys() const override;
    QStringList defaultParameters() const override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    QJSValue toScriptValue(ScriptEngine *engine) override;
    QMetaType scriptType() const override;

    // The raw value of `record` in its registers (record.modbusSize() of them), scaled.
    static QVariant decode(const BhtRecord &record, const quint16 *registers);
    // Fills record.modbusSize() registers; false, with the reason in `error` and the registers
    // untouched, for a value the record's encoding cannot carry.
    static bool encode(const BhtRecord &record, const QVariant &raw, quint16 *registers,
                       QString *error);

    Q_INVOKABLE void wink();
    Q_INVOKABLE void autoZero();

signals:
    void flexiFlowChanged();

private slots:
    void controlModeChanged();
    void counterModeChanged();
    void alarmInfoChanged();
    void stateChangedHandler();
    void accumulatorModeChangedHandler();
    void resetAccumulatorHandler();

private:
    Parameter *named(const char16_t *name) { return parm(QString::fromUtf16(name), true); }
    Parameter *existing(int paramId) const;
    Controller *makeChannelController(const QString &input, const QString &setpoint);
    void autoZeroStep(qint64 code, const ModbusClientMessage *reply);
    void autoZeroWrite(int paramId, quint16 value, qint64 next);
    void autoZeroAbandon(qint64 code, const QString &error);

    ModbusNode m_modbus;
    std::vector<Parameter *> m_params;
    Controller *m_controller;
    Controller *m_channel1 = nullptr;
    Controller *m_channel2 = nullptr;
    bool m_controlGuard = false;
    bool m_counterGuard = false;
    bool m_flexiFlow = false;
    QMetaObject::Connection m_controlFunctionConnection;
};

// The script face of a BronkhorstDevice: wink and auto-zero, which do nothing once the device
// has gone.
class ZEL_DRIVERS_EXPORT SBronkhorstDevice
{
    Q_GADGET

public:
    SBronkhorstDevice() = default;
    explicit SBronkhorstDevice(BronkhorstDevice *device)
        : m_device(device)
    {
    }

    Q_INVOKABLE void wink() const;
    Q_INVOKABLE void autoZero() const;

private:
    QPointer<BronkhorstDevice> m_device;
};

} // namespace zel

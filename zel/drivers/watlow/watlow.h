#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/simpledevice.h"
#include "zel/drivers/modbus/modbusnode.h"

namespace zel {

class Controller;
class ModbusClientMessage;

// A Watlow temperature controller on register map 2: "TEMPERATURE" (read-only), "SETPOINT",
// "MANUAL_POWER" and "CONTROL_MODE", each a single-precision float in two holding registers,
// low word first. The set point and control mode are read once after each connection (and
// after each write of them). The embedded controller presents the temperature as its input and
// the set point as its set point; it drives nothing and is not stored. Ready while the node is
// connected. GUI thread only.
class ZEL_DRIVERS_EXPORT Watlow : public SimpleDevice
{
    Q_OBJECT
    Q_MOC_INCLUDE("zel/core/control/controller.h")
    Q_PROPERTY(zel::ModbusNode *modbus READ modbus CONSTANT)
    Q_PROPERTY(zel::Controller *controller READ controller CONSTANT)

public:
    Q_INVOKABLE Watlow(QObject *parent, zel::Context *cctx);
    ~Watlow() override;

    ModbusNode *modbus() { return &m_modbus; }
    Controller *controller() const { return m_controller; }

    bool ready() const override { return m_modbus.connected(); }
    void readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;
    AutoPoller *autoPoller() const override { return m_modbus.autoPoller(); }
    // Decodes the reply of a single read into its parameter (ModbusDriver::SingleReadDone).
    static void completeRead(Device *device, Parameter *param, IoCollector *collector,
                             ModbusClientMessage *reply);

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

private:
    ModbusNode m_modbus;
    Controller *m_controller;
};

// A Watlow temperature controller on the legacy register map 1: "SETPOINT" and "TEMPERATURE"
// (read-only), floats in two holding registers, low word first, divided by the row's scale.
// Ready while the node is connected. GUI thread only.
class ZEL_DRIVERS_EXPORT WatlowLegacy : public SimpleDevice
{
    Q_OBJECT
    Q_PROPERTY(zel::ModbusNode *modbus READ modbus CONSTANT)

public:
    Q_INVOKABLE WatlowLegacy(QObject *parent, zel::Context *cctx);

    ModbusNode *modbus() { return &m_modbus; }

    bool ready() const override { return m_modbus.connected(); }
    void readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;
    AutoPoller *autoPoller() const override { return m_modbus.autoPoller(); }

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

private:
    ModbusNode m_modbus;
};

} // namespace zel

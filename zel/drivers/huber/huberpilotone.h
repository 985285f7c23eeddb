#pragma once

#include "zel_drivers_export.h"

#include "zel/core/control/controller.h"
#include "zel/drivers/huber/hubercontrollink.h"
#include "zel/core/devices/simpledevice.h"
#include "zel/core/io/bulkiotrait.h"
#include "zel/drivers/net/lineclient.h"
#include "zel/drivers/modbus/modbusclient.h"
#include "zel/drivers/modbus/modbuscodec.h"
#include "zel/drivers/modbus/modbusnode.h"
#include "zel/drivers/net/ownedclientdevice.h"

#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zel {

// The register types of the PilotOne variables for the Modbus codec, shared by every PilotOne
// device and by both transports: type 14 temperatures (hundredths of a degree, -151.11..504.24
// °C with the controller's own split of the 16-bit range), type 10 booleans and type 6 unsigned
// words, one register each. A parameter's type is that of its row in huberPilotOneTable (its
// paramId). Stateless.
class ZEL_DRIVERS_EXPORT PilotOneModbusConverter : public ModbusCodec
{
public:
    static PilotOneModbusConverter &instance();

    RegisterType registerType(Parameter *parameter) override;

    // The codec's encoding, after refusing (false, the reason in `error`) a value that is not a
    // finite number for a numeric type: the thermostat is never sent 0 for a bad value.
    bool encodeChecked(Parameter *parameter, const QVariant &value, quint16 *reg,
                       QString *error);
    QVariant decode(Parameter *parameter, quint16 reg);
    using ModbusCodec::decode;

private:
    PilotOneModbusConverter() = default;
    ~PilotOneModbusConverter() = default;
};

// A Huber thermostat with the PilotOne controller: five parameters mapped one to one onto
// PilotOne variables (huberPilotOneTable; the writable ones are polled once, until they hold a
// value), and a Controller (setpoint SETPOINT, input INTERNAL_TEMPERATURE) that mirrors
// TEMPERATURE_CONTROL: the thermostat switching its control on or off moves the controller to
// Setpoint or Idle, and the controller's state is written back to the thermostat at once. The
// transport is the subclass's. Lives in the device tree, owns its parameters and controller;
// GUI thread only.
class ZEL_DRIVERS_EXPORT HuberPilotOne : public SimpleDevice
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")
    Q_PROPERTY(zel::Controller *controller READ controller CONSTANT)

public:
    HuberPilotOne(QObject *parent, Context *context);
    ~HuberPilotOne() override;

    Controller *controller() { return &m_controller; }

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

private slots:
    void controlModeChanged();
    void stateChangedHandler();

protected:
    Parameter *parameterOf(int row) const;

private:
    Controller m_controller;
    HuberControlLink m_controlLink;
};

// A PilotOne reached with PB commands over a LineClient (JSON key "pbClient"): "{Mvv****"
// reads variable vv, "{MvvXXXX" writes it, the reply's last four characters carry the value,
// all in uppercase hexadecimal. Ready while the client is connected.
class ZEL_DRIVERS_EXPORT HuberPilotOneSerial : public OwnedClientDevice<HuberPilotOne>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")
    Q_PROPERTY(zel::LineClient *pbClient READ pbClient CONSTANT)

public:
    Q_INVOKABLE HuberPilotOneSerial(QObject *parent, zel::Context *context);
    ~HuberPilotOneSerial() override;

    LineClient *pbClient() { return &m_client; }

    void readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;

private:
    LineClient m_client;
};

// A PilotOne reached over Modbus TCP (JSON key "modbusClient"): the variables are holding
// registers at their PB addresses, read in merged blocks (function 3, at most 125 registers)
// and written one at a time with function 6, always at unit 1. Ready while its node is
// connected; polled by the client's AutoPoller.
class ZEL_DRIVERS_EXPORT HuberPilotOneModbusTcp : public OwnedClientDevice<HuberPilotOne>,
                                                  public BulkIoTrait
{
    Q_OBJECT
    Q_INTERFACES(zel::BulkIoTrait)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(zel::ModbusTcpClient *modbusClient READ modbusClient CONSTANT)

public:
    Q_INVOKABLE HuberPilotOneModbusTcp(QObject *parent, zel::Context *context);
    ~HuberPilotOneModbusTcp() override;

    ModbusTcpClient *modbusClient() { return &m_client; }

    bool ready() const override;
    void readRawBulk(std::span<Parameter *const> params, int groupId, IoCollector *collector,
                     Zel::IoFlags flags) override;
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;
    AutoPoller *autoPoller() const override;

private:
    ModbusTcpClient m_client;
    ModbusNode m_node;
};

} // namespace zel

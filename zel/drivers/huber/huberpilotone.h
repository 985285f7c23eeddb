#pragma once

#include "zel/core/control/controller.h"
#include "zel/core/devices/simpledevice.h"
#include "zel/drivers/lineclient.h"

#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zel {

// The register encodings of the PilotOne variables, shared by every PilotOne device: type 14
// temperatures (hundredths of a degree, -151.11..504.24 °C with the controller's own split of
// the 16-bit range), type 10 booleans and type 6 unsigned words. The register type of a
// parameter is that of its row in huberPilotOneTable (the parameter's paramId). Stateless.
class PilotOneModbusConverter
{
public:
    static const PilotOneModbusConverter &instance();

    int registerType(const Parameter *parameter) const;
    int registerCount(const Parameter *) const { return 1; }
    QVariant decode(const Parameter *parameter, quint16 reg) const;
    // False, with the reason in `error`, for a value that is not a finite number (types 14
    // and 6); in range values are clamped to what the controller takes.
    bool encode(const Parameter *parameter, const QVariant &value, quint16 *reg,
                QString *error) const;

    static QVariant decode(int registerType, quint16 reg);
    static bool encode(int registerType, const QVariant &value, quint16 *reg, QString *error);
};

// A Huber thermostat with the PilotOne controller: five parameters mapped one to one onto
// PilotOne variables (huberPilotOneTable; the writable ones are polled once, until they hold a
// value), and a Controller (setpoint SETPOINT, input INTERNAL_TEMPERATURE) that mirrors
// TEMPERATURE_CONTROL: the thermostat switching its control on or off moves the controller to
// Setpoint or Idle, and the controller's state is written back to the thermostat at once. The
// transport is the subclass's. Lives in the device tree, owns its parameters and controller;
// GUI thread only.
class HuberPilotOne : public SimpleDevice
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
    bool m_updating = false;
};

// A PilotOne reached with PB commands over a LineClient (JSON key "pbClient"): "{Mvv****"
// reads variable vv, "{MvvXXXX" writes it, the reply's last four characters carry the value,
// all in uppercase hexadecimal. Ready while the client is connected.
class HuberPilotOneSerial : public HuberPilotOne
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

    bool ready() const override;
    void readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;
    AutoPoller *autoPoller() const override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

private:
    LineClient m_client;
};

} // namespace zel

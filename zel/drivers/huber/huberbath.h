#pragma once

#include "zel_drivers_export.h"

#include "zel/core/control/controller.h"
#include "zel/drivers/huber/hubercontrollink.h"
#include "zel/core/devices/device.h"
#include "zel/core/io/bulkiotrait.h"
#include "zel/drivers/net/messageclient.h"
#include "zel/drivers/net/ownedclientdevice.h"

#include <QByteArray>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace zel {

// One 16-byte "G" frame to a Huber bath and the 24-byte status frame that answers it.
class ZEL_DRIVERS_EXPORT HuberMessage : public Message
{
public:
    ~HuberMessage() override;

    QByteArray request;
    QByteArray reply;
};

// The request engine of a HuberBath: requests go out as they are; every 24 bytes that start
// with "[" and carry "G" at offset 4 answer the oldest request in flight. Owned by its bath;
// GUI thread only.
class ZEL_DRIVERS_EXPORT HuberProtocol : public MessageClient
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")

public:
    static constexpr int ReplySize = 24;

    Q_INVOKABLE HuberProtocol(QObject *parent, zel::Context *context);
    ~HuberProtocol() override;

protected:
    Message *parseBuffer(QByteArray &buffer, MessageQueue &inflight) override;
    QByteArray encodeMessage(const Message *message) override;
};

// The two uppercase hexadecimal digits that close a frame: the sum of its first 13 bytes,
// modulo 256.
ZEL_DRIVERS_EXPORT QByteArray huberChecksum(const QByteArray &frame);

// A Huber thermostatic bath on its "G" frame: one status request reads all four parameters
// (controlMode, setpoint, temperature, temperatureExternal, in that order, sorted by name);
// writes switch the temperature control or set the setpoint. Temperatures travel as signed
// 16-bit counts of 1/temperatureScale degree. The bath's control state and the Controller
// (setpoint: `setpoint`, input: `temperature`) follow each other. Owns its HuberProtocol (JSON
// key "protocol"), its parameters and its controller; ready while the protocol is connected.
// Lives in the device tree; GUI thread only.
class ZEL_DRIVERS_EXPORT HuberBath : public OwnedClientDevice<Device>, public BulkIoTrait
{
    Q_OBJECT
    Q_INTERFACES(zel::BulkIoTrait)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")
    Q_PROPERTY(zel::MessageClient *protocol READ protocol CONSTANT)
    Q_PROPERTY(zel::Controller *controller READ controller CONSTANT)

public:
    enum ParameterId { ControlMode, SetpointId, Temperature, TemperatureExternal };

    Q_INVOKABLE HuberBath(QObject *parent, zel::Context *context);
    ~HuberBath() override;

    MessageClient *protocol() { return &m_protocol; }
    Controller *controller() { return &m_controller; }
    int temperatureScale() const { return m_temperatureScale; }

    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;
    Parameter *parm(const QString &key, bool create) override;
    using Device::parm;
    QStringList parmKeys() const override;

    void readRawBulk(std::span<Parameter *const> params, int groupId, IoCollector *collector,
                     Zel::IoFlags flags) override;

    // "[M01G0D", the control character, "*", the setpoint field, the checksum and CR.
    static QByteArray frame(char control, const QByteArray &setpoint);
    static QByteArray statusRequest() { return frame('*', "****"); }

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

protected:
    HuberBath(QObject *parent, Context *context, int temperatureScale);

private slots:
    void controlModeChanged();
    void stateChangedHandler();

private:
    // Stores the status frame; false with the reason when a field is not hexadecimal.
    bool applyStatus(const QByteArray &reply, QString *error);

    Controller m_controller;
    std::array<Parameter *, 4> m_parameters {};
    HuberProtocol m_protocol;
    HuberControlLink m_controlLink;
    const int m_temperatureScale;
};

// A HuberBath whose temperature fields count hundredths of a degree.
class ZEL_DRIVERS_EXPORT HuberBath2 : public HuberBath
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")

public:
    Q_INVOKABLE HuberBath2(QObject *parent, zel::Context *context);
    ~HuberBath2() override;
};

} // namespace zel

#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/simpledevice.h"
#include "zel/drivers/net/messageclient.h"
#include "zel/serialize/jsonserializable.h"

#include <QByteArray>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zel {

// One 11-byte request frame on a Meinsberg bus and the 11-byte frame that answers it.
class ZEL_DRIVERS_EXPORT MeinsbergMessage : public Message
{
public:
    ~MeinsbergMessage() override;

    // "Command: 28 01 …, Response: 28 01 …" in lowercase hexadecimal.
    QString toString() const override;

    QByteArray request;
    QByteArray reply;
};

// The XOR of the eight bytes at offsets 1 to 8 of a frame.
ZEL_DRIVERS_EXPORT quint8 meinsbergChecksum(const QByteArray &frame);

// A Meinsberg bus that several sensors share: 11-byte frames between "(" and ")" with an XOR
// checksum. A frame answers the oldest request in flight when it carries that request's unit
// address and command; any other frame empties the receive buffer and leaves the request in
// flight. Registered by object name in its Context's NameRegistry, so that sensors find it by
// name. An object of the device tree in its own right; GUI thread only.
class ZEL_DRIVERS_EXPORT MeinsbergProtocol : public MessageClient
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")

public:
    static constexpr int FrameSize = 11;

    Q_INVOKABLE MeinsbergProtocol(QObject *parent, zel::Context *context);
    ~MeinsbergProtocol() override;

protected:
    Message *parseBuffer(QByteArray &buffer, MessageQueue &inflight) override;
    QByteArray encodeMessage(const Message *message) override;
};

// A sensor's place on a Meinsberg bus: the bus (not owned; JSON "meinsbergProtocol", the bus's
// id in the document) and the unit address (`node`, its low byte on the wire). `connected`
// follows the bus's. Held by its sensor; GUI thread only.
class ZEL_DRIVERS_EXPORT MeinsbergConnection : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    Q_PROPERTY(zel::MeinsbergProtocol *bus READ bus WRITE setBus NOTIFY busChanged)
    Q_PROPERTY(int node READ node WRITE setNode NOTIFY nodeChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)

public:
    Q_INVOKABLE explicit MeinsbergConnection(QObject *parent = nullptr);
    ~MeinsbergConnection() override;

    // Null also while the bus is being destroyed.
    MeinsbergProtocol *bus() const { return qobject_cast<MeinsbergProtocol *>(m_bus.data()); }
    void setBus(MeinsbergProtocol *bus);
    int node() const { return m_node; }
    void setNode(int node);
    bool connected() const { return m_bus && m_bus->connected(); }

    // Hands the message to the bus; without one it fails at once.
    void send(Message *message);

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void busChanged();
    void nodeChanged();
    void connectedChanged();

private:
    // As a client: a bus tells its last state changes from the client's destructor.
    QPointer<MessageClient> m_bus;
    QMetaObject::Connection m_forward;
    QMetaObject::Connection m_gone;
    int m_node = 1;
};

// A Meinsberg measuring sensor on a shared bus: the read-only parameters measurement and
// temperature (4-byte floats) and deviceType (one byte, read once after each connect). A
// parameter's id holds its request: command (bits 24-31), value width (16-23) and index (8-15).
// With `ignoreIoErrors` (the default) a failed read counts as a success that leaves the value
// as it was. Polled by the bus's AutoPoller; ready while its bus is connected. Lives in the
// device tree; owns its parameters and connection, not the bus. GUI thread only.
class ZEL_DRIVERS_EXPORT MeinsbergSensor : public SimpleDevice
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")
    Q_PROPERTY(bool ignoreIoErrors READ ignoreIoErrors WRITE setIgnoreIoErrors NOTIFY
                   ignoreIoErrorsChanged)
    Q_PROPERTY(zel::Parameter *measurement READ measurement CONSTANT)
    Q_PROPERTY(zel::Parameter *temperature READ temperature CONSTANT)
    Q_PROPERTY(zel::MeinsbergConnection *connection READ connection CONSTANT)

public:
    Q_INVOKABLE MeinsbergSensor(QObject *parent, zel::Context *context);
    ~MeinsbergSensor() override;

    bool ignoreIoErrors() const { return m_ignoreIoErrors; }
    void setIgnoreIoErrors(bool ignore);
    Parameter *measurement() const { return m_measurement; }
    Parameter *temperature() const { return m_temperature; }
    Parameter *deviceType() const { return m_deviceType; }
    MeinsbergConnection *connection() { return &m_connection; }

    bool ready() const override;
    void readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;
    AutoPoller *autoPoller() const override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void ignoreIoErrorsChanged();

private:
    bool m_ignoreIoErrors = true;
    // Requests of this sensor still on the bus.
    QList<MeinsbergMessage *> m_pending;
    bool m_removing = false;
    Parameter *m_measurement;
    Parameter *m_temperature;
    Parameter *m_deviceType;
    MeinsbergConnection m_connection;
};

} // namespace zel

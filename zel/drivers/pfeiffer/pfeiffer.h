#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/device.h"
#include "zel/drivers/net/messageclient.h"
#include "zel/drivers/net/ownedclientdevice.h"

#include <QByteArray>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace zel {

// One telegram to a Pfeiffer pumping station (checksum and CR included) and the telegram that
// answers it.
class ZEL_DRIVERS_EXPORT PfeifferMessage : public Message
{
public:
    ~PfeifferMessage() override;

    QString toString() const override;

    QByteArray telegram;
    QByteArray reply;
};

// The request engine of a PfeifferPump: telegrams go out as they are; a reply is the next
// n + 14 bytes, n being its data length. A reply is accepted only when it ends in CR, its
// checksum is right, it names the parameter asked for and it carries no error word ("NO_DEF",
// "_RANGE", "_LOGIC"); otherwise the request fails. Owned by its pump; GUI thread only.
class ZEL_DRIVERS_EXPORT PfeifferProtocol : public MessageClient
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")

public:
    Q_INVOKABLE PfeifferProtocol(QObject *parent, zel::Context *context);
    ~PfeifferProtocol() override;

protected:
    Message *parseBuffer(QByteArray &buffer, MessageQueue &inflight) override;
    QByteArray encodeMessage(const Message *message) override;
};

// The three decimal digits that close a telegram: the sum of its bytes before the checksum
// field, modulo 256. `telegram` ends with the checksum field and CR (at least four bytes).
ZEL_DRIVERS_EXPORT QByteArray pfeifferChecksum(const QByteArray &telegram);

// A Pfeiffer Vacuum turbo pumping station on the Pfeiffer telegram protocol, at address 001:
// nine parameters, sorted by name, each one parameter number of the pump (its paramId). The
// switches (standby 2, pumpingStation 10, enableVenting 12, turboMotor 23) and the gas mode
// (27) are writable; speed, temperature, hours and error code are read only. Owns its
// PfeifferProtocol (JSON key "protocol") and its parameters; ready while the protocol is
// connected. Lives in the device tree; GUI thread only.
class ZEL_DRIVERS_EXPORT PfeifferPump : public OwnedClientDevice<Device>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")
    Q_PROPERTY(zel::MessageClient *protocol READ protocol CONSTANT)

public:
    static constexpr int ParameterCount = 9;

    Q_INVOKABLE PfeifferPump(QObject *parent, zel::Context *context);
    ~PfeifferPump() override;

    MessageClient *protocol() { return &m_client; }

    void readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;
    Parameter *parm(const QString &key, bool create) override;
    using Device::parm;
    QStringList parmKeys() const override;

private:
    std::array<Parameter *, ParameterCount> m_parameters {};
    PfeifferProtocol m_client;
};

} // namespace zel

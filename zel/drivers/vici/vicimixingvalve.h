#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/device.h"
#include "zel/drivers/net/messageclient.h"
#include "zel/drivers/net/ownedclientdevice.h"

#include <QByteArray>
#include <QtQml/qqmlregistration.h>

namespace zel {

// One request to a VICI valve actuator (its line ends included) and the five bytes of the
// position report that answers it.
class ZEL_DRIVERS_EXPORT ViciMessage : public Message
{
public:
    ~ViciMessage() override;

    QString toString() const override;

    QByteArray request;
    QByteArray reply;
};

// The request engine of a ViciMixingValve: requests go out as they are; every six bytes whose
// second and third are "CP" answer the oldest request in flight. Owned by its valve; GUI
// thread only.
class ZEL_DRIVERS_EXPORT ViciProtocol : public MessageClient
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")

public:
    static constexpr int ReplySize = 6;

    Q_INVOKABLE ViciProtocol(QObject *parent, zel::Context *context);
    ~ViciProtocol() override;

protected:
    Message *parseBuffer(QByteArray &buffer, MessageQueue &inflight) override;
    QByteArray encodeMessage(const Message *message) override;
};

// The actuator of a VICI mixing valve (device id 1): one parameter, "position" (0..99).
// Reading asks "1CP"; writing sends "1GOn" and "1CP" in one request and succeeds only when
// the actuator then reports position n. Owns its ViciProtocol (JSON key "protocol"); ready
// while it is connected. Lives in the device tree; GUI thread only.
class ZEL_DRIVERS_EXPORT ViciMixingValve : public OwnedClientDevice<Device>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")
    Q_PROPERTY(zel::MessageClient *protocol READ protocol CONSTANT)

public:
    Q_INVOKABLE ViciMixingValve(QObject *parent, zel::Context *context);
    ~ViciMixingValve() override;

    MessageClient *protocol() { return &m_protocol; }
    Parameter *position() const { return m_position; }

    void readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;
    Parameter *parm(const QString &key, bool create) override;
    using Device::parm;
    QStringList parmKeys() const override;

private:
    Parameter *m_position;
    ViciProtocol m_protocol;
};

} // namespace zel

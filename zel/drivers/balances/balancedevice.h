#pragma once

#include "zel/core/devices/simpledevice.h"
#include "zel/drivers/net/ownedclient.h"

#include <QLatin1StringView>
#include <QtQml/qqmlregistration.h>

namespace zel {

// A balance that reports one read-only weight, the parameter "measurement", over a message
// client of its own: ready while the client is connected, polled by the client's AutoPoller,
// and stored with the client's JSON under the key its driver names. The drivers build their
// requests and decode their replies. Lives in the device tree; GUI thread only.
class BalanceDevice : public SimpleDevice
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")
    Q_PROPERTY(zel::Parameter *measurement READ measurement CONSTANT)

public:
    ~BalanceDevice() override;

    Parameter *measurement() const { return m_measurement; }

    bool ready() const override;
    AutoPoller *autoPoller() const override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

protected:
    BalanceDevice(QObject *parent, Context *context);

    // Called once by the driver's constructor, when its client exists.
    void attachClient(MessageClient *client, QLatin1StringView jsonKey);

private:
    Parameter *m_measurement;
    OwnedClient m_client;
};

} // namespace zel

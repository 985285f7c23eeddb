#pragma once

#include "zel/drivers/net/ownedclient.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>

namespace zel {

// The Device overrides of a driver that owns one message client, written once: ready while the
// client is connected, polled by the client's AutoPoller, and stored with the client's JSON
// under the key its driver names (fromJson fills the existing client in place). `Base` is the
// device class the driver builds on (Device, SimpleDevice, or a driver's own base); the driver
// keeps its protocol (parameters, requests and replies) and calls attachClient() once from its
// constructor, when its client exists. A driver whose readiness comes from elsewhere attaches
// with OwnedClient::JsonOnly and overrides ready() and autoPoller(). GUI thread only.
template<typename Base>
class OwnedClientDevice : public Base
{
public:
    bool ready() const override { return m_owned.connected(); }
    AutoPoller *autoPoller() const override { return m_owned.autoPoller(); }

    QJsonValue toJson(JsonContext *context) override
    {
        QJsonObject json = Base::toJson(context).toObject();
        m_owned.toJson(json, context);
        return json;
    }

    void fromJson(const QJsonValue &json, JsonContext *context) override
    {
        Base::fromJson(json, context);
        m_owned.fromJson(json, context);
    }

protected:
    using Base::Base;

    void attachClient(MessageClient *client, QLatin1StringView jsonKey,
                      OwnedClient::Readiness readiness = OwnedClient::ForwardReady)
    {
        m_owned.attach(this, client, jsonKey, readiness);
    }

    MessageClient *ownedClient() const { return m_owned.client(); }

private:
    OwnedClient m_owned;
};

} // namespace zel

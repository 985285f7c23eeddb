/*
 * Ties a driver to the client it holds: attach() keeps a plain pointer and the JSON key, and the
 * other methods forward to that client. Before attach() the helper reports no connection and no
 * poller.
 */
#include "zel/drivers/net/ownedclient.h"

#include "zel/core/devices/device.h"
#include "zel/drivers/net/messageclient.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>

namespace zel {

OwnedClient::OwnedClient(Device *device, MessageClient *client, QLatin1StringView jsonKey,
                         Readiness readiness)
{
    attach(device, client, jsonKey, readiness);
}

void OwnedClient::attach(Device *device, MessageClient *client, QLatin1StringView jsonKey,
                         Readiness readiness)
{
    m_client = client;
    m_key = jsonKey;
    // Nothing disconnects this link, so a second attach() with the same pair would emit
    // readyChanged twice per change.
    if (readiness == ForwardReady)
        QObject::connect(client, &MessageClient::connectedChanged, device, &Device::readyChanged);
}

bool OwnedClient::connected() const
{
    return m_client && m_client->connected();
}

AutoPoller *OwnedClient::autoPoller() const
{
    return m_client ? m_client->autoPoller() : nullptr;
}

void OwnedClient::toJson(QJsonObject &json, JsonContext *context) const
{
    json.insert(m_key, context->toJson(m_client));
}

void OwnedClient::fromJson(const QJsonValue &json, JsonContext *context) const
{
    const QJsonValue client = json.toObject().value(m_key);
    // A missing key or a non-object value leaves the client untouched.
    if (client.isObject())
        context->fromJson(m_client, client);
}

} // namespace zel

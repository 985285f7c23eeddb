/*
 * Gives a balance its single read-only parameter and ties its readiness, polling and stored
 * settings to a message client. The client is handed in through attachClient() after construction,
 * and the other methods use it without a null check, so attaching must come first.
 */
#include "zel/drivers/balancedevice.h"

#include "zel/core/param/parameter.h"
#include "zel/drivers/messageclient.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>

namespace zel {

BalanceDevice::BalanceDevice(QObject *parent, Context *context)
    : SimpleDevice(parent, context)
    , m_measurement(new Parameter(this, 0, 0, QStringLiteral("measurement")))
{
    m_parameters.insert(m_measurement->objectName(), m_measurement);
    m_measurement->setWritable(false);
}

BalanceDevice::~BalanceDevice() = default;

void BalanceDevice::attachClient(MessageClient *client, QLatin1StringView jsonKey)
{
    m_client = client;
    m_clientKey = jsonKey;
    connect(client, &MessageClient::connectedChanged, this, &Device::readyChanged);
}

bool BalanceDevice::ready() const
{
    return m_client->connected();
}

AutoPoller *BalanceDevice::autoPoller() const
{
    return m_client->autoPoller();
}

QJsonValue BalanceDevice::toJson(JsonContext *context)
{
    // The device's own JSON comes first; the client's is then added under the attached key.
    QJsonObject json = Device::toJson(context).toObject();
    json.insert(m_clientKey, context->toJson(m_client));
    return json;
}

void BalanceDevice::fromJson(const QJsonValue &json, JsonContext *context)
{
    Device::fromJson(json, context);
    const QJsonValue client = json.toObject().value(m_clientKey);
    // When the entry is missing or not an object, the client keeps its present settings.
    if (client.isObject())
        context->fromJson(m_client, client);
}

} // namespace zel

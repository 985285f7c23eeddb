#include "zel/drivers/balances/balancedevice.h"

#include "zel/core/param/parameter.h"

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
    m_client.attach(this, client, jsonKey);
}

bool BalanceDevice::ready() const
{
    return m_client.connected();
}

AutoPoller *BalanceDevice::autoPoller() const
{
    return m_client.autoPoller();
}

QJsonValue BalanceDevice::toJson(JsonContext *context)
{
    QJsonObject json = Device::toJson(context).toObject();
    m_client.toJson(json, context);
    return json;
}

void BalanceDevice::fromJson(const QJsonValue &json, JsonContext *context)
{
    Device::fromJson(json, context);
    m_client.fromJson(json, context);
}

} // namespace zel

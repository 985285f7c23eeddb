#pragma once

#include "zel_drivers_export.h"

#include <QLatin1StringView>

QT_BEGIN_NAMESPACE
class QJsonObject;
class QJsonValue;
QT_END_NAMESPACE

namespace zel {

class AutoPoller;
class Device;
class JsonContext;
class MessageClient;

// The message client that a driver holds by value: the driver is ready while the client is
// connected (the client's connectedChanged is the driver's readyChanged), is polled by the
// client's AutoPoller, and keeps the client's JSON under one key of its own object. Reading
// fills the existing client in place; it is never replaced. A driver whose readiness comes from
// elsewhere (a Modbus node) uses only the JSON half. Owned by the driver; GUI thread only.
class ZEL_DRIVERS_EXPORT OwnedClient
{
public:
    enum Readiness { ForwardReady, JsonOnly };

    OwnedClient() = default;
    OwnedClient(Device *device, MessageClient *client, QLatin1StringView jsonKey,
                Readiness readiness = ForwardReady);

    // For a driver whose client is constructed after the helper (a base class's member).
    void attach(Device *device, MessageClient *client, QLatin1StringView jsonKey,
                Readiness readiness = ForwardReady);

    MessageClient *client() const { return m_client; }
    bool connected() const;
    AutoPoller *autoPoller() const;

    void toJson(QJsonObject &json, JsonContext *context) const;
    void fromJson(const QJsonValue &json, JsonContext *context) const;

private:
    MessageClient *m_client = nullptr;
    QLatin1StringView m_key;
};

} // namespace zel

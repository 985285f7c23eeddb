#pragma once

#include "zel/drivers/net/networkserver.h"
#include "zel/serialize/jsonserializable.h"

#include <QTcpServer>

namespace zel {

// A network server on a TCP port of every interface (IPv4 and IPv6). It listens once `port`
// has been set (the property or JSON); `port` reads the port actually listened on, so it is 0
// while nothing listens (also after a failed listen). Each accepted socket is announced and
// lives until its peer disconnects; it is then deleted on a later pass, so requests that still
// refer to it see it gone. GUI thread only.
class TcpNetworkServer : public NetworkServer, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    Q_PROPERTY(int port READ port WRITE setPort NOTIFY portChanged)

public:
    Q_INVOKABLE explicit TcpNetworkServer(QObject *parent = nullptr);
    ~TcpNetworkServer() override;

    int port() const { return m_server.serverPort(); }
    // Listens on the new port (closing the old listener first), unless already listening there;
    // emits portChanged also when listening fails.
    void setPort(int port);

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void portChanged();

private slots:
    void newConnectionHandler();
    void disconnected();

private:
    QTcpServer m_server;
};

} // namespace zel

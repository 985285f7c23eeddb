#pragma once

#include "zel_drivers_export.h"

#include "zel/drivers/net/networkserver.h"
#include "zel/net/netallowlist.h"
#include "zel/serialize/jsonserializable.h"

#include <QStringList>
#include <QTcpServer>

namespace zel {

// A network server on a TCP port. It listens once `port` has been set (the property or JSON);
// `port` reads the port actually listened on, so it is 0 while nothing listens (also after a
// failed listen). Each accepted socket is announced and lives until its peer disconnects; it
// is then deleted on a later pass, so requests that still refer to it see it gone.
//
// Who may connect: `allowedClients` lists the client networks admitted, as addresses
// ("192.168.1.20", "::1") or CIDR ranges ("10.0.0.0/8"); by default this computer only
// ("127.0.0.0/8", "::1"). A peer outside the list is closed at once, with a warning naming its
// address. To admit a PLC, add its address (or its network) to the list. While every allowed
// network is loopback the server listens on the loopback addresses only (127.0.0.1 and ::1),
// otherwise on every interface. At most `maxConnections` (32) clients are served at once; the
// next one is closed with a warning. GUI thread only.
class ZEL_DRIVERS_EXPORT TcpNetworkServer : public NetworkServer, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    Q_PROPERTY(int port READ port WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(QStringList allowedClients READ allowedClients WRITE setAllowedClients NOTIFY
                   allowedClientsChanged)
    Q_PROPERTY(int maxConnections READ maxConnections WRITE setMaxConnections NOTIFY
                   maxConnectionsChanged)

public:
    static constexpr int DefaultMaxConnections = 32;

    Q_INVOKABLE explicit TcpNetworkServer(QObject *parent = nullptr);
    ~TcpNetworkServer() override;

    int port() const { return m_server.serverPort(); }
    // Listens on the new port (closing the old listener first), unless already listening there;
    // emits portChanged also when listening fails.
    void setPort(int port);
    QStringList allowedClients() const { return m_allowedClients; }
    // Entries that are neither an address nor a range are left out, with a warning. A change
    // that moves the listen addresses reopens the listener on the same port.
    void setAllowedClients(const QStringList &entries);
    int maxConnections() const { return m_maxConnections; }
    void setMaxConnections(int count);
    // The addresses listened on (empty while nothing listens).
    QList<QHostAddress> listenAddresses() const;
    int connectionCount() const { return m_connections; }

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void portChanged();
    void allowedClientsChanged();
    void maxConnectionsChanged();

private slots:
    void newConnectionHandler();
    void disconnected();

private:
    bool listen(int port);
    void close();

    QTcpServer m_server;
    // The IPv6 loopback listener, beside the IPv4 one, while only loopback peers are allowed.
    QTcpServer m_loopback6;
    QStringList m_allowedClients;
    NetAllowList m_allowList;
    int m_maxConnections = DefaultMaxConnections;
    int m_connections = 0;
};

} // namespace zel

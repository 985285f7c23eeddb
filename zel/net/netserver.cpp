#include "zel/net/netserver.h"

#include "zel/net/logging.h"
#include "zel/net/net.h"
#include "zel/net/netserverconn.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace zel {

NetServer::NetServer(Net *net)
    : QObject(net)
    , m_net(net)
    , m_tcpServer(new QTcpServer(this))
{
    connect(m_tcpServer, &QTcpServer::newConnection, this, &NetServer::newConnection);
}

NetServer::~NetServer()
{
    // The listening server owns the accepted sockets, which own their connections: they go
    // while the list they are taken out of still exists.
    delete m_tcpServer;
}

bool NetServer::listen(quint16 port)
{
    return m_tcpServer->listen(QHostAddress::Any, port);
}

QString NetServer::errorString() const
{
    return m_tcpServer->errorString();
}

void NetServer::close()
{
    m_tcpServer->close();
    const QList<NetServerConn *> connections = m_connections;
    for (NetServerConn *connection : connections)
        connection->close();
}

void NetServer::newConnection()
{
    while (QTcpSocket *socket = m_tcpServer->nextPendingConnection()) {
        const QHostAddress peer = socket->peerAddress();
        if (!m_net->isPeerAllowed(peer)) {
            qCWarning(lcNet).noquote()
                    << "[net] refused peer" << NetAllowList::plainAddress(peer).toString();
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *connection = new NetServerConn(socket, m_net);
        connect(connection, &QObject::destroyed, this, &NetServer::connDestroyed);
        m_connections.append(connection);
    }
}

void NetServer::connDestroyed(QObject *object)
{
    // The connection is past its own destructor here: compare addresses only.
    m_connections.removeIf(
            [object](NetServerConn *connection) { return static_cast<QObject *>(connection) == object; });
}

} // namespace zel

/*
 * Listens on the given addresses and turns each admitted TCP peer into a NetServerConn. listen()
 * sets the servers up, their newConnection signal leads to the address and limit checks, and a
 * single look at the first byte then settles whether the peer speaks the transport in m_tls.
 * m_connections and m_peers are parallel lists: they grow together on acceptance and shrink
 * together in connDestroyed(), and both limits are counted from them. Deleting a listening server
 * takes its accepted sockets and their connections with it.
 */
#include "zel/net/netserver.h"

#include "zel/net/directsend.h"
#include "zel/net/logging.h"
#include "zel/net/net.h"
#include "zel/net/netserverconn.h"
#include "zel/net/nettls.h"

#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

#include <algorithm>
#include <utility>

namespace zel {

NetServer::NetServer(Net *net)
    : QObject(net)
    , m_net(net)
{
}

NetServer::~NetServer()
{
    // The listening servers own the accepted sockets, which own their connections: they go
    // while the list they are taken out of still exists.
    qDeleteAll(std::exchange(m_tcpServers, {}));
}

// Can be called again: the servers of an earlier call go first, and with them the peers accepted
// through them.
bool NetServer::listen(const QList<QHostAddress> &addresses, quint16 port,
                       const std::optional<QSslConfiguration> &tls)
{
    qDeleteAll(std::exchange(m_tcpServers, {}));
    m_errorString.clear();
    // Set only once the old sockets are gone, so m_tls describes the transport of each accepted
    // socket; watchFirstByte() relies on that for its cast.
    m_tls = tls.has_value();
    for (const QHostAddress &address : addresses) {
        QTcpServer *tcpServer = nullptr;
        if (tls) {
            auto *tlsServer = new NetTlsListener(this);
            tlsServer->setSslConfiguration(*tls);
            tcpServer = tlsServer;
        } else {
            tcpServer = new QTcpServer(this);
        }
        // With port 0 the first address picks the port, the others take the same one.
        if (!tcpServer->listen(address, m_tcpServers.isEmpty() ? port : serverPort())) {
            // Holds the latest failure while the loop goes on, and is cleared below when at least
            // one address listens.
            m_errorString = tcpServer->errorString();
            if (addresses.size() > 1) {
                qCWarning(lcNet).noquote() << "[net] cannot listen on" << address.toString()
                                           << ":" << m_errorString;
            }
            delete tcpServer;
            continue;
        }
        connect(tcpServer, &QTcpServer::newConnection, this,
                [this, tcpServer] { newConnection(tcpServer); });
        // Only a server that listens enters the list. With port 0 and two addresses, the first may
        // get port 50123; the list is then no longer empty, so the second asks for 50123 too. Had
        // the first failed, the second would pick.
        m_tcpServers.append(tcpServer);
    }
    if (!m_tcpServers.isEmpty()) {
        m_errorString.clear();
        qCInfo(lcNet).noquote() << "[net] listening on" << listenText()
                                << (m_tls ? "(TLS)" : "(plain TCP)");
    }
    return !m_tcpServers.isEmpty();
}

quint16 NetServer::serverPort() const
{
    return m_tcpServers.isEmpty() ? 0 : m_tcpServers.constFirst()->serverPort();
}

QList<QHostAddress> NetServer::addresses() const
{
    QList<QHostAddress> result;
    for (const QTcpServer *tcpServer : m_tcpServers)
        result.append(tcpServer->serverAddress());
    return result;
}

QString NetServer::listenText() const
{
    QStringList texts;
    for (const QTcpServer *tcpServer : m_tcpServers) {
        const QHostAddress address = tcpServer->serverAddress();
        const QString host = address == QHostAddress::Any ? QStringLiteral("*")
                : address.protocol() == QAbstractSocket::IPv6Protocol
                ? QStringLiteral("[%1]").arg(address.toString())
                : address.toString();
        texts.append(QStringLiteral("%1:%2").arg(host).arg(tcpServer->serverPort()));
    }
    return texts.join(QLatin1Char(' '));
}

// The servers stop listening but stay in m_tcpServers, because they still own the accepted
// sockets; listen() or the destructor deletes them.
void NetServer::close()
{
    for (QTcpServer *tcpServer : std::as_const(m_tcpServers))
        tcpServer->close();
    // A copy, since connDestroyed() takes entries out of m_connections when a connection goes,
    // which would upset a loop over the list itself.
    const QList<NetServerConn *> connections = m_connections;
    for (NetServerConn *connection : connections)
        connection->close();
}

void NetServer::newConnection(QTcpServer *tcpServer)
{
    while (QTcpSocket *socket = tcpServer->nextPendingConnection()) {
        const QHostAddress peer = socket->peerAddress();
        if (!m_net->isPeerAllowed(peer)) {
            const QString address = NetAllowList::plainAddress(peer).toString();
            QString more;
            if (m_net->logLimit().admit(address, NetLogLimit::RefusedPeer, &more))
                qCWarning(lcNet).noquote().nospace() << "[net] refused peer " << address << more;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const QString address = NetAllowList::plainAddress(peer).toString();
        // Counts the entries already open, without the new one. With a per-peer limit of 4, a peer
        // with 3 entries gets its fourth connection, and a fifth is refused.
        const qsizetype fromPeer = std::count(m_peers.cbegin(), m_peers.cend(), address);
        if (fromPeer >= m_net->maxConnectionsPerPeer()
            || m_connections.size() >= m_net->maxConnections()) {
            QString more;
            if (m_net->logLimit().admit(address, NetLogLimit::TooManyConnections, &more)) {
                const bool ownLimit = fromPeer >= m_net->maxConnectionsPerPeer();
                qCWarning(lcNet).noquote().nospace()
                        << "[net] refused peer " << address << ": "
                        << (ownLimit ? m_net->maxConnectionsPerPeer() : m_net->maxConnections())
                        << (ownLimit ? " connections from it already open"
                                     : " connections already open")
                        << more;
            }
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Before the connection connects its own reader, so that it runs first.
        watchFirstByte(socket);
        auto *connection = new NetServerConn(socket, m_net);
        connect(connection, &QObject::destroyed, this, &NetServer::connDestroyed);
        m_connections.append(connection);
        m_peers.append(address);
    }
}

void NetServer::watchFirstByte(QTcpSocket *socket)
{
    // The handler has to disconnect itself, but its handle exists only after connect() returns; so
    // the lambda captures a shared pointer that the assignment fills afterwards.
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = connect(socket, &QTcpSocket::readyRead, this, [this, socket, watch] {
        // Peeking leaves the byte in the socket for the handshake or the connection's own reader.
        // When there is nothing to peek, the watch stays for the next readyRead.
        char first = 0;
        if (socket->peek(&first, 1) != 1)
            return;
        disconnect(*watch);
        const bool handshake = first == NetTls::HandshakeRecord;
        if (m_tls && handshake) {
            static_cast<QSslSocket *>(socket)->startServerEncryption();
            return;
        }
        if (!m_tls && !handshake)
            return;
        refuseTransport(socket, NetAllowList::plainAddress(socket->peerAddress()).toString());
    });
}

void NetServer::refuseTransport(QTcpSocket *socket, const QString &address)
{
    QString more;
    if (m_net->logLimit().admit(address, NetLogLimit::WrongTransport, &more)) {
        qCWarning(lcNet).noquote().nospace()
                << "[net] refused peer " << address
                << (m_tls ? ": it speaks plain TCP, this server takes TLS only"
                          : ": it opens TLS, this server runs plain TCP")
                << more;
    }
    // What it sent is never read; the line goes straight to the kernel, so that closing at once
    // does not drop it.
    socket->readAll();
    // Only a peer that began in plain text can read this line; one that opened TLS is closed
    // without an answer. The line feed at the end completes the line for the peer's reader.
    if (m_tls) {
        static const QByteArray line = R"({"@c":"tls_required","reason":"This server takes )"
                                       R"(TLS connections only; connect with a station of the )"
                                       R"(same version"})" "\n";
        sendWhileUnbuffered(socket, line.constData(), line.size());
    }
    // The watch was set up before the connection existed and could not capture it, so the
    // connection is looked up here as the socket's direct child.
    if (auto *connection = socket->findChild<NetServerConn *>(QString(), Qt::FindDirectChildrenOnly))
        connection->close();
}

void NetServer::connDestroyed(QObject *object)
{
    // The connection is past its own destructor here: compare addresses only.
    const auto it = std::find_if(m_connections.cbegin(), m_connections.cend(),
                                 [object](NetServerConn *connection) {
                                     return static_cast<QObject *>(connection) == object;
                                 });
    if (it == m_connections.cend())
        return;
    // The index is taken before either removal, because removeAt() invalidates the iterator.
    // Removing from one list only would count later connections against the wrong peer.
    const qsizetype index = it - m_connections.cbegin();
    m_connections.removeAt(index);
    m_peers.removeAt(index);
}

} // namespace zel

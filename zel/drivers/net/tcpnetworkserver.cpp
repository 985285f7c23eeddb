/*
 * Accepts TCP clients through one or two listeners and passes each admitted socket on with
 * newConnection. A change of port or of allowed networks goes through close() and listen(), which
 * takes its addresses from the allow list. Both listeners feed one handler, which tests the peer
 * against that list and then against the connection count. The count is shared with
 * disconnected(), which gives the place back and deletes the socket.
 */
#include "zel/drivers/net/tcpnetworkserver.h"

#include "zel/net/plantaccess.h"
#include "zel/serialize/jsontypemapper.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpSocket>

namespace zel {

namespace {
const JsonTypeRegistration<TcpNetworkServer> s_type(QStringLiteral("zel::TcpNetworkServer"));

// Marks a socket that holds a place in m_connections, so that its place is given back once only.
const char *const CountedProperty = "zel_tcpnetworkserver_counted";
} // namespace

// m_allowList is built from m_allowedClients, so the header must keep declaring them in that
// order.
TcpNetworkServer::TcpNetworkServer(QObject *parent)
    : NetworkServer(parent)
    , m_server(this)
    , m_loopback6(this)
    , m_allowedClients(NetAllowList::defaultEntries())
    , m_allowList(m_allowedClients)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TcpNetworkServer::newConnectionHandler);
    connect(&m_loopback6, &QTcpServer::newConnection, this,
            &TcpNetworkServer::newConnectionHandler);
}

TcpNetworkServer::~TcpNetworkServer()
{
    // The accepted sockets are children of the listeners; their last state changes must not
    // reach this half-destroyed server.
    for (QTcpServer *server : { &m_server, &m_loopback6 }) {
        const QList<QTcpSocket *> sockets = server->findChildren<QTcpSocket *>();
        for (QTcpSocket *socket : sockets)
            disconnect(socket, nullptr, this, nullptr);
    }
}

void TcpNetworkServer::setPort(int port)
{
    // Compared with the live port, which is 0 while nothing listens: setting a port again after a
    // failed listen therefore tries again, and setting 0 on an idle server does nothing.
    if (port == m_server.serverPort())
        return;
    close();
    listen(port);
    emit portChanged();
}

bool TcpNetworkServer::listen(int port)
{
    if (!PlantAccess::allowed())
        return false;
    // Checked before the cast to quint16, which would wrap: 66038 would become 502.
    if (port < 0 || port > 0xffff) {
        qWarning() << "zel::TcpNetworkServer::setPort"
                   << "Could not listen on port" << port;
        return false;
    }
    const QList<QHostAddress> addresses = m_allowList.listenAddresses();
    if (!m_server.listen(addresses.first(), quint16(port))) {
        qWarning() << "zel::TcpNetworkServer::setPort"
                   << "Could not listen on port" << port << m_server.serverError()
                   << m_server.errorString();
        return false;
    }
    // The second loopback address on the same port; a machine without IPv6 has only the first.
    if (addresses.size() > 1 && !m_loopback6.listen(addresses.at(1), m_server.serverPort()))
        qInfo() << "zel::TcpNetworkServer::setPort"
                << "Not listening on" << addresses.at(1).toString() << m_loopback6.errorString();
    // Success rests on the first listener alone. The second was given m_server.serverPort() rather
    // than port, so with port 0 both share the number the system picked.
    return true;
}

// Stops listening only: sockets already announced stay connected and counted.
void TcpNetworkServer::close()
{
    m_server.close();
    m_loopback6.close();
}

QList<QHostAddress> TcpNetworkServer::listenAddresses() const
{
    QList<QHostAddress> addresses;
    for (const QTcpServer *server : { &m_server, &m_loopback6 }) {
        if (server->isListening())
            addresses.append(server->serverAddress());
    }
    return addresses;
}

void TcpNetworkServer::setAllowedClients(const QStringList &entries)
{
    if (m_allowedClients == entries)
        return;
    QStringList invalid;
    NetAllowList list(entries, &invalid);
    for (const QString &entry : std::as_const(invalid))
        qWarning().noquote() << "zel::TcpNetworkServer: allowedClients: not an address or range:"
                             << entry;
    const bool move = list.listenAddresses() != m_allowList.listenAddresses();
    // The entries are kept as given, invalid ones included, so the property and the JSON return
    // what was set. Clients already connected are not tested again.
    m_allowedClients = entries;
    m_allowList = list;
    if (move && m_server.isListening()) {
        // Read before close(), after which serverPort() is 0.
        const int port = m_server.serverPort();
        close();
        // A successful reopening leaves the port as it was; after a failure it reads 0, which
        // users must be told.
        if (!listen(port))
            emit portChanged();
    }
    emit allowedClientsChanged();
}

// Lowering the limit closes nobody. With 20 clients open and a limit of 10, newcomers are refused
// until 9 remain; a limit of 0 refuses everyone.
void TcpNetworkServer::setMaxConnections(int count)
{
    if (m_maxConnections == count)
        return;
    m_maxConnections = count;
    emit maxConnectionsChanged();
}

QJsonValue TcpNetworkServer::toJson(JsonContext *)
{
    return QJsonObject { { QStringLiteral("port"), port() },
                         { QStringLiteral("allowedClients"),
                           QJsonArray::fromStringList(m_allowedClients) },
                         { QStringLiteral("maxConnections"), m_maxConnections } };
}

void TcpNetworkServer::fromJson(const QJsonValue &json, JsonContext *)
{
    const QJsonObject object = json.toObject();
    // Without the keys: the defaults, this computer only.
    QStringList entries = NetAllowList::defaultEntries();
    const QJsonValue allowed = object.value(QLatin1String("allowedClients"));
    // An empty array gives an empty list, unlike a missing key, which gives the defaults.
    if (allowed.isArray()) {
        entries.clear();
        for (const QJsonValue &entry : allowed.toArray())
            entries.append(entry.toString());
    }
    setAllowedClients(entries);
    setMaxConnections(object.value(QLatin1String("maxConnections")).toInt(DefaultMaxConnections));
    // The port comes last, so that the listener opens with the new list and limit already in
    // force. Without the key the current port is kept.
    setPort(object.value(QLatin1String("port")).toInt(port()));
}

void TcpNetworkServer::newConnectionHandler()
{
    auto *server = qobject_cast<QTcpServer *>(sender());
    if (!server)
        return;
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        const QString peer = NetAllowList::plainAddress(socket->peerAddress()).toString();
        if (!m_allowList.contains(socket->peerAddress())) {
            qWarning().noquote() << "zel::TcpNetworkServer: connection from" << peer
                                 << "refused: not in allowedClients";
            // Refused before disconnected() is connected, so this socket never touches the count
            // and has to be deleted here.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // With the default of 32, the 32nd client finds 31 counted and is admitted; the 33rd finds
        // 32 and is refused.
        if (m_connections >= m_maxConnections) {
            qWarning().noquote() << "zel::TcpNetworkServer: connection from" << peer
                                 << "refused:" << m_connections
                                 << "connections open (maxConnections)";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Counted, marked and connected before the announcement, so a receiver that closes the
        // socket at once still gives its place back.
        ++m_connections;
        socket->setProperty(CountedProperty, true);
        connect(socket, &QTcpSocket::disconnected, this, &TcpNetworkServer::disconnected);
        emit newConnection(socket);
    }
}

void TcpNetworkServer::disconnected()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket)
        return;
    if (socket->property(CountedProperty).toBool()) {
        // Cleared along with the count, so a repeated signal from the same socket cannot lower it
        // twice.
        socket->setProperty(CountedProperty, false);
        --m_connections;
    }
    // Deleted later because the socket is still inside its own signal.
    socket->deleteLater();
}

} // namespace zel

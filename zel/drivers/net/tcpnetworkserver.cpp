#include "zel/drivers/net/tcpnetworkserver.h"

#include "zel/serialize/jsontypemapper.h"

#include <QDebug>
#include <QJsonObject>
#include <QTcpSocket>

namespace zel {

namespace {
const JsonTypeRegistration<TcpNetworkServer> s_type(QStringLiteral("zel::TcpNetworkServer"));
} // namespace

TcpNetworkServer::TcpNetworkServer(QObject *parent)
    : NetworkServer(parent)
    , m_server(this)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TcpNetworkServer::newConnectionHandler);
}

TcpNetworkServer::~TcpNetworkServer()
{
    // The accepted sockets are children of the listener; their last state changes must not
    // reach this half-destroyed server.
    const QList<QTcpSocket *> sockets = m_server.findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : sockets)
        disconnect(socket, nullptr, this, nullptr);
}

void TcpNetworkServer::setPort(int port)
{
    if (port == m_server.serverPort())
        return;
    m_server.close();
    if (port < 0 || port > 0xffff || !m_server.listen(QHostAddress::Any, quint16(port)))
        qWarning() << "zel::TcpNetworkServer::setPort"
                   << "Could not listen on port" << port << m_server.serverError()
                   << m_server.errorString();
    emit portChanged();
}

QJsonValue TcpNetworkServer::toJson(JsonContext *)
{
    return QJsonObject { { QStringLiteral("port"), port() } };
}

void TcpNetworkServer::fromJson(const QJsonValue &json, JsonContext *)
{
    setPort(json.toObject().value(QLatin1String("port")).toInt(port()));
}

void TcpNetworkServer::newConnectionHandler()
{
    QTcpSocket *socket = m_server.nextPendingConnection();
    if (!socket)
        return;
    connect(socket, &QTcpSocket::disconnected, this, &TcpNetworkServer::disconnected);
    emit newConnection(socket);
}

void TcpNetworkServer::disconnected()
{
    if (auto *socket = qobject_cast<QTcpSocket *>(sender()))
        socket->deleteLater();
}

} // namespace zel

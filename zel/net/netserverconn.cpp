#include "zel/net/netserverconn.h"

#include "zel/net/logging.h"
#include "zel/net/net.h"

#include <QTcpSocket>

namespace zel {

namespace {
constexpr qint64 ReadPiece = 256 * 1024;
}

NetServerConn::NetServerConn(QTcpSocket *socket, Net *net)
    : NetConnection(socket, net)
{
    countAgainstBudget();
    // The socket hands over what arrived in pieces of this size at most, so that a peer that
    // floods the link holds no more than that in this process beside its line.
    socket->setReadBufferSize(ReadPiece);
    setLineLimit(PreLoginLineLimit);
}

void NetServerConn::setLoggedIn(bool loggedIn)
{
    m_loggedIn = loggedIn;
    setLineLimit(loggedIn ? -1 : PreLoginLineLimit);
}

void NetServerConn::recv(const QJsonObject &message)
{
    if (message.value(QLatin1String("@id")).toInt(0) == 0) {
        const QString name = message.value(QLatin1String("@c")).toString();
        const NetCommand command = commandFromName(name);
        if (command == NetCommand::ModelUpdate || command == NetCommand::Update
            || command == NetCommand::ModelFlatUpdate) {
            QString more;
            if (admitWarning(NetLogLimit::IgnoredPush, &more)) {
                qCWarning(lcNet).noquote().nospace()
                        << "[net] ignored " << name << " from client " << peerText() << more;
            }
            return;
        }
    }
    NetConnection::recv(message);
}

void NetServerConn::plantCommandReceived(const QString &command, const QJsonObject &message)
{
    // Carried out by the handlers before the answer goes: the client learns that it was done.
    emit net()->plantCommand(this, command, message);
    if (!isClosed())
        sendCommand(NetCommand::CommandTaken, {{QStringLiteral("command"), command}});
}

void NetServerConn::objectCommandReceived(QObject *object, const QJsonObject &message)
{
    emit net()->remoteObjectCommand(this, object, message);
}

} // namespace zel

#include "zel/net/netserverconn.h"

#include "zel/net/logging.h"
#include "zel/net/net.h"

namespace zel {

NetServerConn::NetServerConn(QTcpSocket *socket, Net *net)
    : NetConnection(socket, net)
{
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

void NetServerConn::objectCommandReceived(QObject *object, const QJsonObject &message)
{
    emit net()->remoteObjectCommand(this, object, message);
}

} // namespace zel

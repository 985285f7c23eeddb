/*
 * Sends a client's opening requests from the constructor and then hands received messages to the
 * base dispatcher, apart from a TLS refusal.
 */
#include "zel/net/netclient.h"

#include "zel/net/net.h"

namespace zel {

NetClient::NetClient(QTcpSocket *socket, Net *net)
    : NetConnection(socket, net)
{
    sendCommand(NetCommand::ModelReq, {});
    sendCommand(NetCommand::Subscribe, {});
    startHeartbeat();
}

void NetClient::recv(const QJsonObject &message)
{
    // Caught before the base class, whose command table has no such name and would only log it as
    // an invalid command.
    if (message.value(QLatin1String("@c")).toString() != QLatin1String("tls_required")) {
        NetConnection::recv(message);
        return;
    }
    net()->reportRefusal(
            Net::tr("The server %1 takes TLS connections only (\"%2\"): this station connects "
                    "to it in plain TCP, since its configuration keeps TLS to other machines "
                    "(netTlsOnLoopback turns it on here); stations and server are upgraded "
                    "together.")
                    .arg(peerText(), message.value(QLatin1String("reason")).toString()));
}

} // namespace zel

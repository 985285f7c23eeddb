#include "zel/net/netclient.h"

namespace zel {

NetClient::NetClient(QTcpSocket *socket, Net *net)
    : NetConnection(socket, net)
{
    sendCommand(NetCommand::ModelReq, {});
    sendCommand(NetCommand::Subscribe, {});
    startHeartbeat();
}

} // namespace zel

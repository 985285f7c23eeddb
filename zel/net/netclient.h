#pragma once

#include "zel/net/netconnection.h"

namespace zel {

// The connection of a client instance to the serving instance. As soon as it exists it asks
// for the server's project ("model_req") and subscribes to every mirrored object
// ("subscribe"). Owned by its socket, which the Net owns. GUI thread only.
class NetClient : public NetConnection
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    NetClient(QTcpSocket *socket, Net *net);
};

} // namespace zel

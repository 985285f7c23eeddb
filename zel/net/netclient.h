#pragma once

#include "zel_net_export.h"

#include "zel/net/netconnection.h"

namespace zel {

// The connection of a client instance to the serving instance. As soon as it exists it asks
// for the server's project ("model_req") and subscribes to every mirrored object
// ("subscribe"). A server that takes TLS only answers a plain client with one "tls_required"
// line before it closes: the Net reports that refusal. Owned by its socket, which the Net owns.
// GUI thread only.
class ZEL_NET_EXPORT NetClient : public NetConnection
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    NetClient(QTcpSocket *socket, Net *net);

    void recv(const QJsonObject &message) override;
};

} // namespace zel

#pragma once

#include "zel/net/netconnection.h"

namespace zel {

// The serving end of one accepted connection. A serving instance never takes project or state
// pushes from its clients: "model_update", "update" and "model_flat_update" arriving here are
// dropped with a warning; everything else is dispatched as on any connection, and each object
// command is announced through the Net's remoteObjectCommand first. Owned by its
// socket, which the NetServer's listening server owns. GUI thread only.
class NetServerConn : public NetConnection
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    NetServerConn(QTcpSocket *socket, Net *net);

    void recv(const QJsonObject &message) override;

protected:
    void objectCommandReceived(QObject *object, const QJsonObject &message) override;
    void plantCommandReceived(const QString &command, const QJsonObject &message) override;
};

} // namespace zel

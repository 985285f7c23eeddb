#pragma once

#include "zel/net/netconnection.h"

namespace zel {

// The serving end of one accepted connection. A serving instance never takes project or state
// pushes from its clients: "model_update", "update" and "model_flat_update" arriving here are
// dropped with a warning; everything else is dispatched as on any connection, and each object
// command is announced through the Net's remoteObjectCommand first. Until the peer has logged
// in it may send lines of PreLoginLineLimit bytes at most, and what it buffers of an unfinished
// line counts against the Net's budget of all serving connections. Owned by its
// socket, which the NetServer's listening server owns. GUI thread only.
class NetServerConn : public NetConnection
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    // The longest line a peer may send before it has logged in: enough for every command a
    // station sends, far too little to use up the server's memory.
    static constexpr qint64 PreLoginLineLimit = 64 * 1024;

    NetServerConn(QTcpSocket *socket, Net *net);

    // A login lifts the line bound to the Net's maxMessageSize; a logout puts it back.
    void setLoggedIn(bool loggedIn);
    bool isLoggedIn() const { return m_loggedIn; }

    void recv(const QJsonObject &message) override;

protected:
    void objectCommandReceived(QObject *object, const QJsonObject &message) override;
    void plantCommandReceived(const QString &command, const QJsonObject &message) override;

private:
    bool m_loggedIn = false;
};

} // namespace zel

#pragma once

#include "zel_net_export.h"

#include "zel/net/netconnection.h"

namespace zel {

// The serving end of one accepted connection. A serving instance never takes project or state
// pushes from its clients: "model_update", "update" and "model_flat_update" arriving here are
// dropped with a warning. A station logs in ("login") with a user of the server's own login
// providers, which the handlers of the Net's stationLogin check; from then on the connection
// holds that user, the role's name and its rights until "logout", the server's idle logout or a
// change of the role. Each object command goes through the Net's command check, which names the
// right the connection's user lacks: a command that lacks one is answered with "refused" and
// not carried out; then the Net's remoteObjectCommand tells how it went. Everything else is
// dispatched as on any connection. Until the peer has logged in it may send lines of
// PreLoginLineLimit bytes at most, and what it buffers of an unfinished line counts against the
// Net's budget of all serving connections. Owned by its socket, which the NetServer's listening
// server owns. GUI thread only.
class ZEL_NET_EXPORT NetServerConn : public NetConnection
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    // The longest line a peer may send before it has logged in: enough for every command a
    // station sends, far too little to use up the server's memory.
    static constexpr qint64 PreLoginLineLimit = 64 * 1024;

    NetServerConn(QTcpSocket *socket, Net *net);

    // A login lifts the line bound to the Net's maxMessageSize; a logout puts it back
    // (acceptLogin and logOut do so).
    void setLineBoundForLogin(bool loggedIn);

    void recv(const QJsonObject &message) override;

    // Whether a user has logged in on this connection (and not logged out since).
    bool loggedIn() const { return !m_user.isEmpty(); }
    QString user() const { return m_user; }
    QString roleName() const { return m_role; }
    // Each right of the role by name, a boolean; empty while nobody is logged in.
    QJsonObject rights() const { return m_rights; }
    // The time base's monotonic reading of the login or of the last command since.
    double lastActivity() const { return m_lastActivity; }

    // The server checked the login: answers "login_result" with ok true and holds the user.
    void acceptLogin(const QString &user, const QString &role, const QJsonObject &rights);
    // Answers "login_result" with ok false and `reason`; an earlier login stays.
    void refuseLogin(const QString &reason);
    // The role of the logged-in user changed: the connection holds the new rights and pushes
    // "rights" to the station.
    void changeRights(const QString &role, const QJsonObject &rights);
    // Ends the login and pushes "logged_out" with `reason` ("logout", "idle", "role",
    // "account"); the Net tells stationLoggedOut. Nothing when nobody is logged in.
    void logOut(const QString &reason);

protected:
    void objectCommand(QObject *object, NetMsgReceiver *receiver,
                       const QJsonObject &message) override;
    void plantCommandReceived(const QString &command, const QJsonObject &message) override;

private:
    void login(const QJsonObject &message);

    QString m_user;
    QString m_role;
    QJsonObject m_rights;
    double m_lastActivity = 0;
};

} // namespace zel

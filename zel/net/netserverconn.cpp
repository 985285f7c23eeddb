/*
 * Serves one client of this instance: takes its logins, checks its object commands against its
 * rights and reports the outcome through the Net's signals. recv() handles login, logout and
 * unwanted state pushes itself and passes the rest to NetConnection. A well-formed login goes out
 * as stationLogin and is answered through acceptLogin() or refuseLogin(); logOut() clears the
 * user, role and rights that acceptLogin() set. Object and plant commands renew m_lastActivity
 * while the client is logged in.
 */
#include "zel/net/netserverconn.h"

#include "zel/net/logging.h"
#include "zel/net/net.h"
#include "zel/serialize/timebase.h"

#include <QPointer>

#include <QTcpSocket>

namespace zel {

namespace {

constexpr qint64 ReadPiece = 256 * 1024;

// The right named in a refusal to a connection that has not logged in.
const QString LoginRight = QStringLiteral("login");

} // namespace

NetServerConn::NetServerConn(QTcpSocket *socket, Net *net)
    : NetConnection(socket, net)
{
    countAgainstBudget();
    // The socket hands over what arrived in pieces of this size at most, so that a peer that
    // floods the link holds no more than that in this process beside its line.
    socket->setReadBufferSize(ReadPiece);
    setLineLimit(PreLoginLineLimit);
}

// Called with true by acceptLogin() and with false by logOut(), so a connection that has logged
// out is back under the limit it started with.
void NetServerConn::setLineBoundForLogin(bool loggedIn)
{
    setLineLimit(loggedIn ? -1 : PreLoginLineLimit);
}

void NetServerConn::recv(const QJsonObject &message)
{
    // toInt(0) yields 0 for a missing or non-numeric "@id", so such a message counts as addressed
    // to no object. {"@c":"login"} is taken here, while the same command with "@id":7 goes to the
    // base class.
    if (message.value(QLatin1String("@id")).toInt(0) == 0) {
        const QString name = message.value(QLatin1String("@c")).toString();
        const NetCommand command = commandFromName(name);
        switch (command) {
        case NetCommand::ModelUpdate:
        case NetCommand::Update:
        case NetCommand::ModelFlatUpdate: {
            QString more;
            if (admitWarning(NetLogLimit::IgnoredPush, &more)) {
                qCWarning(lcNet).noquote().nospace()
                        << "[net] ignored " << name << " from client " << peerText() << more;
            }
            return;
        }
        case NetCommand::Login:
            login(message);
            return;
        case NetCommand::Logout:
            // A client that is not logged in gets the same answer, but no stationLoggedOut
            // follows, since there is no user to report.
            if (loggedIn())
                logOut(QStringLiteral("logout"));
            else
                sendCommand(NetCommand::LoggedOut, { { QStringLiteral("reason"),
                                                        QStringLiteral("logout") } });
            return;
        default:
            break;
        }
    }
    NetConnection::recv(message);
}

void NetServerConn::login(const QJsonObject &message)
{
    const QJsonValue user = message.value(QLatin1String("user"));
    const QJsonValue password = message.value(QLatin1String("password"));
    const QJsonValue provider = message.value(QLatin1String("provider"));
    // An absent provider is Undefined and passes, reaching the handlers as empty text; a provider
    // of another type, such as a number or null, is refused.
    if (!user.isString() || user.toString().isEmpty() || !password.isString()
        || (!provider.isUndefined() && !provider.isString())) {
        refuseLogin(QStringLiteral("A login needs \"user\" and \"password\" as text."));
        return;
    }
    if (!net()->takesStationLogins()) {
        refuseLogin(QStringLiteral("This server takes no logins."));
        return;
    }
    // The handlers answer through acceptLogin or refuseLogin, now or once the provider has
    // checked the password.
    emit net()->stationLogin(this, user.toString(), password.toString(), provider.toString());
}

void NetServerConn::acceptLogin(const QString &user, const QString &role,
                                const QJsonObject &rights)
{
    m_user = user;
    m_role = role;
    m_rights = rights;
    m_lastActivity = TimeBase::monotonic();
    setLineBoundForLogin(true);
    sendCommand(NetCommand::LoginResult, { { QStringLiteral("ok"), true },
                                           { QStringLiteral("user"), user },
                                           { QStringLiteral("role"), role },
                                           { QStringLiteral("rights"), rights } });
}

void NetServerConn::refuseLogin(const QString &reason)
{
    sendCommand(NetCommand::LoginResult, { { QStringLiteral("ok"), false },
                                           { QStringLiteral("reason"), reason } });
}

void NetServerConn::changeRights(const QString &role, const QJsonObject &rights)
{
    if (!loggedIn())
        return;
    m_role = role;
    m_rights = rights;
    sendCommand(NetCommand::Rights, { { QStringLiteral("role"), role },
                                      { QStringLiteral("rights"), rights } });
}

void NetServerConn::logOut(const QString &reason)
{
    if (!loggedIn())
        return;
    // The name is taken out first because the signal below still needs it, while its handlers
    // already find user, role and rights cleared.
    const QString user = std::exchange(m_user, QString());
    m_role.clear();
    m_rights = {};
    setLineBoundForLogin(false);
    sendCommand(NetCommand::LoggedOut, { { QStringLiteral("reason"), reason } });
    emit net()->stationLoggedOut(this, user, reason);
}

void NetServerConn::objectCommand(QObject *object, NetMsgReceiver *receiver,
                                  const QJsonObject &message)
{
    const QString command = message.value(QLatin1String("@c")).toString();
    // Empty means the command may go on. The check is asked only for a logged-in client; for
    // others the missing right is LoginRight. With no check installed it stays empty.
    QString missing;
    if (const Net::CommandCheck &check = net()->commandCheck())
        missing = loggedIn() ? check(this, object, message) : LoginRight;
    // Comes before the verdict is acted on, so a refused command counts as activity too.
    if (loggedIn())
        m_lastActivity = TimeBase::monotonic();
    // receiveMessage() may lead to the object's deletion; the pointer then turns null and the
    // signal, which would carry a dangling object, is not sent.
    const QPointer<QObject> target(object);
    if (!missing.isEmpty()) {
        const QString reason = missing == LoginRight
                ? QStringLiteral("Refused by the server: nobody is logged in at this station.")
                : QStringLiteral("Refused by the server: %1 needs the right %2.")
                          .arg(m_user, missing);
        sendCommand(NetCommand::Refused,
                    { { QStringLiteral("id"), message.value(QLatin1String("@id")) },
                      { QStringLiteral("command"), command },
                      { QStringLiteral("right"), missing },
                      { QStringLiteral("reason"), reason } });
        emit net()->remoteObjectCommand(this, object, message, Net::CommandRefused, missing);
        return;
    }
    // An empty answer also comes from a receiver that does not know the command, so CommandTaken
    // does not prove that anything changed.
    const QString failure = receiver->receiveMessage(net(), this, message);
    if (target && !isClosed()) {
        emit net()->remoteObjectCommand(this, object, message,
                                        failure.isEmpty() ? Net::CommandTaken : Net::CommandFailed,
                                        failure);
    }
}

void NetServerConn::plantCommandReceived(const QString &command, const QJsonObject &message)
{
    if (loggedIn())
        m_lastActivity = TimeBase::monotonic();
    // Carried out by the handlers before the answer goes: the client learns that it was done.
    emit net()->plantCommand(this, command, message);
    // A handler may have closed the connection, and then there is nobody to answer.
    if (!isClosed())
        sendCommand(NetCommand::CommandTaken, {{QStringLiteral("command"), command}});
}

} // namespace zel

#pragma once

#include "zel_net_export.h"

#include "zel/net/netallowlist.h"
#include "zel/net/netcommand.h"
#include "zel/net/netloglimit.h"
#include "zel/net/netmsgreceiver.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <tsl/ordered_set.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

QT_BEGIN_NAMESPACE
class QQmlEngine;
class QJSEngine;
class QTcpSocket;
QT_END_NAMESPACE

namespace zel {

class JsonObjectRegistry;
class NetClient;
class NetConnection;
struct NetConnectionGroup;
class NetServer;
class NetServerConn;

// The networking singleton of zel.net: links running instances over TCP. An instance stands
// alone, serves its project and live values to others (`role` Server, startServer(), port
// 11777) or mirrors a serving instance as a client (connectToHost(), role Client). Mirrored
// objects use the message side: sendCommand() for an object command to the serving instance,
// objectChanged() for a state that goes out to the subscribed clients. Objects are addressed by
// their ids in the engine's JsonObjectRegistry, which the Net holds (not owned).
//
// The server accepts only the peers in `allowedNetClients` (addresses and CIDR ranges, loopback
// by default; the main program hands over the installation's settings before it listens) and
// listens on the loopback addresses alone while only loopback peers are allowed. A peer whose
// message grows past `maxMessageSize` (before a login: NetServerConn's PreLoginLineLimit), whose
// unfinished line would take the server's connections past `maxBufferedBytes`, or that leaves
// more than `unsentBytesLimit()` unread, is dropped. Every object command a client sends is
// announced with remoteObjectCommand before it is carried out. The project transfer itself is
// left to the handlers of modelRequest and modelUpdate. A link timer runs the connections'
// heartbeats and, on a client that lost its server, the reconnection (see checkLinks).
// Owns the server, the client connection and a pending connection attempt. GUI thread only.
class ZEL_NET_EXPORT Net : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Role role READ role WRITE setRole NOTIFY roleChanged)
    Q_PROPERTY(bool serverRunning READ serverRunning WRITE setServerRunning
                       NOTIFY serverRunningChanged)
    Q_PROPERTY(bool connectedToHost READ connectedToHost NOTIFY connectedToHostChanged)
    Q_PROPERTY(QStringList allowedNetClients READ allowedNetClients WRITE setAllowedNetClients
                       NOTIFY allowedNetClientsChanged)
    Q_PROPERTY(qint64 maxMessageSize READ maxMessageSize WRITE setMaxMessageSize
                       NOTIFY maxMessageSizeChanged)
    Q_PROPERTY(qint64 maxUnsentBytes READ maxUnsentBytes WRITE setMaxUnsentBytes
                       NOTIFY maxUnsentBytesChanged)
    Q_PROPERTY(int maxConnectionsPerPeer READ maxConnectionsPerPeer WRITE setMaxConnectionsPerPeer
                       NOTIFY maxConnectionsChanged)
    Q_PROPERTY(int maxConnections READ maxConnections WRITE setMaxConnections
                       NOTIFY maxConnectionsChanged)
    Q_PROPERTY(qint64 maxBufferedBytes READ maxBufferedBytes WRITE setMaxBufferedBytes
                       NOTIFY maxBufferedBytesChanged)
    // Whether this instance runs its own plant, mirrors a server's, or lost the server it
    // mirrored (its devices stay closed): PlantAccess's state, for the window to say so.
    Q_PROPERTY(PlantState plantState READ plantState NOTIFY plantStateChanged)
    // "host:port" of the server mirrored now or last.
    Q_PROPERTY(QString mirroredServer READ mirroredServer NOTIFY plantStateChanged)
    // A client that loses its server connects again by itself (see reconnectDue()); off by
    // default, the window then offers reconnect().
    Q_PROPERTY(bool autoReconnect READ autoReconnect WRITE setAutoReconnect
                       NOTIFY autoReconnectChanged)
    // An attempt to connect again is due or under way.
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY reconnectingChanged)
    // Who is logged in here, named in the plant commands a client sends.
    Q_PROPERTY(QString stationUser READ stationUser WRITE setStationUser NOTIFY stationUserChanged)
    // TLS on loopback too: the server runs it whatever its allow-list, a client asks for it from
    // a loopback host as well. Off, TLS runs only where a password could cross a network.
    Q_PROPERTY(bool tlsOnLoopback READ tlsOnLoopback WRITE setTlsOnLoopback NOTIFY tlsChanged)
    // The SHA-256 fingerprint of the running server's certificate; empty while it runs plain TCP
    // or does not run.
    Q_PROPERTY(QString serverFingerprint READ serverFingerprint NOTIFY serverRunningChanged)
    // A client's connection whose server certificate nobody here has accepted yet: its
    // fingerprint and "host:port", both empty when none waits. acceptFingerprint() keeps it and
    // goes on, refuseFingerprint() closes the connection.
    Q_PROPERTY(QString pendingFingerprint READ pendingFingerprint NOTIFY pendingFingerprintChanged)
    Q_PROPERTY(QString pendingServer READ pendingServer NOTIFY pendingFingerprintChanged)
    Q_MOC_INCLUDE("zel/net/netconnection.h")

public:
    enum Role { Standalone = 0, Server = 1, Client = 2 };
    Q_ENUM(Role)
    enum PlantState { PlantOwn = 0, PlantMirrored = 1, PlantClosed = 2 };
    Q_ENUM(PlantState)
    // How an object command from a station went on the server.
    enum CommandOutcome { CommandTaken = 0, CommandRefused = 1, CommandFailed = 2 };
    Q_ENUM(CommandOutcome)
    // The right the user logged in on the connection lacks for the object command `message`
    // to `object`; empty when the command may be carried out.
    using CommandCheck = std::function<QString(NetServerConn *connection, QObject *object,
                                               const QJsonObject &message)>;

    static constexpr quint16 DefaultPort = 11777;
    static constexpr qint64 DefaultMaxMessageSize = qint64(256) * 1024 * 1024;
    static constexpr qint64 DefaultMaxUnsentBytes = qint64(64) * 1024 * 1024;
    static constexpr int DefaultMaxConnectionsPerPeer = 8;
    static constexpr int DefaultMaxConnections = 64;
    static constexpr qint64 DefaultMaxBufferedBytes = qint64(16) * 1024 * 1024;

    explicit Net(QObject *parent = nullptr, JsonObjectRegistry *objectRegistry = nullptr);
    ~Net() override;

    static Net *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    Role role() const { return m_role; }
    void setRole(Role role);

    bool serverRunning() const { return m_server != nullptr; }
    void setServerRunning(bool running);
    bool connectedToHost() const { return m_client != nullptr; }
    PlantState plantState() const;
    QString mirroredServer() const;
    QString stationUser() const { return m_stationUser; }
    void setStationUser(const QString &user);

    // A client's ABORT ("abort") or STOP ("idle") for the server's process manager, followed by
    // "identify": the server's answer to that closes the round trip, and a server that carried
    // the command out has answered "command_taken" before it. plantCommandTaken or
    // plantCommandNotTaken follows (an older server answers an unknown command with nothing).
    // False, sending nothing, without a client connection.
    Q_INVOKABLE bool sendPlantCommand(const QString &command, const QString &reason);
    // The connection's peer answered "identify" or took a plant command.
    // True when the answer closed a plant command's round trip.
    bool identifyAnswered(NetConnection *connection);
    void commandTaken(NetConnection *connection, const QString &command);

    // On a server: decides every object command of a logged-in station; a connection that has
    // not logged in gets each one refused. Without a check (a Net on its own, as in tests of the
    // protocol) every command is carried out; the main program always sets one.
    void setCommandCheck(CommandCheck check) { m_commandCheck = std::move(check); }
    const CommandCheck &commandCheck() const { return m_commandCheck; }
    // Whether anything here checks the logins of stations (stationLogin is connected).
    bool takesStationLogins() const;

    // On a client: logs in on the server as `user` ("login"; `provider` names one of its login
    // providers, empty: its first). loginAnswered follows. Once the server has taken it, the
    // login is held in memory (never written anywhere) while the station stays logged in, so
    // that a lost link that comes back logs in again; a logout, the server's end of the login,
    // a refused login, the person's own disconnect or another role of this instance forget it.
    // False, sending nothing, without a client connection.
    Q_INVOKABLE bool login(const QString &user, const QString &password,
                           const QString &provider = QString());
    // Logs the station's user out on the server ("logout"); loggedOutByServer follows.
    Q_INVOKABLE bool logout();
    // A client's connection received the server's answer to a login, a logout, a change of the
    // role or a refusal.
    void stationMessage(NetConnection *connection, NetCommand command, const QJsonObject &message);

    QStringList allowedNetClients() const { return m_allowedNetClients; }
    void setAllowedNetClients(const QStringList &entries);
    bool isPeerAllowed(const QHostAddress &address) const;

    qint64 maxMessageSize() const { return m_maxMessageSize; }
    void setMaxMessageSize(qint64 bytes);

    // The bytes a connection may hold unsent before its peer counts as not reading: the setting,
    // or twice the size of the last model sent, whichever is larger.
    qint64 maxUnsentBytes() const { return m_maxUnsentBytes; }
    void setMaxUnsentBytes(qint64 bytes);
    qint64 unsentBytesLimit() const { return qMax(m_maxUnsentBytes, 2 * m_lastModelSize); }
    void noteModelSent(qint64 bytes) { m_lastModelSize = bytes; }
    // The connections a server keeps open from one peer address and from all peers together;
    // one more is closed at once, so that a peer cannot use up the server before it has sent
    // anything. Connections already open stay when a limit is lowered.
    int maxConnectionsPerPeer() const { return m_maxConnectionsPerPeer; }
    void setMaxConnectionsPerPeer(int count);
    int maxConnections() const { return m_maxConnections; }
    void setMaxConnections(int count);
    // The bytes of unfinished lines that the server's connections hold together: the one whose
    // line would pass the budget is closed, so that a few peers cannot use up the server's
    // memory one long line each. A line the budget cannot hold is never taken, whatever
    // maxMessageSize allows.
    qint64 maxBufferedBytes() const { return m_maxBufferedBytes; }
    void setMaxBufferedBytes(qint64 bytes);
    qint64 bufferedBytes() const { return m_bufferedBytes; }
    // Moves a connection's share of the budget from `from` to `to` bytes; false, moving
    // nothing, when the total would pass maxBufferedBytes.
    bool moveBuffered(qint64 from, qint64 to);
    // Bounds the warnings about what peers send or do (refusals, broken lines).
    NetLogLimit &logLimit() { return m_logLimit; }

    // TLS. The server's certificate and key: the installation's files when it names them, else
    // the pair made at the first listen in `tlsFolder` (by default the per-user folder of both
    // programs, ".../ZEL" beside the application's configuration folder), which also holds the
    // fingerprints a client has accepted.
    bool tlsOnLoopback() const { return m_tlsOnLoopback; }
    void setTlsOnLoopback(bool on);
    void setTlsFiles(const QString &certificateFile, const QString &keyFile);
    QString tlsFolder() const { return m_tlsFolder; }
    void setTlsFolder(const QString &folder);
    // Whether a server started now runs TLS: it admits a peer beyond loopback, or tlsOnLoopback.
    bool serverNeedsTls() const;
    // Whether a client asks `host` for TLS: serverNeedsTls() (the installation's own server would
    // run it), or the host is not this machine.
    bool clientNeedsTls(const QString &host) const;
    QString serverFingerprint() const { return m_serverFingerprint; }
    QString pendingFingerprint() const { return m_pendingFingerprint; }
    QString pendingServer() const { return m_pendingFingerprint.isEmpty() ? QString() : m_pendingServer; }
    Q_INVOKABLE void acceptFingerprint();
    Q_INVOKABLE void refuseFingerprint();
    // A connection attempt was refused for its transport: the message says why, for the person.
    void reportRefusal(const QString &message);

    // Test seam beside the time base's test clock: later servers listen on `port` instead of
    // the instance port (0: any free port, see serverPort()). Not a setting of any kind.
    static void setTestServerPort(quint16 port);
    static void resetTestServerPort();
    // The port the running server listens on; 0 without a server.
    quint16 serverPort() const;

    JsonObjectRegistry *objectRegistry() const;
    // The object as a mirrored object, or null (as qobject_cast, remembered by type).
    NetMsgReceiver *receiverOf(QObject *object) { return m_receiverCast(object); }
    NetServer *server() const { return m_server; }
    NetClient *client() const { return m_client; }

    // Adds "@c" (the command), "@id" (the object's id) and "_debug" (its name) to the payload
    // and sends it.
    void sendCommand(QObject *object, const QString &command, QJsonObject payload);

    // Sends a message to the peers of the current role (the serving instance for a client,
    // every client for a server, nobody when standing alone).
    virtual void send(const QJsonObject &message);

    // A mirrored object's state changed; in the Server role it goes to the subscribed clients
    // with the next change set.
    virtual void objectChanged(QObject *object);

    // `connection` has changes due: its change set goes out with this event-loop turn's, sent
    // by one zero timer for all connections.
    void changeSetDue(NetConnection *connection);
    // Writes the compact JSON of the object's state with its "@id", as a change set carries
    // it. Within one turn's sending each object is encoded once and every connection gets the
    // same bytes.
    void appendEncodedState(int id, NetMsgReceiver *receiver, JsonPieces &out);
    // Connections subscribed alike get the same change sets: the whole "update" line (line
    // feed included), as this turn's sending last built it, when that was for the same ids in
    // the same order and no state changed since; a null array otherwise.
    QByteArray sharedChangeSet(const tsl::ordered_set<int> &ids) const;
    void keepChangeSet(const tsl::ordered_set<int> &ids, const QByteArray &line);
    // The whole "update" line of the states of `ids` (line feed included), shared with other
    // connections of this turn where it can be.
    QByteArray changeSetLine(const tsl::ordered_set<int> &ids);
    // The group's members have changes due: they go out with this turn's change sets.
    void groupChangeSetDue(std::shared_ptr<NetConnectionGroup> group);
    // The connection, whose due set is empty, joins the connections subscribed alike, or
    // starts a group of its own.
    void regroup(NetConnection *connection);
    // A connection left its group: it is marked on its own from now on.
    void groupLeft() { m_markTargetsStale = true; }

    // The heartbeats of every connection (see NetConnection::checkLink) and the reconnection
    // back-off, on the time base's monotonic clock: the link timer runs it every LinkCheckMs
    // while there is a server, a client connection or a reconnection due.
    void checkLinks();
    // A connection started to ping: the link timer runs.
    void linkWatched();
    static constexpr int LinkCheckMs = 250;

    // Reconnection: after a lost connection (not one the user ended) the first attempt is due
    // a second later on the monotonic clock, each failed one doubles the wait, up to 30 s.
    static constexpr double FirstReconnectDelay = 1.0;
    static constexpr double LongestReconnectDelay = 30.0;
    // A connection (TCP and, where it runs, the TLS handshake) that has not stood this many
    // monotonic seconds after it was started has failed. Without it a server whose packets
    // are dropped holds an attempt for the kernel's two minutes of SYN retries, and a peer
    // that accepts and never answers the handshake holds it for good.
    static constexpr double ConnectDeadline = 10.0;
    bool autoReconnect() const { return m_autoReconnect; }
    void setAutoReconnect(bool on);
    bool reconnecting() const { return m_reconnectDue >= 0 || m_reconnectAttempt; }
    // Monotonic seconds of the next attempt; -1 when none is due.
    double reconnectDue() const { return m_reconnectDue; }
    // Connects again, at once, to the server last connected to; false without one.
    Q_INVOKABLE bool reconnect();

    Q_INVOKABLE void connectToHost(const QUrl &server);
    Q_INVOKABLE void disconnectFromHost();
    Q_INVOKABLE void startServer();
    Q_INVOKABLE void stopServer();
    Q_INVOKABLE void subscribe();
    Q_INVOKABLE void unsubscribe();
    Q_INVOKABLE void poll();
    Q_INVOKABLE void requestModelFlat();
    Q_INVOKABLE QJsonArray modelFlatData();
    Q_INVOKABLE void dump() const;

signals:
    void serverRunningChanged();
    void connectedToHostChanged();
    void roleChanged();
    void modelRequest(zel::NetConnection *conn, const QJsonObject &data);
    void modelUpdate(zel::NetConnection *conn, const QJsonObject &data);
    void allowedNetClientsChanged();
    void maxMessageSizeChanged();
    void maxUnsentBytesChanged();
    void maxConnectionsChanged();
    void maxBufferedBytesChanged();
    void plantStateChanged();
    void stationUserChanged();
    void tlsChanged();
    void pendingFingerprintChanged();
    // A connection attempt ended for its transport or certificate (a changed fingerprint, a
    // server that wants TLS, a server that does not answer in TLS).
    void connectionRefused(const QString &message);
    void autoReconnectChanged();
    void reconnectingChanged();
    // A connection to the server that was lost stands again (the client has asked for the
    // project and subscribed); what a station does on every new link to its server, such as
    // logging in again, hooks in here.
    void reconnected();
    // On the serving side: a client sent "abort" or "idle"; the handlers carry it out before
    // the answer goes back.
    void plantCommand(zel::NetConnection *conn, const QString &command, const QJsonObject &message);
    // On a client: the server carried the command out, or did not know it.
    void plantCommandTaken(const QString &command);
    void plantCommandNotTaken(const QString &command);
    // A client sent an object command to `object` (found by its id); emitted on the serving
    // side once it was carried out or refused: `detail` names the missing right of a refusal
    // ("login" when nobody is logged in on the connection) or the reason of a failure.
    void remoteObjectCommand(zel::NetServerConn *conn, QObject *object, const QJsonObject &message,
                             zel::Net::CommandOutcome outcome, const QString &detail);
    // On the serving side: a station asks to log in. A handler checks the password and answers
    // with conn->acceptLogin or conn->refuseLogin, at once or later.
    void stationLogin(zel::NetServerConn *conn, const QString &user, const QString &password,
                      const QString &provider);
    // On the serving side: the login of `user` on the connection ended (`reason` as in
    // "logged_out").
    void stationLoggedOut(zel::NetServerConn *conn, const QString &user, const QString &reason);
    // On a client: the server's "login_result", as it came.
    void loginAnswered(const QJsonObject &answer);
    // On a client: the server ended the station's login ("logout", "idle", "role", "account").
    void loggedOutByServer(const QString &reason);
    // On a client: the role of the station's user changed on the server.
    void rightsChanged(const QString &role, const QJsonObject &rights);
    // On a client: the server did not carry out `command` on `object`; `text` says why.
    void objectCommandRefused(QObject *object, const QString &command, const QString &text);

private slots:
    void connected();
    void encrypted();
    void errorOccurred(QAbstractSocket::SocketError error);
    void clientDestroyed(QObject *object);

protected:
    bool event(QEvent *event) override;

private:
    // Closes the client connection at once; the socket goes on the next event-loop pass.
    void releaseClient();
    // The client connection is gone: `lost` when the user did not end it.
    void clientGone(bool lost);
    void startConnection(const QUrl &server);
    // The pending connection failed: an attempt to connect again schedules the next one.
    void connectionFailed();
    void scheduleReconnect(double due);
    void cancelReconnect();
    void releaseServer();
    void sendToClient(const QString &command);
    void dropPendingSocket();
    void setPendingFingerprint(const QString &fingerprint);
    // A state's bytes: the receiver's own writer, or else the general road (its stateMessage()
    // with "@id", as QJsonDocument writes it).
    static void appendStateOf(int id, NetMsgReceiver *receiver, JsonPieces &out);
    // Once a turn: the sets go out where a queued call posted now would run.
    void scheduleChangeSets();
    void sendChangeSets();
    // Rebuilds what a change is marked on: every connection that is on its own, and each group
    // once.
    void collectMarkTargets();
    // Connections that started a group of their own while an equal one had changes due share
    // one group from the turn on that nothing is due for either.
    void mergeGroups();

    Role m_role = Standalone;
    QPointer<JsonObjectRegistry> m_objectRegistry;
    QTcpSocket *m_pendingSocket = nullptr;
    // The host as the user named it, for saying which server this instance mirrors.
    QString m_pendingHost;
    // "host:port" of the pending connection, as the fingerprints are kept.
    QString m_pendingServer;
    QString m_pendingFingerprint;
    bool m_tlsOnLoopback = false;
    QString m_tlsCertificateFile;
    QString m_tlsKeyFile;
    QString m_tlsFolder;
    QString m_serverFingerprint;
    QString m_stationUser;
    // Plant commands sent on the client connection whose round trip is open, oldest first,
    // each with whether the server took it.
    QList<std::pair<QString, bool>> m_plantCommands;
    NetClient *m_client = nullptr;
    NetServer *m_server = nullptr;
    QStringList m_allowedNetClients = NetAllowList::defaultEntries();
    NetAllowList m_allowList;
    qint64 m_maxMessageSize = DefaultMaxMessageSize;
    qint64 m_maxUnsentBytes = DefaultMaxUnsentBytes;
    int m_maxConnectionsPerPeer = DefaultMaxConnectionsPerPeer;
    int m_maxConnections = DefaultMaxConnections;
    qint64 m_maxBufferedBytes = DefaultMaxBufferedBytes;
    qint64 m_bufferedBytes = 0;
    qint64 m_lastModelSize = 0;
    QList<QPointer<NetConnection>> m_changeSetsDue;
    std::vector<std::shared_ptr<NetConnectionGroup>> m_groupsDue;
    // The members of a group being written, kept for their storage.
    QList<QPointer<NetConnection>> m_membersWritten;
    std::vector<std::weak_ptr<NetConnectionGroup>> m_groups;
    // What objectChanged marks, in the server's order of connections, and the connection list
    // it was collected from; stale once a connection joins or leaves a group.
    QList<NetServerConn *> m_markedConnections;
    std::vector<NetConnection *> m_markAlone;
    std::vector<std::shared_ptr<NetConnectionGroup>> m_markGroups;
    bool m_markTargetsStale = true;
    // Two groups are subscribed alike: merge them at the end of a turn.
    bool m_mergeGroups = false;
    bool m_changeSetsScheduled = false;
    // This turn's change sets are going out to more than one connection, sharing their bytes.
    bool m_sendingChangeSets = false;
    // The states encoded during the current turn's sending, by id.
    QHash<int, QByteArray> m_turnStates;
    // The change set this turn's sending built last, and the ids it was built for.
    std::vector<int> m_turnSetIds;
    QByteArray m_turnSet;
    // The last line built, kept for its room: the next turn's line is written into it once
    // nothing else holds it.
    QByteArray m_lineRoom;
    NetReceiverCast m_receiverCast;
    NetLogLimit m_logLimit;
    QTimer m_linkTimer;
    // The server last connected to, for reconnect().
    QUrl m_lastServer;
    bool m_autoReconnect = false;
    double m_reconnectDue = -1;
    // The wait after the next failed attempt.
    double m_reconnectDelay = FirstReconnectDelay;
    // The pending connection is an attempt to connect again.
    bool m_reconnectAttempt = false;
    // Monotonic seconds at which the pending connection was started.
    double m_pendingSince = -1;
    CommandCheck m_commandCheck;
    // The login sent and not answered yet, and the one the server took (see login()).
    struct StationLogin
    {
        QString user;
        QString password;
        QString provider;
    };
    std::optional<StationLogin> m_offeredLogin;
    std::optional<StationLogin> m_keptLogin;
    void forgetLogin();
};

// The QML singleton Net of zel.net. Qt 6.4 constructs a default-constructible singleton class
// itself and ignores its create(), which would leave the Net without the engine's object
// registry (no id would name anything); registering through this foreign wrapper makes the
// engine use create().
struct ZEL_NET_EXPORT NetForeign
{
    Q_GADGET
    QML_FOREIGN(zel::Net)
    QML_NAMED_ELEMENT(Net)
    QML_SINGLETON

public:
    static Net *create(QQmlEngine *engine, QJSEngine *scriptEngine)
    {
        return Net::create(engine, scriptEngine);
    }
};

} // namespace zel

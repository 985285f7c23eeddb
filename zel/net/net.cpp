/*
 * Runs the network side of an instance, which is standalone, a client of another instance or a
 * server for others. As a client it opens a pending socket, has the server's certificate matched
 * or accepted, and then hands the socket to a NetClient; one timer checks links, ends overdue
 * attempts and starts reconnects. As a server it marks changed objects by id, once for a
 * connection on its own and once for a group of connections with equal subscriptions. A single
 * posted event per turn then encodes what is due and writes it out, sharing encoded states between
 * the sets of that turn. Signals follow the change of m_client, m_server and the role, so the
 * order of steps in the methods that switch roles matters.
 */
#include "zel/net/net.h"

#include "zel/net/logging.h"
#include "zel/net/netclient.h"
#include "zel/net/netconnection.h"
#include "zel/net/netjson.h"
#include "zel/net/netmsgreceiver.h"
#include "zel/net/netserver.h"
#include "zel/net/netserverconn.h"
#include "zel/net/nettls.h"
#include "zel/net/plantaccess.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsonobjectregistry.h"
#include "zel/serialize/namedobject.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/timebase.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJsonDocument>
#include <QDir>
#include <QMetaMethod>
#include <QQmlEngine>
#include <QSslDiffieHellmanParameters>
#include <QSslEllipticCurve>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpSocket>

#include <algorithm>
#include <utility>

// Declared by hand at global scope, outside the namespace below, so that create() can hand its
// address to importModule().
void qml_register_types_zel_serialize();

namespace zel {

Q_LOGGING_CATEGORY(lcNet, "zel.net")

namespace {
// Negative: no test port, servers take the instance port.
int s_testServerPort = -1;

// Posted to the Net once a turn that has change sets due.
const QEvent::Type ChangeSetsEvent = QEvent::Type(QEvent::registerEventType());

// The largest room a turn's line keeps for the next one.
constexpr qsizetype LineRoomKept = 64 * 1024;

// X25519 first, the fastest exchange both ends have; P-256 for a peer without it.
QList<QSslEllipticCurve> keyExchangeCurves()
{
    QList<QSslEllipticCurve> curves;
    for (const char *name : {"X25519", "prime256v1"}) {
        const QSslEllipticCurve curve = QSslEllipticCurve::fromShortName(QString::fromLatin1(name));
        // A curve the TLS library in use does not offer is left out, so the list can be shorter
        // than the names above.
        if (curve.isValid())
            curves.append(curve);
    }
    return curves;
}

// Equal sizes and every id of a found in b make the sets equal, since a set holds no id twice. {1,
// 2} against {1, 3} passes the size test and fails on 2.
bool sameIds(const NetConnection::IdSet &a, const NetConnection::IdSet &b)
{
    return a.size() == b.size()
        && std::all_of(a.begin(), a.end(), [&](int id) { return b.contains(id); });
}
} // namespace

// Shared by every Net of the process and read when startServer() runs. Port 0 counts as set,
// because the test there is for a value of at least 0.
void Net::setTestServerPort(quint16 port)
{
    s_testServerPort = port;
}

void Net::resetTestServerPort()
{
    s_testServerPort = -1;
}

quint16 Net::serverPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

// The default TLS folder is a folder ZEL beside the application's own configuration folder:
// cleanPath() turns /c/App/../ZEL into /c/ZEL without looking at the disk.
Net::Net(QObject *parent, JsonObjectRegistry *objectRegistry)
    : QObject(parent)
    , m_objectRegistry(objectRegistry)
    , m_tlsFolder(QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
                                  + QStringLiteral("/../ZEL")))
{
    connect(PlantAccess::instance(), &PlantAccess::stateChanged, this, &Net::plantStateChanged);
    // The timer is not started here. linkWatched() starts it when there is something to watch, and
    // checkLinks() stops it again.
    m_linkTimer.setInterval(LinkCheckMs);
    connect(&m_linkTimer, &QTimer::timeout, this, &Net::checkLinks);
    // A project of this instance's own ends the wait for the server.
    connect(PlantAccess::instance(), &PlantAccess::stateChanged, this, [this] {
        // Other states pass: mirroring starts in the middle of a reconnect, which must still find
        // its login.
        if (PlantAccess::state() == PlantAccess::Open) {
            cancelReconnect();
            forgetLogin();
        }
    });
}

// The client is a child of this object and would be deleted after the members are gone. Cutting
// its signals also cuts clientGone(), so the end of mirroring is reported here instead. m_server
// is already null while the server is being deleted, so a call that comes back in finds no server.
Net::~Net()
{
    // The connections' destroyed signals must not reach a half-destroyed Net.
    if (m_client) {
        disconnect(m_client, nullptr, this, nullptr);
        PlantAccess::mirroringEnded();
    }
    // While this Net still stands: the serving connections give back their share of the budget.
    delete std::exchange(m_server, nullptr);
}

// Takes the object registry from the engine's own stack, so the ids in messages are those of the
// objects this engine works with. The module is imported first, so that its types are registered
// when the instance is asked for.
Net *Net::create(QQmlEngine *engine, QJSEngine *scriptEngine)
{
    Q_UNUSED(scriptEngine)
    QmlSingletonStack::importModule(engine, "zel.serialize", "JsonObjectRegistry",
                                    &qml_register_types_zel_serialize);
    QmlSingletonStack *stack = QmlSingletonStack::get(engine);
    auto *registry = stack->instance<JsonObjectRegistry>("zel.serialize", "JsonObjectRegistry");
    auto *net = new Net(nullptr, registry);
    stack->push(net);
    return net;
}

// ---------------------------------------------------------------------------------------------
// Properties

void Net::setRole(Role role)
{
    // Only stores and announces the role. Callers set or clear m_client or m_server before they
    // call, so a slot on roleChanged already finds the matching pointer.
    if (m_role == role)
        return;
    m_role = role;
    emit roleChanged();
}

Net::PlantState Net::plantState() const
{
    // There is no default label, so a compiler can warn when a new state is added and not handled
    // here. Open leaves the switch and returns PlantOwn.
    switch (PlantAccess::state()) {
    case PlantAccess::Open:
        break;
    case PlantAccess::Mirroring:
        return PlantMirrored;
    case PlantAccess::Closed:
        return PlantClosed;
    }
    return PlantOwn;
}

QString Net::mirroredServer() const
{
    return PlantAccess::server();
}

void Net::setStationUser(const QString &user)
{
    if (m_stationUser == user)
        return;
    m_stationUser = user;
    emit stationUserChanged();
}

// Read when a connection or a server is started; nothing here restarts one that is already
// running.
void Net::setTlsOnLoopback(bool on)
{
    if (m_tlsOnLoopback == on)
        return;
    m_tlsOnLoopback = on;
    emit tlsChanged();
}

void Net::setTlsFiles(const QString &certificateFile, const QString &keyFile)
{
    m_tlsCertificateFile = certificateFile;
    m_tlsKeyFile = keyFile;
}

// Serves both roles: startServer() passes it on when it gets its identity, and a client looks up
// and stores the accepted server fingerprints under it. A change reaches neither a running server
// nor a finished handshake.
void Net::setTlsFolder(const QString &folder)
{
    m_tlsFolder = folder;
}

// Plain TCP is left for an allow list that names loopback alone, and even then not when TLS on
// loopback is switched on.
bool Net::serverNeedsTls() const
{
    return m_tlsOnLoopback || !m_allowList.isLoopbackOnly();
}

bool Net::clientNeedsTls(const QString &host) const
{
    if (serverNeedsTls())
        return true;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return false;
    const QHostAddress address(host);
    // A host name gives a null address. It is not resolved here and counts as remote, even if it
    // would lead back to this machine.
    return address.isNull() || !NetAllowList::plainAddress(address).isLoopback();
}

// True means sent, not taken. The outcome comes later as plantCommandTaken or
// plantCommandNotTaken, one for each entry of m_plantCommands. Commands other than Abort and Idle
// are refused here.
bool Net::sendPlantCommand(const QString &command, const QString &reason)
{
    const NetCommand known = commandFromName(command);
    if (m_role != Client || !m_client || (known != NetCommand::Abort && known != NetCommand::Idle))
        return false;
    m_client->sendCommand(known, {{QStringLiteral("reason"), reason},
                                  {QStringLiteral("user"), m_stationUser}});
    // Sent right behind the command as an end mark: if the command is not confirmed by the time
    // this is answered, it counts as not taken. Each entry appended below therefore needs exactly
    // one Identify, since answers are paired with entries in the order sent.
    m_client->sendCommand(NetCommand::Identify, {});
    m_plantCommands.append({command, false});
    return true;
}

// True means that the request went out; the server's answer arrives in stationMessage().
bool Net::login(const QString &user, const QString &password, const QString &provider)
{
    if (m_role != Client || !m_client)
        return false;
    QJsonObject message { { QStringLiteral("user"), user },
                          { QStringLiteral("password"), password } };
    if (!provider.isEmpty())
        message.insert(QStringLiteral("provider"), provider);
    m_client->sendCommand(NetCommand::Login, message);
    // Only offered so far. It becomes the kept login, the one used again after a reconnect, when
    // the server answers with ok.
    m_offeredLogin = StationLogin { user, password, provider };
    return true;
}

void Net::forgetLogin()
{
    m_offeredLogin.reset();
    m_keptLogin.reset();
}

// Having a listener on the stationLogin signal is what makes this instance take logins; there is
// no separate switch.
bool Net::takesStationLogins() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&Net::stationLogin));
}

bool Net::logout()
{
    if (m_role != Client || !m_client)
        return false;
    // Forgotten before the server answers: if the link is lost in between, the reconnect must not
    // log the user in again.
    forgetLogin();
    m_client->sendCommand(NetCommand::Logout, {});
    return true;
}

// Handles what the server tells a station. Messages of a connection that is no longer the current
// client are dropped, for example one released while its last messages were still being worked on.
void Net::stationMessage(NetConnection *connection, NetCommand command, const QJsonObject &message)
{
    if (connection != m_client)
        return;
    switch (command) {
    case NetCommand::LoginResult:
        // The exchange also empties the offered login, so a second ok cannot keep it twice. A
        // refusal drops an earlier kept login as well, and a later reconnect then comes back
        // without a user.
        if (message.value(QLatin1String("ok")).toBool())
            m_keptLogin = std::exchange(m_offeredLogin, std::nullopt);
        else
            forgetLogin();
        emit loginAnswered(message);
        return;
    case NetCommand::LoggedOut:
        forgetLogin();
        emit loggedOutByServer(message.value(QLatin1String("reason")).toString());
        return;
    case NetCommand::Rights:
        emit rightsChanged(message.value(QLatin1String("role")).toString(),
                           message.value(QLatin1String("rights")).toObject());
        return;
    case NetCommand::Refused: {
        // A missing or non-numeric id reads as 0. If the id leads to no receiver here, the refusal
        // ends without a signal.
        const int id = message.value(QLatin1String("id")).toInt(0);
        QObject *object = m_objectRegistry ? m_objectRegistry->objectFromIdDontWait(id) : nullptr;
        NetMsgReceiver *receiver = receiverOf(object);
        if (!receiver)
            return;
        const QString name = message.value(QLatin1String("command")).toString();
        const QString text = message.value(QLatin1String("reason")).toString();
        receiver->commandRefused(name, text);
        emit objectCommandRefused(object, name, text);
        return;
    }
    default:
        return;
    }
}

// Marks the first entry of that name that is not marked yet. With two aborts under way, the first
// confirmation marks the first entry and the second one the second.
void Net::commandTaken(NetConnection *connection, const QString &command)
{
    if (connection != m_client)
        return;
    for (auto &[sent, taken] : m_plantCommands) {
        if (!taken && sent == command) {
            taken = true;
            return;
        }
    }
}

// Closes the oldest open command. False means that no plant command was waiting, so the caller
// knows the answer belongs to some other Identify.
bool Net::identifyAnswered(NetConnection *connection)
{
    if (connection != m_client || m_plantCommands.isEmpty())
        return false;
    // Taken off the list before the signal, so a slot may send the next command at once.
    const auto [command, taken] = m_plantCommands.takeFirst();
    if (taken)
        emit plantCommandTaken(command);
    else
        emit plantCommandNotTaken(command);
    return true;
}

void Net::setServerRunning(bool running)
{
    // A start can fail. startServer() then logs the reason and leaves m_server null, so the caller
    // has to look at the state afterwards.
    if (running == serverRunning())
        return;
    if (running)
        startServer();
    else
        stopServer();
}

// The new list decides about peers from the next isPeerAllowed() on. The listen addresses and the
// need for TLS also come from it, but a running server keeps those it was started with.
void Net::setAllowedNetClients(const QStringList &entries)
{
    if (m_allowedNetClients == entries)
        return;
    QStringList invalid;
    m_allowList = NetAllowList(entries, &invalid);
    for (const QString &entry : std::as_const(invalid))
        qCWarning(lcNet).noquote() << "[net] allowedNetClients: not an address or range:" << entry;
    // Kept as given, invalid entries included, so the property reads back what was set and setting
    // the same list again does nothing.
    m_allowedNetClients = entries;
    emit allowedNetClientsChanged();
}

bool Net::isPeerAllowed(const QHostAddress &address) const
{
    return m_allowList.contains(address);
}

void Net::setMaxMessageSize(qint64 bytes)
{
    // Zero and negative values become 1; they do not switch the limit off. Clamping before the
    // comparison keeps a repeated 0 from signalling a change again. The setters below work the
    // same way.
    bytes = qMax<qint64>(bytes, 1);
    if (m_maxMessageSize == bytes)
        return;
    m_maxMessageSize = bytes;
    emit maxMessageSizeChanged();
}

void Net::setMaxUnsentBytes(qint64 bytes)
{
    bytes = qMax<qint64>(bytes, 1);
    if (m_maxUnsentBytes == bytes)
        return;
    m_maxUnsentBytes = bytes;
    emit maxUnsentBytesChanged();
}

void Net::setMaxConnectionsPerPeer(int count)
{
    count = qMax(count, 1);
    if (m_maxConnectionsPerPeer == count)
        return;
    // Shares its change signal with the limit for all connections together.
    m_maxConnectionsPerPeer = count;
    emit maxConnectionsChanged();
}

void Net::setMaxConnections(int count)
{
    count = qMax(count, 1);
    if (m_maxConnections == count)
        return;
    m_maxConnections = count;
    emit maxConnectionsChanged();
}

void Net::setMaxBufferedBytes(qint64 bytes)
{
    bytes = qMax(bytes, qint64(1));
    if (m_maxBufferedBytes == bytes)
        return;
    m_maxBufferedBytes = bytes;
    emit maxBufferedBytesChanged();
}

// Replaces a connection's share of the common budget: from is what it has counted so far, to what
// it wants. With a limit of 100 and 90 in use, going from 10 to 30 would make 110 and is refused
// with the count left at 90. Going from 30 to 10 gives 70. Shrinking always succeeds, even when
// the limit has been lowered below the current total.
bool Net::moveBuffered(qint64 from, qint64 to)
{
    const qint64 total = m_bufferedBytes - from + to;
    if (to > from && total > m_maxBufferedBytes)
        return false;
    m_bufferedBytes = total;
    return true;
}

JsonObjectRegistry *Net::objectRegistry() const
{
    return m_objectRegistry;
}

// ---------------------------------------------------------------------------------------------
// Messages

void Net::sendCommand(QObject *object, const QString &command, QJsonObject payload)
{
    // The payload is a copy, so the caller's object stays as it was. The three keys set here
    // replace any of the same name in it.
    payload.insert(QStringLiteral("@c"), command);
    payload.insert(QStringLiteral("@id"),
                   m_objectRegistry ? m_objectRegistry->objectToId(object) : 0);
    payload.insert(QStringLiteral("_debug"), NamedObject::nameOf(object));
    send(payload);
}

// The role decides the way: a client sends to its server, a server to all its connections, and a
// standalone instance drops the message silently.
void Net::send(const QJsonObject &message)
{
    switch (m_role) {
    case Client:
        if (m_client)
            m_client->send(message);
        break;
    case Server:
        if (m_server) {
            // Held as a copy, so a change to the server's list during a send cannot move the list
            // under this loop.
            const QList<NetServerConn *> connections = m_server->connections();
            for (NetServerConn *connection : connections)
                connection->send(message);
        }
        break;
    case Standalone:
        break;
    }
}

void Net::objectChanged(QObject *object)
{
    if (m_role != Server || !m_server)
        return;
    // A state that changes while this turn's sets are going out is encoded afresh for the
    // connections still to come (and goes to every one again with the next turn).
    if (m_sendingChangeSets && m_objectRegistry) {
        // Both the object's own encoded state and the whole line kept for the turn may contain the
        // old value, so both go.
        m_turnStates.remove(m_objectRegistry->objectToId(object));
        m_turnSet = QByteArray();
        m_turnSetIds.clear();
    }
    // A reference, so that marking a change copies no list. As long as m_markedConnections shares
    // the storage, a change to the server's list has to move to new storage, and the comparison of
    // constData() below notices it without looking at the entries.
    const QList<NetServerConn *> &connections = m_server->connections();
    if (connections.isEmpty() || !m_objectRegistry || !object)
        return;
    // The kept copy shares the server's list until the server changes it.
    if (m_markTargetsStale || connections.constData() != m_markedConnections.constData()
        || connections.size() != m_markedConnections.size())
        collectMarkTargets();
    // Looked up once for all connections.
    const int id = m_objectRegistry->objectToId(object);
    for (NetConnection *connection : m_markAlone)
        connection->markChanged(id);
    // A group is marked once whatever its size: twenty stations with equal subscriptions cost one
    // call.
    for (const std::shared_ptr<NetConnectionGroup> &group : m_markGroups)
        group->markChanged(id, this);
}

// Sorts the connections into those on their own and the distinct groups. With A and B in one group
// and C in none, the result is C alone and one group. A change of m_group does not alter the
// server's list, so code that moves a connection between groups has to set m_markTargetsStale
// itself.
void Net::collectMarkTargets()
{
    m_markTargetsStale = false;
    m_markedConnections = m_server->connections();
    m_markAlone.clear();
    m_markGroups.clear();
    for (NetServerConn *connection : std::as_const(m_markedConnections)) {
        const std::shared_ptr<NetConnectionGroup> &group = connection->m_group;
        if (!group)
            m_markAlone.push_back(connection);
        else if (std::find(m_markGroups.begin(), m_markGroups.end(), group) == m_markGroups.end())
            m_markGroups.push_back(group);
    }
}

// m_dueCount counts this connection's entries in the due list. regroup() leaves a connection alone
// until the count is back at 0.
void Net::changeSetDue(NetConnection *connection)
{
    ++connection->m_dueCount;
    m_changeSetsDue.append(connection);
    scheduleChangeSets();
}

// The list holds a share in the group, so the group outlives members that leave before the turn's
// sets go out.
void Net::groupChangeSetDue(std::shared_ptr<NetConnectionGroup> group)
{
    m_groupsDue.push_back(std::move(group));
    scheduleChangeSets();
}

// However many objects change in a turn, one event is posted. sendChangeSets() clears the flag
// before it builds anything, so a change made while it runs posts a new event instead of being
// lost.
void Net::scheduleChangeSets()
{
    if (m_changeSetsScheduled)
        return;
    m_changeSetsScheduled = true;
    // Posted at normal priority, as a queued call (a zero single-shot) is: the sets go out at
    // the same place among the turn's posted events, so steps posted one after another stay
    // apart. A plain event costs no slot object and no call event to build and take apart.
    QCoreApplication::postEvent(this, new QEvent(ChangeSetsEvent));
}

bool Net::event(QEvent *event)
{
    // Everything else, queued calls and deferred deletion among them, has to reach QObject.
    if (event->type() != ChangeSetsEvent)
        return QObject::event(event);
    sendChangeSets();
    return true;
}

void Net::sendChangeSets()
{
    m_changeSetsScheduled = false;
    // Taken over whole; what falls due while these go out is due for the next turn. The lists
    // get their room back once emptied, so a turn allocates none.
    QList<QPointer<NetConnection>> due;
    due.swap(m_changeSetsDue);
    std::vector<std::shared_ptr<NetConnectionGroup>> groups;
    groups.swap(m_groupsDue);
    // With one set to build there is nothing to share: no state is kept for another.
    m_sendingChangeSets = qsizetype(groups.size()) + due.size() > 1;
    // A connection deleted since it fell due shows up as null and is skipped.
    for (const QPointer<NetConnection> &connection : std::as_const(due)) {
        if (connection) {
            --connection->m_dueCount;
            connection->sendChangeSet();
        }
    }
    for (const std::shared_ptr<NetConnectionGroup> &group : groups) {
        // Cleared before the states are read, so the group can fall due again for a change that
        // comes while they are.
        group->scheduled = false;
        // All members left or were merged elsewhere, so nobody is left to read the set.
        if (group->members.empty())
            continue;
        // As a connection of its own does: a state that changes while being read goes into
        // the next set.
        group->changed.swap(group->spareChanged);
        // After the swap spareChanged holds the ids going out, and changed collects new ones. Both
        // paths below must clear spareChanged, because the next swap makes it the collecting set.
        const QByteArray line = changeSetLine(group->spareChanged);
        if (group->members.size() == 1) {
            group->members.front()->writeChangeSet(line, group->spareChanged);
            group->spareChanged.clear();
            continue;
        }
        // A member dropped for not reading, or one that falls behind, leaves the group while
        // it is walked.
        QList<QPointer<NetConnection>> members;
        members.swap(m_membersWritten);
        for (NetConnection *member : group->members)
            members.append(member);
        for (const QPointer<NetConnection> &member : std::as_const(members)) {
            // The pointer test covers a member deleted during the walk, the group test one that
            // has left. Neither is written to from here.
            if (member && member->m_group == group)
                member->writeChangeSet(line, group->spareChanged);
        }
        group->spareChanged.clear();
        members.clear();
        m_membersWritten.swap(members);
    }
    // The kept states end with the turn: objectChanged() drops outdated ones only while this flag
    // is set, so anything carried over could be stale.
    m_sendingChangeSets = false;
    m_turnStates.clear();
    m_turnSet = QByteArray();
    m_turnSetIds.clear();
    due.clear();
    // The emptied list is handed back only if nothing fell due meanwhile; swapping otherwise would
    // throw away the next turn's entries.
    if (m_changeSetsDue.isEmpty())
        m_changeSetsDue.swap(due);
    groups.clear();
    if (m_groupsDue.empty())
        m_groupsDue.swap(groups);
    // Done last, when the groups just served may have nothing due any more.
    if (m_mergeGroups)
        mergeGroups();
}

// Joins groups that have equal subscriptions but were kept apart because one had something due. If
// groups 1, 2 and 3 match and are idle, the members of 2 and 3 end up in 1. The flag is cleared
// first and set again for a busy pair, which is tried after a later turn.
void Net::mergeGroups()
{
    m_mergeGroups = false;
    std::vector<std::shared_ptr<NetConnectionGroup>> groups;
    for (const std::weak_ptr<NetConnectionGroup> &weak : m_groups) {
        std::shared_ptr<NetConnectionGroup> group = weak.lock();
        if (group && !group->members.empty())
            groups.push_back(std::move(group));
    }
    for (size_t i = 0; i < groups.size(); ++i) {
        NetConnectionGroup &into = *groups[i];
        if (into.members.empty())
            continue;
        for (size_t j = i + 1; j < groups.size(); ++j) {
            NetConnectionGroup &from = *groups[j];
            if (from.members.empty() || !sameIds(into.subscribed, from.subscribed))
                continue;
            // A group with something due keeps it to itself until a later turn.
            if (into.isBusy() || from.isBusy()) {
                m_mergeGroups = true;
                continue;
            }
            // The local list of groups keeps the emptied one alive here, while its members let go
            // of it one by one.
            for (NetConnection *member : from.members) {
                member->m_group = groups[i];
                into.members.push_back(member);
            }
            from.members.clear();
            m_markTargetsStale = true;
        }
    }
}

// Puts a connection into a group with the same subscriptions, or starts one for it. The connection
// must be open, in no group and subscribed to something, with no changes collected or due, since
// those would be its alone and not the group's.
void Net::regroup(NetConnection *connection)
{
    if (connection->m_group || connection->isClosed() || connection->m_dueCount > 0
        || !connection->m_changed.empty() || connection->m_subscribed.empty())
        return;
    // Clears out dead and empty groups. The loop below relies on this and uses lock() without
    // testing for null.
    m_groups.erase(std::remove_if(m_groups.begin(), m_groups.end(),
                                  [](const std::weak_ptr<NetConnectionGroup> &group) {
                                      const auto locked = group.lock();
                                      return !locked || locked->members.empty();
                                  }),
                   m_groups.end());
    NetConnection::IdSet &subscribed = connection->m_subscribed;
    for (const std::weak_ptr<NetConnectionGroup> &weak : m_groups) {
        std::shared_ptr<NetConnectionGroup> group = weak.lock();
        if (!sameIds(group->subscribed, subscribed))
            continue;
        // Only a group with nothing due: what is due for it is not due for the newcomer. The
        // two are merged once nothing is due for either.
        if (group->isBusy()) {
            m_mergeGroups = true;
            continue;
        }
        // From here the group holds the ids for all its members and the connection's own set stays
        // empty. An idle group has sent the same changes the newcomer has seen, so one line fits
        // both.
        group->members.push_back(connection);
        connection->m_group = std::move(group);
        subscribed.clear();
        m_markTargetsStale = true;
        return;
    }
    // No idle group matches, though a busy one may. Two groups with equal ids can therefore exist
    // until mergeGroups() joins them.
    auto group = std::make_shared<NetConnectionGroup>();
    group->subscribed = std::exchange(subscribed, {});
    group->members.push_back(connection);
    // The members own the group and m_groups merely watches it, so it goes with its last member.
    connection->m_group = group;
    m_groups.push_back(group);
    m_markTargetsStale = true;
}

// Builds the line for a set of ids, or returns the one just built for the same ids in this turn.
// Only the order of the calls in sendChangeSets() decides what can be shared.
QByteArray Net::changeSetLine(const tsl::ordered_set<int> &ids)
{
    QByteArray line = sharedChangeSet(ids);
    // Tests for null, not empty: null is how sharedChangeSet() says that it has nothing.
    if (!line.isNull())
        return line;
    // The frame around the states, as QJsonDocument writes an "update" with its "data" array
    // (keys in order: "@c" before "data"); the states go in between, each encoded once a turn
    // for all connections.
    static const auto [head, tail] = [] {
        QJsonObject frame;
        frame.insert(QStringLiteral("@c"), commandName(NetCommand::Update));
        frame.insert(QStringLiteral("data"), QJsonArray());
        const QByteArray bytes = QJsonDocument(frame).toJson(QJsonDocument::Compact);
        // The frame is split between the brackets of its empty array: the head ends with "data":[
        // and the tail is ]}. Two states then give the head, state, comma, state, the tail and a
        // newline.
        const qsizetype at = bytes.indexOf("[]");
        return std::pair(bytes.left(at + 1), bytes.mid(at + 1));
    }();
    // Unshared (the last turn's line has gone to the kernel or been copied into a socket's
    // buffer), the kept room takes the line without growing again.
    line.swap(m_lineRoom);
    // resize(0) empties the line but keeps its allocated room, which clear() would give up.
    line.resize(0);
    {
        // The frame, the states and the commas between them are gathered on the stack and
        // reach the line a buffer at a time.
        JsonPieces pieces(line);
        // The line must not be read before this block ends, since pieces may still hold text until
        // then.
        pieces.text(head);
        bool first = true;
        for (int id : ids) {
            NetMsgReceiver *receiver = m_objectRegistry
                    ? receiverOf(m_objectRegistry->objectFromIdDontWait(id))
                    : nullptr;
            // An object that is gone or takes no messages is left out, and first keeps the commas
            // right: of ids 3, 4 and 7 with 4 gone, the states of 3 and 7 stand with one comma
            // between them. With none left the array is empty, and the line is still sent.
            if (!receiver)
                continue;
            if (!first)
                pieces.text(",");
            first = false;
            appendEncodedState(id, receiver, pieces);
        }
        pieces.text(tail);
        pieces.text("\n");
    }
    // A set of the whole project does not keep its room for the small ones after it.
    if (line.capacity() <= LineRoomKept)
        m_lineRoom = line;
    // The kept room, the turn's set and the returned line may now share the same bytes. Reusing
    // the room while another holder is left makes a copy, so a line still in use is not
    // overwritten.
    keepChangeSet(ids, line);
    return line;
}

// The ids must match in order as well: after a set of 3, 7 another 3, 7 gets the same line, while
// 7, 3 is put together anew from the kept states.
QByteArray Net::sharedChangeSet(const tsl::ordered_set<int> &ids) const
{
    if (!m_sendingChangeSets || m_turnSet.isNull()
        || !std::equal(ids.begin(), ids.end(), m_turnSetIds.begin(), m_turnSetIds.end()))
        return {};
    return m_turnSet;
}

void Net::keepChangeSet(const tsl::ordered_set<int> &ids, const QByteArray &line)
{
    if (!m_sendingChangeSets)
        return;
    // Replaces the set before it, so only sets built directly one after the other share a whole
    // line.
    m_turnSetIds.assign(ids.begin(), ids.end());
    m_turnSet = line;
}

void Net::appendEncodedState(int id, NetMsgReceiver *receiver, JsonPieces &out)
{
    // With a single set due, or outside a turn's sending, there is no one to share with. A group
    // counts as one set however many members it has, as they all get the same line.
    if (!m_sendingChangeSets) {
        appendStateOf(id, receiver, out);
        return;
    }
    const auto found = m_turnStates.constFind(id);
    if (found != m_turnStates.cend()) {
        out.text(*found);
        return;
    }
    // Kept for the connections still to come: the state's bytes alone, out of the line.
    out.flush();
    // The flush before this makes the array's size the exact start of the state. With 23 bytes of
    // frame written and a state of 40, the array grows to 63 and mid(23) is the state alone,
    // without the comma or the frame.
    const qsizetype start = out.array().size();
    appendStateOf(id, receiver, out);
    out.flush();
    m_turnStates.insert(id, out.array().mid(start));
}

// The receiver may write its state itself. If it returns false it must not have written anything,
// since the state built below would then follow it in the line.
void Net::appendStateOf(int id, NetMsgReceiver *receiver, JsonPieces &out)
{
    if (receiver->appendEncodedState(id, out))
        return;
    QJsonObject state = receiver->stateMessage();
    // Replaces an "@id" the receiver may have put in, so the state goes out under the id it was
    // looked up by.
    state.insert(QStringLiteral("@id"), id);
    out.text(QJsonDocument(state).toJson(QJsonDocument::Compact));
}

// The command goes out over m_client, that is, to the server. Without a link it is dropped, and
// the caller is not told.
void Net::sendToClient(const QString &command)
{
    if (m_role != Client || !m_client)
        return;
    QJsonObject message;
    message.insert(QStringLiteral("@c"), command);
    m_client->send(message);
}

void Net::subscribe()
{
    sendToClient(QStringLiteral("subscribe"));
}

void Net::unsubscribe()
{
    sendToClient(QStringLiteral("unsubscribe"));
}

void Net::poll()
{
    sendToClient(QStringLiteral("poll"));
}

void Net::requestModelFlat()
{
    sendToClient(QStringLiteral("model_flat_req"));
}

QJsonArray Net::modelFlatData()
{
    QJsonArray model;
    if (!m_objectRegistry)
        return model;
    ObjectFactoryRegistry factories;
    JsonContext context(&factories, nullptr, m_objectRegistry, false);
    context.setStableSubset(true);
    // Writing may give ids to objects met on the way, which moves the table: walk a copy.
    QList<QPointer<QObject>> objects;
    // Objects that get their first id while the others are written are not in this copy and so
    // have no entry of their own in the result.
    for (const auto &[id, object] : m_objectRegistry->idTable()) {
        if (receiverOf(object))
            objects.append(object);
    }
    for (const QPointer<QObject> &object : std::as_const(objects)) {
        // Guards against an object destroyed while an earlier one was written.
        if (object)
            model.append(context.toJson(object));
    }
    return model;
}

void Net::dump() const
{
    if (m_objectRegistry)
        m_objectRegistry->dump();
}

// ---------------------------------------------------------------------------------------------
// Client

void Net::connectToHost(const QUrl &server)
{
    // A new request ends any wait for the previous server and drops its login, which must not be
    // offered to another one. Reconnects call startConnection() directly and so keep the login.
    cancelReconnect();
    forgetLogin();
    m_lastServer = server;
    startConnection(server);
}

// Shared by first connections and reconnects. It replaces whatever client or pending socket there
// is, then ends in connected(), errorOccurred() or the deadline in checkLinks().
void Net::startConnection(const QUrl &server)
{
    if (m_client)
        releaseClient();
    dropPendingSocket();
    setPendingFingerprint(QString());
    m_pendingHost = server.host(QUrl::FullyDecoded);
    const quint16 port = quint16(server.port(DefaultPort));
    // The name under which the certificate's fingerprint is stored, so it must come out the same
    // each time. Host Plant-A with port 5000 gives plant-a:5000, and the IPv6 address FE80::1
    // gives [fe80::1]:5000, where the brackets keep the port apart.
    m_pendingServer = QStringLiteral("%1:%2")
            .arg(m_pendingHost.contains(QLatin1Char(':'))
                         ? QStringLiteral("[%1]").arg(m_pendingHost.toLower())
                         : m_pendingHost.toLower())
            .arg(port);
    // Starts the deadline, which covers name lookup, connecting and the TLS handshake together.
    m_pendingSince = TimeBase::monotonic();
    linkWatched();
    if (!clientNeedsTls(m_pendingHost)) {
        m_pendingSocket = new QTcpSocket(this);
        connect(m_pendingSocket, &QTcpSocket::connected, this, &Net::connected);
        connect(m_pendingSocket, &QTcpSocket::errorOccurred, this, &Net::errorOccurred);
        m_pendingSocket->connectToHost(m_pendingHost, port, QIODevice::ReadWrite,
                                       QAbstractSocket::AnyIPProtocol);
        return;
    }
    auto *socket = new QSslSocket(this);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The certificate is pinned by its fingerprint once a person accepted it, not checked
    // against authorities: an instance's own certificate is self-signed.
    configuration.setPeerVerifyMode(QSslSocket::QueryPeer);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    // No authority decides, so none is loaded: reading the system's roots costs each handshake
    // milliseconds.
    configuration.setCaCertificates({});
    configuration.setEllipticCurves(keyExchangeCurves());
    socket->setSslConfiguration(configuration);
    // Set before connecting, because the slots below act only on the socket that is the pending
    // one.
    m_pendingSocket = socket;
    // Waits for encrypted, not connected: the TCP link alone says nothing about the certificate.
    connect(socket, &QSslSocket::encrypted, this, &Net::encrypted);
    connect(socket, &QSslSocket::errorOccurred, this, &Net::errorOccurred);
    // A connection that waits for its certificate to be accepted and goes meanwhile.
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        if (m_pendingSocket == socket)
            dropPendingSocket();
    });
    socket->connectToHostEncrypted(m_pendingHost, port, QIODevice::ReadWrite,
                                   QAbstractSocket::AnyIPProtocol);
}

// Ends in one of three ways. A fingerprint equal to the stored one goes straight on, a different
// one is refused, and for an unknown server the socket is held open until acceptFingerprint() or
// refuseFingerprint().
void Net::encrypted()
{
    auto *socket = qobject_cast<QSslSocket *>(m_pendingSocket);
    if (!socket)
        return;
    const QString fingerprint = NetTls::fingerprint(socket->peerCertificate());
    const QString known = NetTls::knownFingerprint(NetTls::knownServersPath(m_tlsFolder),
                                                   m_pendingServer);
    // The test for empty matters: with no certificate shown and none stored, two empty strings
    // would compare equal.
    if (!fingerprint.isEmpty() && fingerprint == known) {
        connected();
        return;
    }
    if (!known.isEmpty()) {
        dropPendingSocket();
        reportRefusal(tr("Refused the server %1: its certificate's SHA-256 fingerprint is %2, but "
                         "the one accepted for it is %3. Someone may stand between this station "
                         "and the server, or the server has a new certificate: ask its "
                         "administrator before removing %1 from %4.")
                              .arg(m_pendingServer, fingerprint, known,
                                   NetTls::knownServersPath(m_tlsFolder)));
        return;
    }
    qCInfo(lcNet).noquote() << "[net]" << m_pendingServer
                            << "shows a certificate not accepted here yet, SHA-256 fingerprint"
                            << fingerprint << "- waiting for it to be accepted";
    setPendingFingerprint(fingerprint);
}

void Net::acceptFingerprint()
{
    if (m_pendingFingerprint.isEmpty() || !m_pendingSocket)
        return;
    QString problem;
    // A failure to store does not stop this connection. The server is then still unknown at the
    // next one, and the question comes again.
    if (!NetTls::rememberFingerprint(NetTls::knownServersPath(m_tlsFolder), m_pendingServer,
                                     m_pendingFingerprint, &problem)) {
        qCWarning(lcNet).noquote() << "[net] the accepted certificate of" << m_pendingServer
                                   << "is not kept:" << problem;
    }
    qCInfo(lcNet).noquote() << "[net] accepted the certificate of" << m_pendingServer
                            << "SHA-256" << m_pendingFingerprint;
    setPendingFingerprint(QString());
    connected();
}

void Net::refuseFingerprint()
{
    if (m_pendingFingerprint.isEmpty())
        return;
    // Nothing is stored about the refusal, so the next attempt asks again.
    qCInfo(lcNet).noquote() << "[net] refused the certificate of" << m_pendingServer;
    dropPendingSocket();
}

void Net::setPendingFingerprint(const QString &fingerprint)
{
    if (m_pendingFingerprint == fingerprint)
        return;
    m_pendingFingerprint = fingerprint;
    emit pendingFingerprintChanged();
}

// Ends the pending attempt with its open question, since the fingerprint belongs to this socket.
// Signals are cut first, so that abort() does not call back in here, and deletion waits because
// the caller may be in one of the socket's slots.
void Net::dropPendingSocket()
{
    setPendingFingerprint(QString());
    if (!m_pendingSocket)
        return;
    m_pendingSocket->disconnect(this);
    m_pendingSocket->abort();
    m_pendingSocket->deleteLater();
    m_pendingSocket = nullptr;
}

void Net::reportRefusal(const QString &message)
{
    qCWarning(lcNet).noquote() << "[net]" << message;
    emit connectionRefused(message);
}

void Net::connected()
{
    QTcpSocket *socket = m_pendingSocket;
    if (!socket)
        return;
    qCInfo(lcNet).noquote() << "[net] Connected to:" << socket->peerAddress().toString();
    // Takes off all slots of the pending phase before the NetClient gets the socket. A later error
    // or disconnect is then no longer handled as a failed attempt.
    socket->disconnect(this);
    // Turns off the gathering of small packets, so that short messages leave without delay.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_pendingSocket = nullptr;
    // Before the client asks for the project: nothing of the mirrored copy may open a device.
    PlantAccess::startMirroring(QStringLiteral("%1:%2").arg(m_pendingHost).arg(socket->peerPort()));
    m_client = new NetClient(socket, this);
    connect(m_client, &QObject::destroyed, this, &Net::clientDestroyed);
    setRole(Client);
    emit connectedToHostChanged();
    linkWatched();
    // True if this link came from reconnect() or the timer rather than from connectToHost(). The
    // kept login is moved out and offered again through login(), and is kept anew only once the
    // server accepts it. The reconnected signal comes after the login has been sent.
    if (std::exchange(m_reconnectAttempt, false)) {
        m_reconnectDelay = FirstReconnectDelay;
        emit reconnectingChanged();
        // The station was logged in when the link went: it logs in again as it was.
        if (const std::optional<StationLogin> kept = std::exchange(m_keptLogin, std::nullopt))
            login(kept->user, kept->password, kept->provider);
        emit reconnected();
    }
}

void Net::errorOccurred(QAbstractSocket::SocketError error)
{
    // An error that arrives from a socket already replaced must not end the current attempt.
    if (!m_pendingSocket || sender() != m_pendingSocket)
        return;
    // Failed already: the deadline has nothing left to end.
    m_pendingSince = -1;
    auto *socket = qobject_cast<QSslSocket *>(m_pendingSocket);
    // A peer that does not speak TLS either breaks the handshake or closes the link before
    // encryption stands. Both are reported as a refusal; other errors, such as a refused port, are
    // only logged.
    const bool handshakeFailed = socket && !socket->isEncrypted()
            && socket->state() != QAbstractSocket::HostLookupState
            && (error == QAbstractSocket::SslHandshakeFailedError
                || error == QAbstractSocket::RemoteHostClosedError);
    if (handshakeFailed) {
        // Read before dropPendingSocket(), which clears the pointer.
        const QString text = m_pendingSocket->errorString();
        dropPendingSocket();
        reportRefusal(tr("The server %1 did not answer in TLS (%2): it runs plain TCP, or is of "
                         "another version; stations and server are upgraded together.")
                              .arg(m_pendingServer, text));
    } else {
        // The socket stays in place until the next attempt replaces it. With m_pendingSince at -1
        // it does not count as an attempt under way.
        qCWarning(lcNet).noquote() << "[net] Connection failure:" << m_pendingSocket->errorString();
    }
    connectionFailed();
}

// Plans the next attempt after a failed reconnect. A first connection that fails is not repeated,
// as m_reconnectAttempt is then false.
void Net::connectionFailed()
{
    if (!m_reconnectAttempt)
        return;
    m_reconnectAttempt = false;
    if (!m_autoReconnect) {
        emit reconnectingChanged();
        return;
    }
    // The attempt after this one waits twice as long, up to the longest wait.
    const double delay = m_reconnectDelay;
    // With a first wait of d, the waits after a lost link are d, 2d, 4d and so on up to the limit:
    // clientGone() uses d itself and leaves 2d here for the first failure.
    m_reconnectDelay = qMin(2 * delay, LongestReconnectDelay);
    scheduleReconnect(TimeBase::monotonic() + delay);
}

void Net::clientDestroyed(QObject *object)
{
    // Compared as a plain pointer, since the NetClient part is already destroyed when this signal
    // comes. A client let go by releaseClient() no longer matches and is not taken for a lost
    // link.
    if (static_cast<QObject *>(m_client) != object)
        return;
    clientGone(true);
}

// Returns the instance to standalone. With lost set, the kept login survives and a reconnect is
// planned; after a deliberate release neither happens.
void Net::clientGone(bool lost)
{
    m_client = nullptr;
    m_offeredLogin.reset();
    if (!lost)
        m_keptLogin.reset();
    // Commands whose answer will never come were not taken, as far as anyone here knows.
    const QList<std::pair<QString, bool>> open = std::exchange(m_plantCommands, {});
    PlantAccess::mirroringEnded();
    setRole(Standalone);
    emit connectedToHostChanged();
    // The open commands were moved out of the member first, so a slot may call in again. One that
    // was confirmed but whose Identify is still unanswered counts as taken.
    for (const auto &[command, taken] : open) {
        if (taken)
            emit plantCommandTaken(command);
        else
            emit plantCommandNotTaken(command);
    }
    if (lost && m_autoReconnect && m_lastServer.isValid()) {
        m_reconnectDelay = 2 * FirstReconnectDelay;
        scheduleReconnect(TimeBase::monotonic() + FirstReconnectDelay);
    }
}

void Net::linkWatched()
{
    // Starting a running timer would begin its interval anew, and frequent calls could keep it
    // from firing.
    if (!m_linkTimer.isActive())
        m_linkTimer.start();
}

// The one periodic check for everything that depends on time: silent links, the deadline of a
// pending connection and the moment of the next reconnect.
void Net::checkLinks()
{
    const double now = TimeBase::monotonic();
    if (m_client)
        m_client->checkLink(now);
    if (m_server) {
        // A connection closed here leaves the list only once it is deleted.
        const QList<NetServerConn *> connections = m_server->connections();
        for (NetServerConn *connection : connections)
            connection->checkLink(now);
    }
    // Not while a person decides on the server's certificate: that connection waits for them.
    if (m_pendingSocket && m_pendingFingerprint.isEmpty() && m_pendingSince >= 0
        && now - m_pendingSince >= ConnectDeadline) {
        qCWarning(lcNet).noquote()
                << QStringLiteral("[net] Connection failure: %1 did not answer within %2 s")
                           .arg(m_pendingServer)
                           .arg(ConnectDeadline);
        // Drops the socket first, so connectionFailed() plans the next attempt with nothing
        // pending.
        dropPendingSocket();
        connectionFailed();
    }
    // A due time of -1 stands for no reconnect planned. The attempt is marked before it starts,
    // because its success and its failure are both handled by that mark.
    if (m_reconnectDue >= 0 && now >= m_reconnectDue && !m_client) {
        m_reconnectDue = -1;
        m_reconnectAttempt = true;
        qCInfo(lcNet).noquote() << "[net] reconnecting to" << m_lastServer.authority();
        startConnection(m_lastServer);
    }
    // A socket that has already failed does not keep the timer running, while one that waits for
    // its certificate to be accepted does. Whatever needs the timer later calls linkWatched().
    const bool attempting = m_pendingSocket && m_pendingSince >= 0;
    if (!m_client && !m_server && !attempting && m_reconnectDue < 0)
        m_linkTimer.stop();
}

void Net::setAutoReconnect(bool on)
{
    if (m_autoReconnect == on)
        return;
    m_autoReconnect = on;
    if (!on)
        cancelReconnect();
    emit autoReconnectChanged();
}

// Tries at once instead of waiting, also while a wait is running, and starts again from the
// shortest delay. False means that there is no earlier server or that a client already exists.
bool Net::reconnect()
{
    if (!m_lastServer.isValid() || m_client)
        return false;
    // Read before the fields change, so the signal goes out only if reconnecting() really
    // switches.
    const bool was = reconnecting();
    m_reconnectDue = -1;
    m_reconnectDelay = FirstReconnectDelay;
    m_reconnectAttempt = true;
    startConnection(m_lastServer);
    if (!was)
        emit reconnectingChanged();
    return true;
}

void Net::scheduleReconnect(double due)
{
    const bool was = reconnecting();
    m_reconnectDue = due;
    linkWatched();
    if (!was)
        emit reconnectingChanged();
}

// Ends the wait and takes the mark off an attempt under way, but does not close its socket. If
// that one still connects, it is handled like a first connection.
void Net::cancelReconnect()
{
    const bool was = reconnecting();
    m_reconnectDue = -1;
    m_reconnectAttempt = false;
    m_reconnectDelay = FirstReconnectDelay;
    if (was)
        emit reconnectingChanged();
}

void Net::releaseClient()
{
    NetClient *client = m_client;
    if (!client)
        return;
    // Closed now (no further message is dispatched), deleted on the next pass: this may run
    // inside one of the socket's own signals.
    client->close();
    // Clears m_client, so the destroyed signal that follows is not mistaken for a lost link.
    clientGone(false);
}

void Net::disconnectFromHost()
{
    cancelReconnect();
    forgetLogin();
    if (!m_pendingFingerprint.isEmpty())
        dropPendingSocket();
    releaseClient();
}

// ---------------------------------------------------------------------------------------------
// Server

void Net::releaseServer()
{
    NetServer *server = m_server;
    if (!server)
        return;
    // Cleared before close(), so calls that come in while the connections end find no server. The
    // role is left to the callers.
    m_server = nullptr;
    m_serverFingerprint.clear();
    // The port is free at once; the sockets and the server go on the next pass, since this may
    // run inside a signal of one of them.
    server->close();
    server->deleteLater();
    emit serverRunningChanged();
}

void Net::startServer()
{
    cancelReconnect();
    forgetLogin();
    releaseServer();
    setRole(Standalone);
    m_serverFingerprint.clear();
    // Stays empty for plain TCP, which is how listen() is told not to use TLS.
    std::optional<QSslConfiguration> tls;
    if (serverNeedsTls()) {
        NetTls::Identity identity;
        QString problem;
        // Without an identity the server does not start at all; it does not fall back to plain
        // TCP.
        if (!NetTls::serverIdentity(m_tlsCertificateFile, m_tlsKeyFile, m_tlsFolder, &identity,
                                    &problem)) {
            qCWarning(lcNet).noquote() << "[net] listen failed:" << problem;
            return;
        }
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(identity.certificate);
        configuration.setPrivateKey(identity.key);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        configuration.setProtocol(QSsl::TlsV1_2OrLater);
        // Peers show no certificate: no authority is loaded for them. The key exchange is
        // elliptic-curve: finite-field parameters, which Qt checks for each connection at the
        // cost of milliseconds, are left out.
        configuration.setCaCertificates({});
        configuration.setDiffieHellmanParameters(QSslDiffieHellmanParameters());
        configuration.setEllipticCurves(keyExchangeCurves());
        tls = configuration;
        // The value a station shows when it asks whether to accept this server, so the two can be
        // compared by eye.
        m_serverFingerprint = NetTls::fingerprint(identity.certificate);
    }
    auto *server = new NetServer(this);
    const quint16 port = s_testServerPort >= 0 ? quint16(s_testServerPort) : DefaultPort;
    if (!server->listen(m_allowList.listenAddresses(), port, tls)) {
        qCWarning(lcNet).noquote() << "[net] listen failed:" << server->errorString();
        m_serverFingerprint.clear();
        delete server;
        return;
    }
    if (tls) {
        qCInfo(lcNet).noquote() << "[net] TLS certificate SHA-256 fingerprint:"
                                << m_serverFingerprint;
    }
    // Set only after listen() has succeeded, so a non-null m_server stands for a listening one.
    // The role follows, and the timer then watches the links to the stations.
    m_server = server;
    emit serverRunningChanged();
    setRole(Server);
    linkWatched();
}

void Net::stopServer()
{
    releaseServer();
    setRole(Standalone);
}

} // namespace zel

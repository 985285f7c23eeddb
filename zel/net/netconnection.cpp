#include "zel/net/netconnection.h"

#include "zel/net/directsend.h"
#include "zel/net/logging.h"
#include "zel/net/net.h"
#include "zel/net/netallowlist.h"
#include "zel/net/netjson.h"
#include "zel/net/netmsgreceiver.h"
#include "zel/serialize/jsonobjectregistry.h"
#include "zel/serialize/timebase.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>

#include <algorithm>
#include <utility>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/ioctl.h>
#endif

namespace zel {

namespace {

const QString CommandKey = QStringLiteral("@c");
const QString IdKey = QStringLiteral("@id");
const QString IdsKey = QStringLiteral("ids");
const QString DataKey = QStringLiteral("data");

constexpr int LoggedBytes = 200;

// What the debug log shows of a line: its start, or only its size when it carries a password
// (a login), which no log may hold.
QString loggedText(QByteArrayView line)
{
    if (line.contains(QByteArrayView("\"password\"")))
        return QStringLiteral("(a login, not shown)");
    return QString::fromUtf8(line.first(qMin(line.size(), qsizetype(LoggedBytes))));
}

// An "@id" or an "ids" element that is not an integral number names nothing.
int idOf(const QJsonValue &value)
{
    return value.toInt(0);
}

} // namespace

NetConnection::NetConnection(QTcpSocket *socket, Net *net)
    : QObject(socket)
    , m_socket(socket)
    , m_net(net)
{
    connect(socket, &QTcpSocket::disconnected, this, &NetConnection::disconnected);
    connect(socket, &QTcpSocket::readyRead, this, &NetConnection::readyRead);
    connect(socket, &QTcpSocket::errorOccurred, this, &NetConnection::errorOccurred);
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_holding)
            releaseHeld();
    });
    m_lastReceived = m_lastSent = TimeBase::monotonic();
}

NetConnection::~NetConnection()
{
    dropGroup();
    // Gone without a close (its socket deleted): its share of the budget goes with it.
    m_reader.clear();
    accountBuffered();
}

bool NetConnection::admitWarning(NetLogLimit::Kind kind, QString *suffix) const
{
    const QString address = NetAllowList::plainAddress(m_socket->peerAddress()).toString();
    return m_net->logLimit().admit(address, kind, suffix);
}

QString NetConnection::peerText() const
{
    return QStringLiteral("%1:%2")
            .arg(NetAllowList::plainAddress(m_socket->peerAddress()).toString())
            .arg(m_socket->peerPort());
}

// ---------------------------------------------------------------------------------------------
// Framing

void NetConnection::send(const QJsonObject &message)
{
    if (m_closed)
        return;
    sendBytes(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void NetConnection::sendCommand(NetCommand command, QJsonObject payload)
{
    if (m_closed)
        return;
    payload.insert(CommandKey, commandName(command));
    const QByteArray bytes = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    // A peer may hold up to twice the model unread, however large the project grows.
    if (command == NetCommand::ModelUpdate)
        m_net->noteModelSent(bytes.size());
    sendBytes(bytes);
}

void NetConnection::sendBytes(QByteArray bytes)
{
    logSend(bytes);
    bytes.append('\n');
    writeLine(bytes, false);
}

void NetConnection::logSend(QByteArrayView message) const
{
    if (lcNet().isDebugEnabled()) {
        qCDebug(lcNet).noquote().nospace()
                << "[net] send(" << message.size() << ") " << loggedText(message);
    }
}

bool NetConnection::writeLine(const QByteArray &bytes, bool now)
{
    // What the peer has not taken yet stays in the socket's buffer: a peer that asks and never
    // reads would grow it without end.
    const qint64 queued = m_socket->bytesToWrite();
    const qint64 unsent = queued + bytes.size();
    if (unsent > m_net->unsentBytesLimit()) {
        qCWarning(lcNet).noquote() << "[net]" << peerText() << "does not read:" << unsent
                                   << "bytes unsent, past" << m_net->unsentBytesLimit()
                                   << "- closing the connection";
        close();
        return false;
    }
    m_lastSent = TimeBase::monotonic();
    // A line due now goes straight to the kernel while Qt's buffer is empty; what the kernel
    // does not take goes to Qt's buffer behind it, where the bound above still counts it. Only
    // a plain TCP socket: one that transforms the bytes (TLS) must see all of them.
    const bool direct = now && queued == 0
            && m_socket->metaObject() == &QTcpSocket::staticMetaObject;
    const qsizetype sent = direct
        ? sendWhileUnbuffered(m_socket, bytes.constData(), bytes.size())
        : 0;
    if (sent == bytes.size())
        return false;
    m_socket->write(bytes.constData() + sent, bytes.size() - sent);
    return true;
}

qint64 NetConnection::lineLimit() const
{
    const qint64 cap = m_net->maxMessageSize();
    return m_lineLimit >= 0 ? qMin(m_lineLimit, cap) : cap;
}

void NetConnection::readyRead()
{
    if (m_closed)
        return;
    // Any byte is a sign of life, a part of a long line as much as a ping.
    m_lastReceived = TimeBase::monotonic();
    const qint64 limit = lineLimit();
    m_reader.setMaxLineSize(limit);
    m_reader.append(m_socket->readAll());
    // A handler may close this connection (or stop the whole server) while lines are left.
    const QPointer<NetConnection> self(this);
    QByteArray line;
    while (self && !m_closed) {
        const NetLineReader::Status status = m_reader.next(&line);
        if (status == NetLineReader::NeedMore) {
            accountBuffered();
            return;
        }
        if (status == NetLineReader::Overflow) {
            QString more;
            if (admitWarning(NetLogLimit::LongLine, &more)) {
                // Said so when the bound is the one before a login, not the configured cap.
                const bool beforeLogin = m_lineLimit >= 0 && limit == m_lineLimit
                        && limit < m_net->maxMessageSize();
                qCWarning(lcNet).noquote().nospace()
                        << "[net] message longer than " << limit << " bytes"
                        << (beforeLogin ? " before login" : "")
                        << ", closing the connection to " << peerText() << more;
            }
            close();
            return;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError) {
            QString more;
            if (admitWarning(NetLogLimit::InvalidLine, &more)) {
                qCWarning(lcNet).noquote().nospace()
                        << "[net] recv json error: " << error.errorString() << more;
            }
            continue;
        }
        if (lcNet().isDebugEnabled()) {
            qCDebug(lcNet).noquote().nospace()
                    << "[net] recv(" << line.size() << ") " << loggedText(line);
        }
        recv(document.object());
    }
}

bool NetConnection::accountBuffered()
{
    if (!m_budgeted)
        return true;
    const qint64 held = m_reader.buffered();
    if (held == m_buffered)
        return true;
    if (m_net->moveBuffered(m_buffered, held)) {
        m_buffered = held;
        return true;
    }
    QString more;
    if (admitWarning(NetLogLimit::BufferBudget, &more)) {
        qCWarning(lcNet).noquote().nospace()
                << "[net] unfinished messages of all peers past " << m_net->maxBufferedBytes()
                << " bytes, closing the connection to " << peerText() << more;
    }
    close();
    return false;
}

void NetConnection::checkLink(double now)
{
    if (m_closed)
        return;
    if (m_peerPings && now - m_lastReceived >= MissedHeartbeats * HeartbeatInterval) {
        // What waits unread (this loop may have been busy) arrived in time.
        int waiting = 0;
#ifdef Q_OS_LINUX
        if (m_socket->socketDescriptor() >= 0)
            ::ioctl(int(m_socket->socketDescriptor()), FIONREAD, &waiting);
#endif
        if (waiting > 0 || m_socket->bytesAvailable() > 0) {
            m_lastReceived = now;
        } else {
            QString more;
            if (admitWarning(NetLogLimit::SilentPeer, &more)) {
                qCWarning(lcNet).noquote().nospace()
                        << "[net] nothing from " << peerText() << " for "
                        << MissedHeartbeats * HeartbeatInterval
                        << " s, closing the connection" << more;
            }
            close();
            return;
        }
    }
    if (m_pings && now - m_lastSent >= HeartbeatInterval)
        sendCommand(NetCommand::Ping, {});
    if (m_closed)
        return;
    // Sampled here rather than with every set: the kernel is asked only once a turn's worth.
    if (m_budgeted && !m_behind && unacknowledgedBytes() > CatchUpBytes)
        m_behind = true;
    if (m_holding)
        releaseHeld();
}

qint64 NetConnection::unacknowledgedBytes() const
{
    int bytes = 0;
#ifdef Q_OS_LINUX
    if (m_socket->socketDescriptor() >= 0)
        ::ioctl(int(m_socket->socketDescriptor()), TIOCOUTQ, &bytes);
#endif
    return bytes;
}

bool NetConnection::fallenBehind()
{
    // What waits in Qt's buffer for the event loop goes to the kernel first: only what the
    // kernel does not take says that the link is full.
    if (m_socket->bytesToWrite() > 0)
        m_socket->flush();
    if (m_socket->bytesToWrite() > 0) {
        m_behind = true;
        return true;
    }
    if (m_behind)
        m_behind = unacknowledgedBytes() > CatchUpBytes;
    return m_behind;
}

void NetConnection::releaseHeld()
{
    if (m_closed || fallenBehind())
        return;
    m_holding = false;
    if (!m_changed.empty() && !m_changeSetScheduled) {
        m_changeSetScheduled = true;
        m_net->changeSetDue(this);
    }
}

void NetConnection::close()
{
    if (m_closed)
        return;
    m_closed = true;
    dropGroup();
    m_reader.clear();
    accountBuffered();
    m_socket->abort();
    m_socket->deleteLater();
}

void NetConnection::disconnected()
{
    m_closed = true;
    dropGroup();
    m_reader.clear();
    accountBuffered();
    m_socket->deleteLater();
}

void NetConnection::errorOccurred(QAbstractSocket::SocketError error)
{
    Q_UNUSED(error)
    qCWarning(lcNet).noquote() << "[remote-client]" << m_socket->errorString();
}

// ---------------------------------------------------------------------------------------------
// Dispatcher

void NetConnection::recv(const QJsonObject &message)
{
    JsonObjectRegistry *registry = m_net->objectRegistry();
    const int id = idOf(message.value(IdKey));
    if (id != 0) {
        QObject *object = registry ? registry->objectFromIdDontWait(id) : nullptr;
        if (!object) {
            qCDebug(lcNet).noquote() << "[net] receiver id does not exist:" << id;
            return;
        }
        NetMsgReceiver *receiver = m_net->receiverOf(object);
        if (!receiver) {
            qCDebug(lcNet) << "[net] receiver is not a NetMsgReceiver:" << object;
            return;
        }
        objectCommand(object, receiver, message);
        return;
    }

    const QJsonValue commandValue = message.value(CommandKey);
    switch (commandFromName(commandValue.toString())) {
    case NetCommand::Invalid: {
        // The answer to "identify" carries no command: one that a client asked for closes a
        // plant command's round trip (see Net::sendPlantCommand). Any other is invalid here.
        if (commandValue.isUndefined() && message.contains(QLatin1String("protocol_version"))
            && m_net->identifyAnswered(this))
            return;
        QString text = commandValue.toString();
        if (!commandValue.isString() && !commandValue.isUndefined()) {
            // The command as it came, e.g. 1 or null, cut out of a one-element array.
            text = QString::fromUtf8(
                    QJsonDocument(QJsonArray {commandValue}).toJson(QJsonDocument::Compact));
            text = text.mid(1, text.size() - 2);
        }
        QString more;
        if (admitWarning(NetLogLimit::InvalidCommand, &more))
            qCWarning(lcNet).noquote().nospace() << "[net] received invalid command: " << text << more;
        return;
    }
    case NetCommand::Identify:
        identify();
        return;
    case NetCommand::ModelReq:
        emit m_net->modelRequest(this, message);
        return;
    case NetCommand::ModelUpdate:
        emit m_net->modelUpdate(this, message);
        return;
    case NetCommand::Subscribe:
        subscribe(message);
        return;
    case NetCommand::Unsubscribe:
        unsubscribe(message);
        return;
    case NetCommand::Update:
        applyUpdate(message);
        return;
    case NetCommand::Poll:
        poll(message);
        return;
    case NetCommand::ModelFlatReq: {
        QJsonObject reply;
        reply.insert(DataKey, m_net->modelFlatData());
        sendCommand(NetCommand::ModelFlatUpdate, reply);
        return;
    }
    case NetCommand::ModelFlatUpdate:
        qCDebug(lcNet).noquote() << "zel::NetConnection::recv"
                                 << QString::fromUtf8(QJsonDocument(message).toJson());
        return;
    case NetCommand::Abort:
    case NetCommand::Idle:
        plantCommandReceived(commandValue.toString(), message);
        return;
    case NetCommand::CommandTaken:
        m_net->commandTaken(this, message.value(QLatin1String("command")).toString());
        return;
    case NetCommand::Ping:
        // The peer keeps pinging from now on, and hears from this side as often.
        m_peerPings = true;
        if (!m_pings) {
            m_pings = true;
            m_net->linkWatched();
        }
        return;
    case NetCommand::LoginResult:
    case NetCommand::LoggedOut:
    case NetCommand::Rights:
    case NetCommand::Refused:
        m_net->stationMessage(this, commandFromName(commandValue.toString()), message);
        return;
    case NetCommand::Login:
    case NetCommand::Logout: {
        // Only a serving instance takes logins.
        QString more;
        if (admitWarning(NetLogLimit::InvalidCommand, &more)) {
            qCWarning(lcNet).noquote().nospace() << "[net] ignored " << commandValue.toString()
                                                 << " from " << peerText() << more;
        }
        return;
    }
    }
}

void NetConnection::objectCommand(QObject *object, NetMsgReceiver *receiver,
                                  const QJsonObject &message)
{
    Q_UNUSED(object)
    receiver->receiveMessage(m_net, this, message);
}

void NetConnection::plantCommandReceived(const QString &command, const QJsonObject &message)
{
    Q_UNUSED(message)
    qCWarning(lcNet).noquote() << "[net] ignored" << command << "from" << peerText();
}

void NetConnection::identify()
{
    QJsonObject reply;
    reply.insert(QStringLiteral("protocol_version"), 1);
    reply.insert(QStringLiteral("server_version"), QCoreApplication::applicationVersion());
    reply.insert(QStringLiteral("server_name"), QCoreApplication::applicationName());
    send(reply);
}

void NetConnection::subscribe(const QJsonObject &message)
{
    leaveGroup();
    JsonObjectRegistry *registry = m_net->objectRegistry();
    if (registry) {
        if (message.contains(IdsKey)) {
            // "ids" that is no array lists nothing.
            const QJsonArray ids = message.value(IdsKey).toArray();
            for (const QJsonValue &value : ids) {
                const int id = idOf(value);
                if (id != 0 && m_net->receiverOf(registry->objectFromIdDontWait(id))) {
                    m_subscribed.insert(id);
                    m_changed.insert(id);
                }
            }
        } else {
            for (const auto &[id, object] : registry->idTable()) {
                if (m_net->receiverOf(object)) {
                    m_subscribed.insert(id);
                    m_changed.insert(id);
                }
            }
        }
    }
    sendChangeSet();
}

void NetConnection::unsubscribe(const QJsonObject &message)
{
    leaveGroup();
    if (!message.contains(IdsKey)) {
        m_subscribed.clear();
        m_changed.clear();
        return;
    }
    const QJsonArray ids = message.value(IdsKey).toArray();
    for (const QJsonValue &value : ids) {
        const int id = idOf(value);
        m_subscribed.unordered_erase(id);
        m_changed.unordered_erase(id);
    }
}

void NetConnection::applyUpdate(const QJsonObject &message)
{
    JsonObjectRegistry *registry = m_net->objectRegistry();
    if (!registry)
        return;
    const QJsonArray data = message.value(DataKey).toArray();
    for (const QJsonValue &value : data) {
        const QJsonObject state = value.toObject();
        const int id = idOf(state.value(IdKey));
        if (id == 0)
            continue;
        if (NetMsgReceiver *receiver = m_net->receiverOf(registry->objectFromIdDontWait(id)))
            receiver->applyStateMessage(state);
    }
}

void NetConnection::poll(const QJsonObject &message)
{
    JsonObjectRegistry *registry = m_net->objectRegistry();
    // The ids first, the states after: taking a state may register new objects, which would
    // move the registry's table under a running walk.
    QList<int> ids;
    if (registry) {
        if (message.contains(IdsKey)) {
            const QJsonArray list = message.value(IdsKey).toArray();
            for (const QJsonValue &value : list)
                ids.append(idOf(value));
        } else {
            ids.reserve(qsizetype(registry->idTable().size()));
            for (const auto &[id, object] : registry->idTable())
                ids.append(id);
        }
    }
    QJsonArray states;
    for (int id : std::as_const(ids)) {
        if (id == 0)
            continue;
        NetMsgReceiver *receiver = m_net->receiverOf(registry->objectFromIdDontWait(id));
        if (!receiver)
            continue;
        QJsonObject state = receiver->stateMessage();
        state.insert(IdKey, id);
        states.append(state);
        if (m_group && m_group->changed.contains(id))
            leaveGroup();
        m_changed.unordered_erase(id);
    }
    QJsonObject reply;
    reply.insert(DataKey, states);
    sendCommand(NetCommand::Update, reply);
}

// ---------------------------------------------------------------------------------------------
// Change sets

void NetConnection::markChanged(QObject *object)
{
    JsonObjectRegistry *registry = m_net->objectRegistry();
    if (!registry || !object)
        return;
    markChanged(registry->objectToId(object));
}

void NetConnection::markChanged(int id)
{
    if (m_group) {
        if (m_group->members.size() == 1) {
            m_group->markChanged(id, m_net);
            return;
        }
        leaveGroup();
    }
    if (!m_subscribed.contains(id))
        return;
    m_changed.insert(id);
    if (m_changeSetScheduled)
        return;
    m_changeSetScheduled = true;
    m_net->changeSetDue(this);
}

void NetConnection::sendChangeSet()
{
    m_changeSetScheduled = false;
    // A member's set goes out with its group's.
    if (m_closed || m_group)
        return;
    if (fallenBehind()) {
        m_holding = true;
        return;
    }
    // Taken out before the states are read: a state that reports a change while it is being
    // read goes into the next set instead of being lost.
    m_changed.swap(m_spareChanged);
    const QByteArray line = m_net->changeSetLine(m_spareChanged);
    m_spareChanged.clear();
    writeChangeSetLine(line);
    m_net->regroup(this);
}

void NetConnection::writeChangeSet(const QByteArray &line, const IdSet &ids)
{
    if (m_closed)
        return;
    if (fallenBehind()) {
        // What is held is this connection's own: it leaves its group with the set.
        leaveGroup();
        for (int id : ids)
            m_changed.insert(id);
        m_holding = true;
        return;
    }
    writeChangeSetLine(line);
}

void NetConnection::writeChangeSetLine(const QByteArray &line)
{
    if (m_closed)
        return;
    if (lcNet().isDebugEnabled())
        logSend(QByteArrayView(line).chopped(1));
    // Handed to the kernel now, not on a later pass of the event loop.
    if (writeLine(line, true) && !m_closed && m_socket->bytesToWrite() > 0)
        m_socket->flush();
}

void NetConnection::leaveGroup()
{
    if (!m_group)
        return;
    m_subscribed = m_group->subscribed;
    m_changed = m_group->changed;
    dropGroup();
    m_net->groupLeft();
    // The group's set was due for this connection too.
    if (!m_changed.empty() && !m_changeSetScheduled) {
        m_changeSetScheduled = true;
        m_net->changeSetDue(this);
    }
}

void NetConnection::dropGroup()
{
    if (!m_group)
        return;
    std::vector<NetConnection *> &members = m_group->members;
    members.erase(std::remove(members.begin(), members.end(), this), members.end());
    m_group.reset();
}

void NetConnectionGroup::markChanged(int id, Net *net)
{
    if (!subscribed.contains(id))
        return;
    changed.insert(id);
    if (scheduled)
        return;
    scheduled = true;
    net->groupChangeSetDue(shared_from_this());
}

} // namespace zel

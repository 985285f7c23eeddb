#pragma once

#include "zel_net_export.h"

#include "zel/net/netcommand.h"
#include "zel/net/netlinereader.h"
#include "zel/net/netloglimit.h"

#include <QAbstractSocket>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <tsl/ordered_set.h>

#include <memory>
#include <vector>

QT_BEGIN_NAMESPACE
class QTcpSocket;
QT_END_NAMESPACE

namespace zel {

class Net;
class NetConnection;
class NetMsgReceiver;

// Connections subscribed to the same ids share one set of due ids: a change is marked once for
// all of them and their change set is built once a turn. A member that is told something the
// others are not (subscribe, unsubscribe, poll, a mark of its own) takes copies of both sets
// and leaves. Kept by the Net; GUI thread only.
struct ZEL_NET_EXPORT NetConnectionGroup : std::enable_shared_from_this<NetConnectionGroup>
{
    using IdSet = tsl::ordered_set<int>;

    // The id is due for every member when they subscribed to it.
    void markChanged(int id, Net *net);
    // Something is due for the members.
    bool isBusy() const { return scheduled || !changed.empty(); }

    IdSet subscribed;
    IdSet changed;
    // The set sent last turn, emptied, kept for its buckets.
    IdSet spareChanged;
    std::vector<NetConnection *> members;
    bool scheduled = false;
};

// One peer of the instance network over one TCP socket, on either end. Frames messages as
// compact JSON plus a line feed, reads them back line by line (within the Net's message cap)
// and runs the protocol's dispatcher on each: object commands go to the addressed
// NetMsgReceiver, protocol commands are answered here. Keeps the peer's subscriptions and the
// ids whose state is due, and sends at most one "update" per event-loop turn, when the Net sends
// every connection's set (each object's state encoded once for all of them). A peer that
// leaves more than the Net's unsentBytesLimit() unread is dropped with a warning; the heartbeat
// closes a link that went silent, and a serving link that falls behind holds its change sets
// back until it has drained (see checkLink and isBehind). JSON has no
// NaN or infinity: such numbers (a failed reading, say) travel as JSON null.
// The socket owns the connection: it lives exactly as long as the socket, which is released
// with deleteLater once the peer is gone. GUI thread only.
class ZEL_NET_EXPORT NetConnection : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Connections are made by Net")

public:
    // Insertion order; unordered_erase moves the last id into the gap.
    using IdSet = tsl::ordered_set<int>;

    NetConnection(QTcpSocket *socket, Net *net);
    ~NetConnection() override;

    QTcpSocket *socket() const { return m_socket; }
    Net *net() const { return m_net; }
    // "address:port" of the peer, for log lines.
    QString peerText() const;
    // Whether a warning of `kind` about this peer may be logged now; `suffix` counts the ones
    // left out before it.
    bool admitWarning(NetLogLimit::Kind kind, QString *suffix) const;

    // Sends the message as one line; nothing once the connection is closed.
    void send(const QJsonObject &message);
    // Stamps "@c" with the command's name and sends the payload.
    void sendCommand(NetCommand command, QJsonObject payload);

    // The dispatcher of one received message.
    virtual void recv(const QJsonObject &message);

    // The object's state is due in the next change set, when the peer subscribed to it.
    void markChanged(QObject *object);
    // The same for the object of registry id `id`.
    void markChanged(int id);
    // Sends the states due as one "update" (empty when a subscribe has sent them since the
    // set fell due); the Net's turn calls it once per changeSetDue.
    void sendChangeSet();

    const IdSet &subscribedIds() const { return m_group ? m_group->subscribed : m_subscribed; }
    const IdSet &changedIds() const { return m_group ? m_group->changed : m_changed; }

    // Drops the peer at once; the socket and this connection go on the next event-loop pass.
    void close();
    bool isClosed() const { return m_closed; }

    // A connection that pings sends "ping" once it has sent nothing for HeartbeatInterval
    // seconds of the time base's monotonic clock. A peer that has pinged once is expected to
    // keep it up: after MissedHeartbeats intervals without a byte from it the connection is
    // closed. A station of this version pings from its start; a server pings a peer that does.
    static constexpr double HeartbeatInterval = 1.0;
    static constexpr int MissedHeartbeats = 3;
    void startHeartbeat() { m_pings = true; }
    bool sendsHeartbeat() const { return m_pings; }
    bool peerSendsHeartbeat() const { return m_peerPings; }
    // Monotonic seconds of the last bytes from the peer.
    double lastHeard() const { return m_lastReceived; }
    // Pings or closes a silent link as due at `now` (monotonic seconds), and notices a serving
    // link that falls behind; the Net's link timer calls it.
    void checkLink(double now);

    // A serving link falls behind once the socket holds bytes the kernel did not take, or the
    // kernel holds more than CatchUpBytes the peer has not acknowledged (a cut link, a peer that
    // reads slowly). Its change sets then wait: no set goes out, the ids stay due, and once the
    // link has drained one "update" carries their states as they are then. A peer back from a
    // cut gets the current values, not every value of the cut.
    static constexpr qint64 CatchUpBytes = 64 * 1024;
    bool isBehind() const { return m_behind; }

    // The longest line taken from the peer: `bytes`, or the Net's maxMessageSize when that is
    // smaller; -1 (the default) takes the Net's maxMessageSize alone. A longer one closes the
    // connection.
    void setLineLimit(qint64 bytes) { m_lineLimit = bytes; }
    qint64 lineLimit() const;

protected:
    // What this connection buffers of an unfinished line counts against the Net's
    // maxBufferedBytes from now on (a serving connection's peers do).
    void countAgainstBudget() { m_budgeted = true; }
    // An object command for `object` arrived: carried out here by its receiver.
    virtual void objectCommand(QObject *object, NetMsgReceiver *receiver,
                               const QJsonObject &message);
    // "abort" or "idle" arrived; only a serving instance carries them out.
    virtual void plantCommandReceived(const QString &command, const QJsonObject &message);

private slots:
    void readyRead();
    void disconnected();
    void errorOccurred(QAbstractSocket::SocketError error);

private:
    void subscribe(const QJsonObject &message);
    void unsubscribe(const QJsonObject &message);
    void applyUpdate(const QJsonObject &message);
    void poll(const QJsonObject &message);
    void identify();
    // Frames one message and writes it (see writeLine).
    void sendBytes(QByteArray bytes);
    void logSend(QByteArrayView message) const;
    // Writes one line (line feed included), or drops the peer when too much is left unsent;
    // `now` hands it to the kernel at once where it can (the caller flushes what is left), else
    // it waits in the socket's buffer for the event loop. Tells whether any of it went to the
    // socket's buffer.
    bool writeLine(const QByteArray &bytes, bool now);
    // Hands over a turn's whole "update" line, as the Net built it for `ids`; a link that has
    // fallen behind keeps the ids due instead.
    void writeChangeSet(const QByteArray &line, const IdSet &ids);
    void writeChangeSetLine(const QByteArray &line);
    // Whether the link is behind now (see isBehind); ends the state once it has drained.
    bool fallenBehind();
    // Bytes the kernel holds that the peer has not acknowledged.
    qint64 unacknowledgedBytes() const;
    // The set held back goes out once the link has drained.
    void releaseHeld();
    // Leaves the group with copies of its sets; a set due for it is then due for this one.
    void leaveGroup();
    void dropGroup();

    // Moves this connection's share of the Net's budget of buffered bytes to what its reader
    // holds now; false, closing the connection, when that does not fit.
    bool accountBuffered();

    friend class Net;

    QTcpSocket *m_socket;
    Net *m_net;
    NetLineReader m_reader;
    qint64 m_lineLimit = -1;
    // Monotonic seconds of the last bytes received and the last line sent.
    double m_lastReceived = 0;
    double m_lastSent = 0;
    bool m_pings = false;
    bool m_peerPings = false;
    bool m_behind = false;
    // Change sets wait for the link to drain.
    bool m_holding = false;
    // Set on a serving connection: what it buffers counts against the Net's maxBufferedBytes.
    bool m_budgeted = false;
    qint64 m_buffered = 0;
    IdSet m_subscribed;
    IdSet m_changed;
    // The set sent last turn, emptied: it keeps its buckets, so that a turn's marks do not grow
    // a new table each time.
    IdSet m_spareChanged;
    // Shared with connections subscribed alike; while set, m_subscribed and m_changed are unused.
    std::shared_ptr<NetConnectionGroup> m_group;
    bool m_changeSetScheduled = false;
    // Times the Net's due list holds this connection: a connection still due on its own joins
    // no group, so its lines keep their order.
    int m_dueCount = 0;
    bool m_closed = false;
};

} // namespace zel

#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/devicebase.h"
#include "zel/core/io/iocollector.h"
#include "zel/core/io/zel.h"
#include "zel/drivers/net/connection.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <tsl/robin_map.h>

#include <functional>
#include <variant>

namespace zel {

class AutoPoller;
class MessageClient;
class MessageQueue;

// One request of a message-based protocol, and its outcome (the IoResult's error text). A
// driver makes one (a protocol subclass carries the request and reply payload), names whom to
// tell (setTarget) and hands it to MessageClient::send, which completes it exactly once and
// then deletes it, unless its flags hold IoFlagReuseMessage (the owner keeps it and calls
// reset() before sending it again). Deleting a message that is still queued completes it with
// "deleted"; that target sees a plain Message, since the protocol's part of it is gone by then.
// A subclass made and dropped at a high rate may take its memory from an AllocationCache in its
// own operator new and delete. GUI thread only.
class ZEL_DRIVERS_EXPORT Message : public IoResult
{
public:
    using Callback = std::function<void(Message *)>;

    Message();
    ~Message() override;
    Message(const Message &) = delete;
    Message &operator=(const Message &) = delete;

    // "q=<queue>,id=<id>"; protocols describe their payload.
    virtual QString toString() const;

    // Takes the message out of its queue, runs its target and deletes it (see the class
    // comment); a completed message is left alone.
    void complete();
    // Sets the error text and completes.
    void fail(const QString &error);
    // Readies a completed message that its owner keeps for another send.
    void reset();

    // Whom to tell, exactly one of: a collector (given the message as its result); a function
    // of a context object and the message, skipped once the context is gone; a plain function.
    void setTarget(IoCollector *collector) { m_target = collector; }
    void setTarget(Callback callback) { m_target = std::move(callback); }
    template<typename Context, typename Function>
    void setTarget(Context *context, Function function)
    {
        m_target
            = Guarded { QPointer<QObject>(context), [function](QObject *object, Message *message) {
                           std::invoke(function, static_cast<Context *>(object), message);
                       } };
    }
    void clearTarget() { m_target = std::monostate(); }

    // The queue the message is in, and its neighbours there: `next` is the next older message,
    // `prev` the next newer one.
    MessageQueue *queue = nullptr;
    Message *prev = nullptr;
    Message *next = nullptr;
    // 0: not yet assigned (send assigns the client's next id).
    quint64 id = 0;
    // While queued: minus the time it entered its queue; afterwards the seconds it spent there,
    // so after a reply it is the round-trip time.
    double elapsed = 0;
    // The client tick after which the request has failed: while it waits in a queue, the end
    // of the queue limit; in flight, the end of its own timeout. 0 before send: not yet
    // assigned (a driver may preset it with deadlineAfter to give this request another
    // timeout; it is then taken as a delay from send and counted from when the request goes
    // in flight).
    int deadline = 0;
    // The request's own timeout in ticks, counted from when it goes in flight.
    int flightTicks = 0;
    Zel::IoFlags flags;
    bool completed = false;

private:
    friend class MessageClient;

    // Runs the target, then deletes the message unless its owner keeps it.
    void finish();

    struct Guarded
    {
        QPointer<QObject> context;
        std::function<void(QObject *, Message *)> function;
    };
    std::variant<std::monostate, IoCollector *, Guarded, Callback> m_target;
};

// One of the three queues of a client ("idleQ", "waitQ", "inflightQ"): a doubly linked list
// through the messages' own links, oldest (tail) to newest (head), beside an index by id, so
// that appending, lookup and removal take constant time and queueing allocates nothing per
// message. Owned by its client.
class ZEL_DRIVERS_EXPORT MessageQueue
{
public:
    MessageQueue(MessageClient *owner, const char *name);
    ~MessageQueue();
    MessageQueue(const MessageQueue &) = delete;
    MessageQueue &operator=(const MessageQueue &) = delete;

    // Appends as the newest message. Refused, with a warning, for a message that is already
    // queued somewhere or whose id this queue holds already.
    bool enqueue(Message *message);
    // Removes the message with that id (its elapsed becomes the time it spent here); null when
    // there is none.
    Message *take(quint64 id);
    Message *takeOldest();
    // The same with the clock's reading given: a message moved from queue to queue costs one
    // reading, not one for each step.
    bool enqueue(Message *message, double clock);
    Message *take(quint64 id, double clock);
    Message *takeOldest(double clock);
    // The clock's reading at the latest enqueue or take.
    double lastClock() const { return m_lastClock; }
    Message *oldest() const { return m_tail; }
    Message *newest() const { return m_head; }
    Message *find(quint64 id) const;
    qsizetype count() const { return qsizetype(m_index.size()); }

    // "waitQ [3 4 5]": the name and the ids from oldest to newest.
    QString toString() const;

    MessageClient *owner() const { return m_owner; }
    QLatin1String name() const { return QLatin1String(m_name); }

private:
    tsl::robin_map<quint64, Message *> m_index;
    Message *m_tail = nullptr;
    Message *m_head = nullptr;
    double m_lastClock = 0;
    MessageClient *const m_owner;
    const char *const m_name;
};

// The request engine under every message-based protocol. A protocol subclass encodes requests
// (encodeMessage), finds replies in the received bytes and matches them to requests in flight
// (parseBuffer) and, if its wire ids are narrow, numbers them (nextMessageId). The client sends
// over its `connection`: requests wait in the wait queue (idle requests behind them, in the idle
// queue) until fewer than `maxInflight` are in flight (negative: no limit), each fails when its
// deadline passes (`timeoutDelay`, on a 100 ms tick, counted from when it goes in flight, so
// that one silent unit does not expire the requests queued behind it) or when it has waited in
// a queue for longer than `queueTimeout` ("Queue timeout"), and all of them fail at once when
// the link goes down. Every request is completed exactly once, also when a
// target it tells sends more requests or destroys the client or the connection.
//
// `connection` is not owned unless it was made by fromJson; the client owns the AutoPoller of
// its device. Received bytes wait for parseBuffer up to `receiveBufferLimit` (1 MiB); past
// that they are dropped and the link is opened afresh. Statistics (rates, queue size, latency)
// cover the last closed window of about a second and change with statsChanged. GUI thread only.
class ZEL_DRIVERS_EXPORT MessageClient : public DeviceBase, private ConnectionReceiver
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/drivers/net/connection.h")
    Q_MOC_INCLUDE("zel/core/devices/autopoller.h")
    Q_PROPERTY(
        zel::Connection *connection READ connection WRITE setConnection NOTIFY connectionChanged)
    Q_PROPERTY(zel::AutoPoller *autoPoller READ autoPoller CONSTANT)
    Q_PROPERTY(
        double timeoutDelay READ timeoutDelay WRITE setTimeoutDelay NOTIFY timeoutDelayChanged)
    Q_PROPERTY(int maxInflight READ maxInflight WRITE setMaxInflight NOTIFY maxInflightChanged)
    Q_PROPERTY(
        double queueTimeout READ queueTimeout WRITE setQueueTimeout NOTIFY queueTimeoutChanged)
    Q_PROPERTY(int receiveBufferLimit READ receiveBufferLimit WRITE setReceiveBufferLimit NOTIFY
                   receiveBufferLimitChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(double latency READ latency NOTIFY statsChanged)
    Q_PROPERTY(double queueSize READ queueSize NOTIFY statsChanged)
    Q_PROPERTY(double bytesSentPerSecond READ bytesSentPerSecond NOTIFY statsChanged)
    Q_PROPERTY(double bytesReceivedPerSecond READ bytesReceivedPerSecond NOTIFY statsChanged)
    Q_PROPERTY(double messagesSentPerSecond READ messagesSentPerSecond NOTIFY statsChanged)
    Q_PROPERTY(double messagesReceivedPerSecond READ messagesReceivedPerSecond NOTIFY statsChanged)
    Q_PROPERTY(double errorsPerSecond READ errorsPerSecond NOTIFY statsChanged)

public:
    static constexpr int DefaultReceiveBufferLimit = 1024 * 1024;
    static constexpr double DefaultQueueTimeout = 10.0;

    MessageClient(QObject *parent, Context *context);
    ~MessageClient() override;

    Connection *connection() const { return m_connection; }
    void setConnection(Connection *connection);
    AutoPoller *autoPoller() const { return m_autoPoller; }
    double timeoutDelay() const { return m_timeoutDelay; }
    void setTimeoutDelay(double timeoutDelay);
    int maxInflight() const { return m_maxInflight; }
    void setMaxInflight(int maxInflight);
    // Seconds a request may wait in the wait or idle queue before it fails "Queue timeout".
    double queueTimeout() const { return m_queueTimeout; }
    void setQueueTimeout(double seconds);
    int receiveBufferLimit() const { return m_receiveBufferLimit; }
    void setReceiveBufferLimit(int limit);
    bool connected() const;

    double latency() const { return m_current.counters.maxLatency; }
    double queueSize() const;
    double bytesSentPerSecond() const;
    double bytesReceivedPerSecond() const;
    double messagesSentPerSecond() const;
    double messagesReceivedPerSecond() const;
    double errorsPerSecond() const;

    // Takes the message over; see the class comments of Message and MessageClient. Fails it at
    // once with "Not connected" while the link is not up.
    void send(Message *message);

    // The far end (the connection's description), or the client's class name without one;
    // the prefix of the failure texts.
    virtual QString description() const;
    // The id of the next request: 1, 2, 3, …
    virtual quint64 nextMessageId();
    // The tick at which a delay of that many seconds from now expires; a driver that needs
    // another timeout for one request sets the message's deadline with it before send().
    int deadlineAfter(double seconds) const;
    int tick() const { return m_tick; }

    // Read by tests and status views.
    const MessageQueue &idleQueue() const { return m_idle; }
    const MessageQueue &waitQueue() const { return m_wait; }
    const MessageQueue &inflightQueue() const { return m_inflight; }

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

public slots:
    void recvData(const QByteArray &data);

signals:
    void connectionChanged();
    void maxInflightChanged();
    void timeoutDelayChanged();
    void queueTimeoutChanged();
    void receiveBufferLimitChanged();
    void connectedChanged();
    void statsChanged();

protected:
    // Examines the front of the buffer and removes every byte it consumes (a whole reply, or
    // garbage). Returns the in-flight message a consumed reply belongs to, with the reply and
    // (for a reply that reports a failure) the error text stored in it; null when this call
    // completes none. It finds the message by id (inflight.take) or as the oldest in flight
    // (inflight.oldest, left in the queue). It never completes or deletes a message.
    virtual Message *parseBuffer(QByteArray &buffer, MessageQueue &inflight) = 0;
    // The complete bytes of one request, framing included; called once, when the message goes
    // in flight, after it has its id.
    virtual QByteArray encodeMessage(const Message *message) = 0;
    // Whether the line may carry the next request now; a protocol that must let the line fall
    // silent first says no and calls sendPending() once it may. Costs nothing while true.
    virtual bool canSend() const { return true; }
    // A request in flight has passed its deadline and is about to fail: called before its
    // target runs (and may send the next request), so that the protocol can hold the line.
    virtual void inflightTimedOut() { }
    // Whether the next waiting request may go on the wire as soon as a reply has been matched,
    // before that reply's target runs. Only for a protocol that pairs replies with requests by
    // id: one that takes the oldest request in flight would pair the reply in front of it with
    // the wrong request once two are out.
    virtual bool sendsAheadOfDelivery() const { return false; }
    // Sends what waits, as far as the in-flight limit allows.
    void sendPending();
    // Drops the received bytes not yet consumed by parseBuffer (not from inside parseBuffer,
    // which is handed the buffer itself).
    void clearReceived() { m_buffer.clear(); }
    // The received bytes cannot be framed any more (a corrupt header): called from parseBuffer,
    // which clears the buffer and returns null. After the parse the requests in flight fail
    // with the description and `reason`, the warning is logged once, and the link is opened
    // afresh.
    void reportBrokenStream(const QString &reason);

private slots:
    void timeoutHandler();
    void connectedHandler();
    void connectionDestroyed(QObject *obj = nullptr);

private:
    friend class Message;

    struct Counters
    {
        double maxLatency = 0;
        double queueIntegral = 0;
        quint64 queueLength = 0;
        double lastPump = 0;
        quint64 messagesReceived = 0;
        quint64 messagesSent = 0;
        quint64 bytesSent = 0;
        quint64 bytesReceived = 0;
        quint64 errors = 0;
    };
    struct Snapshot
    {
        Counters counters;
        double time = 0;
    };

    // A batch from the connection, when it calls the client itself.
    void receiveBatch(QByteArrayView batch) override;
    void receive(QByteArrayView data);
    // Sends what waits, as far as the in-flight limit and canSend() allow; `waitQueueOnly`
    // leaves the idle queue alone.
    void pump(bool waitQueueOnly = false);
    // The same with the clock read by the caller.
    void pumpAt(double clock, bool waitQueueOnly);
    // Fails, with `error`, every message of the queues that `expired` accepts, wait queue
    // first, then idle, then in flight, each newest first. False when a target destroyed the
    // client.
    bool failQueued(const QString &error, const std::function<bool(const Message *)> &expired);
    void overflow();
    bool recoverBrokenStream();
    // "Timeout (<timeoutDelay plus the whole seconds the scan came late>s)".
    QString timeoutText(const Message *message) const;
    double rate(quint64 Counters::*counter) const;
    void countError() { ++m_counters.errors; }

    Connection *m_connection = nullptr;
    AutoPoller *m_autoPoller = nullptr;
    // The connection calls receiveBatch (attachReceiver took the client) rather than recvData.
    bool m_attached = false;
    MessageQueue m_idle;
    MessageQueue m_wait;
    MessageQueue m_inflight;
    QByteArray m_buffer;
    QTimer m_timeoutTimer;
    int m_tick = 0;
    double m_timeoutDelay = 1.0;
    int m_maxInflight = 1;
    double m_queueTimeout = DefaultQueueTimeout;
    QString m_brokenStream;
    qsizetype m_brokenBytes = 0;
    int m_receiveBufferLimit = DefaultReceiveBufferLimit;
    quint64 m_nextId = 1;
    bool m_sendingAhead = false;
    Counters m_counters;
    Snapshot m_previous;
    Snapshot m_current;
};

// Takes one LF-terminated line off the front of the buffer, without its LF and one CR before
// it. Null (buffer unchanged) when there is no complete line yet; empty but not null for an
// empty line.
ZEL_DRIVERS_EXPORT QByteArray takeLine(QByteArray &buffer);

} // namespace zel

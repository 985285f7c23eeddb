#include "zel/drivers/net/messageclient.h"

#include "zel/core/devices/autopoller.h"
#include "zel/drivers/net/connection.h"
#include "zel/drivers/net/logging.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/timebase.h"

#include <QJsonObject>
#include <QLocale>
#include <QVarLengthArray>

#include <climits>
#include <utility>
#include <cmath>

namespace zel {

// ---------------------------------------------------------------------------------------------
// Message

Message::Message() = default;

Message::~Message()
{
    if (queue && !completed) {
        // Completing must not delete it a second time.
        flags |= Zel::IoFlagReuseMessage;
        error = QStringLiteral("deleted");
        complete();
    }
    if (queue)
        queue->take(id);
}

QString Message::toString() const
{
    return QStringLiteral("q=%1,id=%2")
        .arg(queue ? queue->toString() : QStringLiteral("null"))
        .arg(id);
}

void Message::complete()
{
    if (completed)
        return;
    completed = true;
    if (queue) {
        MessageClient *owner = queue->owner();
        if (owner && !error.isEmpty())
            owner->countError();
        queue->take(id);
    }
    finish();
}

void Message::fail(const QString &error)
{
    this->error = error;
    complete();
}

void Message::reset()
{
    Q_ASSERT_X(!queue, "zel::Message::reset", "the message is still queued");
    completed = false;
    error.clear();
    deadline = 0;
    flightTicks = 0;
    id = 0;
}

void Message::finish()
{
    // Read first: an owner that keeps the message may delete it from its own target.
    const bool keep = flags.testFlag(Zel::IoFlagReuseMessage);
    switch (m_target.index()) {
    case 1:
        std::get<IoCollector *>(m_target)->complete(*this);
        break;
    case 2: {
        const Guarded &guarded = std::get<Guarded>(m_target);
        if (QObject *context = guarded.context.data())
            guarded.function(context, this);
        break;
    }
    case 3: {
        const Callback &callback = std::get<Callback>(m_target);
        Q_ASSERT_X(callback, "zel::Message::complete", "empty callback");
        if (callback)
            callback(this);
        break;
    }
    default:
        break;
    }
    if (!keep)
        delete this;
}

// ---------------------------------------------------------------------------------------------
// MessageQueue

MessageQueue::MessageQueue(MessageClient *owner, const char *name)
    : m_owner(owner)
    , m_name(name)
{
}

MessageQueue::~MessageQueue()
{
    // The client fails everything before it goes; whatever is left must not point back here.
    for (Message *m = m_head; m;) {
        Message *older = m->next;
        m->queue = nullptr;
        m->prev = m->next = nullptr;
        m = older;
    }
}

bool MessageQueue::enqueue(Message *message)
{
    // The monotonic clock itself, not the pass's cached time: the first reading of a pass
    // queues a call that clears the cache, an extra wake-up of the event loop for every
    // request on a link that answers within one pass. Monotonic, so that a latency never
    // takes in a step of the wall clock.
    return enqueue(message, TimeBase::readMonotonic());
}

bool MessageQueue::enqueue(Message *message, double clock)
{
    if (message->queue) {
        qCWarning(lcZel) << "Message was already queued" << message->id;
        return false;
    }
    if (!m_index.insert({ message->id, message }).second) {
        qCWarning(lcZel) << "Duplicate id" << message->id;
        return false;
    }
    message->next = m_head;
    message->prev = nullptr;
    if (m_head)
        m_head->prev = message;
    else
        m_tail = message;
    m_head = message;
    message->queue = this;
    m_lastClock = clock;
    message->elapsed = -clock;
    return true;
}

Message *MessageQueue::take(quint64 id)
{
    return take(id, TimeBase::readMonotonic());
}

Message *MessageQueue::take(quint64 id, double clock)
{
    const auto it = m_index.find(id);
    if (it == m_index.end())
        return nullptr;
    Message *message = it->second;
    m_index.erase(it);
    if (message->prev)
        message->prev->next = message->next;
    else
        m_head = message->next;
    if (message->next)
        message->next->prev = message->prev;
    else
        m_tail = message->prev;
    message->prev = message->next = nullptr;
    message->queue = nullptr;
    m_lastClock = clock;
    message->elapsed += clock;
    return message;
}

Message *MessageQueue::takeOldest()
{
    return m_tail ? take(m_tail->id) : nullptr;
}

Message *MessageQueue::takeOldest(double clock)
{
    return m_tail ? take(m_tail->id, clock) : nullptr;
}

Message *MessageQueue::find(quint64 id) const
{
    const auto it = m_index.find(id);
    return it == m_index.end() ? nullptr : it->second;
}

QString MessageQueue::toString() const
{
    QString text = QLatin1String(m_name) + QLatin1String(" [");
    for (const Message *m = m_tail; m; m = m->prev) {
        text += QString::number(m->id);
        if (m->prev)
            text += QLatin1Char(' ');
    }
    return text + QLatin1Char(']');
}

// ---------------------------------------------------------------------------------------------
// MessageClient

MessageClient::MessageClient(QObject *parent, Context *context)
    : DeviceBase(parent, context)
    , m_autoPoller(new AutoPoller(this, context))
    , m_idle(this, "idleQ")
    , m_wait(this, "waitQ")
    , m_inflight(this, "inflightQ")
    , m_timeoutTimer(this)
{
    // The first window is measured from here, so the rates read 0 until it has closed.
    m_current.time = m_previous.time = now();
    m_timeoutTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_timeoutTimer, &QTimer::timeout, this, &MessageClient::timeoutHandler);
    m_timeoutTimer.start(100);
    connect(this, &MessageClient::connectedChanged, this, &MessageClient::connectedHandler);
}

MessageClient::~MessageClient()
{
    // Fails what is still queued, naming the base class: the protocol is gone by now.
    setConnection(nullptr);
    delete m_autoPoller;
    m_autoPoller = nullptr;
}

void MessageClient::setConnection(Connection *connection)
{
    if (m_connection == connection)
        return;
    if (m_connection) {
        if (m_attached)
            m_connection->detachReceiver(this);
        m_attached = false;
        disconnect(m_connection, &Connection::recvData, this, &MessageClient::recvData);
        disconnect(m_connection, &Connection::connectedChanged, this,
                   &MessageClient::connectedChanged);
        disconnect(m_connection, &QObject::destroyed, this, &MessageClient::connectionDestroyed);
    }
    if (connection) {
        m_attached = connection->attachReceiver(this);
        if (!m_attached)
            connect(connection, &Connection::recvData, this, &MessageClient::recvData);
        connect(connection, &Connection::connectedChanged, this, &MessageClient::connectedChanged);
        connect(connection, &QObject::destroyed, this, &MessageClient::connectionDestroyed);
    }
    m_connection = connection;
    emit connectionChanged();
    emit connectedChanged();
}

void MessageClient::setTimeoutDelay(double timeoutDelay)
{
    if (m_timeoutDelay == timeoutDelay) // NaN always differs
        return;
    m_timeoutDelay = timeoutDelay;
    emit timeoutDelayChanged();
}

void MessageClient::setMaxInflight(int maxInflight)
{
    if (m_maxInflight == maxInflight)
        return;
    m_maxInflight = maxInflight;
    emit maxInflightChanged();
}

void MessageClient::setQueueTimeout(double seconds)
{
    if (m_queueTimeout == seconds) // NaN always differs
        return;
    m_queueTimeout = seconds;
    emit queueTimeoutChanged();
}

void MessageClient::setReceiveBufferLimit(int limit)
{
    if (m_receiveBufferLimit == limit)
        return;
    m_receiveBufferLimit = limit;
    emit receiveBufferLimitChanged();
}

bool MessageClient::connected() const
{
    return m_connection && m_connection->connected();
}

double MessageClient::rate(quint64 Counters::*counter) const
{
    const double dt = m_current.time - m_previous.time;
    if (!(dt > 0))
        return 0;
    return double(m_current.counters.*counter - m_previous.counters.*counter) / dt;
}

double MessageClient::queueSize() const
{
    const double dt = m_current.time - m_previous.time;
    if (!(dt > 0))
        return 0;
    return (m_current.counters.queueIntegral - m_previous.counters.queueIntegral) / dt;
}

double MessageClient::bytesSentPerSecond() const
{
    return rate(&Counters::bytesSent);
}

double MessageClient::bytesReceivedPerSecond() const
{
    return rate(&Counters::bytesReceived);
}

double MessageClient::messagesSentPerSecond() const
{
    return rate(&Counters::messagesSent);
}

double MessageClient::messagesReceivedPerSecond() const
{
    return rate(&Counters::messagesReceived);
}

double MessageClient::errorsPerSecond() const
{
    return rate(&Counters::errors);
}

void MessageClient::send(Message *message)
{
    Q_ASSERT_X(!message->completed, "zel::MessageClient::send",
               "a completed message is reset() before it is sent again");
    if (!connected()) {
        message->fail(QStringLiteral("Not connected"));
        return;
    }
    if (message->id == 0)
        message->id = nextMessageId();
    // The request's own timeout runs from when it goes in flight; until then only the queue
    // limit applies. A preset deadline is the driver's timeout for this one request.
    const int flightDeadline
        = message->deadline != 0 ? message->deadline : deadlineAfter(m_timeoutDelay);
    message->flightTicks = int(qBound(qint64(INT_MIN) + 1, qint64(flightDeadline) - m_tick,
                                      qint64(INT_MAX)));
    message->deadline = deadlineAfter(m_queueTimeout);
    MessageQueue &queue = message->flags.testFlag(Zel::IoFlagIdle) ? m_idle : m_wait;
    const double clock = TimeBase::readMonotonic();
    if (!queue.enqueue(message, clock)) {
        // A message sent twice stays where it is and completes from there, once.
        if (message->queue)
            return;
        ++m_counters.errors;
        message->fail(QStringLiteral("Duplicate id %1").arg(message->id));
        return;
    }
    pumpAt(clock, false);
}

QString MessageClient::description() const
{
    if (m_connection)
        return m_connection->description();
    return QString::fromLatin1(metaObject()->className());
}

quint64 MessageClient::nextMessageId()
{
    return m_nextId++;
}

int MessageClient::deadlineAfter(double seconds) const
{
    const double ticks = std::trunc(seconds * 10);
    // A delay beyond the tick range (or NaN) never expires; far in the past expires at once.
    if (!(ticks < double(INT_MAX - m_tick)))
        return INT_MAX;
    if (ticks < double(INT_MIN) + 1)
        return INT_MIN + 1;
    return m_tick + int(ticks);
}

void MessageClient::pump(bool waitQueueOnly)
{
    pumpAt(TimeBase::readMonotonic(), waitQueueOnly);
}

void MessageClient::pumpAt(double clock, bool waitQueueOnly)
{
    const double t = clock;
    m_counters.queueIntegral += (t - m_counters.lastPump) * double(m_counters.queueLength);
    m_counters.lastPump = t;
    m_counters.queueLength = quint64(m_idle.count() + m_wait.count() + m_inflight.count());
    if (!m_connection || !canSend())
        return;
    QPointer<MessageClient> self;
    // A write may run targets (an in-process peer answers inside it), so the clock is read
    // again for each further message.
    bool fresh = true;
    // Unsigned, so that a negative limit is no limit.
    while (m_connection && quint32(m_inflight.count()) < quint32(m_maxInflight) && canSend()) {
        if (!fresh)
            clock = TimeBase::readMonotonic();
        fresh = false;
        Message *message = m_wait.takeOldest(clock);
        if (!message && !waitQueueOnly)
            message = m_idle.takeOldest(clock);
        if (!message)
            break;
        if (!self)
            self = this;
        const QByteArray bytes = encodeMessage(message);
        message->deadline = int(qBound(qint64(INT_MIN) + 1,
                                       qint64(m_tick) + message->flightTicks, qint64(INT_MAX)));
        if (!m_inflight.enqueue(message, clock)) {
            ++m_counters.errors;
            message->fail(QStringLiteral("Duplicate id %1").arg(message->id));
            if (!self)
                return;
            continue;
        }
        m_counters.bytesSent += quint64(bytes.size());
        ++m_counters.messagesSent;
        const bool fireAndForget = message->flags.testFlag(Zel::IoFlagFireAndForget);
        // An in-process connection may answer (and so complete the message) inside write.
        m_connection->write(bytes);
        if (!self)
            return;
        // Receive processing runs once more even when no reply comes, so that the protocol
        // can complete the message without one.
        if (fireAndForget)
            QTimer::singleShot(0, this, [this] { recvData(QByteArray()); });
    }
}

void MessageClient::recvData(const QByteArray &data)
{
    receive(data);
}

void MessageClient::receiveBatch(QByteArrayView batch)
{
    receive(batch);
}

void MessageClient::receive(QByteArrayView data)
{
    m_counters.bytesReceived += quint64(data.size());
    m_buffer.append(data);
    // Bytes that arrive while the next request goes out ahead of a delivery wait for the loop
    // below: their replies are delivered after the one whose target is still to run.
    if (m_sendingAhead)
        return;
    const QPointer<MessageClient> self = this;
    for (;;) {
        const qsizetype before = m_buffer.size();
        Message *message = parseBuffer(m_buffer, m_inflight);
        const qsizetype after = m_buffer.size();
        if (message) {
            ++m_counters.messagesReceived;
            if (!message->completed) {
                message->completed = true;
                if (MessageQueue *queue = message->queue)
                    queue->take(message->id);
                m_counters.maxLatency = std::max(m_counters.maxLatency, message->elapsed);
                if (!message->error.isEmpty())
                    ++m_counters.errors;
                if (sendsAheadOfDelivery()) {
                    // The peer works on the next request while the target runs. Only the
                    // wait queue goes ahead: an idle request still waits until the targets
                    // have had their turn to send, so the order on the wire is unchanged.
                    // The reply was taken from the queue just now: its reading holds.
                    m_sendingAhead = true;
                    pumpAt(m_inflight.lastClock(), true);
                    if (self)
                        m_sendingAhead = false;
                }
                // Out of every queue already: its target runs even if the send took the
                // client down.
                message->finish();
                if (!self)
                    return;
            }
        }
        if (after >= before)
            break;
    }
    if (!m_brokenStream.isNull()) {
        recoverBrokenStream();
        return;
    }
    if (m_buffer.size() > m_receiveBufferLimit) {
        overflow();
        if (!self)
            return;
    }
    pump();
}

void MessageClient::overflow()
{
    qCWarning(lcZel).noquote() << QStringLiteral(
                                      "[%1] %2 received bytes hold no complete reply (limit "
                                      "%3): dropped, opening the connection again")
                                      .arg(description())
                                      .arg(m_buffer.size())
                                      .arg(m_receiveBufferLimit);
    m_buffer.clear();
    m_buffer.squeeze();
    if (m_connection)
        m_connection->open();
}

void MessageClient::sendPending()
{
    pump();
}

void MessageClient::reportBrokenStream(const QString &reason)
{
    m_brokenStream = reason;
    m_brokenBytes = m_buffer.size();
}

bool MessageClient::recoverBrokenStream()
{
    const QString reason = std::exchange(m_brokenStream, QString());
    const QString error = description() + QLatin1String(": ") + reason;
    qCWarning(lcZel).noquote() << QStringLiteral("[%1] %2: %3 received bytes dropped, opening "
                                                 "the connection again")
                                      .arg(description(), reason)
                                      .arg(m_brokenBytes);
    m_buffer.clear();
    const MessageQueue *inflight = &m_inflight;
    if (!failQueued(error, [inflight](const Message *m) { return m->queue == inflight; }))
        return false;
    // Whatever else waits fails as the link goes down ("Disconnected").
    if (m_connection)
        m_connection->open();
    return true;
}

bool MessageClient::failQueued(const QString &error,
                               const std::function<bool(const Message *)> &expired)
{
    // Targets run inside this loop and may send, delete other messages, or destroy the
    // client or the connection: collect first, then look each one up again.
    struct Entry
    {
        MessageQueue *queue;
        quint64 id;
    };
    QVarLengthArray<Entry, 32> entries;
    for (MessageQueue *queue : { &m_wait, &m_idle, &m_inflight }) {
        for (const Message *m = queue->newest(); m; m = m->next) {
            if (expired(m))
                entries.append({ queue, m->id });
        }
    }
    if (entries.isEmpty())
        return true;
    const QPointer<MessageClient> self = this;
    for (const Entry &entry : std::as_const(entries)) {
        Message *message = entry.queue->find(entry.id);
        if (!message || !expired(message))
            continue;
        if (!error.isNull())
            message->fail(error);
        else if (message->queue == &m_inflight)
            message->fail(timeoutText(message));
        else
            message->fail(QStringLiteral("Queue timeout"));
        if (!self)
            return false;
    }
    return true;
}

QString MessageClient::timeoutText(const Message *message) const
{
    const double seconds = m_timeoutDelay + double((qint64(m_tick) - message->deadline) / 10);
    return QStringLiteral("Timeout (%1s)")
        .arg(QString::number(seconds, 'g', QLocale::FloatingPointShortest));
}

void MessageClient::timeoutHandler()
{
    ++m_tick;
    const int tick = m_tick;
    for (const Message *m = m_inflight.newest(); m; m = m->next) {
        if (m->deadline < tick) {
            inflightTimedOut();
            break;
        }
    }
    if (!failQueued(QString(), [tick](const Message *m) { return m->deadline < tick; }))
        return;
    const QPointer<MessageClient> self = this;
    pump();
    if (!self)
        return;

    // Statistics window. A clock that stepped back counts as time passed.
    const double t = now();
    if (t - m_current.time > 1.0 || t < m_current.time) {
        m_previous = m_current;
        m_current = { m_counters, t };
        m_counters.maxLatency = 0;
        emit statsChanged();
    }
}

void MessageClient::connectedHandler()
{
    if (connected())
        return;
    const QString error = QStringLiteral("%1: Disconnected").arg(description());
    if (!failQueued(error, [](const Message *) { return true; }))
        return;
    m_buffer.clear();
}

void MessageClient::connectionDestroyed(QObject *)
{
    // Its Connection part is gone already: there is nothing to detach from.
    m_attached = false;
    setConnection(nullptr);
}

QJsonValue MessageClient::toJson(JsonContext *context)
{
    QJsonObject json = DeviceBase::toJson(context).toObject();
    json.insert(QStringLiteral("@id"), context->objectToId(this));
    json.insert(QStringLiteral("maxInflight"), m_maxInflight);
    json.insert(QStringLiteral("timeoutDelay"), m_timeoutDelay);
    if (m_queueTimeout != DefaultQueueTimeout)
        json.insert(QStringLiteral("queueTimeout"), m_queueTimeout);
    if (m_receiveBufferLimit != DefaultReceiveBufferLimit)
        json.insert(QStringLiteral("receiveBufferLimit"), m_receiveBufferLimit);
    if (m_connection)
        json.insert(QStringLiteral("connection"), context->toJson(m_connection));
    json.insert(QStringLiteral("autoPoller"), context->toJson(m_autoPoller));
    return json;
}

void MessageClient::fromJson(const QJsonValue &json, JsonContext *context)
{
    DeviceBase::fromJson(json, context);
    const QJsonObject object = json.toObject();
    m_maxInflight = object.value(QLatin1String("maxInflight")).toInt(m_maxInflight);
    m_timeoutDelay = object.value(QLatin1String("timeoutDelay")).toDouble(m_timeoutDelay);
    m_queueTimeout = object.value(QLatin1String("queueTimeout")).toDouble(m_queueTimeout);
    m_receiveBufferLimit
        = object.value(QLatin1String("receiveBufferLimit")).toInt(m_receiveBufferLimit);
    QObject *made
        = context->constructFromJson(QString(), object.value(QLatin1String("connection")), this);
    auto *connection = qobject_cast<Connection *>(made);
    if (made && !connection) {
        qWarning() << "zel::MessageClient::fromJson"
                   << "Not a connection:" << made->metaObject()->className();
        delete made;
    }
    setConnection(connection);
    const QJsonValue poller = object.value(QLatin1String("autoPoller"));
    if (!poller.isUndefined())
        context->fromJson(m_autoPoller, poller);
}

// ---------------------------------------------------------------------------------------------

QByteArray takeLine(QByteArray &buffer)
{
    const qsizetype lf = buffer.indexOf('\n');
    if (lf < 0)
        return QByteArray();
    qsizetype end = lf;
    if (end > 0 && buffer.at(end - 1) == '\r')
        --end;
    QByteArray line = end > 0 ? buffer.left(end) : QByteArray("");
    buffer.remove(0, lf + 1);
    return line;
}

} // namespace zel

/*
 * Drives a message client end to end: requests go through its wait, idle and in-flight queues,
 * over a real TCP connection to a peer that answers from a script, and the outcomes are compared
 * with exact texts in exact order. Link bundles peer, connection, client and the log of
 * completions, and the small request and client subclasses add counters or logs where replies
 * alone prove too little. Tests about time stop the client's own ticks and step them by hand, or
 * set the test clock, so that expiry and statistics come out as fixed numbers. The peer's script
 * has to be in place before the bytes it answers are sent. Replies and disconnects arrive through
 * the event loop, which is why results are awaited with QTRY macros, while counts taken straight
 * after send show the state before a reply is handled.
 */
#include "../transporttestsupport.h"

#include "zel/core/devices/autopoller.h"
#include "zel/core/io/allocationcache.h"
#include "zel/drivers/net/serialconnection.h"
#include "zel/drivers/net/tcpnetworkserver.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest/QtTest>

#include <map>
#include <memory>
#include <optional>

using ttest::LineClient;
using ttest::LineRequest;
using zel::Message;
using zel::MessageQueue;
using zel::Zel;

namespace {

// A client over TCP to a scripted peer. `done` records each completion as "<text>=<reply>" or
// "<text>=<error>", in completion order; it outlives the client, whose destruction completes
// what is still queued.
struct Link
{
    // `match` says how LineClient pairs replies with requests: the tests whose peer answers
    // without an id pass Oldest, the others keep ById. The connection is handed over before it is
    // connected, so a listener added later to recvData runs after the client has dealt with the
    // same bytes.
    explicit Link(LineClient::Match match = LineClient::ById)
        : connection(std::make_unique<zel::TcpConnection>())
        , client(std::make_unique<LineClient>(nullptr, &fixture.context, match))
    {
        client->setConnection(connection.get());
    }

    bool connect() { return ttest::connectToPeer(*connection, peer); }

    // Returns a raw pointer that belongs to the client once it is sent: completion deletes it,
    // unless IoFlagReuseMessage is set. A request that is not sent has to be deleted by the test.
    // The text is captured by value because the target can run while the request is being
    // destroyed.
    LineRequest *request(const QByteArray &text, Zel::IoFlags flags = {})
    {
        auto *request = new LineRequest(text, flags);
        request->setTarget([this, text](Message *m) { record(text, m); });
        return request;
    }

    // A failed request may be one that is being deleted: only its Message part is left then,
    // so its text comes from the caller.
    void record(const QByteArray &text, Message *m)
    {
        // The cast to LineRequest is made in the success branch alone. With an error set, the
        // derived part may already be destroyed, and reading `reply` would touch a dead member. A
        // request completed with neither error nor reply is logged as "text=".
        done.append(QString::fromLatin1(text) + QLatin1Char('=')
                    + (m->error.isEmpty()
                           ? QString::fromLatin1(static_cast<LineRequest *>(m)->reply)
                           : m->error));
    }

    // The name that the client puts in front of ": Disconnected" and of its warnings as long as it
    // has this connection. The port is the peer's own, so expected texts have to be built at run
    // time.
    QString peerName() const { return QStringLiteral("127.0.0.1:%1").arg(peer.port()); }

    // Members are destroyed in reverse order: first the client, which completes its queued
    // requests into `done`, then the connection, the peer and the fixture whose context the client
    // uses. Moving `done` below the client would let those last completions write to a destroyed
    // list.
    QStringList done;
    ttest::Fixture fixture;
    ztest::ScriptedPeer peer;
    std::unique_ptr<zel::TcpConnection> connection;
    std::unique_ptr<LineClient> client;
};

// "text", "text/idle", "text/fire", "text/deadline+5" (a deadline preset that many ticks after
// the current one).
struct RequestSpec
{
    QByteArray text;
    Zel::IoFlags flags;
    // Empty means that no deadline is preset, which is different from an offset of 0, a deadline
    // at the current tick.
    std::optional<int> deadlineOffset;

    // Splits at '/', takes the first part as the text and reads the rest as options.
    // "a/deadline+5" gives the text "a" and, after the 8 letters of "deadline", "+5", which toInt
    // reads as 5; "a/deadline-25" gives -25.
    static RequestSpec parse(const QString &spec)
    {
        RequestSpec result;
        const QStringList parts = spec.split(QLatin1Char('/'));
        result.text = parts.first().toLatin1();
        for (const QString &part : parts.mid(1)) {
            if (part == QLatin1String("idle"))
                result.flags |= Zel::IoFlagIdle;
            else if (part.startsWith(QLatin1String("deadline")))
                result.deadlineOffset = part.mid(8).toInt();
        }
        return result;
    }
};

// Counts live instances, to show that every completed request is deleted exactly once.
struct CountedRequest : LineRequest
{
    explicit CountedRequest(const QByteArray &text)
        : LineRequest(text)
    {
        ++live;
    }
    ~CountedRequest() override { --live; }
    // Shared by all tests in the process, so a test compares it with the value it found at its
    // start, or relies on no counted request being left over from an earlier one.
    static inline int live = 0;
};

// A request type that takes its memory from an allocation cache of its own.
struct CachedRequest : LineRequest
{
    using LineRequest::LineRequest;
    // The cache counts in objects, not bytes, so the size is divided by that of the class: a plain
    // `new CachedRequest` asks for 1. A larger class derived from this one would not fit that
    // division.
    static void *operator new(std::size_t size)
    {
        return zel::AllocationCache<CachedRequest>::allocate(size / sizeof(CachedRequest));
    }
    // Reached also when the client deletes the request through a base pointer, because the
    // destructor is virtual and the operator is looked up in the object's real class. Without
    // that, a cached block would go to the global heap.
    static void operator delete(void *p) { zel::AllocationCache<CachedRequest>::deallocate(p); }
};

// Notes its name in `log` whenever a parse finds bytes that were not there after the last one.
class HearingClient : public LineClient
{
public:
    HearingClient(zel::Context *context, const QString &name, QStringList *log)
        : LineClient(nullptr, context)
        , m_name(name)
        , m_log(log)
    {
    }

protected:
    // One receive can parse several times, so a plain log entry per call would count the same
    // bytes twice. The size left after the last parse tells them apart: "1 A\n" arriving on an
    // empty buffer is 4 > 0 and is logged, and once it is consumed `m_left` is 0, so a further
    // parse of the empty buffer logs nothing.
    Message *parseBuffer(QByteArray &buffer, MessageQueue &inflight) override
    {
        if (buffer.size() > m_left)
            m_log->append(m_name);
        Message *message = LineClient::parseBuffer(buffer, inflight);
        m_left = buffer.size();
        return message;
    }

private:
    QString m_name;
    QStringList *m_log;
    qsizetype m_left = 0;
};

// Counts the connections to recvData.
struct ProbedConnection : zel::TcpConnection
{
    // QObject::receivers is protected, hence the subclass. It takes the signal in its SIGNAL
    // string form, which has to match the declared signature.
    int listeners() const { return receivers(SIGNAL(recvData(QByteArray))); }
};

} // namespace

class tst_MessageClient : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, also after a failed one, so a
    // clock set by one test does not leak into the next.
    void cleanup() { zel::TimeBase::resetTestClock(); }

    void takeLine_data();
    void takeLine();
    void messageQueue();
    void notConnected_data();
    void notConnected();
    void maxInflight_data();
    void maxInflight();
    void nextRequestGoesInTheSamePass();
    void timeouts_data();
    void timeouts();
    void idleRequestsWaitForTheWaitQueue();
    void presetIdsAndDuplicates();
    void disconnectFailsEverything_data();
    void disconnectFailsEverything();
    void replyFraming();
    void targetSendsMore();
    void targetDestroys_data();
    void targetDestroys();
    void clientsAndListenersHearInTurn_data();
    void clientsAndListenersHearInTurn();
    void deletedMessages();
    void reusedMessage();
    void fireAndForget();
    void statistics();
    void receiveBufferLimit();
    void json();
    void messagesComeFromTheirCache();
};

void tst_MessageClient::takeLine_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<QByteArray>("line");
    // A column of its own because QCOMPARE treats a null and an empty QByteArray as equal. Null
    // means that no complete line is there yet, while an empty line that did arrive is empty but
    // not null; a caller that mixed them up would wait for ever on a blank line or stop too early.
    QTest::addColumn<bool>("lineIsNull");
    QTest::addColumn<QByteArray>("rest");
    // Without an LF the buffer stays as it was, CR included, so the rest of the line can be
    // appended later and the CR judged then.
    QTest::newRow("no LF") << QByteArray("abc\r") << QByteArray() << true << QByteArray("abc\r");
    QTest::newRow("empty buffer") << QByteArray() << QByteArray() << true << QByteArray();
    QTest::newRow("CR LF, then more")
        << QByteArray("abc\r\nxyz") << QByteArray("abc") << false << QByteArray("xyz");
    QTest::newRow("LF alone") << QByteArray("\n") << QByteArray("") << false << QByteArray();
    QTest::newRow("CR LF alone") << QByteArray("\r\nx") << QByteArray("") << false
                                 << QByteArray("x");
    QTest::newRow("one CR removed")
        << QByteArray("a\r\r\n") << QByteArray("a\r") << false << QByteArray();
    // Two rules in one row: a CR that is not directly before the LF belongs to the line, and one
    // call takes one line, leaving the second "\n" for the next call.
    QTest::newRow("inner CR kept")
        << QByteArray("a\rb\n\n") << QByteArray("a\rb") << false << QByteArray("\n");
}

void tst_MessageClient::takeLine()
{
    QFETCH(QByteArray, buffer);
    QFETCH(QByteArray, line);
    QFETCH(bool, lineIsNull);
    QFETCH(QByteArray, rest);
    const QByteArray taken = zel::takeLine(buffer);
    QCOMPARE(taken, line);
    QCOMPARE(taken.isNull(), lineIsNull);
    QCOMPARE(buffer, rest);
}

void tst_MessageClient::messageQueue()
{
    ttest::setTime(100.0);
    MessageQueue queue(nullptr, "waitQ");
    QCOMPARE(queue.toString(), QStringLiteral("waitQ []"));
    // These live on the stack and no client owns them. They are declared after the queue, so they
    // are destroyed before it; by then all of them have been taken out again or were refused.
    LineRequest m3, m4, m5, again;
    m3.id = 3;
    m4.id = 4;
    m5.id = 5;
    again.id = 3;
    QVERIFY(queue.enqueue(&m3));
    QVERIFY(queue.enqueue(&m4));
    QVERIFY(queue.enqueue(&m5));
    QCOMPARE(queue.toString(), QStringLiteral("waitQ [3 4 5]"));
    QCOMPARE(queue.count(), 3);
    QCOMPARE(queue.oldest(), &m3);
    QCOMPARE(queue.newest(), &m5);
    QCOMPARE(m4.toString(), QStringLiteral("q=waitQ [3 4 5],id=4"));

    QTest::ignoreMessage(QtWarningMsg, "Message was already queued 4");
    QVERIFY(!queue.enqueue(&m4));
    QTest::ignoreMessage(QtWarningMsg, "Duplicate id 3");
    QVERIFY(!queue.enqueue(&again));
    // A refused message is left without a queue, so it still belongs to the caller, who has to
    // complete or delete it.
    QCOMPARE(again.queue, nullptr);
    QCOMPARE(queue.count(), 3);

    // 0.25 is exact in binary, so the elapsed time of 100.25 - 100.0 can be compared without a
    // tolerance.
    ttest::setTime(100.25);
    QCOMPARE(queue.take(4), &m4);
    QCOMPARE(m4.elapsed, 0.25); // the time it spent in the queue
    QCOMPARE(m4.queue, nullptr);
    QCOMPARE(m4.toString(), QStringLiteral("q=null,id=4"));
    QCOMPARE(queue.toString(), QStringLiteral("waitQ [3 5]"));
    // Taking the middle message has to join its neighbours in both directions: `prev` leads to the
    // newer one and `next` to the older one. A link left pointing at m4 would not show in count(),
    // so the pointers are checked themselves.
    QCOMPARE(m3.prev, &m5); // next newer
    QCOMPARE(m5.next, &m3); // next older
    QCOMPARE(queue.take(4), nullptr);
    QCOMPARE(queue.takeOldest(), &m3);
    QCOMPARE(queue.takeOldest(), &m5);
    QCOMPARE(queue.takeOldest(), nullptr);
    QCOMPARE(queue.oldest(), nullptr);
    QCOMPARE(queue.toString(), QStringLiteral("waitQ []"));

    // A message destroyed in its queue leaves it (completed as "deleted").
    auto *doomed = new LineRequest;
    // Given an id by hand, as no client is there to number it. The target must be set before the
    // delete, because the destructor is what completes the message.
    doomed->id = 9;
    QString outcome;
    doomed->setTarget([&outcome](Message *m) { outcome = m->error; });
    QVERIFY(queue.enqueue(doomed));
    delete doomed;
    QCOMPARE(outcome, QStringLiteral("deleted"));
    QCOMPARE(queue.count(), 0);
    QCOMPARE(queue.newest(), nullptr);
}

void tst_MessageClient::notConnected_data()
{
    QTest::addColumn<bool>("withConnection");
    QTest::newRow("no connection") << false;
    QTest::newRow("connection down") << true;
}

void tst_MessageClient::notConnected()
{
    QFETCH(bool, withConnection);
    QStringList done;
    ttest::Fixture fixture;
    // Declared before the client, so the client is destroyed first and does not outlive the
    // connection it was given.
    zel::TcpConnection connection; // no host: never connects
    LineClient client(nullptr, &fixture.context);
    if (withConnection)
        client.setConnection(&connection);
    QVERIFY(!client.connected());

    auto *request = new CountedRequest("a");
    request->setTarget([&done](Message *m) { done.append(m->error); });
    QCOMPARE(CountedRequest::live, 1);
    // After this call `request` points to freed memory, so the outcome is read from `done` and
    // from the live count. The empty wait queue shows that the failed request did not stay behind
    // in it.
    client.send(request); // completed (and deleted) inside send
    QCOMPARE(done, QStringList { "Not connected" });
    QCOMPARE(CountedRequest::live, 0);
    QCOMPARE(client.waitQueue().count(), 0);
}

void tst_MessageClient::maxInflight_data()
{
    QTest::addColumn<int>("maxInflight");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("inflight");
    QTest::addColumn<int>("waiting");
    // In each row the requests in flight and those waiting add up to the number sent: send moves
    // as many as the limit allows and leaves the others queued.
    QTest::newRow("1") << 1 << 3 << 1 << 2;
    QTest::newRow("2") << 2 << 3 << 2 << 1;
    QTest::newRow("0: nothing is sent") << 0 << 3 << 0 << 3;
    QTest::newRow("negative: no limit") << -1 << 5 << 5 << 0;
}

void tst_MessageClient::maxInflight()
{
    QFETCH(int, maxInflight);
    QFETCH(int, sent);
    QFETCH(int, inflight);
    QFETCH(int, waiting);
    Link link;
    QVERIFY(link.connect());
    // The client's own ticks would run timeouts on real time while the test waits. With them
    // stopped, the queue limit moves only through ttest::tick.
    ttest::stopTicks(*link.client);
    link.client->setMaxInflight(maxInflight);

    QByteArray expectedWire;
    QStringList expectedDone;
    for (int i = 1; i <= sent; ++i) {
        const QByteArray text = "r" + QByteArray::number(i);
        const QByteArray request = QByteArray::number(i) + ' ' + text + '\n';
        // Request i carries the automatic id i, since numbering starts at 1 for a new client; the
        // scripted reply repeats the id so that it can be matched.
        link.peer.expect(request, QByteArray::number(i) + " ok" + QByteArray::number(i) + '\n');
        expectedWire += request;
        expectedDone.append(QString::fromLatin1(text + "=ok" + QByteArray::number(i)));
        link.client->send(link.request(text));
    }
    // Taken before the event loop runs again, so no reply has been handled and the numbers show
    // what send alone did: with a limit of 2 and three requests, two are in flight and one waits.
    QCOMPARE(link.client->inflightQueue().count(), inflight);
    QCOMPARE(link.client->waitQueue().count(), waiting);

    if (maxInflight == 0) {
        // Nothing ever goes out; the requests fail at the queue limit, newest first.
        ttest::tick(*link.client, 100);
        QVERIFY(link.done.isEmpty());
        ttest::tick(*link.client, 1);
        // The limit is passed when the tick count exceeds it: a default of 10 s is 100 ticks,
        // after which nothing has failed, and the 101st fails all three.
        QCOMPARE(link.done,
                 (QStringList { "r3=Queue timeout", "r2=Queue timeout", "r1=Queue timeout" }));
        QCOMPARE(link.peer.received(), QByteArray());
        return;
    }
    QTRY_COMPARE(link.done.size(), sent);
    QCOMPARE(link.done, expectedDone);
    QCOMPARE(link.peer.received(), expectedWire);
    QVERIFY(link.peer.errors().isEmpty());
}

void tst_MessageClient::nextRequestGoesInTheSamePass()
{
    Link link;
    QVERIFY(link.connect());
    link.peer.expect("1 a\n", "1 A\n").expect("2 b\n", "2 B\n");
    // Runs after the client's own receive processing of the same bytes.
    QList<QStringList> afterReceive;
    // Slots connected to a signal run in the order of connection, and the client joined when Link
    // was built. Each entry therefore shows the queues as the client left them after that chunk.
    connect(link.connection.get(), &zel::Connection::recvData, this, [&] {
        afterReceive.append(
            { link.client->inflightQueue().toString(), link.client->waitQueue().toString() });
    });
    link.client->send(link.request("a"));
    link.client->send(link.request("b"));
    QCOMPARE(link.client->inflightQueue().toString(), QStringLiteral("inflightQ [1]"));
    QTRY_COMPARE(link.done.size(), 2);
    // When the first reply has been handled, request 2 is already in flight and the wait queue is
    // empty. A client that left the next request to a later tick would show "waitQ [2]" here, and
    // each exchange would lose up to a tick.
    QCOMPARE(afterReceive.first(),
             (QStringList { QStringLiteral("inflightQ [2]"), QStringLiteral("waitQ []") }));
}

void tst_MessageClient::timeouts_data()
{
    QTest::addColumn<double>("timeoutDelay");
    QTest::addColumn<double>("queueTimeout");
    QTest::addColumn<int>("maxInflight");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<int>("ticks");
    // The tick is counted from the sending of the requests. One tick is 0.1 s, and a request fails
    // on the first tick past its deadline, so a whole delay of n ticks shows up as n + 1.
    QTest::addColumn<QStringList>("expected"); // "<text>@<tick>=<error>"
    QTest::addColumn<QByteArray>("wire");

    // 1 s is 10 ticks, so the deadline is tick 10 and the failure comes at tick 11.
    QTest::newRow("default delay") << 1.0 << 10.0 << 1 << QStringList { "a" } << 12
                                   << QStringList { "a@11=Timeout (1s)" } << QByteArray("1 a\n");
    // 0.25 s is rounded down to 2 ticks and fails at tick 3, yet the text names the delay as it
    // was set.
    QTest::newRow("0.25 s is 2 ticks")
        << 0.25 << 10.0 << 1 << QStringList { "a" } << 4 << QStringList { "a@3=Timeout (0.25s)" }
        << QByteArray("1 a\n");
    // One request that is not answered must not expire the ones behind it: each has its
    // whole timeout once it is on the wire.
    QTest::newRow("waiting does not count: written when the first fails")
        << 0.5 << 10.0 << 1 << QStringList { "a", "b", "c" } << 19
        << QStringList { "a@6=Timeout (0.5s)", "b@12=Timeout (0.5s)", "c@18=Timeout (0.5s)" }
        << QByteArray("1 a\n2 b\n3 c\n");
    // `a` is written at once and fails at tick 6, which puts `b` on the wire with a deadline of
    // 11, so it fails at 12. Meanwhile `c` has waited since tick 0 behind it; the queue limit of
    // 0.8 s is 8 ticks, so it fails at 9 and is missing from the wire bytes.
    QTest::newRow("queue limit: never written")
        << 0.5 << 0.8 << 1 << QStringList { "a", "b", "c" } << 12
        << QStringList { "a@6=Timeout (0.5s)", "c@9=Queue timeout", "b@12=Timeout (0.5s)" }
        << QByteArray("1 a\n2 b\n");
    // All five expire on the same tick. The waiting and idle ones are failed before `a` frees its
    // slot; the other way round, a request that is itself expired could be written first, and the
    // wire would show more than "1 a\n".
    QTest::newRow("scan: wait, idle, in flight; newest first")
        << 0.3 << 0.3 << 1 << QStringList { "a", "b", "c", "i/idle", "j/idle" } << 4
        << QStringList { "c@4=Queue timeout", "b@4=Queue timeout", "j@4=Queue timeout",
                         "i@4=Queue timeout", "a@4=Timeout (0.3s)" }
        << QByteArray("1 a\n");
    // `a` has its deadline at tick 5 and fails at 6, but the message still says 1 s because the
    // text is made from the client's delay, not from the preset deadline. `b` has no preset and
    // gets the usual 10 ticks.
    QTest::newRow("preset deadline kept; text from timeoutDelay")
        << 1.0 << 10.0 << -1 << QStringList { "a/deadline+5", "b" } << 12
        << QStringList { "a@6=Timeout (1s)", "b@11=Timeout (1s)" } << QByteArray("1 a\n2 b\n");
    // The offset is kept as a length, not as a fixed tick: `b` waits until `a` fails at tick 11,
    // gets 5 ticks from there, so its deadline is 16 and it fails at 17. Taken as a fixed tick 5
    // it would have expired before it was written.
    QTest::newRow("preset deadline counted from the wire")
        << 1.0 << 10.0 << 1 << QStringList { "a", "b/deadline+5" } << 17
        << QStringList { "a@11=Timeout (1s)", "b@17=Timeout (1s)" } << QByteArray("1 a\n2 b\n");
    // The deadline lies 25 ticks before the sending, so at tick 1 the request is about two and a
    // half seconds late. The two whole seconds are added to the delay of 1 s, which gives 3 s.
    QTest::newRow("deadline long past: late seconds added")
        << 1.0 << 10.0 << 1 << QStringList { "a/deadline-25" } << 1
        << QStringList { "a@1=Timeout (3s)" } << QByteArray("1 a\n");
    QTest::newRow("maxInflight 0")
        << 0.2 << 0.2 << 0 << QStringList { "a", "b" } << 3
        << QStringList { "b@3=Queue timeout", "a@3=Queue timeout" } << QByteArray();
    // Any negative limit counts as none, not just -1. All three are in flight from tick 0 with a
    // deadline of 2 and fail together at 3, newest first.
    QTest::newRow("negative maxInflight")
        << 0.2 << 10.0 << -3 << QStringList { "a", "b", "c" } << 3
        << QStringList { "c@3=Timeout (0.2s)", "b@3=Timeout (0.2s)", "a@3=Timeout (0.2s)" }
        << QByteArray("1 a\n2 b\n3 c\n");
}

void tst_MessageClient::timeouts()
{
    QFETCH(double, timeoutDelay);
    QFETCH(double, queueTimeout);
    QFETCH(int, maxInflight);
    QFETCH(QStringList, requests);
    QFETCH(int, ticks);
    QFETCH(QStringList, expected);
    QFETCH(QByteArray, wire);

    Link link;
    QVERIFY(link.connect());
    ttest::stopTicks(*link.client);
    link.client->setTimeoutDelay(timeoutDelay);
    link.client->setQueueTimeout(queueTimeout);
    link.client->setMaxInflight(maxInflight);
    for (int i = 0; i < requests.size(); ++i)
        link.peer.expectSilence(QByteArray::number(i + 1) + ' ' + requests.at(i).toLatin1() + '\n');

    // Deadlines are absolute ticks of this client, so both the presets and the ticks in the
    // expected texts are taken relative to this value.
    const int start = link.client->tick();
    // Declared after `link` and so destroyed before it. A row therefore needs ticks enough to
    // complete each of its requests; one still queued at the end would be completed by the
    // client's destructor, with this list already gone.
    QStringList outcomes;
    for (const QString &spec : std::as_const(requests)) {
        const RequestSpec s = RequestSpec::parse(spec);
        auto *request = new LineRequest(s.text, s.flags);
        if (s.deadlineOffset)
            request->deadline = start + *s.deadlineOffset;
        request->setTarget([&outcomes, &link, start](Message *m) {
            // Reading `text` from the message is possible here because a timeout completes the
            // request while it is still whole, unlike a completion out of its destructor.
            outcomes.append(QStringLiteral("%1@%2=%3")
                                .arg(QString::fromLatin1(static_cast<LineRequest *>(m)->text))
                                .arg(link.client->tick() - start)
                                .arg(m->error));
        });
        link.client->send(request);
    }
    // One tick at a time, so that client->tick() inside the target names the tick on which the
    // request failed.
    for (int i = 0; i < ticks; ++i)
        ttest::tick(*link.client);
    QCOMPARE(outcomes, expected);
    // The failures are known at once, but the bytes reach the peer through the event loop, so this
    // comparison has to wait.
    QTRY_COMPARE(link.peer.received(), wire);
}

void tst_MessageClient::idleRequestsWaitForTheWaitQueue()
{
    Link link;
    QVERIFY(link.connect());
    link.peer.expect("1 i1\n", "1 ok\n")
        .expect("2 w1\n", "2 ok\n")
        .expect("4 w2\n", "4 ok\n")
        .expect("3 i2\n", "3 ok\n");
    link.client->send(link.request("i1", Zel::IoFlagIdle)); // nothing waits: goes at once
    link.client->send(link.request("w1"));
    link.client->send(link.request("i2", Zel::IoFlagIdle));
    link.client->send(link.request("w2"));
    // Ids are given at send, in the order of the calls, whichever queue a request enters: i2 has 3
    // and w2 has 4. When w1 is done, 4 goes out before 3, because an idle request gets its turn
    // when the wait queue is empty.
    QCOMPARE(link.client->idleQueue().toString(), QStringLiteral("idleQ [3]"));
    QCOMPARE(link.client->waitQueue().toString(), QStringLiteral("waitQ [2 4]"));
    QTRY_COMPARE(link.done.size(), 4);
    QCOMPARE(link.done, (QStringList { "i1=ok", "w1=ok", "w2=ok", "i2=ok" }));
    QVERIFY(link.peer.errors().isEmpty());
}

void tst_MessageClient::presetIdsAndDuplicates()
{
    Link link;
    QVERIFY(link.connect());
    ttest::stopTicks(*link.client);
    link.client->setMaxInflight(2);
    link.peer.expect("77 x\n", "77 ok\n").expectSilence("9 y\n");

    // A preset id is kept (and the automatic ids do not move).
    LineRequest *x = link.request("x");
    x->id = 77;
    link.client->send(x);
    // Waited for, so that x has left the in-flight queue and y and y2 are the sole requests
    // competing for the two slots.
    QTRY_COMPARE(link.done, QStringList { "x=ok" });

    // An id already in flight: refused when the pump moves the request, and failed.
    LineRequest *y = link.request("y");
    y->id = 9;
    link.client->send(y);
    LineRequest *y2 = link.request("y2");
    y2->id = 9;
    QTest::ignoreMessage(QtWarningMsg, "Duplicate id 9");
    // A slot is free, so the pump takes y2 out of the wait queue, where 9 was unique, and meets
    // the other 9 in flight. Two requests under one id could not be told apart when a reply comes.
    // The warning has to be announced before this call, since it is given inside send.
    link.client->send(y2);
    QCOMPARE(link.done, (QStringList { "x=ok", "y2=Duplicate id 9" }));
    QCOMPARE(link.client->inflightQueue().toString(), QStringLiteral("inflightQ [9]"));

    // An id already waiting: refused by the wait queue at send, and failed.
    link.client->setMaxInflight(1);
    // With the limit back at 1, the unanswered y holds the one slot, so z stays in the wait queue
    // for z2 to collide with.
    LineRequest *z = link.request("z");
    z->id = 12;
    link.client->send(z);
    LineRequest *z2 = link.request("z2");
    z2->id = 12;
    QTest::ignoreMessage(QtWarningMsg, "Duplicate id 12");
    link.client->send(z2);
    QCOMPARE(link.done.last(), QStringLiteral("z2=Duplicate id 12"));
    QCOMPARE(link.client->waitQueue().toString(), QStringLiteral("waitQ [12]"));

    // The automatic numbering went on undisturbed.
    LineRequest *w = link.request("w");
    link.client->send(w);
    // The first automatic id of this client is still 1, since the five requests before brought
    // their own. `w` can be read because it is still waiting.
    QCOMPARE(w->id, quint64(1));
    QCOMPARE(link.client->waitQueue().toString(), QStringLiteral("waitQ [12 1]"));
}

void tst_MessageClient::disconnectFailsEverything_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("peer closes") << "peer closes";
    QTest::newRow("connection removed") << "connection removed";
    QTest::newRow("connection destroyed") << "connection destroyed";
    QTest::newRow("client destroyed") << "client destroyed";
}

void tst_MessageClient::disconnectFailsEverything()
{
    QFETCH(QString, cause);
    Link link;
    QVERIFY(link.connect());
    // The reply of the request in flight is cut off after a few bytes.
    link.peer.expectGarbage("1 a\n", "1 par");
    QSignalSpy replied(&link.peer, &ztest::ScriptedPeer::replied);
    QSignalSpy received(link.connection.get(), &zel::Connection::recvData);
    link.client->send(link.request("a"));
    link.client->send(link.request("b"));
    link.client->send(link.request("i", Zel::IoFlagIdle));
    link.client->send(link.request("c"));
    // Makes sure that "1 par" is in the client's receive buffer before the link goes; otherwise
    // the check further down that the rest is dropped would prove nothing.
    QTRY_COMPARE(received.count(), 1);

    // The name in front depends on what is left when the requests fail: the connection's name
    // while there is one, otherwise the client's class name.
    QString text = link.peerName() + QStringLiteral(": Disconnected");
    if (cause == QLatin1String("peer closes")) {
        link.peer.closeClient();
        QTRY_VERIFY(!link.done.isEmpty());
    } else if (cause == QLatin1String("connection removed")) {
        text = QStringLiteral("ttest::LineClient: Disconnected");
        link.client->setConnection(nullptr);
    } else if (cause == QLatin1String("connection destroyed")) {
        link.connection.reset();
        QCOMPARE(link.client->connection(), nullptr);
    } else {
        // The base class destructor fails the requests. The derived part is gone by then and
        // virtual calls resolve to the base class, so the name is not that of LineClient.
        text = QStringLiteral("zel::MessageClient: Disconnected");
        link.client.reset();
    }
    // All at once: wait queue, idle queue, in flight; each newest first.
    QCOMPARE(link.done, (QStringList { "c=" + text, "b=" + text, "i=" + text, "a=" + text }));

    if (cause == QLatin1String("client destroyed")) {
        // A reply for the client that has gone reaches nobody.
        link.peer.send("1 late\n");
        // The spy watches the connection, which is still up, so a second count proves that the
        // late bytes did arrive and that the destroyed client was no longer attached.
        QTRY_COMPARE(received.count(), 2);
        QCOMPARE(link.done.size(), 4);
        return;
    }
    if (cause == QLatin1String("connection destroyed"))
        return;
    // The cut-off bytes went with the link: the next reply is read cleanly.
    if (cause == QLatin1String("connection removed"))
        link.client->setConnection(link.connection.get());
    QTRY_VERIFY_WITH_TIMEOUT(link.client->connected(), 10000);
    QTRY_VERIFY(link.peer.hasClient());
    // The four failed requests used up ids 1 to 4. Had the old bytes stayed in the buffer, this
    // reply would be read as "1 par5 ok" and request 5 would not complete.
    link.peer.expect("5 d\n", "5 ok\n");
    link.client->send(link.request("d"));
    QTRY_COMPARE(link.done.size(), 5);
    QCOMPARE(link.done.last(), QStringLiteral("d=ok"));
}

void tst_MessageClient::replyFraming()
{
    Link link;
    QVERIFY(link.connect());
    QSignalSpy received(link.connection.get(), &zel::Connection::recvData);

    // Bytes while nothing is in flight are discarded by the protocol.
    link.peer.send("junk without a request\n");
    QTRY_COMPARE(received.count(), 1);

    // A reply split over chunks completes when its last byte arrives; a partial reply costs
    // one parse per chunk.
    link.peer.expect("1 a\n", { { "1 o", 0 }, { "k", 20 }, { "\n", 20 } });
    link.client->parseCalls = 0;
    // Counted as a difference, because TCP may join chunks that the peer sent apart, so the number
    // of receives is not fixed at three.
    const int before = received.count();
    link.client->send(link.request("a"));
    QTRY_COMPARE(link.done, QStringList { "a=ok" });
    // One parse for each receive, plus one more: after a parse has returned a reply the client
    // parses again for a further one and finds the buffer empty. Three separate chunks give four
    // calls.
    QCOMPARE(link.client->parseCalls, received.count() - before + 1);

    // Two replies in one chunk are both processed by one receive.
    QList<int> receivedAtCompletion;
    link.client->setMaxInflight(2);
    link.peer.expectSilence("2 b\n").expect("3 c\n", "2 B\n3 C\n");
    for (const QByteArray &text : { QByteArray("b"), QByteArray("c") }) {
        auto *request = new LineRequest(text);
        request->setTarget([&, text](Message *m) {
            link.record(text, m);
            // Both completions have to see the same number of receives. If the second reply waited
            // for more bytes, the spy would have counted another receive in between and the two
            // values would differ.
            receivedAtCompletion.append(int(received.count()));
        });
        link.client->send(request);
    }
    QTRY_COMPARE(link.done.size(), 3);
    QCOMPARE(link.done, (QStringList { "a=ok", "b=B", "c=C" }));
    QCOMPARE(receivedAtCompletion.size(), 2);
    QCOMPARE(receivedAtCompletion.at(0), receivedAtCompletion.at(1));

    // Garbage in front of a reply is consumed; the reply still completes its request, and a
    // reply that reports a failure fails it.
    link.peer.expectGarbage("4 d\n", "\x01\x02zz\n4 ERR busy\n");
    link.client->send(link.request("d"));
    QTRY_COMPARE(link.done.size(), 4);
    QCOMPARE(link.done.last(), QStringLiteral("d=ERR busy"));
    QVERIFY(link.peer.errors().isEmpty());
}

void tst_MessageClient::targetSendsMore()
{
    Link link;
    QVERIFY(link.connect());
    link.peer.expect("1 a\n", "1 A\n").expect("2 b\n", "2 B\n");
    QString inflightInTarget;
    auto *a = new LineRequest("a");
    // Sending from a target re-enters the client while it is still processing a receive. That
    // works with the default limit of 1 because `a` has left the in-flight queue before its target
    // is called.
    a->setTarget([&](Message *m) {
        link.record("a", m);
        link.client->send(link.request("b"));
        // Queued and written before send returns: the slot of `a` is free already.
        inflightInTarget = link.client->inflightQueue().toString();
    });
    link.client->send(a);
    QTRY_COMPARE(link.done.size(), 2);
    QCOMPARE(inflightInTarget, QStringLiteral("inflightQ [2]"));
    QCOMPARE(link.done, (QStringList { "a=A", "b=B" }));
}

void tst_MessageClient::targetDestroys_data()
{
    QTest::addColumn<QString>("loop");
    QTest::addColumn<QString>("victim");
    QTest::addColumn<QStringList>("expected");
    const QString gone = QStringLiteral("zel::MessageClient: Disconnected");
    // The port is not known while the rows are made, so the place is marked and filled in by the
    // test once its own peer exists.
    const QString lost = QStringLiteral("%1: Disconnected"); // %1: the peer
    // In the receive rows the first completion follows the replies, so it is `a`; what is left
    // then fails newest first. In the timeout and disconnect rows the loop itself runs newest
    // first, so `c` is the one whose target destroys the victim.
    QTest::newRow("receive, client") << "receive"
                                     << "client" << QStringList { "a=A", "c=" + gone, "b=" + gone };
    QTest::newRow("receive, connection")
        << "receive"
        << "connection" << QStringList { "a=A", "c=" + lost, "b=" + lost };
    QTest::newRow("timeout, client")
        << "timeout"
        << "client" << QStringList { "c=Timeout (1s)", "b=" + gone, "a=" + gone };
    QTest::newRow("timeout, connection")
        << "timeout"
        << "connection" << QStringList { "c=Timeout (1s)", "b=" + lost, "a=" + lost };
    QTest::newRow("disconnect, client")
        << "disconnect"
        << "client" << QStringList { "c=" + lost, "b=" + gone, "a=" + gone };
    // The rest go when the connection is removed, before the disconnect loop comes to them.
    QTest::newRow("disconnect, connection")
        << "disconnect"
        << "connection"
        << QStringList { "c=" + lost, "b=ttest::LineClient: Disconnected",
                         "a=ttest::LineClient: Disconnected" };
}

void tst_MessageClient::targetDestroys()
{
    QFETCH(QString, loop);
    QFETCH(QString, victim);
    QFETCH(QStringList, expected);
    Link link;
    QVERIFY(link.connect());
    ttest::stopTicks(*link.client);
    for (QString &e : expected)
        e.replace(QLatin1String("%1"), link.peerName());
    // Without a limit all three are in flight, so the loop under test still has two requests to go
    // when the first target destroys something.
    link.client->setMaxInflight(-1);
    // All three replies come in answer to the third request, in one write. Those for `b` and `c`
    // can thus already be in the buffer when the target of `a` runs, and they must not be
    // delivered any more: both requests end as disconnected.
    if (loop == QLatin1String("receive"))
        link.peer.expectSilence("1 a\n").expectSilence("2 b\n").expect("3 c\n", "1 A\n2 B\n3 C\n");
    else
        link.peer.expectSilence("1 a\n").expectSilence("2 b\n").expectSilence("3 c\n");

    int counted = CountedRequest::live;
    bool destroyed = false;
    for (const QByteArray &text : { QByteArray("a"), QByteArray("b"), QByteArray("c") }) {
        auto *request = new CountedRequest(text);
        request->setTarget([&, text](Message *m) {
            link.record(text, m);
            // Destroying the victim completes the remaining requests from inside this target, so
            // the lambda is entered again before reset() returns. The flag is set before the reset
            // for that reason; set afterwards, the nested calls would reset the same pointer
            // again.
            if (destroyed)
                return;
            destroyed = true;
            if (victim == QLatin1String("client"))
                link.client.reset();
            else
                link.connection.reset();
        });
        link.client->send(request);
    }
    // All three are still alive, as no reply, timeout or disconnect has been handled yet. The
    // later comparison with `counted` then shows that each was deleted.
    QCOMPARE(CountedRequest::live, counted + 3);

    if (loop == QLatin1String("timeout"))
        ttest::tick(*link.client, 11);
    else if (loop == QLatin1String("disconnect"))
        link.peer.closeClient();
    // Every request completes exactly once, and is deleted.
    QTRY_COMPARE(link.done.size(), 3);
    QCOMPARE(link.done, expected);
    QCOMPARE(CountedRequest::live, counted);
    QVERIFY(destroyed);
    // Gives events still pending for the destroyed object a chance to run; a second completion
    // would make the list longer than three.
    QCoreApplication::processEvents();
    QCOMPARE(link.done.size(), 3);
}

void tst_MessageClient::clientsAndListenersHearInTurn_data()
{
    // `joins`: who takes the connection's bytes, in that order; "L…" listens to recvData, "A"
    // and "B" are clients (A sends the requests). `victim`: what A's first reply target
    // destroys. `expected`: who hears a reply, in order, for each of the two replies.
    QTest::addColumn<QStringList>("joins");
    QTest::addColumn<QString>("victim");
    QTest::addColumn<QStringList>("expected");
    const QStringList none;
    QTest::newRow("client alone") << QStringList { "A" } << QString() << QStringList { "A" };
    QTest::newRow("listener first")
        << QStringList { "L1", "A" } << QString() << QStringList { "L1", "A" };
    QTest::newRow("listener after")
        << QStringList { "A", "L2" } << QString() << QStringList { "A", "L2" };
    QTest::newRow("listeners on both sides")
        << QStringList { "L1", "A", "L2" } << QString() << QStringList { "L1", "A", "L2" };
    QTest::newRow("two clients") << QStringList { "A", "B" } << QString()
                                 << QStringList { "A", "B" };
    QTest::newRow("the other client first")
        << QStringList { "B", "A" } << QString() << QStringList { "B", "A" };
    QTest::newRow("two clients, listeners between")
        << QStringList { "L1", "A", "L2", "B", "L3" } << QString()
        << QStringList { "L1", "A", "L2", "B", "L3" };
    // The rest still hear the reply whose target took the client down.
    QTest::newRow("client destroyed in its target")
        << QStringList { "A", "L2", "B" } << QStringLiteral("client")
        << QStringList { "A", "L2", "B" };
    // Nobody hears from a connection that is gone.
    QTest::newRow("connection destroyed in the target")
        << QStringList { "A", "L2", "B" } << QStringLiteral("connection") << QStringList { "A" };
}

// Each batch reaches everyone who takes the connection's bytes in the order they came, however
// the client is told, also when the first one's target destroys the client or the connection.
void tst_MessageClient::clientsAndListenersHearInTurn()
{
    QFETCH(QStringList, joins);
    QFETCH(QString, victim);
    QFETCH(QStringList, expected);
    ttest::Fixture fixture;
    ztest::ScriptedPeer peer;
    auto connection = std::make_unique<ProbedConnection>();
    QStringList log;
    QStringList done;
    // Context object for the plain listeners: their connections end with it, before `log`, which
    // they write to, is destroyed.
    QObject listeners;
    std::map<QString, std::unique_ptr<HearingClient>> clients;
    for (const QString &name : std::as_const(joins)) {
        if (name.startsWith(QLatin1Char('L'))) {
            connect(connection.get(), &zel::Connection::recvData, &listeners,
                    [&log, name] { log.append(name); });
            continue;
        }
        // The map sorts by name, but the order of hearing comes from this loop, since each client
        // takes the bytes from its setConnection on. "B", "A" therefore joins B first.
        auto &client = clients[name];
        client = std::make_unique<HearingClient>(&fixture.context, name, &log);
        client->setConnection(connection.get());
    }
    // Everyone who joined listens once: a client that came first through the connection's own
    // first slot of recvData, which it calls directly while nobody else listens.
    QCOMPARE(connection->listeners(), joins.size());
    QVERIFY(ttest::connectToPeer(*connection, peer));

    peer.expect("1 a\n", "1 A\n").expect("2 b\n", "2 B\n");
    // `destroy` is copied because the target runs long after this call has returned; the rest is
    // captured by reference and outlives the requests. Resetting clients["A"] leaves an empty
    // entry in the map, so that client must not be used afterwards.
    auto request = [&](const QByteArray &text, bool destroy) {
        auto *r = new LineRequest(text);
        r->setTarget([&, destroy](Message *m) {
            done.append(QString::fromLatin1(static_cast<LineRequest *>(m)->reply));
            if (destroy && victim == QLatin1String("client"))
                clients["A"].reset();
            else if (destroy && victim == QLatin1String("connection"))
                connection.reset();
        });
        return r;
    };
    clients["A"]->send(request("a", true));
    QTRY_COMPARE(done, QStringList { "A" });
    QCOMPARE(log, expected);
    if (!victim.isEmpty()) {
        // With something destroyed there is no second exchange; running the pending events shows
        // that nobody hears the first reply a second time.
        QCoreApplication::processEvents();
        QCOMPARE(log, expected);
        return;
    }
    clients["A"]->send(request("b", false));
    QTRY_COMPARE(done, (QStringList { "A", "B" }));
    // The second reply goes round in the same order as the first, so the order is not a matter of
    // the first delivery alone.
    QCOMPARE(log, expected + expected);
    QVERIFY(peer.errors().isEmpty());

    // Once the first client leaves, the one that listens through the signal keeps hearing.
    if (clients.count(QStringLiteral("B"))) {
        // Leaving must free A's place without taking the other client's along. B has no request in
        // flight, so the stray line completes nothing, but its parse still logs that the bytes
        // came.
        clients["A"]->setConnection(nullptr);
        log.clear();
        peer.send("stray\n");
        QTRY_COMPARE(log.count(QStringLiteral("B")), 1);
        QVERIFY(!log.contains(QStringLiteral("A")));
    }
}

void tst_MessageClient::deletedMessages()
{
    // Set before the client is made, so that its statistics window begins at 500.0.
    ttest::setTime(500.0);
    Link link;
    QVERIFY(link.connect());
    ttest::stopTicks(*link.client);
    // Nothing leaves the wait queue, so the three requests are certain to be still queued when
    // they are deleted.
    link.client->setMaxInflight(0);
    LineRequest *a = link.request("a");
    LineRequest *b = link.request("b", Zel::IoFlagReuseMessage);
    LineRequest *c = link.request("c");
    link.client->send(a);
    link.client->send(b);
    link.client->send(c);

    delete a; // queued, uncompleted: completed as "deleted"
    // The delete by the owner is the one deletion here: completing a request that carries the
    // reuse flag leaves the memory alone.
    delete b; // kept by its owner: still completed once, not deleted twice
    QCOMPARE(link.done, (QStringList { "a=deleted", "b=deleted" }));
    QCOMPARE(link.client->waitQueue().toString(), QStringLiteral("waitQ [3]"));

    // A message that was never queued is not completed.
    delete link.request("never sent");
    QCOMPARE(link.done.size(), 2);

    // Deleted requests count as errors.
    ttest::setTime(502.0);
    QSignalSpy stats(link.client.get(), &zel::MessageClient::statsChanged);
    ttest::tick(*link.client);
    QCOMPARE(stats.count(), 1);
    // Two deleted requests over a window from 500.0 to 502.0 give 1 per second. The tick is needed
    // because the figures are worked out there, not at the time of the error.
    QCOMPARE(link.client->errorsPerSecond(), 2.0 / 2.0);
}

void tst_MessageClient::reusedMessage()
{
    Link link;
    QVERIFY(link.connect());
    link.peer.expect("1 a\n", "1 A\n").expect("2 a\n", "2 AA\n");
    // The test keeps ownership, which the flag allows; without it the client would delete the
    // request on completion and the unique_ptr would delete it again.
    auto request = std::make_unique<LineRequest>("a", Zel::IoFlagReuseMessage);
    int completions = 0;
    request->setTarget([&completions](Message *) { ++completions; });

    link.client->send(request.get());
    QTRY_COMPARE(completions, 1);
    QVERIFY(request->completed);
    QCOMPARE(request->reply, QByteArray("A"));
    QCOMPARE(request->id, quint64(1));

    // The first exchange succeeded and left no error, so one is put in by hand to show that reset
    // clears it.
    request->error = QStringLiteral("old");
    request->reset();
    QVERIFY(!request->completed);
    // An id of 0 asks for an automatic one, which is why the second send gets 2. Left at 1, it
    // would count as preset, just as a deadline that was not cleared would.
    QCOMPARE(request->id, quint64(0));
    QCOMPARE(request->deadline, 0);
    QCOMPARE(request->error, QString());

    link.client->send(request.get());
    QTRY_COMPARE(completions, 2);
    QCOMPARE(request->id, quint64(2));
    QCOMPARE(request->reply, QByteArray("AA"));
}

void tst_MessageClient::fireAndForget()
{
    Link link(LineClient::Oldest);
    QVERIFY(link.connect());
    // The second reply carries no id and goes to the oldest request in flight. It reaches `g` only
    // if `f` has left that queue without taking a reply.
    link.peer.expectSilence("1 f\n").expect("2 g\n", "whatever\n");
    link.client->send(link.request("f", Zel::IoFlagFireAndForget));
    link.client->send(link.request("g"));
    // Completed on a later pass without a reply; the next request follows it.
    QCOMPARE(link.done, QStringList());
    QTRY_COMPARE(link.done.size(), 2);
    QCOMPARE(link.done, (QStringList { "f=", "g=whatever" }));
}

void tst_MessageClient::statistics()
{
    // The clock is fixed before Link is built, because the first statistics window begins with the
    // client.
    ttest::setTime(1000.0);
    Link link(LineClient::Oldest);
    QVERIFY(link.connect());
    ttest::stopTicks(*link.client);
    QSignalSpy stats(link.client.get(), &zel::MessageClient::statsChanged);

    // No closed window yet: every figure reads 0 (not 0/0).
    for (const char *property :
         { "latency", "queueSize", "bytesSentPerSecond", "bytesReceivedPerSecond",
           "messagesSentPerSecond", "messagesReceivedPerSecond", "errorsPerSecond" })
        QCOMPARE(link.client->property(property).toDouble(), 0.0);

    // Four requests sent at 1000.0; their replies arrive at 1000.2 (the first one fails).
    link.peer.expectSilence("1 a\n");
    for (int i = 1; i <= 4; ++i)
        link.client->send(link.request("a"));
    // The first request has to be on the wire before the script goes on; its reply is held back
    // until the clock has moved and is then sent by hand.
    QTRY_COMPARE(link.peer.received(), QByteArray("1 a\n"));
    ttest::setTime(1000.2);
    link.peer.expect("2 a\n", "ok\n").expect("3 a\n", "ok\n").expect("4 a\n", "ok\n");
    // This one reply starts the rest: each completion sends the next request, which the script
    // answers at once, so all four complete at 1000.2.
    link.peer.send("ERR\n");
    QTRY_COMPARE(link.done.size(), 4);

    ttest::setTime(1000.5);
    ttest::tick(*link.client);
    QCOMPARE(stats.count(), 0); // the window is not a second old yet
    QCOMPARE(link.client->messagesSentPerSecond(), 0.0);

    ttest::setTime(1001.25);
    ttest::tick(*link.client);
    QCOMPARE(stats.count(), 1);
    QCOMPARE(link.client->messagesSentPerSecond(), 4 / 1.25);
    QCOMPARE(link.client->messagesReceivedPerSecond(), 4 / 1.25);
    // Four requests such as "1 a\n" of 4 bytes each make 16; the replies are "ERR\n" with 4 bytes
    // and three times "ok\n" with 3, which makes 13. The failed reply counts as received and as an
    // error.
    QCOMPARE(link.client->bytesSentPerSecond(), 16 / 1.25);
    QCOMPARE(link.client->bytesReceivedPerSecond(), 13 / 1.25);
    QCOMPARE(link.client->errorsPerSecond(), 1 / 1.25);
    // Measured from send, not from the writing: requests 2 to 4 were written at 1000.2 and
    // answered at the same clock time, yet each counts 0.2 s. Counted from the wire, the mean
    // would be 0.05 s.
    QCOMPARE(link.client->latency(), 0.2);
    // Four requests queued for 0.2 s over a window of 1.25 s.
    QCOMPARE(link.client->queueSize(), 4 * 0.2 / 1.25);

    // The figures hold until the next window closes, whatever happens meanwhile.
    link.peer.expect("5 a\n", "ok\n");
    // Sent and answered with the clock standing at 1001.25, so it belongs to the second window and
    // adds a latency of 0.
    link.client->send(link.request("a"));
    QTRY_COMPARE(link.done.size(), 5);
    QCOMPARE(link.client->messagesSentPerSecond(), 4 / 1.25);

    // A window without replies: no latency.
    ttest::setTime(1002.5);
    ttest::tick(*link.client);
    QCOMPARE(stats.count(), 2);
    QCOMPARE(link.client->messagesSentPerSecond(), 1 / 1.25);
    QCOMPARE(link.client->latency(), 0.0);
    ttest::setTime(1003.75);
    ttest::tick(*link.client);
    QCOMPARE(stats.count(), 3);
    QCOMPARE(link.client->messagesSentPerSecond(), 0.0);
    // No message at all in this window: the mean over none must read 0 and not the result of 0/0.
    QCOMPARE(link.client->latency(), 0.0);
}

void tst_MessageClient::receiveBufferLimit()
{
    Link link;
    QVERIFY(link.connect());
    QCOMPARE(link.client->receiveBufferLimit(), 1024 * 1024);
    link.client->setReceiveBufferLimit(64);
    // Endless bytes without a frame end.
    link.peer.expectGarbage("1 a\n", QByteArray(100, 'x'));
    // The number of bytes is left open because TCP may deliver the 100 in parts, and the limit is
    // checked against what has arrived.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(
            QStringLiteral("^\\[%1\\] \\d+ received bytes hold no complete reply \\(limit "
                           "64\\): dropped, opening the connection again$")
                .arg(QRegularExpression::escape(link.peerName()))));
    link.client->send(link.request("a"));
    // The request in flight fails through the ordinary disconnect, with the connection's name, not
    // with an error of its own about the limit.
    QTRY_COMPARE(link.done, QStringList { "a=" + link.peerName() + ": Disconnected" });

    // The link comes back and works.
    QTRY_VERIFY_WITH_TIMEOUT(link.client->connected(), 10000);
    QTRY_VERIFY(link.peer.hasClient());
    link.peer.expect("2 b\n", "2 ok\n");
    link.client->send(link.request("b"));
    QTRY_COMPARE(link.done.size(), 2);
    QCOMPARE(link.done.last(), QStringLiteral("b=ok"));
}

void tst_MessageClient::json()
{
    ttest::Fixture fixture;
    zel::JsonContext context(&fixture.factories);
    {
        LineClient client(nullptr, &fixture.context);
        client.setObjectName(QStringLiteral("bath"));
        QJsonObject json = client.toJson(&context).toObject();
        QCOMPARE(json.value("objectName").toString(), QStringLiteral("bath"));
        QVERIFY(json.value("@id").toInt() > 0);
        QCOMPARE(json.value("maxInflight").toInt(), 1);
        QCOMPARE(json.value("timeoutDelay").toDouble(), 1.0);
        // A missing connection and a receive limit at its default are left out of the JSON; both
        // keys appear further down once they have been set.
        QVERIFY(!json.contains("connection"));
        QVERIFY(!json.contains("receiveBufferLimit"));
        QCOMPARE(json.value("autoPoller").toObject().value("@type").toString(),
                 QStringLiteral("zel::AutoPoller"));

        zel::TcpConnection connection;
        connection.setHost(QStringLiteral("10.0.0.7"));
        client.setConnection(&connection);
        client.setReceiveBufferLimit(4096);
        json = client.toJson(&context).toObject();
        // Just the host was set, so the port written here is the connection's default.
        QCOMPARE(json.value("connection").toObject(),
                 (QJsonObject {
                     { "@type", "zel::TcpConnection" }, { "host", "10.0.0.7" }, { "port", 502 } }));
        QCOMPARE(json.value("receiveBufferLimit").toInt(), 4096);
    }

    LineClient client(nullptr, &fixture.context);
    // Loading from JSON changes the values without emitting the change signals; the spies have to
    // exist before fromJson to show that.
    QSignalSpy maxInflightChanged(&client, &zel::MessageClient::maxInflightChanged);
    QSignalSpy timeoutDelayChanged(&client, &zel::MessageClient::timeoutDelayChanged);
    QPointer<zel::Connection> made;
    {
        // Starts from the poller's own JSON and changes one value, so the type and the other
        // settings are those the client would write itself.
        QJsonObject poller = client.autoPoller()->toJson(&context).toObject();
        poller.insert("interval", 250);
        client.fromJson(QJsonObject { { "objectName", "pump" },
                                      { "maxInflight", 4 },
                                      { "timeoutDelay", 2.5 },
                                      { "connection",
                                        QJsonObject { { "@type", "zel::SerialConnection" },
                                                      { "port", "ttyS9" } } },
                                      { "autoPoller", poller } },
                        &context);
        made = client.connection();
    }
    QCOMPARE(client.objectName(), QStringLiteral("pump"));
    QCOMPARE(client.maxInflight(), 4);
    QCOMPARE(client.timeoutDelay(), 2.5);
    QVERIFY(maxInflightChanged.isEmpty());
    QVERIFY(timeoutDelayChanged.isEmpty());
    QCOMPARE(client.autoPoller()->interval(), 250);
    auto *serial = qobject_cast<zel::SerialConnection *>(made.data());
    QVERIFY(serial);
    QCOMPARE(serial->port(), QStringLiteral("ttyS9"));
    // The client made this connection while loading, so it is its parent and owns it, unlike one
    // passed to setConnection by a test that keeps it.
    QCOMPARE(serial->parent(), &client); // owned

    // Something that is not a connection leaves the client without one.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("Not a connection: zel::TcpNetworkServer")));
    // The serial connection from the load before is dropped too: an unusable value does not leave
    // the old connection in place.
    client.fromJson(
        QJsonObject { { "connection", QJsonObject { { "@type", "zel::TcpNetworkServer" } } } },
        &context);
    QCOMPARE(client.connection(), nullptr);
    // A key that is absent leaves its setting alone, so maxInflight keeps the 4 loaded earlier.
    client.fromJson(QJsonObject {}, &context);
    QCOMPARE(client.connection(), nullptr);
    QCOMPARE(client.maxInflight(), 4);
}

void tst_MessageClient::messagesComeFromTheirCache()
{
    // Every completed request is given back exactly once: what the cache keeps and what it
    // hands back to the heap add up to the requests made.
    using Cache = zel::AllocationCache<CachedRequest>;
    ttest::Fixture fixture;
    LineClient client(nullptr, &fixture.context);
    // The cache is static and shared by the whole process, so all figures are taken as differences
    // from its state here.
    const int cachedBefore = Cache::cachedBlocks();
    const qint64 releasedBefore = Cache::releasedBlocks();
    std::vector<CachedRequest *> requests;
    for (int i = 0; i < 250; ++i)
        requests.push_back(new CachedRequest("x"));
    // An allocation takes a cached block first and turns to the heap when none is left, so 250 of
    // them lower the count by 250 or down to 0.
    QCOMPARE(Cache::cachedBlocks(), std::max(0, cachedBefore - 250));
    // The pointers in the vector dangle after this loop, since each request is completed and
    // deleted inside its send.
    for (CachedRequest *request : requests)
        client.send(request); // fails at once: not connected
    const int cachedNow = Cache::cachedBlocks() - std::max(0, cachedBefore - 250);
    const qint64 released = Cache::releasedBlocks() - releasedBefore;
    QCOMPARE(cachedNow + released, 250);
    // Holds wherever the cache's count stood before, as any 250 deallocations in a row include at
    // least two hundredth ones.
    QVERIFY(released >= 2); // every hundredth block goes back to the heap
}

QTEST_MAIN(tst_MessageClient)
#include "tst_messageclient.moc"

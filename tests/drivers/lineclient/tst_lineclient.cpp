/*
 * Exercises a client that cuts the incoming bytes into replies ended by CR LF and gives each one
 * to the oldest request in flight. A link test opens a connection to a scripted peer, tells the
 * peer what to expect, sends through `Client::send` and compares the completions gathered in
 * `done`. The peer's script is set before the matching request goes out, because the answer comes
 * as soon as the request is recognised. The last test needs no link and checks which settings
 * survive a JSON round trip.
 */
#include "../linedevicetestsupport.h"
#include "zel/drivers/net/lineclient.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>

using ltest::Transport;
using zel::LineClient;
using zel::LineMessage;
using zel::Message;

namespace {

// A line client over one link; `done` lists each completion as "<request>=<reply or error>".
struct Client
{
    // The order of the members matters: the client's initialiser takes the address of the
    // fixture's context, and the link must outlive the client because the client does not own its
    // connection.
    ltest::Fixture fixture;
    ltest::Link link;
    LineClient client { nullptr, &fixture.context };
    QStringList done;

    // Takes the request without its line end; the client appends CR LF, which is why the peer's
    // scripts expect "A\r\n" for `send("A")`.
    void send(const QByteArray &request)
    {
        auto *message = new LineMessage(request);
        // The request is captured by value because the completion runs after this call has
        // returned. An error takes precedence over the reply, so "ABC=" means success with an
        // empty line.
        message->setTarget([this, request](Message *m) {
            done.append(QString::fromLatin1(request) + QLatin1Char('=')
                        + (m->error.isEmpty()
                               ? QString::fromLatin1(static_cast<LineMessage *>(m)->reply)
                               : m->error));
        });
        client.send(message);
    }
};

// Gives every part the same delay.
QList<ztest::ScriptedPeer::Chunk> chunksOf(const QByteArrayList &parts, int delayMs)
{
    QList<ztest::ScriptedPeer::Chunk> chunks;
    for (const QByteArray &part : parts)
        chunks.append({ part, delayMs });
    return chunks;
}

// "-3.25e1\r\n" becomes nine chunks, so the CR and the LF also arrive apart and the client has to
// recognise a line end that spans two reads.
QByteArrayList everyByte(const QByteArray &bytes)
{
    QByteArrayList parts;
    for (char c : bytes)
        parts.append(QByteArray(1, c));
    return parts;
}

} // namespace

class tst_LineClient : public QObject
{
    Q_OBJECT

private slots:
    void framing_data();
    void framing();
    void bytesWithNothingInFlightAreDropped_data();
    void bytesWithNothingInFlightAreDropped();
    void disconnectFailsTheRequest_data();
    void disconnectFailsTheRequest();
    void overlongLineReopensTheLink();
    void debugLogsTheBuffer();
    void json();
};

// Each row: the requests sent (the peer stays silent for all but the last, which it answers
// with the chunks), the in-flight limit, how many ticks then pass, and the completions.
void tst_LineClient::framing_data()
{
    // The values of each row below are streamed in this column order, and `framing()` fetches them
    // by these names.
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<QByteArrayList>("requests");
    QTest::addColumn<int>("maxInflight");
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QStringList>("expected");

    for (Transport t : { Transport::Pty, Transport::Tcp }) {
        const char *n = ltest::transportName(t);
        QTest::addRow("%s: one line", n)
            << t << QByteArrayList { "ABC" } << 1 << QByteArrayList { "12.5\r\n" } << 0
            << QStringList { "ABC=12.5" };
        QTest::addRow("%s: two chunks", n)
            << t << QByteArrayList { "ABC" } << 1 << QByteArrayList { "12.", "5\r\n" } << 0
            << QStringList { "ABC=12.5" };
        QTest::addRow("%s: split at every byte", n)
            << t << QByteArrayList { "ABC" } << 1 << everyByte("-3.25e1\r\n") << 0
            << QStringList { "ABC=-3.25e1" };
        QTest::addRow("%s: empty line", n)
            << t << QByteArrayList { "ABC" } << 1 << QByteArrayList { "\r\n" } << 0
            << QStringList { "ABC=" };
        QTest::addRow("%s: lone LF and CR stay in the line", n)
            << t << QByteArrayList { "ABC" } << 1 << QByteArrayList { "1\n2\r3\r\n" } << 0
            << QStringList { "ABC=1\n2\r3" };
        // The line end is incomplete, so the request stays open until the time-out: eleven ticks
        // of 100 ms make 1.1 s, just past the 1 s limit.
        QTest::addRow("%s: LF without CR never ends the line", n)
            << t << QByteArrayList { "ABC" } << 1 << QByteArrayList { "12.5\n" } << 11
            << QStringList { "ABC=Timeout (1s)" };
        // With a limit of 2 both requests are out before the peer answers B, so the single chunk
        // must be shared out: "1" to A, "2" to B.
        QTest::addRow("%s: two replies in one chunk, oldest first", n)
            << t << QByteArrayList { "A", "B" } << 2 << QByteArrayList { "1\r\n2\r\n" } << 0
            << QStringList { "A=1", "B=2" };
        // An empty chunk list makes the peer silent for the last request too.
        QTest::addRow("%s: silence", n) << t << QByteArrayList { "A" } << 1 << QByteArrayList()
                                        << 11 << QStringList { "A=Timeout (1s)" };
    }
}

void tst_LineClient::framing()
{
    QFETCH(Transport, transport);
    QFETCH(QByteArrayList, requests);
    QFETCH(int, maxInflight);
    QFETCH(QByteArrayList, chunks);
    QFETCH(int, ticks);
    QFETCH(QStringList, expected);

    Client c;
    c.client.setMaxInflight(maxInflight);
    LTEST_OPEN_LINK(c.link, c.client, transport);
    // From here time passes only through `tick()`, so a row with 0 ticks cannot time out however
    // slowly the machine runs.
    ltest::stopTicks(c.client);
    QByteArray sent;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const QByteArray bytes = requests.at(i) + "\r\n";
        sent += bytes;
        // Only the split at every byte has more than two chunks; its chunks are spaced by 1 ms,
        // the others follow without delay.
        if (i + 1 < requests.size() || chunks.isEmpty())
            c.link.peer.expectSilence(bytes);
        else
            c.link.peer.expect(bytes, chunksOf(chunks, chunks.size() > 2 ? 1 : 0));
    }
    // Both spies must exist before the first request is sent, or an early signal would be missed
    // and the waits below would fail.
    QSignalSpy replied(&c.link.peer, &ztest::ScriptedPeer::replied);
    QSignalSpy received(c.link.connection.get(), &zel::Connection::recvData);
    for (const QByteArray &request : std::as_const(requests))
        c.send(request);

    if (!chunks.isEmpty()) {
        QVERIFY(replied.wait(5000));
        // Everything the peer wrote has arrived.
        const qsizetype total = chunks.join().size();
        // Adds up bytes instead of counting signals, since the transport may cut or join the
        // chunks as it likes. For "12.5\n" it waits for 5 bytes; ticking sooner could time the
        // request out before the client had seen them.
        QTRY_COMPARE(std::accumulate(received.cbegin(), received.cend(), qsizetype(0),
                                     [](qsizetype sum, const QList<QVariant> &args) {
                                         return sum + args.at(0).toByteArray().size();
                                     }),
                     total);
    } else {
        // No reply will come, so the arrival of the request at the peer is the event to wait for.
        QTRY_COMPARE(c.link.peer.received(), sent);
    }
    ltest::tick(c.client, ticks);
    QCOMPARE(c.done, expected);
    // Equality with `sent` also shows that a request that timed out was not sent again.
    QCOMPARE(c.link.peer.received(), sent);
    QCOMPARE(c.link.peer.errors(), QStringList());
}

void tst_LineClient::bytesWithNothingInFlightAreDropped_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::newRow("pty") << Transport::Pty;
    QTest::newRow("tcp") << Transport::Tcp;
}

void tst_LineClient::bytesWithNothingInFlightAreDropped()
{
    QFETCH(Transport, transport);
    Client c;
    LTEST_OPEN_LINK(c.link, c.client, transport);
    QSignalSpy received(c.link.connection.get(), &zel::Connection::recvData);
    // A terminator among them too: nothing of this answers the next request.
    c.link.peer.send("stray\r\nhalf a li");
    // The stray bytes must be in before "IP" is sent; with a request in flight they would count as
    // its reply. If the unfinished part were kept, the result would be "IP=half a li7.5 g".
    QVERIFY(received.wait(5000));
    c.link.peer.expect("IP\r\n", "7.5 g\r\n");
    c.send("IP");
    QTRY_COMPARE(c.done, QStringList { "IP=7.5 g" });
}

void tst_LineClient::disconnectFailsTheRequest_data()
{
    // Called directly, it adds its column and both rows to the table of the current test.
    bytesWithNothingInFlightAreDropped_data();
}

void tst_LineClient::disconnectFailsTheRequest()
{
    QFETCH(Transport, transport);
    Client c;
    LTEST_OPEN_LINK(c.link, c.client, transport);
    const QString description = c.link.description();
    c.link.peer.expectSilence("A\r\n");
    QSignalSpy matched(&c.link.peer, &ztest::ScriptedPeer::stepMatched);
    c.send("A");
    c.send("B");
    // Once the peer has seen A, that request is surely in flight, while B is held back by the
    // default in-flight limit. Cutting earlier could find both still queued and change the order
    // of completions.
    QVERIFY(matched.wait(5000));
    c.link.cut();
    const QString lost = description + QStringLiteral(": Disconnected");
    // Each request completes once: the queued one first, then the one in flight.
    QTRY_COMPARE(c.done, (QStringList { "B=" + lost, "A=" + lost }));
}

void tst_LineClient::overlongLineReopensTheLink()
{
    Client c;
    // The default limit is 65536 bytes; 16 keeps the test data short.
    QCOMPARE(c.client.maxLineLength(), 64 * 1024);
    c.client.setMaxLineLength(16);
    LTEST_OPEN_LINK(c.link, c.client, Transport::Tcp);
    const QString lost = c.link.description() + QStringLiteral(": Disconnected");
    // Seventeen bytes without a line end are one more than the limit allows.
    c.link.peer.expectGarbage("A\r\n", QByteArray(17, 'x'));
    // Has to be registered before the warning is logged; the test fails if the warning does not
    // come.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                             "^\\[lineclient\\] .*: 17 bytes without a line end \\(limit 16\\)")));
    c.send("A");
    QTRY_COMPARE(c.done, QStringList { "A=" + lost });
    // A fresh link, and the client reads lines again.
    QTRY_COMPARE(c.link.peer.clientCount(), 2);
    // The peer may see the new connection before the client reports it, so both sides are awaited
    // before B is sent.
    QTRY_VERIFY(c.client.connected());
    c.link.peer.expect("B\r\n", "ok\r\n");
    c.send("B");
    QTRY_COMPARE(c.done.size(), 2);
    QCOMPARE(c.done.last(), QStringLiteral("B=ok"));

    // Up to the limit a line may wait for its end.
    c.link.peer.expect("C\r\n", { { QByteArray(16, 'y'), 0 }, { "\r\n", 5 } });
    // The 16 bytes sit in the buffer without an end for about 5 ms, which equals the limit but
    // does not exceed it.
    c.send("C");
    QTRY_COMPARE(c.done.size(), 3);
    QCOMPARE(c.done.last(), QStringLiteral("C=") + QString(16, QLatin1Char('y')));
}

void tst_LineClient::debugLogsTheBuffer()
{
    Client c;
    LTEST_OPEN_LINK(c.link, c.client, Transport::Tcp);
    QSignalSpy debugChanged(&c.client, &LineClient::debugChanged);
    c.client.setDebug(true);
    // Setting the same value again must not emit the signal, hence the count of 1.
    c.client.setDebug(true);
    QCOMPARE(debugChanged.count(), 1);
    c.link.peer.expect("A\r\n", "12.5\r\n");
    QTest::ignoreMessage(QtDebugMsg, "[lineclient] recv buffer: \"12.5\\r\\n\"");
    // The second pass of the receive step sees what is left: nothing.
    QTest::ignoreMessage(QtDebugMsg, "[lineclient] recv buffer: \"\"");
    c.send("A");
    QTRY_COMPARE(c.done, QStringList { "A=12.5" });
}

void tst_LineClient::json()
{
    ltest::Fixture fixture;
    zel::JsonContext context(&fixture.factories);
    LineClient client(nullptr, &fixture.context);
    // The time-out is changed so that the copy below can be told from a client with default
    // settings.
    client.setTimeoutDelay(2.5);
    client.setDebug(true);
    QJsonObject json = context.toJson(&client).toObject();
    QCOMPARE(json.value("@type").toString(), QStringLiteral("zel::LineClient"));
    // The keys come back sorted, so the list can be compared as a whole. `debug` is missing
    // although it was set, and `maxLineLength` is missing while it has its default.
    QStringList keys = json.keys();
    keys.removeOne(QStringLiteral("@type"));
    QCOMPARE(keys,
             (QStringList { "@id", "autoPoller", "maxInflight", "objectName", "timeoutDelay" }));

    // Away from its default the limit is written.
    client.setMaxLineLength(1024);
    json = context.toJson(&client).toObject();
    QCOMPARE(json.value("maxLineLength").toInt(), 1024);
    LineClient copy(nullptr, &fixture.context);
    zel::JsonContext reading(&fixture.factories);
    reading.fromJson(&copy, json);
    QCOMPARE(copy.maxLineLength(), 1024);
    QCOMPARE(copy.timeoutDelay(), 2.5);
    // The original still has debug on; the copy keeps its own default because the JSON does not
    // carry the flag.
    QCOMPARE(copy.debug(), false);
    QCOMPARE(copy.endOfLine(), QByteArray("\r\n"));
}

// Runs with a core application, which gives the sockets and timers an event loop without a GUI.
// The moc file is included below because the `Q_OBJECT` class is defined in this source file.
QTEST_GUILESS_MAIN(tst_LineClient)
#include "tst_lineclient.moc"

/*
 * Runs the Vici mixing valve driver against a scripted peer and checks the request bytes it sends,
 * the raw value or error text it makes of the replies, and its JSON form. A test that does I/O
 * builds a Valve, opens its link, issues readRaw or writeRaw and looks at the Collector that
 * receives the result. Steps for the peer are queued before the request that they answer. A raw
 * value of -1 is set beforehand where a test must show that nothing was stored.
 */
#include "../linedevicetestsupport.h"
#include "zel/drivers/vici/vicimixingvalve.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>
#include <QRegularExpression>

using ltest::Transport;
using zel::ViciMixingValve;
using Chunks = QList<ztest::ScriptedPeer::Chunk>;

namespace {

// A valve kept away from the poller, so that the peer's script sees only the test's requests.
struct Valve
{
    Valve()
    {
        device->setObjectName(QStringLiteral("valve"));
        device->setReadyRequirement(zel::Device::Disabled);
    }

    // Declaration order matters in this struct: the device is built with the address of the
    // fixture's context, and the two pointers below it are read from the finished device.
    // Destruction runs the other way, so the device goes before the link and the context.
    ltest::Fixture fixture;
    ltest::Link link;
    std::unique_ptr<ViciMixingValve> device
        = std::make_unique<ViciMixingValve>(nullptr, &fixture.context);
    // Borrowed from the device, as is the position below; both are good only while the device
    // lives.
    zel::MessageClient *client = device->protocol();
    zel::Parameter *position = device->position();
};

} // namespace

class tst_Vici : public QObject
{
    Q_OBJECT

private slots:
    // Every warning is expected by the test that causes it.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void shape();
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row.
    void reads_data();
    void reads();
    void writes_data();
    void writes();
    void refusedPositions_data();
    void refusedPositions();
    void mergedRepliesAndJson();
};

void tst_Vici::shape()
{
    Valve v;
    QCOMPARE(v.device->parmKeys(), QStringList { "position" });
    QCOMPARE(v.device->parm(QStringLiteral("position"), false), v.position);
    // Names are case-sensitive, and passing true for the second argument does not make a parameter
    // for an unknown name.
    QCOMPARE(v.device->parm(QStringLiteral("Position"), true), nullptr);
    QCOMPARE(v.position->paramId(), 0);
    QVERIFY(v.position->writable());
    QVERIFY(v.position->polled());
    // No link has been opened in this test, so the device cannot be ready.
    QVERIFY(!v.device->ready());
    QCOMPARE(v.device->autoPoller(), v.client->autoPoller());
    ltest::Collector reset;
    // The error is compared without waiting, so resetRaw has to report it before it returns.
    v.device->resetRaw(v.position, &reset, {});
    QCOMPARE(reset.error, QStringLiteral("reset not implemented"));
}

void tst_Vici::reads_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<QString>("error");

    // These three rows run over both transports; the rows after the loop use TCP alone.
    for (Transport t : { Transport::Pty, Transport::Tcp }) {
        const char *n = ltest::transportName(t);
        QTest::addRow("%s: position", n)
            << t << Chunks { { "1CP07\r" } } << QVariant(7) << QString();
        // The first chunk has no terminator, so the client must hold "1CP" until "07\r" completes
        // the line.
        QTest::addRow("%s: split", n)
            << t << Chunks { { "1CP" }, { "07\r", 20 } } << QVariant(7) << QString();
        QTest::addRow("%s: incorrect", n) << t << Chunks { { "1XP07\r" } } << QVariant(-1)
                                          << "[vici] protocol error: incorrect msg";
    }
    const Transport tcp = Transport::Tcp;
    QTest::newRow("any terminator") << tcp << Chunks { { "1CP42\n" } } << QVariant(42) << QString();
    QTest::newRow("not digits") << tcp << Chunks { { "1CP?7\r" } } << QVariant(-1)
                                << "Couldn't convert to value: 1CP?7";
    // An empty chunk list tells reads() that the peer stays silent, which must end in a timeout.
    QTest::newRow("silence") << tcp << Chunks() << QVariant(-1) << "Timeout (1s)";
}

void tst_Vici::reads()
{
    QFETCH(Transport, transport);
    QFETCH(Chunks, chunks);
    QFETCH(QVariant, raw);
    QFETCH(QString, error);

    Valve v;
    // A failed read must leave this value alone; the error rows expect -1 back.
    v.position->setRawRead(-1);
    LTEST_OPEN_LINK(v.link, *v.client, transport);
    // With the timer stopped, time passes for the client only through tick(), so the timeout does
    // not depend on how fast the test runs.
    ltest::stopTicks(*v.client);
    if (chunks.isEmpty())
        v.link.peer.expectSilence("1CP\r\n");
    else
        v.link.peer.expect("1CP\r\n", chunks);
    ltest::Collector collector;
    v.device->readRaw(v.position, &collector, {});
    // The request must have reached the peer before the ticks start, so that they count against a
    // message in flight.
    QTRY_COMPARE(v.link.peer.received(), QByteArray("1CP\r\n"));
    // Eleven ticks of 100 ms make 1.1 s, just past the 1 s limit named in the expected error.
    if (chunks.isEmpty())
        ltest::tick(*v.client, 11);
    QTRY_COMPARE(collector.count, 1);
    QCOMPARE(collector.error, error);
    QCOMPARE(v.position->raw(), raw);
    // Whether it ended in a value, an error or a timeout, the request must have left the queue; a
    // leftover would take the reply meant for the next one.
    QCOMPARE(v.client->inflightQueue().count(), 0);
}

// A request holds the move and the position query. The target is sent without padding, while the
// report has two digits: 7 goes out as "1GO7" and comes back as "1CP07".
void tst_Vici::writes_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("error");

    const QString notReached = QStringLiteral("[vici] command error: mixing valve setpoint not "
                                              "reached");
    QTest::newRow("7") << QVariant(7) << QByteArray("1GO7\r\n1CP\r\n") << QByteArray("1CP07\r")
                       << QString();
    QTest::newRow("5: eleven bytes")
        << QVariant(5) << QByteArray("\x31\x47\x4f\x35\x0d\x0a\x31\x43\x50\x0d\x0a")
        << QByteArray("1CP05\r") << QString();
    // The value is a string here, so numeric text is accepted as a position.
    QTest::newRow("12") << QVariant("12") << QByteArray("1GO12\r\n1CP\r\n") << QByteArray("1CP12\r")
                        << QString();
    QTest::newRow("0") << QVariant(0) << QByteArray("1GO0\r\n1CP\r\n") << QByteArray("1CP00\r")
                       << QString();
    QTest::newRow("7, at 6") << QVariant(7) << QByteArray("1GO7\r\n1CP\r\n")
                             << QByteArray("1CP06\r") << notReached;
    // The whole position counts, not only its last digit.
    QTest::newRow("12, at 2") << QVariant(12) << QByteArray("1GO12\r\n1CP\r\n")
                              << QByteArray("1CP02\r") << notReached;
    QTest::newRow("7, garbled") << QVariant(7) << QByteArray("1GO7\r\n1CP\r\n")
                                << QByteArray("1CP0x\r") << "Couldn't convert to value: 1CP0x";
    QTest::newRow("7, incorrect") << QVariant(7) << QByteArray("1GO7\r\n1CP\r\n")
                                  << QByteArray("1AB07\r")
                                  << "[vici] protocol error: incorrect msg";
}

// Both commands of a write travel as one request; only the position report answers it, and it
// is not stored (the next poll reads it).
void tst_Vici::writes()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);

    Valve v;
    v.position->setRawRead(-1);
    LTEST_OPEN_LINK(v.link, *v.client, Transport::Tcp);
    // The script expects both commands as a single step and answers once.
    v.link.peer.expect(request, reply);
    ltest::Collector collector;
    v.device->writeRaw(v.position, value, &collector, {});
    QTRY_COMPARE(collector.count, 1);
    QCOMPARE(collector.error, error);
    QCOMPARE(v.link.peer.received(), request);
    QCOMPARE(v.position->raw(), QVariant(-1));
}

void tst_Vici::refusedPositions_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("100") << QVariant(100);
    QTest::newRow("-1") << QVariant(-1);
    QTest::newRow("text") << QVariant("left");
    // 1e12 does not fit a 32-bit int, so it has to be refused before it is narrowed.
    QTest::newRow("huge") << QVariant(1e12);
}

// The refusal happens inside writeRaw: the count is compared without waiting, and neither queue
// may hold a message afterwards.
void tst_Vici::refusedPositions()
{
    QFETCH(QVariant, value);
    Valve v;
    LTEST_OPEN_LINK(v.link, *v.client, Transport::Tcp);
    ltest::Collector collector;
    v.device->writeRaw(v.position, value, &collector, {});
    QCOMPARE(collector.count, 1);
    QCOMPARE(collector.error, QStringLiteral("[vici] value out of range: ") + value.toString());
    QCOMPARE(v.client->waitQueue().count() + v.client->inflightQueue().count(), 0);
}

void tst_Vici::mergedRepliesAndJson()
{
    Valve v;
    LTEST_OPEN_LINK(v.link, *v.client, Transport::Tcp);
    // Two requests in flight: one chunk answers both, in order.
    v.client->setMaxInflight(2);
    // The peer takes the read without answering. Its reply comes with that of the write: "1CP01\r"
    // belongs to the read, "1CP03\r" to the write.
    v.link.peer.expectSilence("1CP\r\n");
    v.link.peer.expect("1GO3\r\n1CP\r\n", "1CP01\r1CP03\r");
    ltest::Collector read, write;
    v.device->readRaw(v.position, &read, {});
    v.device->writeRaw(v.position, 3, &write, {});
    QTRY_COMPARE(write.count, 1);
    // No wait is needed, because the read is older and is answered first from the same chunk.
    QCOMPARE(read.count, 1);
    QCOMPARE(read.error, QString());
    QCOMPARE(write.error, QString());
    // The value is 1 from the read; the 3 reported to the write only confirms the move.
    QCOMPARE(v.position->raw(), QVariant(1));

    // One in flight: the second report of a chunk finds nothing to answer and is dropped.
    v.client->setMaxInflight(1);
    v.link.peer.expect("1CP\r\n", "1CP04\r1CP05\r");
    ltest::Collector first;
    v.device->readRaw(v.position, &first, {});
    QTRY_COMPARE(first.count, 1);
    QCOMPARE(v.position->raw(), QVariant(4));
    // A result of 6 proves that the leftover "1CP05\r" was not kept as the answer to this request.
    v.link.peer.expect("1CP\r\n", "1CP06\r");
    ltest::Collector second;
    v.device->readRaw(v.position, &second, {});
    QTRY_COMPARE(second.count, 1);
    QCOMPARE(v.position->raw(), QVariant(6));

    // The link drops mid-request.
    v.link.peer.expectSilence("1CP\r\n");
    // The spy exists before the request is sent, so the signal cannot be missed. Waiting for it
    // makes sure that the link is cut while the request is in flight.
    QSignalSpy matched(&v.link.peer, &ztest::ScriptedPeer::stepMatched);
    ltest::Collector lost;
    v.device->readRaw(v.position, &lost, {});
    QVERIFY(matched.wait(5000));
    const QString text = v.link.description() + QStringLiteral(": Disconnected");
    v.link.cut();
    QTRY_COMPARE(lost.count, 1);
    QCOMPARE(lost.error, text);

    v.position->setName(QStringLiteral("mixer"));
    zel::JsonContext writing(&v.fixture.factories);
    const QJsonObject json = writing.toJson(v.device.get()).toObject();
    QCOMPARE(json.value("@type").toString(), QStringLiteral("zel::ViciMixingValve"));
    const QJsonObject protocol = json.value("protocol").toObject();
    QCOMPARE(protocol.value("@type").toString(), QStringLiteral("zel::ViciProtocol"));
    QCOMPARE(protocol.value("connection").toObject().value("@type").toString(),
             QStringLiteral("zel::TcpConnection"));
    Valve copy;
    zel::JsonContext reading(&copy.fixture.factories);
    reading.fromJson(copy.device.get(), json);
    // Loading fills the existing protocol object instead of replacing it, so pointers taken
    // earlier, such as copy.client, stay valid.
    QCOMPARE(copy.device->protocol(), copy.client);
    // No link was opened for the copy, so the connection type comes from the JSON.
    QVERIFY(qobject_cast<zel::TcpConnection *>(copy.client->connection()));
    QCOMPARE(copy.position->name(), QStringLiteral("mixer"));
}

QTEST_GUILESS_MAIN(tst_Vici)
#include "tst_vici.moc"

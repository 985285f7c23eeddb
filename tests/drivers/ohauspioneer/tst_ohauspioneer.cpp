/*
 * Exercises the OhausPioneer driver over a pseudo-terminal or TCP link against a scripted peer
 * that stands in for the balance. A test builds a Balance, opens its link, tells the peer which
 * request to expect and what to answer, and then calls the driver. The script has to be in place
 * before the call, because the request goes out as a result of it. Results come back through a
 * Collector, the weight parameter's raw value or the log. Timeout cases stop the client's own
 * ticks and advance them by hand, so they don't depend on real time.
 */
#include "../linedevicetestsupport.h"
#include "zel/drivers/ohaus/ohauspioneer.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>

using ltest::Transport;
using zel::OhausPioneer;

namespace {

// Member order matters here. The device's constructor takes the address of fixture.context, and
// client is taken from the device, so fixture must come first and client after device. Destruction
// runs in reverse, so the device goes while the link and the context still exist. The client
// pointer is not refreshed when a test calls device.reset(), so don't use it after that.
struct Balance
{
    // The object name appears in the tare log lines, which the tests match literally.
    Balance() { device->setObjectName(QStringLiteral("pioneer1")); }

    ltest::Fixture fixture;
    ltest::Link link;
    std::unique_ptr<OhausPioneer> device =
        std::make_unique<OhausPioneer>(nullptr, &fixture.context);
    zel::MessageClient *client = device->protocol();
    // Passing true constructs the parameter if it doesn't exist yet, so a test that checks for
    // absence must not call this first.
    zel::Parameter *weight() { return device->parm(QStringLiteral("WEIGHT_IMMEDIATE"), true); }
};

// Turns a reply into one-byte chunks: "ES\r\n" becomes four parts. It is used to show that the
// driver reassembles a line that arrives in pieces.
QByteArrayList everyByte(const QByteArray &bytes)
{
    QByteArrayList parts;
    for (char c : bytes)
        parts.append(QByteArray(1, c));
    return parts;
}

} // namespace

class tst_OhausPioneer : public QObject
{
    Q_OBJECT

private slots:
    void parameterOnDemand();
    void reads_data();
    void reads();
    void refusedRequests();
    void lostLinkAndLostParameter_data();
    void lostLinkAndLostParameter();
    void tare_data();
    void tare();
    void scriptWrapper();
    void readyAndJson();
};

void tst_OhausPioneer::parameterOnDemand()
{
    Balance b;
    // The key is listed by parmKeys() before the parameter object exists; construction waits for a
    // lookup with true.
    QCOMPARE(b.device->constructedParameters(), QList<zel::Parameter *>());
    QCOMPARE(b.device->parmKeys(), QStringList { "WEIGHT_IMMEDIATE" });
    QCOMPARE(b.device->parm(QStringLiteral("WEIGHT_IMMEDIATE"), false), nullptr);
    // Keys are case sensitive, and asking for construction doesn't create a parameter for an
    // unknown key.
    QCOMPARE(b.device->parm(QStringLiteral("weight_immediate"), true), nullptr);
    QCOMPARE(b.device->parm(QStringLiteral("TARE"), true), nullptr);
    QSignalSpy constructed(b.device.get(), &zel::Device::constructedParametersChanged);
    zel::Parameter *weight = b.weight();
    QVERIFY(weight);
    QCOMPARE(constructed.count(), 1);
    QCOMPARE(weight->objectName(), QStringLiteral("WEIGHT_IMMEDIATE"));
    QCOMPARE(weight->paramId(), 0);
    QVERIFY(!weight->writable());
    QVERIFY(weight->polled());
    // Repeated lookups return the same object, with or without the construct flag, and the change
    // signal stays at one emission.
    QCOMPARE(b.weight(), weight);
    QCOMPARE(b.device->parm(QStringLiteral("WEIGHT_IMMEDIATE"), false), weight);
    QCOMPARE(b.device->constructedParameters(), QList<zel::Parameter *> { weight });
    QCOMPARE(constructed.count(), 1);
}

void tst_OhausPioneer::reads_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<QString>("error");

    for (Transport t : { Transport::Pty, Transport::Tcp }) {
        const char *n = ltest::transportName(t);
        QTest::addRow("%s: number and unit", n)
            << t << QByteArrayList { "12.5 g\r\n" } << 0 << QVariant(12.5) << QString();
        // Blanks before the number and runs of blanks between fields are skipped. The trailing "?"
        // after the unit doesn't disturb the value, so the result is -0.125.
        QTest::addRow("%s: leading blanks and runs", n)
            << t << everyByte("    -0.125    g   ?\r\n") << 0 << QVariant(-0.125) << QString();
        QTest::addRow("%s: ES", n) << t << QByteArrayList { "ES\r\n" } << 0 << QVariant()
                                   << "Couldn't convert to value: ES";
        // An empty line is still a reply. It ends the read with a conversion error whose quoted
        // text is empty, rather than leaving the read to time out.
        QTest::addRow("%s: empty line", n) << t << QByteArrayList { "\r\n" } << 0 << QVariant()
                                           << "Couldn't convert to value: ";
        // No chunks means the peer stays silent. Eleven manual ticks then take the request past
        // its one-second timeout.
        QTest::addRow("%s: silence", n)
            << t << QByteArrayList() << 11 << QVariant() << "Timeout (1s)";
    }
}

void tst_OhausPioneer::reads()
{
    QFETCH(Transport, transport);
    QFETCH(QByteArrayList, chunks);
    QFETCH(int, ticks);
    QFETCH(QVariant, raw);
    QFETCH(QString, error);

    Balance b;
    zel::Parameter *weight = b.weight();
    LTEST_OPEN_LINK(b.link, *b.client, transport);
    // From here on, time passes for the client just through ltest::tick(), so a slow run can't
    // turn a reply row into a timeout.
    ltest::stopTicks(*b.client);
    QList<ztest::ScriptedPeer::Chunk> reply;
    // The byte-by-byte row has 21 chunks, so its chunks get a delay of 1, which keeps them apart
    // on the wire. The single-chunk rows are sent with delay 0.
    for (const QByteArray &chunk : std::as_const(chunks))
        reply.append({ chunk, chunks.size() > 2 ? 1 : 0 });
    if (reply.isEmpty())
        b.link.peer.expectSilence("IP\r\n");
    else
        b.link.peer.expect("IP\r\n", reply);
    QSignalSpy received(b.link.connection.get(), &zel::Connection::recvData);
    ltest::Collector collector;
    b.device->readRaw(weight, &collector, {});
    QTRY_COMPARE(b.link.peer.received(), QByteArray("IP\r\n"));
    const qsizetype total = chunks.join().size();
    // The number of recvData signals depends on how the transport splits or merges the bytes, so
    // the sizes are summed instead of counting signals. For the silent row the total is 0 and the
    // wait ends at once.
    QTRY_COMPARE(std::accumulate(received.cbegin(), received.cend(), qsizetype(0),
                                 [](qsizetype sum, const QList<QVariant> &args) {
                                     return sum + args.at(0).toByteArray().size();
                                 }),
                 total);
    ltest::tick(*b.client, ticks);
    QCOMPARE(collector.count, 1);
    QCOMPARE(collector.error, error);
    QCOMPARE(weight->raw(), raw);
}

// Writes and reads of another parameter id fail at once and send nothing; a read keeps its
// I/O flags, so an idle read waits behind the others.
void tst_OhausPioneer::refusedRequests()
{
    // Outlive the device, which fails what is still queued when it goes.
    ltest::Collector first, idle;
    Balance b;
    LTEST_OPEN_LINK(b.link, *b.client, Transport::Tcp);
    // Id 1 is not the weight's id 0, and the id is what makes the read fail. The spare parameter
    // with id 0 in lostLinkAndLostParameter() is sent like the weight itself.
    auto *other = new zel::Parameter(b.device.get(), 1, 0, QStringLiteral("other"));
    ltest::Collector refusedRead;
    b.device->readRaw(other, &refusedRead, {});
    // Checked without waiting: the refusal must reach the collector before readRaw() returns.
    QCOMPARE(refusedRead.count, 1);
    QCOMPARE(refusedRead.error, QStringLiteral("Parameter is not readable"));
    ltest::Collector refusedWrite;
    b.device->writeRaw(b.weight(), 1.0, &refusedWrite, {});
    QCOMPARE(refusedWrite.count, 1);
    QCOMPARE(refusedWrite.error, QStringLiteral("Parameter is not writable"));

    // The peer takes the request but never answers, which keeps the first read in flight and the
    // idle one queued behind it.
    b.link.peer.expectSilence("IP\r\n");
    QSignalSpy matched(&b.link.peer, &ztest::ScriptedPeer::stepMatched);
    b.device->readRaw(b.weight(), &first, {});
    b.device->readRaw(b.weight(), &idle, zel::Zel::IoFlagIdle);
    QCOMPARE(b.client->idleQueue().count(), 1);
    QVERIFY(matched.wait(5000));
    QCOMPARE(b.link.peer.received(), QByteArray("IP\r\n"));
    // Destroying the device must complete both reads exactly once, the one in flight and the one
    // still in the idle queue.
    b.device.reset();
    QCOMPARE(first.count, 1);
    QCOMPARE(idle.count, 1);
}

void tst_OhausPioneer::lostLinkAndLostParameter_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::newRow("pty") << Transport::Pty;
    QTest::newRow("tcp") << Transport::Tcp;
}

void tst_OhausPioneer::lostLinkAndLostParameter()
{
    QFETCH(Transport, transport);
    {
        Balance b;
        LTEST_OPEN_LINK(b.link, *b.client, transport);
        b.link.peer.expectSilence("IP\r\n");
        QSignalSpy matched(&b.link.peer, &ztest::ScriptedPeer::stepMatched);
        ltest::Collector collector;
        b.device->readRaw(b.weight(), &collector, {});
        QVERIFY(matched.wait(5000));
        // The description is taken while the link is still up, since cut() follows and the
        // expected error is built from it.
        const QString lost = b.link.description() + QStringLiteral(": Disconnected");
        b.link.cut();
        QTRY_COMPARE(collector.count, 1);
        QCOMPARE(collector.error, lost);
        QVERIFY(!b.weight()->raw().isValid());
    }
    {
        Balance b;
        LTEST_OPEN_LINK(b.link, *b.client, transport);
        // The reply is held back so that the parameter can be deleted after the request was
        // matched but before the answer arrives. The read must then finish with an error instead
        // of touching the deleted object.
        b.link.peer.expect("IP\r\n", { { "1.0 g\r\n", 20 } });
        auto *spare = new zel::Parameter(b.device.get(), 0, 0, QStringLiteral("spare"));
        QSignalSpy matched(&b.link.peer, &ztest::ScriptedPeer::stepMatched);
        ltest::Collector collector;
        b.device->readRaw(spare, &collector, {});
        QVERIFY(matched.wait(5000));
        delete spare;
        QTRY_COMPARE(collector.count, 1);
        QCOMPARE(collector.error, QStringLiteral("Parameter disappeared"));
    }
}

void tst_OhausPioneer::tare_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("log");
    QTest::newRow("four parts") << QByteArray("T  OK   0.000 g\r\n") << 0
                                << "[pioneer] pioneer1 Tare 0.000 g";
    // With two parts there is neither value nor unit. Both are logged as empty strings, which
    // leaves the two trailing blanks in the expected text.
    QTest::newRow("two parts") << QByteArray("T OK\r\n") << 0 << "[pioneer] pioneer1 Tare  ";
    QTest::newRow("ES") << QByteArray("ES\r\n") << 0
                        << "[pioneer] \"pioneer1\" Tare error: \"\"";
    QTest::newRow("silence") << QByteArray() << 11
                             << "[pioneer] \"pioneer1\" Tare error: \"Timeout (1s)\"";
}

void tst_OhausPioneer::tare()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, ticks);
    QFETCH(QString, log);

    Balance b;
    LTEST_OPEN_LINK(b.link, *b.client, Transport::Tcp);
    ltest::stopTicks(*b.client);
    if (reply.isEmpty())
        b.link.peer.expectSilence("T\r\n");
    else
        b.link.peer.expect("T\r\n", reply);
    QSignalSpy replied(&b.link.peer, &ztest::ScriptedPeer::replied);
    // Qt Test fails a test whose ignored message never appears, so this line is the actual check
    // of the log. It must be registered before tare() is called.
    QTest::ignoreMessage(QtInfoMsg, qPrintable(log));
    b.device->tare();
    QTRY_COMPARE(b.link.peer.received(), QByteArray("T\r\n"));
    if (!reply.isEmpty()) {
        QTRY_COMPARE(replied.count(), 1);
        // The peer having replied doesn't mean the client has parsed the line; an empty in-flight
        // queue does.
        QTRY_COMPARE(b.client->inflightQueue().count(), 0);
    }
    ltest::tick(*b.client, ticks);
    QCOMPARE(b.client->inflightQueue().count(), 0);
}

void tst_OhausPioneer::scriptWrapper()
{
    Balance b;
    QCOMPARE(b.device->scriptType(), QMetaType::fromType<zel::SOhausPioneer>());
    QVERIFY(qobject_cast<zel::Scriptable *>(b.device.get()));
    LTEST_OPEN_LINK(b.link, *b.client, Transport::Tcp);
    b.link.peer.expect("T\r\n", "T OK 0.0 g\r\n");
    zel::SOhausPioneer wrapper(b.device.get());
    QTest::ignoreMessage(QtInfoMsg, "[pioneer] pioneer1 Tare 0.0 g");
    // Scripts call it through the gadget's meta-object.
    const QMetaObject &meta = zel::SOhausPioneer::staticMetaObject;
    // Finding the method by its signature fails if tare() is not exposed to the meta-object
    // system, which a direct C++ call wouldn't notice.
    QVERIFY(meta.method(meta.indexOfMethod("tare()")).invokeOnGadget(&wrapper));
    QTRY_COMPARE(b.link.peer.received(), QByteArray("T\r\n"));
    QTRY_COMPARE(b.client->inflightQueue().count(), 0);

    b.device.reset();
    // The wrapper may outlive its device. Its pointer then reads as null, and tare() has to cope
    // with that.
    QCOMPARE(wrapper.device(), nullptr);
    wrapper.tare(); // nothing, and no crash
}

void tst_OhausPioneer::readyAndJson()
{
    Balance b;
    QSignalSpy ready(b.device.get(), &zel::Device::readyChanged);
    QVERIFY(!b.device->ready());
    // The slot reports a change only once per state.
    QMetaObject::invokeMethod(b.device.get(), "connected");
    QCOMPARE(ready.count(), 0);
    LTEST_OPEN_LINK(b.link, *b.client, Transport::Tcp);
    QVERIFY(b.device->ready());
    const int afterConnect = ready.count();
    QVERIFY(afterConnect >= 1);
    QMetaObject::invokeMethod(b.device.get(), "connected");
    // If opening the link left n signals, the first direct call makes n + 1 and the second leaves
    // the count there.
    QCOMPARE(ready.count(), afterConnect + 1);
    QMetaObject::invokeMethod(b.device.get(), "connected");
    QCOMPARE(ready.count(), afterConnect + 1);

    // Both settings are changed before saving, so that finding them in the copy shows they came
    // from the JSON.
    b.weight()->setName(QStringLiteral("scale"));
    b.client->setTimeoutDelay(2);
    zel::JsonContext writing(&b.fixture.factories);
    const QJsonObject json = writing.toJson(b.device.get()).toObject();
    QCOMPARE(json.value("@type").toString(), QStringLiteral("zel::OhausPioneer"));
    QCOMPARE(json.value("protocol").toObject().value("@type").toString(),
             QStringLiteral("zel::LineClient"));
    QVERIFY(json.value("parameters").toObject().contains("WEIGHT_IMMEDIATE"));

    Balance copy;
    zel::MessageClient *const client = copy.client;
    zel::JsonContext reading(&copy.fixture.factories);
    reading.fromJson(copy.device.get(), json);
    QCOMPARE(copy.client, client);
    QCOMPARE(copy.client->timeoutDelay(), 2.0);
    // Nothing has called weight() on the copy, so finding the parameter without the construct flag
    // shows that loading created it. It is found by its key, although its name is now "scale".
    zel::Parameter *weight = copy.device->parm(QStringLiteral("WEIGHT_IMMEDIATE"), false);
    QVERIFY(weight);
    QCOMPARE(weight->name(), QStringLiteral("scale"));
}

QTEST_GUILESS_MAIN(tst_OhausPioneer)
#include "tst_ohauspioneer.moc"

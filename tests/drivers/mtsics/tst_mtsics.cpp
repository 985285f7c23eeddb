/*
 * Drives a MettlerToledoMx device against a scripted peer that plays the balance's side of the
 * line protocol, over TCP and, for one row, over a pseudo terminal. A test builds a Balance, opens
 * it so that the reset is exchanged, scripts the next request with its reply, and then triggers a
 * read, a write or an action. Results come back through a Collector or, for the actions, as a log
 * line announced beforehand. What the peer received after the reset is compared byte for byte.
 * Replies have to be scripted before the call that causes the request, and timeouts are reached by
 * ticking the client by hand.
 */
#include "../linedevicetestsupport.h"
#include "zel/drivers/mettlertoledo/mettlertoledomx.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>
#include <QRegularExpression>

using ltest::Transport;
using zel::MettlerToledoMx;
using Chunks = QList<ztest::ScriptedPeer::Chunk>;

namespace {

// A balance kept away from the poller, so that the peer's script sees only the test's own
// requests. open() answers the reset that every connect sends.
struct Balance
{
    // The object name shows up in the log lines that the tests expect, so a change here has to be
    // made in those texts too.
    Balance()
    {
        device->setObjectName(QStringLiteral("mt1"));
        device->setReadyRequirement(zel::Device::Disabled);
    }

    // Returns false with a reason in why when the link fails or the reset stays unanswered for 10
    // s. The script and the expected log line are set up first, because connecting is what sends
    // the reset.
    bool open(Transport transport, QString *why)
    {
        link.peer.expect("@\r\n", "I4 A \"B123456789\"\r\n");
        QTest::ignoreMessage(QtInfoMsg, "[mt] mt1 Initialized \"B123456789\"");
        if (!link.open(*client, transport, why))
            return false;
        if (!QTest::qWaitFor([this] { return device->initialised(); }, 10000)) {
            *why = QStringLiteral("the reset was not answered");
            return false;
        }
        // From here on sent() leaves out the reset. The mark is not moved again, so after a
        // reconnect the new "@" does show up in sent().
        base = link.peer.received().size();
        return true;
    }

    // What the balance received after the reset.
    QByteArray sent() const { return link.peer.received().mid(base); }
    // Passing true creates the parameter on first use; later calls return the same object.
    zel::Parameter *weight() { return device->parm(QStringLiteral("WEIGHT_IMMEDIATE"), true); }
    zel::Parameter *display() { return device->parm(QStringLiteral("DISPLAY_TEXT"), true); }

    // The order of these members matters. The device is built on fixture.context and client is
    // taken from the device, so both initialisers need the members above them; on destruction the
    // device goes before the link and the fixture.
    ltest::Fixture fixture;
    ltest::Link link;
    std::unique_ptr<MettlerToledoMx> device
        = std::make_unique<MettlerToledoMx>(nullptr, &fixture.context);
    zel::MessageClient *client = device->protocol();
    qsizetype base = 0;
};

// A macro and not a function, because QSKIP and QVERIFY2 return from the function they stand in:
// inside a helper they would leave only the helper and the test would run on without a connection.
// The loop around it makes the expansion a single statement.
#define OPEN_BALANCE(balance, transport)                                                           \
    do {                                                                                           \
        if ((transport) == Transport::Pty && !ztest::PtyPair::available())                         \
            QSKIP(ztest::PtyPair::missingMessage());                                               \
        QString why_;                                                                              \
        QVERIFY2((balance).open((transport), &why_), qPrintable(why_));                            \
    } while (false)

} // namespace

// Qt Test runs the private slots in the order of their declaration; a slot ending in _data
// supplies the rows for the slot of the same name, and init() runs before each row.
class tst_MtSics : public QObject
{
    Q_OBJECT

private slots:
    // Every warning is expected by the test that causes it.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void parameterTable();
    void reads_data();
    void reads();
    void writes_data();
    void writes();
    void refusedRequests();
    void actions_data();
    void actions();
    void resetAndReady();
    void scriptWrapperAndJson();
};

// Parameters are created lazily: the keys are known from the start, but no object exists until
// parm() is called with true. No connection is opened here, so the device is also expected not to
// be ready.
void tst_MtSics::parameterTable()
{
    Balance b;
    QCOMPARE(b.device->parmKeys(), QStringList({ "DISPLAY_TEXT", "WEIGHT_IMMEDIATE" }));
    QCOMPARE(b.device->constructedParameters(), QList<zel::Parameter *>());
    // Keys are case-sensitive: the lower-case spelling yields null even when creation is asked
    // for.
    QCOMPARE(b.device->parm(QStringLiteral("weight_immediate"), true), nullptr);
    // With false, parm() only looks up, and nothing has been created so far.
    QCOMPARE(b.device->parm(QStringLiteral("WEIGHT_IMMEDIATE"), false), nullptr);
    zel::Parameter *weight = b.weight();
    QVERIFY(weight);
    QCOMPARE(b.weight(), weight);
    QCOMPARE(weight->paramId(), 0);
    QVERIFY(weight->polled());
    QVERIFY(!weight->writable());
    zel::Parameter *display = b.display();
    QCOMPARE(display->paramId(), 1);
    QVERIFY(!display->polled());
    QVERIFY(display->writable());
    // The weight was created first but is listed second, so the list follows the order of
    // parmKeys() and not that of creation.
    QCOMPARE(b.device->constructedParameters(), QList<zel::Parameter *>({ display, weight }));
    QVERIFY(!b.device->ready());
    QCOMPARE(b.device->autoPoller(), b.client->autoPoller());
}

// An empty error means success. An empty reply list means that the peer keeps silent, which
// reads() handles on a branch of its own.
void tst_MtSics::reads_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<Chunks>("reply");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<QString>("error");

    const Transport tcp = Transport::Tcp;
    QTest::newRow("serial: stable") << Transport::Pty << Chunks { { "S S      12.345 g\r\n" } }
                                    << QVariant(12.345) << QString();
    QTest::newRow("stable, runs of blanks")
        << tcp << Chunks { { "S   S      12.345   g\r\n" } } << QVariant(12.345) << QString();
    QTest::newRow("dynamic") << tcp << Chunks { { "S D     -0.002 g\r\n" } } << QVariant(-0.002)
                             << QString();
    QTest::newRow("LF alone") << tcp << Chunks { { "S S 7 kg\n" } } << QVariant(7.0) << QString();
    // The first chunk ends inside the line, so the client has to hold "S S   1.5" until the second
    // one brings the rest and the line end.
    QTest::newRow("split line") << tcp << Chunks { { "S S   1.5" }, { " g\r\n", 20 } }
                                << QVariant(1.5) << QString();
    // Replies without a usable number fail the conversion, and the error quotes the received line
    // without its line end.
    QTest::newRow("weight missing")
        << tcp << Chunks { { "S I\r\n" } } << QVariant() << "Couldn't convert to value: S I";
    QTest::newRow("overload") << tcp << Chunks { { "S +\r\n" } } << QVariant()
                              << "Couldn't convert to value: S +";
    QTest::newRow("not a number") << tcp << Chunks { { "S S ----- g\r\n" } } << QVariant()
                                  << "Couldn't convert to value: S S ----- g";
    // The two-letter error lines are turned into texts of their own and do not reach the
    // conversion.
    QTest::newRow("syntax error") << tcp << Chunks { { "ES\r\n" } } << QVariant() << "Syntax Error";
    QTest::newRow("transmission error")
        << tcp << Chunks { { "ET\n" } } << QVariant() << "Transmission Error";
    QTest::newRow("logical error")
        << tcp << Chunks { { "EL\r\n" } } << QVariant() << "Logical Error";
    // Single reply: a "B" status does not keep the read in flight.
    QTest::newRow("status B") << tcp << Chunks { { "S B 3.0 g\r\n" } } << QVariant(3.0)
                              << QString();
    QTest::newRow("silence") << tcp << Chunks() << QVariant() << "Timeout (1s)";
}

void tst_MtSics::reads()
{
    QFETCH(Transport, transport);
    QFETCH(Chunks, reply);
    QFETCH(QVariant, raw);
    QFETCH(QString, error);

    Balance b;
    zel::Parameter *weight = b.weight();
    // A stale value to start from: the failing rows expect an invalid QVariant, so they show that
    // an error clears the old reading and does not leave 99 standing.
    weight->setRawRead(99.0);
    OPEN_BALANCE(b, transport);
    // With the client's own ticks stopped, time passes for it only through ltest::tick(), so a
    // slow machine cannot cause a timeout.
    ltest::stopTicks(*b.client);
    if (reply.isEmpty())
        b.link.peer.expectSilence("SI\r\n");
    else
        b.link.peer.expect("SI\r\n", reply);
    ltest::Collector collector;
    b.device->readRaw(weight, &collector, {});
    // The request has to be out before any ticks are given, or they would not count towards its
    // timeout.
    QTRY_COMPARE(b.sent(), QByteArray("SI\r\n"));
    // Ten ticks make one second, so 11 go just past the client's timeout of 1 s.
    if (reply.isEmpty())
        ltest::tick(*b.client, 11);
    QTRY_COMPARE(collector.count, 1);
    QCOMPARE(collector.error, error);
    QCOMPARE(weight->raw(), raw);
    QCOMPARE(b.client->inflightQueue().count(), 0);
}

// Each row pairs a value with the exact bytes it must produce. The text travels in quotes after D,
// encoded as UTF-8.
void tst_MtSics::writes_data()
{
    QTest::addColumn<QVariant>("text");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("error");

    QTest::newRow("text") << QVariant("Hello") << QByteArray("D \"Hello\"\r\n")
                          << QByteArray("D A\r\n") << QString();
    QTest::newRow("utf-8") << QVariant(QStringLiteral("25 µl"))
                           << QByteArray("D \"25 \xc2\xb5l\"\r\n") << QByteArray("D A\r\n")
                           << QString();
    // Each quote inside the text gets a backslash, since a bare one would end the quoted string
    // early.
    QTest::newRow("quote escaped")
        << QVariant("say \"hi\"") << QByteArray("D \"say \\\"hi\\\"\"\r\n") << QByteArray("D A\r\n")
        << QString();
    // An empty text does not send D with empty quotes but the separate command DW.
    QTest::newRow("empty: weight display")
        << QVariant(QString()) << QByteArray("DW\r\n") << QByteArray("DW A\r\n") << QString();
    // Any status counts; only an error line fails the write.
    QTest::newRow("status L") << QVariant("x") << QByteArray("D \"x\"\r\n") << QByteArray("D L\r\n")
                              << QString();
    // "E L" splits into two fields and counts as an ordinary answer, whereas "EL" in the next row
    // is the error line. The blank alone makes the difference.
    QTest::newRow("E, L is no error line")
        << QVariant("x") << QByteArray("D \"x\"\r\n") << QByteArray("E L\r\n") << QString();
    QTest::newRow("EL") << QVariant("x") << QByteArray("D \"x\"\r\n") << QByteArray("EL\r\n")
                        << "Logical Error";
    // Values that are not strings are converted to text first: 1.5 goes out as "1.5", in quotes
    // like any other text.
    QTest::newRow("number") << QVariant(1.5) << QByteArray("D \"1.5\"\r\n") << QByteArray("D A\r\n")
                            << QString();
}

void tst_MtSics::writes()
{
    QFETCH(QVariant, text);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);

    Balance b;
    OPEN_BALANCE(b, Transport::Tcp);
    b.link.peer.expect(request, reply);
    ltest::Collector collector;
    b.device->writeRaw(b.display(), text, &collector, {});
    QTRY_COMPARE(collector.count, 1);
    QCOMPARE(collector.error, error);
    // An exact match, so an additional command or a repeated request would fail here as well.
    QCOMPARE(b.sent(), request);
}

// Control bytes in the text would end the command and start another; wrong parameters are
// refused. Nothing of it reaches the balance.
void tst_MtSics::refusedRequests()
{
    Balance b;
    OPEN_BALANCE(b, Transport::Tcp);
    const QString refused = QStringLiteral("Parameter value contains control characters");
    // The list covers bytes below 0x20, then DEL at 0x7f, and 0x85 from the upper control range,
    // so a check for values below 0x20 would not be enough.
    for (const QString &text :
         { QStringLiteral("A\r\nT"), QStringLiteral("line\n"), QStringLiteral("tab\there"),
           QStringLiteral("esc\x1b"), QStringLiteral("del\x7f"), QString(QChar(0x85)) }) {
        ltest::Collector collector;
        b.device->writeRaw(b.display(), text, &collector, {});
        // Checked without waiting: a refusal reaches the collector before writeRaw() returns.
        QCOMPARE(collector.count, 1);
        QCOMPARE(collector.error, refused);
    }
    ltest::Collector read;
    b.device->readRaw(b.display(), &read, {});
    QCOMPARE(read.error, QStringLiteral("Parameter is not readable"));
    ltest::Collector write;
    b.device->writeRaw(b.weight(), 1.0, &write, {});
    QCOMPARE(write.error, QStringLiteral("Parameter is not writable"));

    // An idle read keeps its flags and waits behind the others.
    b.link.peer.expect("SI\r\n", "S S 1 g\r\n");
    b.link.peer.expect("SI\r\n", "S S 2 g\r\n");
    ltest::Collector first, idle;
    b.device->readRaw(b.weight(), &idle, zel::Zel::IoFlagIdle);
    // The idle read may still be queued or already be on its way, depending on the client, so the
    // two queues are added up.
    QCOMPARE(b.client->idleQueue().count() + b.client->inflightQueue().count(), 1);
    b.device->readRaw(b.weight(), &first, {});
    QTRY_COMPARE(idle.count, 1);
    QTRY_COMPARE(first.count, 1);
    // Two reads give two requests; they are not merged into one. As sent() covers everything since
    // the reset, this also shows that none of the refused calls above wrote a byte.
    QCOMPARE(b.sent(), QByteArray("SI\r\nSI\r\n"));
    QCOMPARE(b.link.peer.errors(), QStringList());
}

// ticks is 0 where the reply ends the action, and otherwise the total number of ticks needed to
// reach the timeout.
void tst_MtSics::actions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<Chunks>("reply");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("log");

    // The log takes the third and fourth fields of the reply, so the runs of blanks around 10.5
    // vanish.
    QTest::newRow("tare") << "tare" << QByteArray("T\r\n") << Chunks { { "T S   10.5  g\r\n" } }
                          << 0 << "[mt] mt1 Tare 10.5 g";
    // A "B" status ends the tare at once. Both fields are missing then, and only the two
    // separating blanks remain after "Tare".
    QTest::newRow("tare: B is the answer")
        << "tare" << QByteArray("T\r\n") << Chunks { { "T B\r\n" } } << 0 << "[mt] mt1 Tare  ";
    QTest::newRow("tare error") << "tare" << QByteArray("T\r\n") << Chunks { { "ES\r\n" } } << 0
                                << "[mt] \"mt1\" Tare error: \"Syntax Error\"";
    QTest::newRow("clear tare") << "clearTare" << QByteArray("TAC\r\n")
                                << Chunks { { "TAC A\r\n" } } << 0 << "[mt] mt1 Tare cleared";
    // Unlike the tare, clearing it treats "B" as an interim answer: the request stays in flight
    // until the "A" line arrives.
    QTest::newRow("clear tare across B")
        << "clearTare" << QByteArray("TAC\r\n") << Chunks { { "TAC B\r\n" }, { "TAC A\r\n", 20 } }
        << 0 << "[mt] mt1 Tare cleared";
    QTest::newRow("clear tare error")
        << "clearTare" << QByteArray("TAC\r\n") << Chunks { { "EL\r\n" } } << 0
        << "[mt] \"mt1\" Clear tare weight value error: \"Logical "
           "Error\"";
    QTest::newRow("adjustment") << "adjustInternal" << QByteArray("C3\r\n")
                                << Chunks { { "C3 B\r\n" }, { "C3 A\r\n", 20 } } << 0
                                << "[mt] mt1 Adjustment completed";
    // The adjustment has 20 s, not the client's second: past 19 s it is still in flight.
    QTest::newRow("adjustment times out after 20 s")
        << "adjustInternal" << QByteArray("C3\r\n") << Chunks { { "C3 B\r\n" } } << 201
        << "[mt] \"mt1\" Adjustment error: \"Timeout (1s)\"";
}

void tst_MtSics::actions()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, request);
    QFETCH(Chunks, reply);
    QFETCH(int, ticks);
    QFETCH(QString, log);

    Balance b;
    OPEN_BALANCE(b, Transport::Tcp);
    ltest::stopTicks(*b.client);
    b.link.peer.expect(request, reply);
    QSignalSpy replied(&b.link.peer, &ztest::ScriptedPeer::replied);
    // The actions hand back no result, so the log line is the check: Qt Test fails the row if an
    // announced message does not appear.
    QTest::ignoreMessage(QtInfoMsg, qPrintable(log));
    QVERIFY(QMetaObject::invokeMethod(b.device.get(), action.toLatin1().constData()));
    // Waits until the peer has answered before any ticks are given.
    QTRY_COMPARE(replied.count(), 1);
    if (ticks) {
        QTRY_COMPARE(b.client->inflightQueue().count(), 1);
        // 190 ticks are 19 s, and the request must still be pending. The remaining 201 - 190 = 11
        // ticks lead past 20 s.
        ltest::tick(*b.client, 190);
        QCOMPARE(b.client->inflightQueue().count(), 1);
        ltest::tick(*b.client, ticks - 190);
    }
    QTRY_COMPARE(b.client->inflightQueue().count(), 0);
    QCOMPARE(b.sent(), request);
}

// Every connect resets the balance; readyChanged follows the answered reset, once per change.
void tst_MtSics::resetAndReady()
{
    Balance b;
    // Attached before the connection opens, so that the change caused by the first reset is
    // counted.
    QSignalSpy ready(b.device.get(), &zel::Device::readyChanged);
    OPEN_BALANCE(b, Transport::Tcp);
    QCOMPARE(ready.count(), 1);
    QVERIFY(b.device->ready());

    // Scripted before the cut, because the reconnect sends its reset without further action by the
    // test.
    b.link.peer.expect("@\r\n", "ES\r\n");
    QTest::ignoreMessage(QtInfoMsg, "[mt] \"mt1\" Initialization Error: \"Syntax Error\"");
    b.link.cut();
    QTRY_VERIFY(!b.device->initialised());
    QCOMPARE(ready.count(), 2);
    QVERIFY(!b.device->ready());
    // The connection comes back on its own; a failed reset leaves the device uninitialised.
    QTRY_COMPARE(b.sent(), QByteArray("@\r\n"));
    QTRY_COMPARE(b.client->inflightQueue().count(), 0);
    QVERIFY(!b.device->initialised());
    // ready() is true here although initialised() is false, and the count has stayed at 2: the
    // third readyChanged arrives only with the successful reset below.
    QVERIFY(b.device->ready());
    QCOMPARE(ready.count(), 2);

    // The next connect's reset succeeds; a reply without a third field logs an empty one.
    b.link.peer.expect("@\r\n", "I4 A\r\n");
    QTest::ignoreMessage(QtInfoMsg, "[mt] mt1 Initialized ");
    b.link.cut();
    QTRY_VERIFY(b.device->initialised());
    QCOMPARE(ready.count(), 3);
}

void tst_MtSics::scriptWrapperAndJson()
{
    Balance b;
    QCOMPARE(b.device->scriptType(), QMetaType::fromType<zel::SMettlerToledoMx>());
    OPEN_BALANCE(b, Transport::Tcp);
    b.link.peer.expect("T\r\n", "T S 0 g\r\n");
    b.link.peer.expect("TAC\r\n", "TAC A\r\n");
    b.link.peer.expect("C3\r\n", "C3 A\r\n");
    QTest::ignoreMessage(QtInfoMsg, "[mt] mt1 Tare 0 g");
    QTest::ignoreMessage(QtInfoMsg, "[mt] mt1 Tare cleared");
    QTest::ignoreMessage(QtInfoMsg, "[mt] mt1 Adjustment completed");
    // The wrapper is a gadget and not a QObject, so its methods are looked up by signature in the
    // static meta object and called with invokeOnGadget().
    zel::SMettlerToledoMx wrapper(b.device.get());
    const QMetaObject &meta = zel::SMettlerToledoMx::staticMetaObject;
    for (const char *method : { "tare()", "clearTare()", "adjustInternal()" })
        QVERIFY(meta.method(meta.indexOfMethod(method)).invokeOnGadget(&wrapper));
    // Both waits are needed: the peer may have sent its last reply while the client has yet to
    // read it and write the last log line.
    QTRY_COMPARE(b.link.peer.stepsLeft(), 0);
    QTRY_COMPARE(b.client->inflightQueue().count() + b.client->waitQueue().count(), 0);

    // A name and a delay that differs from the usual 1 s, so that the copy below can only have got
    // them from the JSON.
    b.weight()->setName(QStringLiteral("scale"));
    b.client->setTimeoutDelay(2);
    zel::JsonContext writing(&b.fixture.factories);
    const QJsonObject json = writing.toJson(b.device.get()).toObject();
    QCOMPARE(json.value("@type").toString(), QStringLiteral("zel::MettlerToledoMx"));
    QCOMPARE(json.value("protocol").toObject().value("@type").toString(),
             QStringLiteral("zel::MtSicsClient"));

    Balance copy;
    zel::JsonContext reading(&copy.fixture.factories);
    reading.fromJson(copy.device.get(), json);
    QCOMPARE(copy.client->timeoutDelay(), 2.0);
    QVERIFY(qobject_cast<zel::TcpConnection *>(copy.client->connection()));
    // Looked up with false, so the parameter exists only if reading the JSON created it.
    QCOMPARE(copy.device->parm(QStringLiteral("WEIGHT_IMMEDIATE"), false)->name(),
             QStringLiteral("scale"));

    // The wrapper does not keep the device alive; once the device is destroyed, device() returns
    // null and calls through the wrapper do nothing.
    b.device.reset();
    QCOMPARE(wrapper.device(), nullptr);
    wrapper.tare(); // nothing, and no crash
}

// The moc output is included below because the Q_OBJECT class is defined in this source and not in
// a header.
QTEST_GUILESS_MAIN(tst_MtSics)
#include "tst_mtsics.moc"

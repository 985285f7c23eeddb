/*
 * Drives four kinds of Kern balance against a scripted peer, over a pty and over TCP. A helper
 * builds the device of a given kind together with its client, its request line and its link, so
 * the same test bodies serve all four. Most tests script the peer's reply first, open the link,
 * start a read or let the poller do it, and then check the stored value, the error text and the
 * number of completions. Where time matters, it is moved by hand, through client ticks or a
 * replaced clock.
 */
#include "../linedevicetestsupport.h"
#include "zel/core/devices/autopoller.h"
#include "zel/core/param/paramguidata.h"
#include "zel/drivers/kern/kerneoc.h"
#include "zel/drivers/kern/kernkcp.h"
#include "zel/drivers/kern/kernprecisionbalance.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/timebase.h"
#include "zel/time/timesubr.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QScopeGuard>

#include <atomic>

using ltest::Transport;

namespace {

// One balance of a kind ("precision", "pcb", "eoc", "kcp"), its client and its request line.
struct Balance
{
    // The concrete pointer is needed just long enough to fetch the client, whose accessor differs
    // by type; after that the device is held through its base class. A kind that matches none of
    // the first three names gives the KCP balance.
    explicit Balance(const QString &kind)
    {
        if (kind == QLatin1String("precision")) {
            auto *d = new zel::KernPrecisionBalance(nullptr, &fixture.context);
            client = d->protocol();
            request = "O8\r\n";
            clientKey = QStringLiteral("protocol");
            device.reset(d);
        } else if (kind == QLatin1String("pcb")) {
            auto *d = new zel::KernPrecisionBalancePcb(nullptr, &fixture.context);
            client = d->protocol();
            request = "w\r\n";
            clientKey = QStringLiteral("protocol");
            device.reset(d);
        } else if (kind == QLatin1String("eoc")) {
            auto *d = new zel::KernEoc(nullptr, &fixture.context);
            client = d->kernEocClient();
            request = "W\r\n";
            clientKey = QStringLiteral("kernEocClient");
            device.reset(d);
        } else {
            auto *d = new zel::KernKcp(nullptr, &fixture.context);
            client = d->kcpClient();
            request = "SI\r\n";
            clientKey = QStringLiteral("kcpClient");
            device.reset(d);
        }
        measurement = device->parm(QStringLiteral("measurement"), false);
    }

    // The members are destroyed in reverse order, so the device and its client go before the link
    // they talk through and the context they were created with.
    ltest::Fixture fixture;
    ltest::Link link;
    std::unique_ptr<zel::SimpleDevice> device;
    // Borrowed from the device, like the measurement below; neither may be used after the device
    // is gone.
    zel::MessageClient *client = nullptr;
    zel::Parameter *measurement = nullptr;
    QByteArray request;
    // Both the name of the device's property that returns the client and the key of the client in
    // JSON.
    QString clientKey;
};

// A 13-byte data line of the precision balance: the number in bytes 1-6, the unit in 9-10 and
// the status in 12.
QByteArray precisionLine(const QByteArray &number, const QByteArray &unit = " G", char status = ' ')
{
    // The bytes add up as 1 + 6 + 2 + 2 + 1 + 1 = 13. "12.5" is padded to "  12.5" and ends at
    // byte 6. A number longer than six characters would not be cut and would shift the unit and
    // status.
    return " " + number.rightJustified(6, ' ') + "  " + unit + " " + QByteArray(1, status);
}

QByteArrayList everyByte(const QByteArray &bytes)
{
    // Gives one chunk per byte, so a reader that expects whole lines in one piece would fail on
    // it.
    QByteArrayList parts;
    for (char c : bytes)
        parts.append(QByteArray(1, c));
    return parts;
}

} // namespace

class tst_Kern : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void shape_data();
    void shape();
    void lostLinkAndLostParameter_data();
    void lostLinkAndLostParameter();
    void readyFollowsTheLinkAndPollsAgain();
    void silentLineLooksStale();
};

// Each row: the balance, the peer's reply to the request in chunks (none: silence), the
// client ticks that then pass, the raw value stored, the read's error and the warnings logged.
void tst_Kern::reads_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("warnings");

    // An invalid variant, meaning that the read stored nothing.
    const QVariant none;
    const QByteArray good = precisionLine("12.5");
    for (Transport t : { Transport::Pty, Transport::Tcp }) {
        const char *n = ltest::transportName(t);
        // Fills the first two columns and returns the row, so each call streams the remaining
        // five: chunks, ticks, raw, error and warnings. The transport in the row name keeps the
        // names of the two passes apart.
        auto row = [n, t](const char *name, const char *kind) -> QTestData & {
            return QTest::addRow("%s: %s: %s", n, kind, name) << t << QString::fromLatin1(kind);
        };
        // Precision balance: acknowledgement, then the data line.
        row("good", "precision") << QByteArrayList { "A00\r\n" + good + "\r\n" } << 0
                                 << QVariant(12.5) << QString() << QStringList();
        row("split at every byte", "precision") << everyByte("A00\r\n" + good + "\r\n") << 0
                                                << QVariant(12.5) << QString() << QStringList();
        row("lines in two chunks", "precision")
            << QByteArrayList { "A00\r\n", precisionLine("-3.25") + "\r\n" } << 0
            << QVariant(-3.25) << QString() << QStringList();
        // Blank lines ahead of the acknowledgement are passed over, and "A99" serves as well as
        // "A00".
        row("other first line, empty lines before it", "precision")
            << QByteArrayList { "\r\n\r\nA99\r\n" + good + "\r\n" } << 0 << QVariant(12.5)
            << QString() << QStringList();
        // The error line ends the read at once; no data line has to follow.
        row("E01", "precision") << QByteArrayList { "E01\r\n" } << 0 << none
                                << "scale reports error" << QStringList();
        // The value is stored although the read reports an error, so a caller cannot take a stored
        // value as proof of success. The unit row below behaves the same way.
        row("status E", "precision")
            << QByteArrayList { "A00\r\n" + precisionLine("12.5", " G", 'E') + "\r\n" } << 0
            << QVariant(12.5) << "[KernPrecisionBalance] data error"
            << QStringList { "data error" };
        row("small g", "precision")
            << QByteArrayList { "A00\r\n" + precisionLine("12.5", " g") + "\r\n" } << 0
            << QVariant(12.5) << "[KernPrecisionBalance] scale unit incorrect"
            << QStringList { "scale unit incorrect" };
        // Dropping the status byte leaves 12 bytes. The length is wrong, so nothing is stored,
        // unlike with a bad status or unit.
        row("12-byte data line", "precision")
            << QByteArrayList { "A00\r\n" + good.left(12) + "\r\n" } << 0 << none
            << "[KernPrecisionBalance] packet error" << QStringList { "packet error" };
        row("unreadable number", "precision")
            << QByteArrayList { "A00\r\n" + precisionLine("1x.5") + "\r\n" } << 0 << none
            << "Couldn't convert to value: " + QString::fromLatin1(precisionLine("1x.5"))
            << QStringList();
        // The acknowledgement alone does not complete the read. Eleven ticks take the client past
        // its 1 s limit.
        row("only the acknowledgement", "precision") << QByteArrayList { "A00\r\n" } << 11
                                                     << none << "Timeout (1s)" << QStringList();

        // PCB: one 16-byte line, number in bytes 2-12, status in 11.
        row("good", "pcb") << QByteArrayList { "      12.3456 g \r\n" } << 0 << QVariant(12.3456)
                           << QString() << QStringList();
        // The status byte lies inside the number: byte 11 is the "E" of "12.34E1". The text still
        // converts, to 123.4, and is stored along with the error.
        row("status E", "pcb") << QByteArrayList { "      12.34E1 g \r\n" } << 0
                               << QVariant(123.4) << "[KernPrecisionBalancePcb] data error"
                               << QStringList { "data error" };
        row("15 bytes", "pcb") << QByteArrayList { "      12.3456 g\r\n" } << 0 << none
                               << "[KernPrecisionBalancePcb] packet error"
                               << QStringList { "packet error" };
        // The length is right at 16, but the number field starts at byte 2 and so takes in "ab".
        row("unreadable number", "pcb")
            << QByteArrayList { "  ab  12.3456 g \r\n" } << 0 << none
            << "Couldn't convert to value:   ab  12.3456 g " << QStringList();
        row("silence keeps the time-out", "pcb") << QByteArrayList() << 11 << none
                                                 << "Timeout (1s)" << QStringList();

        // EOC: "ST,GS" or "US,GS", a separator, the number, two closing bytes.
        row("stable", "eoc") << QByteArrayList { "ST,GS,+12.345 g\r\n" } << 0 << QVariant(12.345)
                             << QString() << QStringList();
        row("unstable", "eoc") << everyByte("US,GS,+12.345 g\r\n") << 0 << QVariant(12.345)
                               << QString() << QStringList();
        // For this balance an empty line is logged and dropped and the read goes on waiting; the
        // KCP balance below fails on one.
        row("empty line discarded", "eoc")
            << QByteArrayList { "\r\n", "ST,GS, -0.5kg\r\n" } << 0 << QVariant(-0.5) << QString()
            << QStringList { "Received empty response, discarding" };
        // "ST,GS,7" ends right after its digit, without the two closing bytes, and still gives 7.
        row("seven bytes", "eoc") << QByteArrayList { "ST,GS,7\r\n" } << 0 << QVariant(7.0)
                                  << QString() << QStringList();
        // The prefix is accepted but no number is left, so the error is about conversion. A wrong
        // prefix, as in the lower-case row, gives the parse error instead.
        row("six bytes", "eoc") << QByteArrayList { "ST,GS,\r\n" } << 0 << none
                                << "Couldn't convert to value: ST,GS," << QStringList();
        row("unreadable number", "eoc") << QByteArrayList { "ST,GS,abc g\r\n" } << 0 << none
                                        << "Couldn't convert to value: ST,GS,abc g"
                                        << QStringList();
        row("lower-case prefix", "eoc") << QByteArrayList { "st,gs,1.0 g\r\n" } << 0 << none
                                        << "Could not parse response: st,gs,1.0 g"
                                        << QStringList();
        row("silence", "eoc") << QByteArrayList() << 11 << none << "Timeout (1s)"
                              << QStringList();

        // KCP: "S", a status, the weight, a unit.
        row("four fields", "kcp") << QByteArrayList { "S S     12.5 g  \r\n" } << 0
                                  << QVariant(12.5) << QString() << QStringList();
        // Neither the status letter nor the unit is judged: "D" and "kg" pass, and the exponent
        // form -1.5e2 gives -150.
        row("other status and unit", "kcp") << everyByte("S D -1.5e2 kg\r\n") << 0
                                            << QVariant(-150.0) << QString() << QStringList();
        // The line has to begin with a capital S in its very first byte.
        row("leading blank", "kcp") << QByteArrayList { " S S 1 g\r\n" } << 0 << none
                                    << "Could not parse response:  S S 1 g" << QStringList();
        row("lower-case s", "kcp") << QByteArrayList { "s S 1 g\r\n" } << 0 << none
                                   << "Could not parse response: s S 1 g" << QStringList();
        // The prefix check comes before the field count, so this line gets as far as the second
        // error.
        row("two fields", "kcp") << QByteArrayList { "S 12\r\n" } << 0 << none
                                 << "Incorrect number of fields:S 12" << QStringList();
        row("unreadable weight", "kcp") << QByteArrayList { "S S  abc g\r\n" } << 0 << none
                                        << "Couldn't convert to value: S S  abc g"
                                        << QStringList();
        row("empty line", "kcp") << QByteArrayList { "\r\n" } << 0 << none
                                 << "Could not parse response: " << QStringList();
        row("silence", "kcp") << QByteArrayList() << 11 << none << "Timeout (1s)"
                              << QStringList();
    }
}

void tst_Kern::reads()
{
    QFETCH(Transport, transport);
    QFETCH(QString, kind);
    QFETCH(QByteArrayList, chunks);
    QFETCH(int, ticks);
    QFETCH(QVariant, raw);
    QFETCH(QString, error);
    QFETCH(QStringList, warnings);

    Balance b(kind);
    LTEST_OPEN_LINK(b.link, *b.client, transport);
    // Real time no longer reaches the client, so a slow machine cannot cause a time-out in a row
    // that expects a reply.
    ltest::stopTicks(*b.client);
    QList<ztest::ScriptedPeer::Chunk> reply;
    // The second member spaces the chunks out. It is 1 for rows of more than two chunks, which are
    // the byte-by-byte ones, and 0 for the others.
    for (const QByteArray &chunk : std::as_const(chunks))
        reply.append({ chunk, chunks.size() > 2 ? 1 : 0 });
    if (reply.isEmpty())
        b.link.peer.expectSilence(b.request);
    else
        b.link.peer.expect(b.request, reply);
    // Registered before the read starts, because a warning may come as soon as the reply is
    // parsed.
    for (const QString &warning : std::as_const(warnings))
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));

    QSignalSpy received(b.link.connection.get(), &zel::Connection::recvData);
    ltest::Collector collector;
    b.device->readRaw(b.measurement, &collector, {});
    QTRY_COMPARE(b.link.peer.received(), b.request);
    const qsizetype total = chunks.join().size();
    // Waits until the connection has delivered all scripted bytes; for the good precision row that
    // is 5 + 15 = 20. For silent rows the total is 0 and this passes at once. Ticking any earlier
    // could time out a reply still on its way.
    QTRY_COMPARE(std::accumulate(received.cbegin(), received.cend(), qsizetype(0),
                                 [](qsizetype sum, const QList<QVariant> &args) {
                                     return sum + args.at(0).toByteArray().size();
                                 }),
                 total);
    ltest::tick(*b.client, ticks);
    // Exactly one completion, also where a value is stored and an error reported.
    QCOMPARE(collector.count, 1);
    QCOMPARE(collector.error, error);
    QCOMPARE(b.measurement->raw(), raw);
    QCOMPARE(b.link.peer.errors(), QStringList());
}

void tst_Kern::shape_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("clientType");
    QTest::addColumn<QString>("unit");
    // A unit is fixed for the first two kinds; for the EOC and KCP balances the parameter has
    // none.
    QTest::newRow("precision") << "precision" << "zel::KernPrecisionBalance"
                               << "zel::KernProtocol" << "g";
    QTest::newRow("pcb") << "pcb" << "zel::KernPrecisionBalancePcb" << "zel::KernProtocolPcb"
                         << "g";
    QTest::newRow("eoc") << "eoc" << "zel::KernEoc" << "zel::KernEocClient" << "";
    QTest::newRow("kcp") << "kcp" << "zel::KernKcp" << "zel::LineClient" << "";
}

// The one read-only parameter, its unit, the client under its key in JSON, and a stored
// device read back into a new one without replacing its client.
void tst_Kern::shape()
{
    QFETCH(QString, kind);
    QFETCH(QString, type);
    QFETCH(QString, clientType);
    QFETCH(QString, unit);

    Balance b(kind);
    QCOMPARE(b.device->parmKeys(), QStringList { "measurement" });
    QVERIFY(b.measurement);
    QVERIFY(!b.measurement->writable());
    QVERIFY(b.measurement->polled());
    QCOMPARE(b.measurement->guiData()->unit(), unit);
    QCOMPARE(b.device->autoPoller(), b.client->autoPoller());
    // The property must return the very same client object, since the JSON checks below rely on
    // this key.
    QCOMPARE(b.device->property(b.clientKey.toLatin1()).value<zel::MessageClient *>(), b.client);
    QVERIFY(!b.device->ready());

    // Not connected: fails at once, nothing stored.
    ltest::Collector collector;
    b.device->readRaw(b.measurement, &collector, {});
    // Checked without running the event loop: an unconnected read completes inside the call.
    QCOMPARE(collector.count, 1);
    // The PCB variant too: the client's text says more than "packet error".
    QCOMPARE(collector.error, QStringLiteral("Not connected"));
    QVERIFY(!b.measurement->raw().isValid());

    b.device->setObjectName(QStringLiteral("balance"));
    // Differs from the 1 s limit seen in the time-out messages, so finding 3.5 in the copy shows
    // that it was loaded.
    b.client->setTimeoutDelay(3.5);
    b.client->setConnection(new zel::TcpConnection(b.client));
    zel::JsonContext writing(&b.fixture.factories);
    const QJsonObject json = writing.toJson(b.device.get()).toObject();
    QCOMPARE(json.value("@type").toString(), type);
    const QJsonObject client = json.value(b.clientKey).toObject();
    QCOMPARE(client.value("@type").toString(), clientType);
    QCOMPARE(client.value("timeoutDelay").toDouble(), 3.5);
    QCOMPARE(client.value("connection").toObject().value("@type").toString(),
             QStringLiteral("zel::TcpConnection"));

    Balance copy(kind);
    // Remembered to show that loading fills the existing client in place. Pointers taken from the
    // device earlier, such as the one in Balance, stay good.
    zel::MessageClient *const before = copy.client;
    zel::JsonContext reading(&copy.fixture.factories);
    reading.fromJson(copy.device.get(), json);
    QCOMPARE(copy.device->objectName(), QStringLiteral("balance"));
    QCOMPARE(copy.client, before);
    QCOMPARE(copy.client->timeoutDelay(), 3.5);
    QVERIFY(qobject_cast<zel::TcpConnection *>(copy.client->connection()));
}

void tst_Kern::lostLinkAndLostParameter_data()
{
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<QString>("kind");
    for (Transport t : { Transport::Pty, Transport::Tcp }) {
        for (const char *kind : { "precision", "pcb", "eoc", "kcp" })
            QTest::addRow("%s: %s", ltest::transportName(t), kind)
                << t << QString::fromLatin1(kind);
    }
}

// A link lost mid-request fails the read with the link's text (the PCB too), nothing stored;
// a parameter deleted before its reply completes its read with "Parameter disappeared".
void tst_Kern::lostLinkAndLostParameter()
{
    QFETCH(Transport, transport);
    QFETCH(QString, kind);

    {
        Balance b(kind);
        LTEST_OPEN_LINK(b.link, *b.client, transport);
        // The request is accepted but not answered, which keeps the read open until the link is
        // cut.
        b.link.peer.expectSilence(b.request);
        QSignalSpy matched(&b.link.peer, &ztest::ScriptedPeer::stepMatched);
        ltest::Collector collector;
        b.device->readRaw(b.measurement, &collector, {});
        // The link may be cut only after the peer has seen the request; a cut before that would
        // not be in the middle of a request.
        QVERIFY(matched.wait(5000));
        // Taken before the cut, while the link is still intact.
        const QString lost = b.link.description() + QStringLiteral(": Disconnected");
        b.link.cut();
        QTRY_COMPARE(collector.count, 1);
        QCOMPARE(collector.error, lost);
        QVERIFY(!b.measurement->raw().isValid());
    }
    {
        Balance b(kind);
        LTEST_OPEN_LINK(b.link, *b.client, transport);
        // Starts as the EOC reply and is replaced for the other kinds; each has to keep its own
        // layout. The PCB line, for one, is padded to 16 bytes. All four carry the value 1.0.
        QByteArray reply = "ST,GS,+1.0 g\r\n";
        if (kind == QLatin1String("precision"))
            reply = "A00\r\n" + precisionLine("1.0") + "\r\n";
        else if (kind == QLatin1String("pcb"))
            reply = "        1.0000 g\r\n";
        else if (kind == QLatin1String("kcp"))
            reply = "S S 1.0 g\r\n";
        // The reply is held back by 20, which leaves room to delete the parameter between the
        // request and the answer.
        b.link.peer.expect(b.request, { { reply, 20 } });
        // A parameter of the device that is not in its map, so that it can go.
        auto *spare = new zel::Parameter(b.device.get(), 0, 0, QStringLiteral("spare"));
        QSignalSpy matched(&b.link.peer, &ztest::ScriptedPeer::stepMatched);
        ltest::Collector collector;
        b.device->readRaw(spare, &collector, {});
        QVERIFY(matched.wait(5000));
        delete spare;
        QTRY_COMPARE(collector.count, 1);
        QCOMPARE(collector.error, QStringLiteral("Parameter disappeared"));
        // The link stays in step: the next read is answered.
        b.link.peer.expect(b.request, reply);
        // A second collector, so that the completion of the deleted parameter's read is not
        // counted here.
        ltest::Collector next;
        b.device->readRaw(b.measurement, &next, {});
        QTRY_COMPARE(next.count, 1);
        QCOMPARE(next.error, QString());
        QCOMPARE(b.measurement->raw(), QVariant(1.0));
    }
}

// The device is ready while its client is connected, says so on every change, and its poller
// reads the measurement again after the link comes back.
void tst_Kern::readyFollowsTheLinkAndPollsAgain()
{
    Balance b(QStringLiteral("kcp"));
    b.measurement->setName(QStringLiteral("weight"));
    QSignalSpy ready(b.device.get(), &zel::Device::readyChanged);
    // Scripted before the link opens, because the poller sends its request without being asked;
    // this test makes no read call of its own.
    b.link.peer.expect("SI\r\n", "S S 5.0 g\r\n");
    LTEST_OPEN_LINK(b.link, *b.client, Transport::Tcp);
    QVERIFY(b.device->ready());
    QVERIFY(ready.count() >= 1);
    QTRY_COMPARE(b.measurement->raw(), QVariant(5.0));

    const int before = ready.count();
    // The next answer differs from the first and is in place before the link drops. Seeing 6.0
    // after the reconnection proves a new read and not the old value.
    b.link.peer.expect("SI\r\n", "S S 6.0 g\r\n");
    b.link.peer.closeClient();
    QTRY_VERIFY(!b.device->ready());
    QVERIFY(ready.count() > before);
    // TcpConnection tries again after a second.
    QTRY_VERIFY_WITH_TIMEOUT(b.device->ready(), 10000);
    QTRY_COMPARE(b.measurement->raw(), QVariant(6.0));
}

void tst_Kern::silentLineLooksStale()
{
    // Real time drives the poller and the line; the test moves the clock on past it.
    std::atomic<double> offset = 0;
    const QElapsedTimer started = [] { QElapsedTimer t; t.start(); return t; }();
    // Read before the test clock is installed, so the new clock continues from the real time
    // without a jump.
    const double start = zel::TimeBase::readClock();
    // The clock is the start value plus the elapsed seconds plus the offset. The function refers
    // to local variables, so it must not outlive this test; the guard below removes it on each way
    // out, a failed check included.
    zel::TimeBase::setTestClock([&] { return start + started.elapsed() * 0.001 + offset; });
    const auto restoreClock = qScopeGuard([] { zel::TimeBase::resetTestClock(); });

    Balance b(QStringLiteral("kcp"));
    b.device->setObjectName(QStringLiteral("Balance"));
    b.measurement->setName(QStringLiteral("weight"));
    // One answer; later requests find no step and stay unanswered, the pty open.
    b.link.peer.expect("SI\r\n", "S S 5.0 g\r\n");
    LTEST_OPEN_LINK(b.link, *b.client, Transport::Pty);
    QTRY_COMPARE(b.measurement->raw(), QVariant(5.0));
    zel::ParamGuiData *gui = b.measurement->guiData();
    QSignalSpy changes(gui, &zel::ParamGuiData::staleChanged);
    QVERIFY(!gui->stale());
    // Saved now, because the stale reason has to quote the time of this last good read and not a
    // later time.
    const QString lastRead = zel::TimeSubr::formatLocal(b.measurement->lastReadTime());
    QVERIFY(b.measurement->lastReadTime() > 0);

    // The steps add up: 1 s after the value it is still fresh, at 10 s it is stale, and at 600 s
    // it remains so. The real time that has passed comes on top.
    const struct
    {
        double step;
        bool stale;
    } steps[] = { { 1.0, false }, { 9.0, true }, { 590.0, true } };
    for (const auto &s : steps) {
        offset = offset + s.step;
        // Lets whatever reacts to the moved clock run before the mark is checked.
        QCoreApplication::processEvents();
        // Silence is not a lost link: the device stays ready while its value goes stale.
        QVERIFY(b.device->ready());
        QCOMPARE(gui->stale(), s.stale);
    }
    QCOMPARE(gui->staleReason(), QStringLiteral("No value from Balance since %1").arg(lastRead));
    // One change for all three steps; staying stale sends no further signal.
    QTRY_COMPARE(changes.count(), 1);
    // The poller kept asking during the silence. Without that, the line could not recover by
    // itself below.
    QVERIFY(b.link.peer.received().count("SI\r\n") > 1);

    // The line answers again: the mark goes with the next value.
    for (int i = 0; i < 50; ++i)
        b.link.peer.expect("SI\r\n", "S S 6.0 g\r\n");
    // Fifty copies are scripted above, so that repeated polls go on finding an answer while the
    // remaining checks run.
    QTRY_COMPARE_WITH_TIMEOUT(b.measurement->raw(), QVariant(6.0), 10000);
    QTRY_VERIFY(!gui->stale());
    // Going stale was the first change and turning fresh is the second; the reason text is cleared
    // with it.
    QTRY_COMPARE(changes.count(), 2);
    QCOMPARE(gui->staleReason(), QString());
}

QTEST_GUILESS_MAIN(tst_Kern)
#include "tst_kern.moc"

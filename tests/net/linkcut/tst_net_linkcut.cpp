// A link cut by the kernel, as a pulled cable or a dead switch cuts it: a rule of nftables drops
// every packet to and from the server's port while TCP goes on retransmitting. The test runs in
// a network namespace of its own (unshare --net), so that the rule touches nothing outside it;
// both stations run in this process on the time base's test clock.

#include "../nettestsupport.h"

#include "../../support/netnamespace.h"
#include "nethost/nethost.h"

#include "zel/net/netclient.h"
#include "zel/net/netserver.h"
#include "zel/net/netserverconn.h"
#include "zel/net/plantaccess.h"
#include "zel/serialize/timebase.h"

#include <QLoggingCategory>
#include <QProcess>

#include <cmath>

using namespace zel;
using ztest::NetHost;
using ztest::TestClock;

namespace {

bool nft(const QByteArray &script, QString *problem)
{
    QProcess process;
    process.start(QStringLiteral("nft"), {QStringLiteral("-f"), QStringLiteral("-")});
    process.write(script);
    process.closeWriteChannel();
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        *problem = QString::fromLocal8Bit(process.readAllStandardError()) + process.errorString();
        return false;
    }
    return true;
}

// The cut: both directions of the server's port dropped where loopback delivers them.
struct Cable
{
    explicit Cable(quint16 port)
        : port(port)
    {
    }
    ~Cable()
    {
        QString ignored;
        if (cut)
            nft("delete table inet zeltest\n", &ignored);
    }
    bool pull(QString *problem)
    {
        cut = nft(QStringLiteral("table inet zeltest {\n"
                                 "  chain input {\n"
                                 "    type filter hook input priority 0; policy accept;\n"
                                 "    tcp dport %1 drop\n"
                                 "    tcp sport %1 drop\n"
                                 "  }\n"
                                 "}\n")
                          .arg(port)
                          .toLatin1(),
                  problem);
        return cut;
    }
    bool plugIn(QString *problem)
    {
        cut = !nft("delete table inet zeltest\n", problem);
        return !cut;
    }
    quint16 port;
    bool cut = false;
};

// A server with the fixture project on a free port and a client station to it.
struct Stations
{
    Stations()
    {
        server.buildFixture();
        Net::setTestServerPort(0);
        server.net.startServer();
        port = server.net.serverPort();
    }

    // One step of the test clock, with both stations checking their links at it.
    void step(TestClock &clock, double seconds)
    {
        clock.advance(seconds);
        client.net.checkLinks();
        server.net.checkLinks();
    }

    // Connects the client and waits for the server's project; then both idle for three seconds,
    // so that each has heard the other's heartbeat before the cable is touched.
    bool link(TestClock &clock)
    {
        QSignalSpy loaded(&client, &NetHost::modelLoaded);
        client.net.connectToHost(QUrl(QStringLiteral("zel://127.0.0.1:%1").arg(port)));
        if (!QTest::qWaitFor([&] { return !loaded.isEmpty(); }))
            return false;
        for (int i = 0; i < 3; ++i)
            step(clock, 1);
        return QTest::qWaitFor([&] {
            return client.net.client() && client.net.client()->peerSendsHeartbeat()
                    && server.net.server()->connections().value(0)
                    && server.net.server()->connections().value(0)->peerSendsHeartbeat();
        });
    }

    NetHost server;
    // The test port and the plant access go back before the server does.
    struct Reset
    {
        ~Reset()
        {
            Net::resetTestServerPort();
            PlantAccess::reset();
        }
    } reset;
    NetHost client;
    quint16 port = 0;
};

} // namespace

class tst_NetLinkCut : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cutLink_data();
    void cutLink();
    void shortStallKeepsTheLink();
};

void tst_NetLinkCut::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("zel.net.debug=false"));
    ZTEST_REQUIRE_OWN_NETWORK();
    QString problem;
    QVERIFY2(nft("list ruleset\n", &problem), qPrintable(problem));
}

void tst_NetLinkCut::cutLink_data()
{
    QTest::addColumn<int>("seconds");
    QTest::newRow("10 s") << 10;
    QTest::newRow("2 min") << 120;
}

// Both stations notice the dead link after three missed heartbeats. The client tries again on
// its back-off; an attempt into the cut link ends at its deadline instead of waiting out the
// kernel's retries. Once the cable is back the next attempt mirrors the server, and the first
// value the station shows is the server's current one, none from during the cut.
void tst_NetLinkCut::cutLink()
{
    QFETCH(int, seconds);
    TestClock clock;
    Stations stations;
    NetHost &server = stations.server;
    NetHost &client = stations.client;
    QSignalSpy reconnected(&client.net, &Net::reconnected);
    // Every value the mirrored level shows, from each load of the server's project on.
    int loads = 0;
    QList<double> seen;
    connect(&client, &NetHost::modelLoaded, this, [&] {
        ++loads;
        seen.clear();
        Parameter *mirrored = client.parameter("Level");
        if (!mirrored)
            return;
        const auto note = [&seen, mirrored] {
            bool number = false;
            const double value = mirrored->value().toDouble(&number);
            if (number && !std::isnan(value))
                seen.append(value);
        };
        note();
        connect(mirrored, &Parameter::valueChanged, this, note);
    });
    QVERIFY(stations.link(clock));
    QCOMPARE(loads, 1);
    client.net.setAutoReconnect(true);
    Parameter *level = server.parameter("Level");
    level->assignValue(21.0);
    QTRY_COMPARE(client.parameter("Level")->value(), QVariant(21.0));

    Cable cable(stations.port);
    QString problem;
    QVERIFY2(cable.pull(&problem), qPrintable(problem));
    const double cutAt = clock.seconds;
    double noticedAt = -1;
    connect(&client.net, &Net::connectedToHostChanged, this, [&] {
        if (noticedAt < 0 && !client.net.connectedToHost())
            noticedAt = clock.seconds;
    });
    int attempts = 0;
    for (int second = 1; second <= seconds; ++second) {
        level->assignValue(1000.0 + second);
        for (int quarter = 0; quarter < 4; ++quarter) {
            const double due = client.net.reconnectDue();
            stations.step(clock, 0.25);
            if (due >= 0 && clock.seconds >= due)
                ++attempts;
            // The closed client goes with its deferred deletion.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Three missed pings after the last one heard, whichever quarter it fell in.
    QVERIFY2(noticedAt - cutAt >= 3 && noticedAt - cutAt <= 4.25,
             qPrintable(QString::number(noticedAt - cutAt)));
    QTRY_COMPARE(server.net.server()->connections().size(), 0);
    QVERIFY(client.net.reconnecting());
    // Each attempt into the cut link ended at its deadline: the next ones were due.
    QVERIFY2(attempts >= (seconds > 60 ? 4 : 1), qPrintable(QString::number(attempts)));
    QCOMPARE(reconnected.size(), 0);

    level->assignValue(4242.0);
    QVERIFY2(cable.plugIn(&problem), qPrintable(problem));
    // The attempt under way may still wait for the kernel's next SYN; the deadline and the
    // back-off bring a fresh one within a minute of the clock.
    for (int quarter = 0; quarter < 240 && reconnected.isEmpty(); ++quarter) {
        stations.step(clock, 0.25);
        if (QTest::qWaitFor([&] { return !reconnected.isEmpty(); }, 50))
            break;
    }
    QCOMPARE(reconnected.size(), 1);
    QTRY_COMPARE(loads, 2);
    QTRY_VERIFY(!seen.isEmpty());
    QCOMPARE(seen.first(), 4242.0);
    QCOMPARE(client.net.plantState(), Net::PlantMirrored);
    level->assignValue(5.0);
    QTRY_COMPARE(client.parameter("Level")->value(), QVariant(5.0));
    client.net.setAutoReconnect(false);
    client.net.disconnectFromHost();
}

// Two seconds of silence are not three missed pings: nothing closes, and once the cable is back
// TCP delivers what waited, then what comes after.
void tst_NetLinkCut::shortStallKeepsTheLink()
{
    TestClock clock;
    Stations stations;
    NetHost &server = stations.server;
    NetHost &client = stations.client;
    QSignalSpy loaded(&client, &NetHost::modelLoaded);
    QVERIFY(stations.link(clock));

    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    Cable cable(stations.port);
    QString problem;
    QVERIFY2(cable.pull(&problem), qPrintable(problem));
    Parameter *level = server.parameter("Level");
    for (int quarter = 1; quarter <= 8; ++quarter) {
        level->assignValue(100.0 + quarter);
        stations.step(clock, 0.25);
    }
    QVERIFY(client.net.connectedToHost());
    QCOMPARE(server.net.server()->connections().size(), 1);
    QVERIFY2(cable.plugIn(&problem), qPrintable(problem));
    level->assignValue(77.0);
    // TCP's retransmission runs on the kernel's clock, not the test's.
    QTRY_COMPARE_WITH_TIMEOUT(client.parameter("Level")->value(), QVariant(77.0), 20000);
    QCOMPARE(loaded.size(), 1);
    client.net.disconnectFromHost();
}

QTEST_GUILESS_MAIN(tst_NetLinkCut)
#include "tst_net_linkcut.moc"

// A link that breaks or lags: the heartbeat that notices a dead link, the catch-up of a station
// whose link stalled, and the reconnection of a station that lost its server. Every instance
// runs in this process on the time base's test clock; a loopback proxy cuts the link.

#include "../nettestsupport.h"

#include "linkproxy/linkproxy.h"
#include "nethost/nethost.h"

#include "zel/net/netclient.h"
#include "zel/net/netserver.h"
#include "zel/net/netserverconn.h"
#include "zel/net/plantaccess.h"
#include "zel/serialize/timebase.h"

#include <QLoggingCategory>
#include <QScopeGuard>

using namespace zel;
using ztest::LinkProxy;
using ztest::NetHost;
using ztest::TestClock;
using ztest::RawPeer;

namespace {

bool waitForConnections(Net &net, int count)
{
    return QTest::qWaitFor(
            [&] { return net.server() && net.server()->connections().size() == count; }, 5000);
}

// A serving NetHost with the fixture on a free port, and a client NetHost that mirrors it
// through a LinkProxy.
struct Stations
{
    Stations()
    {
        Net::setTestServerPort(0);
        server.buildFixture();
        server.net.startServer();
        Net::resetTestServerPort();
    }
    ~Stations() { PlantAccess::reset(); }

    bool connect()
    {
        proxy = std::make_unique<LinkProxy>(server.net.serverPort());
        if (!proxy->listen())
            return false;
        QTest::ignoreMessage(QtInfoMsg, "[net] Connected to: 127.0.0.1");
        client.net.connectToHost(QUrl(QStringLiteral("zel://127.0.0.1:%1").arg(proxy->port())));
        return QTest::qWaitFor([this] { return client.parameter("Level") != nullptr; }, 5000)
                && waitForConnections(server.net, 1)
                && QTest::qWaitFor(
                        [this] { return !connection()->subscribedIds().empty(); }, 5000);
    }
    NetServerConn *connection() const { return server.net.server()->connections().value(0); }

    NetHost server;
    NetHost client;
    std::unique_ptr<LinkProxy> proxy;
};

} // namespace

class tst_NetLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("zel.net.debug=false")); }
    void heartbeatNoticesADeadLink();
    void peersThatDoNotPing();
    void stalledStationCatchesUp();
    void reconnectAfterServerRestart_data();
    void reconnectAfterServerRestart();
    void reconnectLogsInAgain();
};

// Two stations of this version ping each other while idle; once the link is cut, both notice
// after three missed intervals of the test clock and close, and the client says that its server
// is lost.
void tst_NetLink::heartbeatNoticesADeadLink()
{
    TestClock clock;
    Stations stations;
    QVERIFY(stations.connect());
    NetServerConn *served = stations.connection();
    NetClient *client = stations.client.net.client();
    QVERIFY(client->sendsHeartbeat());
    QVERIFY(!served->sendsHeartbeat());

    // The client pings once it has sent nothing for a second; the server answers in kind.
    clock.advance(1);
    stations.client.net.checkLinks();
    QTRY_VERIFY(served->peerSendsHeartbeat());
    QVERIFY(served->sendsHeartbeat());
    clock.advance(1);
    stations.server.net.checkLinks();
    QTRY_VERIFY(client->peerSendsHeartbeat());

    // Ten seconds of pings keep the link.
    for (int i = 0; i < 10; ++i) {
        clock.advance(1);
        stations.client.net.checkLinks();
        stations.server.net.checkLinks();
        QTRY_COMPARE(served->lastHeard(), clock.seconds);
        QTRY_COMPARE(client->lastHeard(), clock.seconds);
    }
    QVERIFY(stations.client.net.connectedToHost());
    QCOMPARE(stations.server.net.server()->connections().size(), 1);

    // The link is cut: two seconds of silence are not yet three missed pings.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    stations.proxy->hold(true, true);
    clock.advance(2);
    stations.client.net.checkLinks();
    stations.server.net.checkLinks();
    QVERIFY(stations.client.net.connectedToHost());
    QVERIFY(!served->isClosed());

    const QString closing = QStringLiteral("^\\[net\\] nothing from 127\\.0\\.0\\.1:%1 for 3 s, "
                                           "closing the connection$");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(closing.arg(stations.proxy->port())));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(closing.arg("\\d+")));
    clock.advance(1);
    QTRY_VERIFY(!stations.client.net.connectedToHost());
    QVERIFY(waitForConnections(stations.server.net, 0));
    QCOMPARE(stations.client.net.plantState(), Net::PlantClosed);
}

// A peer that never pings is never closed for its silence and never pinged; one that pings once
// hears from the server as often, and is closed three intervals after its last line of any
// kind.
void tst_NetLink::peersThatDoNotPing()
{
    TestClock clock;
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    NetHost host;
    Net::setTestServerPort(0);
    host.net.startServer();
    Net::resetTestServerPort();
    RawPeer peer;
    QVERIFY(peer.connectTo(host.net.serverPort()));
    QVERIFY(waitForConnections(host.net, 1));
    NetServerConn *connection = host.net.server()->connections().first();

    for (int i = 0; i < 6; ++i) {
        clock.advance(10);
        host.net.checkLinks();
    }
    QVERIFY(!connection->isClosed());
    QCOMPARE(peer.repliesUntilIdentify(), QList<QJsonObject>());

    peer.send({{"@c", "ping"}});
    QTRY_VERIFY(connection->peerSendsHeartbeat());
    clock.advance(1);
    host.net.checkLinks();
    QCOMPARE(peer.next(), QJsonObject({{"@c", "ping"}}));

    // Any line counts: an "identify" two and a half seconds on keeps the link.
    clock.advance(1.5);
    peer.send({{"@c", "identify"}});
    QCOMPARE(peer.next().value("protocol_version"), QJsonValue(1));
    clock.advance(2.5);
    host.net.checkLinks();
    QVERIFY(!connection->isClosed());
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable("[net] nothing from " + connection->peerText()
                                    + " for 3 s, closing the connection"));
    clock.advance(0.5);
    host.net.checkLinks();
    QTRY_COMPARE(peer.socket.state(), QAbstractSocket::UnconnectedState);
}

// The server's link to a station stalls: once the server notices, the change sets of the stall
// wait as due ids; when the link is back the station gets the value the server has then and
// none of those it went through meanwhile.
void tst_NetLink::stalledStationCatchesUp()
{
    TestClock clock;
    Stations stations;
    QVERIFY(stations.connect());
    NetServerConn *served = stations.connection();
    Parameter *level = stations.server.parameter("Level");
    Parameter *mirrored = stations.client.parameter("Level");
    QTRY_COMPARE(mirrored->value(), QVariant(20.0));
    QList<double> seen;
    connect(mirrored, &Parameter::valueChanged, this,
            [&] { seen.append(mirrored->value().toDouble()); });

    stations.proxy->hold(true, false);
    // What the server sends before it notices still goes out, as far as the link holds it.
    int turn = 0;
    while (!served->isBehind() && turn < 100000) {
        level->assignValue(double(1000 + turn));
        QCoreApplication::processEvents();
        if (++turn % 50 == 0)
            stations.server.net.checkLinks();
    }
    QVERIFY(served->isBehind());
    // The stall proper: none of these reaches the station.
    for (int i = 0; i < 50; ++i) {
        level->assignValue(double(500000 + i));
        QCoreApplication::processEvents();
    }
    level->assignValue(999999.0);
    QCoreApplication::processEvents();
    QVERIFY(served->isBehind());

    stations.proxy->release();
    QTRY_COMPARE(mirrored->value(), QVariant(999999.0));
    QVERIFY(!served->isBehind());
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.last(), 999999.0);
    for (qsizetype i = 0; i + 1 < seen.size(); ++i)
        QVERIFY2(seen.at(i) < 500000, qPrintable(QString::number(seen.at(i))));
    // The link goes on as before.
    level->assignValue(7.0);
    QTRY_COMPARE(mirrored->value(), QVariant(7.0));
}

void tst_NetLink::reconnectAfterServerRestart_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::newRow("netReconnect on") << true;
    QTest::newRow("netReconnect off") << false;
}

// The server goes and comes back on its port. With the setting on the client tries again after
// 1, 2, 4 ... up to 30 s of the monotonic clock and mirrors the server again once it is back;
// with it off it waits for the person's reconnect().
void tst_NetLink::reconnectAfterServerRestart()
{
    QFETCH(bool, automatic);

    TestClock clock;
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    NetHost server;
    server.buildFixture();
    Net::setTestServerPort(0);
    auto resetPort = qScopeGuard([] { Net::resetTestServerPort(); });
    server.net.startServer();
    const quint16 port = server.net.serverPort();
    NetHost client;
    QSignalSpy loaded(&client, &NetHost::modelLoaded);
    QSignalSpy reconnected(&client.net, &Net::reconnected);
    QTest::ignoreMessage(QtInfoMsg, "[net] Connected to: 127.0.0.1");
    client.net.connectToHost(QUrl(QStringLiteral("zel://127.0.0.1:%1").arg(port)));
    QTRY_COMPARE(loaded.size(), 1);
    QVERIFY(!client.net.autoReconnect());
    client.net.setAutoReconnect(automatic);

    QTest::ignoreMessage(QtWarningMsg, "[remote-client] The remote host closed the connection");
    server.net.stopServer();
    QTRY_VERIFY(!client.net.connectedToHost());
    QCOMPARE(client.net.plantState(), Net::PlantClosed);
    QCOMPARE(client.net.reconnecting(), automatic);

    if (automatic) {
        const QString refused = QStringLiteral("[net] Connection failure: Connection refused");
        QList<double> waits;
        double last = clock.seconds;
        for (int attempt = 0; attempt < 7; ++attempt) {
            const double due = client.net.reconnectDue();
            QVERIFY(due > clock.seconds);
            waits.append(due - last);
            last = due;
            // Not a moment early.
            clock.advance(due - clock.seconds - 0.25);
            client.net.checkLinks();
            QCOMPARE(client.net.reconnectDue(), due);
            QTest::ignoreMessage(QtWarningMsg, qPrintable(refused));
            clock.advance(0.25);
            client.net.checkLinks();
            QTRY_VERIFY(client.net.reconnectDue() > due);
        }
        QCOMPARE(waits, QList<double>({1, 2, 4, 8, 16, 30, 30}));
        QCOMPARE(client.net.reconnectDue() - last, 30.0);
        QVERIFY(!client.net.connectedToHost());

        Net::setTestServerPort(port);
        server.net.startServer();
        QTest::ignoreMessage(QtInfoMsg, "[net] Connected to: 127.0.0.1");
        clock.advance(client.net.reconnectDue() - clock.seconds);
        client.net.checkLinks();
    } else {
        QCOMPARE(client.net.reconnectDue(), -1.0);
        for (int i = 0; i < 6; ++i) {
            clock.advance(10);
            client.net.checkLinks();
        }
        Net::setTestServerPort(port);
        server.net.startServer();
        client.net.checkLinks();
        QVERIFY(!client.net.connectedToHost());
        QTest::ignoreMessage(QtInfoMsg, "[net] Connected to: 127.0.0.1");
        QVERIFY(client.net.reconnect());
        QVERIFY(client.net.reconnecting());
    }
    QTRY_COMPARE(reconnected.size(), 1);
    QVERIFY(client.net.connectedToHost());
    QCOMPARE(client.net.plantState(), Net::PlantMirrored);
    QVERIFY(!client.net.reconnecting());
    QTRY_COMPARE(loaded.size(), 2);
    QVERIFY(waitForConnections(server.net, 1));

    // The user's own disconnect is no lost link: nothing is due after it.
    client.net.disconnectFromHost();
    QVERIFY(!client.net.reconnecting());
    QCOMPARE(client.net.reconnectDue(), -1.0);
}

// A station logged in on a server that goes and comes back logs in again as it was once the link
// stands again; after its own logout it comes back logged out.
void tst_NetLink::reconnectLogsInAgain()
{
    NetHost server;
    server.buildFixture();
    Net::setTestServerPort(0);
    auto resetPort = qScopeGuard([] { Net::resetTestServerPort(); });
    server.net.startServer();
    const quint16 port = server.net.serverPort();
    QList<QStringList> asked;
    connect(&server.net, &Net::stationLogin, this,
            [&asked](NetServerConn *conn, const QString &user, const QString &password,
                     const QString &provider) {
                asked.append({ user, password, provider });
                if (password == QLatin1String("pw-operator"))
                    conn->acceptLogin(user, QStringLiteral("operators"), {});
                else
                    conn->refuseLogin(QStringLiteral("Wrong user name or password."));
            });
    NetHost client;
    QSignalSpy loaded(&client, &NetHost::modelLoaded);
    QSignalSpy answers(&client.net, &Net::loginAnswered);
    QSignalSpy reconnected(&client.net, &Net::reconnected);
    client.net.connectToHost(QUrl(QStringLiteral("zel://127.0.0.1:%1").arg(port)));
    QTRY_COMPARE(loaded.size(), 1);
    QVERIFY(client.net.login(QStringLiteral("operator"), QStringLiteral("pw-operator"),
                             QStringLiteral("users")));
    QTRY_COMPARE(answers.size(), 1);
    QVERIFY(answers.last().first().toJsonObject().value(QStringLiteral("ok")).toBool());

    const auto restartAndReconnect = [&] {
        server.net.stopServer();
        QTRY_VERIFY(!client.net.connectedToHost());
        Net::setTestServerPort(port);
        server.net.startServer();
        QVERIFY(client.net.reconnect());
    };
    restartAndReconnect();
    QTRY_COMPARE(reconnected.size(), 1);
    QTRY_COMPARE(answers.size(), 2);
    QVERIFY(answers.last().first().toJsonObject().value(QStringLiteral("ok")).toBool());
    const QStringList again { QStringLiteral("operator"), QStringLiteral("pw-operator"),
                              QStringLiteral("users") };
    QCOMPARE(asked, QList<QStringList>({ again, again }));
    QVERIFY(waitForConnections(server.net, 1));
    QVERIFY(server.net.server()->connections().first()->loggedIn());

    // Logged out by the person: the next link stands without a login.
    QSignalSpy loggedOut(&client.net, &Net::loggedOutByServer);
    QVERIFY(client.net.logout());
    QTRY_COMPARE(loggedOut.size(), 1);
    restartAndReconnect();
    QTRY_COMPARE(reconnected.size(), 2);
    QTRY_COMPARE(loaded.size(), 3);
    QVERIFY(waitForConnections(server.net, 1));
    QCOMPARE(asked.size(), 2);
    QVERIFY(!server.net.server()->connections().first()->loggedIn());
    client.net.disconnectFromHost();
}

QTEST_GUILESS_MAIN(tst_NetLink)
#include "tst_net_link.moc"

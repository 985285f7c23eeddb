/*
 * Runs Net servers and clients against each other, and against raw sockets, to check how
 * connections start, end, are refused and are kept within limits. NetHost wraps a Net with a
 * model, while RawPeer and LongLinePeers write bytes to the server directly, so they can send what
 * a Net client would not. Server and test share one thread, so the server moves on only while a
 * test runs the event loop, which is why results are waited for. Expected log messages are
 * announced before the action that causes them. Tests that change the process-wide server port or
 * clock restore it through a scope guard.
 */
#include "../nettestsupport.h"

#include "../../support/netnamespace.h"
#include "nethost/nethost.h"

#include "zel/net/netallowlist.h"
#include "zel/net/netclient.h"
#include "zel/net/netlinereader.h"
#include "zel/net/netserver.h"
#include "zel/net/netserverconn.h"
#include "zel/serialize/timebase.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zel;
using ztest::NetHost;
using ztest::RawPeer;

namespace {

// What the long-line peers may add to the server's resident memory. The address sanitizer
// keeps freed blocks in quarantine and adds shadow memory, so its builds get more room; either
// bound is far below the 800 MiB the peers send.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 LongLineGrowthLimit = 400ll * 1000 * 1000;
#else
constexpr qint64 LongLineGrowthLimit = 50ll * 1000 * 1000;
#endif

// Role and property notifications of one Net, counted.
struct NetSpies
{
    // Counting starts at construction, so a test creates the spies after any setup whose signals
    // it does not want to count.
    explicit NetSpies(Net *net)
        : role(net, &Net::roleChanged)
        , serverRunning(net, &Net::serverRunningChanged)
        , connected(net, &Net::connectedToHostChanged)
    {
    }
    QSignalSpy role;
    QSignalSpy serverRunning;
    QSignalSpy connected;
};

// Waits until `net`'s server holds `count` connections.
bool waitForConnections(Net &net, int count)
{
    // The server pointer is tested on each poll because a Net without a running server may have
    // none. The count must match exactly, so waiting for 0 also shows that closed connections have
    // left the list.
    return QTest::qWaitFor(
            [&] { return net.server() && net.server()->connections().size() == count; }, 5000);
}

// A client NetHost connected to `server`, the connection established on both ends.
bool connectClient(NetHost &client, NetHost &server)
{
    // Counting from the present number lets the helper work with a server that already has peers.
    // The server must be running, since its pointer is used here without a test.
    const int before = int(server.net.server()->connections().size());
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[net\\] Connected to: "));
    client.net.connectToHost(QUrl("zel://127.0.0.1"));
    // The client can see the connection before the server has accepted it. Waiting for both ends
    // lets callers look at the server's list right away.
    return QTest::qWaitFor([&] { return client.net.connectedToHost(); }, 5000)
            && waitForConnections(server.net, before + 1);
}

// The resident memory of this process, from /proc/self/status; -1 when it cannot be read.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The line looks like "VmRSS:   12345 kB". Dropping the six characters of the label and
    // trimming leaves "12345 kB"; the first word times 1024 gives bytes.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Peers that each send one endless line, straight from one block through the kernel (so that
// this process holds nothing of what they send), as far as the server reads it.
class LongLinePeers
{
public:
    // `m_block` is 1 MiB of 'x' without a line feed. The peers share this one block, so sending
    // hundreds of mebibytes does not raise the memory that the test measures in its own process.
    LongLinePeers(int count, quint16 port)
        : m_block(1 << 20, 'x')
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < count; ++i) {
            // The socket does not block, because the server that has to accept it runs in this
            // same thread. The connection may therefore still be pending when send() is first
            // called, which that method allows for.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
            m_peers.push_back({fd, 0, true});
        }
    }
    // The object owns the descriptors. A peer that was cut off keeps its descriptor open until
    // here; `open` only records that sending to it has failed.
    ~LongLinePeers()
    {
        for (const Peer &peer : m_peers)
            ::close(peer.fd);
    }

    // Sends what the kernel takes, each peer up to `bytes` (the start of a message first);
    // false once every peer is cut off or done.
    bool send(qint64 bytes)
    {
        // Begins a JSON text value that is never closed. As no line feed follows either, the
        // server sees a single unfinished line however much is sent.
        static const QByteArray head = "{\"@c\":\"identify\",\"pad\":\"";
        bool more = false;
        for (Peer &peer : m_peers) {
            while (peer.open && peer.sent < bytes) {
                const QByteArray &block = peer.sent == 0 ? head : m_block;
                // Keeps the last piece from going past `bytes`. The head counts towards that total
                // like the rest.
                const qint64 size = qMin(qint64(block.size()), bytes - peer.sent);
                // Writing to a connection the server has closed would raise SIGPIPE and end the
                // test process. With MSG_NOSIGNAL the call fails with an error instead, and that
                // error marks the peer as cut off.
                const ssize_t written = ::send(peer.fd, block.constData(), size_t(size),
                                               MSG_NOSIGNAL);
                if (written < 0) {
                    // Not connected yet, or the kernel's buffer is full: later.
                    if (errno != EAGAIN && errno != ENOTCONN && errno != EINPROGRESS)
                        peer.open = false;
                    // Leaves this peer for the next call, so one full buffer does not hold up the
                    // others. The caller has to run the event loop in between, or the server never
                    // empties that buffer.
                    break;
                }
                peer.sent += written;
            }
            more = more || (peer.open && peer.sent < bytes);
        }
        return more;
    }
    // Counts the peers whose sending failed. A peer that got through its whole amount is still
    // open and is not counted, which is how a test notices a line that was never stopped.
    int cutOff() const
    {
        return int(std::count_if(m_peers.begin(), m_peers.end(),
                                 [](const Peer &peer) { return !peer.open; }));
    }

private:
    struct Peer
    {
        int fd;
        qint64 sent;
        bool open;
    };
    std::vector<Peer> m_peers;
    QByteArray m_block;
};

} // namespace

class tst_NetConnections : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot once, before the test functions. A slot ending in _data fills the
    // table for the function of the same name.
    void initTestCase();
    void serverRoles();
    void startServerTwiceReplacesIt();
    void listenFailure();
    void clientRoles();
    void connectToHostUrls_data();
    void connectToHostUrls();
    void serverGoneEndsClient();
    void closeFromOwnHandler();
    void allowList_data();
    void allowList();
    void refusedPeer();
    void listenAddresses_data();
    void listenAddresses();
    void lineReader_data();
    void lineReader();
    void messageCap_data();
    void messageCap();
    void peerDropsMidLine();
    void serverListensWhereReachable_data();
    void serverListensWhereReachable();
    void unreadPeerIsDropped();
    void logLinesPerPeerAndKind();
    void connectionLimits();
    void lineBoundBeforeLogin_data();
    void lineBoundBeforeLogin();
    void longLinesStayWithinTheBudget_data();
    void longLinesStayWithinTheBudget();
};

// The instance network's fixed port is this test's alone in a network namespace of its own.
void tst_NetConnections::initTestCase()
{
    ZTEST_REQUIRE_OWN_NETWORK();
}

void tst_NetConnections::serverRoles()
{
    NetHost host;
    NetSpies spies(&host.net);
    QCOMPARE(host.net.role(), Net::Standalone);
    QVERIFY(!host.net.serverRunning());

    // Setting the value it already has is silent, both here and with true further down. Setting
    // true while a server runs also leaves that server alone, unlike startServer(), which replaces
    // it.
    host.net.setServerRunning(false);
    QCOMPARE(spies.serverRunning.count(), 0);
    host.net.setServerRunning(true);
    QVERIFY(host.net.serverRunning());
    QCOMPARE(host.net.role(), Net::Server);
    QCOMPARE(spies.serverRunning.count(), 1);
    QCOMPARE(spies.role.count(), 1);
    host.net.setServerRunning(true);
    QCOMPARE(spies.serverRunning.count(), 1);

    // Writing the role changes nothing else.
    host.net.setRole(Net::Client);
    QVERIFY(host.net.serverRunning());
    QCOMPARE(spies.role.count(), 2);

    // Stopping puts the role back to Standalone even though it was overwritten with Client above.
    host.net.stopServer();
    QVERIFY(!host.net.serverRunning());
    QCOMPARE(host.net.role(), Net::Standalone);
    QCOMPARE(spies.serverRunning.count(), 2);
    host.net.stopServer();
    QCOMPARE(spies.serverRunning.count(), 2);
    // The port is free again at once.
    QTcpServer probe;
    // Listening on this port succeeds only if the stopped server has let go of it. Nothing has run
    // the event loop since the stop, so the release cannot wait for a later event.
    QVERIFY(probe.listen(QHostAddress::Any, NetServer::Port));
}

void tst_NetConnections::startServerTwiceReplacesIt()
{
    NetHost host;
    host.net.startServer();
    RawPeer peer;
    QVERIFY(peer.connectTo());
    QVERIFY(waitForConnections(host.net, 1));
    // The spies come after the first start, so the two notifications counted below belong to the
    // replacement: the old server stopping and the new one starting.
    NetSpies spies(&host.net);
    QList<Net::Role> roles;
    // A spy counts signals but does not keep the role, which the signal does not bring along here.
    // Reading it inside the handler records the passing Standalone state that would be gone once
    // startServer() returns.
    connect(&host.net, &Net::roleChanged, this, [&] { roles.append(host.net.role()); });

    host.net.startServer();
    QCOMPARE(spies.serverRunning.count(), 2);
    QCOMPARE(roles, QList<Net::Role>({Net::Standalone, Net::Server}));
    QVERIFY(host.net.server()->connections().isEmpty());
    // The old server's peers are dropped; the new server accepts.
    QTRY_COMPARE(peer.socket.state(), QAbstractSocket::UnconnectedState);
    // A fresh peer is needed, since the first one belonged to the replaced server and was
    // disconnected with it.
    RawPeer again;
    QVERIFY(again.connectTo());
    QVERIFY(waitForConnections(host.net, 1));
}

void tst_NetConnections::listenFailure()
{
    // Takes the port first, so the server's own attempt to listen has to fail.
    QTcpServer squatter;
    QVERIFY(squatter.listen(QHostAddress::Any, NetServer::Port));
    NetHost host;
    NetSpies spies(&host.net);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[net\\] listen failed: .+"));
    host.net.startServer();
    QVERIFY(!host.net.serverRunning());
    QCOMPARE(host.net.role(), Net::Standalone);
    // A failed start is no change: the server was not running before and is not running after, so
    // neither property announces anything.
    QCOMPARE(spies.serverRunning.count(), 0);
    QCOMPARE(spies.role.count(), 0);

    // Once the port is free the server starts.
    squatter.close();
    host.net.startServer();
    QVERIFY(host.net.serverRunning());
    QCOMPARE(host.net.role(), Net::Server);
}

void tst_NetConnections::clientRoles()
{
    NetHost server;
    server.buildFixture();
    server.net.startServer();
    // The client asks for the model as soon as it is connected, so this spy has to exist before
    // connectClient() or the request would be missed.
    QSignalSpy requests(&server.net, &Net::modelRequest);
    NetHost client;
    NetSpies spies(&client.net);
    QSignalSpy loaded(&client, &NetHost::modelLoaded);

    QVERIFY(connectClient(client, server));
    QCOMPARE(client.net.role(), Net::Client);
    QCOMPARE(spies.connected.count(), 1);
    QCOMPARE(spies.role.count(), 1);
    // The new client asked for the model and subscribed: the project arrives and mirrors.
    QTRY_COMPARE(loaded.count(), 1);
    QCOMPARE(requests.count(), 1);
    // Subscriptions arrive after the model has loaded, in messages of their own, so their number
    // is polled for rather than read once.
    QTRY_COMPARE(int(server.net.server()->connections().first()->subscribedIds().size()), 5);
    QTRY_COMPARE(client.parameter("Valve")->value(), QVariant("closed"));

    // Connecting again drops the old connection first (role Standalone on the way).
    QList<Net::Role> roles;
    connect(&client.net, &Net::roleChanged, this, [&] { roles.append(client.net.role()); });
    // This line comes from the server's side of the old connection, which notices that the client
    // has closed it.
    QTest::ignoreMessage(QtWarningMsg, "[remote-client] The remote host closed the connection");
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[net\\] Connected to: "));
    client.net.connectToHost(QUrl("zel://127.0.0.1"));
    // The old connection is dropped inside the call, while the new one needs the event loop to
    // come up. Right after the call Standalone is therefore the one role recorded.
    QCOMPARE(roles, QList<Net::Role>({Net::Standalone}));
    QTRY_VERIFY(client.net.connectedToHost());
    QCOMPARE(roles, QList<Net::Role>({Net::Standalone, Net::Client}));
    QTRY_COMPARE(int(server.net.server()->connections().size()), 1);
    // Connecting again loads the model again, so the count goes from 1 to 2.
    QTRY_COMPARE(loaded.count(), 2);

    // Disconnecting takes effect at once; the server drops its side as well.
    QTest::ignoreMessage(QtWarningMsg, "[remote-client] The remote host closed the connection");
    client.net.disconnectFromHost();
    QVERIFY(!client.net.connectedToHost());
    QCOMPARE(client.net.role(), Net::Standalone);
    QVERIFY(waitForConnections(server.net, 0));
    // Takes the count as it stands, so that a second disconnect can be shown to add nothing,
    // whatever number of changes came before.
    const int notified = int(spies.connected.count());
    client.net.disconnectFromHost();
    QCOMPARE(spies.connected.count(), notified);
    // The mirrored model stays.
    QVERIFY(client.parameter("Flow"));
}

// %1 in the address stands for the port the test's server was given. A row with ownPort false uses
// the same port after that server has closed, so that nothing answers there. An empty failure
// means the connection must succeed.
void tst_NetConnections::connectToHostUrls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("ownPort");
    QTest::addColumn<QString>("failure");

    QTest::newRow("port") << "zel://127.0.0.1:%1" << true << QString();
    QTest::newRow("ipv6-port") << "zel://[::1]:%1" << true << QString();
    // The scheme may be another one: host and port are what the connection is made from.
    QTest::newRow("other-scheme") << "tcp://127.0.0.1:%1" << true << QString();
    QTest::newRow("refused") << "zel://127.0.0.1:%1" << false << "Connection refused";
    // Without a scheme and "//" QUrl finds no host in the text, so the attempt ends at the name
    // lookup even though a server is listening.
    QTest::newRow("no-scheme") << "127.0.0.1:%1" << true << "Host not found";
}

void tst_NetConnections::connectToHostUrls()
{
    QFETCH(QString, url);
    QFETCH(bool, ownPort);
    QFETCH(QString, failure);

    QTcpServer server;
    // With no port given the system picks a free one, which serverPort() then tells.
    QVERIFY(server.listen(QHostAddress::Any));
    const quint16 port = server.serverPort();
    if (!ownPort)
        server.close();
    NetHost client;
    NetSpies spies(&client.net);
    if (failure.isEmpty()) {
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[net\\] Connected to: "));
        client.net.connectToHost(QUrl(url.arg(port)));
        QTRY_VERIFY(client.net.connectedToHost());
        // This plain QTcpServer never answers, so being connected means here that the TCP
        // connection stands, not that any message was exchanged.
        QVERIFY(server.hasPendingConnections());
    } else {
        QTest::ignoreMessage(QtWarningMsg, qPrintable("[net] Connection failure: " + failure));
        client.net.connectToHost(QUrl(url.arg(port)));
        // No connected signal comes on a failure, so the test watches the state of the socket that
        // the Net keeps as its child.
        QTRY_VERIFY(client.net.findChild<QTcpSocket *>()->state()
                    == QAbstractSocket::UnconnectedState);
        QCOMPARE(client.net.role(), Net::Standalone);
        QCOMPARE(spies.connected.count(), 0);
    }
}

void tst_NetConnections::serverGoneEndsClient()
{
    // The client is declared outside the inner block and so outlives the server. The checks after
    // the block show that the mirrored parameters do not depend on the server object.
    NetHost client;
    {
        NetHost server;
        server.buildFixture();
        server.net.startServer();
        QVERIFY(connectClient(client, server));
        QTRY_VERIFY(client.parameter("Flow"));
        QTest::ignoreMessage(QtWarningMsg, "[remote-client] The remote host closed the connection");
        server.net.stopServer();
        QTRY_VERIFY(!client.net.connectedToHost());
    }
    QCOMPARE(client.net.role(), Net::Standalone);
    QVERIFY(client.parameter("Flow"));
}

void tst_NetConnections::closeFromOwnHandler()
{
    // Handlers may end the connection their message came on, on either side.
    NetHost server;
    server.buildFixture();
    server.net.startServer();
    // Both objects live in one thread, so the slot runs directly inside the signal. The server is
    // stopped while it is still working on the line that caused the request.
    connect(&server.net, &Net::modelRequest, &server.net, &Net::stopServer);
    NetHost client;
    connect(&client.net, &Net::modelUpdate, &client.net, &Net::disconnectFromHost);
    RawPeer peer;
    QVERIFY(peer.connectTo());
    QVERIFY(waitForConnections(server.net, 1));
    // Both messages go out in one write, so the second may already be in the server's buffer when
    // the first one stops it. It must not be handled after that.
    peer.write("{\"@c\":\"model_req\"}\n{\"@c\":\"identify\"}\n");
    QTRY_COMPARE(peer.socket.state(), QAbstractSocket::UnconnectedState);
    QVERIFY(!server.net.serverRunning());
    // Nothing after the closing message was answered.
    QCOMPARE(peer.lines.size(), 0);

    server.net.startServer();
    // Left in place, this link would stop the server again on the client's own model request,
    // before any update could reach the client.
    disconnect(&server.net, &Net::modelRequest, &server.net, &Net::stopServer);
    QSignalSpy connected(&client.net, &Net::connectedToHostChanged);
    QTest::ignoreMessage(QtWarningMsg, "[remote-client] The remote host closed the connection");
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[net\\] Connected to: "));
    client.net.connectToHost(QUrl("zel://127.0.0.1"));
    // One change is for connecting and the other for the disconnect that the client's own update
    // handler makes.
    QTRY_COMPARE(connected.count(), 2);
    QVERIFY(!client.net.connectedToHost());
    // The model had been taken over before the handler ended the connection, so the parameter
    // exists.
    QVERIFY(client.parameter("Flow"));
    QVERIFY(waitForConnections(server.net, 0));
}

// A peer may appear with an IPv4 address or with the same address mapped into IPv6 as
// ::ffff:a.b.c.d. Rows of both forms make sure that an entry matches either way.
void tst_NetConnections::allowList_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("allowed");

    const QStringList defaults = NetAllowList::defaultEntries();
    QTest::newRow("default-v4-loopback") << defaults << "127.0.0.1" << true;
    QTest::newRow("default-v4-loopback-range") << defaults << "127.8.9.10" << true;
    QTest::newRow("default-v6-loopback") << defaults << "::1" << true;
    QTest::newRow("default-mapped-loopback") << defaults << "::ffff:127.0.0.1" << true;
    QTest::newRow("default-lan") << defaults << "192.0.2.20" << false;
    QTest::newRow("default-mapped-lan") << defaults << "::ffff:192.0.2.20" << false;
    QTest::newRow("default-v6-lan") << defaults << "fd00::5" << false;
    QTest::newRow("address") << QStringList {"192.0.2.20"} << "192.0.2.20" << true;
    QTest::newRow("address-other") << QStringList {"192.0.2.20"} << "192.0.2.21" << false;
    QTest::newRow("cidr") << QStringList {"198.51.100.0/24"} << "198.51.100.34" << true;
    QTest::newRow("cidr-mapped-peer") << QStringList {"198.51.100.0/24"} << "::ffff:198.51.100.1" << true;
    QTest::newRow("cidr-outside") << QStringList {"198.51.100.0/24"} << "198.51.101.1" << false;
    QTest::newRow("cidr-v6") << QStringList {"fd00::/8"} << "fd12::1" << true;
    QTest::newRow("mapped-range") << QStringList {"::ffff:198.51.100.0/120"} << "198.51.100.9" << true;
    QTest::newRow("spaces") << QStringList {" 192.0.2.1 "} << "192.0.2.1" << true;
    // An empty list admits nobody, not even this machine.
    QTest::newRow("empty-list") << QStringList {} << "127.0.0.1" << false;
    // A name is not an address, an IPv4 prefix has at most 32 bits, and x is no address at all.
    // The three entries are handed back as invalid and add nothing, so the list behaves like an
    // empty one.
    QTest::newRow("garbage-ignored") << QStringList {"localhost", "198.51.100.0/40", "x/8"}
                                     << "127.0.0.1" << false;
}

void tst_NetConnections::allowList()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, address);
    QFETCH(bool, allowed);

    QStringList invalid;
    const NetAllowList list(entries, &invalid);
    QCOMPARE(list.contains(QHostAddress(address)), allowed);
    if (QTest::currentDataTag() == QLatin1String("garbage-ignored"))
        QCOMPARE(invalid, entries);
    else
        QVERIFY(invalid.isEmpty());
}

// The server listens on the loopback addresses alone unless some entry reaches beyond them. One
// wider entry is enough to make it listen everywhere.
void tst_NetConnections::listenAddresses_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("loopbackOnly");

    QTest::newRow("default") << NetAllowList::defaultEntries() << true;
    QTest::newRow("one-v4-loopback") << QStringList {"127.0.0.1"} << true;
    QTest::newRow("v4-loopback-subrange") << QStringList {"127.5.0.0/16"} << true;
    QTest::newRow("mapped-loopback") << QStringList {"::ffff:127.0.0.1"} << true;
    // Nobody is admitted by an empty list, so there is no reason to listen beyond loopback.
    QTest::newRow("empty") << QStringList {} << true;
    // A /7 prefix leaves the last bit of the first byte open, so this range covers 126.x.x.x as
    // well as 127.x.x.x.
    QTest::newRow("wider-than-loopback") << QStringList {"127.0.0.0/7"} << false;
    QTest::newRow("lan-beside-loopback") << QStringList {"127.0.0.1", "192.0.2.20"} << false;
    QTest::newRow("v6-range-with-loopback") << QStringList {"::/0"} << false;
    QTest::newRow("v6-lan") << QStringList {"fd00::/8"} << false;
}

void tst_NetConnections::listenAddresses()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, loopbackOnly);

    const NetAllowList list(entries);
    QCOMPARE(list.isLoopbackOnly(), loopbackOnly);
    // The lists are compared in order: IPv4 loopback first, then IPv6.
    const QList<QHostAddress> expected = loopbackOnly
            ? QList<QHostAddress> {QHostAddress(QHostAddress::LocalHost),
                                   QHostAddress(QHostAddress::LocalHostIPv6)}
            : QList<QHostAddress> {QHostAddress(QHostAddress::Any)};
    QCOMPARE(list.listenAddresses(), expected);
}

void tst_NetConnections::refusedPeer()
{
    NetHost host;
    host.net.startServer();
    QTest::ignoreMessage(QtWarningMsg, "[net] allowedNetClients: not an address or range: lan");
    // The list is replaced while the server runs and counts for the peers that come afterwards.
    // The invalid entry draws a warning but stays in the list that allowedNetClients() returns.
    host.net.setAllowedNetClients({"198.51.100.0/24", "lan"});
    QCOMPARE(host.net.allowedNetClients(), QStringList({"198.51.100.0/24", "lan"}));

    RawPeer refused;
    QTest::ignoreMessage(QtWarningMsg, "[net] refused peer 127.0.0.1");
    // The system completes the TCP handshake before the server looks at the address, so connecting
    // succeeds even for a refused peer. The refusal shows as the close that follows.
    QVERIFY(refused.connectTo());
    QTRY_COMPARE(refused.socket.state(), QAbstractSocket::UnconnectedState);
    QVERIFY(host.net.server()->connections().isEmpty());
    QCOMPARE(refused.lines.size(), 0);

    // A refused peer that wrote before it was closed got nothing dispatched either. (Its
    // refusal is the second from that address within ten seconds: counted, not logged.)
    QSignalSpy requests(&host.net, &Net::modelRequest);
    RawPeer eager;
    QVERIFY(eager.connectTo());
    eager.write("{\"@c\":\"model_req\"}\n");
    QTRY_COMPARE(eager.socket.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(requests.count(), 0);

    host.net.setAllowedNetClients({"127.0.0.1"});
    RawPeer allowed;
    QVERIFY(allowed.connectTo());
    QVERIFY(waitForConnections(host.net, 1));
    allowed.send({{"@c", "identify"}});
    QCOMPARE(allowed.next().value("protocol_version"), QJsonValue(1));
}

void tst_NetConnections::lineReader_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<bool>("overflow");

    using L = QList<QByteArray>;
    QTest::newRow("one") << L {"abc\n"} << qint64(100) << L {"abc"} << false;
    QTest::newRow("two-in-one") << L {"a\nb\n"} << qint64(100) << L {"a", "b"} << false;
    QTest::newRow("split-three") << L {"ab", "cd", "e\n"} << qint64(100) << L {"abcde"} << false;
    QTest::newRow("rest-kept") << L {"a\nbc", "d\ne"} << qint64(100) << L {"a", "bcd"} << false;
    QTest::newRow("empty-lines") << L {"\n\n"} << qint64(100) << L {"", ""} << false;
    // The cap counts the line without its line feed: four bytes fit a cap of 4, even when the line
    // feed comes in a later chunk.
    QTest::newRow("cap-exact") << L {"abcd", "\n"} << qint64(4) << L {"abcd"} << false;
    // Five bytes are past the cap of 4 already, so the overflow is reported without waiting for a
    // line feed.
    QTest::newRow("cap-no-lf") << L {"abc", "de"} << qint64(4) << L {} << true;
    // Lines ahead of the long one are still delivered, so "ok" comes out before the overflow.
    QTest::newRow("cap-with-lf") << L {"ok\nabcde\n"} << qint64(4) << L {"ok"} << true;
}

void tst_NetConnections::lineReader()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(qint64, cap);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(bool, overflow);

    NetLineReader reader(cap);
    QList<QByteArray> read;
    bool overflowed = false;
    for (const QByteArray &chunk : chunks) {
        reader.append(chunk);
        QByteArray line;
        NetLineReader::Status status;
        // One chunk may complete several lines, so next() is called until it gives something else.
        // What is left over waits for the next chunk: after "a\nbc", the "bc" joins "d\n" to
        // become "bcd".
        while ((status = reader.next(&line)) == NetLineReader::Line)
            read.append(line);
        if (status == NetLineReader::Overflow) {
            overflowed = true;
            // The test feeds the reader nothing more once it has reported an overflow, as the
            // server closes such a connection.
            break;
        }
    }
    QCOMPARE(read, lines);
    QCOMPARE(overflowed, overflow);
}

void tst_NetConnections::messageCap_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closed");

    // The text around the padding takes 26 bytes, so this line has 1126 bytes and the short one
    // below 926, on either side of the cap of 1024.
    const QByteArray big = "{\"@c\":\"identify\",\"pad\":\"" + QByteArray(1100, 'x') + "\"}";
    QTest::newRow("past-cap-no-lf") << big << true;
    QTest::newRow("past-cap-with-lf") << big + '\n' << true;
    QTest::newRow("within-cap") << "{\"@c\":\"identify\",\"pad\":\"" + QByteArray(900, 'x') + "\"}\n"
                                << false;
}

void tst_NetConnections::messageCap()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closed);

    NetHost host;
    // This is lower than the 64 KiB that hold before a login, so the message cap is the bound that
    // takes effect for this peer.
    host.net.setMaxMessageSize(1024);
    host.net.startServer();
    RawPeer peer;
    QVERIFY(peer.connectTo());
    QVERIFY(waitForConnections(host.net, 1));
    if (closed) {
        // The text is fetched while the connection exists, since it is gone from the list by the
        // time the warning has been checked.
        const QString peerText = host.net.server()->connections().first()->peerText();
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable("[net] message longer than 1024 bytes, closing the "
                                        "connection to " + peerText));
        peer.write(bytes);
        QTRY_COMPARE(peer.socket.state(), QAbstractSocket::UnconnectedState);
        QVERIFY(waitForConnections(host.net, 0));
        QCOMPARE(peer.lines.size(), 0);
    } else {
        peer.write(bytes);
        QCOMPARE(peer.next().value("protocol_version"), QJsonValue(1));
    }
}

void tst_NetConnections::peerDropsMidLine()
{
    NetHost host;
    host.net.startServer();
    QSignalSpy requests(&host.net, &Net::modelRequest);
    RawPeer peer;
    QVERIFY(peer.connectTo());
    QVERIFY(waitForConnections(host.net, 1));
    QTest::ignoreMessage(QtWarningMsg, "[remote-client] The remote host closed the connection");
    // The second message lacks its closing brace and its line feed, so it is still waiting in the
    // reader when the peer leaves.
    peer.write("{\"@c\":\"identify\"}\n{\"@c\":\"model_req\"");
    // The answer shows that the server has read and handled the first line before the connection
    // is closed.
    QCOMPARE(peer.next().value("protocol_version"), QJsonValue(1));
    peer.socket.disconnectFromHost();
    QVERIFY(waitForConnections(host.net, 0));
    // Closing must throw the unfinished line away and not hand it on as a message.
    QCOMPARE(requests.count(), 0);
}

// These take a free port: nothing else on the machine may hold the instance port for them.
void tst_NetConnections::serverListensWhereReachable_data()
{
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<QList<QHostAddress>>("addresses");
    QTest::addColumn<QString>("peerAddress");
    QTest::addColumn<bool>("admitted");

    const QList<QHostAddress> loopback {QHostAddress(QHostAddress::LocalHost),
                                        QHostAddress(QHostAddress::LocalHostIPv6)};
    const QList<QHostAddress> any {QHostAddress(QHostAddress::Any)};
    QTest::newRow("default") << NetAllowList::defaultEntries() << loopback << "127.0.0.2" << true;
    // Where the server listens and whom it admits are separate decisions. It listens on loopback
    // as in the row above, but this peer's address is outside the /32 entry and is refused after
    // connecting.
    QTest::newRow("one-loopback-address")
            << QStringList {"127.0.0.1/32"} << loopback << "127.0.0.2" << false;
    QTest::newRow("lan") << QStringList {"127.0.0.1", "203.0.113.0/24"} << any << "127.0.0.1"
                         << true;
    QTest::newRow("lan-only") << QStringList {"203.0.113.0/24"} << any << "127.0.0.1" << false;
}

void tst_NetConnections::serverListensWhereReachable()
{
    QFETCH(QStringList, allowed);
    QFETCH(QList<QHostAddress>, addresses);
    QFETCH(QString, peerAddress);
    QFETCH(bool, admitted);

    // Port 0 lets the system choose a free port. The setting is static and would reach the tests
    // that follow, so the guard takes it back even when a check fails.
    Net::setTestServerPort(0);
    auto resetPort = qScopeGuard([] { Net::resetTestServerPort(); });
    NetHost host;
    QTemporaryDir tlsFolder;
    // The "lan" rows make the server use TLS, so its folder is pointed at a temporary one that is
    // removed at the end of the row.
    host.net.setTlsFolder(tlsFolder.path());
    host.net.setAllowedNetClients(allowed);
    host.net.startServer();
    QVERIFY(host.net.serverRunning());
    const quint16 port = host.net.serverPort();
    QVERIFY(port != 0 && port != NetServer::Port);
    QCOMPARE(host.net.server()->addresses(), addresses);

    // The allow-list still decides at accept: a peer from another loopback address.
    RawPeer peer;
    QVERIFY(peer.socket.bind(QHostAddress(peerAddress)));
    if (!admitted) {
        QTest::ignoreMessage(QtWarningMsg, qPrintable("[net] refused peer " + peerAddress));
    }
    QVERIFY(peer.connectTo(port, QHostAddress::LocalHost));
    if (admitted) {
        QVERIFY(waitForConnections(host.net, 1));
        // A server reachable from other machines takes TLS only: this plain peer is answered
        // with its one refusal line.
        const bool tls = !NetAllowList(allowed).isLoopbackOnly();
        QCOMPARE(host.net.server()->usesTls(), tls);
        if (tls) {
            QTest::ignoreMessage(QtWarningMsg, qPrintable("[net] refused peer " + peerAddress
                                                          + ": it speaks plain TCP, this server "
                                                            "takes TLS only"));
        }
        peer.send({{"@c", "identify"}});
        const QJsonObject answer = peer.next();
        if (tls)
            QCOMPARE(answer.value("@c"), QJsonValue("tls_required"));
        else
            QCOMPARE(answer.value("protocol_version"), QJsonValue(1));
    } else {
        QTRY_COMPARE(peer.socket.state(), QAbstractSocket::UnconnectedState);
        QVERIFY(host.net.server()->connections().isEmpty());
    }
}

// A peer that asks and asks but never reads is dropped once what waits for it passes the bound;
// a peer that reads is not.
void tst_NetConnections::unreadPeerIsDropped()
{
    Net::setTestServerPort(0);
    auto resetPort = qScopeGuard([] { Net::resetTestServerPort(); });
    NetHost host;
    host.buildFixture();
    // This is the 65536 that the warning below names.
    host.net.setMaxUnsentBytes(64 * 1024);
    host.net.startServer();
    const quint16 port = host.net.serverPort();

    QByteArray requests;
    // Each request has 19 bytes, about 111 KiB in total, and each one asks for the whole model.
    // The answers have to overfill the kernel's socket buffers first, since only what does not fit
    // there waits in the server.
    for (int i = 0; i < 6000; ++i)
        requests += "{\"@c\":\"model_req\"}\n";

    // Reads as it goes: every answer arrives.
    RawPeer reader;
    QVERIFY(reader.connectTo(port));
    QVERIFY(waitForConnections(host.net, 1));
    // 40 requests of 19 bytes each, cut exactly at the end of a line.
    reader.write(requests.left(40 * 19));
    for (int i = 0; i < 40; ++i)
        QVERIFY(reader.next().contains("data"));
    const qint64 modelBytes = reader.lines.first().size();
    reader.socket.disconnectFromHost();
    QVERIFY(waitForConnections(host.net, 0));

    QTcpSocket silent;
    // With a read buffer of one byte Qt stops taking data from the socket. The answers then back
    // up through the kernel into the server, as they would for a program that never reads.
    silent.setReadBufferSize(1);
    silent.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(silent.waitForConnected(5000));
    QVERIFY(waitForConnections(host.net, 1));
    // The text includes a port that differs from run to run, so it is read from the connection and
    // escaped for use in the pattern.
    const QString peerText = host.net.server()->connections().first()->peerText();
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[net\\] " + QRegularExpression::escape(peerText)
                                            + " does not read: \\d+ bytes unsent, past 65536 -"
                                              " closing the connection$"));
    silent.write(requests);
    silent.flush();
    QVERIFY(waitForConnections(host.net, 0));
    // The bound follows the model: twice the last model sent, when that is more.
    host.net.setMaxUnsentBytes(1);
    // The configured value of 1 is far smaller than a model, so twice the model size applies.
    // Without this a peer could be dropped for a single answer it had no time to read.
    QCOMPARE(host.net.unsentBytesLimit(), 2 * modelBytes);
}

// A peer that is refused or sends broken lines again and again draws one warning of each kind
// within ten seconds of the monotonic clock; the next one after that says how many were left
// out.
void tst_NetConnections::logLinesPerPeerAndKind()
{
    double seconds = 5000;
    // The clock reads `seconds` by reference. The guard is declared after that variable and so
    // runs before it goes away, which keeps the clock from reading a dead variable.
    TimeBase::setTestClock([&seconds] { return seconds; });
    const auto restore = qScopeGuard([] { TimeBase::resetTestClock(); });
    // A warning that was not announced with ignoreMessage() fails the test. This is what proves
    // that the repeated ones stay out of the log.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));

    NetHost host;
    host.net.startServer();
    RawPeer talker;
    QVERIFY(talker.connectTo());
    QVERIFY(waitForConnections(host.net, 1));
    QTest::ignoreMessage(QtWarningMsg, "[net] recv json error: illegal value");
    QTest::ignoreMessage(QtWarningMsg, "[net] received invalid command: x");
    QByteArray flood;
    // Makes 100 bad lines of two kinds in turn. Each kind is limited by itself, so exactly two
    // warnings are due.
    for (int i = 0; i < 50; ++i)
        flood += "garbage\n{\"@c\":\"x\"}\n";
    // Lines are answered in order, so the reply to the last one shows that the whole flood has
    // been handled.
    talker.write(flood + "{\"@c\":\"identify\"}\n");
    QCOMPARE(talker.next().value("protocol_version"), QJsonValue(1));

    // `talker` connected under the old list and stays connected, since the list is applied when a
    // peer is accepted. It is used again below.
    host.net.setAllowedNetClients({"198.51.100.0/24"});
    QTest::ignoreMessage(QtWarningMsg, "[net] refused peer 127.0.0.1");
    // The first of the five refusals is logged and the other four are counted, which gives the "4
    // more left out" below.
    for (int i = 0; i < 5; ++i) {
        RawPeer refused;
        QVERIFY(refused.connectTo());
        QTRY_COMPARE(refused.socket.state(), QAbstractSocket::UnconnectedState);
    }

    // Ten seconds on: one line of each kind again, with the count of those left out.
    seconds += 10;
    QTest::ignoreMessage(QtWarningMsg, "[net] refused peer 127.0.0.1 (4 more left out)");
    RawPeer late;
    QVERIFY(late.connectTo());
    QTRY_COMPARE(late.socket.state(), QAbstractSocket::UnconnectedState);
    // 50 garbage lines came in and one was logged, so 49 are reported as left out.
    QTest::ignoreMessage(QtWarningMsg, "[net] recv json error: illegal value (49 more left out)");
    talker.write("garbage\n{\"@c\":\"identify\"}\n");
    QCOMPARE(talker.next().value("protocol_version"), QJsonValue(1));
}

// A server keeps eight connections from one address and 64 in all: one more is closed at once
// with one warning (the refusals after it within ten seconds are counted, not logged), the
// connections already open go on, another address still gets in, and a closed connection makes
// room again.
void tst_NetConnections::connectionLimits()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    NetHost host;
    host.net.startServer();
    QCOMPARE(host.net.maxConnectionsPerPeer(), Net::DefaultMaxConnectionsPerPeer);
    QCOMPARE(host.net.maxConnections(), Net::DefaultMaxConnections);
    // Holds the peers for the length of the test, because a RawPeer that goes out of scope closes
    // its connection and would free a place.
    std::vector<std::unique_ptr<RawPeer>> open;
    // Binding to a given loopback address lets one process appear as several machines. A true
    // result means only that the TCP connection came up; the callers check separately that the
    // server kept it.
    const auto connectFrom = [&open](const QString &from) {
        auto peer = std::make_unique<RawPeer>();
        if (!peer->socket.bind(QHostAddress(from)) || !peer->connectTo())
            return false;
        open.push_back(std::move(peer));
        return true;
    };
    // Gives true when the server closes the connection, not when connecting fails: the handshake
    // succeeds even for a peer beyond the limit.
    const auto refusedFrom = [](const QString &from) {
        RawPeer peer;
        if (!peer.socket.bind(QHostAddress(from)) || !peer.connectTo())
            return false;
        return QTest::qWaitFor(
                [&peer] { return peer.socket.state() == QAbstractSocket::UnconnectedState; }, 5000);
    };

    for (int i = 0; i < 8; ++i)
        QVERIFY(connectFrom("127.0.0.1"));
    QVERIFY(waitForConnections(host.net, 8));
    QTest::ignoreMessage(QtWarningMsg,
                         "[net] refused peer 127.0.0.1: 8 connections from it already open");
    QVERIFY(refusedFrom("127.0.0.1"));
    // Refused like the one before it but without a second warning, which failOnWarning() would
    // turn into a failure.
    QVERIFY(refusedFrom("127.0.0.1"));
    QCOMPARE(host.net.server()->connections().size(), 8);
    for (const auto &peer : open) {
        peer->send({{"@c", "identify"}});
        QCOMPARE(peer->next().value("protocol_version"), QJsonValue(1));
    }
    QVERIFY(connectFrom("127.0.0.2"));
    QVERIFY(waitForConnections(host.net, 9));

    QTest::ignoreMessage(QtWarningMsg, "[remote-client] The remote host closed the connection");
    open.front()->socket.abort();
    // The server has to notice the closed connection first. Until it does it still counts eight
    // from this address and would refuse the next one.
    QVERIFY(waitForConnections(host.net, 8));
    QVERIFY(connectFrom("127.0.0.1"));
    QVERIFY(waitForConnections(host.net, 9));

    // The limit of all peers together holds for an address that has none open yet.
    host.net.setMaxConnections(9);
    QTest::ignoreMessage(QtWarningMsg, "[net] refused peer 127.0.0.3: 9 connections already open");
    QVERIFY(refusedFrom("127.0.0.3"));
    QCOMPARE(host.net.server()->connections().size(), 9);
}

// Before a login a line is bounded at 64 KiB; a login lifts the bound to the message cap, a
// logout puts it back.
void tst_NetConnections::lineBoundBeforeLogin_data()
{
    QTest::addColumn<int>("padding");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("taken");

    // The padding that makes the whole line exactly 64 KiB.
    const int exact = int(NetServerConn::PreLoginLineLimit) - 26;
    QTest::newRow("64-KiB-before-login") << exact << false << true;
    QTest::newRow("one-byte-more-before-login") << exact + 1 << false << false;
    QTest::newRow("1-MiB-logged-in") << (1 << 20) << true << true;
    QTest::newRow("1-MiB-before-login") << (1 << 20) << false << false;
}

void tst_NetConnections::lineBoundBeforeLogin()
{
    QFETCH(int, padding);
    QFETCH(bool, loggedIn);
    QFETCH(bool, taken);

    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    NetHost host;
    host.net.startServer();
    RawPeer peer;
    QVERIFY(peer.connectTo());
    QVERIFY(waitForConnections(host.net, 1));
    NetServerConn *connection = host.net.server()->connections().first();
    QVERIFY(!connection->loggedIn());
    QCOMPARE(connection->lineLimit(), NetServerConn::PreLoginLineLimit);
    // Sets the bound directly, without a login taking place, so the test needs no account or
    // password.
    connection->setLineBoundForLogin(loggedIn);
    QCOMPARE(connection->lineLimit(),
             loggedIn ? Net::DefaultMaxMessageSize : NetServerConn::PreLoginLineLimit);

    const QByteArray line = "{\"@c\":\"identify\",\"pad\":\"" + QByteArray(padding, 'x') + "\"}";
    // Guards the 26 used for the rows. If the text of the line changed, the exact-length row would
    // no longer sit on the limit.
    QCOMPARE(line.size(), padding + 26);
    if (taken) {
        peer.write(line + '\n');
        QCOMPARE(peer.next().value("protocol_version"), QJsonValue(1));
        return;
    }
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable("[net] message longer than 65536 bytes before login, closing "
                                    "the connection to " + connection->peerText()));
    // No line feed is sent, so the connection has to be closed on the length alone.
    peer.write(line);
    QTRY_COMPARE(peer.socket.state(), QAbstractSocket::UnconnectedState);
    QVERIFY(waitForConnections(host.net, 0));
    // What the closed connection had buffered must come off the total of all peers, or the shared
    // budget would shrink with each such peer.
    QCOMPARE(host.net.bufferedBytes(), 0);
}

// Peers that send endless lines cannot take the server's memory: before a login each is closed
// at 64 KiB; logged in, their unfinished lines together stay within the budget (16 MiB), the
// one that would pass it is closed. One warning each time, however many peers.
void tst_NetConnections::longLinesStayWithinTheBudget_data()
{
    QTest::addColumn<int>("peers");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("warning");

    // The patterns are anchored at both ends, and the port is left open because the system picks
    // it.
    const QString beforeLogin = QStringLiteral("^\\[net\\] message longer than 65536 bytes "
                                               "before login, closing the connection to "
                                               "127\\.0\\.0\\.1:\\d+$");
    const QString budget = QStringLiteral("^\\[net\\] unfinished messages of all peers past "
                                          "16777216 bytes, closing the connection to "
                                          "127\\.0\\.0\\.1:\\d+$");
    QTest::newRow("100-MiB-before-login") << 1 << (qint64(100) << 20) << false << beforeLogin;
    QTest::newRow("4x200-MiB-before-login") << 4 << (qint64(200) << 20) << false << beforeLogin;
    // Each peer sends far more than the 16 MiB budget, so even the last one left passes it alone,
    // and all four end up cut off.
    QTest::newRow("4x200-MiB-logged-in") << 4 << (qint64(200) << 20) << true << budget;
}

void tst_NetConnections::longLinesStayWithinTheBudget()
{
    QFETCH(int, peers);
    QFETCH(qint64, bytes);
    QFETCH(bool, loggedIn);
    QFETCH(QString, warning);

    Net::setTestServerPort(0);
    auto resetPort = qScopeGuard([] { Net::resetTestServerPort(); });
    NetHost host;
    host.net.startServer();
    QCOMPARE(host.net.maxBufferedBytes(), Net::DefaultMaxBufferedBytes);
    LongLinePeers senders(peers, host.net.serverPort());
    QVERIFY(waitForConnections(host.net, peers));
    // Nothing has been sent yet, so the new bound is in place before the first byte is counted.
    for (NetServerConn *connection : host.net.server()->connections())
        connection->setLineBoundForLogin(loggedIn);

    // One warning is announced and any other fails the test, so the four-peer rows also check that
    // the repeats are left out.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    // Measured after the connections are up, so what they cost by themselves is not counted as
    // growth.
    const qint64 before = residentBytes();
    QVERIFY(before > 0);
    qint64 peak = before;
    qint64 held = 0;
    QElapsedTimer guard;
    guard.start();
    // send() never blocks and the server reads only inside processEvents(), so the loop takes
    // turns between the two. The time limit keeps a server that stops reading from hanging the
    // test.
    while (senders.send(bytes) && guard.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Memory and buffered bytes are sampled in each round, because both may have fallen again
        // by the time the loop ends.
        peak = qMax(peak, residentBytes());
        held = qMax(held, host.net.bufferedBytes());
    }
    // Every peer was cut off before its line was through.
    QCOMPARE(senders.cutOff(), peers);
    QVERIFY(waitForConnections(host.net, 0));
    QCOMPARE(host.net.bufferedBytes(), 0);
    // The server's own count is compared with the budget, while the check below measures the
    // process itself and would also catch memory that the count leaves out.
    QVERIFY2(held <= Net::DefaultMaxBufferedBytes, qPrintable(QString::number(held)));
    qInfo("resident memory grew by %lld KiB at most", (peak - before) / 1024);
    QVERIFY2(peak - before < LongLineGrowthLimit, qPrintable(QString::number(peak - before)));
}

QTEST_GUILESS_MAIN(tst_NetConnections)
#include "tst_net_connections.moc"

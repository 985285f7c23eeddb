// The instance network: one change set for many parameters, a served instance whose
// parameters change at 10 Hz to one and to ten clients, a client's ABORT reaching the server
// beside a plain command's round trip, and the line reader on one very long message arriving in
// socket-sized pieces; a station's connect, and its connect and login, over plain TCP and TLS.

#include "app/core/accounts/loginprovider.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/net/net.h"
#include "zel/net/netclient.h"
#include "zel/net/netconnection.h"
#include "zel/net/netlinereader.h"
#include "zel/net/netserver.h"
#include "zel/net/netserverconn.h"
#include "zel/net/nettls.h"
#include "zel/serialize/jsonobjectregistry.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zel;

namespace {

// A serving connection over a loopback socket pair, subscribed to `count` parameters.
struct ChangeSetRig
{
    explicit ChangeSetRig(int count)
    {
        QLoggingCategory::setFilterRules(QStringLiteral("zel.net.debug=false"));
        listener.listen(QHostAddress::LocalHost);
        peer.connectToHost(QHostAddress::LocalHost, listener.serverPort());
        listener.waitForNewConnection(5000);
        peer.waitForConnected(5000);
        serverSide = listener.nextPendingConnection();
        connection = new NetConnection(serverSide, &net);
        for (int i = 0; i < count; ++i) {
            auto *parameter = new Parameter(&context);
            parameter->setName(QStringLiteral("P%1").arg(i));
            // Ids as a saved project gives them.
            registry.objectToId(parameter);
            parameters.emplace_back(parameter);
        }
        connection->recv({{QStringLiteral("@c"), QStringLiteral("subscribe")}});
        drain();
    }

    // Lets the queued bytes reach the peer and be read, so the buffers do not grow; returns
    // how many arrived.
    qint64 drain()
    {
        qint64 received = 0;
        while (serverSide->bytesToWrite() > 0) {
            serverSide->waitForBytesWritten(10);
            received += peer.readAll().size();
        }
        while (peer.waitForReadyRead(10))
            received += peer.readAll().size();
        return received;
    }

    NameRegistry names;
    JsonObjectRegistry registry {nullptr, &names};
    ObjectFactoryRegistry factories;
    PersistenceManager persistence;
    Net net {nullptr, &registry};
    Context context {nullptr, &names, &factories, nullptr, &persistence, &net};
    QTcpServer listener;
    QTcpSocket peer;
    QTcpSocket *serverSide = nullptr;
    NetConnection *connection = nullptr;
    std::vector<std::unique_ptr<Parameter>> parameters;
};

} // namespace

// Every parameter changes once; the next event-loop pass sends the turn's change set: marking,
// reading the states, writing the JSON and framing it. `bytes` is the message's size.
static void BM_ChangeSet(benchmark::State &state)
{
    ChangeSetRig rig(int(state.range(0)));
    double value = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        value += 1;
        for (const auto &parameter : rig.parameters) {
            parameter->setValueInternal(value, value);
            rig.connection->markChanged(parameter.get());
        }
        QCoreApplication::processEvents();
        state.PauseTiming();
        bytes = rig.drain();
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ChangeSet)->Arg(10000)->Unit(benchmark::kMillisecond);

namespace {

// A serving Net on a free loopback port with `count` named parameters, for peers to subscribe to.
// With `tls` it runs TLS, its certificate made in a folder of its own.
struct ServingNet
{
    explicit ServingNet(int count, bool tls = false)
    {
        QLoggingCategory::setFilterRules(QStringLiteral("zel.net.debug=false\nzel.net.info=false"));
        net.setTlsFolder(tlsFolder.path());
        net.setTlsOnLoopback(tls);
        Net::setTestServerPort(0);
        // The stations of a run all connect from 127.0.0.1.
        net.setMaxConnectionsPerPeer(Net::DefaultMaxConnections);
        net.startServer();
        Net::resetTestServerPort();
        for (int i = 0; i < count; ++i) {
            auto *parameter = new Parameter(&context);
            parameter->setName(QStringLiteral("P%1").arg(i));
            registry.objectToId(parameter);
            parameters.emplace_back(parameter);
        }
    }

    QTemporaryDir tlsFolder;
    NameRegistry names;
    JsonObjectRegistry registry {nullptr, &names};
    ObjectFactoryRegistry factories;
    PersistenceManager persistence;
    Net net {nullptr, &registry};
    Context context {nullptr, &names, &factories, nullptr, &persistence, &net};
    std::vector<std::unique_ptr<Parameter>> parameters;
};

// A ServingNet with `clients` raw peers, each subscribed to all of its parameters; with `tls`
// the server and its peers speak TLS.
struct ServedRig : ServingNet
{
    ServedRig(int count, int clients, bool tls = false) : ServingNet(count, tls)
    {
        for (int i = 0; i < clients; ++i) {
            std::unique_ptr<QTcpSocket> peer;
            if (tls) {
                auto ssl = std::make_unique<QSslSocket>();
                ssl->setPeerVerifyMode(QSslSocket::QueryPeer);
                ssl->connectToHostEncrypted(QStringLiteral("127.0.0.1"), net.serverPort());
                while (!ssl->isEncrypted())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                peer = std::move(ssl);
            } else {
                peer = std::make_unique<QTcpSocket>();
                peer->connectToHost(QHostAddress::LocalHost, net.serverPort());
                peer->waitForConnected(5000);
            }
            peer->write("{\"@c\":\"subscribe\"}\n");
            peer->flush();
            peers.push_back(std::move(peer));
        }
        while (net.server()->connections().size() < clients)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        drain();
    }

    // Lets every queued byte reach the peers; returns how many arrived.
    qint64 drain()
    {
        qint64 received = 0;
        for (;;) {
            QCoreApplication::processEvents();
            bool pending = false;
            for (NetServerConn *connection : net.server()->connections())
                pending = pending || connection->socket()->bytesToWrite() > 0;
            qint64 now = 0;
            for (const auto &peer : peers) {
                peer->waitForReadyRead(pending ? 5 : 1);
                now += peer->readAll().size();
            }
            received += now;
            if (!pending && now == 0)
                return received;
        }
    }

    std::vector<std::unique_ptr<QTcpSocket>> peers;
};

} // namespace

// One 10 Hz tick of a served instance: each of range(0) parameters takes a new value, the
// turn's change set goes to each of range(1) clients and they read it. Items are changes
// delivered (parameters times clients); `bytes_per_change` is what one change costs on the wire.
static void BM_ServedChanges(benchmark::State &state)
{
    ServedRig rig(int(state.range(0)), int(state.range(1)));
    double value = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        value += 1;
        for (const auto &parameter : rig.parameters)
            parameter->setValueInternal(value, value);
        bytes += rig.drain();
    }
    const double changes = double(state.iterations()) * double(rig.parameters.size())
            * double(rig.peers.size());
    state.SetItemsProcessed(int64_t(changes));
    state.counters["bytes_per_change"] = changes > 0 ? double(bytes) / changes : 0.0;
}
BENCHMARK(BM_ServedChanges)->Args({1000, 1})->Args({1000, 10})->Unit(benchmark::kMillisecond);

// The server's side alone of one tick: range(0) parameters change and the turn's change sets go
// to range(1) clients (states encoded, framed, written and handed to the kernel: over TLS the
// records are written by a later pass, which the timing holds too); the peers' reads are left
// out of the timing. Items are changes (parameters, not parameters times clients), so the
// time per item is the server's CPU per change.
static void serverTurn(benchmark::State &state, bool tls)
{
    ServedRig rig(int(state.range(0)), int(state.range(1)), tls);
    double value = 0;
    const auto unsent = [&rig] {
        for (NetServerConn *connection : rig.net.server()->connections()) {
            if (connection->socket()->bytesToWrite() > 0)
                return true;
        }
        return false;
    };
    for (auto _ : state) {
        value += 1;
        for (const auto &parameter : rig.parameters)
            parameter->setValueInternal(value, value);
        QCoreApplication::processEvents();
        while (unsent())
            QCoreApplication::processEvents();
        state.PauseTiming();
        rig.drain();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(rig.parameters.size()));
}

static void BM_ServerTurn(benchmark::State &state)
{
    serverTurn(state, false);
}
BENCHMARK(BM_ServerTurn)->Args({1000, 1})->Args({1000, 10})->Unit(benchmark::kMicrosecond);

// BM_ServerTurn over TLS: the same turn, its lines encrypted for each client (the peers decrypt
// outside the timing).
static void BM_ServerTurnTls(benchmark::State &state)
{
    serverTurn(state, true);
}
BENCHMARK(BM_ServerTurnTls)->Args({1000, 1})->Args({1000, 10})->Unit(benchmark::kMicrosecond);

namespace {

// A ServingNet as in ServedRig, but its `clients` peers are plain blocking sockets that a
// thread of their own reads, as clients elsewhere would: nothing of theirs runs on the server's
// thread or touches its caches. The thread counts the lines that arrive.
struct ApartRig : ServingNet
{
    ApartRig(int count, int clients) : ServingNet(count)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(net.serverPort());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        static const char subscribe[] = "{\"@c\":\"subscribe\"}\n";
        for (int i = 0; i < clients; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
                || ::send(fd, subscribe, sizeof subscribe - 1, MSG_NOSIGNAL) != sizeof subscribe - 1)
                qFatal("peer could not subscribe");
            fds.push_back(fd);
        }
        reader = std::thread([this] { read(); });
        while (net.server()->connections().size() < clients)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // One line each: the subscribe's set.
        waitForLines(clients);
    }

    ~ApartRig()
    {
        stop = true;
        reader.join();
        for (int fd : fds)
            ::close(fd);
    }

    // Runs the server's passes (a line the kernel did not take whole goes out from Qt's buffer)
    // until `total` lines have arrived since the start.
    void waitForLines(qint64 total)
    {
        while (lines.load(std::memory_order_acquire) < total)
            QCoreApplication::processEvents();
    }

    void read()
    {
        std::vector<pollfd> polled;
        for (int fd : fds)
            polled.push_back({fd, POLLIN, 0});
        std::vector<char> buffer(64 * 1024);
        while (!stop) {
            if (::poll(polled.data(), nfds_t(polled.size()), 10) <= 0)
                continue;
            for (const pollfd &entry : polled) {
                if (!(entry.revents & POLLIN))
                    continue;
                const ssize_t n = ::recv(entry.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (n > 0)
                    lines += std::count(buffer.data(), buffer.data() + n, '\n');
            }
        }
    }

    std::vector<int> fds;
    std::atomic<qint64> lines {0};
    std::atomic<bool> stop {false};
    std::thread reader;
};

} // namespace

// BM_ServerTurn with the peers apart (ApartRig): the server's thread only marks the changes
// and sends the turn's sets. Items are changes.
static void BM_ServerTurnPeersApart(benchmark::State &state)
{
    const int clients = int(state.range(1));
    ApartRig rig(int(state.range(0)), clients);
    double value = 0;
    qint64 lines = clients;
    qint64 buffered = 0;
    for (auto _ : state) {
        value += 1;
        for (const auto &parameter : rig.parameters)
            parameter->setValueInternal(value, value);
        QCoreApplication::processEvents();
        state.PauseTiming();
        for (NetServerConn *connection : rig.net.server()->connections())
            buffered += connection->socket()->bytesToWrite();
        lines += clients;
        rig.waitForLines(lines);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(rig.parameters.size()));
    // Bytes a turn left in Qt's buffers for later passes, per client: the kernel took the rest
    // within the timing.
    state.counters["left_per_client"] = double(buffered) / double(state.iterations()) / clients;
}
BENCHMARK(BM_ServerTurnPeersApart)->Args({1000, 1})->Args({1000, 10})->Unit(benchmark::kMicrosecond);

// The marking half of BM_ServerTurn: the changes alone, the turn that sends them left out of the
// timing. Items are changes.
static void BM_ServerMarks(benchmark::State &state)
{
    ServedRig rig(int(state.range(0)), int(state.range(1)));
    double value = 0;
    for (auto _ : state) {
        value += 1;
        for (const auto &parameter : rig.parameters)
            parameter->setValueInternal(value, value);
        state.PauseTiming();
        QCoreApplication::processEvents();
        rig.drain();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(rig.parameters.size()));
}
BENCHMARK(BM_ServerMarks)->Args({1000, 1})->Args({1000, 10})->Unit(benchmark::kMicrosecond);

// Anchor for the sending half of BM_ServerTurn: an event-loop pass of the served instance with
// range(0) subscribed clients that runs one posted call, which writes the same ready line of
// range(1) bytes to each server-side socket with one plain send() each, as a turn's change set
// goes out; the peers read outside the timing. What the turn's pass and its kernel sends cost at
// the least, with nothing of ours in it.
static void BM_PostedLineWrites(benchmark::State &state)
{
    ServedRig rig(1000, int(state.range(0)));
    QByteArray line = "{\"@c\":\"update\",\"data\":[" + QByteArray(state.range(1) - 26, '1') + "]}\n";
    std::vector<int> fds;
    for (NetServerConn *connection : rig.net.server()->connections())
        fds.push_back(int(connection->socket()->socketDescriptor()));
    QObject target;
    for (auto _ : state) {
        QMetaObject::invokeMethod(
                &target,
                [&] {
                    for (int fd : fds)
                        benchmark::DoNotOptimize(::send(fd, line.constData(), size_t(line.size()),
                                                        MSG_NOSIGNAL | MSG_DONTWAIT));
                },
                Qt::QueuedConnection);
        QCoreApplication::processEvents();
        state.PauseTiming();
        rig.drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PostedLineWrites)->Args({1, 27000})->Args({10, 27000})->Unit(benchmark::kMicrosecond);

// One parameter changes per event-loop turn, one client: the cost of a turn that carries a
// single change. The peer reads every thousand turns, outside the timing.
static void oneChangePerTurn(benchmark::State &state, bool tls)
{
    ServedRig rig(1000, 1, tls);
    double value = 0;
    int turn = 0;
    Parameter *parameter = rig.parameters.front().get();
    for (auto _ : state) {
        value += 1;
        parameter->setValueInternal(value, value);
        QCoreApplication::processEvents();
        if (++turn % 1000 == 0) {
            state.PauseTiming();
            rig.drain();
            state.ResumeTiming();
        }
    }
}
static void BM_OneChangePerTurn(benchmark::State &state)
{
    oneChangePerTurn(state, false);
}
BENCHMARK(BM_OneChangePerTurn)->Unit(benchmark::kMicrosecond);

// The same over TLS: the one-change line encrypted, and its record handed on from Qt's buffer
// in the turn.
static void BM_OneChangePerTurnTls(benchmark::State &state)
{
    oneChangePerTurn(state, true);
}
BENCHMARK(BM_OneChangePerTurnTls)->Unit(benchmark::kMicrosecond);

// Anchor for a turn: an event-loop pass with nothing to do.
static void BM_EmptyTurn(benchmark::State &state)
{
    ServedRig rig(1000, 1);
    for (auto _ : state)
        QCoreApplication::processEvents();
}
BENCHMARK(BM_EmptyTurn)->Unit(benchmark::kMicrosecond);

// The same with range(0) subscribed clients: the pass over their sockets and the peers' sockets,
// all in this thread, with nothing to do.
static void BM_EmptyServedTurn(benchmark::State &state)
{
    ServedRig rig(1000, int(state.range(0)));
    for (auto _ : state)
        QCoreApplication::processEvents();
}
BENCHMARK(BM_EmptyServedTurn)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

// Anchor for a turn that sends: an event-loop pass that posts one call to itself (as a change
// schedules its set) and in it hands one "update" line of a single change to the kernel, a
// plain write() on a loopback TCP socket; the peer reads every thousand turns, outside the
// timing. What the one-change turn costs at the least.
static void BM_PostedWriteTurn(benchmark::State &state)
{
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost);
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    listener.waitForNewConnection(5000);
    QTcpSocket *server = listener.nextPendingConnection();
    peer.waitForConnected(5000);
    const int fd = int(server->socketDescriptor());
    const QByteArray line = "{\"@c\":\"update\",\"data\":[{\"@id\":1,\"t\":1766150000.123,\"v\":1}]}\n";
    QObject target;
    int turn = 0;
    for (auto _ : state) {
        QMetaObject::invokeMethod(
                &target, [&] { benchmark::DoNotOptimize(::write(fd, line.constData(), size_t(line.size()))); },
                Qt::QueuedConnection);
        QCoreApplication::processEvents();
        if (++turn % 1000 == 0) {
            state.PauseTiming();
            while (peer.bytesAvailable() < qint64(line.size()) * 1000 && peer.waitForReadyRead(100)) { }
            peer.readAll();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_PostedWriteTurn)->Unit(benchmark::kMicrosecond);

namespace {

// A serving Net and a client Net of one process on a loopback port, as two instances are: each
// with a registry of its own.
struct ClientServerRig
{
    ClientServerRig()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("zel.net.debug=false\nzel.net.info=false"));
        Net::setTestServerPort(0);
        server.startServer();
        client.connectToHost(QUrl(QStringLiteral("zel://127.0.0.1:%1").arg(server.serverPort())));
        while (!client.connectedToHost() || server.server()->connections().isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QObject::connect(&server, &Net::plantCommand, &server,
                         [this](NetConnection *, const QString &, const QJsonObject &) {
                             serverCalled = true;
                         });
        QObject::connect(&client, &Net::plantCommandTaken, &client, [this] { taken = true; });
        QObject::connect(client.client()->socket(), &QTcpSocket::readyRead, &client,
                         [this] { clientRead = true; });
        // The project and the first states the client asked for on connecting.
        settle();
    }
    ~ClientServerRig() { Net::resetTestServerPort(); }

    void settle()
    {
        for (int i = 0; i < 100; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    static void waitFor(const bool &flag)
    {
        while (!flag)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    NameRegistry serverNames;
    JsonObjectRegistry serverRegistry {nullptr, &serverNames};
    Net server {nullptr, &serverRegistry};
    NameRegistry clientNames;
    JsonObjectRegistry clientRegistry {nullptr, &clientNames};
    Net client {nullptr, &clientRegistry};
    bool serverCalled = false;
    bool taken = false;
    bool clientRead = false;
};

} // namespace

// ABORT pressed on a client: from the client's send to the server's handler that runs its
// abort (one way over loopback and the server's read turn). The answer's round trip is drained
// outside the timing.
static void BM_ClientAbortToServerCall(benchmark::State &state)
{
    ClientServerRig rig;
    for (auto _ : state) {
        rig.serverCalled = false;
        rig.taken = false;
        rig.client.sendPlantCommand(QStringLiteral("abort"), QStringLiteral("User pressed F8"));
        ClientServerRig::waitFor(rig.serverCalled);
        state.PauseTiming();
        ClientServerRig::waitFor(rig.taken);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClientAbortToServerCall)->Unit(benchmark::kMicrosecond);

// Anchor: a plain command's round trip, "poll" of no ids from the client until the server's
// "update" reaches the client's socket.
static void BM_PlainCommandRoundTrip(benchmark::State &state)
{
    ClientServerRig rig;
    NetConnection *connection = rig.client.client();
    for (auto _ : state) {
        rig.clientRead = false;
        connection->sendCommand(NetCommand::Poll, {{QStringLiteral("ids"), QJsonArray()}});
        ClientServerRig::waitFor(rig.clientRead);
    }
}
BENCHMARK(BM_PlainCommandRoundTrip)->Unit(benchmark::kMicrosecond);

namespace {

// A serving Net and a station's client Net of one process on a loopback port, over plain TCP or
// with TLS (the station holds the server's fingerprint, accepted before).
struct StationRig
{
    explicit StationRig(bool tls)
    {
        QLoggingCategory::setFilterRules(QStringLiteral("zel.net.debug=false\nzel.net.info=false\n"
                                                        "zel.net.warning=false"));
        server.setTlsFolder(serverFolder.path());
        server.setTlsOnLoopback(tls);
        Net::setTestServerPort(0);
        server.startServer();
        Net::resetTestServerPort();
        client.setTlsFolder(stationFolder.path());
        client.setTlsOnLoopback(tls);
        const QString name = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
        if (tls) {
            QString problem;
            NetTls::rememberFingerprint(NetTls::knownServersPath(stationFolder.path()), name,
                                        server.serverFingerprint(), &problem);
        }
        url = QUrl(QStringLiteral("zel://") + name);
    }

    void connect()
    {
        client.connectToHost(url);
        while (!client.connectedToHost() || server.server()->connections().isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    void disconnect()
    {
        client.disconnectFromHost();
        while (!server.server()->connections().isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    QTemporaryDir serverFolder;
    QTemporaryDir stationFolder;
    NameRegistry serverNames;
    JsonObjectRegistry serverRegistry {nullptr, &serverNames};
    Net server {nullptr, &serverRegistry};
    NameRegistry clientNames;
    JsonObjectRegistry clientRegistry {nullptr, &clientNames};
    Net client {nullptr, &clientRegistry};
    QUrl url;
};

} // namespace

// A station connects: from connectToHost until the client Net is connected and the server holds
// the connection, over plain TCP (tls:0) or with the TLS handshake and the fingerprint check of
// a certificate accepted before (tls:1). Two Nets of one process on a loopback port; the
// disconnection is outside the timing.
static void BM_StationConnect(benchmark::State &state)
{
    StationRig rig(state.range(0) != 0);
    for (auto _ : state) {
        rig.connect();
        state.PauseTiming();
        rig.disconnect();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StationConnect)->ArgName("tls")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What a station pays to start work: BM_StationConnect and then its login, until the server's
// "login_result" has reached the station. The server checks the password against a bcrypt hash
// of the installation's cost (12 unless set), as its login providers do.
static void BM_StationConnectLogin(benchmark::State &state)
{
    StationRig rig(state.range(0) != 0);
    const QString password = QStringLiteral("correct horse");
    const QByteArray hash = LoginProvider::hashPassword(password);
    QObject::connect(&rig.server, &Net::stationLogin, &rig.server,
                     [&hash](NetServerConn *conn, const QString &user, const QString &given,
                             const QString &) {
                         if (LoginProvider::checkPassword(given, hash))
                             conn->acceptLogin(user, QStringLiteral("operators"), {});
                         else
                             conn->refuseLogin(QStringLiteral("Wrong user name or password."));
                     });
    bool answered = false;
    bool taken = false;
    QObject::connect(&rig.client, &Net::loginAnswered, &rig.client,
                     [&](const QJsonObject &answer) {
                         answered = true;
                         taken = answer.value(QStringLiteral("ok")).toBool();
                     });
    for (auto _ : state) {
        answered = false;
        rig.connect();
        rig.client.login(QStringLiteral("operator"), password);
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        state.PauseTiming();
        if (!taken)
            state.SkipWithError("login refused");
        rig.disconnect();
        state.ResumeTiming();
    }
    state.counters["hash_cost"] = LoginProvider::hashCost();
}
BENCHMARK(BM_StationConnectLogin)->ArgName("tls")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One message of range(0) MB arriving in 64 KiB reads.
static void BM_LineReader(benchmark::State &state)
{
    const qsizetype size = qsizetype(state.range(0)) * 1000 * 1000;
    const QByteArray message = "{\"data\":\"" + QByteArray(size - 12, 'x') + "\"}\n";
    constexpr qsizetype Chunk = 64 * 1024;
    for (auto _ : state) {
        NetLineReader reader;
        QByteArray line;
        for (qsizetype offset = 0; offset < message.size(); offset += Chunk) {
            reader.append(message.constData() + offset, qMin(Chunk, message.size() - offset));
            while (reader.next(&line) == NetLineReader::Line)
                benchmark::DoNotOptimize(line.size());
        }
        if (line.size() != message.size() - 1)
            state.SkipWithError("line not found");
    }
    state.SetBytesProcessed(state.iterations() * message.size());
}
BENCHMARK(BM_LineReader)->Arg(10)->Arg(20)->Arg(30)->Arg(50)->Unit(benchmark::kMillisecond);

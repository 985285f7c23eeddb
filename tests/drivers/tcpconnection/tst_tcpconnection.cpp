#include "scriptedpeer/scriptedpeer.h"
#include "zel/drivers/net/tcpconnection.h"
#include "zel/platform/descriptors.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest/QtTest>

#include <memory>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using zel::TcpConnection;

namespace {

// Collects the lines of the category "zel" of one type (by default the info lines: connection
// outcomes) while it lives; everything else is kept quiet.
class ZelLog
{
public:
    explicit ZelLog(QtMsgType type = QtInfoMsg)
    {
        s_type = type;
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(handler);
    }
    ~ZelLog()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    int count(const QString &line) const { return int(m_lines.count(line)); }
    QStringList lines() const { return m_lines; }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (s_lines && type == s_type && qstrcmp(context.category, "zel") == 0)
            s_lines->append(text);
    }

    static inline QtMsgType s_type = QtInfoMsg;
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

QTcpSocket *socketOf(TcpConnection &connection)
{
    return connection.findChild<QTcpSocket *>();
}

QTimer *connectTimerOf(TcpConnection &connection)
{
    return connection.findChild<QTimer *>();
}

// A loopback port on which nothing listens and that nobody else can take meanwhile: a socket
// bound to it that does not listen, so the kernel refuses every attempt. listen() makes it the
// peer that comes up later, on the same port.
class RefusingPort
{
public:
    RefusingPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~RefusingPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;

    quint16 port() const { return m_port; }

    // Starts listening and hands the socket to `server`.
    bool listen(QTcpServer &server)
    {
        if (m_fd < 0 || ::listen(m_fd, 8) != 0 || !server.setSocketDescriptor(m_fd))
            return false;
        m_fd = -1;
        return true;
    }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// The next attempt (or the watchdog of a hanging one) waits for one second; the tests check that
// it is armed for that second and end the wait at once instead of letting it pass.
bool retryArmedForASecond(TcpConnection &connection)
{
    QTimer *timer = connectTimerOf(connection);
    return timer->isActive() && timer->isSingleShot() && timer->interval() == 1000;
}

void endRetryWait(TcpConnection &connection)
{
    connectTimerOf(connection)->start(0);
}

void settle(int passes = 5)
{
    for (int i = 0; i < passes; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class tst_TcpConnection : public QObject
{
    Q_OBJECT

private slots:
    void defaultsAndJson();
    void neverAttemptsWithoutPeer_data();
    void neverAttemptsWithoutPeer();
    void connectsAndCarriesBytes();
    void refusedPeerIsRetried();
    void peerChangeDropsTheLink_data();
    void peerChangeDropsTheLink();
    void fromJsonKeepsLiveLink();
    void lostLinkIsRestored();
    void hangingAttemptIsRestarted();
    void qmlComponentConnectsAtOnce();
    void bytesKeepTheirOrderPastTheSocketBuffer();
    void burstArrivesWholeAndKeptBatchesStay();
    void attachedReceiverHearsFirstAndWhole_data();
    void attachedReceiverHearsFirstAndWhole();
    void joiningDuringABatchHearsOnlyLaterOnes_data();
    void joiningDuringABatchHearsOnlyLaterOnes();
    void endOfStreamFollowsTheLastBytes_data();
    void endOfStreamFollowsTheLastBytes();
    void linksWaitWhileDescriptorsRunShort();
};

void tst_TcpConnection::defaultsAndJson()
{
    TcpConnection connection;
    QCOMPARE(connection.host(), QString());
    QCOMPARE(connection.port(), 502);
    QVERIFY(!connection.connected());

    zel::ObjectFactoryRegistry factories;
    zel::JsonContext context(&factories);
    connection.setHost(QStringLiteral("10.1.2.3"));
    connection.setPort(5020);
    const QJsonObject json = context.toJson(&connection).toObject();
    QCOMPARE(json,
             (QJsonObject {
                 { "@type", "zel::TcpConnection" }, { "host", "10.1.2.3" }, { "port", 5020 } }));

    std::unique_ptr<QObject> made(context.constructFromJson(QString(), json, nullptr));
    auto *copy = qobject_cast<TcpConnection *>(made.get());
    QVERIFY(copy);
    QCOMPARE(copy->host(), QStringLiteral("10.1.2.3"));
    QCOMPARE(copy->port(), 5020);
}

void tst_TcpConnection::neverAttemptsWithoutPeer_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::newRow("empty host") << QJsonObject { { "host", "" }, { "port", 502 } };
    QTest::newRow("no port key") << QJsonObject { { "host", "127.0.0.1" } };
}

void tst_TcpConnection::neverAttemptsWithoutPeer()
{
    QFETCH(QJsonObject, json);
    TcpConnection connection;
    connection.fromJson(json, nullptr);
    QSignalSpy states(socketOf(connection), &QTcpSocket::stateChanged);
    QSignalSpy connectedChanged(&connection, &TcpConnection::connectedChanged);
    settle(); // the attempt of the first pass
    QVERIFY(states.isEmpty());
    QVERIFY(connectedChanged.isEmpty());
    // ... and none is scheduled.
    QVERIFY(!connectTimerOf(connection)->isActive());
}

void tst_TcpConnection::connectsAndCarriesBytes()
{
    ztest::ScriptedPeer peer;
    QVERIFY(peer.listen());
    peer.expect("ping\n", "pong\n");

    const QString line = QStringLiteral("[127.0.0.1:%1] Connected").arg(peer.port());
    QTest::ignoreMessage(QtInfoMsg, qPrintable(line));
    TcpConnection connection;
    QSignalSpy connectedChanged(&connection, &TcpConnection::connectedChanged);
    connection.setHost(QStringLiteral("127.0.0.1"));
    connection.setPort(peer.port());
    // Nothing happens before the first pass of the event loop.
    QCOMPARE(socketOf(connection)->state(), QAbstractSocket::UnconnectedState);
    QTRY_VERIFY(connection.connected());
    QCOMPARE(connectedChanged.count(), 1);
    QCOMPARE(socketOf(connection)->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
    QTRY_VERIFY(peer.hasClient());
    QCOMPARE(connection.description(), QStringLiteral("127.0.0.1:%1").arg(peer.port()));

    QSignalSpy received(&connection, &TcpConnection::recvData);
    connection.sendData("ping\n");
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toByteArray(), QByteArray("pong\n"));
    QCOMPARE(peer.received(), QByteArray("ping\n"));
    QVERIFY(peer.errors().isEmpty());
}

void tst_TcpConnection::refusedPeerIsRetried()
{
    RefusingPort closed;
    const quint16 port = closed.port();
    QVERIFY(port != 0);
    ZelLog log;
    TcpConnection connection;
    QSignalSpy connectedChanged(&connection, &TcpConnection::connectedChanged);
    connection.setHost(QStringLiteral("127.0.0.1"));
    connection.setPort(port);

    // One line per attempt, one attempt a second: never a burst.
    const QString refused = QStringLiteral("[127.0.0.1:%1] Error: Connection refused").arg(port);
    QTRY_COMPARE(log.count(refused), 1);
    settle();
    QCOMPARE(log.count(refused), 1);
    QVERIFY(retryArmedForASecond(connection));
    endRetryWait(connection);
    QTRY_COMPARE(log.count(refused), 2);
    QVERIFY(retryArmedForASecond(connection));
    QVERIFY(!connection.connected());
    QVERIFY(connectedChanged.isEmpty());
    QCOMPARE(connection.lastError(), QStringLiteral("Connection refused"));

    // ... for as long as it takes: a peer that comes up is reached.
    QTcpServer server;
    QVERIFY(closed.listen(server));
    QCOMPARE(server.serverPort(), port);
    endRetryWait(connection);
    QTRY_VERIFY(connection.connected());
    QCOMPARE(connectedChanged.count(), 1);
    QCOMPARE(log.count(QStringLiteral("[127.0.0.1:%1] Connected").arg(port)), 1);
    QCOMPARE(connection.lastError(), QString());
}

void tst_TcpConnection::peerChangeDropsTheLink_data()
{
    QTest::addColumn<bool>("changeHost");
    QTest::newRow("host") << true;
    QTest::newRow("port") << false;
}

void tst_TcpConnection::peerChangeDropsTheLink()
{
    QFETCH(bool, changeHost);
    ztest::ScriptedPeer first;
    ztest::ScriptedPeer second;
    QVERIFY(first.listen());
    QVERIFY(second.listen());

    TcpConnection connection;
    connection.setHost(QStringLiteral("127.0.0.1"));
    connection.setPort(first.port());
    QTRY_VERIFY(connection.connected() && first.hasClient());

    QSignalSpy hostChanged(&connection, &TcpConnection::hostChanged);
    QSignalSpy portChanged(&connection, &TcpConnection::portChanged);
    ztest::ScriptedPeer *next = &second;
    if (changeHost) {
        next = &first; // the same listener under another name
        connection.setHost(QStringLiteral("localhost"));
    } else {
        connection.setPort(second.port());
    }
    QCOMPARE(hostChanged.count(), changeHost ? 1 : 0);
    QCOMPARE(portChanged.count(), changeHost ? 0 : 1);
    // Dropped at once, connected again on the next pass (not a second later).
    QVERIFY(!connection.connected());
    QTRY_VERIFY(connection.connected());
    QTRY_COMPARE(next->clientCount(), changeHost ? 2 : 1);
}

void tst_TcpConnection::fromJsonKeepsLiveLink()
{
    ztest::ScriptedPeer first;
    ztest::ScriptedPeer second;
    QVERIFY(first.listen());
    QVERIFY(second.listen());
    TcpConnection connection;
    connection.setHost(QStringLiteral("127.0.0.1"));
    connection.setPort(first.port());
    QTRY_VERIFY(connection.connected() && first.hasClient());

    QSignalSpy hostChanged(&connection, &TcpConnection::hostChanged);
    QSignalSpy portChanged(&connection, &TcpConnection::portChanged);
    QSignalSpy connectedChanged(&connection, &TcpConnection::connectedChanged);
    QSignalSpy firstLost(&first, &ztest::ScriptedPeer::clientDisconnected);
    connection.fromJson(QJsonObject { { "host", "127.0.0.1" }, { "port", second.port() } },
                        nullptr);
    settle();
    QCOMPARE(connection.port(), int(second.port()));
    QVERIFY(hostChanged.isEmpty());
    QVERIFY(portChanged.isEmpty());
    QVERIFY(connectedChanged.isEmpty());
    QVERIFY(connection.connected());
    QVERIFY(firstLost.isEmpty());

    // The new peer is used from the next reconnection on.
    connection.open();
    QVERIFY(!connection.connected());
    QVERIFY(retryArmedForASecond(connection));
    endRetryWait(connection);
    QTRY_VERIFY(connection.connected());
    QTRY_COMPARE(second.clientCount(), 1);
    QCOMPARE(first.clientCount(), 1);
}

void tst_TcpConnection::lostLinkIsRestored()
{
    ztest::ScriptedPeer peer;
    QVERIFY(peer.listen());
    TcpConnection connection;
    connection.setHost(QStringLiteral("127.0.0.1"));
    connection.setPort(peer.port());
    QTRY_VERIFY(connection.connected() && peer.hasClient());

    QSignalSpy connectedChanged(&connection, &TcpConnection::connectedChanged);
    peer.closeClient();
    QTRY_VERIFY(!connection.connected());
    QVERIFY(retryArmedForASecond(connection));
    endRetryWait(connection);
    QTRY_VERIFY(connection.connected());
    QCOMPARE(connectedChanged.count(), 2);
    QTRY_COMPARE(peer.clientCount(), 2);
}

void tst_TcpConnection::hangingAttemptIsRestarted()
{
    // A listener whose accept queue is full drops new SYNs: an attempt to it hangs while
    // connecting.
    QTcpServer server;
    server.setListenBacklogSize(0);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    server.pauseAccepting();
    QTcpSocket filler;
    filler.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(filler.waitForConnected(5000));

    ZelLog log;
    QList<QAbstractSocket::SocketState> states; // outlives the connection's last state change
    TcpConnection connection;
    connect(socketOf(connection), &QTcpSocket::stateChanged, this,
            [&states](QAbstractSocket::SocketState state) { states.append(state); });
    connection.setHost(QStringLiteral("127.0.0.1"));
    connection.setPort(server.serverPort());
    QTRY_VERIFY(states.contains(QAbstractSocket::ConnectingState));
    // The watchdog of the hanging attempt: it gives up after a second.
    settle();
    QCOMPARE(states.count(QAbstractSocket::ConnectingState), 1);
    QVERIFY(retryArmedForASecond(connection));
    endRetryWait(connection);
    QTRY_VERIFY(states.count(QAbstractSocket::ConnectingState) >= 2);

    // The first attempt was given up by the connection itself (no socket error), and a new
    // one started.
    const qsizetype firstConnecting = states.indexOf(QAbstractSocket::ConnectingState);
    QCOMPARE(states.at(firstConnecting + 1), QAbstractSocket::UnconnectedState);
    QVERIFY(states.indexOf(QAbstractSocket::ConnectingState, firstConnecting + 1) > 0);
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));

    // Once the listener accepts again (and so empties its queue), a later attempt gets through.
    server.resumeAccepting();
    QTRY_VERIFY(server.hasPendingConnections());
    QVERIFY(retryArmedForASecond(connection));
    endRetryWait(connection);
    QTRY_VERIFY(connection.connected());
}

void tst_TcpConnection::qmlComponentConnectsAtOnce()
{
    ztest::ScriptedPeer peer;
    QVERIFY(peer.listen());
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import zel.drivers\nTcpConnection { host: \"127.0.0.1\"; "
                                     "port: %1 }")
                          .arg(peer.port())
                          .toUtf8(),
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *connection = qobject_cast<TcpConnection *>(object.get());
    QVERIFY(connection);
    // componentComplete tried at once: the socket is already on its way.
    QVERIFY(socketOf(*connection)->state() != QAbstractSocket::UnconnectedState);
    QTRY_VERIFY(connection->connected());

    QQmlComponent abstract(&engine);
    abstract.setData("import zel.drivers\nConnection {}", QUrl());
    QVERIFY(abstract.isError());
    QVERIFY2(abstract.errorString().contains(QLatin1String("Abstract")),
             qPrintable(abstract.errorString()));
}

namespace {

// A loopback listener with a small receive buffer whose one accepted link the test reads by
// hand, when it chooses: a peer that falls behind the sender.
class LatePeer
{
public:
    LatePeer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener >= 0 && ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) == 0
            && ::listen(m_listener, 1) == 0
            && ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~LatePeer()
    {
        if (m_link >= 0)
            ::close(m_link);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    LatePeer(const LatePeer &) = delete;
    LatePeer &operator=(const LatePeer &) = delete;

    quint16 port() const { return m_port; }
    int link() const { return m_link; }
    // The kernel finished the handshake already; accept only picks it up.
    bool accept()
    {
        m_link = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        return m_link >= 0;
    }
    // Sends as much of `bytes` as the kernel takes now; returns how much that was.
    qsizetype sendSome(const QByteArray &bytes, qsizetype from)
    {
        const ssize_t n = ::send(m_link, bytes.constData() + from, size_t(bytes.size() - from),
                                 MSG_NOSIGNAL);
        return n > 0 ? qsizetype(n) : 0;
    }
    // Ends the link: in order (FIN), or at once with a reset (RST) when `reset` is set.
    void end(bool reset)
    {
        if (reset) {
            const linger now { 1, 0 };
            ::setsockopt(m_link, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        }
        ::close(m_link);
        m_link = -1;
    }
    // Reads whatever has arrived, without waiting.
    void drain(QByteArray &into)
    {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::recv(m_link, chunk, sizeof chunk, 0);
            if (n > 0)
                into.append(chunk, n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
        }
    }

private:
    int m_listener = -1;
    int m_link = -1;
    quint16 m_port = 0;
};

// The connection linked to the peer, its end accepted; false where either step failed.
bool linkTo(LatePeer &peer, TcpConnection &connection)
{
    if (peer.port() == 0)
        return false;
    connection.setHost(QStringLiteral("127.0.0.1"));
    connection.setPort(peer.port());
    return QTest::qWaitFor([&] { return connection.connected(); }) && peer.accept();
}

} // namespace

// Writes go straight to the kernel while nothing waits in Qt's buffer: once the kernel is full
// the rest queues behind what it took, so a peer that reads late still gets every byte once,
// in order; and once Qt's buffer has drained a write leaves at once again.
void tst_TcpConnection::bytesKeepTheirOrderPastTheSocketBuffer()
{
    LatePeer peer;
    TcpConnection connection;
    QVERIFY(linkTo(peer, connection));
    QTcpSocket *socket = socketOf(connection);
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 8192);

    // Counting words, so that a chunk out of place or twice shows where it went wrong.
    constexpr qsizetype Total = 5 * 1024 * 1024;
    QByteArray all(Total, Qt::Uninitialized);
    for (qsizetype i = 0; i < Total / 4; ++i) {
        const quint32 word = quint32(i);
        std::memcpy(all.data() + 4 * i, &word, 4);
    }
    qsizetype offset = 0;
    for (int k = 0; offset < Total; ++k) {
        // Sizes that cut the words at every phase.
        const qsizetype size = std::min<qsizetype>(Total - offset, 1 + (k * 7919) % 65521);
        QCOMPARE(connection.write(all.mid(offset, size)), size);
        offset += size;
    }
    // The kernel took a small part of it; the rest waits in Qt's buffer.
    QVERIFY(socket->bytesToWrite() > 0);
    QVERIFY(socket->bytesToWrite() < Total);

    QByteArray received;
    QDeadlineTimer deadline(120000);
    while (received.size() < Total && !deadline.hasExpired()) {
        peer.drain(received);
        QCoreApplication::processEvents();
        pollfd fds[2] = { { peer.link(), POLLIN, 0 },
                          { int(socket->socketDescriptor()),
                            short(socket->bytesToWrite() > 0 ? POLLOUT : 0), 0 } };
        ::poll(fds, 2, 1000);
    }
    QCOMPARE(received.size(), Total);
    const auto mismatch = std::mismatch(received.cbegin(), received.cend(), all.cbegin());
    QVERIFY2(mismatch.first == received.cend(),
             qPrintable(QStringLiteral("first difference at byte %1")
                            .arg(mismatch.first - received.cbegin())));
    QCOMPARE(socket->bytesToWrite(), 0);

    // Drained: the next write is on the wire before the event loop runs again.
    QCOMPARE(connection.write("tail"), 4);
    QCOMPARE(socket->bytesToWrite(), 0);
    pollfd readable { peer.link(), POLLIN, 0 };
    QCOMPARE(::poll(&readable, 1, 10000), 1);
    QByteArray tail;
    peer.drain(tail);
    QCOMPARE(tail, QByteArray("tail"));
}

// Far more than one read takes, sent as fast as the kernel carries it: every byte arrives once
// and in order, and a batch a receiver kept is not overwritten by the reads after it.
void tst_TcpConnection::burstArrivesWholeAndKeptBatchesStay()
{
    LatePeer peer;
    TcpConnection connection;
    QVERIFY(linkTo(peer, connection));

    QList<QByteArray> batches;
    connect(&connection, &TcpConnection::recvData, this,
            [&batches](const QByteArray &data) { batches.append(data); });

    constexpr qsizetype Total = 3 * 1024 * 1024 + 5;
    QByteArray all(Total, Qt::Uninitialized);
    for (qsizetype i = 0; i < Total; ++i)
        all[i] = char((i * 131 + i / 251) & 0xff);
    qsizetype sent = 0;
    qsizetype received = 0;
    QDeadlineTimer deadline(120000);
    while (received < Total && !deadline.hasExpired()) {
        if (sent < Total)
            sent += peer.sendSome(all, sent);
        QCoreApplication::processEvents();
        received = 0;
        for (const QByteArray &batch : std::as_const(batches))
            received += batch.size();
    }
    QCOMPARE(received, Total);
    QVERIFY(batches.size() > 1);
    QByteArray joined;
    for (const QByteArray &batch : std::as_const(batches)) {
        QVERIFY(!batch.isEmpty());
        joined += batch;
    }
    const auto mismatch = std::mismatch(joined.cbegin(), joined.cend(), all.cbegin());
    QVERIFY2(mismatch.first == joined.cend(),
             qPrintable(QStringLiteral("first difference at byte %1")
                            .arg(mismatch.first - joined.cbegin())));
}

namespace {
// Copies each batch it is called with, and notes its turn in `order`.
struct BatchReceiver : zel::ConnectionReceiver
{
    void receiveBatch(QByteArrayView batch) override
    {
        batches.append(batch.toByteArray());
        if (order)
            order->append(QStringLiteral("receiver"));
    }
    QByteArray joined() const
    {
        QByteArray all;
        for (const QByteArray &batch : batches)
            all += batch;
        return all;
    }
    QList<QByteArray> batches;
    QStringList *order = nullptr;
};
} // namespace

void tst_TcpConnection::attachedReceiverHearsFirstAndWhole_data()
{
    QTest::addColumn<bool>("listener");
    QTest::newRow("alone") << false;
    QTest::newRow("with a listener after it") << true;
}

// A receiver attached to the connection gets every byte once and in order, batches larger than
// one read included; a listener to recvData that connected after it hears each batch after it,
// the same bytes; who may attach follows who listened first.
void tst_TcpConnection::attachedReceiverHearsFirstAndWhole()
{
    QFETCH(bool, listener);
    LatePeer peer;
    TcpConnection connection;
    QVERIFY(linkTo(peer, connection));
    socketOf(connection)->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                                          4 * 1024 * 1024);

    QStringList order;
    BatchReceiver receiver;
    receiver.order = &order;
    BatchReceiver second;
    {
        // A listener that came first keeps its turn: nobody attaches in front of it.
        QObject early;
        connect(&connection, &TcpConnection::recvData, &early, [] { });
        QVERIFY(!connection.attachReceiver(&receiver));
    }
    QVERIFY(connection.attachReceiver(&receiver));
    QVERIFY(!connection.attachReceiver(&second));
    QVERIFY(!connection.attachReceiver(&receiver));

    QList<QByteArray> heard;
    QObject listenerContext;
    if (listener) {
        connect(&connection, &TcpConnection::recvData, &listenerContext,
                [&](const QByteArray &data) {
                    heard.append(data);
                    order.append(QStringLiteral("listener"));
                });
    }

    constexpr qsizetype Total = 3 * 1024 * 1024 + 5;
    QByteArray all(Total, Qt::Uninitialized);
    for (qsizetype i = 0; i < Total; ++i)
        all[i] = char((i * 131 + i / 251) & 0xff);
    qsizetype sent = 0;
    QDeadlineTimer deadline(120000);
    while (receiver.joined().size() < Total && !deadline.hasExpired()) {
        // As much as the kernel takes before the connection reads again: some reads then find
        // more than one chunk's worth waiting.
        for (qsizetype n = 1; n > 0 && sent < Total;) {
            n = peer.sendSome(all, sent);
            sent += n;
        }
        QCoreApplication::processEvents();
    }
    const QByteArray got = receiver.joined();
    QCOMPARE(got.size(), Total);
    const auto mismatch = std::mismatch(got.cbegin(), got.cend(), all.cbegin());
    QVERIFY2(mismatch.first == got.cend(),
             qPrintable(QStringLiteral("first difference at byte %1")
                            .arg(mismatch.first - got.cbegin())));
    qsizetype largest = 0;
    for (const QByteArray &batch : std::as_const(receiver.batches)) {
        QVERIFY(!batch.isEmpty());
        largest = std::max(largest, batch.size());
    }
    QVERIFY2(largest > 64 * 1024, qPrintable(QString::number(largest)));
    QVERIFY(second.batches.isEmpty());
    if (listener) {
        QCOMPARE(heard, receiver.batches);
        QStringList expected;
        for (qsizetype i = 0; i < receiver.batches.size(); ++i)
            expected << QStringLiteral("receiver") << QStringLiteral("listener");
        QCOMPARE(order, expected);
    } else {
        QCOMPARE(order.size(), receiver.batches.size());
    }

    // Detached, it hears nothing more; then another receiver may take its place, unless a
    // listener is there first.
    connection.detachReceiver(&second);
    QVERIFY(!connection.attachReceiver(&second));
    connection.detachReceiver(&receiver);
    const qsizetype batchesBefore = receiver.batches.size();
    QCOMPARE(peer.sendSome(QByteArray("tail"), 0), 4);
    if (listener) {
        QTRY_COMPARE(heard.last(), QByteArray("tail"));
        QVERIFY(!connection.attachReceiver(&second));
    } else {
        QVERIFY(connection.attachReceiver(&second));
        QTRY_COMPARE(second.batches, QList<QByteArray> { "tail" });
    }
    QCOMPARE(receiver.batches.size(), batchesBefore);
}

void tst_TcpConnection::joiningDuringABatchHearsOnlyLaterOnes_data()
{
    QTest::addColumn<bool>("listener");
    QTest::newRow("receiver alone") << false;
    QTest::newRow("receiver and a listener after it") << true;
}

// Whoever joins while the receiver hears a batch hears from the next batch on, as with a
// signal's emission in progress: a new listener, and the receiver itself when it leaves and
// comes back through the signal (as a client does that takes its link afresh from a reply).
void tst_TcpConnection::joiningDuringABatchHearsOnlyLaterOnes()
{
    QFETCH(bool, listener);
    LatePeer peer;
    TcpConnection connection;
    QVERIFY(linkTo(peer, connection));

    struct Rejoining : zel::ConnectionReceiver
    {
        void receiveBatch(QByteArrayView batch) override
        {
            heard.append(batch.toByteArray());
            if (heard.size() > 1)
                return;
            QObject::connect(connection, &TcpConnection::recvData, &context,
                             [this](const QByteArray &data) { late.append(data); });
            connection->detachReceiver(this);
            if (!connection->attachReceiver(this)) {
                QObject::connect(connection, &TcpConnection::recvData, &context,
                                 [this](const QByteArray &data) { heard.append(data); });
            }
        }
        TcpConnection *connection = nullptr;
        QObject context;
        QList<QByteArray> heard;
        QList<QByteArray> late;
    } receiver;
    receiver.connection = &connection;
    QVERIFY(connection.attachReceiver(&receiver));
    QList<QByteArray> after;
    QObject listenerContext;
    if (listener) {
        connect(&connection, &TcpConnection::recvData, &listenerContext,
                [&](const QByteArray &data) { after.append(data); });
    }

    QCOMPARE(peer.sendSome(QByteArray("one"), 0), 3);
    QTRY_COMPARE(receiver.heard.size(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(receiver.heard, QList<QByteArray> { "one" });
    QVERIFY(receiver.late.isEmpty());
    if (listener)
        QCOMPARE(after, QList<QByteArray> { "one" });

    QCOMPARE(peer.sendSome(QByteArray("two"), 0), 3);
    QTRY_COMPARE(receiver.late, QList<QByteArray> { "two" });
    QCOMPARE(receiver.heard, (QList<QByteArray> { "one", "two" }));
    if (listener)
        QCOMPARE(after, (QList<QByteArray> { "one", "two" }));
}

void tst_TcpConnection::endOfStreamFollowsTheLastBytes_data()
{
    QTest::addColumn<QByteArray>("last");
    QTest::addColumn<bool>("reset");
    QTest::newRow("bytes, then closed") << QByteArray("bye\n") << false;
    QTest::newRow("closed at once") << QByteArray() << false;
    QTest::newRow("reset") << QByteArray() << true;
}

// A peer that goes away is reported once, as the socket words it, after whatever it sent last
// has been delivered; the link then waits its second before the next attempt.
void tst_TcpConnection::endOfStreamFollowsTheLastBytes()
{
    QFETCH(QByteArray, last);
    QFETCH(bool, reset);
    LatePeer peer;
    TcpConnection connection;
    QVERIFY(linkTo(peer, connection));
    ZelLog log;

    // Replies before the end are delivered as usual.
    QSignalSpy received(&connection, &TcpConnection::recvData);
    QCOMPARE(peer.sendSome("hello\n", 0), 6);
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toByteArray(), QByteArray("hello\n"));

    QByteArray seen;
    bool connectedWhenLastArrived = false;
    connect(&connection, &TcpConnection::recvData, this,
            [&](const QByteArray &data) {
                seen += data;
                connectedWhenLastArrived = connection.connected();
            });
    if (!last.isEmpty())
        QCOMPARE(peer.sendSome(last, 0), last.size());
    peer.end(reset);
    QTRY_VERIFY(!connection.connected());
    QCOMPARE(seen, last);
    if (!last.isEmpty())
        QVERIFY(connectedWhenLastArrived);
    settle();
    const QString lost
        = QStringLiteral("[127.0.0.1:%1] Error: The remote host closed the connection")
              .arg(peer.port());
    QCOMPARE(log.lines(), QStringList { lost });
    QCOMPARE(socketOf(connection)->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(retryArmedForASecond(connection));
}

// 80 links under a limit that leaves room for a few: those that find too few free descriptors
// do not try (no abort inside the event loop's set-up), warn once each and wait; raised to the
// hard limit, as the program does at start, every link comes up.
void tst_TcpConnection::linksWaitWhileDescriptorsRunShort()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    struct rlimit original = {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &original), 0);
    const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &original); });
    struct rlimit low = original;
    // Room for ten more descriptors beyond the reserve: at most ten links.
    low.rlim_cur = rlim_t(zel::Descriptors::openCount() + zel::Descriptors::Reserve + 10);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);

    ZelLog warnings(QtWarningMsg);
    std::vector<std::unique_ptr<TcpConnection>> links;
    for (int i = 0; i < 80; ++i) {
        links.push_back(std::make_unique<TcpConnection>());
        links.back()->setHost(QStringLiteral("127.0.0.1"));
        links.back()->setPort(server.serverPort());
    }
    const auto connectedCount = [&] {
        return int(std::count_if(links.begin(), links.end(),
                                 [](const auto &link) { return link->connected(); }));
    };
    QTRY_VERIFY(connectedCount() > 0);
    settle();
    const int up = connectedCount();
    QVERIFY2(up <= 10, qPrintable(QString::number(up)));
    const QRegularExpression line(QStringLiteral(
            "^\\[127\\.0\\.0\\.1:%1\\] Not connecting: too few free file descriptors \\(\\d+ "
            "of %2 free, %3 kept in reserve\\)$")
                                          .arg(server.serverPort())
                                          .arg(low.rlim_cur)
                                          .arg(zel::Descriptors::Reserve));
    QCOMPARE(warnings.lines().size(), 80 - up);
    for (const QString &text : warnings.lines())
        QVERIFY2(line.match(text).hasMatch(), qPrintable(text));
    // Each link held back says why where its device shows it.
    for (const auto &link : links) {
        if (link->connected())
            QCOMPARE(link->lastError(), QString());
        else
            QVERIFY2(link->lastError().startsWith(
                             QLatin1String("Not connecting: too few free file descriptors")),
                     qPrintable(link->lastError()));
    }

    QCOMPARE(zel::Descriptors::raiseLimit(), int(original.rlim_max));
    for (const auto &link : links) {
        if (!link->connected()) {
            QVERIFY(retryArmedForASecond(*link));
            endRetryWait(*link);
        }
    }
    // Eighty connects on a machine busy with other tests can take longer than the default wait.
    QTRY_COMPARE_WITH_TIMEOUT(connectedCount(), 80, 30000);
    QCOMPARE(warnings.lines().size(), 80 - up);
    for (const auto &link : links)
        QCOMPARE(link->lastError(), QString());
}

QTEST_MAIN(tst_TcpConnection)
#include "tst_tcpconnection.moc"

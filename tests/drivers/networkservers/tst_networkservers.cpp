/*
 * Tests the server side of the drivers: a network server accepts TCP clients or opens a serial
 * port and announces each connection as a QIODevice, and a LineMessageServer reads lines from it
 * and emits each one as a request. The receiver fills in the reply and calls reply(), which writes
 * it to the connection the request came from. Requests are shared pointers, so the tests can keep
 * them, answer them late or out of order, or outlive the client with them. TCP tests use free
 * loopback ports; serial tests need a pseudo terminal pair and are skipped without one.
 */
#include "ptypair/ptypair.h"
#include "scriptedpeer/scriptedpeer.h"
#include "zel/drivers/net/linemessageserver.h"
#include "zel/drivers/net/serialnetworkserver.h"
#include "zel/drivers/net/tcpnetworkserver.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest/QtTest>

#include <memory>

using zel::LineMessageServer;
using zel::MessageServer;
using zel::TcpNetworkServer;
using Request = std::shared_ptr<MessageServer::Message>;

namespace {

// Listening on port 0 lets the system choose a free port. The listener closes on return, which is
// what allows the caller to listen on that number itself.
quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Unchecked cast, valid only for requests that a LineMessageServer has emitted. The pointer is
// borrowed and lives as long as the request does.
LineMessageServer::LineMessage *line(const Request &request)
{
    return static_cast<LineMessageServer::LineMessage *>(request.get());
}

// A TCP line server on a free port, keeping every request it receives.
struct LineServer
{
    // The lambda has the server as its context object, so the connection ends together with it.
    LineServer()
    {
        network.setPort(freePort());
        server.setServer(&network);
        QObject::connect(&server, &MessageServer::receive, &server,
                         [this](const Request &request) { requests.append(request); });
    }

    // A client connected to the server, and the server's side of it.
    std::unique_ptr<QTcpSocket> connectClient(QIODevice **serverSide = nullptr)
    {
        // Attached before connecting, so that the announcement cannot be missed.
        QSignalSpy accepted(&network, &zel::NetworkServer::newConnection);
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, quint16(network.port()));
        // The order matters. waitForConnected() watches the client socket alone; the server
        // accepts in the event loop that accepted.wait() runs. That wait needs a new signal and
        // would not notice one emitted earlier.
        if (!socket->waitForConnected(10000) || !accepted.wait(10000))
            return nullptr;
        // The signal's first argument is the accepted socket, as the server sees it.
        if (serverSide)
            *serverSide = accepted.at(0).at(0).value<QIODevice *>();
        return socket;
    }

    // Declared before the server that uses it, and so destroyed after it.
    TcpNetworkServer network;
    LineMessageServer server;
    QList<Request> requests;
};

// Declares the variable pty in the calling test, so it cannot be wrapped in a loop like an
// ordinary statement macro; the inner braces only keep ptyError local. Use it at the top level of
// a test function, because QSKIP and QVERIFY2 have to return from the test itself.
#define START_PTY(pty)                                                                             \
    if (!ztest::PtyPair::available())                                                              \
        QSKIP(ztest::PtyPair::missingMessage());                                                   \
    ztest::PtyPair pty;                                                                            \
    {                                                                                              \
        QString ptyError;                                                                          \
        QVERIFY2(pty.start(&ptyError), qPrintable(ptyError));                                      \
    }

} // namespace

class tst_NetworkServers : public QObject
{
    Q_OBJECT

private slots:
    void tcpServerPort();
    void tcpServerJson();
    void lineRequestsAndReplies();
    void repliesGoToTheirOwnClient();
    void replyToClientThatHasGone();
    void secondReplyWarns();
    void lineLengthLimit_data();
    void lineLengthLimit();
    void setServer();
    void serialServer();
    void serialServerOpenFailure_data();
    void serialServerOpenFailure();
    void serialServerDefaultPort();
    void qmlTypes();
};

void tst_NetworkServers::tcpServerPort()
{
    TcpNetworkServer server;
    QCOMPARE(server.port(), 0); // not listening until a port is set
    QSignalSpy portChanged(&server, &TcpNetworkServer::portChanged);

    const quint16 port = freePort();
    // Setting a port starts listening at once; there is no separate start call.
    server.setPort(port);
    QCOMPARE(portChanged.count(), 1);
    QCOMPARE(server.port(), int(port));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(10000));

    server.setPort(port); // the port it listens on already
    QCOMPARE(portChanged.count(), 1);

    // A port in use: a warning, still a change notification, and nothing listens.
    TcpNetworkServer other;
    QSignalSpy otherChanged(&other, &TcpNetworkServer::portChanged);
    // The expected text stops at the error name, and the pattern has no end anchor, so whatever
    // follows the name is left open.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(
            QStringLiteral("^zel::TcpNetworkServer::setPort Could not listen on port %1 "
                           "QAbstractSocket::AddressInUseError")
                .arg(port)));
    other.setPort(port);
    QCOMPARE(otherChanged.count(), 1);
    // port() tells what is really being listened on and not what was asked for, and the JSON below
    // stores that same 0.
    QCOMPARE(other.port(), 0);
    QCOMPARE(other.toJson(nullptr).toObject().value("port"), QJsonValue(0));

    // Another port: the old listener goes.
    const quint16 next = freePort();
    server.setPort(next);
    QCOMPARE(portChanged.count(), 2);
    QCOMPARE(server.port(), int(next));
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!late.waitForConnected(10000));
}

// Writes a server to JSON, compares the complete object including the defaults for the client list
// and the connection limit, and builds a second server from it.
void tst_NetworkServers::tcpServerJson()
{
    zel::ObjectFactoryRegistry factories;
    zel::JsonContext context(&factories);
    const quint16 port = freePort();
    QJsonObject json;
    {
        // The scope closes the first server before the copy is made; both use the same port, and
        // the copy could not listen on it otherwise.
        TcpNetworkServer server;
        server.setPort(port);
        json = context.toJson(&server).toObject();
    }
    QCOMPARE(json,
             (QJsonObject { { "@type", "zel::TcpNetworkServer" },
                            { "port", port },
                            { "allowedClients", QJsonArray { "127.0.0.0/8", "::1" } },
                            { "maxConnections", 32 } }));

    // The class to create is found through the "@type" key. The caller owns the result, hence the
    // unique_ptr.
    std::unique_ptr<QObject> made(context.constructFromJson(QString(), json, nullptr));
    auto *copy = qobject_cast<TcpNetworkServer *>(made.get());
    QVERIFY(copy);
    QCOMPARE(copy->port(), int(port));
    // A missing key keeps the current port.
    QSignalSpy portChanged(copy, &TcpNetworkServer::portChanged);
    copy->fromJson(QJsonObject {}, &context);
    QCOMPARE(copy->port(), int(port));
    QVERIFY(portChanged.isEmpty());
}

void tst_NetworkServers::lineRequestsAndReplies()
{
    LineServer s;
    QIODevice *io = nullptr;
    std::unique_ptr<QTcpSocket> client = s.connectClient(&io);
    QVERIFY(client);
    // Watches the server's end of the connection, to tell how the bytes arrived there.
    QSignalSpy readyRead(io, &QIODevice::readyRead);

    // Blanks and CR LF around the text are removed; the reply gets one LF.
    client->write("  hello world \r\n");
    QTRY_COMPARE(s.requests.size(), 1);
    QCOMPARE(line(s.requests.at(0))->request, QByteArray("hello world"));
    QCOMPARE(s.requests.at(0)->connection(), io);
    line(s.requests.at(0))->reply = "HELLO";
    s.requests.at(0)->reply();
    QVERIFY(s.requests.at(0)->handled());
    // Six bytes: the five of HELLO and the LF that the server adds.
    QTRY_COMPARE(client->bytesAvailable(), qint64(6));
    QCOMPARE(client->readAll(), QByteArray("HELLO\n"));

    // Three lines in one chunk: three requests out of one readyRead.
    QList<int> readyReadsAtReceive;
    // Notes for each request how many readyRead signals the spy had seen by then. Three equal
    // numbers mean that all three lines were taken out during the same signal; a server that read
    // one line per signal would record different ones.
    connect(&s.server, &MessageServer::receive, this,
            [&](const Request &) { readyReadsAtReceive.append(int(readyRead.count())); });
    client->write("a\nb\nc\n");
    QTRY_COMPARE(s.requests.size(), 4);
    QCOMPARE(line(s.requests.at(1))->request, QByteArray("a"));
    QCOMPARE(line(s.requests.at(3))->request, QByteArray("c"));
    QCOMPARE(readyReadsAtReceive,
             (QList<int> { readyReadsAtReceive.first(), readyReadsAtReceive.first(),
                           readyReadsAtReceive.first() }));

    // A line without its LF waits for it.
    const int reads = int(readyRead.count());
    client->write("par");
    // Waits until the fragment has really arrived. Without this, the unchanged number of requests
    // would prove nothing, as the bytes might still be on their way.
    QTRY_VERIFY(readyRead.count() > reads);
    QCOMPARE(s.requests.size(), 4);
    client->write("tial\n");
    QTRY_COMPARE(s.requests.size(), 5);
    QCOMPARE(line(s.requests.at(4))->request, QByteArray("partial"));
}

void tst_NetworkServers::repliesGoToTheirOwnClient()
{
    LineServer s;
    std::unique_ptr<QTcpSocket> first = s.connectClient();
    std::unique_ptr<QTcpSocket> second = s.connectClient();
    QVERIFY(first && second);
    first->write("one\n");
    QTRY_COMPARE(s.requests.size(), 1);
    // Sent only after the first request has arrived, so that index 0 surely belongs to the first
    // client and index 1 to the second.
    second->write("two\n");
    QTRY_COMPARE(s.requests.size(), 2);

    // Answered in the opposite order.
    line(s.requests.at(1))->reply = "TWO";
    s.requests.at(1)->reply();
    line(s.requests.at(0))->reply = "ONE";
    s.requests.at(0)->reply();
    // Four bytes each: three letters and the LF. A reply sent to the wrong client would leave one
    // side without its bytes.
    QTRY_COMPARE(first->bytesAvailable(), qint64(4));
    QTRY_COMPARE(second->bytesAvailable(), qint64(4));
    QCOMPARE(first->readAll(), QByteArray("ONE\n"));
    QCOMPARE(second->readAll(), QByteArray("TWO\n"));
}

void tst_NetworkServers::replyToClientThatHasGone()
{
    LineServer s;
    QIODevice *io = nullptr;
    std::unique_ptr<QTcpSocket> client = s.connectClient(&io);
    QVERIFY(client);
    // Follows the server's socket and not the client's, since it is the server's object that the
    // request refers to.
    QSignalSpy socketGone(io, &QObject::destroyed);
    client->write("late\n");
    QTRY_COMPARE(s.requests.size(), 1);
    client->disconnectFromHost();
    client.reset();
    // The server drops the socket on a later pass; the request sees it gone.
    QTRY_COMPARE(socketGone.count(), 1);
    // The stored request outlives the socket and reports null for it, so a late reply has no stale
    // pointer to write through.
    QCOMPARE(s.requests.at(0)->connection(), nullptr);
    // Any warning from here on fails the test: answering a client that has left is a normal event
    // and has to pass silently. The request still counts as handled.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    line(s.requests.at(0))->reply = "nobody listens";
    s.requests.at(0)->reply();
    QVERIFY(s.requests.at(0)->handled());
}

void tst_NetworkServers::secondReplyWarns()
{
    LineServer s;
    std::unique_ptr<QTcpSocket> client = s.connectClient();
    QVERIFY(client);
    client->write("q\n");
    QTRY_COMPARE(s.requests.size(), 1);
    line(s.requests.at(0))->reply = "R";
    s.requests.at(0)->reply();
    // The second reply() is refused with a warning and sends nothing.
    QTest::ignoreMessage(QtWarningMsg,
                         "zel::MessageServer::Message::reply Request already answered");
    s.requests.at(0)->reply();

    // Only one answer went out: the next one follows it directly.
    client->write("n\n");
    QTRY_COMPARE(s.requests.size(), 2);
    line(s.requests.at(1))->reply = "N";
    s.requests.at(1)->reply();
    // "R\nN\n" is four bytes. Had the second reply gone out too, another "R\n" would stand between
    // the two answers.
    QTRY_COMPARE(client->bytesAvailable(), qint64(4));
    QCOMPARE(client->readAll(), QByteArray("R\nN\n"));
}

// The limit applies to the text without its line end. The CR LF row sends 65536 + 2 bytes and is
// accepted, while 65537 characters before the LF are refused.
void tst_NetworkServers::lineLengthLimit_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");
    const QByteArray longest(LineMessageServer::MaxLineLength, 'a');
    QTest::newRow("longest line") << longest + '\n' << true;
    QTest::newRow("longest line, CR LF") << longest + "\r\n" << true;
    QTest::newRow("one byte more") << longest + "a\n" << false;
    // 65636 bytes and no LF at all: the server must give up once the limit is passed and not go on
    // collecting while it waits for the line to end.
    QTest::newRow("no end in sight")
        << QByteArray(LineMessageServer::MaxLineLength + 100, 'b') << false;
}

void tst_NetworkServers::lineLengthLimit()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    LineServer s;
    std::unique_ptr<QTcpSocket> client = s.connectClient();
    QVERIFY(client);
    // Attached before anything is written, because a refused line makes the server close the
    // connection.
    QSignalSpy disconnected(client.get(), &QTcpSocket::disconnected);
    if (!accepted) {
        QTest::ignoreMessage(QtWarningMsg,
                             "[LineMessageServer] A line longer than 65536 bytes was refused");
    }
    client->write(bytes);
    if (accepted) {
        QTRY_COMPARE(s.requests.size(), 1);
        QCOMPARE(line(s.requests.at(0))->request.size(), LineMessageServer::MaxLineLength);
        QVERIFY(disconnected.isEmpty());
    } else {
        QVERIFY(disconnected.wait(10000));
        // The line is dropped as a whole; no shortened version of it is passed on as a request.
        QCOMPARE(s.requests.size(), 0);
    }
}

void tst_NetworkServers::setServer()
{
    TcpNetworkServer first;
    TcpNetworkServer second;
    first.setPort(freePort());
    second.setPort(freePort());
    LineMessageServer server;
    QList<QByteArray> requests;
    connect(&server, &MessageServer::receive, this,
            [&](const Request &request) { requests.append(line(request)->request); });
    QSignalSpy serverChanged(&server, &MessageServer::serverChanged);
    server.setServer(&first);
    // Setting the same server again is no change, which is why one signal is expected and not two.
    server.setServer(&first);
    QCOMPARE(serverChanged.count(), 1);
    QCOMPARE(server.server(), &first);

    QTcpSocket early;
    QSignalSpy firstAccepted(&first, &zel::NetworkServer::newConnection);
    early.connectToHost(QHostAddress::LocalHost, quint16(first.port()));
    // The server has to have accepted this client before the switch, or it would not count as an
    // old connection.
    QVERIFY(firstAccepted.wait(10000));

    server.setServer(&second);
    QCOMPARE(serverChanged.count(), 2);
    // A connection accepted before the switch stays wired ...
    early.write("early\n");
    QTRY_COMPARE(requests, QList<QByteArray> { "early" });
    // ... the old server's new ones are not read any more ...
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, quint16(first.port()));
    // Waits for the second announcement. The TCP server itself goes on listening and accepting;
    // only the line server has stopped following it.
    QVERIFY(firstAccepted.wait(10000));
    auto *lateIo = firstAccepted.last().at(0).value<QIODevice *>();
    late.write("late\n");
    // The bytes have arrived and stay in the buffer, so nobody reads this connection. The final
    // comparison confirms it, as "late" is missing from the list.
    QTRY_VERIFY(lateIo->bytesAvailable() > 0);
    // ... and the new server's are.
    QTcpSocket fresh;
    fresh.connectToHost(QHostAddress::LocalHost, quint16(second.port()));
    QVERIFY(fresh.waitForConnected(10000));
    fresh.write("fresh\n");
    QTRY_COMPARE(requests, (QList<QByteArray> { "early", "fresh" }));
}

// Runs the line server over a pseudo terminal: the server opens one end, and a scripted peer talks
// to it from the other.
void tst_NetworkServers::serialServer()
{
    START_PTY(pty);
    zel::SerialNetworkServer network;
    QSignalSpy portChanged(&network, &zel::SerialNetworkServer::portChanged);
    QSignalSpy stopBitsChanged(&network, &zel::SerialNetworkServer::stopBitsChanged);
    QSignalSpy baudRateChanged(&network, &zel::SerialNetworkServer::baudRateChanged);
    // Unlike the TCP server, setting a port here only stores the name. Nothing is opened before
    // componentComplete(), so the port and line settings come first.
    network.setPort(pty.a());
    network.setPort(pty.a()); // announced on every write
    QCOMPARE(portChanged.count(), 2);
    network.setStopBits(QSerialPort::TwoStop);
    QCOMPARE(stopBitsChanged.count(), 1);
    network.setBaudRate(38400);
    QCOMPARE(baudRateChanged.count(), 1);
    QCOMPARE(network.baudRate(), 38400);
    QCOMPARE(network.port(), pty.a());

    LineMessageServer server;
    server.setServer(&network);
    QList<Request> requests;
    connect(&server, &MessageServer::receive, this,
            [&](const Request &request) { requests.append(request); });
    QSignalSpy announced(&network, &zel::NetworkServer::newConnection);
    QTest::ignoreMessage(
        QtInfoMsg,
        qPrintable(QStringLiteral("zel::SerialNetworkServer::componentComplete \"%1\" Opened")
                       .arg(pty.a())));
    // The QML engine calls this once an object's properties are set; without an engine the test
    // has to do it.
    network.componentComplete();
    QVERIFY(announced.isEmpty()); // on the next pass, after the creator has wired it
    QTRY_COMPARE(announced.count(), 1);

    ztest::ScriptedPeer peer;
    QVERIFY2(peer.openPort(pty.b()), qPrintable(peer.errors().join('\n')));
    // The same line rules hold as over TCP: the CR LF is removed from the request, and the reply
    // gets a single LF.
    peer.send("ping\r\n");
    QTRY_COMPARE(requests.size(), 1);
    QCOMPARE(line(requests.at(0))->request, QByteArray("ping"));
    line(requests.at(0))->reply = "pong";
    requests.at(0)->reply();
    QTRY_COMPARE(peer.received(), QByteArray("pong\n"));
}

// Two ways to fail: a device that does not exist, and an existing one with a stop bit setting that
// QSerialPort supports on Windows only.
void tst_NetworkServers::serialServerOpenFailure_data()
{
    QTest::addColumn<bool>("missingPort");
    QTest::newRow("missing port") << true;
    QTest::newRow("one and a half stop bits") << false;
}

void tst_NetworkServers::serialServerOpenFailure()
{
    QFETCH(bool, missingPort);
    START_PTY(pty);
    zel::SerialNetworkServer network;
    network.setPort(missingPort ? QStringLiteral("/nonexistent/zel-test-port") : pty.a());
    if (!missingPort)
        network.setStopBits(QSerialPort::OneAndHalfStop);
    QSignalSpy announced(&network, &zel::NetworkServer::newConnection);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                             "^zel::SerialNetworkServer::componentComplete Could not open")));
    network.componentComplete();
    // A successful open is announced on a later pass of the event loop, so the loop has to run
    // before an empty spy means anything.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(announced.isEmpty());
}

// Without a setting, the port is the last one the system lists, or an empty string if there is
// none. The expected value is worked out at run time because it depends on the machine.
void tst_NetworkServers::serialServerDefaultPort()
{
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    zel::SerialNetworkServer network;
    QCOMPARE(network.port(), ports.isEmpty() ? QString() : ports.last().portName());
}

void tst_NetworkServers::qmlTypes()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // One type is nested as a property of the other, so this checks both registrations and that
    // the server property accepts a TcpNetworkServer.
    component.setData("import zel.drivers\nLineMessageServer { server: TcpNetworkServer {} }",
                      QUrl());
    // Declared after the engine, so the created object is destroyed while the engine still exists.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *server = qobject_cast<LineMessageServer *>(object.get());
    QVERIFY(server);
    QVERIFY(qobject_cast<TcpNetworkServer *>(server->server()));

    // The base types are known to QML but cannot be created. The type name serves as the failure
    // message, to show which of the two went wrong.
    for (const char *type : { "MessageServer", "MessageClient" }) {
        QQmlComponent uncreatable(&engine);
        uncreatable.setData(QByteArray("import zel.drivers\n") + type + " {}", QUrl());
        QVERIFY2(uncreatable.isError(), type);
    }
    QQmlComponent abstract(&engine);
    // An unknown type would be an error as well, so the message is checked for the reason given at
    // registration.
    abstract.setData("import zel.drivers\nMessageServer {}", QUrl());
    QVERIFY2(abstract.errorString().contains(QLatin1String("Abstract")),
             qPrintable(abstract.errorString()));
}

QTEST_MAIN(tst_NetworkServers)
#include "tst_networkservers.moc"

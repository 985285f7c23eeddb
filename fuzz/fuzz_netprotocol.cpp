// Feeds a byte stream to one end of an instance-network connection: by the first byte, the
// serving end of a client's connection (NetServerConn) or a mirroring client's connection to its
// server (NetConnection), each in an instance with the test host's model of parameters and a
// program. The stream comes over a local socket pair (no network), cut into runs by the input.
// Besides the sanitizers' findings, a broken promise aborts the run:
// - no client message changes the serving instance's model (the objects and their settings;
//   a client may assign values, which is what the instance network is for);
// - every line either end sends is compact JSON ending in a line feed.

#include "fuzzsupport.h"

#include "nethost/nethost.h"
#include "zel/net/netconnection.h"
#include "zel/net/netserverconn.h"
#include "zel/serialize/timebase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

constexpr const char *Program = "fuzz_netprotocol";

ztest::NetHost *s_server = nullptr;
ztest::NetHost *s_client = nullptr;

// The model without what clients may change: the values of the parameters and their times. A
// parameter without filters keeps an assigned value as its raw value ("raw").
QJsonObject settingsOf(const QJsonObject &model)
{
    QJsonObject result;
    for (auto it = model.begin(); it != model.end(); ++it) {
        QJsonArray objects;
        for (const QJsonValue &value : it.value().toArray()) {
            QJsonObject object = value.toObject();
            for (const char *key : { "value", "raw", "valueUpdateTime", "t", "v" })
                object.remove(QLatin1String(key));
            objects.append(object);
        }
        result.insert(it.key(), objects);
    }
    return result;
}

// What arrived on the far end so far.
QByteArray drain(int fd)
{
    QByteArray result;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        result.append(buffer, qsizetype(n));
    }
    return result;
}

void compactLines(const QByteArray &sent)
{
    if (sent.isEmpty())
        return;
    fuzz::check(sent.endsWith('\n'), Program, "every line sent ends in a line feed");
    const QList<QByteArray> lines = sent.left(sent.size() - 1).split('\n');
    for (const QByteArray &line : lines) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        fuzz::check(document.isObject(), Program, "every line sent is a JSON object");
        fuzz::check(document.toJson(QJsonDocument::Compact) == line, Program,
                    "every line sent is compact JSON");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialise(argc, argv);
    zel::TimeBase::setTestClock([] { return 1000.0; });
    s_server = new ztest::NetHost;
    s_server->buildFixture();
    s_server->net.setRole(zel::Net::Server);
    s_client = new ztest::NetHost;
    s_client->buildFixture();
    s_client->net.setRole(zel::Net::Client);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Steps steps(data, size);
    const bool serving = (steps.byte() & 1) == 0;
    ztest::NetHost *host = serving ? s_server : s_client;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return 0;
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    auto *socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(fds[0])) {
        delete socket;
        ::close(fds[0]);
        ::close(fds[1]);
        return 0;
    }
    // The socket owns the connection.
    if (serving)
        new zel::NetServerConn(socket, &host->net);
    else
        new zel::NetConnection(socket, &host->net);

    const QJsonObject before = settingsOf(host->model());
    QByteArray sent;
    while (!steps.atEnd()) {
        const QByteArray run = steps.bytes(1 + steps.byte() % 128);
        if (::write(fds[1], run.constData(), size_t(run.size())) != run.size())
            break;
        socket->waitForReadyRead(100);
        QCoreApplication::processEvents();
        socket->flush();
        sent += drain(fds[1]);
        if (socket->state() != QAbstractSocket::ConnectedState)
            break;
    }
    QCoreApplication::processEvents();
    socket->flush();
    sent += drain(fds[1]);
    delete socket;
    ::close(fds[1]);

    compactLines(sent);
    if (serving)
        fuzz::check(settingsOf(host->model()) == before, Program,
                    "no client message changes the serving instance's model");
    else
        host->loadModel(s_server->model());
    return 0;
}

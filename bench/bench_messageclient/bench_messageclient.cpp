// Cost of the request engine.
//  - BM_InProcessRoundTrip: one request through MessageClient over a connection that answers
//    in process (no socket, no event loop): the client's own cost per request, at maxInflight
//    1 and 8.
//  - BM_MessageAllocation: a request from its AllocationCache against plain new/delete.
//  - BM_TcpEcho: requests per second over loopback TCP against an echo peer running on a thread
//    of its own: MessageClient (maxInflight 1) side by side with the anchor, a raw QTcpSocket
//    that writes one request and waits for its echo.
#include "../benchfixture.h"
#include "zel/core/io/allocationcache.h"
#include "zel/core/param/context.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/drivers/net/messageclient.h"
#include "zel/drivers/net/connection.h"
#include "zel/drivers/net/tcpconnection.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Width of the quint64 id that is the whole frame. encodeMessage, parseBuffer and the raw socket
// all rely on it, and qToLittleEndian writes 8 bytes whatever the buffer holds, so a smaller value
// would overrun it.
constexpr int FrameSize = 8;

// A request whose frame is its id, 8 bytes; its memory comes from an allocation cache.
class EchoMessage : public zel::Message
{
public:
    static void *operator new(std::size_t size)
    {
        // A plain new EchoMessage passes sizeof(EchoMessage) bytes, so the quotient asks the cache
        // for 1.
        return zel::AllocationCache<EchoMessage>::allocate(size / sizeof(EchoMessage));
    }
    static void operator delete(void *p) { zel::AllocationCache<EchoMessage>::deallocate(p); }
};

// The same request on the plain heap.
class HeapMessage : public zel::Message
{
};

// Replies are the request frames echoed back, matched by id.
class EchoClient : public zel::MessageClient
{
public:
    using zel::MessageClient::MessageClient;

protected:
    // Takes at most one reply off the front of the buffer; null means that no complete frame is
    // there yet or that none is expected.
    zel::Message *parseBuffer(QByteArray &buffer, zel::MessageQueue &inflight) override
    {
        // With nothing in flight no request can claim these bytes. Left in place, they would be
        // read as the start of the next reply and shift every frame after it.
        if (!inflight.count()) {
            buffer.clear();
            return nullptr;
        }
        // A partial frame stays for the next call: of 12 buffered bytes, 8 make one id and the
        // other 4 wait for 4 more.
        if (buffer.size() < FrameSize)
            return nullptr;
        const quint64 id = qFromLittleEndian<quint64>(buffer.constData());
        // The frame is consumed before the lookup, so it leaves the buffer whether or not its id
        // is in flight.
        buffer.remove(0, FrameSize);
        return inflight.take(id);
    }

    QByteArray encodeMessage(const zel::Message *message) override
    {
        QByteArray frame(FrameSize, Qt::Uninitialized);
        qToLittleEndian<quint64>(message->id, frame.data());
        return frame;
    }
};

// Answers in process: what is written comes back when the test flushes.
class InProcessConnection : public zel::Connection
{
public:
    // open() does nothing, so the connected state has to be set here.
    InProcessConnection() { setConnected(true); }
    void open() override { }
    QString description() const override { return QStringLiteral("in-process"); }
    qint64 write(const QByteArray &data) override
    {
        // Only stored, not answered, so a reply never arrives inside the client's own write call.
        m_pending += data;
        return data.size();
    }
    QJsonValue toJson(zel::JsonContext *) override { return {}; }
    void fromJson(const QJsonValue &, zel::JsonContext *) override { }

    void flush()
    {
        QByteArray data;
        // Emptied before the emit: a request written while the client handles these replies lands
        // in the fresh buffer and goes out with the next flush.
        data.swap(m_pending);
        emit recvData(data);
    }

private:
    QByteArray m_pending;
};

// The context holds pointers to the other members, so it is declared last: built after them and
// destroyed before them.
struct Fixture
{
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::PersistenceManager persistence;
    zel::Net net;
    zel::Context context { nullptr, &names, &factories, nullptr, &persistence, &net };
};

void BM_InProcessRoundTrip(benchmark::State &state)
{
    Fixture fixture;
    InProcessConnection connection;
    EchoClient client(nullptr, &fixture.context);
    client.setConnection(&connection);
    client.setMaxInflight(int(state.range(0)));
    constexpr int Batch = 1000;
    int done = 0;
    for (auto _ : state) {
        done = 0;
        for (int i = 0; i < Batch; ++i) {
            auto *message = new EchoMessage;
            message->setTarget([&done](zel::Message *) { ++done; });
            client.send(message);
        }
        // No events are processed here, so the loop ends only if the client sends its waiting
        // requests while handling recvData. With at most 8 in flight, 1000 requests take at least
        // 125 flushes.
        while (done < Batch)
            connection.flush();
    }
    state.SetItemsProcessed(state.iterations() * Batch);
    // The inverted rate is seconds per request: 1000 requests in 2 ms are 500,000 a second, shown
    // as 2 us.
    state.counters["per_request"]
        = benchmark::Counter(double(state.iterations() * Batch),
                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InProcessRoundTrip)->Arg(1)->Arg(8);

template<typename M> void BM_MessageAllocation(benchmark::State &state)
{
    constexpr int Burst = 64;
    std::vector<zel::Message *> messages(Burst);
    for (auto _ : state) {
        // The whole burst is alive before the first delete, so 64 distinct blocks are needed
        // rather than one reused 64 times.
        for (auto &m : messages)
            m = new M;
        benchmark::DoNotOptimize(messages.data());
        // Deleting through the base pointer relies on a virtual destructor, which also selects the
        // operator delete of the real type.
        for (zel::Message *m : messages)
            delete m;
    }
    state.SetItemsProcessed(state.iterations() * Burst);
}
BENCHMARK_TEMPLATE(BM_MessageAllocation, EchoMessage)->Name("BM_MessageAllocation/cache");
BENCHMARK_TEMPLATE(BM_MessageAllocation, HeapMessage)->Name("BM_MessageAllocation/new_delete");

// Echoes every byte back, on a thread of its own.
class EchoPeer : public QThread
{
public:
    EchoPeer()
    {
        start();
        // Waits until run() has stored the port, so port() is valid as soon as the constructor
        // returns.
        m_ready.acquire();
    }
    ~EchoPeer() override
    {
        // Ends exec() in run() and waits for the thread, which must not outlive this object or its
        // members.
        quit();
        wait();
    }
    quint16 port() const { return m_port; }

protected:
    void run() override
    {
        // Created inside run() so that the server and its sockets belong to this thread and are
        // served by its exec(). Port 0 lets the system choose a free one.
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // drained.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                // Turns off Nagle's algorithm, which could hold back small frames until earlier
                // ones are acknowledged.
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [socket] { socket->write(socket->readAll()); });
            }
        });
        m_port = server.serverPort();
        // Must follow the store to m_port, which the constructor's thread reads without a lock.
        m_ready.release();
        exec();
    }

private:
    QSemaphore m_ready;
    quint16 m_port = 0;
};

EchoPeer &echoPeer()
{
    static EchoPeer &peer = zel::bench::fixture<EchoPeer>();
    return peer;
}

constexpr int TcpBatch = 2000;

void BM_TcpEcho_MessageClient(benchmark::State &state)
{
    Fixture fixture;
    zel::TcpConnection connection;
    EchoClient client(nullptr, &fixture.context);
    client.setConnection(&connection);
    connection.setHost(QStringLiteral("127.0.0.1"));
    connection.setPort(echoPeer().port());
    QEventLoop loop;
    QObject::connect(&connection, &zel::Connection::connectedChanged, &loop, &QEventLoop::quit);
    loop.exec();
    // The signal tells only that the state changed, so the state itself decides.
    if (!connection.connected()) {
        state.SkipWithError("no connection to the echo peer");
        return;
    }
    int done = 0;
    // Each reply sends the next request, keeping one outstanding: the first send plus one from
    // each of the first 1999 replies makes 2000. It is a std::function because it has to name
    // itself.
    std::function<void(zel::Message *)> next = [&](zel::Message *message) {
        if (!message->error.isEmpty()) {
            state.SkipWithError(qPrintable(message->error));
            // No further request follows an error, so without this the exec() below would wait for
            // a batch that never fills.
            loop.quit();
            return;
        }
        if (++done == TcpBatch) {
            loop.quit();
            return;
        }
        auto *request = new EchoMessage;
        request->setTarget(next);
        client.send(request);
    };
    for (auto _ : state) {
        // The last batch left this at 2000; without the reset the count would pass TcpBatch
        // without equalling it and the loop would not quit.
        done = 0;
        auto *request = new EchoMessage;
        request->setTarget(next);
        client.send(request);
        loop.exec();
    }
    state.SetItemsProcessed(state.iterations() * TcpBatch);
}
// Real time, because this thread sleeps while the peer works and its CPU time would leave that
// wait out.
BENCHMARK(BM_TcpEcho_MessageClient)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TcpEcho_RawSocket(benchmark::State &state)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, echoPeer().port());
    if (!socket.waitForConnected(10000)) {
        state.SkipWithError("no connection to the echo peer");
        return;
    }
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QEventLoop loop;
    QByteArray frame(FrameSize, '\0');
    quint64 id = 0;
    int done = 0;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
        // TCP may split a frame, so bytes gather until 8 are there. One frame per signal is
        // enough, as only one request is outstanding.
        received += socket.readAll();
        if (received.size() < FrameSize)
            return;
        received.remove(0, FrameSize);
        if (++done == TcpBatch) {
            loop.quit();
            return;
        }
        qToLittleEndian<quint64>(++id, frame.data());
        socket.write(frame);
    });
    for (auto _ : state) {
        done = 0;
        qToLittleEndian<quint64>(++id, frame.data());
        socket.write(frame);
        loop.exec();
    }
    state.SetItemsProcessed(state.iterations() * TcpBatch);
}
BENCHMARK(BM_TcpEcho_RawSocket)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

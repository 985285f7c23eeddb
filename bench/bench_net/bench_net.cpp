// The instance network: one change set for many parameters, and the line reader on one very
// long message arriving in socket-sized pieces.

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/net/net.h"
#include "zel/net/netconnection.h"
#include "zel/net/netlinereader.h"
#include "zel/serialize/jsonobjectregistry.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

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

// Cost of the Modbus server side.
//  - BM_Serve_ModbusTcpServer/<connections>: requests served per second over loopback by a
//    ModbusTcpServer whose node belongs to a ModbusBridge of 10 FLOAT32 entries (holding
//    registers 0-19, every entry refreshed from its parameter before each reply), answering
//    libmodbus clients, each on its own thread reading all 20 registers in a loop.
//  - BM_Serve_Libmodbus/<connections>: the anchor, the same clients against the libmodbus peer
//    (tests/support/modbuspeer) answering from its own thread.
//  - BM_BridgeRefresh/<entries>: the refresh before a client read, per entry (binary search
//    plus one FLOAT32 conversion and copy into the node for every entry in the range).
#include "modbuspeer/modbuspeer.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/drivers/modbus/modbusbridge.h"
#include "zel/drivers/modbus/modbusserver.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTcpServer>

#include <benchmark/benchmark.h>
#include <modbus.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Fixture
{
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::PersistenceManager persistence;
    zel::Net net;
    zel::Context context { nullptr, &names, &factories, nullptr, &persistence, &net };
};

constexpr int Entries = 10;
constexpr int Registers = 2 * Entries;
constexpr int Batch = 1000; // requests per connection and iteration

// A bridge of `entries` FLOAT32 entries in the holding registers, laid out.
struct BridgeSetup
{
    explicit BridgeSetup(int entries)
    {
        // The layout pass logs its summary at info level on every setup.
        QLoggingCategory::setFilterRules(QStringLiteral("default.info=false"));
        for (int i = 0; i < entries; ++i) {
            auto parameter = std::make_unique<zel::Parameter>(&fixture.context);
            parameter->assignValue(1.5 * i);
            auto *entry = new zel::ModbusBridgeParameter;
            entry->setObjectName(QStringLiteral("p%1").arg(i));
            entry->setMemory(zel::Modbus::M_RW_WORDS);
            entry->setAddress(2 * i);
            entry->setParameter(parameter.get());
            bridge.parameters()->append(entry);
            parameters.push_back(std::move(parameter));
        }
        while (bridge.isDirty())
            QCoreApplication::processEvents();
    }

    Fixture fixture;
    std::vector<std::unique_ptr<zel::Parameter>> parameters;
    zel::ModbusBridge bridge { nullptr, nullptr };
};

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

std::vector<modbus_t *> connectClients(quint16 port, int count)
{
    std::vector<modbus_t *> clients;
    for (int i = 0; i < count; ++i) {
        modbus_t *ctx = modbus_new_tcp("127.0.0.1", port);
        if (!ctx)
            break;
        modbus_set_slave(ctx, 1);
        if (modbus_connect(ctx) != 0) {
            modbus_free(ctx);
            break;
        }
        clients.push_back(ctx);
    }
    return clients;
}

void closeClients(std::vector<modbus_t *> &clients)
{
    for (modbus_t *ctx : clients) {
        modbus_close(ctx);
        modbus_free(ctx);
    }
    clients.clear();
}

// Every client reads Batch times on a thread of its own; `idle` runs on the calling thread
// until all are done (the event loop for our server, nothing for the peer). False on a failed
// request.
template<typename Idle>
bool runClients(const std::vector<modbus_t *> &clients, Idle idle, QEventLoop *loop = nullptr)
{
    std::atomic<int> running { int(clients.size()) };
    std::atomic<bool> failed { false };
    std::vector<std::thread> threads;
    for (modbus_t *ctx : clients) {
        threads.emplace_back([ctx, &running, &failed, loop] {
            uint16_t registers[Registers];
            for (int i = 0; i < Batch && !failed; ++i) {
                if (modbus_read_registers(ctx, 0, Registers, registers) != Registers)
                    failed = true;
            }
            if (--running == 0 && loop)
                QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    }
    idle(running);
    for (std::thread &t : threads)
        t.join();
    return !failed;
}

void BM_Serve_ModbusTcpServer(benchmark::State &state)
{
    BridgeSetup setup(Entries);
    zel::ModbusTcpServer server(nullptr, nullptr);
    server.tcpServer()->setPort(freePort());
    setup.bridge.modbusNode()->setModbusServer(&server);
    std::vector<modbus_t *> clients
        = connectClients(quint16(server.tcpServer()->port()), int(state.range(0)));
    if (clients.size() != size_t(state.range(0))) {
        state.SkipWithError("clients could not connect");
        closeClients(clients);
        return;
    }
    for (auto _ : state) {
        QEventLoop loop;
        const bool ok = runClients(
            clients,
            [&loop](std::atomic<int> &running) {
                // The last client to finish ends the loop; it may have finished already.
                if (running > 0)
                    loop.exec();
            },
            &loop);
        if (!ok) {
            state.SkipWithError("a request failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * Batch * state.range(0));
    closeClients(clients);
}
BENCHMARK(BM_Serve_ModbusTcpServer)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Serve_Libmodbus(benchmark::State &state)
{
    ztest::ModbusPeer peer;
    for (int i = 0; i < Registers; ++i)
        peer.setValue(ztest::ModbusPeer::HoldingRegisters, i, quint16(i));
    if (!peer.startTcp()) {
        state.SkipWithError("the libmodbus peer did not start");
        return;
    }
    std::vector<modbus_t *> clients = connectClients(peer.port(), int(state.range(0)));
    if (clients.size() != size_t(state.range(0))) {
        state.SkipWithError("clients could not connect");
        closeClients(clients);
        return;
    }
    for (auto _ : state) {
        if (!runClients(clients, [](std::atomic<int> &) {})) {
            state.SkipWithError("a request failed");
            break;
        }
        // The peer logs every request; a long log would make it slower run by run.
        peer.clearRequests();
    }
    state.SetItemsProcessed(state.iterations() * Batch * state.range(0));
    closeClients(clients);
}
BENCHMARK(BM_Serve_Libmodbus)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BridgeRefresh(benchmark::State &state)
{
    const int entries = int(state.range(0));
    BridgeSetup setup(entries);
    zel::ModbusServerNode *node = setup.bridge.modbusNode();
    for (auto _ : state)
        emit node->dataAboutToBeRead(zel::Modbus::M_RW_WORDS, 0, ushort(2 * entries));
    state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(BM_BridgeRefresh)->Arg(1)->Arg(10)->Arg(60);

} // namespace

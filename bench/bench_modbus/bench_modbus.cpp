// Cost of the Modbus client stack.
//  - BM_Crc16: the RTU checksum over a 256-byte frame.
//  - BM_PduReadRoundTrip: a 125-register read: request encoded, reply encoded and checked.
//  - BM_Codec/<type>: encode and decode of one value per register type.
//  - BM_MapperPlan: a bulk read of 1000 two-register parameters, planned, "sent" to a node that
//    answers in process, decoded and delivered (no socket).
//  - BM_TcpTransactions_*: read transactions per second over loopback against the libmodbus
//    peer (tests/support/modbuspeer) on its own thread, one at a time: ModbusTcpClient through a
//    ModbusNode side by side with the anchor, a libmodbus client calling modbus_read_registers.
//  - BM_Fc03_Ours/<server>/<registers>, BM_Fc03_Libmodbus/<server>/<registers>: function 3 of
//    1, 10 and 125 registers, one request at a time, through ModbusTcpClient and a ModbusNode
//    beside the anchor, libmodbus's modbus_read_registers, against the libmodbus peer (server
//    0) and the pymodbus server (server 1, started once per run). Both report requests per
//    second, the client thread's CPU per request and its sleeps (voluntary context switches)
//    per request.
//  - BM_Poll_Ours/<server>/<parameters>, BM_Poll_Libmodbus/<server>/<parameters>: a poll of 100
//    and 500 FLOAT32 parameters of a ModbusDevice through readRawBulk, beside the anchor reading
//    the same blocks with libmodbus and decoding the same floats into an array; the same
//    figures, per request (block).
//    Run the pairs with --benchmark_enable_random_interleaving and repetitions, so that ours and
//    the anchor alternate under the same load.
//  - BM_RtuTransactions_ModbusRtuClient: the same over Modbus RTU on a socat pty pair set to
//    115,200 Bd, against the libmodbus peer as RTU slave (unit 1). A pty carries bytes at
//    memory speed, so the figure is the client's own ceiling; a real line at 115,200 Bd (8N1,
//    10 bits a character) carries at most about 410 such transactions a second: 8 request and
//    13 reply bytes plus the 3.5-character gap after each frame.
#include "modbuspeer/modbuspeer.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/drivers/modbus/modbus.h"
#include "zel/drivers/modbus/modbusbulkiomapper.h"
#include "zel/drivers/modbus/modbusclient.h"
#include "zel/drivers/modbus/modbuscodec.h"
#include "zel/drivers/modbus/modbusdevice.h"
#include "zel/drivers/modbus/modbusnode.h"
#include "zel/drivers/net/serialconnection.h"
#include "zel/drivers/net/tcpconnection.h"
#include "ptypair/ptypair.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <modbus.h>

#include <ctime>
#include <memory>
#include <vector>

#include <sys/resource.h>

namespace {

struct Fixture
{
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::PersistenceManager persistence;
    zel::Net net;
    zel::Context context { nullptr, &names, &factories, nullptr, &persistence, &net };
};

void BM_Crc16(benchmark::State &state)
{
    std::vector<quint8> frame(256);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = quint8(i * 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(zel::Modbus::crc16(frame.data(), qsizetype(frame.size())));
    state.SetBytesProcessed(state.iterations() * qint64(frame.size()));
}
BENCHMARK(BM_Crc16);

void BM_PduReadRoundTrip(benchmark::State &state)
{
    zel::ModbusClientMessage::Registers request(125, 0);
    zel::ModbusClientMessage::Registers image(125);
    for (int i = 0; i < 125; ++i)
        image[size_t(i)] = quint16(i * 3);
    quint8 requestPdu[zel::Modbus::MaxPduSize];
    quint8 replyPdu[zel::Modbus::MaxPduSize];
    for (auto _ : state) {
        benchmark::DoNotOptimize(zel::Modbus::encodePduRequest(
            requestPdu, 3, 100, std::span<const quint16>(request.data(), request.size())));
        const int length = zel::Modbus::encodePduReply(
            replyPdu, 3, 100, std::span<const quint16>(image.data(), image.size()), 0);
        benchmark::DoNotOptimize(zel::Modbus::parsePduReply(replyPdu, length, 3, 100, request));
    }
}
BENCHMARK(BM_PduReadRoundTrip);

void BM_Codec(benchmark::State &state)
{
    const auto type = zel::ModbusCodec::RegisterType(state.range(0));
    const int count = zel::registerCountOfType(type);
    const QVariant value = type == zel::ModbusCodec::BYTES_BE ? QVariant(QByteArray("ABCDEFGHIJ"))
        : type == zel::ModbusCodec::STRING_UTF8_BE ? QVariant(QStringLiteral("ABCDEFGHIJ"))
        : type == zel::ModbusCodec::BOOL           ? QVariant(true)
                                                   : QVariant(0.123);
    quint16 registers[8] = {};
    for (auto _ : state) {
        zel::encodeRegisters(type, count, value, registers);
        benchmark::DoNotOptimize(zel::decodeRegisters(type, count, registers));
    }
    state.SetLabel(std::to_string(int(type)));
}
BENCHMARK(BM_Codec)->DenseRange(0, zel::ModbusCodec::LastRegisterType);

// Answers every request at once, with zero registers, as if the bus were in process.
class InstantNode : public zel::ModbusNode
{
public:
    void send(zel::ModbusClientMessage *message) override { message->complete(); }
};

class FloatCodec : public zel::ModbusCodec
{
public:
    RegisterType registerType(zel::Parameter *) override { return FLOAT32_BE; }
};

class NullCollector : public zel::IoCollector
{
public:
    void complete(const zel::IoResult &result) override { benchmark::DoNotOptimize(&result); }
};

void BM_MapperPlan(benchmark::State &state)
{
    Fixture fixture;
    FloatCodec codec;
    InstantNode node;
    NullCollector collector;
    std::vector<std::unique_ptr<zel::Parameter>> parameters;
    for (int i = 0; i < 1000; ++i)
        parameters.push_back(std::make_unique<zel::Parameter>(&fixture.context));
    for (auto _ : state) {
        auto *mapper
            = new zel::ModbusBulkIoMapper(&fixture.context, &codec, zel::Modbus::M_RW_WORDS);
        // Added back to front, so the sort has work to do.
        for (int i = 999; i >= 0; --i)
            mapper->add(2 * i, parameters[size_t(i)].get(), true);
        mapper->run(&node, {}, &collector);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_MapperPlan)->Unit(benchmark::kMicrosecond);

ztest::ModbusPeer &peer()
{
    static ztest::ModbusPeer *peer = [] {
        auto *p = new ztest::ModbusPeer;
        p->setValues(ztest::ModbusPeer::HoldingRegisters, 0, { 1, 2, 3, 4 });
        p->startTcp();
        return p;
    }();
    return *peer;
}

constexpr int TcpBatch = 2000;

void BM_TcpTransactions_ModbusTcpClient(benchmark::State &state)
{
    Fixture fixture;
    zel::TcpConnection connection;
    zel::ModbusTcpClient client(nullptr, &fixture.context);
    zel::ModbusNode node;
    client.setConnection(&connection);
    node.setModbusClient(&client);
    connection.setHost(QStringLiteral("127.0.0.1"));
    connection.setPort(peer().port());
    QEventLoop loop;
    QObject::connect(&connection, &zel::Connection::connectedChanged, &loop, &QEventLoop::quit);
    loop.exec();
    if (!client.connected()) {
        state.SkipWithError("no connection to the libmodbus peer");
        return;
    }
    int done = 0;
    std::function<void(zel::ModbusClientMessage *)> next = [&](zel::ModbusClientMessage *m) {
        if (!m->error.isEmpty()) {
            state.SkipWithError(qPrintable(m->error));
            loop.quit();
            return;
        }
        if (++done == TcpBatch) {
            loop.quit();
            return;
        }
        node.readRegistersAsync(zel::Modbus::M_RW_WORDS, 0, 4, next);
    };
    for (auto _ : state) {
        done = 0;
        node.readRegistersAsync(zel::Modbus::M_RW_WORDS, 0, 4, next);
        loop.exec();
    }
    state.SetItemsProcessed(state.iterations() * TcpBatch);
}
BENCHMARK(BM_TcpTransactions_ModbusTcpClient)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TcpTransactions_Libmodbus(benchmark::State &state)
{
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", peer().port());
    if (!ctx || modbus_connect(ctx) != 0) {
        state.SkipWithError("no connection to the libmodbus peer");
        if (ctx)
            modbus_free(ctx);
        return;
    }
    uint16_t registers[4];
    for (auto _ : state) {
        for (int i = 0; i < TcpBatch; ++i) {
            if (modbus_read_registers(ctx, 0, 4, registers) != 4) {
                state.SkipWithError(modbus_strerror(errno));
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * TcpBatch);
    modbus_close(ctx);
    modbus_free(ctx);
}
BENCHMARK(BM_TcpTransactions_Libmodbus)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int RtuBatch = 200;

// ---------------------------------------------------------------------------------------------
// Side by side with libmodbus's client, against two independent servers.

enum Server { LibmodbusPeer = 0, Pymodbus = 1 };

// Registers of the image both servers serve from address 0: 500 FLOAT32 values.
constexpr int ImageRegisters = 1000;

// The pymodbus server of this run, started at the first use; 0 when it cannot run here.
quint16 pymodbusPort()
{
    static const quint16 port = [] {
        auto *server = new QProcess;
        server->start(QStringLiteral("/usr/bin/python3"),
                      { QStringLiteral(PYMODBUS_SERVER), QString::number(ImageRegisters) });
        if (!server->waitForStarted(10000))
            return quint16(0);
        while (!server->canReadLine() && server->state() != QProcess::NotRunning)
            server->waitForReadyRead(20000);
        return quint16(server->readLine().trimmed().toUInt());
    }();
    return port;
}

ztest::ModbusPeer &imagePeer()
{
    static ztest::ModbusPeer *peer = [] {
        auto *p = new ztest::ModbusPeer;
        QList<quint16> image;
        for (int i = 0; i < ImageRegisters; ++i)
            image.append(quint16(1000 + i));
        p->setValues(ztest::ModbusPeer::HoldingRegisters, 0, image);
        p->startTcp();
        return p;
    }();
    return *peer;
}

quint16 serverPort(benchmark::State &state)
{
    const quint16 port = state.range(0) == Pymodbus ? pymodbusPort() : imagePeer().port();
    if (port == 0)
        state.SkipWithError("the server did not start (python3-pymodbus missing?)");
    return port;
}

// What the benchmark's own thread, the client's, spends: CPU time and the times it slept.
class ThreadCost
{
public:
    ThreadCost() { read(m_cpu, m_user, m_sleeps); }
    void report(benchmark::State &state, qint64 requests) const
    {
        double cpu;
        double user;
        long sleeps;
        read(cpu, user, sleeps);
        if (requests <= 0)
            return;
        state.counters["cpu_us_per_request"] = (cpu - m_cpu) * 1e6 / double(requests);
        // The rest is the kernel's: system calls, waking and being woken.
        state.counters["user_us_per_request"] = (user - m_user) * 1e6 / double(requests);
        state.counters["sleeps_per_request"] = double(sleeps - m_sleeps) / double(requests);
        state.SetItemsProcessed(requests);
    }

private:
    static void read(double &cpu, double &user, long &sleeps)
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        cpu = double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
        rusage usage {};
        getrusage(RUSAGE_THREAD, &usage);
        user = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6;
        sleeps = usage.ru_nvcsw;
    }

    double m_cpu = 0;
    double m_user = 0;
    long m_sleeps = 0;
};

// Our client stack on one link.
struct OurLink
{
    OurLink()
    {
        client.setConnection(&connection);
        node.setModbusClient(&client);
    }
    bool connectTo(quint16 port)
    {
        connection.setHost(QStringLiteral("127.0.0.1"));
        connection.setPort(port);
        QEventLoop loop;
        QObject::connect(&connection, &zel::Connection::connectedChanged, &loop,
                         &QEventLoop::quit);
        if (!client.connected())
            loop.exec();
        return client.connected();
    }

    Fixture fixture;
    zel::TcpConnection connection;
    zel::ModbusTcpClient client { nullptr, &fixture.context };
    zel::ModbusNode node;
};

modbus_t *libmodbusLink(benchmark::State &state, quint16 port)
{
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", port);
    if (!ctx || modbus_connect(ctx) != 0) {
        state.SkipWithError("libmodbus could not connect");
        if (ctx)
            modbus_free(ctx);
        return nullptr;
    }
    // The servers serve unit 1 (pymodbus: any unit as one).
    modbus_set_slave(ctx, 1);
    return ctx;
}

void BM_Fc03_Ours(benchmark::State &state)
{
    const quint16 port = serverPort(state);
    if (port == 0)
        return;
    const int registers = int(state.range(1));
    OurLink link;
    if (!link.connectTo(port)) {
        state.SkipWithError("no connection");
        return;
    }
    QEventLoop loop;
    int done = 0;
    std::function<void(zel::ModbusClientMessage *)> next = [&](zel::ModbusClientMessage *m) {
        if (!m->error.isEmpty()) {
            state.SkipWithError(qPrintable(m->error));
            loop.quit();
            return;
        }
        benchmark::DoNotOptimize(m->registers.data());
        if (++done == TcpBatch) {
            loop.quit();
            return;
        }
        link.node.readRegistersAsync(zel::Modbus::M_RW_WORDS, 0, registers, next);
    };
    const ThreadCost cost;
    for (auto _ : state) {
        done = 0;
        link.node.readRegistersAsync(zel::Modbus::M_RW_WORDS, 0, registers, next);
        loop.exec();
    }
    cost.report(state, state.iterations() * TcpBatch);
}

void BM_Fc03_Libmodbus(benchmark::State &state)
{
    const quint16 port = serverPort(state);
    if (port == 0)
        return;
    const int registers = int(state.range(1));
    modbus_t *ctx = libmodbusLink(state, port);
    if (!ctx)
        return;
    uint16_t values[MODBUS_MAX_READ_REGISTERS];
    const ThreadCost cost;
    for (auto _ : state) {
        for (int i = 0; i < TcpBatch; ++i) {
            if (modbus_read_registers(ctx, 0, registers, values) != registers) {
                state.SkipWithError(modbus_strerror(errno));
                break;
            }
            benchmark::DoNotOptimize(values);
        }
    }
    cost.report(state, state.iterations() * TcpBatch);
    modbus_close(ctx);
    modbus_free(ctx);
}

void pairedTiming(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_Fc03_Ours)->Apply(pairedTiming)->ArgsProduct({ { LibmodbusPeer, Pymodbus }, { 1, 10, 125 } });
BENCHMARK(BM_Fc03_Libmodbus)
    ->Apply(pairedTiming)
    ->ArgsProduct({ { LibmodbusPeer, Pymodbus }, { 1, 10, 125 } });

constexpr int PollBatch = 100;

// The blocks a poll of `parameters` consecutive FLOAT32 values reads: as many whole values as
// fit in the 125 registers of one request.
std::vector<std::pair<int, int>> pollBlocks(int parameters)
{
    constexpr int PerBlock = zel::Modbus::MaxReadRegisters / 2;
    std::vector<std::pair<int, int>> blocks;
    for (int first = 0; first < parameters; first += PerBlock)
        blocks.emplace_back(2 * first, 2 * std::min(PerBlock, parameters - first));
    return blocks;
}

class PollCollector : public zel::IoCollector
{
public:
    std::function<void(const zel::IoResult &)> done;
    void complete(const zel::IoResult &result) override { done(result); }
};

void BM_Poll_Ours(benchmark::State &state)
{
    const quint16 port = serverPort(state);
    if (port == 0)
        return;
    const int parameters = int(state.range(1));
    OurLink link;
    zel::ModbusDevice device(nullptr, &link.fixture.context);
    for (int i = 0; i < parameters; ++i) {
        auto *entry = new zel::ModbusDeviceParameter;
        entry->setObjectName(QStringLiteral("p%1").arg(i));
        entry->setEncoding(zel::ModbusMapping::FLOAT32_BE);
        entry->setMemory(zel::Modbus::M_RW_WORDS);
        entry->setAddress(2 * i);
        // Read by the benchmark alone, never by the poller.
        entry->setPolled(false);
        device.mapping()->append(entry);
    }
    while (device.isDirty())
        QCoreApplication::processEvents();
    std::vector<zel::Parameter *> params;
    for (int i = 0; i < parameters; ++i)
        params.push_back(device.parm(QStringLiteral("p%1").arg(i), true));
    if (!link.connectTo(port)) {
        state.SkipWithError("no connection");
        return;
    }
    device.modbus()->setModbusClient(&link.client);
    QEventLoop loop;
    int polls = 0;
    PollCollector collector;
    collector.done = [&](const zel::IoResult &result) {
        if (!result.error.isEmpty()) {
            state.SkipWithError(qPrintable(result.error));
            loop.quit();
            return;
        }
        if (++polls == PollBatch) {
            loop.quit();
            return;
        }
        device.readRawBulk(params, zel::Modbus::M_RW_WORDS, &collector, {});
    };
    const qint64 requests = qint64(pollBlocks(parameters).size());
    const ThreadCost cost;
    for (auto _ : state) {
        polls = 0;
        device.readRawBulk(params, zel::Modbus::M_RW_WORDS, &collector, {});
        loop.exec();
    }
    cost.report(state, state.iterations() * PollBatch * requests);
    if (!params.back()->raw().isValid())
        state.SkipWithError("nothing was decoded");
}

void BM_Poll_Libmodbus(benchmark::State &state)
{
    const quint16 port = serverPort(state);
    if (port == 0)
        return;
    const int parameters = int(state.range(1));
    modbus_t *ctx = libmodbusLink(state, port);
    if (!ctx)
        return;
    const std::vector<std::pair<int, int>> blocks = pollBlocks(parameters);
    std::vector<float> values(static_cast<size_t>(parameters));
    uint16_t registers[MODBUS_MAX_READ_REGISTERS];
    const ThreadCost cost;
    for (auto _ : state) {
        for (int poll = 0; poll < PollBatch; ++poll) {
            for (const auto &[start, count] : blocks) {
                if (modbus_read_registers(ctx, start, count, registers) != count) {
                    state.SkipWithError(modbus_strerror(errno));
                    break;
                }
                for (int i = 0; i < count / 2; ++i)
                    values[size_t(start / 2 + i)] = modbus_get_float_abcd(registers + 2 * i);
            }
        }
        benchmark::DoNotOptimize(values.data());
    }
    cost.report(state, state.iterations() * PollBatch * qint64(blocks.size()));
    modbus_close(ctx);
    modbus_free(ctx);
}
BENCHMARK(BM_Poll_Ours)->Apply(pairedTiming)->ArgsProduct({ { LibmodbusPeer, Pymodbus }, { 100, 500 } });
BENCHMARK(BM_Poll_Libmodbus)
    ->Apply(pairedTiming)
    ->ArgsProduct({ { LibmodbusPeer, Pymodbus }, { 100, 500 } });

void BM_RtuTransactions_ModbusRtuClient(benchmark::State &state)
{
    if (!ztest::PtyPair::available()) {
        state.SkipWithError(ztest::PtyPair::missingMessage());
        return;
    }
    ztest::PtyPair pty;
    QString error;
    if (!pty.start(&error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    ztest::ModbusPeer slave;
    slave.setValues(ztest::ModbusPeer::HoldingRegisters, 0, { 1, 2, 3, 4 });
    if (!slave.startRtu(pty.b(), 1, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    Fixture fixture;
    zel::SerialConnection connection;
    zel::ModbusRtuClient client(nullptr, &fixture.context);
    zel::ModbusNode node;
    client.setConnection(&connection);
    node.setModbusClient(&client);
    connection.setBaudRate(115200);
    connection.setPort(pty.a());
    QEventLoop loop;
    QObject::connect(&connection, &zel::Connection::connectedChanged, &loop, &QEventLoop::quit);
    if (!client.connected())
        loop.exec();
    if (!client.connected()) {
        state.SkipWithError("the pty did not open");
        return;
    }
    int done = 0;
    std::function<void(zel::ModbusClientMessage *)> next = [&](zel::ModbusClientMessage *m) {
        if (!m->error.isEmpty()) {
            state.SkipWithError(qPrintable(m->error));
            loop.quit();
            return;
        }
        if (++done == RtuBatch) {
            loop.quit();
            return;
        }
        node.readRegistersAsync(zel::Modbus::M_RW_WORDS, 0, 4, next);
    };
    for (auto _ : state) {
        done = 0;
        node.readRegistersAsync(zel::Modbus::M_RW_WORDS, 0, 4, next);
        loop.exec();
    }
    state.SetItemsProcessed(state.iterations() * RtuBatch);
}
BENCHMARK(BM_RtuTransactions_ModbusRtuClient)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Cost of the Modbus client stack.
//  - BM_Crc16: the RTU checksum over a 256-byte frame.
//  - BM_PduReadRoundTrip: a 125-register read: request encoded, reply encoded and checked.
//  - BM_Codec/<type>: encode and decode of one value per register type.
//  - BM_MapperPlan: a bulk read of 1000 two-register parameters, planned, "sent" to a node that
//    answers in process, decoded and delivered (no socket).
//  - BM_TcpTransactions_*: read transactions per second over loopback against the libmodbus
//    peer (tests/support/modbuspeer) on its own thread, one at a time: ModbusTcpClient through a
//    ModbusNode side by side with the anchor, a libmodbus client calling modbus_read_registers.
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
#include "zel/drivers/modbus/modbusnode.h"
#include "zel/drivers/net/serialconnection.h"
#include "zel/drivers/net/tcpconnection.h"
#include "ptypair/ptypair.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QEventLoop>

#include <benchmark/benchmark.h>
#include <modbus.h>

#include <memory>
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

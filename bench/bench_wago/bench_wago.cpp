// Cost of the WAGO node's hot roads: the layout check every clamp read and write starts with
// (configure() on a clean layout), a full layout of 64 clamps, and the decoding of a 16-channel
// analog input read through its converter and the bulk mapper on a node that answers inside the
// call. With the test peer at hand, one more run polls 64 clamps every 100 ms against the WAGO
// coupler model for six seconds and reports the longest gap between two watchdog triggers the
// coupler saw (it must stay well below the 2 s watchdog time).
#include "../benchfixture.h"
#include "zel/core/devices/autopoller.h"
#include "zel/core/io/iocollector.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/drivers/modbus/modbusbulkiomapper.h"
#include "zel/drivers/modbus/modbusclientmessage.h"
#include "zel/drivers/net/tcpconnection.h"
#include "zel/drivers/wago/wagofieldbus.h"
#include "zel/drivers/wago/wagofieldbus_modules.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/timebase.h"

#ifdef ZEL_BENCH_WAGO_PEER
#include "modbuspeer/wagocouplermodel.h"
#endif

#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

struct Fixture
{
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::PersistenceManager persistence;
    zel::Net net;
    zel::Context context { nullptr, &names, &factories, nullptr, &persistence, &net };
};

// 64 clamps of every kind, 4 channels for the channel clamps.
void addClamps(zel::WagoFieldbus &coupler, zel::Context *context)
{
    for (int i = 0; i < 64; ++i) {
        zel::WagoFieldbusClamp *clamp = nullptr;
        switch (i % 6) {
        case 0:
            clamp = new zel::WagoFieldbusDigitalInput(&coupler, context);
            break;
        case 1:
            clamp = new zel::WagoFieldbusDigitalOutput(&coupler, context);
            break;
        case 2:
            clamp = new zel::WagoFieldbusAnalogInput(&coupler, context);
            break;
        case 3:
            clamp = new zel::WagoFieldbusAnalogOutput(&coupler, context);
            break;
        case 4:
            clamp = new zel::WagoFieldbusFrequency(&coupler, context);
            break;
        default:
            clamp = new zel::WagoFieldbusPWM(&coupler, context);
            break;
        }
        if (auto *module = qobject_cast<zel::WagoFieldbusIOModule *>(clamp))
            module->setChannels(4);
        clamp->setObjectName(QStringLiteral("clamp%1").arg(i));
        coupler.clamps()->append(clamp);
    }
}

// The layout's debug lines are part of the work measured; their output is dropped.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

void BM_ConfigureClean(benchmark::State &state)
{
    qInstallMessageHandler(quiet);
    Fixture fixture;
    zel::WagoFieldbus coupler(nullptr, &fixture.context);
    addClamps(coupler, &fixture.context);
    coupler.configure();
    for (auto _ : state)
        coupler.configure();
}
BENCHMARK(BM_ConfigureClean);

void BM_Layout64Clamps(benchmark::State &state)
{
    Fixture fixture;
    zel::WagoFieldbus coupler(nullptr, &fixture.context);
    addClamps(coupler, &fixture.context);
    for (auto _ : state) {
        coupler.invalidateConfiguration();
        coupler.configure();
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_Layout64Clamps)->Unit(benchmark::kMicrosecond);

// Answers every read at once with a rising ramp.
class InstantNode : public zel::ModbusNode
{
public:
    void send(zel::ModbusClientMessage *message) override
    {
        for (std::size_t i = 0; i < message->registers.size(); ++i)
            message->registers[i] = quint16(base + i);
        message->complete();
    }
    quint16 base = 0;
};

class CountingCollector : public zel::IoCollector
{
public:
    void complete(const zel::IoResult &) override { ++completions; }
    int completions = 0;
};

void BM_AnalogInputBulkDecode16(benchmark::State &state)
{
    zel::TimeBase::setTestClock([] { return 1.0e9; });
    Fixture fixture;
    zel::WagoFieldbus coupler(nullptr, &fixture.context);
    auto *ai = new zel::WagoFieldbusAnalogInput(&coupler, &fixture.context);
    ai->setChannels(16);
    coupler.clamps()->append(ai);
    coupler.configure();
    zel::WagoModbusConverter converter;
    converter.m_type = zel::ModbusCodec::INT16_REAL;
    InstantNode node;
    CountingCollector collector;
    const QList<zel::Parameter *> channels = ai->constructedParameters();
    std::size_t runs = 0;
    for (auto _ : state) {
        node.base = quint16(runs & 0xFF);
        auto *mapper = new zel::ModbusBulkIoMapper(&fixture.context, &converter,
                                                   zel::Modbus::M_RO_WORDS);
        for (zel::Parameter *p : channels)
            mapper->add(ai->m_offset.roWords + p->paramId(), p, true);
        mapper->run(&node, {}, &collector);
        ++runs;
    }
    state.counters["ns/channel"] = benchmark::Counter(
            double(runs) * 16, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    zel::TimeBase::setTestClock({});
    if (collector.completions == 0 || !channels.last()->raw().isValid())
        state.SkipWithError("the read delivered nothing");
}
BENCHMARK(BM_AnalogInputBulkDecode16);

#ifdef ZEL_BENCH_WAGO_PEER
// Not a speed measurement: one six-second run whose counters are the longest gap between two
// watchdog triggers, seen by the coupler model, and the reads the poller completed.
void BM_TriggerGapPolling64Clamps(benchmark::State &state)
{
    ztest::ModbusPeer peer;
    QString error;
    if (!peer.startTcp(&error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    QList<quint16> modules;
    for (int i = 0; i < 64; ++i) {
        const quint16 words[] { 0x8401, 0x8402, 453, 553, 404, 511 };
        modules.append(words[i % 6]);
    }
    ztest::WagoCouplerModel model(peer, 352, modules, ztest::WagoCouplerModel::sizesOf(modules, 4));
    Fixture fixture;
    zel::TcpConnection connection;
    zel::WagoFieldbus coupler(nullptr, &fixture.context);
    addClamps(coupler, &fixture.context);
    int named = 0;
    for (QObject *o : coupler.clamps()->objects()) {
        for (zel::Parameter *p : static_cast<zel::Device *>(o)->constructedParameters())
            p->setName(QStringLiteral("p%1").arg(++named));
    }
    coupler.autoPoller()->setInterval(100);
    connection.setHost(QStringLiteral("127.0.0.1"));
    connection.setPort(peer.port());
    coupler.modbusTcpClient()->setConnection(&connection);
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(6000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    state.counters["maxTriggerGapMs"] = double(model.longestTriggerGapMs());
    state.counters["expiries"] = model.expiries();
    state.counters["requests"] = peer.requestCount();
    if (!coupler.ready())
        state.SkipWithError("the coupler never became ready");
}
BENCHMARK(BM_TriggerGapPolling64Clamps)->Iterations(zel::bench::iterations(1))->UseRealTime()->Unit(benchmark::kSecond);
#endif

} // namespace

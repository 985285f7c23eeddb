// Cost of the Modbus instrument drivers' read roads against a node that answers inside the
// call: a single read of a Watlow (float pair) and of a Eurotherm (scaled register), from the
// request through decoding to Device::deliverRead, and an AWT420 bulk run of its six parameters
// through its converter and the bulk mapper. Reported per parameter, with the heap allocations
// of a warmed-up read ("new/param", through a replaced global operator new); the request
// messages and mappers come from their pools.
#include "zel/core/io/iocollector.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/drivers/abb/awt420.h"
#include "zel/drivers/abb/awt420table.h"
#include "zel/drivers/eurotherm/eurotherm.h"
#include "zel/drivers/modbus/modbusbulkiomapper.h"
#include "zel/drivers/modbus/modbusclientmessage.h"
#include "zel/drivers/modbus/modbusdriver.h"
#include "zel/drivers/watlow/watlow.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/timebase.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::size_t g_news = 0;
} // namespace

void *operator new(std::size_t size)
{
    ++g_news;
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size)
{
    return ::operator new(size);
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// Answers every request at once; register i holds words[i % 2], so a pair reads as one float.
class InstantNode : public zel::ModbusNode
{
public:
    void send(zel::ModbusClientMessage *message) override
    {
        for (std::size_t i = 0; i < message->registers.size(); ++i)
            message->registers[i] = words[i % 2];
        message->complete();
    }
    quint16 words[2] = { 0, 0 };
};

class CountingCollector : public zel::IoCollector
{
public:
    void complete(const zel::IoResult &result) override
    {
        ++completions;
        benchmark::DoNotOptimize(&result);
    }
    int completions = 0;
};

struct Fixture
{
    Fixture()
    {
        zel::TimeBase::setTestClock([] { return 1.0e9; });
    }
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::PersistenceManager persistence;
    zel::Net net;
    zel::Context context { nullptr, &names, &factories, nullptr, &persistence, &net };
};

// Alternates between two register images so that every read changes the raw value, as a live
// instrument does.
template<typename Driver>
void singleRead(benchmark::State &state, const char *name, int address, int count, quint16 a0,
                quint16 a1, quint16 b0, quint16 b1)
{
    Fixture fixture;
    Driver device(nullptr, &fixture.context);
    InstantNode node;
    CountingCollector collector;
    zel::Parameter *p = device.parm(QString::fromLatin1(name), false);
    auto readOnce = [&](bool flip) {
        node.words[0] = flip ? b0 : a0;
        node.words[1] = flip ? b1 : a1;
        zel::ModbusDriver::readSingle(&device, &node, p, zel::Modbus::M_RW_WORDS, address, count,
                                      &collector, {}, &Driver::completeRead);
    };
    for (int i = 0; i < 64; ++i)
        readOnce(i & 1);
    bool flip = false;
    const std::size_t news = g_news;
    std::size_t reads = 0;
    for (auto _ : state) {
        readOnce(flip);
        flip = !flip;
        ++reads;
    }
    state.counters["new/param"] = double(g_news - news) / double(reads ? reads : 1);
    state.counters["ns/param"] = benchmark::Counter(
        double(reads), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (!p->raw().isValid() || collector.completions == 0)
        state.SkipWithError("the read delivered nothing");
}

void BM_WatlowSingleRead(benchmark::State &state)
{
    // 100.0 and 25.5, low word first.
    singleRead<zel::Watlow>(state, "TEMPERATURE", 360, 2, 0x0000, 0x42C8, 0x0000, 0x41CC);
}
BENCHMARK(BM_WatlowSingleRead);

void BM_EurothermSingleRead(benchmark::State &state)
{
    singleRead<zel::Eurotherm>(state, "TEMPERATURE", 1, 1, 2345, 0, 2346, 0);
}
BENCHMARK(BM_EurothermSingleRead);

// The AWT420's bulk road as Awt420::readRawBulk takes it, on the instant node: the six
// parameters in three requests (0+8, 3012, 3016).
void BM_Awt420BulkRun(benchmark::State &state)
{
    Fixture fixture;
    zel::Awt420 device(nullptr, &fixture.context);
    InstantNode node;
    CountingCollector collector;
    const QList<zel::Parameter *> params = device.constructedParameters();
    auto runOnce = [&](bool flip) {
        node.words[0] = flip ? 0x41A0 : 0x4120;
        auto *mapper = new zel::ModbusBulkIoMapper(&fixture.context, zel::Awt420::converter(),
                                                   zel::Modbus::M_RO_WORDS);
        for (zel::Parameter *p : params)
            mapper->add(zel::awt420Table[std::size_t(p->paramId())].address, p, true);
        mapper->run(&node, {}, &collector);
    };
    for (int i = 0; i < 64; ++i)
        runOnce(i & 1);
    bool flip = false;
    const std::size_t news = g_news;
    std::size_t runs = 0;
    for (auto _ : state) {
        runOnce(flip);
        flip = !flip;
        ++runs;
    }
    const double perParam = double(runs ? runs : 1) * double(params.size());
    state.counters["new/param"] = double(g_news - news) / perParam;
    state.counters["ns/param"]
        = benchmark::Counter(perParam, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Awt420BulkRun);

} // namespace

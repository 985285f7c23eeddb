// Cost of polling: one read cycle of the poller over N due parameters on devices that answer
// inside the call (per parameter), with and without bulk reads, and the heap allocations such a
// cycle makes once warmed up; the cost of one bulk read of 12 parameters.
//
// Allocations are counted twice: "new/cycle" through a replaced global operator new, and
// "malloc/cycle" through malloc itself, which also sees what Qt's containers allocate directly.
#include "zel/core/devices/autopoller.h"
#include "zel/core/devices/bulkio.h"
#include "zel/core/devices/simpledevice.h"
#include "zel/core/io/bulkiotrait.h"
#include "zel/core/io/iocollector.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/timebase.h"

#include <QMetaMethod>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {
std::size_t g_news = 0;
std::size_t g_mallocs = 0;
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

#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);

void *malloc(std::size_t size)
{
    ++g_mallocs;
    return __libc_malloc(size);
}
void *calloc(std::size_t n, std::size_t size)
{
    ++g_mallocs;
    return __libc_calloc(n, size);
}
void *realloc(void *p, std::size_t size)
{
    ++g_mallocs;
    return __libc_realloc(p, size);
}
}
#endif

namespace {

double g_time = 1.0e9;

// Moves the time base on by one second, so every parameter read in the last cycle is due again.
void nextSecond()
{
    g_time += 1.0;
    zel::TimeBase::setTestClock([] { return g_time; });
}

class SyncDevice : public zel::SimpleDevice
{
public:
    SyncDevice(zel::Context *context, zel::AutoPoller *poller)
        : zel::SimpleDevice(nullptr, context)
        , m_poller(poller)
    {
    }
    void add(int count, int groups)
    {
        for (int i = 0; i < count; ++i) {
            const QString key = QStringLiteral("p%1").arg(i, 5, 10, QLatin1Char('0'));
            auto *p = new zel::Parameter(this, i, i % groups, key);
            p->setDriverFlag(true); // pollable without a user-given name
            m_parameters.insert(key, p);
        }
    }
    zel::AutoPoller *autoPoller() const override { return m_poller; }
    void readRaw(zel::Parameter *param, zel::IoCollector *collector, zel::Zel::IoFlags) override
    {
        deliverRead(param, collector, QVariant(g_time), QString());
    }

private:
    zel::AutoPoller *m_poller;
};

class SyncBulkDevice : public SyncDevice, public zel::BulkIoTrait
{
    Q_OBJECT
    Q_INTERFACES(zel::BulkIoTrait)

public:
    using SyncDevice::SyncDevice;
    void readRawBulk(std::span<zel::Parameter *const> params, int, zel::IoCollector *collector,
                     zel::Zel::IoFlags) override
    {
        const QVariant value(g_time);
        for (zel::Parameter *p : params)
            p->setRawRead(value);
        collector->complete(zel::IoResult());
    }
};

struct Setup
{
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::PersistenceManager persistence;
    zel::Net net;
    zel::Context context { nullptr, &names, &factories, nullptr, &persistence, &net };
    zel::AutoPoller poller { nullptr, &context };
    std::vector<std::unique_ptr<SyncDevice>> devices;

    // `total` parameters on ten devices, each with four parameter groups.
    Setup(int total, bool bulk)
    {
        // The poll timer never fires here (no event loop runs): cycles are run by hand, one
        // second apart, so that everything read in one cycle is due in the next.
        for (int d = 0; d < 10; ++d) {
            devices.push_back(bulk ? std::make_unique<SyncBulkDevice>(&context, &poller)
                                   : std::make_unique<SyncDevice>(&context, &poller));
            devices.back()->add(total / 10, 4);
        }
        for (auto &device : devices)
            device->resyncParameters();
        m_cycle = poller.metaObject()->method(poller.metaObject()->indexOfMethod("issueReadIo()"));
        runCycle(); // the fresh set
    }

    void runCycle()
    {
        nextSecond();
        m_cycle.invoke(&poller, Qt::DirectConnection);
    }

private:
    QMetaMethod m_cycle;
};

void pollCycle(benchmark::State &state, bool bulk)
{
    const int total = int(state.range(0));
    Setup setup(total, bulk);
    for (int i = 0; i < 3; ++i) // warm-up: caches and buffers reach their size
        setup.runCycle();

    const std::size_t news = g_news;
    const std::size_t mallocs = g_mallocs;
    for (auto _ : state)
        setup.runCycle();
    const double cycles = double(state.iterations());
    {
        zel::Parameter *p = setup.devices.front()->constructedParameters().front();
        if (p->readsInFlight() != 0 || p->valueUpdateTime() != g_time)
            state.SkipWithError("parameters were not read in the last cycle");
    }
    state.counters["new/cycle"] = double(g_news - news) / cycles;
    state.counters["malloc/cycle"] = double(g_mallocs - mallocs) / cycles;
    state.counters["ns/param"] = benchmark::Counter(
        double(total), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    zel::TimeBase::resetTestClock();
}

void BM_PollCycle(benchmark::State &state)
{
    pollCycle(state, false);
}
BENCHMARK(BM_PollCycle)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PollCycleBulk(benchmark::State &state)
{
    pollCycle(state, true);
}
BENCHMARK(BM_PollCycleBulk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One BulkIo::read of 12 parameters of one device (one group), completed inside the call.
void bulkRead12(benchmark::State &state, bool bulk)
{
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::PersistenceManager persistence;
    zel::Net net;
    zel::Context context(nullptr, &names, &factories, nullptr, &persistence, &net);
    std::unique_ptr<SyncDevice> device = bulk ? std::make_unique<SyncBulkDevice>(&context, nullptr)
                                              : std::make_unique<SyncDevice>(&context, nullptr);
    device->add(12, 1);
    const QList<zel::Parameter *> params = device->constructedParameters();
    const std::span<zel::Parameter *const> span(params.data(), params.size());
    zel::BulkIo::read(&context, span, nullptr, {});

    const std::size_t news = g_news;
    const std::size_t mallocs = g_mallocs;
    for (auto _ : state) {
        nextSecond();
        zel::BulkIo::read(&context, span, nullptr, {});
    }
    const double reads = double(state.iterations());
    state.counters["new/read"] = double(g_news - news) / reads;
    state.counters["malloc/read"] = double(g_mallocs - mallocs) / reads;
    zel::TimeBase::resetTestClock();
}

void BM_BulkRead12(benchmark::State &state)
{
    bulkRead12(state, true);
}
BENCHMARK(BM_BulkRead12);

void BM_BulkRead12Single(benchmark::State &state)
{
    bulkRead12(state, false);
}
BENCHMARK(BM_BulkRead12Single);

} // namespace

#include "bench_poller.moc"

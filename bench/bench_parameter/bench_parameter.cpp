// Costs of the parameter's hot paths: the read path of a poll cycle, a write queued on the
// poller, a write through a filter chain with a listener, handle lookups, and renames with the
// QML parameter map in place.

#include "zel/core/devices/autopoller.h"
#include "zel/core/devices/device.h"
#include "zel/core/filters/filteraffine.h"
#include "zel/core/filters/filterchain.h"
#include "zel/core/filters/filterclamp.h"
#include "zel/core/filters/filterlowpass.h"
#include "zel/core/io/handletable.h"
#include "zel/core/io/iocollector.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/timebase.h"

#include <QQmlPropertyMap>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace zel;

namespace {

class NullDevice : public Device
{
public:
    NullDevice(Context *context, AutoPoller *poller)
        : Device(nullptr, context)
        , m_poller(poller)
    {
    }
    AutoPoller *autoPoller() const override { return m_poller; }
    void writeRaw(Parameter *, const QVariant &, IoCollector *collector, Zel::IoFlags) override
    {
        collector->complete(IoResult());
    }

private:
    AutoPoller *m_poller;
};

struct World
{
    NameRegistry names;
    ObjectFactoryRegistry factories;
    PersistenceManager persistence;
    Net net;
    Context context { nullptr, &names, &factories, nullptr, &persistence, &net };
    AutoPoller poller { nullptr, &context };
    NullDevice device { &context, &poller };
};

void readPath(benchmark::State &state, bool receivers)
{
    World w;
    Parameter p(&w.device, 0, 0, "TEMP");
    p.setName("Temp");
    int received = 0;
    if (receivers) {
        for (auto signal : { &Parameter::rawChanged, &Parameter::valueChanged,
                             &Parameter::valueUpdateTimeChanged, &Parameter::pollChanged })
            QObject::connect(&p, signal, [&received] { ++received; });
    }
    double t = 1.0e9;
    double v = 0;
    for (auto _ : state) {
        v += 0.5;
        t += 0.5; // every read a new value half a second later: poll follows too
        p.setRawRead(v);
        p.updateValueFromRaw(t);
    }
    benchmark::DoNotOptimize(received);
}

void BM_ReadPath_NoReceivers(benchmark::State &state)
{
    readPath(state, false);
}
BENCHMARK(BM_ReadPath_NoReceivers);

void BM_ReadPath_OneReceiverPerSignal(benchmark::State &state)
{
    readPath(state, true);
}
BENCHMARK(BM_ReadPath_OneReceiverPerSignal);

// A setpoint written over and over between two write cycles: the write stays queued once.
void BM_AssignValueDefault_Queued(benchmark::State &state)
{
    World w;
    Parameter p(&w.device, 0, 0, "SP");
    p.setName("Setpoint");
    double v = 0;
    for (auto _ : state) {
        v += 1;
        p.assignValue(v, Parameter::WfDefault, 1.0e9 + v);
    }
}
BENCHMARK(BM_AssignValueDefault_Queued);

// The same with the write cycle run after every assignment (queue, issue, complete).
void BM_AssignValueDefault_WriteCycle(benchmark::State &state)
{
    World w;
    Parameter p(&w.device, 0, 0, "SP");
    p.setName("Setpoint");
    double v = 0;
    for (auto _ : state) {
        v += 1;
        p.assignValue(v, Parameter::WriteFlags(Parameter::WfDefault | Parameter::WfUnbuffered),
                      1.0e9 + v);
    }
}
BENCHMARK(BM_AssignValueDefault_WriteCycle);

// A setpoint written through Affine → Clamp → LowPass (value → raw, then raw → value for the
// new value) with one receiver on valueChanged; the device write stays queued. Each write comes
// 1 ms after the last through a stepping test clock (about 25 ns of the figure), so the low-pass
// output, and with it the value, moves on every write.
void BM_AssignValueDefault_FiltersAndListener(benchmark::State &state)
{
    long long ticks = 0;
    const TimeBase::Clock clock = [&ticks] { return 1.7e9 + 0.001 * double(ticks); };
    TimeBase::setTestClock(clock);
    {
        World w;
        Parameter p(&w.device, 0, 0, "SP");
        p.setName("Setpoint");
        auto *chain = qobject_cast<FilterChain *>(p.createComponent(Parameter::CID_FilterChain));
        auto *affine = new FilterAffine(nullptr, nullptr);
        affine->setInputMin(4);
        affine->setInputMax(20);
        affine->setOutputMax(100);
        auto *clamp = new FilterClamp(nullptr, nullptr);
        clamp->setMin(0);
        clamp->setMax(100);
        auto *lowPass = new FilterLowPass(nullptr, nullptr);
        lowPass->setRcTime(1);
        chain->filters()->append(affine);
        chain->filters()->append(clamp);
        chain->filters()->append(lowPass);
        int received = 0;
        QObject::connect(&p, &Parameter::valueChanged, [&received] { ++received; });
        double v = 0;
        for (auto _ : state) {
            v = v < 100 ? v + 0.5 : 0;
            ++ticks;
            TimeBase::setTestClock(clock); // drops the cached time of the (never ending) pass
            p.assignValue(v, Parameter::WfDefault, now());
        }
        state.counters["valueChanged"]
            = benchmark::Counter(double(received), benchmark::Counter::kAvgIterations);
    }
    TimeBase::resetTestClock();
}
BENCHMARK(BM_AssignValueDefault_FiltersAndListener);

void BM_HandleTableAdd(benchmark::State &state)
{
    QObject object;
    HandleTable table;
    for (auto _ : state) {
        const auto h = table.add(&object);
        benchmark::DoNotOptimize(h);
        if ((h & 0xFFFF) == 0) {
            state.PauseTiming();
            table.clear();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_HandleTableAdd);

void BM_HandleTableLookup(benchmark::State &state)
{
    std::vector<std::unique_ptr<QObject>> objects;
    HandleTable table;
    for (int i = 0; i < 10000; ++i) {
        objects.push_back(std::make_unique<QObject>());
        table.add(objects.back().get());
    }
    quint32 h = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.at(h));
        h = h * 1103515245u + 12345u;
        h = 1 + h % 10000;
    }
}
BENCHMARK(BM_HandleTableLookup);

// 10k named parameters; each iteration renames one. Argument 0: no QML parameter map;
// 1: the map exists and already holds both names of every parameter (renames between known
// keys); 2: the map exists and every rename brings a name it has not seen (a new key), and the
// map is read after each rename, as a view does in the pass after an edit; 3: as 2, with a read
// after every 100th rename (many parameters renamed in one pass).
void BM_Rename10k(benchmark::State &state)
{
    World w;
    std::vector<std::unique_ptr<Parameter>> params;
    const int mode = int(state.range(0));
    for (int i = 0; i < 10000; ++i) {
        params.push_back(std::make_unique<Parameter>(&w.context));
        params.back()->setName(QStringLiteral("P%1_a").arg(i));
    }
    if (mode == 1) {
        // Put the "_b" names into the map in one go: parameters that hold them while the map
        // is built, and leave again (their keys stay, holding null).
        std::vector<std::unique_ptr<Parameter>> holders;
        for (int i = 0; i < 10000; ++i) {
            holders.push_back(std::make_unique<Parameter>(&w.context));
            holders.back()->setName(QStringLiteral("P%1_b").arg(i));
        }
        benchmark::DoNotOptimize(w.context.paramMap());
    }
    if (mode != 0)
        benchmark::DoNotOptimize(w.context.paramMap());
    int i = 0;
    int pass = 0;
    for (auto _ : state) {
        const QString base = params[i]->name().section(QLatin1Char('_'), 0, 0);
        params[i]->setName(mode >= 2
                               ? base + QStringLiteral("_n%1").arg(pass)
                               : base + (pass & 1 ? QStringLiteral("_a") : QStringLiteral("_b")));
        if (mode == 2 || (mode == 3 && i % 100 == 99))
            benchmark::DoNotOptimize(w.context.paramMap());
        if (++i == 10000) {
            i = 0;
            ++pass;
        }
    }
    state.counters["rows"] = w.context.namedParameters()->rowCount();
}
BENCHMARK(BM_Rename10k)->ArgName("mode")->Arg(0)->Arg(1)->Arg(2)->Arg(3);

} // namespace

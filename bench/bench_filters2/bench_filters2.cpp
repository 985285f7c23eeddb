// Costs of the statistical filters and the expression filter: one apply of MovingAverage, RMS,
// StdDev and LinRegSlope over a steady window of 100 or 5,000 samples (each apply adds one
// sample 1 ms after the last and drops the oldest), beside the same window summed whole on
// every sample as the filters did before they kept running sums (BM_WholeWindow), and one
// FilterExpr apply of "value * 2 + 1" in the context's script engine.

#include "zel/core/filters/filterlinregslope.h"
#include "zel/core/filters/filtermovingaverage.h"
#include "zel/core/filters/filterrms.h"
#include "zel/core/filters/filterstddev.h"
#include "zel/core/param/context.h"
#include "zel/core/script/filterexpr.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/timebase.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace zel;

namespace {

// A test clock that advances 1 ms per step; setting it again drops the time base's cache, which
// otherwise holds one time for the whole (never ending) event-loop pass.
struct SteppingClock
{
    SteppingClock()
    {
        clock = [this] { return 1.7e9 + 0.001 * double(ticks); };
        TimeBase::setTestClock(clock);
    }
    ~SteppingClock() { TimeBase::resetTestClock(); }
    void step()
    {
        ++ticks;
        TimeBase::setTestClock(clock);
    }

    long long ticks = 0;
    TimeBase::Clock clock;
};

// The clock step alone, to subtract from the figures below.
void BM_ClockStep(benchmark::State &state)
{
    SteppingClock clock;
    for (auto _ : state) {
        clock.step();
        benchmark::DoNotOptimize(now());
    }
}
BENCHMARK(BM_ClockStep);

// The whole-window formulas (FilterBuffer's fallbacks) on every sample: the cost of the four
// kinds before their running sums. Adding the sample also updates the running sums, a few
// nanoseconds that the old filters did not spend.
class WholeWindowMean : public FilterBuffer
{
public:
    WholeWindowMean(QObject *parent, Context *context)
        : FilterBuffer(parent, context)
    {
    }
    QVariant filterApply(const QVariant &value, Direction) override
    {
        addSample(value);
        if (samples().empty())
            return {};
        const Summary s = summary();
        return s.sum / double(s.count);
    }
};

class WholeWindowRMS : public FilterBuffer
{
public:
    WholeWindowRMS(QObject *parent, Context *context)
        : FilterBuffer(parent, context)
    {
    }
    QVariant filterApply(const QVariant &value, Direction) override
    {
        addSample(value);
        if (samples().empty())
            return {};
        const Summary s = summary();
        return std::sqrt(s.sumSquares / double(s.count));
    }
};

class WholeWindowStdDev : public FilterBuffer
{
public:
    WholeWindowStdDev(QObject *parent, Context *context)
        : FilterBuffer(parent, context)
    {
    }
    QVariant filterApply(const QVariant &value, Direction) override
    {
        addSample(value);
        if (samples().empty())
            return {};
        return windowStdDev();
    }
};

class WholeWindowSlope : public FilterBuffer
{
public:
    WholeWindowSlope(QObject *parent, Context *context)
        : FilterBuffer(parent, context)
    {
    }
    QVariant filterApply(const QVariant &value, Direction) override
    {
        addSample(value);
        return windowSlope();
    }
};

template<typename F> void BM_Window(benchmark::State &state)
{
    SteppingClock clock;
    const auto window = int(state.range(0));
    F filter(nullptr, nullptr);
    filter.setPeriod(0.001 * window);
    double x = 0;
    // Fill the window first, so that every measured apply works on a full one.
    for (int i = 0; i < 2 * window; ++i) {
        clock.step();
        filter.filterApply(x, Filter::RawToValue);
        x = x < 100 ? x + 0.37 : 0;
    }
    for (auto _ : state) {
        clock.step();
        benchmark::DoNotOptimize(filter.filterApply(x, Filter::RawToValue));
        x = x < 100 ? x + 0.37 : 0;
    }
    if (filter.samples().size() != size_t(window))
        state.SkipWithError("window did not settle");
}
BENCHMARK_TEMPLATE(BM_Window, FilterMovingAverage)
    ->Arg(100)
    ->Arg(5000)
    ->Unit(benchmark::kNanosecond);
BENCHMARK_TEMPLATE(BM_Window, WholeWindowMean)->Arg(100)->Arg(5000)->Unit(benchmark::kNanosecond);
BENCHMARK_TEMPLATE(BM_Window, FilterRMS)->Arg(100)->Arg(5000)->Unit(benchmark::kNanosecond);
BENCHMARK_TEMPLATE(BM_Window, WholeWindowRMS)->Arg(100)->Arg(5000)->Unit(benchmark::kNanosecond);
BENCHMARK_TEMPLATE(BM_Window, FilterStdDev)->Arg(100)->Arg(5000)->Unit(benchmark::kNanosecond);
BENCHMARK_TEMPLATE(BM_Window, WholeWindowStdDev)->Arg(100)->Arg(5000)->Unit(benchmark::kNanosecond);
BENCHMARK_TEMPLATE(BM_Window, FilterLinRegSlope)->Arg(100)->Arg(5000)->Unit(benchmark::kNanosecond);
BENCHMARK_TEMPLATE(BM_Window, WholeWindowSlope)->Arg(100)->Arg(5000)->Unit(benchmark::kNanosecond);

// One apply through the binding engine: argument conversion, the call with dependency
// tracking, the result's conversion.
void BM_FilterExprApply(benchmark::State &state)
{
    NameRegistry names;
    ObjectFactoryRegistry factories;
    Net net;
    Context context(nullptr, &names, &factories, nullptr, nullptr, &net);
    FilterExpr filter(nullptr, &context);
    filter.setApplyExpression(QStringLiteral("value * 2 + 1"));
    double x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter.filterApply(x, Filter::RawToValue));
        x += 1;
    }
    if (filter.filterApply(3.0, Filter::RawToValue).toDouble() != 7.0)
        state.SkipWithError("wrong result");
}
BENCHMARK(BM_FilterExprApply)->Unit(benchmark::kMicrosecond);

} // namespace

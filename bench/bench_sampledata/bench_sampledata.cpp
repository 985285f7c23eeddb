// A parameter's history: appending at capacity (trims and thinning amortised over the appends
// that lead to them), window lookups of a render pass and the cursor walk that draws a series.

#include "zel/sampleplot/sampledata.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

namespace {

// Steady state at capacity 100,000: the series is filled past its first trim before timing, so
// every timed append is one of a trim cycle (a trim every ~50,000 appends).
void BM_AppendAtCapacity(benchmark::State &state)
{
    zel::SampleData series;
    series.setCapacity(100000);
    series.setAdaptiveResolution(state.range(0) != 0);
    double t = 0;
    for (int i = 0; i < 200000; ++i) {
        series.append(t, i % 100);
        t += 0.5;
    }
    int i = 0;
    for (auto _ : state) {
        series.append(t, ++i % 100);
        t += 0.5;
    }
    state.counters["count"] = series.count();
}
BENCHMARK(BM_AppendAtCapacity)->Arg(0)->ArgName("adaptive")->Arg(1);

zel::SampleData *filledSeries(int count)
{
    auto *series = new zel::SampleData;
    series->setCapacity(-1);
    for (int i = 0; i < count; ++i)
        series->append(i * 0.5, i % 100);
    return series;
}

void BM_LowerSupersetClosed(benchmark::State &state)
{
    std::unique_ptr<zel::SampleData> series(filledSeries(150000));
    QRandomGenerator random(3);
    std::vector<double> queries(4096);
    for (double &q : queries)
        q = random.bounded(75000.0);
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(series->lowerSupersetClosed(queries[k++ & 4095]));
    }
}
BENCHMARK(BM_LowerSupersetClosed);

// One call per sample of another series over the whole range (times between the samples).
void BM_InterpolateAtCursorSweep(benchmark::State &state)
{
    std::unique_ptr<zel::SampleData> series(filledSeries(150000));
    const int calls = 150000;
    for (auto _ : state) {
        int cursor = 0;
        double sum = 0;
        for (int i = 0; i < calls; ++i)
            sum += series->interpolateAtCursor(cursor, i * 0.5 + 0.2);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(BM_InterpolateAtCursorSweep)->Unit(benchmark::kMicrosecond);

} // namespace

// The History object's statistics (two pairwise passes) and straight-line fit over 100,000
// samples; the counter is the time per sample.

#include "../historybenchfixture.h"

#include "zel/history/historycomponent.h"
#include "zel/history/shistory.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int Samples = 100000;

// Loads Samples points, one time unit apart, into the history of the fixture's first parameter.
// The component is reached through f, so use the returned pointer only while f lives.
zel::HistoryComponent *filled(HistoryBenchFixture &f)
{
    auto *history = qobject_cast<zel::HistoryComponent *>(
            f.parameters.front()->getOrCreateComponent(zel::Parameter::CID_History));
    std::vector<double> t(Samples), v(Samples);
    for (int i = 0; i < Samples; ++i) {
        t[size_t(i)] = 1.7e9 + i;
        // A slow sine with NaN at every 97th index from 0 on, which makes 1031 of the 100,000
        // values NaN.
        v[size_t(i)] = std::sin(i * 0.01) + (i % 97 == 0 ? NAN : 0.0);
    }
    history->clear();
    history->replace(t, v);
    return history;
}

void stats(benchmark::State &state)
{
    HistoryBenchFixture f(1);
    zel::HistoryComponent *history = filled(f);
    for (auto _ : state)
        benchmark::DoNotOptimize(
                zel::SHistory::statistics(history->values(), 0, history->count() - 1));
    // Inverting the rate gives seconds per sample: an iteration of 1 ms yields 1e-3 / 100,000, or
    // 10 ns.
    state.counters["per_sample"] = benchmark::Counter(
            Samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(stats);

void linreg(benchmark::State &state)
{
    HistoryBenchFixture f(1);
    zel::HistoryComponent *history = filled(f);
    // The range 0 to 3e9 encloses all sample times, which run from 1.7e9 to 1.7e9 + 99,999.
    for (auto _ : state)
        benchmark::DoNotOptimize(zel::SHistory::lineFit(*history, 0, 3e9));
    state.counters["per_sample"] = benchmark::Counter(
            Samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(linreg);

} // namespace

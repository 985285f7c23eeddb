// Cost of the time stamp: a cached now() within a pass, the first call of a pass (the clock read),
// and one whole event-loop pass with its first call.
#include "zel/serialize/timebase.h"

#include <QCoreApplication>
#include <QDateTime>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void endPass()
{
    QCoreApplication::processEvents();
}

void BM_NowCached(benchmark::State &state)
{
    endPass();
    zel::TimeBase::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(zel::TimeBase::now());
    endPass();
}
BENCHMARK(BM_NowCached);

// Only the first call is timed; ending the pass in between is not.
void BM_NowFirstInPass(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        endPass();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(zel::TimeBase::now());
        const auto stop = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    endPass();
}
BENCHMARK(BM_NowFirstInPass)->UseManualTime();

// First call plus an event-loop pass: the whole per-pass overhead.
void BM_NowWholePass(benchmark::State &state)
{
    endPass();
    for (auto _ : state) {
        benchmark::DoNotOptimize(zel::TimeBase::now());
        endPass();
    }
}
BENCHMARK(BM_NowWholePass);

// For comparison: an event-loop pass in which nothing reads the time.
void BM_EmptyPass(benchmark::State &state)
{
    endPass();
    for (auto _ : state)
        endPass();
}
BENCHMARK(BM_EmptyPass);

// For comparison: reading the system clock directly.
void BM_SystemClock(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QDateTime::currentMSecsSinceEpoch());
}
BENCHMARK(BM_SystemClock);

} // namespace

// Destroying 10,000 key objects with two view-state keys each, in a storage that holds another
// 0 or 100,000 entries of objects that stay, beside destroying the same objects without any.

#include "app/components/viewstate.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

void BM_DestroyKeyObjects(benchmark::State &state)
{
    ViewStateStorage storage;
    std::vector<std::unique_ptr<QObject>> staying(state.range(0) / 2);
    for (auto &object : staying) {
        object = std::make_unique<QObject>();
        storage.set(object.get(), "_opened", true);
        storage.set(object.get(), "_implicitHeight", 40);
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<QObject>> going(10000);
        for (auto &object : going) {
            object = std::make_unique<QObject>();
            storage.set(object.get(), "_opened", true);
            storage.set(object.get(), "_implicitHeight", 40);
        }
        state.ResumeTiming();
        going.clear();
    }
    if (storage.count() != state.range(0))
        state.SkipWithError("entries were left behind");
}
BENCHMARK(BM_DestroyKeyObjects)
    ->Arg(0)
    ->Arg(100000)
    ->ArgName("others")
    ->Unit(benchmark::kMillisecond);

// The same objects without view state: what the destruction costs by itself.
void BM_DestroyPlainObjects(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<QObject>> going(10000);
        for (auto &object : going)
            object = std::make_unique<QObject>();
        state.ResumeTiming();
        going.clear();
    }
}
BENCHMARK(BM_DestroyPlainObjects)->Unit(benchmark::kMillisecond);

} // namespace

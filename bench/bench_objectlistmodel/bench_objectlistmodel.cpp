#include "zel/serialize/objectlistmodel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kObjects = 10000;

std::vector<std::unique_ptr<QObject>> makeObjects()
{
    std::vector<std::unique_ptr<QObject>> objects;
    objects.reserve(kObjects);
    for (int i = 0; i < kObjects; ++i)
        objects.push_back(std::make_unique<QObject>());
    return objects;
}

// Append 10k distinct objects, then remove them all from the back.
void BM_AppendRemove(benchmark::State &state)
{
    const auto objects = makeObjects();
    zel::ObjectListModel model;
    for (auto _ : state) {
        for (const auto &o : objects)
            model.append(o.get());
        for (int i = kObjects - 1; i >= 0; --i)
            model.remove(i);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kObjects);
}
BENCHMARK(BM_AppendRemove)->Unit(benchmark::kMillisecond);

// Removing from the front moves the rest of the list each time.
void BM_RemoveFront(benchmark::State &state)
{
    const auto objects = makeObjects();
    zel::ObjectListModel model;
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto &o : objects)
            model.append(o.get());
        state.ResumeTiming();
        for (int i = 0; i < kObjects; ++i)
            model.remove(0);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_RemoveFront)->Unit(benchmark::kMillisecond);

// One member of a 10k list is destroyed: destroyedHandler scans the whole list.
void BM_DestroyedHandler(benchmark::State &state)
{
    const auto objects = makeObjects();
    zel::ObjectListModel model;
    const bool removeOnDestroy = state.range(0) != 0;
    model.setRemoveOnDestroy(removeOnDestroy);
    for (const auto &o : objects)
        model.append(o.get());
    for (auto _ : state) {
        state.PauseTiming();
        auto *victim = new QObject;
        model.insert(kObjects / 2, victim);
        state.ResumeTiming();
        delete victim;
        if (!removeOnDestroy) {
            state.PauseTiming();
            model.remove(kObjects / 2); // the null entry left behind
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DestroyedHandler)->Arg(1)->Arg(0)->ArgName("removeOnDestroy");

} // namespace

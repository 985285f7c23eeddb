// Cost of the object-id registry's hot operations: giving out ids while writing, looking ids up
// while reading, and registering a read object that others are waiting for.

#include "zel/serialize/jsonobjectregistry.h"

#include <QObject>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using zel::JsonObjectRegistry;

namespace {

constexpr int kBatch = 10000;

std::vector<std::unique_ptr<QObject>> makeObjects(int count)
{
    std::vector<std::unique_ptr<QObject>> objects;
    objects.reserve(count);
    for (int i = 0; i < count; ++i)
        objects.push_back(std::make_unique<QObject>());
    return objects;
}

// objectToId of objects the registry has not seen: an id is given out and the object watched.
void BM_ObjectToIdNew(benchmark::State &state)
{
    auto objects = makeObjects(kBatch);
    for (auto _ : state) {
        state.PauseTiming();
        auto registry = std::make_unique<JsonObjectRegistry>();
        state.ResumeTiming();
        for (const auto &object : objects)
            benchmark::DoNotOptimize(registry->objectToId(object.get()));
        state.PauseTiming();
        registry.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ObjectToIdNew);

// objectToId of objects that already have an id.
void BM_ObjectToIdExisting(benchmark::State &state)
{
    auto objects = makeObjects(kBatch);
    JsonObjectRegistry registry;
    for (const auto &object : objects)
        registry.objectToId(object.get());
    for (auto _ : state) {
        for (const auto &object : objects)
            benchmark::DoNotOptimize(registry.objectToId(object.get()));
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ObjectToIdExisting);

void BM_ObjectFromIdDontWait(benchmark::State &state)
{
    auto objects = makeObjects(kBatch);
    JsonObjectRegistry registry;
    for (const auto &object : objects)
        registry.objectToId(object.get());
    for (auto _ : state) {
        for (int id = 1; id <= kBatch; ++id)
            benchmark::DoNotOptimize(registry.objectFromIdDontWait(id));
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ObjectFromIdDontWait);

// registerObjectId of an object read from data while state.range(0) lookups wait for its id;
// the time covers the registration and calling every waiting callback once.
void BM_RegisterObjectIdWithPending(benchmark::State &state)
{
    const int pending = int(state.range(0));
    const int batch = 1000;
    auto objects = makeObjects(batch);
    qint64 calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto registry = std::make_unique<JsonObjectRegistry>();
        for (int id = 1; id <= batch; ++id) {
            for (int i = 0; i < pending; ++i)
                registry->objectFromId(
                    id, [&calls](QObject *) { ++calls; }, false);
        }
        state.ResumeTiming();
        for (int id = 1; id <= batch; ++id)
            registry->registerObjectId(objects[id - 1].get(), id);
        state.PauseTiming();
        registry.reset();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_RegisterObjectIdWithPending)->Arg(1)->Arg(100);

} // namespace

#include "zel/serialize/nameregistry.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kObjects = 10000;

struct Objects
{
    Objects()
    {
        objects.reserve(kObjects);
        for (int i = 0; i < kObjects; ++i) {
            objects.push_back(std::make_unique<QObject>());
            names << QStringLiteral("object_%1").arg(i);
            renamed << QStringLiteral("renamed_%1").arg(i);
        }
    }
    std::vector<std::unique_ptr<QObject>> objects;
    QStringList names;
    QStringList renamed;
};

void registerAll(zel::DefaultNameCategory &category, const Objects &o)
{
    for (int i = 0; i < kObjects; ++i)
        category.updateName(o.objects[i].get(), QString(), o.names[i]);
}

void unregisterAll(zel::DefaultNameCategory &category, const Objects &o, const QStringList &names)
{
    for (int i = 0; i < kObjects; ++i)
        category.updateName(o.objects[i].get(), names[i], QString());
}

// Register, rename and unregister 10k objects; items = 30k name changes.
void BM_RegisterRenameUnregister(benchmark::State &state)
{
    Objects o;
    zel::DefaultNameCategory category;
    for (auto _ : state) {
        registerAll(category, o);
        for (int i = 0; i < kObjects; ++i)
            category.updateName(o.objects[i].get(), o.names[i], o.renamed[i]);
        unregisterAll(category, o, o.renamed);
    }
    state.SetItemsProcessed(state.iterations() * 3 * kObjects);
}
BENCHMARK(BM_RegisterRenameUnregister)->Unit(benchmark::kMillisecond);

// The first read of the property map over 10k registered names.
void BM_PropertyMapFirstBuild(benchmark::State &state)
{
    Objects o;
    for (auto _ : state) {
        state.PauseTiming();
        auto category = std::make_unique<zel::DefaultNameCategory>();
        registerAll(*category, o);
        state.ResumeTiming();
        benchmark::DoNotOptimize(category->map());
        state.PauseTiming();
        category.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PropertyMapFirstBuild)->Unit(benchmark::kMillisecond);

// Registrations while the property map exists: each new name adds a property to the map, and
// QQmlPropertyMap rebuilds its meta-object for every added property, so the cost per
// registration grows with the number of keys. Measured at 1k and 10k names.
void BM_RegisterWithPropertyMap(benchmark::State &state)
{
    const int count = int(state.range(0));
    Objects o;
    for (auto _ : state) {
        state.PauseTiming();
        auto category = std::make_unique<zel::DefaultNameCategory>();
        category->map();
        state.ResumeTiming();
        for (int i = 0; i < count; ++i)
            category->updateName(o.objects[i].get(), QString(), o.names[i]);
        state.PauseTiming();
        category.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RegisterWithPropertyMap)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterWithPropertyMap)->Arg(kObjects)->Iterations(1)->Unit(benchmark::kMillisecond);

// Renaming 10k objects while the property map holds their names already: only existing keys
// change until new names arrive, so this measures the update path on its own.
void BM_UpdateExistingKeysWithPropertyMap(benchmark::State &state)
{
    Objects o;
    zel::DefaultNameCategory category;
    registerAll(category, o);
    category.map();
    for (auto _ : state) {
        // Swap pairs of names back and forth: every key exists already.
        for (int i = 0; i + 1 < kObjects; i += 2) {
            category.updateName(o.objects[i].get(), o.names[i], o.names[i + 1]);
            category.updateName(o.objects[i].get(), o.names[i + 1], o.names[i]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_UpdateExistingKeysWithPropertyMap)->Unit(benchmark::kMillisecond);

} // namespace

#include "zel/serialize/nameregistry.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QVariantHash>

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

// 10k registered objects destroyed in the order they were made, as a project's objects go when
// it closes: each takes its row and its name out of the category.
void BM_DestroyRegistered(benchmark::State &state)
{
    const int count = int(state.range(0));
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("object_%1").arg(i);
    for (auto _ : state) {
        state.PauseTiming();
        zel::DefaultNameCategory category;
        std::vector<std::unique_ptr<QObject>> objects;
        objects.reserve(count);
        for (int i = 0; i < count; ++i) {
            objects.push_back(std::make_unique<QObject>());
            category.updateName(objects.back().get(), QString(), names[i]);
        }
        state.ResumeTiming();
        for (auto &object : objects)
            object.reset();
        state.PauseTiming();
        objects.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DestroyRegistered)->Arg(kObjects)->Unit(benchmark::kMillisecond);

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

// Registrations while the property map exists, up to the next read of the map, which adds them.
// QQmlPropertyMap rebuilds its meta-object for every key it gains, so the names wait and go in
// together. Measured at 1k and 10k names.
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
        benchmark::DoNotOptimize(category->map());
        state.PauseTiming();
        category.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RegisterWithPropertyMap)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterWithPropertyMap)->Arg(kObjects)->Unit(benchmark::kMillisecond);

// The same after QML has read the map through a binding, as a view does.
void BM_RegisterAfterQmlRead(benchmark::State &state)
{
    const int count = int(state.range(0));
    Objects o;
    QQmlEngine engine;
    for (auto _ : state) {
        state.PauseTiming();
        auto category = std::make_unique<zel::DefaultNameCategory>();
        engine.rootContext()->setContextProperty(QStringLiteral("names"), category.get());
        QQmlComponent component(&engine);
        component.setData("import QtQml\nQtObject { property var first: names.map.object_0 }",
                          QUrl());
        std::unique_ptr<QObject> view(component.create());
        if (!view)
            state.SkipWithError(qPrintable(component.errorString()));
        state.ResumeTiming();
        for (int i = 0; i < count; ++i)
            category->updateName(o.objects[i].get(), QString(), o.names[i]);
        benchmark::DoNotOptimize(category->map());
        state.PauseTiming();
        view.reset();
        engine.rootContext()->setContextProperty(QStringLiteral("names"), nullptr);
        category.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RegisterAfterQmlRead)->Arg(kObjects)->Unit(benchmark::kMillisecond);

// While something listens to the map's valueChanged every name goes in at once, each one
// rebuilding the meta-object: the cost per name grows with the map.
void BM_RegisterWithValueListener(benchmark::State &state)
{
    const int count = int(state.range(0));
    Objects o;
    for (auto _ : state) {
        state.PauseTiming();
        auto category = std::make_unique<zel::DefaultNameCategory>();
        QObject::connect(category->map(), &QQmlPropertyMap::valueChanged, category.get(), [] {});
        state.ResumeTiming();
        for (int i = 0; i < count; ++i)
            category->updateName(o.objects[i].get(), QString(), o.names[i]);
        state.PauseTiming();
        category.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RegisterWithValueListener)->Arg(1000)->Unit(benchmark::kMillisecond);

// Anchor: QQmlPropertyMap's own batch insert of the same names into an existing map.
void BM_BatchInsertAnchor(benchmark::State &state)
{
    const int count = int(state.range(0));
    Objects o;
    QVariantHash values;
    for (int i = 0; i < count; ++i)
        values.insert(o.names[i], QVariant::fromValue<QObject *>(o.objects[i].get()));
    for (auto _ : state) {
        state.PauseTiming();
        auto map = std::make_unique<QQmlPropertyMap>();
        state.ResumeTiming();
        map->insert(values);
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BatchInsertAnchor)->Arg(1000)->Arg(kObjects)->Unit(benchmark::kMillisecond);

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

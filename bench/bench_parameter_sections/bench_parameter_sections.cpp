// The sections of the Parameters tab as parameters register, are renamed, change section by a
// merge and by a drop: the work the section list does inside each signal.

#include "app/bottompanel/parametersections.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// The program's Context on a private engine; parameters are children of `holder`.
struct Plant
{
    Plant()
    {
        engine.addImportPath(QStringLiteral(ZEL_QML_IMPORT_DIR));
        QQmlComponent importer(&engine);
        importer.setData("import QtQml\nimport zel.core\nQtObject {}", QUrl());
        delete importer.create();
        context = zel::QmlSingletonStack::get(&engine)->instance<zel::Context>("zel.core",
                                                                                "Context");
    }
    ~Plant()
    {
        list.reset();
        delete holder;
    }

    std::vector<zel::Parameter *> make(int count, const QString &prefix, const QString &section)
    {
        std::vector<zel::Parameter *> made;
        for (int i = 0; i < count; ++i) {
            auto *parameter = new zel::Parameter(holder, context);
            parameter->setSection(section);
            parameter->setName(QStringLiteral("%1%2").arg(prefix).arg(i, 5, 10, QChar(u'0')));
            made.push_back(parameter);
        }
        return made;
    }

    QQmlEngine engine;
    zel::Context *context = nullptr;
    QObject *holder = new QObject;
    std::unique_ptr<ParameterSectionList> list;
};

// 10,000 parameters registering over 100 sections, in a scattered name order; range(0) 0 runs
// without a section list, as the baseline of the registration itself.
void BM_PlacementWhileRegistering(benchmark::State &state)
{
    const bool withList = state.range(0) != 0;
    constexpr int count = 10000;
    for (auto _ : state) {
        state.PauseTiming();
        auto plant = std::make_unique<Plant>();
        if (withList)
            plant->list = std::make_unique<ParameterSectionList>(plant->context);
        std::vector<zel::Parameter *> parameters;
        for (int i = 0; i < count; ++i) {
            auto *parameter = new zel::Parameter(plant->holder, plant->context);
            parameter->setSection(QStringLiteral("Section %1").arg(i % 100));
            parameters.push_back(parameter);
        }
        state.ResumeTiming();
        for (int i = 0; i < count; ++i)
            parameters[i]->setName(QStringLiteral("P%1").arg((i * 7919) % count));
        state.PauseTiming();
        plant.reset();
        state.ResumeTiming();
    }
    state.counters["us_per_parameter"] = benchmark::Counter(
            double(count) * double(state.iterations()) / 1e6,
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlacementWhileRegistering)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One member of a section of 1,000 renamed back and forth between the start and the end.
void BM_RenameWithinSection(benchmark::State &state)
{
    Plant plant;
    plant.list = std::make_unique<ParameterSectionList>(plant.context);
    std::vector<zel::Parameter *> members = plant.make(1000, QStringLiteral("M"),
                                                       QStringLiteral("S"));
    bool toEnd = true;
    int n = 0;
    for (auto _ : state) {
        zel::Parameter *renamed = members[size_t(n++ % 1000)];
        renamed->setName(toEnd ? QStringLiteral("Z%1").arg(n) : QStringLiteral("A%1").arg(n));
        toEnd = !toEnd;
    }
    if (plant.list->section(QStringLiteral("S"))->parameters()->size() != 1000)
        state.SkipWithError("the section lost members");
}
BENCHMARK(BM_RenameWithinSection)->Unit(benchmark::kMicrosecond);

// renameSection merging a section of 1,000 into another of 1,000.
void BM_MergeSections(benchmark::State &state)
{
    Plant plant;
    plant.list = std::make_unique<ParameterSectionList>(plant.context);
    plant.make(1000, QStringLiteral("B"), QStringLiteral("Target"));
    std::vector<zel::Parameter *> moving = plant.make(1000, QStringLiteral("A"),
                                                      QStringLiteral("Source"));
    for (auto _ : state) {
        state.PauseTiming();
        for (zel::Parameter *parameter : moving)
            parameter->setSection(QStringLiteral("Source"));
        state.ResumeTiming();
        plant.list->renameSection(QStringLiteral("Source"), QStringLiteral("Target"));
    }
    if (plant.list->section(QStringLiteral("Target"))->parameters()->size() != 2000)
        state.SkipWithError("the merge lost members");
}
BENCHMARK(BM_MergeSections)->Unit(benchmark::kMillisecond);

// What a drop of 1,000 names does to the sections: each name looked up and its section written,
// alternating between two target sections of 500 other members each.
void BM_ApplyDrop(benchmark::State &state)
{
    Plant plant;
    plant.list = std::make_unique<ParameterSectionList>(plant.context);
    plant.make(500, QStringLiteral("X"), QStringLiteral("One"));
    plant.make(500, QStringLiteral("Y"), QStringLiteral("Two"));
    std::vector<zel::Parameter *> dropped = plant.make(1000, QStringLiteral("D"),
                                                       QStringLiteral("One"));
    QStringList names;
    for (zel::Parameter *parameter : dropped)
        names << parameter->name();
    bool toTwo = true;
    for (auto _ : state) {
        const QString target = toTwo ? QStringLiteral("Two") : QStringLiteral("One");
        for (const QString &name : names) {
            if (zel::Parameter *parameter = plant.context->lookupByName(name))
                parameter->setSection(target);
        }
        toTwo = !toTwo;
    }
}
BENCHMARK(BM_ApplyDrop)->Unit(benchmark::kMillisecond);

} // namespace

// Costs of showing, typing, mirroring and saving parameters: display text with and without a
// unit conversion, typed text as a number and as an expression, mirrored states arriving on a
// client, and the device tree of 10k parameters with display data written to and read from
// its JSON document (beside plain QJsonDocument work on the same bytes).

#include "../benchfixture.h"
#include "zel/core/param/context.h"
#include "zel/core/param/devicetree.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/units/units.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsonwriter.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace zel;

namespace {

// Registries, units and context shared by the benchmarks here. The context takes the addresses of
// the three members above it, so it must stay declared after them.
struct World
{
    World()
    {
        units.setDisplayUnitMap(QStringLiteral("bar : kPa"));
        // The arguments match what BigTree passes to these constructors after the parent. The read
        // benchmarks need both factories to make groups and parameters from JSON.
        factories.registerDefaultFactory<ContextGroup>(&names, &factories);
        factories.registerDefaultFactory<Parameter>(&context);
    }
    NameRegistry names;
    ObjectFactoryRegistry factories;
    Units units { nullptr };
    Context context { nullptr, &names, &factories, &units, nullptr, nullptr };
};

World &world()
{
    // The static reference means the fixture is asked for once; later calls return the same World.
    static World &w = zel::bench::fixture<World>();
    return w;
}

// Gives the parameter its display data component. Callers use the result without a null check, so
// CID_Gui has to yield a ParamGuiData.
ParamGuiData *guiOf(Parameter *p)
{
    return qobject_cast<ParamGuiData *>(p->createComponent(Parameter::CID_Gui));
}

void BM_ValueToDisplay(benchmark::State &state)
{
    Parameter p(&world().context);
    ParamGuiData *gui = guiOf(&p);
    // Argument 0 leaves the unit unset, so no conversion applies. With 1, the map in World turns
    // bar into kPa: 1.2345 bar is 123.45 kPa.
    if (state.range(0))
        gui->setUnit(QStringLiteral("bar"));
    double x = 1.2345;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gui->valueToDisplay(QVariant(x)));
        // A new value on each pass keeps the text from being the same one over and over.
        x += 0.001;
    }
    state.SetLabel(state.range(0) ? "bar shown as kPa" : "no unit");
}
BENCHMARK(BM_ValueToDisplay)->Arg(0)->Arg(1);

void BM_DisplayToValue(benchmark::State &state)
{
    Parameter p(&world().context);
    ParamGuiData *gui = guiOf(&p);
    gui->setType(DataType::Number);
    // Both texts are valid input for a Number; the second has to be evaluated, 12.5*2 being 25.
    const QString text = state.range(0) ? QStringLiteral("12.5*2") : QStringLiteral("12.5");
    for (auto _ : state)
        benchmark::DoNotOptimize(gui->displayToValue(text));
    state.SetLabel(state.range(0) ? "expression" : "number");
}
BENCHMARK(BM_DisplayToValue)->Arg(0)->Arg(1);

// A burst of mirrored states on a client: one state for each of 10k parameters.
void BM_ApplyStateMessage10k(benchmark::State &state)
{
    std::vector<std::unique_ptr<Parameter>> params;
    params.reserve(10000);
    for (int i = 0; i < 10000; ++i)
        params.push_back(std::make_unique<Parameter>(&world().context));
    // Two complete bursts are built before timing, so making the JSON is not measured. Parameter 4
    // gets 2.0 from the first and 3.0 from the second, and alternating them means each message
    // brings a value other than the one before. The time stamp alternates too, between 1000 and
    // 1001.
    std::vector<QJsonObject> messages[2];
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 10000; ++i)
            messages[k].push_back(QJsonObject { { "t", 1000.0 + k }, { "v", i * 0.5 + k } });
    }
    int round = 0;
    for (auto _ : state) {
        const std::vector<QJsonObject> &burst = messages[round++ & 1];
        for (int i = 0; i < 10000; ++i)
            params[i]->applyStateMessage(burst[i]);
    }
    // Counts parameters, not bursts, so the rate reads as states per second.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ApplyStateMessage10k)->Unit(benchmark::kMillisecond);

// 100 groups of 100 parameters, each with display data.
struct BigTree
{
    BigTree()
    {
        // The tree's initializer has already called world() by now, as member initializers run
        // before this body.
        World &w = world();
        for (int g = 0; g < 100; ++g) {
            auto *group = new ContextGroup(nullptr, &w.names, &w.factories);
            group->setObjectName(QStringLiteral("Group%1").arg(g));
            for (int i = 0; i < 100; ++i) {
                auto *p = new Parameter(nullptr, &w.context);
                p->setName(QStringLiteral("P%1_%2").arg(g).arg(i));
                p->setSection(QStringLiteral("S%1").arg(g));
                // Gives each of the 10,000 parameters its own raw value: group 3, parameter 7 gets
                // 307.
                p->setRaw(g * 100.0 + i);
                ParamGuiData *gui = guiOf(p);
                gui->setUnit(QStringLiteral("bar"));
                gui->setDescription(QStringLiteral("Parameter %1").arg(i));
                // Cycles through 0 to 4 decimals, so the saved display data is not the same for
                // all parameters.
                gui->setDisplayDecimals(i % 5);
                group->deviceTree()->append(p);
            }
            tree.deviceTree()->append(group);
        }
    }
    DeviceTree tree { nullptr, &world().names, &world().factories };

    // The road through a QJsonObject tree: build the object, then print it compactly. Its bytes
    // are the reference for the straight writer and the input for the read and plain JSON
    // benchmarks.
    QByteArray write()
    {
        JsonContext writer(&world().factories, &world().names);
        return QJsonDocument(writer.toJson(&tree).toObject()).toJson(QJsonDocument::Compact);
    }
};

BigTree &bigTree()
{
    static BigTree &t = zel::bench::fixture<BigTree>();
    return t;
}

void BM_DeviceTreeWrite(benchmark::State &state)
{
    BigTree &t = bigTree();
    // Keeps the size of the last pass for the counter, which is set once after the loop.
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray data = t.write();
        bytes = data.size();
        benchmark::DoNotOptimize(data.constData());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_DeviceTreeWrite)->Unit(benchmark::kMillisecond);

// The same bytes written straight (checked before timing).
void BM_DeviceTreeWriteStraight(benchmark::State &state)
{
    BigTree &t = bigTree();
    // Makes a fresh JsonContext per call, as write() does, so both roads carry the same setup
    // cost.
    const auto straight = [&t] {
        JsonContext writer(&world().factories, &world().names);
        return compactObjectJson(&writer, &t.tree);
    };
    // A faster writer counts only if its output is identical, so a mismatch reports an error and
    // returns before the loop starts.
    if (straight() != t.write()) {
        state.SkipWithError("bytes differ from the tree road");
        return;
    }
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray data = straight();
        bytes = data.size();
        benchmark::DoNotOptimize(data.constData());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_DeviceTreeWriteStraight)->Unit(benchmark::kMillisecond);

void BM_DeviceTreeRead(benchmark::State &state)
{
    const QByteArray data = bigTree().write();
    World &w = world();
    DeviceTree target(nullptr, &w.names, &w.factories);
    for (auto _ : state) {
        JsonContext reader(&w.factories, &w.names);
        reader.fromJson(&target, QJsonDocument::fromJson(data).object());
        // Emptying the target and running pending events is left out of the time, yet has to
        // happen on each pass so that the next read starts from an empty tree.
        state.PauseTiming();
        target.clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeviceTreeRead)->Unit(benchmark::kMillisecond);

// The same text read straight (JsonContext::fromJsonText); before timing, the tree read each
// way is written back and compared.
void BM_DeviceTreeReadStraight(benchmark::State &state)
{
    const QByteArray data = bigTree().write();
    World &w = world();
    DeviceTree target(nullptr, &w.names, &w.factories);
    // Writes whatever the target holds at the time of the call, so the same lambda serves both
    // reads below.
    const auto written = [&w, &target] {
        JsonContext writer(&w.factories, &w.names);
        return compactObjectJson(&writer, &target);
    };
    {
        JsonContext reader(&w.factories, &w.names);
        reader.fromJson(&target, QJsonDocument::fromJson(data).object());
    }
    const QByteArray viaTree = written();
    // The second read needs an empty target too, or its result would mix with the first.
    target.clear();
    QCoreApplication::processEvents();
    {
        JsonContext reader(&w.factories, &w.names);
        if (!reader.fromJsonText(&target, data)) {
            state.SkipWithError("text not read");
            return;
        }
    }
    const QByteArray straight = written();
    target.clear();
    QCoreApplication::processEvents();
    // The comparison with the source bytes is needed as well: if both roads dropped the same
    // field, they would still agree with each other.
    if (straight != viaTree || straight != data) {
        state.SkipWithError("the straight read differs from the tree road");
        return;
    }
    for (auto _ : state) {
        JsonContext reader(&w.factories, &w.names);
        reader.fromJsonText(&target, data);
        state.PauseTiming();
        target.clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeviceTreeReadStraight)->Unit(benchmark::kMillisecond);

// The plain JSON side of the same bytes, for the ratios.
void BM_JsonDocumentSerialise(benchmark::State &state)
{
    // Parsed once before the loop, so only the printing is timed. Set this against
    // BM_DeviceTreeWrite to see what building the JSON from the parameters adds.
    const QJsonObject object = QJsonDocument::fromJson(bigTree().write()).object();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
BENCHMARK(BM_JsonDocumentSerialise)->Unit(benchmark::kMillisecond);

// The share of BM_DeviceTreeRead spent before any parameter is made: parsing the text and taking
// out the root object.
void BM_JsonDocumentParse(benchmark::State &state)
{
    const QByteArray data = bigTree().write();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(data).object());
}
BENCHMARK(BM_JsonDocumentParse)->Unit(benchmark::kMillisecond);

} // namespace

// The hot paths of graph tiles: property reads of the script wrapper inside a binding (tracked)
// and outside one, the relay of a window write through N coupled graphs, the data of a report
// object over a long history, and reaching a graph as $graphs.g. Figures in bench/README.md.

#include "../historybenchfixture.h"

#include "app/dashboard/dashboard.h"
#include "app/dashboard/tilegraph.h"
#include "zel/core/script/bindingengine.h"
#include "zel/core/script/scriptengine.h"
#include "zel/history/historycomponent.h"
#include "zel/history/historymanager.h"
#include "zel/serialize/zelhistory.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

class QuietBinding : public zel::BindingEngine
{
public:
    using BindingEngine::BindingEngine;
    void bindingChanged() override { }
    void dependencyValueChanged() override { }
};

struct GraphBench
{
    GraphBench()
        : fixture(1)
        , history(nullptr, &fixture.context)
        , dashboard(nullptr, &fixture.names, &fixture.factories, nullptr, &history)
    {
    }

    TileGraph *graph(const QString &name, bool synced = false)
    {
        QJsonObject json { { "@type", "TileGraph" }, { "name", name }, { "syncPeriod", synced } };
        return qobject_cast<TileGraph *>(dashboard.createTile(json));
    }

    zel::ScriptEngine *engine() { return fixture.context.scriptEngine(); }

    HistoryBenchFixture fixture;
    zel::HistoryManager history;
    Dashboard dashboard;
};

const char *const kProperties[] = {
    "axisXmin",   "axisXmax",    "axisYmin",         "axisYmax",         "axisXorigin",
    "axisYorigin", "axisXminPad", "axisXmaxPad",     "axisYminPad",      "axisYmaxPad",
    "timeMin",    "timeMax",     "timeMinPad",       "timeMaxPad",       "zoomFitYRangeMin",
    "zoomFitYRangeMax", "autoScrollPeriod", "autoScroll", "fitData", "showTitlebarSettings",
    "logarithmic", "width",      "height",           "x",                "y",
    "title",      "titlebarVisible",
};

// Reads the first `reads` properties of a wrapper handed in as `g`, 100 times over, so that
// the wrapper lookup stays out of the figure.
QString readingExpression(int reads)
{
    QStringList terms;
    for (int i = 0; i < reads; ++i)
        terms << QStringLiteral("g.%1").arg(QLatin1String(kProperties[i]));
    return QStringLiteral("(() => { let s = 0; for (let k = 0; k < 100; ++k) { s = %1; } "
                          "return 1; })()")
            .arg(terms.join(QLatin1String("; s = ")));
}

// Arguments: reads per pass (1 or 27), tracked (1: inside a binding) or not (0).
void BM_TrackedRead(benchmark::State &state)
{
    const int reads = int(state.range(0));
    const bool tracked = state.range(1) != 0;
    GraphBench bench;
    bench.graph(QStringLiteral("g"));
    QJSValue wrapper = bench.engine()->jsEngine()->evaluate(QStringLiteral("$graphs.g"));
    QuietBinding binding(nullptr, bench.engine());
    binding.compile(readingExpression(reads), { QStringLiteral("g") });
    QJSValue plain = bench.engine()->jsEngine()->evaluate(
            QStringLiteral("(g) => %1").arg(readingExpression(reads)));
    // Steady state: the records exist and stay connected.
    binding.evaluate({ wrapper });
    for (auto _ : state) {
        if (tracked)
            benchmark::DoNotOptimize(binding.evaluate({ wrapper }));
        else
            benchmark::DoNotOptimize(plain.call({ wrapper }));
    }
    state.SetItemsProcessed(state.iterations() * reads * 100);
    state.counters["records"] = binding.signalDependencyCount();
}
BENCHMARK(BM_TrackedRead)->Args({ 1, 1 })->Args({ 27, 1 })->Args({ 1, 0 })->Args({ 27, 0 });

// One timeMax write on the first of N coupled time-axis graphs, relayed to all of them.
void BM_SyncCascade(benchmark::State &state)
{
    GraphBench bench;
    QList<TileGraph *> graphs;
    for (int i = 0; i < state.range(0); ++i)
        graphs.append(bench.graph(QStringLiteral("g%1").arg(i), true));
    double t = 1000;
    for (auto _ : state)
        graphs.first()->setTimeMax(t += 1);
    if (graphs.last()->timeMax() != t)
        state.SkipWithError("the cascade did not reach the last graph");
}
BENCHMARK(BM_SyncCascade)->Arg(2)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

// The data of a report object: 10^4 samples of a window in a history of 10^6.
void BM_ReportData(benchmark::State &state)
{
    GraphBench bench;
    TileGraph *graph = bench.graph(QStringLiteral("g"));
    zel::Parameter *parameter = bench.fixture.parameters.front().get();
    std::vector<double> times(1000000);
    std::vector<double> values(times.size());
    for (size_t i = 0; i < times.size(); ++i) {
        times[i] = 1.0e9 + double(i);
        values[i] = double(i % 1000) * 0.5;
    }
    auto *history = qobject_cast<zel::HistoryComponent *>(
            parameter->getOrCreateComponent(zel::Parameter::CID_History));
    history->replace(times, values);
    graph->add(parameter);
    graph->setAutoScroll(false);
    graph->setTimeMin(1.0e9 + 500000);
    graph->setTimeMax(1.0e9 + 500000 + 9999);
    auto report = std::dynamic_pointer_cast<GraphReportObject>(
            graph->createReportObject({}, *bench.engine()->jsEngine()));
    for (auto _ : state)
        benchmark::DoNotOptimize(report->data());
    const QJsonObject data = report->data().toObject();
    state.counters["samples"] = double(
            data.value(QLatin1String("ydata")).toArray().first().toObject()
                    .value(QLatin1String("times")).toArray().size());
}
BENCHMARK(BM_ReportData)->Unit(benchmark::kMillisecond);

// `$graphs.g` from a script, 100 times per call.
void BM_GraphsLookup(benchmark::State &state)
{
    GraphBench bench;
    for (int i = 0; i < 50; ++i)
        bench.graph(QStringLiteral("other%1").arg(i));
    bench.graph(QStringLiteral("g"));
    QJSValue lookup = bench.engine()->jsEngine()->evaluate(
            QStringLiteral("() => { let g; for (let k = 0; k < 100; ++k) g = $graphs.g; "
                           "return g; }"));
    for (auto _ : state)
        benchmark::DoNotOptimize(lookup.call());
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_GraphsLookup);

} // namespace

// One render pass of a sample plot: the window lookups, the merge of samples into pixels and the
// drawing calls, into the null engine (layout only) and into a windowless scene-graph engine
// (nodes reused from the previous pass; no text without a window, axes hidden).

#include "zel/sampleplot/sampledata.h"
#include "zel/sampleplot/sampleplot.h"
#include "zel/sampleplot/sgpaintengine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

struct Fixture
{
    zel::SamplePlot plot;
    std::vector<std::unique_ptr<zel::SampleData>> series;

    Fixture(int seriesCount, int samples)
    {
        plot.setSize(QSizeF(1000, 600));
        plot.setArea(QRectF(0, 0, 1000, 600));
        plot.axisX()->setType(zel::SamplePlotAxis::Linear);
        plot.axisX()->setVisible(false);
        plot.axisY()->setVisible(false);
        const double span = samples * 1e-3;
        plot.setView(QRectF(0, -2, span, 4 + seriesCount));
        plot.setTimeMin(0);
        plot.setTimeMax(span);
        QRandomGenerator random(7);
        for (int s = 0; s < seriesCount; ++s) {
            auto data = std::make_unique<zel::SampleData>();
            data->setCapacity(-1);
            data->setInterpolation(zel::SampleData::Linear);
            std::vector<qreal> t(static_cast<size_t>(samples));
            std::vector<qreal> v(static_cast<size_t>(samples));
            for (int i = 0; i < samples; ++i) {
                t[size_t(i)] = i * 1e-3;
                v[size_t(i)] = s + std::sin(i * 1e-4) + random.generateDouble() * 0.01;
            }
            data->replace(t, v);
            plot.appendSeries(data.get());
            series.push_back(std::move(data));
        }
    }
};

void reportPerSample(benchmark::State &state, qint64 samples)
{
    // Shown as seconds with an SI prefix (for example "18.8n" = 18.8 ns per sample).
    state.counters["per_sample"] = benchmark::Counter(
            double(state.iterations()) * double(samples),
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_NullEngine(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        fixture.plot.updateLayout();
    reportPerSample(state, state.range(0) * state.range(1));
}
BENCHMARK(BM_NullEngine)->ArgNames({ "series", "samples" })->Args({ 4, 100000 })->Args({ 1, 1000000 })->Unit(benchmark::kMicrosecond);

void BM_SgEngine(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)), int(state.range(1)));
    zel::SgPaintEngine engine(&fixture.plot);
    fixture.plot.render(&engine);
    int allocations = 0;
    for (auto _ : state) {
        fixture.plot.render(&engine);
        allocations += engine.pool().allocCount();
    }
    reportPerSample(state, state.range(0) * state.range(1));
    // Nodes allocated per repeated frame: the pool should hand back every one.
    state.counters["allocs/pass"] = double(allocations) / double(state.iterations());
    state.counters["nodes/pass"] = engine.pool().reuseCount();
}
BENCHMARK(BM_SgEngine)->ArgNames({ "series", "samples" })->Args({ 4, 100000 })->Args({ 1, 1000000 })->Unit(benchmark::kMicrosecond);

// One wheel notch over the middle of the plot, from the event to the finished render pass; ten
// notches in, then ten out, so that the sweep crosses views from the whole series to a few
// hundred samples. Reports the median and the worst step in milliseconds.
void BM_ZoomStep(benchmark::State &state)
{
    Fixture fixture(1, int(state.range(0)));
    zel::SgPaintEngine engine(&fixture.plot);
    fixture.plot.render(&engine);
    const QPointF centre = fixture.plot.area().center();
    std::vector<double> steps;
    int step = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int delta = (step++ / 10) % 2 ? -120 : 120;
        QWheelEvent event(centre, centre, QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&fixture.plot, &event);
        fixture.plot.render(&engine);
        steps.push_back(std::chrono::duration<double, std::milli>(
                                std::chrono::steady_clock::now() - start)
                                .count());
    }
    std::sort(steps.begin(), steps.end());
    state.counters["median_ms"] = steps[steps.size() / 2];
    state.counters["worst_ms"] = steps.back();
}
BENCHMARK(BM_ZoomStep)->ArgNames({ "samples" })->Arg(1000000)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

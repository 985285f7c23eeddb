// One render pass of a sample plot: the window lookups, the merge of samples into pixels and the
// drawing calls, into the null engine (layout only) and into a windowless scene-graph engine
// (nodes reused from the previous pass; no text without a window, axes hidden).

#include "../benchfixture.h"
#include "zel/sampleplot/paintengine.h"
#include "zel/sampleplot/sampledata.h"
#include "zel/sampleplot/sampleplot.h"
#include "zel/sampleplot/sgpaintengine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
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
BENCHMARK(BM_ZoomStep)->ArgNames({ "samples" })->Arg(1000000)->Iterations(zel::bench::iterations(200))->Unit(benchmark::kMillisecond);

// 10^6 samples of noise (every sample far from its neighbour) over 1000 px: the case that
// reduction to the pixel columns is for.
struct NoisyFixture
{
    zel::SamplePlot plot;
    zel::SampleData series;

    NoisyFixture()
    {
        const int samples = 1000000;
        plot.setSize(QSizeF(1000, 600));
        plot.setArea(QRectF(0, 0, 1000, 600));
        plot.axisX()->setType(zel::SamplePlotAxis::Linear);
        plot.axisX()->setVisible(false);
        plot.axisY()->setVisible(false);
        const double span = (samples - 1) * 1e-3;
        plot.setView(QRectF(0, 0, span, 1));
        plot.setTimeMin(0);
        plot.setTimeMax(span);
        QRandomGenerator random(7);
        std::vector<qreal> t(static_cast<size_t>(samples));
        std::vector<qreal> v(static_cast<size_t>(samples));
        for (int i = 0; i < samples; ++i) {
            t[size_t(i)] = i * 1e-3;
            v[size_t(i)] = 0.1 + 0.8 * random.generateDouble();
        }
        series.setCapacity(-1);
        series.setInterpolation(zel::SampleData::Linear);
        series.replace(t, v);
        plot.appendSeries(&series);
        plot.updateLayout();
    }
};

// Keeps the polylines a pass hands over.
class CapturingEngine final : public zel::PaintEngine
{
public:
    void begin() override { }
    void end() override { }
    void save() override { }
    void pushClip(const QRectF &) override { }
    void restore() override { }
    void setTextColor(const QColor &) override { }
    void setTextBackground(const QColor &) override { }
    void drawText(float, float, const QString &, Qt::Alignment) override { }
    void drawLines(const zel::LineStyle &, zel::PointSpan) override { }
    void drawPolyline(const zel::LineStyle &style, zel::PointSpan points) override
    {
        this->style = style;
        for (const zel::PlotPoint &p : points)
            this->points.append(QPointF(double(p.x), double(p.y)));
    }
    void fillRect(const QColor &, const QRectF &) override { }

    zel::LineStyle style;
    QList<QPointF> points;
};

} // namespace

// The render pass of the noisy million into the null engine; `points_per_column` is the most
// any column received.
void BM_NoisyPass(benchmark::State &state)
{
    NoisyFixture fixture;
    for (auto _ : state)
        fixture.plot.updateLayout();
    CapturingEngine capture;
    fixture.plot.render(&capture);
    std::vector<int> columns(1001);
    int most = 0;
    for (const QPointF &p : capture.points)
        most = std::max(most, ++columns[size_t(std::clamp(int(p.x()), 0, 1000))]);
    state.counters["points"] = double(capture.points.size());
    state.counters["points_per_column"] = most;
}
BENCHMARK(BM_NoisyPass)->Unit(benchmark::kMillisecond);

// Anchor: first, lowest, highest and last sample of each pixel column with a plain loop over
// the same arrays, nothing else.
void BM_PlainReduceLoop(benchmark::State &state)
{
    NoisyFixture fixture;
    const std::vector<double> &t = fixture.series.times();
    const std::vector<double> &v = fixture.series.values();
    const double scale = 1000.0 / (t.back() - t.front());
    struct Column
    {
        int first, low, high, last;
    };
    std::vector<Column> out;
    out.reserve(1001);
    for (auto _ : state) {
        out.clear();
        double column = -1;
        for (size_t i = 0; i < t.size(); ++i) {
            const double c = std::floor((t[i] - t.front()) * scale);
            const int k = int(i);
            if (c != column) {
                column = c;
                out.push_back({ k, k, k, k });
                continue;
            }
            Column &col = out.back();
            if (v[i] < v[size_t(col.low)])
                col.low = k;
            else if (v[i] > v[size_t(col.high)])
                col.high = k;
            col.last = k;
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainReduceLoop)->Unit(benchmark::kMillisecond);

// The image road: renderToImage of the noisy million, antialiased, into a 1000 × 600 image.
void BM_NoisyRenderToImage(benchmark::State &state)
{
    NoisyFixture fixture;
    QImage image(1000, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        fixture.plot.renderToImage(&painter);
    }
}
BENCHMARK(BM_NoisyRenderToImage)->Unit(benchmark::kMillisecond);

// Anchor: QPainter drawing the reduced points alone, same pen, same image.
void BM_QPainterReducedPoints(benchmark::State &state)
{
    NoisyFixture fixture;
    CapturingEngine capture;
    fixture.plot.render(&capture);
    QImage image(1000, 600, QImage::Format_ARGB32_Premultiplied);
    const zel::LineStyle &style = capture.style;
    const QPen pen(QBrush(style.color), qreal(style.lineWidth), Qt::SolidLine, Qt::SquareCap,
                   Qt::BevelJoin);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(pen);
        painter.drawPolyline(capture.points.constData(), int(capture.points.size()));
    }
    state.counters["points"] = double(capture.points.size());
}
BENCHMARK(BM_QPainterReducedPoints)->Unit(benchmark::kMillisecond);

// Building a polyline's geometry on the processor: the triangle strip with joins of a wide line,
// and the line strip of a one-unit line, per point.

#include "zel/sampleplot/sgpolyline.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void BM_SetPoints(benchmark::State &state)
{
    const int count = int(state.range(0));
    const float width = float(state.range(1));
    std::vector<zel::PlotPoint> points(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        points[size_t(i)] = { float(i) * 0.1f, 100.0f + 50.0f * std::sin(float(i) * 0.05f) };
    zel::SgPolyline node;
    node.setStyle({ QColor(Qt::red), width, 0.0f, false, true });
    for (auto _ : state) {
        node.setPoints(zel::PointSpan(points));
        benchmark::DoNotOptimize(node.geometry()->vertexData());
    }
    // Seconds per point with an SI prefix.
    state.counters["per_point"] = benchmark::Counter(
            double(state.iterations()) * count,
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SetPoints)->ArgNames({ "points", "width" })->Args({ 1000, 3 })->Args({ 10000, 3 })->Args({ 1000, 1 })->Args({ 10000, 1 });

} // namespace

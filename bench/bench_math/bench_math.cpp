// Calibration curves: fitting a cubic to a calibration table and inverting a quartic.

#include "zel/math/polynomial.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void BM_PolyFit100Cubic(benchmark::State &state)
{
    QList<double> x, y;
    for (int i = 0; i < 100; ++i) {
        const double xi = i * 0.1;
        x.append(xi);
        y.append(0.5 - 1.25 * xi + 0.75 * xi * xi + 0.125 * xi * xi * xi + 1e-3 * std::sin(i));
    }
    for (auto _ : state) {
        QList<double> c = zel::polyFit(x, y, 3);
        benchmark::DoNotOptimize(c.data());
    }
}
BENCHMARK(BM_PolyFit100Cubic);

void BM_PolySolveQuartic(benchmark::State &state)
{
    // Monotonic on [0, 100], as a calibration curve is.
    const QList<double> c { 0.1, 1.0, 0.01, 0.001, 0.0001 };
    double target = 0;
    for (auto _ : state) {
        target = target < 1000 ? target + 0.37 : 0;
        double root = zel::polySolve(c, target, 0, 100);
        benchmark::DoNotOptimize(root);
    }
}
BENCHMARK(BM_PolySolveQuartic);

} // namespace

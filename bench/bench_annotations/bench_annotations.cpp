// The annotations a render pass finds in its time window: 100,000 annotations over a long
// history, about 100 of them in the window, through the interval tree and by a linear scan.

#include "../benchfixture.h"
#include "zel/sampleplot/sampleannotation.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <vector>

namespace {

constexpr int annotationCount = 100000;
constexpr double historyLength = 1.0e6; // seconds
// The density is 100,000 / 1,000,000 s = 0.1 per second, so 1,000 s hold about 100 starts.
constexpr double window = 1000.0; // about 100 annotations

struct Fixture
{
    Fixture()
    {
        // The fixed seed gives each run the same annotations and queries.
        QRandomGenerator random(11);
        for (int i = 0; i < annotationCount; ++i) {
            const double t = random.bounded(historyLength);
            // Mostly instants (bars, points), some spans (lines).
            const double end = i % 10 == 0 ? t + random.bounded(50.0) : t;
            set.add(std::make_unique<zel::SampleAnnotationVerticalBar>(t, end, 0, zel::LineStyle(),
                                                                       t, QString()));
            // The same spans as in the set, so both benchmarks search equal data.
            intervals.push_back({ t, end });
        }
        // Keeps the whole window inside the history.
        for (double &q : queries)
            q = random.bounded(historyLength - window);
    }

    zel::SampleAnnotationSet set;
    std::vector<std::pair<double, double>> intervals;
    // The size is a power of two, so that k & 1023 wraps: query 1024 is query 0 again. Another
    // size needs another mask.
    std::vector<double> queries = std::vector<double>(1024);
};

Fixture &fixture()
{
    static Fixture &f = zel::bench::fixture<Fixture>();
    return f;
}

void BM_FindOverlapping(benchmark::State &state)
{
    // Fetched before the loop, so that building the data is not timed.
    Fixture &f = fixture();
    size_t k = 0;
    qint64 hits = 0;
    for (auto _ : state) {
        const double a = f.queries[k++ & 1023];
        f.set.findOverlapping(a, a + window, [&hits](zel::SampleAnnotation *) { ++hits; });
    }
    // Divided by the iterations, which makes the counts of the two benchmarks comparable.
    state.counters["hits"] = benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FindOverlapping)->Unit(benchmark::kMicrosecond);

void BM_LinearScan(benchmark::State &state)
{
    Fixture &f = fixture();
    size_t k = 0;
    qint64 hits = 0;
    for (auto _ : state) {
        const double a = f.queries[k++ & 1023];
        const double b = a + window;
        for (const auto &[low, high] : f.intervals) {
            // Both ends count. For the window 1000 to 2000, a span from 990 to 1005 is a hit,
            // since 990 <= 2000 and 1000 <= 1005.
            if (low <= b && a <= high)
                ++hits;
        }
        // Keeps the compiler from dropping the scan.
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LinearScan)->Unit(benchmark::kMicrosecond);

} // namespace

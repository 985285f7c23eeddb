// The icon font's lookup by name (a hit and a miss) and the image provider drawing a 24 px
// text icon.

#include "app/icons/iconfont.h"
#include "app/icons/iconimageprovider.h"
#include "materialsymbols.h"

#include <QLoggingCategory>

#include <benchmark/benchmark.h>

namespace {

void BM_LookupCodepointHit(benchmark::State &state)
{
    MaterialSymbols symbols;
    const QString name = QStringLiteral("trending_up");
    for (auto _ : state)
        benchmark::DoNotOptimize(symbols.lookupCodepoint(name));
}
BENCHMARK(BM_LookupCodepointHit);

// A miss that sorts inside the table: the search runs its full depth.
void BM_LookupCodepointMiss(benchmark::State &state)
{
    MaterialSymbols symbols;
    const QString name = QStringLiteral("trending_upx");
    for (auto _ : state)
        benchmark::DoNotOptimize(symbols.lookupCodepoint(name));
}
BENCHMARK(BM_LookupCodepointMiss);

void BM_RequestTextIcon24(benchmark::State &state)
{
    // The request's debug line would dominate the figure.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    IconImageProvider provider;
    const QString id = QStringLiteral("home");
    QSize size;
    for (auto _ : state)
        benchmark::DoNotOptimize(provider.requestImage(id, &size, QSize(24, 24)));
    QLoggingCategory::setFilterRules(QString());
}
BENCHMARK(BM_RequestTextIcon24)->Unit(benchmark::kMicrosecond);

} // namespace

// Costs of the unit system on the paths that run for every displayed value (cached conversion,
// precomputed factor) and on the paths that run after a configuration change (parsing a unit
// text not seen before, rebuilding the tables from the built-in definitions).

#include "../benchfixture.h"
#include "zel/core/units/unitparser.h"
#include "zel/core/units/units.h"
#include "zel/core/units/unitsdefaults.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ConvertCached(benchmark::State &state)
{
    zel::Units units(nullptr);
    const QString from = QStringLiteral("°C");
    const QString to = QStringLiteral("°F");
    units.convert(1.0, from, to);
    double value = 20.0;
    for (auto _ : state) {
        value = units.convert(value, from, to) * 0.5;
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ConvertCached);

void BM_FactorLookup(benchmark::State &state)
{
    zel::Units units(nullptr);
    const QString from = QStringLiteral("bar");
    const QString to = QStringLiteral("psi");
    for (auto _ : state)
        benchmark::DoNotOptimize(units.factor(from, to));
}
BENCHMARK(BM_FactorLookup);

// What a parameter's display does per value once it holds the (scale, offset) pair.
void BM_FactorConversion(benchmark::State &state)
{
    zel::Units units(nullptr);
    const auto [scale, offset] = units.factor(QStringLiteral("°C"), QStringLiteral("°F"));
    double value = 20.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scale);
        benchmark::DoNotOptimize(offset);
        value = scale * value + offset;
        benchmark::DoNotOptimize(value);
        value = 20.0;
    }
}
BENCHMARK(BM_FactorConversion);

// Parse and resolve a unit text that no cache holds.
void BM_ParseNewUnit(benchmark::State &state)
{
    zel::UnitDefinitions definitions;
    for (const char *base : { "m", "kg", "s", "mol", "K", "A", "cd" })
        definitions.insert(QString::fromLatin1(base),
                           zel::UnitTerm::named(QString::fromLatin1(base)));
    for (const QString &line : zel::UnitsDefaults::unitDefinitions().split(u'\n')) {
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        zel::UnitParser(line).parseDefinitionLine(definitions);
    }
    const QString text = QStringLiteral("kJ / kg K");
    for (auto _ : state) {
        zel::UnitParser parser(text);
        const auto parsed = parser.parseExpression();
        benchmark::DoNotOptimize(zel::resolveToBase(parsed.value(), definitions));
    }
}
BENCHMARK(BM_ParseNewUnit)->Unit(benchmark::kMicrosecond);

// The same through the registry: a new text each time, so every call misses both caches and
// fills them. Fixed iteration count, so the texts can be made before timing starts.
constexpr int NewTexts = 100000;

void BM_BaseOfNewUnitText(benchmark::State &state)
{
    zel::Units units(nullptr);
    QStringList texts;
    texts.reserve(NewTexts);
    for (int i = 0; i < NewTexts; ++i)
        texts.append(QStringLiteral("%1 kJ / kg K").arg(i + 2));
    qsizetype next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(units.base(texts.at(next++ % NewTexts)));
}
BENCHMARK(BM_BaseOfNewUnitText)->Iterations(zel::bench::iterations(NewTexts))->Unit(benchmark::kMicrosecond);

void BM_RebuildBuiltIn(benchmark::State &state)
{
    zel::Units units(nullptr);
    const QString builtIn = zel::UnitsDefaults::unitDefinitions();
    const QString variant = builtIn + QLatin1Char('\n');
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        units.setUnitDefinitions(flip ? variant : builtIn);
        benchmark::DoNotOptimize(units.base(QStringLiteral("m")));
    }
}
BENCHMARK(BM_RebuildBuiltIn)->Unit(benchmark::kMicrosecond);

} // namespace

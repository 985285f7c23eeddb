// Costs of the script engine: evaluating a compiled binding beside the same expression in a bare
// QJSEngine (over two number globals and over two properties of a QObject), recording an already
// known dependency, the time limit around every call into an expression, building an engine over
// many parameters, and number formatting.

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/core/script/bindingengine.h"
#include "zel/core/script/scriptengine.h"
#include "zel/core/units/units.h"
#include "zel/math/math_utils.h"
#include "zel/math/numberformatter.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <benchmark/benchmark.h>

#include <QJSEngine>
#include <QObject>

#include <memory>
#include <vector>

namespace {

// Declaration order carries the lifetimes here. The context takes the addresses of five members,
// so they stand above it: they are constructed before it and destroyed after it. The parameters
// are built on the context and stand last, so they are destroyed first, while it still exists. A
// new member that the context needs has to go above it.
struct Fixture
{
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::PersistenceManager persistence;
    zel::Net net;
    zel::Units units { nullptr };
    zel::Context context { nullptr, &names, &factories, &units, &persistence, &net };
    std::vector<std::unique_ptr<zel::Parameter>> parameters;

    // The fixture keeps ownership and the caller borrows the pointer, which stays valid until the
    // fixture ends. When the vector grows it moves the unique_ptrs, not the parameters they point
    // to, so pointers from earlier calls survive later ones.
    zel::Parameter *add(const QString &name, double value)
    {
        parameters.push_back(std::make_unique<zel::Parameter>(&context));
        zel::Parameter *p = parameters.back().get();
        p->setName(name);
        p->setValueInternal(value, 0);
        return p;
    }
};

// Both notifications do nothing, so they add no work of their own to a timed loop; the benchmarks
// call evaluate() themselves.
class Evaluator : public zel::BindingEngine
{
public:
    using zel::BindingEngine::BindingEngine;
    void bindingChanged() override { }
    void dependencyValueChanged() override { }
};

// What a binding's reads are measured against: two plain properties of a QObject.
class TwoNumbers : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double A READ a CONSTANT)
    Q_PROPERTY(double B READ b CONSTANT)

public:
    // These two values match the globals A and B of the other bare benchmark, so both expressions
    // give 2 * 2 + 3 = 7 and pass the same check in runBare().
    double a() const { return 2; }
    double b() const { return 3; }
};

// Compiled once, called the way a binding calls its function.
void runBare(benchmark::State &state, QJSEngine &engine, const QString &code)
{
    // The code has to be a function expression in parentheses: evaluating it yields the function
    // itself, and its body, with the reads of the operands, runs at each call().
    QJSValue function = engine.evaluate(code);
    // A syntax error comes back from evaluate() as an error object, which is not callable, so it
    // ends here.
    if (!function.isCallable()) {
        state.SkipWithError("the anchor does not compile");
        return;
    }
    // Both callers expect 7. A script that throws returns an error object, whose number is NaN;
    // NaN differs from 7, so a failing read is caught here as well.
    if (function.call().toNumber() != 7) {
        state.SkipWithError("the anchor computes something else");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(function.call());
}

void BM_EvaluateBareGlobals(benchmark::State &state)
{
    QJSEngine engine;
    engine.globalObject().setProperty(QStringLiteral("A"), 2);
    engine.globalObject().setProperty(QStringLiteral("B"), 3);
    runBare(state, engine, QStringLiteral("(() => A * 2 + B)"));
}
BENCHMARK(BM_EvaluateBareGlobals);

void BM_EvaluateBareQObjectProperties(benchmark::State &state)
{
    QJSEngine engine;
    // Declared after the engine so that it is destroyed first. newQObject() puts an object without
    // a parent under the engine's ownership, and this one lives on the stack, so it must not still
    // be there when the engine tears down its wrappers. Until then the global `o` keeps the
    // wrapper reachable for the garbage collector.
    TwoNumbers numbers;
    engine.globalObject().setProperty(QStringLiteral("o"), engine.newQObject(&numbers));
    runBare(state, engine, QStringLiteral("(() => o.A * 2 + o.B)"));
}
BENCHMARK(BM_EvaluateBareQObjectProperties);

void BM_EvaluateCompiledBinding(benchmark::State &state)
{
    Fixture f;
    zel::Parameter *a = f.add("A", 2);
    zel::Parameter *b = f.add("B", 3);
    Evaluator binding(nullptr, f.context.scriptEngine());
    binding.compile("A * 2 + B", {});
    bool ok = false;
    // The first evaluation runs untimed and proves the result, 2 * 2 + 3 = 7, before the loop
    // repeats it.
    if (binding.evaluate({}, &ok).toNumber() != 7 || !ok) {
        state.SkipWithError("the binding computes something else");
        return;
    }
    // The list comparison is strict about order and length: A's handle first, then B's, as the
    // expression reads them, and neither of them twice.
    const QList<zel::ParamHandle> both { a->handle(), b->handle() };
    if (binding.parameterDependencies() != both) {
        state.SkipWithError("the binding does not depend on A and B");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(binding.evaluate());
    // Checked again because a repeated evaluation must neither drop a handle nor add one a second
    // time; either would mean that the loop timed a different amount of work.
    if (binding.parameterDependencies() != both)
        state.SkipWithError("the binding lost a dependency");
}
BENCHMARK(BM_EvaluateCompiledBinding);

// The same call without parameter reads, for comparison.
void BM_EvaluateConstantBinding(benchmark::State &state)
{
    Fixture f;
    Evaluator binding(nullptr, f.context.scriptEngine());
    binding.compile("2 * 2 + 3", {});
    if (binding.evaluate().toNumber() != 7) {
        state.SkipWithError("the binding computes something else");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(binding.evaluate());
}
BENCHMARK(BM_EvaluateConstantBinding);

void BM_RepeatedTrackedRead(benchmark::State &state)
{
    Fixture f;
    zel::Parameter *a = f.add("A", 2);
    zel::ScriptEngine *engine = f.context.scriptEngine();
    Evaluator binding(nullptr, engine);
    engine->setTracker(&binding);
    const zel::ParamHandle handle(a->handle());
    // The first recording makes the dependency known before timing, so the loop does not include
    // the cost of adding it.
    engine->trackDependency(handle);
    for (auto _ : state)
        engine->trackDependency(handle);
    // The binding is destroyed before the fixture and its engine, so the engine must let go of the
    // pointer while the binding still exists.
    engine->setTracker(nullptr);
}
BENCHMARK(BM_RepeatedTrackedRead);

// The time limit alone: armed and left, with nothing in between.
void BM_TimeLimit(benchmark::State &state)
{
    Fixture f;
    zel::ScriptEngine *engine = f.context.scriptEngine();
    for (auto _ : state) {
        // The object lives for one pass, so its constructor and its destructor are both timed.
        zel::ScriptEngine::TimeLimit limit(engine);
        benchmark::DoNotOptimize(&limit);
    }
}
BENCHMARK(BM_TimeLimit);

// A call of an empty function without (0) and with (1) a time limit around it.
void BM_EmptyCall(benchmark::State &state)
{
    Fixture f;
    zel::ScriptEngine *engine = f.context.scriptEngine();
    QJSValue function = engine->jsEngine()->evaluate(QStringLiteral("(function () {})"));
    const bool limited = state.range(0) != 0;
    for (auto _ : state) {
        if (limited) {
            // The limit's scope encloses the call, so the function runs while the limit is armed
            // and leaving it is timed too. The difference between the two arguments is the price
            // of the limit on a call that does nothing.
            zel::ScriptEngine::TimeLimit limit(engine);
            benchmark::DoNotOptimize(function.call());
        } else {
            benchmark::DoNotOptimize(function.call());
        }
    }
}
BENCHMARK(BM_EmptyCall)->Arg(0)->Arg(1);

void BM_ConstructScriptEngine(benchmark::State &state)
{
    Fixture f;
    for (int i = 0; i < state.range(0); ++i)
        f.add(QStringLiteral("P%1").arg(i), i);
    for (auto _ : state) {
        auto engine = std::make_unique<zel::ScriptEngine>(&f.context, &f.names, nullptr);
        benchmark::DoNotOptimize(engine.get());
        state.PauseTiming();
        // Destroyed while the clock stands still. Left to the end of the loop body, the unique_ptr
        // would delete the engine within the measured time.
        engine.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ConstructScriptEngine)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_NumberFormat(benchmark::State &state)
{
    // The arguments 0 to 4 are cast to the enum unchecked, so the range registered below has to
    // follow the enum's values.
    const auto notation = zel::NumberFormatter::Notation(state.range(0));
    double v = 1234.5678;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zel::NumberFormatter::format(v, 3, notation));
        // The input moves a little on each pass, so the loop does not format one and the same
        // number over and over.
        v += 0.001;
    }
}
BENCHMARK(BM_NumberFormat)->DenseRange(0, 4);

void BM_FormatDuration(benchmark::State &state)
{
    // 3725.042 seconds are 1 h, 2 min, 5 s and 42 ms, so each unit from hours down to milliseconds
    // is non-zero. The step of 1.001 then changes seconds and milliseconds together.
    double seconds = 3725.042;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zel::formatDuration(seconds, zel::DurationMilliseconds));
        seconds += 1.001;
    }
}
BENCHMARK(BM_FormatDuration);

} // namespace

#include "bench_script.moc"

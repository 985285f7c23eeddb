// One bubble-point analysis per iteration over n samples of a real pressure and flow history
// (pressure ramp, logistic flow with seeded noise), with the logistic model, the narrowest
// Lorentzian and the automatic choice of the two; the threshold method on the uncorrected
// flow draws into a third parameter's history. Beside them the line fit and the flow
// correction on 7,200 samples. The solver's iterations per analysis are reported as the
// counter "iterations", read from the brief report the analysis logs.

#include "app/bubblepoint/bubblepointexperiment.h"
#include "app/bubblepoint/linefit.h"
#include "app/bubblepoint/solverlog.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/core/script/scriptengine.h"
#include "zel/core/units/units.h"
#include "zel/history/historycomponent.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <benchmark/benchmark.h>

#include <QRegularExpression>

#include <cmath>
#include <memory>
#include <random>

namespace {

// The members' order matters: the context is built from pointers to the registries, units,
// persistence and net declared above it, and the parameters are built over the context.
// Destruction runs in reverse, so the experiment goes first and the context outlives its
// parameters.
struct Rig
{
    // Needs n of at least 2, since the ramp divides by n - 1.
    explicit Rig(int n)
    {
        pressure = std::make_unique<zel::Parameter>(&context);
        flow = std::make_unique<zel::Parameter>(&context);
        output = std::make_unique<zel::Parameter>(&context);
        auto history = [](zel::Parameter &p) {
            auto *h = qobject_cast<zel::HistoryComponent *>(
                    p.getOrCreateComponent(zel::Parameter::CID_History));
            h->clear();
            return h;
        };
        zel::HistoryComponent *x = history(*pressure);
        zel::HistoryComponent *y = history(*flow);
        // Called only for its effect: the result parameter gets an empty history, and the returned
        // pointer is not needed.
        history(*output);
        // The fixed seed gives every run the same noise, so timings and iteration counts can be
        // compared between runs.
        std::mt19937 random(7);
        std::normal_distribution<double> noise(0.0, 0.01);
        for (int i = 0; i < n; ++i) {
            // Rises from 0 to exactly 10 whatever n is, so a larger n samples the same curve more
            // densely: steps of about 0.0167 for 600 samples and 0.0005 for 20,000.
            const double p = 10.0 * i / (n - 1);
            x->append(t0 + i, p);
            // Flow climbs from about 1 to about 5 and passes 3 at pressure 7, before the noise is
            // added.
            y->append(t0 + i, 1.0 + 4.0 / (1.0 + std::exp(-(p - 7.0) / 0.3)) + noise(random));
        }
        auto handle = [&](zel::Parameter &p) {
            return zel::SParameter(zel::ParamHandle(p.handle()), context.scriptEngine()->core());
        };
        experiment.setXdata(handle(*pressure));
        experiment.setYdata(handle(*flow));
        experiment.setResult(handle(*output));
        experiment.setTimeBegin(t0);
        // One second past the last sample, which lies at t0 + n - 1.
        experiment.setTimeEnd(t0 + n);
        experiment.setPctOfBaseline(10);
        experiment.setFlowSource(Bubblepoint::FsOriginal);
    }

    static constexpr double t0 = 1.7e9;
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::PersistenceManager persistence;
    zel::Net net;
    zel::Units units { nullptr };
    zel::Context context { nullptr, &names, &factories, &units, &persistence, &net };
    std::unique_ptr<zel::Parameter> pressure;
    std::unique_ptr<zel::Parameter> flow;
    std::unique_ptr<zel::Parameter> output;
    BubblepointExperiment experiment;
};

// Counts the solver iterations of the brief reports and drops every other message.
int s_iterations = 0;
// A Qt message handler is a plain function pointer and carries no state, hence the file-level
// counter. A report containing "Iterations: 12" adds 12, and several reports from one analysis add
// up.
void countIterations(QtMsgType, const QMessageLogContext &, const QString &message)
{
    static const QRegularExpression iterations(QStringLiteral("Iterations: (\\d+)"));
    if (!message.startsWith(QStringLiteral("Ceres Solver Report:")))
        return;
    const QRegularExpressionMatch m = iterations.match(message);
    if (m.hasMatch())
        s_iterations += m.captured(1).toInt();
}

// The handler is in place before the rig is built, so messages from the setup are dropped as well
// and cost no output.
void analysis(benchmark::State &state, Bubblepoint::Function function)
{
    initSolverLogging();
    const QtMessageHandler previous = qInstallMessageHandler(&countIterations);
    Rig rig(int(state.range(0)));
    // The library may call a benchmark function several times with different iteration counts, so
    // the shared counter starts afresh on each call.
    s_iterations = 0;
    int runs = 0;
    for (auto _ : state) {
        rig.experiment.setFunction(function);
        rig.experiment.bubblepoint();
        benchmark::DoNotOptimize(rig.experiment.bp());
        ++runs;
    }
    qInstallMessageHandler(previous);
    // Mean per analysis: 24 solver iterations logged over 2 runs are reported as 12.
    state.counters["iterations"] = double(s_iterations) / runs;
    state.counters["bp"] = rig.experiment.bp();
}

void BM_Logistic(benchmark::State &state)
{
    analysis(state, Bubblepoint::FnLogistic);
}
void BM_Lorentzian1(benchmark::State &state)
{
    analysis(state, Bubblepoint::FnLorentzian1);
}
void BM_Automatic(benchmark::State &state)
{
    analysis(state, Bubblepoint::FnAutomatic);
}

// The same curve, seed and one-second spacing as the rig's histories, as plain samples without
// parameters or a context.
ExperimentSamples samples(int n)
{
    ExperimentSamples out;
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 0.01);
    for (int i = 0; i < n; ++i) {
        const double p = 10.0 * i / (n - 1);
        out.push_back({ p, 1.0 + 4.0 / (1.0 + std::exp(-(p - 7.0) / 0.3)) + noise(random),
                        1.7e9 + i });
    }
    return out;
}

void BM_FitLine(benchmark::State &state)
{
    const ExperimentSamples s = samples(7200);
    // 7199 is the index of the last sample, so it has to change together with the sample count
    // above.
    for (auto _ : state)
        benchmark::DoNotOptimize(fitLine(s, 0, 7199, &ExperimentSample::t, &ExperimentSample::y));
}

void BM_CorrectFlow(benchmark::State &state)
{
    const ExperimentSamples s = samples(7200);
    // Drops all messages during the loop, so that writing log output is not timed; the previous
    // handler is put back afterwards.
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    for (auto _ : state)
        benchmark::DoNotOptimize(correctFlow(s));
    qInstallMessageHandler(previous);
}

} // namespace

// The argument is the number of samples in each history.
BENCHMARK(BM_Logistic)->Arg(600)->Arg(7200)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lorentzian1)->Arg(600)->Arg(7200)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Automatic)->Arg(600)->Arg(7200)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CorrectFlow)->Unit(benchmark::kMillisecond);

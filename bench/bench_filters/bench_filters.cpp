// Costs of the value path through the filters: one raw-to-value conversion through a chain of
// Affine → Clamp → LowPass (restarting the chain's re-application timer, as every forward pass
// does), and one step of the PID algorithm with nobody listening to its signals.

#include "zel/core/filters/filteraffine.h"
#include "zel/core/filters/filterchain.h"
#include "zel/core/filters/filterclamp.h"
#include "zel/core/filters/filterlowpass.h"
#include "zel/core/filters/pidcontroller.h"
#include "zel/serialize/timebase.h"

#include <benchmark/benchmark.h>

using namespace zel;

namespace {

void BM_FilterRawToValue(benchmark::State &state)
{
    // All samples of one event-loop pass share one time stamp; the low-pass costs the same
    // for any elapsed time, so the pass is never ended here.
    TimeBase::setTestClock([] { return 1.7e9; });

    FilterChain chain;
    auto *affine = new FilterAffine(nullptr, nullptr);
    affine->setInputMin(4);
    affine->setInputMax(20);
    affine->setOutputMax(100);
    auto *clamp = new FilterClamp(nullptr, nullptr);
    clamp->setMin(0);
    clamp->setMax(100);
    auto *lowPass = new FilterLowPass(nullptr, nullptr);
    lowPass->setRcTime(1);
    chain.filters()->append(affine);
    chain.filters()->append(clamp);
    chain.filters()->append(lowPass);

    double raw = 4;
    for (auto _ : state) {
        raw = raw < 20 ? raw + 0.5 : 4;
        benchmark::DoNotOptimize(chain.filterRawToValue(raw));
    }
    TimeBase::resetTestClock();
}
BENCHMARK(BM_FilterRawToValue);

void BM_PidStep(benchmark::State &state)
{
    PIDController pid(nullptr, nullptr);
    pid.setKd(0.5);
    pid.setControlMinimum(-1e9);
    pid.setControlMaximum(1e9);
    pid.setSetpoint(50);
    double measurement = 0;
    for (auto _ : state) {
        measurement = measurement < 100 ? measurement + 0.25 : 0;
        pid.setMeasurement(measurement);
        pid.step(0.1);
        benchmark::DoNotOptimize(pid.control());
    }
}
BENCHMARK(BM_PidStep);

} // namespace

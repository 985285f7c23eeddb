// Cost of suspending and continuing a program run: one mco_resume plus the mco_yield that brings
// control back, on a default-sized and on a program run's stack, and the creation of a coroutine
// (mapping, guard page, context) with its destruction.
#include "zel/automation/coroutine.h"

#include <benchmark/benchmark.h>

namespace {

void yieldForever(zel::mco_coro *co)
{
    for (;;)
        zel::mco_yield(co);
}

void BM_CoroutineSwitch(benchmark::State &state)
{
    const zel::mco_desc desc = zel::mco_desc_init(&yieldForever, std::size_t(state.range(0)));
    zel::mco_coro *co = nullptr;
    if (zel::mco_create(&co, &desc) != zel::MCO_SUCCESS) {
        state.SkipWithError("mco_create failed");
        return;
    }
    for (auto _ : state)
        zel::mco_resume(co);
    // Suspended in its loop: destroying abandons the stack, which holds nothing to unwind.
    zel::mco_destroy(co);
}
BENCHMARK(BM_CoroutineSwitch)->Arg(0)->Arg(2000003);

void returnAtOnce(zel::mco_coro *) { }

void BM_CoroutineCreateRunDestroy(benchmark::State &state)
{
    const zel::mco_desc desc = zel::mco_desc_init(&returnAtOnce, std::size_t(state.range(0)));
    for (auto _ : state) {
        zel::mco_coro *co = nullptr;
        zel::mco_create(&co, &desc);
        zel::mco_resume(co);
        zel::mco_destroy(co);
    }
}
BENCHMARK(BM_CoroutineCreateRunDestroy)->Arg(0)->Arg(2000003);

} // namespace

#pragma once

// Support for the benchmark programs.
//
// A fixture that the runs of a benchmark share, made on first use and destroyed once every
// benchmark has run, while the application object still exists:
//
//     static Scene &scene = zel::bench::fixture<Scene>(1000);
//
// A function-local static would be destroyed by the exit handlers, after the application: a
// window, an engine or a socket taken down then crashes the program at its end.

#include <cstdlib>
#include <memory>
#include <utility>

namespace zel::bench {

// Keeps `fixture` until the benchmarks have run (the main then destroys the fixtures, the last
// made first).
void keepUntilEnd(std::shared_ptr<void> fixture);

template <typename T, typename... Args>
T &fixture(Args &&...args)
{
    auto made = std::make_shared<T>(std::forward<Args>(args)...);
    T &object = *made;
    keepUntilEnd(std::move(made));
    return object;
}

// The fixed iteration count `count` of a benchmark, or 1 on a smoke run (ZEL_BENCH_SMOKE set, as
// scripts/bench-smoke does), which checks only that every benchmark runs and the program ends
// cleanly: `->Iterations(zel::bench::iterations(1000))`.
inline int iterations(int count)
{
    const char *smoke = std::getenv("ZEL_BENCH_SMOKE");
    return smoke && *smoke ? 1 : count;
}

} // namespace zel::bench

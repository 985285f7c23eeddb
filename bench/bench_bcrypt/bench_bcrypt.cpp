// Login password hashing and checking at bcrypt costs 4, 10 and 12, given and through the
// installation's cost setting. The cost-12 check is the pause of a users-file login on the GUI
// thread: one bcrypt, never more.

#include "app/core/accounts/loginprovider.h"

#include <benchmark/benchmark.h>

namespace {

void BM_HashPassword(benchmark::State &state)
{
    const int cost = int(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(LoginProvider::hashPassword(QStringLiteral("correct horse"), cost));
}

// Through the installation's setting, as the providers hash a new password.
void BM_HashPasswordAtSetting(benchmark::State &state)
{
    LoginProvider::setHashCost(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(LoginProvider::hashPassword(QStringLiteral("correct horse")));
    LoginProvider::setHashCost(LoginProvider::DefaultHashCost);
}

void BM_CheckPassword(benchmark::State &state)
{
    const QByteArray hash = LoginProvider::hashPassword(QStringLiteral("correct horse"),
                                                        int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(LoginProvider::checkPassword(QStringLiteral("correct horse"), hash));
}

} // namespace

BENCHMARK(BM_HashPassword)->Arg(4)->Arg(10)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashPasswordAtSetting)->Arg(4)->Arg(10)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckPassword)->Arg(4)->Arg(10)->Arg(12)->Unit(benchmark::kMillisecond);

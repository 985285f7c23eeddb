// Cost of suspending and continuing a program run: one mco_resume plus the mco_yield that brings
// control back, on a default-sized and on a program run's stack, and the creation of a coroutine
// (mapping, guard page, context) with its destruction. Then the same seen from a program: one
// slice of a running script, starting a program over a context with many named parameters, and
// the resident memory of 100 programs started at once.
#include "../benchfixture.h"
#include "zel/automation/coroutine.h"
#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/automation/userthread.h"
#include "zel/automation/watchdog.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/core/units/units.h"
#include "zel/history/historymanager.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <memory>
#include <vector>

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
BENCHMARK(BM_CoroutineSwitch)->Arg(0)->Arg(2000003)->Arg(zel::UserThread::StackSize);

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
BENCHMARK(BM_CoroutineCreateRunDestroy)->Arg(0)->Arg(2000003)->Arg(zel::UserThread::StackSize);

struct IdleRun : zel::ScriptInterruptible
{
    void interrupt() override { }
};

// The watchdog's bookkeeping around every wait of a program: the pop before the yield and the
// push after the resume, on a stack holding `range(0)` outer slices (nested runs), with the
// watchdog's thread running its check beside it.
void BM_WatchdogPushPop(benchmark::State &state)
{
    zel::Watchdog watchdog;
    IdleRun outer;
    IdleRun run;
    for (int i = 0; i < state.range(0); ++i)
        watchdog.push(&outer, 60000);
    for (auto _ : state) {
        watchdog.push(&run, 60000);
        watchdog.pop(&run);
    }
    for (int i = 0; i < state.range(0); ++i)
        watchdog.pop(&outer);
}
BENCHMARK(BM_WatchdogPushPop)->Arg(0)->Arg(4);

// A context with `count` named parameters and a process manager over it, as a project has them.
struct ProgramFixture
{
    explicit ProgramFixture(int count)
    {
        // Every print of a run is logged; the log is not what is measured.
        QLoggingCategory::setFilterRules(QStringLiteral("default.info=false"));
        for (int i = 0; i < count; ++i) {
            parameters.push_back(std::make_unique<zel::Parameter>(&context));
            parameters.back()->setName(QStringLiteral("P%1").arg(i));
            parameters.back()->setValueInternal(i, 0);
        }
    }

    zel::Program *program(const QStringList &scripts)
    {
        zel::Program *p = manager.newProgram();
        p->setConcurrent(true);
        for (const QString &script : scripts) {
            auto *statement = new zel::Statement(p->sequence(), p->history());
            statement->setCommand(QStringLiteral("EVAL"));
            statement->setParameter(QStringLiteral("script"), script);
            p->sequence()->append(statement);
        }
        return p;
    }

    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::PersistenceManager persistence;
    zel::Net net;
    zel::Units units { nullptr };
    zel::Context context { nullptr, &names, &factories, &units, &persistence, &net };
    std::vector<std::unique_ptr<zel::Parameter>> parameters;
    zel::HistoryManager history { nullptr, &context };
    zel::ProcessManager manager { nullptr, &context, &history, &names };
};

long residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * sysconf(_SC_PAGESIZE) : 0;
}

// One slice of a running program: the resume, the script's way round its loop (reading a named
// parameter) and the yield back, with the watchdog's push and pop around it.
void BM_UserThreadSlice(benchmark::State &state)
{
    ProgramFixture f(10);
    zel::Program *p = f.program({QStringLiteral("for (;;) { Automation.yield(); P1 + 1 }")});
    p->start();
    auto *thread = p->findChild<zel::UserThread *>();
    if (!thread) {
        state.SkipWithError("no run");
        return;
    }
    for (auto _ : state)
        QMetaObject::invokeMethod(thread, "resume", Qt::DirectConnection);
    p->stop(QStringLiteral("done"));
}
BENCHMARK(BM_UserThreadSlice)->Unit(benchmark::kMicrosecond);

// From start() until the first statement has run, over 10, 1,000 and 5,000 named parameters
// (the run's script engine publishes them all). The counter is the memory one suspended run adds.
void BM_ProgramStart(benchmark::State &state)
{
    ProgramFixture f(int(state.range(0)));
    zel::Program *p = f.program({QStringLiteral("Automation.print('first')"),
                                 QStringLiteral("for (;;) Automation.yield()")});
    for (auto _ : state) {
        bool ran = false;
        p->start();
        auto *thread = p->findChild<zel::UserThread *>();
        QObject::connect(thread, &zel::UserThread::stateInfoChanged, thread, [&] { ran = true; });
        while (!ran)
            QCoreApplication::processEvents();
        state.PauseTiming();
        p->stop(QStringLiteral("done"));
        state.ResumeTiming();
    }

    constexpr int Runs = 10;
    std::vector<zel::Program *> programs;
    for (int i = 0; i < Runs; ++i)
        programs.push_back(f.program({QStringLiteral("for (;;) Automation.yield()")}));
    const long before = residentBytes();
    for (zel::Program *program : programs)
        program->start();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(); // every run takes its first slice
    state.counters["KiB_per_run"] = double(residentBytes() - before) / Runs / 1024;
    for (zel::Program *program : programs)
        program->stop(QStringLiteral("done"));
}
BENCHMARK(BM_ProgramStart)->Arg(10)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// 100 programs started at once, each suspended after its first slice: the resident memory they
// add together and per run, with the run's stack reserved in full and committed as touched.
void BM_HundredProgramsResident(benchmark::State &state)
{
    constexpr int Runs = 100;
    ProgramFixture f(10);
    std::vector<zel::Program *> programs;
    for (int i = 0; i < Runs; ++i)
        programs.push_back(f.program({QStringLiteral("for (;;) Automation.yield()")}));
    double added = 0;
    for (auto _ : state) {
        const long before = residentBytes();
        for (zel::Program *program : programs)
            program->start();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(); // every run takes its first slice
        added = double(residentBytes() - before);
        state.PauseTiming();
        for (zel::Program *program : programs)
            program->stop(QStringLiteral("done"));
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["MiB_total"] = added / (1024 * 1024);
    state.counters["KiB_per_run"] = added / Runs / 1024;
    state.counters["stack_KiB"] = double(zel::UserThread::stackSize()) / 1024;
}
BENCHMARK(BM_HundredProgramsResident)->Unit(benchmark::kMillisecond)->Iterations(zel::bench::iterations(3));

} // namespace

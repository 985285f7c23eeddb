// Cost of capturing log messages: the message handler on the logging thread (from 1 and 4
// threads), the model's append without views, and the debug log file's rows per second.
#include "../benchfixture.h"
#include "zel/utils/debuglogfile.h"
#include "zel/utils/debuglogmodel.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using zel::DebugLogModel;
using zel::DebugLogRow;

void drain()
{
    QCoreApplication::sendPostedEvents();
}

// One qInfo() through the model's handler; the console handler behind it is switched off.
void BM_Handler(benchmark::State &state)
{
    DebugLogModel *model = DebugLogModel::instance();
    if (state.thread_index() == 0) {
        drain();
        model->setPassThrough(false);
    }
    for (auto _ : state)
        qInfo("a driver line of typical length, value %d", 42);
    state.SetItemsProcessed(state.iterations());
    // After the loop: not timed.
    if (state.thread_index() == 0)
        drain();
}
BENCHMARK(BM_Handler)->Iterations(zel::bench::iterations(200000))->Threads(1)->Threads(4)->UseRealTime();

DebugLogRow *makeRow()
{
    auto *row = new DebugLogRow;
    row->time = 1741940813.589;
    row->type = QtInfoMsg;
    row->text = QStringLiteral("a driver line of typical length, value 42");
    row->category = QStringLiteral("default");
    return row;
}

void BM_Append(benchmark::State &state)
{
    DebugLogModel *model = DebugLogModel::instance();
    drain();
    for (auto _ : state)
        model->append(makeRow());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Append);

void BM_AppendWithLogFile(benchmark::State &state)
{
    DebugLogModel *model = DebugLogModel::instance();
    drain();
    QTemporaryDir dir;
    zel::DebugLogFile file;
    file.setLogDirectory(dir.path());
    for (auto _ : state)
        model->append(makeRow());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendWithLogFile);

} // namespace

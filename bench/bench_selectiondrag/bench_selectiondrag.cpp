#include "../flowsheetbenchpage.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// One step of a drag: the whole offset from where the drag began, snapped, then the queued
// re-routes and view updates.
void BM_DragStep(benchmark::State &state)
{
    // 100 valves in rows of 10, shown.
    FlowsheetBenchPage s(QStringLiteral("Drag"), 100, 10, QPoint(100, 100), QSize(150, 150));
    s.show();
    const LocationRecord record = s.page->recordSelectedObjectsLocation();
    int step = 0;
    for (auto _ : state) {
        ++step;
        s.page->updateSelectedObjectsLocation(QPoint(10 * (step % 20), 10 * (step % 7)), record);
        QCoreApplication::processEvents();
    }
    // The drag steps form one undo step each; drop them so the history does not grow.
    s.page->history()->clear();
}

} // namespace

BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond);

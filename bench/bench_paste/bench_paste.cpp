#include "../flowsheetbenchpage.h"

#include "zel/serialize/zelhistory.h"

#include <QCoreApplication>
#include <QJsonValue>

#include <benchmark/benchmark.h>

namespace {

constexpr int Count = 500;

// A page of 500 valves in rows of 25, everything selected and copied; with `shown` an editable
// sheet view of the page.
struct Scene : FlowsheetBenchPage
{
    explicit Scene(bool shown)
        : FlowsheetBenchPage(QStringLiteral("Paste"), Count, 25, QPoint(60, 60), QSize(60, 45))
    {
        copied = page->copy(singletons.nameRegistry);
        page->history()->clear();
        if (shown)
            show();
        else
            QCoreApplication::processEvents();
    }

    // As the editor's Paste: the paste and the move of what it left selected, one undo step.
    void paste()
    {
        zel::ZelHistory *history = page->history();
        history->beginCluster();
        page->paste(singletons.nameRegistry, copied);
        const LocationRecord record = page->recordSelectedObjectsLocation();
        page->updateSelectedObjectsLocation(QPoint(10, 10), record);
        history->endCluster();
    }

    // Takes the pasted elements (the selection) away again, with nothing left to undo.
    void removePasted()
    {
        page->removeSelection();
        page->history()->clear();
        QCoreApplication::processEvents();
    }

    QJsonValue copied;
};

void runPastes(benchmark::State &state, bool shown)
{
    Scene s(shown);
    for (auto _ : state) {
        s.paste();
        // The turn in which the views of the new elements are made.
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (s.page->allSymbols()->size() != 2 * Count || s.page->allLines()->size() != 2 * Count)
            qFatal("the paste left %d symbols and %d lines", s.page->allSymbols()->size(),
                   s.page->allLines()->size());
        if (shown && Scene::viewsIn(s.view.get()) != 2 * Count)
            qFatal("the page shows %d symbol views", Scene::viewsIn(s.view.get()));
        s.removePasted();
        state.ResumeTiming();
    }
}

// Paste on a page shown by an editable sheet view, up to the views of what it made.
void BM_PasteWithViews(benchmark::State &state)
{
    runPastes(state, true);
}

// The same paste on a page no view shows: the model's part.
void BM_PasteModelOnly(benchmark::State &state)
{
    runPastes(state, false);
}

} // namespace

BENCHMARK(BM_PasteWithViews)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteModelOnly)->Unit(benchmark::kMillisecond);

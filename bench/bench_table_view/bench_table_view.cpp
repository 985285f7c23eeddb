// The table tile's view in a real window (run it under Xvfb) over a real table of 10,000 rows
// and 20 columns (numbers in "bar", time stamps and texts in turn): the time from creating the
// view to its first frame, and the frame time while the grid is flicked 40 pixels a frame, with
// the GUI thread's CPU per frame. The anchor: a bare TableView over the same model, one Text per
// cell, every column 100 pixels, no header. Figures in bench/README.md.

#include "../benchfixture.h"
#include "../dashboardbenchprogram.h"
#include "app/dashboard/tiletable.h"
#include "zel/core/param/datatype.h"
#include "zel/core/tables/basictable.h"
#include "zel/core/tables/tablecolumn.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kRows = 10000;
constexpr int kColumns = 20;

// What the anchor's window holds: the bare table.
const char *const kAnchorItems = R"(
    TableView {
        objectName: "tableGrid"
        anchors.fill: parent
        clip: true
        model: window.table.model
        columnWidthProvider: column => 100
        delegate: Text {
            required property var display
            text: display === undefined || display === null ? "" : String(display)
        }
    }
)";

struct Program : DashboardBenchProgram
{
    Program()
        : views(*this, "TileTable",
                TileViewBench::windowScene("zel.core", QStringLiteral("Table table"),
                                           QString::fromUtf8(kAnchorItems)))
    {
        tile = qobject_cast<TileTable *>(views.newTile());
        table = std::make_unique<zel::BasicTable>(nullptr, s.context);
        table->setName(QStringLiteral("BenchTable"));
        table->basicModel()->insertColumns(0, kColumns);
        for (int c = 0; c < kColumns; ++c) {
            zel::TableColumn *column = table->tableColumns().at(c);
            column->setName(QStringLiteral("Column %1").arg(c));
            switch (c % 3) {
            case 0:
                column->setType(zel::DataType::Number);
                column->setUnit(QStringLiteral("bar"));
                break;
            case 1:
                column->setType(zel::DataType::Timestamp);
                break;
            default:
                column->setType(zel::DataType::String);
            }
        }
        for (int r = 0; r < kRows; ++r) {
            QVariantList row;
            for (int c = 0; c < kColumns; ++c) {
                switch (c % 3) {
                case 0: row.append(r * 0.5 + c); break;
                case 1: row.append(1.8e9 + r); break;
                default: row.append(QStringLiteral("row %1, column %2").arg(r).arg(c));
                }
            }
            table->insert(row);
        }
        tile->setTable(table.get());
    }

    // The tile's view, or the anchor's bare table.
    QQuickWindow *createWindow(bool anchor = false)
    {
        return anchor ? views.createWindow(true, QStringLiteral("table"), table.get())
                      : views.createWindow(false, QStringLiteral("tile"), tile);
    }

    TileViewBench views;
    TileTable *tile = nullptr;
    std::unique_ptr<zel::BasicTable> table;
};

Program &program()
{
    static Program &p = zel::bench::fixture<Program>();
    return p;
}

// From creating the window with the view to the first frame it shows.
void firstFrame(benchmark::State &state, bool anchor)
{
    Program &p = program();
    for (auto _ : state) {
        std::unique_ptr<QQuickWindow> window(p.createWindow(anchor));
        if (!waitForFrame(window.get()))
            state.SkipWithError("no frame");
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
void BM_FirstFrame(benchmark::State &state) { firstFrame(state, false); }
void BM_FirstFrameAnchor(benchmark::State &state) { firstFrame(state, true); }
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(zel::bench::iterations(8));
BENCHMARK(BM_FirstFrameAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(zel::bench::iterations(8));

// The grid flicked down by 40 pixels, and the frame that shows it; from the top again at the
// end.
void flickFrame(benchmark::State &state, bool anchor)
{
    Program &p = program();
    std::unique_ptr<QQuickWindow> window(p.createWindow(anchor));
    waitForFrame(window.get());
    auto *grid = window->findChild<QQuickItem *>(QStringLiteral("tableGrid"));
    if (!grid) {
        state.SkipWithError("no grid");
        return;
    }
    const double guiStart = threadSeconds();
    for (auto _ : state) {
        double y = grid->property("contentY").toDouble() + 40;
        if (y > grid->property("contentHeight").toDouble() - grid->height())
            y = 0;
        grid->setProperty("contentY", y);
        if (!waitForFrame(window.get()))
            state.SkipWithError("no frame");
    }
    state.counters["gui_cpu_ms_per_frame"]
            = 1e3 * (threadSeconds() - guiStart) / double(state.iterations());
}
void BM_FlickFrame(benchmark::State &state) { flickFrame(state, false); }
void BM_FlickFrameAnchor(benchmark::State &state) { flickFrame(state, true); }
BENCHMARK(BM_FlickFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlickFrameAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

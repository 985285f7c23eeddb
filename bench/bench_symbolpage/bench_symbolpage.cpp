/*
 * Times a flow sheet page full of symbols: how long its window takes to show a first frame, and
 * how long a new frame takes once the parameter shared by the symbols has changed. One object
 * holds the page, parameter, QML engine and window. Its constructor fills the page, show() opens
 * the window, and set() followed by nextFrame() brings one change to the screen. nextFrame() uses
 * the window, so show() has to come first.
 */
#include "flowsheettestsupport.h"
#include "flowsheetviewfixture.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// N symbols cycling through every class, all driven by one parameter, in rows.
struct SymbolPage
{
    explicit SymbolPage(int64_t count)
    {
        const QStringList &classes = ztest::componentClasses();
        for (int64_t i = 0; i < count; ++i) {
            // 22 symbols to a row, 70 apart: i = 23 gives column 1, row 1, so (90, 90).
            const QPoint at(20 + 70 * int(i % 22), 20 + 70 * int(i / 22));
            auto *symbol = new Symbol(f.page, f.page->history(), classes.at(i % classes.size()),
                                      at, SheetSpaceElement::TopLeft);
            symbol->setClearScale(0.5);
            f.page->allSymbols()->append(symbol);
            symbol->setControlParameter(&parameter);
        }
        set(0.0);
    }
    // The window goes before the page it was given. Members outlive this body, so the parameter
    // still exists while the page is deleted.
    ~SymbolPage()
    {
        window.reset();
        delete f.page;
    }

    void set(double value)
    {
        clock.advance(1);
        parameter.assignValue(value, zel::Parameter::WfUpdateValue);
    }

    void show()
    {
        window = std::make_unique<ztest::PageWindow>(&engine, f.page, QSize(1600, 1000));
        window->window.show();
        nextFrame();
    }

    // Runs the event loop until the window has swapped a frame.
    void nextFrame()
    {
        QEventLoop loop;
        QObject::connect(&window->window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        window->window.update();
        loop.exec();
    }

    // The parameter takes the context's address and the window the engine's, so each is declared
    // after what it uses and destroyed before it.
    ManualClock clock;
    zel::Context context { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
    FlowSheetFixture f;
    zel::Parameter parameter { nullptr, &context };
    QQmlEngine engine;
    std::unique_ptr<ztest::PageWindow> window;
};

// From creating the views to the first frame on screen.
void BM_FirstFrame(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<SymbolPage>(state.range(0));
        state.ResumeTiming();
        page->show();
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    state.SetLabel(QGuiApplication::platformName().toStdString());
}

// One frame after every symbol's state turned.
void BM_ToggleFrame(benchmark::State &state)
{
    SymbolPage page(state.range(0));
    page.show();
    double value = 0.0;
    for (auto _ : state) {
        // The page starts at 0, so passes set 100, 0, 100 and so on: each one is a change.
        value = value > 0.5 ? 0.0 : 100.0;
        page.set(value);
        page.nextFrame();
    }
    state.SetLabel(QGuiApplication::platformName().toStdString());
}

} // namespace

BENCHMARK(BM_FirstFrame)->Arg(50)->Arg(200)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToggleFrame)->Arg(50)->Arg(200)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

// Flowsheet label boxes under a live plant: 500 symbols with a control and an additional
// parameter each (1000 rows) on one page, and per round every parameter takes a new value. The
// time base's test clock moves a quarter second per round, so every value is published at once,
// as at the rows' highest refresh rate. "Update" measures the GUI thread's work for the rows
// (bindings, formatting, layout) without drawing; "Frame" adds one rendered frame per round.
// Run under Xvfb (xvfb-run) for real frames.

#include "app/flowsheet/flowsheet.h"
#include "app/flowsheet/sheetspace.h"
#include "app/flowsheet/symbol.h"

#include "zel/core/param/context.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/timebase.h"
#include "zel/serialize/zellist.h"

#include <QCoreApplication>
#include <QImage>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

double s_clock = 1.0e9;
constexpr int kSymbols = 500;

struct LabelPage
{
    LabelPage()
    {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        zel::TimeBase::setTestClock([] { return s_clock; });
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral(ZEL_QML_IMPORT_DIR));
        QQmlComponent importer(engine.get());
        importer.setData("import QtQml\nimport zel.core\nimport app.flowsheet\nQtObject {}", QUrl());
        delete importer.create();
        zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(engine.get());
        auto *context = stack->instance<zel::Context>("zel.core", "Context");
        auto *flowSheet = stack->instance<FlowSheet>("app.flowsheet", "FlowSheet");
        auto *holder = new QObject;
        stack->push(holder);
        flowSheet->createNewSheet(QStringLiteral("Bench"));
        SheetSpace *page = flowSheet->activeSheetSpace();

        window.resize(1600, 1000);
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport app.flowsheet\nSheetControl {}", QUrl());
        for (int i = 0; i < kSymbols; ++i) {
            const QPoint at(40 + (i % 25) * 62, 40 + (i / 25) * 48);
            Symbol *symbol = page->createNewSymbol(QStringLiteral("Valve"), at);
            symbol->setComponentName(QStringLiteral("V-%1").arg(i));
            for (int k = 0; k < 2; ++k) {
                auto *parameter = new zel::Parameter(holder, context);
                parameter->setName(QStringLiteral("P%1_%2").arg(i).arg(k));
                auto *gui = qobject_cast<zel::ParamGuiData *>(
                        parameter->createComponent(zel::Parameter::CID_Gui));
                gui->setUnit(QStringLiteral("bar"));
                gui->setDisplayDecimals(2);
                parameter->assignValue(double(i));
                parameters.append(parameter);
                if (k == 0)
                    symbol->setControlParameter(parameter);
                else
                    symbol->additionalParameters()->append(parameter);
            }
            auto *space = new QQuickItem(window.contentItem());
            space->setPosition(symbol->location());
            space->setSize(QSizeF(symbol->width(), symbol->height()));
            QObject *box = component.createWithInitialProperties(
                    {{QStringLiteral("symbolData"), QVariant::fromValue<QObject *>(symbol)}});
            if (!box)
                qFatal("%s", qPrintable(component.errorString()));
            box->setParent(space);
            qobject_cast<QQuickItem *>(box)->setParentItem(space);
        }
        QCoreApplication::processEvents();
        window.show();
        window.grabWindow();
    }
    ~LabelPage()
    {
        qDeleteAll(window.contentItem()->childItems());
        engine.reset();
        zel::TimeBase::resetTestClock();
    }

    // One round: the clock moves on, every parameter takes a new value, the rows follow.
    void round()
    {
        s_clock += 0.25;
        value += 1.0;
        for (qsizetype i = 0; i < parameters.size(); ++i)
            parameters.at(i)->assignValue(value + double(i));
        QCoreApplication::processEvents();
    }

    bool followed() const { return parameters.first()->poll() == QVariant(value); }

    QTemporaryDir home;
    std::unique_ptr<QQmlEngine> engine;
    QQuickWindow window;
    QList<zel::Parameter *> parameters;
    double value = 0;
};

void report(benchmark::State &state, const LabelPage &page)
{
    if (!page.followed())
        state.SkipWithError("poll did not follow the values");
    state.counters["rows"] = double(page.parameters.size());
    // Seconds of the round per row (shown as us with --benchmark_counters_tabular).
    state.counters["per_row"] = benchmark::Counter(
            double(page.parameters.size()),
            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LabelRowsUpdate(benchmark::State &state)
{
    LabelPage page;
    for (auto _ : state)
        page.round();
    report(state, page);
}
BENCHMARK(BM_LabelRowsUpdate)->Unit(benchmark::kMillisecond);

void BM_LabelRowsFrame(benchmark::State &state)
{
    LabelPage page;
    for (auto _ : state) {
        page.round();
        const QImage frame = page.window.grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
    }
    report(state, page);
}
BENCHMARK(BM_LabelRowsFrame)->Unit(benchmark::kMillisecond);

} // namespace

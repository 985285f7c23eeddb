// The parameter panel's rows under a live plant: N rows in one window, and per round every
// parameter takes a new value and publishes `poll`, the rows' bindings follow, and one frame is
// rendered. The time base's test clock moves a quarter second per round, so every value is
// published at once, as it is at the panel's highest refresh rate.

#include "zel/core/param/context.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/timebase.h"

#include <QCoreApplication>
#include <QImage>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

double s_clock = 1.0e9;

void BM_ParameterRowsRound(benchmark::State &state)
{
    const int count = int(state.range(0));
    // Before the first window; later calls are refused.
    static const bool software = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    Q_UNUSED(software)
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    zel::TimeBase::setTestClock([] { return s_clock; });

    auto engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral(ZEL_QML_IMPORT_DIR));
    QQmlComponent importer(engine.get());
    importer.setData("import QtQml\nimport zel.core\nQtObject {}", QUrl());
    delete importer.create();
    zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(engine.get());
    auto *context = stack->instance<zel::Context>("zel.core", "Context");
    auto *holder = new QObject;
    stack->push(holder);
    QVariantList parameters;
    for (int i = 0; i < count; ++i) {
        auto *parameter = new zel::Parameter(holder, context);
        parameter->setName(QStringLiteral("Temp%1").arg(i));
        auto *gui = qobject_cast<zel::ParamGuiData *>(
                parameter->createComponent(zel::Parameter::CID_Gui));
        gui->setDescription(QStringLiteral("Temperature %1").arg(i));
        gui->setUnit(QStringLiteral("bar"));
        parameter->assignValue(double(i));
        parameters.append(QVariant::fromValue<QObject *>(parameter));
    }

    QQuickWindow window;
    window.resize(800, 600);
    QQmlComponent component(engine.get());
    component.setData("import QtQuick\nimport app.bottompanel\n"
                      "Column { width: 800; property var params: []\n"
                      "  Repeater { model: params\n"
                      "    ParameterDelegateStatic { width: 800; param: modelData } } }",
                      QUrl());
    std::unique_ptr<QObject> rows(component.createWithInitialProperties(
            {{QStringLiteral("params"), parameters}}));
    if (!rows)
        qFatal("%s", qPrintable(component.errorString()));
    qobject_cast<QQuickItem *>(rows.get())->setParentItem(window.contentItem());
    QCoreApplication::processEvents();
    window.grabWindow();

    double value = 0;
    for (auto _ : state) {
        s_clock += 0.25;
        zel::TimeBase::setTestClock([] { return s_clock; });
        value += 1.0;
        for (int i = 0; i < count; ++i)
            parameters.at(i).value<zel::Parameter *>()->assignValue(value + i);
        QCoreApplication::processEvents();
        const QImage frame = window.grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
    }
    // Every round must have reached the rows: the last value is the one on show.
    if (parameters.at(0).value<zel::Parameter *>()->poll() != QVariant(value))
        state.SkipWithError("poll did not follow the values");
    state.counters["rows"] = count;
    rows.reset();
    engine.reset();
    zel::TimeBase::resetTestClock();
}
BENCHMARK(BM_ParameterRowsRound)->Arg(100)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

// The Parameters tab in an offscreen window on the software adaptation, its groups filled with
// live parameters: a poll round (every parameter takes a new value and publishes `poll`, the
// rows follow) plus one rendered frame, with the groups' layers on and off; and one click's
// worth of selection change (toggling one name re-evaluates every row's highlight) until the
// next frame is rendered; the tab opened over a plant's worth of parameters (10,000 in 20
// sections of 500, in one section and in 10,000) until its first frame, and one page scrolled.

#include "../benchfixture.h"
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
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

double s_clock = 1.0e9;

// The groups of the tab, found in the item tree (a repeater's rows are no QObject children).
QList<QQuickItem *> groupsOf(QQuickItem *root)
{
    QList<QQuickItem *> found;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *item : children) {
        if (item->objectName() == QLatin1String("parameterGroup"))
            found << item;
        else
            found << groupsOf(item);
    }
    return found;
}

// The rows the tab has made, found in the item tree.
int rowsOf(QQuickItem *root)
{
    int found = 0;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *item : children)
        found += item->objectName() == QLatin1String("parameterItem") ? 1 : rowsOf(item);
    return found;
}

QQuickItem *itemNamed(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *item : children) {
        if (QQuickItem *found = itemNamed(item, name))
            return found;
    }
    return nullptr;
}

// The tab over groups × rows parameters, sections "Group 01" onwards.
struct TabScene
{
    TabScene(int groups, int rows, bool opened = true)
    {
        static const bool software = [] {
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
            return true;
        }();
        Q_UNUSED(software)
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        zel::TimeBase::setTestClock([] { return s_clock; });

        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral(ZEL_QML_IMPORT_DIR));
        QQmlComponent importer(engine.get());
        importer.setData("import QtQml\nimport zel.core\nQtObject {}", QUrl());
        delete importer.create();
        zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(engine.get());
        auto *context = stack->instance<zel::Context>("zel.core", "Context");
        holder = new QObject;
        stack->push(holder);
        for (int g = 0; g < groups; ++g) {
            for (int r = 0; r < rows; ++r) {
                auto *parameter = new zel::Parameter(holder, context);
                parameter->setSection(QStringLiteral("Group %1").arg(g + 1, 5, 10, QChar(u'0')));
                parameter->setName(QStringLiteral("T%1_%2").arg(g).arg(r));
                auto *gui = qobject_cast<zel::ParamGuiData *>(
                        parameter->createComponent(zel::Parameter::CID_Gui));
                gui->setDescription(QStringLiteral("Temperature %1").arg(r));
                gui->setUnit(QStringLiteral("bar"));
                parameter->assignValue(double(r));
                parameters.push_back(parameter);
            }
        }

        window.resize(1600, 1000);
        if (opened)
            open();
    }

    // The tab made and shown until its first frame is rendered.
    void open()
    {
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport app.bottompanel\n"
                          "ParametersTab { width: 1600; height: 1000\n"
                          "  function toggle(name) { ParamSelectionModel.toggle(name) } }",
                          QUrl());
        tab.reset(component.create());
        if (!tab)
            qFatal("%s", qPrintable(component.errorString()));
        qobject_cast<QQuickItem *>(tab.get())->setParentItem(window.contentItem());
        QCoreApplication::processEvents();
        window.grabWindow();
    }

    QQuickItem *root() const { return qobject_cast<QQuickItem *>(tab.get()); }

    ~TabScene()
    {
        tab.reset();
        engine.reset();
        zel::TimeBase::resetTestClock();
    }

    void setLayers(bool on)
    {
        for (QQuickItem *group : groupsOf(qobject_cast<QQuickItem *>(tab.get())))
            QQmlProperty(group, QStringLiteral("layer.enabled")).write(on);
    }

    // The groups on show (the unnamed section's is filtered out).
    int groupCount() const
    {
        int shown = 0;
        for (QQuickItem *group : groupsOf(qobject_cast<QQuickItem *>(tab.get())))
            shown += group->isVisible() ? 1 : 0;
        return shown;
    }

    QTemporaryDir home;
    std::unique_ptr<QQmlEngine> engine;
    QObject *holder = nullptr;
    std::vector<zel::Parameter *> parameters;
    QQuickWindow window;
    std::unique_ptr<QObject> tab;
};

// range(0): the groups' layers on (1) or off (0); 20 groups of 25 rows.
void BM_PollRoundAndFrame(benchmark::State &state)
{
    TabScene scene(20, 25);
    scene.setLayers(state.range(0) != 0);
    QCoreApplication::processEvents();
    scene.window.grabWindow();
    double value = 0;
    for (auto _ : state) {
        s_clock += 0.25;
        value += 1.0;
        for (size_t i = 0; i < scene.parameters.size(); ++i)
            scene.parameters[i]->assignValue(value + double(i));
        QCoreApplication::processEvents();
        const QImage frame = scene.window.grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
    }
    if (scene.parameters.front()->poll() != QVariant(value))
        state.SkipWithError("poll did not follow the values");
    if (scene.groupCount() != 20)
        state.SkipWithError("the tab does not show 20 groups");
    state.counters["rows"] = double(scene.parameters.size());
}
BENCHMARK(BM_PollRoundAndFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One selected name toggled with 20 groups of 50 rows, until the frame is rendered.
void BM_ToggleSelectionAndFrame(benchmark::State &state)
{
    TabScene scene(20, 50);
    const QVariant name = QStringLiteral("T3_7");
    for (auto _ : state) {
        QMetaObject::invokeMethod(scene.tab.get(), "toggle", Q_ARG(QVariant, name));
        QCoreApplication::processEvents();
        const QImage frame = scene.window.grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
    }
    if (scene.groupCount() != 20)
        state.SkipWithError("the tab does not show 20 groups");
    state.counters["rows"] = double(scene.parameters.size());
}
BENCHMARK(BM_ToggleSelectionAndFrame)->Unit(benchmark::kMillisecond);

// range(0) sections of range(1) parameters: the tab made over them until its first frame is
// rendered (the parameters stay; the tab of the previous round goes untimed).
void BM_OpenTab(benchmark::State &state)
{
    TabScene scene(int(state.range(0)), int(state.range(1)), false);
    for (auto _ : state) {
        state.PauseTiming();
        scene.tab.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        scene.open();
    }
    if (scene.groupCount() != state.range(0))
        state.SkipWithError("the tab does not show a group per section");
    state.counters["rows"] = double(scene.parameters.size());
    state.counters["made"] = double(rowsOf(scene.root()));
}
BENCHMARK(BM_OpenTab)
        ->Args({ 20, 25 })
        ->Args({ 20, 500 })
        ->Args({ 1, 10000 })
        ->Args({ 10000, 1 })
        ->Iterations(zel::bench::iterations(2))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

// 10,000 parameters in 20 sections of 500: the view moved one page further down (back to the
// top at the end) until the next frame is rendered.
void BM_ScrollPage(benchmark::State &state)
{
    TabScene scene(20, 500);
    QQuickItem *flickable = itemNamed(scene.root(), QStringLiteral("parametersFlickable"));
    if (!flickable) {
        state.SkipWithError("no flickable");
        return;
    }
    const double page = flickable->height();
    int pages = 0;
    for (auto _ : state) {
        const double content = flickable->property("contentHeight").toDouble();
        double y = flickable->property("contentY").toDouble() + page;
        if (y + page > content)
            y = 0;
        flickable->setProperty("contentY", y);
        QCoreApplication::processEvents();
        const QImage frame = scene.window.grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
        ++pages;
    }
    state.counters["made"] = double(rowsOf(scene.root()));
    state.counters["pages"] = double(pages);
}
BENCHMARK(BM_ScrollPage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

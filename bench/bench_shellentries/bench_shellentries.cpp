// Reading a project entry "context.json" of 10,000 parameters: through the hardware page's QML
// handler (storage read, byte conversion, JSON.parse, JsonContext.fromJson from script), and
// straight through JsonContext::fromJson from C++ on the parsed document. The engine is set up
// by the program's own start-up steps.

#include "app/core/project/memorystorage.h"
#include "app/core/project/projectmanager.h"
#include "app/main/startup.h"
#include "zel/core/param/context.h"
#include "zel/core/param/devicetree.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectlistmodel.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQmlComponent>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Parameters = 10000;

struct Shell
{
    Shell()
    {
        configureEngine(engine);
        registerQmlModules(engine);
        singletons = fetchStartupSingletons(engine, {});
        registerObjectFactories(singletons);
        auto *stack = zel::QmlSingletonStack::get(&engine);
        deviceTree = stack->instance<zel::DeviceTree>("zel.core", "DeviceTree");
        QQmlComponent component(&engine);
        // Hidden, as the page is until its tab is chosen: only the project entry is measured,
        // not the list editor following the tree.
        component.setData("import app\nHardwareTab { visible: false }", QUrl());
        page.reset(component.create());
        if (!page)
            qFatal("%s", qPrintable(component.errorString()));

        for (int i = 0; i < Parameters; ++i) {
            auto *parameter = new zel::Parameter(deviceTree, singletons.context);
            parameter->setName(QStringLiteral("P%1").arg(i));
            deviceTree->deviceTree()->append(parameter);
        }
        entry = QJsonDocument(singletons.jsonContext->toJson(deviceTree).toObject())
                        .toJson(QJsonDocument::Indented);
        deviceTree->clear();
    }

    QQmlApplicationEngine engine;
    StartupSingletons singletons;
    zel::DeviceTree *deviceTree = nullptr;
    std::unique_ptr<QObject> page;
    QByteArray entry;
};

// Kept until the process ends: the engine must not outlive the application object.
Shell &shell()
{
    static Shell *s = new Shell;
    return *s;
}

void checkLoaded(benchmark::State &state, Shell &s)
{
    if (s.deviceTree->deviceTree()->rowCount() != Parameters)
        state.SkipWithError("the device tree was not filled");
}

void BM_QmlHandler(benchmark::State &state)
{
    Shell &s = shell();
    MemoryStorage storage;
    storage.write(QStringLiteral("context.json"), s.entry);
    for (auto _ : state) {
        emit s.singletons.projectManager->loadFromZip(&storage);
        state.PauseTiming();
        checkLoaded(state, s);
        s.deviceTree->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QmlHandler)->Unit(benchmark::kMillisecond);

void BM_JsonContextFromJson(benchmark::State &state)
{
    Shell &s = shell();
    for (auto _ : state) {
        s.singletons.jsonContext->fromJson(s.deviceTree,
                                           QJsonDocument::fromJson(s.entry).object());
        state.PauseTiming();
        checkLoaded(state, s);
        s.deviceTree->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_JsonContextFromJson)->Unit(benchmark::kMillisecond);

} // namespace

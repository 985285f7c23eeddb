// Saving and loading a project of 10,000 parameters through the program's own project manager
// and the hardware tree's project entry (the entry "context.json" written and read by its QML
// handler, as the main window holds it), beside Info-ZIP's `zip -6` and `unzip` of the same
// entry in the same run. The engine is set up by the program's own start-up steps.
// Files go to a temporary folder (the system's temporary location, or ZEL_BENCH_DIR). Last, the
// load of the same parameters in 20 sections of 500 against none, with the Parameters tab on
// show in an offscreen window, until its next frame.

#include "../benchfixture.h"
#include "app/core/project/projectmanager.h"
#include "app/main/startup.h"
#include "zel/core/param/context.h"
#include "zel/core/param/devicetree.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectlistmodel.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Parameters = 10000;

QString benchDir()
{
    const QString dir = qEnvironmentVariable("ZEL_BENCH_DIR");
    return dir.isEmpty() ? QDir::tempPath() : dir;
}

struct Shell
{
    Shell()
        : folder(benchDir() + QStringLiteral("/zel-projectsave-XXXXXX"))
    {
        configureEngine(engine);
        registerQmlModules(engine);
        singletons = fetchStartupSingletons(engine, {});
        registerObjectFactories(singletons);
        auto *stack = zel::QmlSingletonStack::get(&engine);
        deviceTree = stack->instance<zel::DeviceTree>("zel.core", "DeviceTree");
        QQmlComponent component(&engine);
        // The hardware tree's project entry, as the main window holds it.
        component.setData("import app\nimport zel.core\nTreeProjectEntry { part: DeviceTree; "
                          "name: \"context.json\"; logTag: \"context\" }",
                          QUrl());
        entry.reset(component.create());
        if (!entry)
            qFatal("%s", qPrintable(component.errorString()));
        fill();
        project = folder.filePath(QStringLiteral("project.zel"));
        entryFile = folder.filePath(QStringLiteral("context.json"));
        QFile file(entryFile);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(entryFile));
        file.write(singletons.jsonContext->toIndentedJson(deviceTree));
    }

    void fill()
    {
        for (int i = 0; i < Parameters; ++i) {
            auto *parameter = new zel::Parameter(deviceTree, singletons.context);
            parameter->setName(QStringLiteral("P%1").arg(i));
            deviceTree->deviceTree()->append(parameter);
        }
    }

    // The Parameters tab in a window of its own, and two projects of the same parameters: one
    // without sections, one in 20 sections of 500. Made when first asked for.
    void openTab()
    {
        if (tab)
            return;
        plain = folder.filePath(QStringLiteral("plain.zel"));
        sectioned = folder.filePath(QStringLiteral("sections.zel"));
        const QObjectList &all = deviceTree->deviceTree()->objects();
        for (int i = 0; i < all.size(); ++i)
            static_cast<zel::Parameter *>(all.at(i))->setSection(QString());
        if (!singletons.projectManager->saveProjectToZip(plain))
            qFatal("cannot save %s", qPrintable(plain));
        for (int i = 0; i < all.size(); ++i) {
            static_cast<zel::Parameter *>(all.at(i))->setSection(
                    QStringLiteral("Section %1").arg(i / (Parameters / 20), 2, 10, QChar(u'0')));
        }
        if (!singletons.projectManager->saveProjectToZip(sectioned))
            qFatal("cannot save %s", qPrintable(sectioned));
        for (int i = 0; i < all.size(); ++i)
            static_cast<zel::Parameter *>(all.at(i))->setSection(QString());
        window = std::make_unique<QQuickWindow>();
        window->resize(1600, 400);
        QQmlComponent component(&engine);
        component.setData("import app.bottompanel\nParametersTab { width: 1600; height: 400 }",
                          QUrl());
        tab.reset(component.create());
        if (!tab)
            qFatal("%s", qPrintable(component.errorString()));
        qobject_cast<QQuickItem *>(tab.get())->setParentItem(window->contentItem());
        QCoreApplication::processEvents();
        window->grabWindow();
    }

    QTemporaryDir folder;
    QQmlApplicationEngine engine;
    StartupSingletons singletons;
    zel::DeviceTree *deviceTree = nullptr;
    std::unique_ptr<QObject> entry;
    QString project;
    QString entryFile;
    QString plain;
    QString sectioned;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QObject> tab;
};

// Kept until the process ends: the engine must not outlive the application object.
Shell &shell()
{
    static Shell *s = new Shell;
    return *s;
}

bool run(const QString &program, const QStringList &arguments, const QString &dir)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
}

// The entry's text alone: Arg 0 through the JSON tree (the object's QJsonObject, then Qt's text),
// Arg 1 written straight, as the save writes it (the bytes checked equal before timing).
void BM_EntryText(benchmark::State &state)
{
    Shell &s = shell();
    zel::JsonContext *context = s.singletons.jsonContext;
    const auto text = [&](bool straight) {
        return straight ? context->toIndentedJson(s.deviceTree)
                        : zel::JsonContext::indentedJson(context->toJson(s.deviceTree));
    };
    if (text(true) != text(false)) {
        state.SkipWithError("bytes differ from the tree road");
        return;
    }
    const bool straight = state.range(0) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(text(straight).size());
}
BENCHMARK(BM_EntryText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ProjectSave(benchmark::State &state)
{
    Shell &s = shell();
    for (auto _ : state) {
        if (!s.singletons.projectManager->saveProjectToZip(s.project))
            state.SkipWithError("the save failed");
    }
    state.counters["bytes"] = double(QFileInfo(s.project).size());
}
BENCHMARK(BM_ProjectSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// Anchor: Info-ZIP compressing the same entry at level 6 into a new archive.
void BM_ZipAnchor(benchmark::State &state)
{
    Shell &s = shell();
    const QString archive = s.folder.filePath(QStringLiteral("anchor.zip"));
    for (auto _ : state) {
        QFile::remove(archive);
        if (!run(QStringLiteral("zip"), { QStringLiteral("-6"), QStringLiteral("-q"), archive,
                                           QStringLiteral("context.json") },
                 s.folder.path()))
            state.SkipWithError("zip failed (is Info-ZIP installed?)");
    }
}
BENCHMARK(BM_ZipAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProjectLoad(benchmark::State &state)
{
    Shell &s = shell();
    if (!QFileInfo::exists(s.project))
        s.singletons.projectManager->saveProjectToZip(s.project);
    for (auto _ : state) {
        s.singletons.projectManager->loadProjectFromZip(s.project);
        state.PauseTiming();
        if (s.deviceTree->deviceTree()->rowCount() != Parameters)
            state.SkipWithError("the device tree was not filled");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProjectLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a load cannot do without, for comparison: 10,000 named parameters made and put into the
// tree in one step, the old ones leaving through the clear a load uses, with no text inflated,
// checked or read and no baseline pass.
void BM_ObjectsAlone(benchmark::State &state)
{
    Shell &s = shell();
    zel::ObjectListModel *list = s.deviceTree->deviceTree();
    QStringList names;
    for (int i = 0; i < Parameters; ++i)
        names.append(QStringLiteral("P%1").arg(i));
    for (auto _ : state) {
        s.deviceTree->clear();
        QObjectList made;
        made.reserve(Parameters);
        for (int i = 0; i < Parameters; ++i) {
            auto *parameter = new zel::Parameter(list->objectParent(), s.singletons.context);
            parameter->setName(names.at(i));
            made.append(parameter);
        }
        list->setAll(made);
    }
}
BENCHMARK(BM_ObjectsAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// Anchor: Info-ZIP extracting the same entry from its archive.
void BM_UnzipAnchor(benchmark::State &state)
{
    Shell &s = shell();
    const QString archive = s.folder.filePath(QStringLiteral("anchor.zip"));
    if (!QFileInfo::exists(archive))
        run(QStringLiteral("zip"),
            { QStringLiteral("-6"), QStringLiteral("-q"), archive, QStringLiteral("context.json") },
            s.folder.path());
    const QString out = s.folder.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    for (auto _ : state) {
        if (!run(QStringLiteral("unzip"), { QStringLiteral("-o"), QStringLiteral("-q"), archive,
                                             QStringLiteral("-d"), out },
                 s.folder.path()))
            state.SkipWithError("unzip failed");
    }
}
BENCHMARK(BM_UnzipAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(0): 0 the parameters without sections (the tab's unnamed group, filtered out), 1 the
// same in 20 sections of 500 on show. One load over the same project (loaded once untimed
// first), the events it leaves and the tab's next frame.
void BM_ProjectLoadWithTab(benchmark::State &state)
{
    static const bool software = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    Q_UNUSED(software)
    Shell &s = shell();
    s.openTab();
    const QString path = state.range(0) != 0 ? s.sectioned : s.plain;
    s.singletons.projectManager->loadProjectFromZip(path);
    QCoreApplication::processEvents();
    s.window->grabWindow();
    for (auto _ : state) {
        if (s.singletons.projectManager->loadProjectFromZip(path) != ProjectManager::LoadOk)
            state.SkipWithError("the load failed");
        QCoreApplication::processEvents();
        const QImage frame = s.window->grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
    }
    if (s.deviceTree->deviceTree()->rowCount() != Parameters)
        state.SkipWithError("the device tree was not filled");
}
BENCHMARK(BM_ProjectLoadWithTab)
        ->Arg(0)
        ->Arg(1)
        ->Iterations(zel::bench::iterations(2))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

} // namespace

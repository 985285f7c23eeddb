// The change check run at close (ProjectManager::isModifiedSinceSave: a save pass into memory
// and a digest comparison) and the baseline pass run at the end of every load, over the main
// program's own handlers: the engine is set up by the program's start-up steps and loads the
// real main document. Projects: 10,000 parameters; the demo; the demo with 200 programs of 50
// statements. Figures in bench/README.md.

#include "app/core/project/digeststorage.h"
#include "app/core/project/memorystorage.h"
#include "app/core/project/projectmanager.h"
#include "app/main/startup.h"
#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/core/param/context.h"
#include "zel/core/param/devicetree.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/objectlistmodel.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QCryptographicHash>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct Shell
{
    Shell()
    {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", (home.path() + QStringLiteral("/etc")).toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
        configureEngine(engine);
        registerQmlModules(engine);
        singletons = fetchStartupSingletons(engine, {});
        registerObjectFactories(singletons);
        fetchProjectAndImages(engine, singletons);
        loadMainWindow(engine);
        if (engine.rootObjects().isEmpty())
            qFatal("The main document did not load");
        deviceTree = zel::QmlSingletonStack::get(&engine)->instance<zel::DeviceTree>("zel.core",
                                                                                     "DeviceTree");
    }

    // Opens a new project, fills it and saves it, so that the baseline is the save's.
    void parameters(int count)
    {
        singletons.projectManager->setShouldSave(false);
        singletons.projectManager->createNewProject();
        for (int i = 0; i < count; ++i) {
            auto *parameter = new zel::Parameter(deviceTree, singletons.context);
            parameter->setName(QStringLiteral("P%1").arg(i));
            deviceTree->deviceTree()->append(parameter);
        }
        save();
    }

    void demo(int programs, int statements)
    {
        singletons.projectManager->setShouldSave(false);
        if (singletons.projectManager->loadProjectFromZip(QStringLiteral(ZEL_DEMO_DIR "/Demo"))
            != ProjectManager::LoadOk)
            qFatal("The demo did not load");
        for (int p = 0; p < programs; ++p) {
            zel::Program *program = singletons.processManager->newProgram();
            for (int s = 0; s < statements; ++s) {
                auto *statement = new zel::Statement(nullptr, program->history());
                statement->setCommand(QStringLiteral("SET"));
                program->sequence()->append(statement);
            }
        }
        save();
    }

    void save()
    {
        if (!singletons.projectManager->saveProjectToZip(home.filePath(QStringLiteral("p.zelp"))))
            qFatal("The project was not saved");
    }

    QTemporaryDir home;
    QQmlApplicationEngine engine;
    StartupSingletons singletons;
    zel::DeviceTree *deviceTree = nullptr;
};

// Kept until the process ends: the engine must not outlive the application object.
Shell &shell()
{
    static Shell *s = new Shell;
    return *s;
}

void prepare(benchmark::State &state, Shell &s)
{
    switch (state.range(0)) {
    case 0:
        s.parameters(10000);
        break;
    case 1:
        s.demo(0, 0);
        break;
    case 2:
        s.demo(200, 50);
        break;
    }
}

const char *projectName(int64_t kind)
{
    switch (kind) {
    case 0:
        return "10000 parameters";
    case 1:
        return "demo";
    default:
        return "demo + 200 programs of 50 statements";
    }
}

void BM_ChangeCheck(benchmark::State &state)
{
    Shell &s = shell();
    prepare(state, s);
    state.SetLabel(projectName(state.range(0)));
    for (auto _ : state) {
        if (s.singletons.projectManager->isModifiedSinceSave()) {
            state.SkipWithError("an unchanged project counted as changed");
            break;
        }
    }
}
BENCHMARK(BM_ChangeCheck)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The pass a load or a new project runs when it has ended: every handler writes its entries
// into a storage that keeps only their digests.
void BM_BaselinePass(benchmark::State &state)
{
    Shell &s = shell();
    prepare(state, s);
    state.SetLabel(projectName(state.range(0)));
    for (auto _ : state) {
        DigestStorage pass;
        s.singletons.projectManager->saveToStorage(&pass);
        benchmark::DoNotOptimize(pass.digests().size());
    }
}
BENCHMARK(BM_BaselinePass)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The handlers' part of either pass: the same save pass into a MemoryStorage, as the serving
// instance sends the project, without digests.
void BM_SavePass(benchmark::State &state)
{
    Shell &s = shell();
    prepare(state, s);
    state.SetLabel(projectName(state.range(0)));
    for (auto _ : state) {
        MemoryStorage pass;
        s.singletons.projectManager->saveToStorage(&pass);
        benchmark::DoNotOptimize(pass.data().size());
    }
}
BENCHMARK(BM_SavePass)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The digest of the entry "context.json" of 10,000 parameters alone: parsed, with the process
// values left out (Arg 1), against the bytes as they are (Arg 0).
void BM_EntryDigest(benchmark::State &state)
{
    Shell &s = shell();
    s.parameters(10000);
    MemoryStorage storage;
    emit s.singletons.projectManager->saveToZip(&storage);
    const QByteArray entry = storage.read(QStringLiteral("context.json"));
    const QString name = state.range(0) ? QStringLiteral("context.json") : QStringLiteral("bytes");
    state.SetLabel(QStringLiteral("%1 KiB").arg(entry.size() / 1024).toStdString());
    for (auto _ : state)
        benchmark::DoNotOptimize(DigestStorage::digest(name, entry));
}
BENCHMARK(BM_EntryDigest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Qt's own SHA-256 of the same bytes, which the digests used before OpenSSL's.
void BM_EntryDigestQtSha256(benchmark::State &state)
{
    Shell &s = shell();
    s.parameters(10000);
    MemoryStorage storage;
    emit s.singletons.projectManager->saveToZip(&storage);
    const QByteArray entry = storage.read(QStringLiteral("context.json"));
    state.SetLabel(QStringLiteral("%1 KiB").arg(entry.size() / 1024).toStdString());
    for (auto _ : state)
        benchmark::DoNotOptimize(QCryptographicHash::hash(entry, QCryptographicHash::Sha256));
}
BENCHMARK(BM_EntryDigestQtSha256)->Unit(benchmark::kMillisecond);

} // namespace

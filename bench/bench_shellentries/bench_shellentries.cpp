// Reading a project entry "context.json" of 10,000 parameters: through the hardware tree's QML
// entry (storage read, byte conversion, JSON.parse, JsonContext.fromJson from script), and
// straight through JsonContext::fromJson from C++ on the parsed document. Reading and writing
// "programs.json" of 200 programs of 50 statements each (every tenth a nested IF): through the
// programs' QML entry against JsonContext from C++. The engine is set up by the
// program's own start-up steps.

#include "app/core/project/memorystorage.h"
#include "app/core/project/projectmanager.h"
#include "app/main/startup.h"
#include "zel/automation/processmanager.h"
#include "zel/core/param/context.h"
#include "zel/core/param/devicetree.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectlistmodel.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQmlComponent>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The checks after a load compare against these counts, so the data and the expected result change
// together.
constexpr int Parameters = 10000;
constexpr int Programs = 200;
constexpr int StatementsPerProgram = 50;

// One program's statements: every tenth an IF whose body holds one statement.
QJsonArray programSequence(int program)
{
    QJsonArray sequence;
    for (int i = 0; i < StatementsPerProgram; ++i) {
        // Both places marked %2 take the statement's index: statement 12 of program 3 becomes
        // "v3_12 = 12".
        const QString script = QStringLiteral("v%1_%2 = %2").arg(program).arg(i);
        const QJsonObject eval { { "command", "EVAL" },
                                 { "parameters", QJsonObject { { "script", script } } } };
        // The indices 9, 19, 29, 39 and 49 become IFs. A program thus has 45 plain statements and
        // 5 IFs at its top level, and with the one statement inside each IF it comes to 55.
        if (i % 10 != 9) {
            sequence.append(eval);
            continue;
        }
        sequence.append(QJsonObject {
                { "command", "IF" },
                { "parameters", QJsonObject { { "expr", QStringLiteral("v%1_0 > 1").arg(program) },
                                              { "then@sequence", QJsonArray { eval } },
                                              { "else@sequence", QJsonArray {} } } } });
    }
    return sequence;
}

// The state that all benchmarks here share: one engine with its singletons, the two project
// entries and the texts they load. The constructor leaves the device tree and the process manager
// empty, and each benchmark has to hand them back empty, since the next one counts what it finds
// in them.
struct Shell
{
    Shell()
    {
        // The order matters: the singletons are fetched from an engine that already knows the
        // modules, and the object factories are registered with those singletons. The JSON read
        // further down needs the factories to turn a "@type" into an object.
        configureEngine(engine);
        registerQmlModules(engine);
        singletons = fetchStartupSingletons(engine, {});
        registerObjectFactories(singletons);
        auto *stack = zel::QmlSingletonStack::get(&engine);
        deviceTree = stack->instance<zel::DeviceTree>("zel.core", "DeviceTree");
        // The entries as the main window holds them, without the pages.
        QQmlComponent component(&engine);
        component.setData("import app\nimport zel.core\nTreeProjectEntry { part: DeviceTree; "
                          "name: \"context.json\"; logTag: \"context\" }",
                          QUrl());
        treeEntry.reset(component.create());
        // Without the entry object the load signal would find no handler and a benchmark would
        // time next to nothing, so a document that fails to build ends the process with its error.
        if (!treeEntry)
            qFatal("%s", qPrintable(component.errorString()));
        QQmlComponent automation(&engine);
        automation.setData("import app.automation\nProgramsEntry {}", QUrl());
        programsEntryObject.reset(automation.create());
        if (!programsEntryObject)
            qFatal("%s", qPrintable(automation.errorString()));

        // The tree is filled from C++ once, just to produce the text of context.json, and cleared
        // again so that a later count reflects the load alone.
        for (int i = 0; i < Parameters; ++i) {
            auto *parameter = new zel::Parameter(deviceTree, singletons.context);
            parameter->setName(QStringLiteral("P%1").arg(i));
            deviceTree->deviceTree()->append(parameter);
        }
        entry = QJsonDocument(singletons.jsonContext->toJson(deviceTree).toObject())
                        .toJson(QJsonDocument::Indented);
        deviceTree->clear();

        // The programs are put together as JSON, read into the manager and written out again. The
        // kept text then has the form the serializer itself gives it, which the hand-made objects
        // need not have, and a save can be compared with it byte by byte.
        QJsonArray programs;
        for (int p = 0; p < Programs; ++p)
            programs.append(QJsonObject { { "@type", "zel::Program" },
                                          { "name", QStringLiteral("Program %1").arg(p) },
                                          { "sequence", programSequence(p) } });
        zel::ProcessManager *manager = singletons.processManager;
        manager->clear();
        singletons.jsonContext->fromJson(manager, QJsonObject { { "programs", programs } });
        // As the entry writes it: what a load is given and a save must produce.
        programsEntry = singletons.jsonContext->toScriptJsonText(manager, 2);
        manager->clear();
    }

    QQmlApplicationEngine engine;
    StartupSingletons singletons;
    zel::DeviceTree *deviceTree = nullptr;
    std::unique_ptr<QObject> treeEntry;
    std::unique_ptr<QObject> programsEntryObject;
    QByteArray entry;
    QByteArray programsEntry;
};

// Kept until the process ends: the engine must not outlive the application object.
Shell &shell()
{
    // Built at the first call, when a benchmark is already running and the application object
    // exists. Each benchmark fetches the shell before its loop, so this long set-up stays out of
    // the measured time.
    static Shell *s = new Shell;
    return *s;
}

void checkLoaded(benchmark::State &state, Shell &s)
{
    // Equality also catches a tree with too many rows, such as one that was not cleared after the
    // pass before.
    if (s.deviceTree->deviceTree()->rowCount() != Parameters)
        state.SkipWithError("the device tree was not filled");
}

void BM_QmlHandler(benchmark::State &state)
{
    Shell &s = shell();
    MemoryStorage storage;
    // The name has to be the one the tree entry was created with, since the entry looks up its
    // text by it.
    storage.write(QStringLiteral("context.json"), s.entry);
    for (auto _ : state) {
        // The signal is emitted directly, without opening a project. The handlers run within this
        // call, so the tree is complete when it returns and can be checked on the next lines.
        emit s.singletons.projectManager->loadFromZip(&storage);
        state.PauseTiming();
        checkLoaded(state, s);
        // Emptied while the clock stands still, so that each pass loads into an empty tree and
        // clearing is not counted.
        s.deviceTree->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QmlHandler)->Unit(benchmark::kMillisecond);

void BM_JsonContextFromJson(benchmark::State &state)
{
    Shell &s = shell();
    for (auto _ : state) {
        // Parsing the text is part of the timed call, because the path through QML also starts
        // from bytes and has to parse them.
        s.singletons.jsonContext->fromJson(s.deviceTree,
                                           QJsonDocument::fromJson(s.entry).object());
        state.PauseTiming();
        checkLoaded(state, s);
        s.deviceTree->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_JsonContextFromJson)->Unit(benchmark::kMillisecond);

void checkPrograms(benchmark::State &state, Shell &s)
{
    if (s.singletons.processManager->programs()->length() != Programs)
        state.SkipWithError("the programs were not read");
}

void BM_ProgramsQmlLoad(benchmark::State &state)
{
    Shell &s = shell();
    MemoryStorage storage;
    storage.write(QStringLiteral("programs.json"), s.programsEntry);
    for (auto _ : state) {
        emit s.singletons.projectManager->loadFromZip(&storage);
        state.PauseTiming();
        checkPrograms(state, s);
        // The manager is emptied outside the timing, for the next pass as well as for the
        // benchmark that follows.
        s.singletons.processManager->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProgramsQmlLoad)->Unit(benchmark::kMillisecond);

void BM_ProgramsJsonContextFromJson(benchmark::State &state)
{
    Shell &s = shell();
    for (auto _ : state) {
        s.singletons.jsonContext->fromJson(s.singletons.processManager,
                                           QJsonDocument::fromJson(s.programsEntry).object());
        state.PauseTiming();
        checkPrograms(state, s);
        s.singletons.processManager->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProgramsJsonContextFromJson)->Unit(benchmark::kMillisecond);

// The save runs every entry; the hardware tree's writes an empty device tree beside.
void BM_ProgramsQmlSave(benchmark::State &state)
{
    Shell &s = shell();
    // Loaded once from the kept text, so that a correct save has to give back exactly that text.
    s.singletons.jsonContext->fromJson(s.singletons.processManager,
                                       QJsonDocument::fromJson(s.programsEntry).object());
    checkPrograms(state, s);
    for (auto _ : state) {
        // A fresh storage for each pass: the text compared below can then come from this save
        // alone, not from an earlier one.
        MemoryStorage storage;
        emit s.singletons.projectManager->saveToZip(&storage);
        state.PauseTiming();
        // The comparison is by bytes, so a different key order or indentation fails as much as a
        // missing program. It runs while the clock stands still.
        if (storage.read(QStringLiteral("programs.json")) != s.programsEntry)
            state.SkipWithError("the entry wrote other programs");
        state.ResumeTiming();
    }
    s.singletons.processManager->clear();
}
BENCHMARK(BM_ProgramsQmlSave)->Unit(benchmark::kMillisecond);

void BM_ProgramsJsonContextToJson(benchmark::State &state)
{
    Shell &s = shell();
    s.singletons.jsonContext->fromJson(s.singletons.processManager,
                                       QJsonDocument::fromJson(s.programsEntry).object());
    checkPrograms(state, s);
    for (auto _ : state) {
        // The second argument is the same as in the shell's set-up, so this writes the form that
        // the QML save is checked against, but without the storage and the script around it.
        benchmark::DoNotOptimize(
                s.singletons.jsonContext->toScriptJsonText(s.singletons.processManager, 2));
    }
    s.singletons.processManager->clear();
}
BENCHMARK(BM_ProgramsJsonContextToJson)->Unit(benchmark::kMillisecond);

} // namespace

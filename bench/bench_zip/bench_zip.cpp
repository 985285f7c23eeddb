// Saving and loading a synthetic 20 MB project: 18 MB of JSON entries and one 2 MB image that
// does not compress. Disk saves go to a temporary folder (the system's temporary location,
// or ZEL_BENCH_DIR); the deflate-only figure writes to /dev/shm, where fsync costs nothing.

#include "app/core/project/memorystorage.h"
#include "app/core/project/projectmanager.h"
#include "app/core/project/zipstorage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using Entries = QList<QPair<QString, QByteArray>>;

const Entries &project()
{
    static const Entries entries = [] {
        Entries result;
        const char *names[]
            = { "context.json",    "programs.json",       "dashboard.json", "flowsheetV2.json",
                "userconfig.json", "historymanager.json", "project.json",   "units.json" };
        quint32 state = 1;
        auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return state;
        };
        for (const char *name : names) {
            QByteArray json = "{\n  \"objects\": [\n";
            int i = 0;
            while (json.size() < 18 * 1024 * 1024 / 8) {
                json += "    {\n      \"@type\": \"zel::Parameter\",\n      \"@id\": "
                    + QByteArray::number(next() % 100000) + ",\n      \"name\": \"TIC"
                    + QByteArray::number(i++) + "\",\n      \"value\": "
                    + QByteArray::number(double(next()) / 1e5, 'g', 10) + "\n    },\n";
            }
            json += "  ]\n}\n";
            result.append({ QString::fromLatin1(name), json });
        }
        QByteArray image(2 * 1024 * 1024, Qt::Uninitialized);
        for (char &c : image)
            c = char(next());
        result.append({ QStringLiteral("images/plant.png"), image });
        return result;
    }();
    return entries;
}

qint64 projectBytes()
{
    qint64 total = 0;
    for (const auto &entry : project())
        total += entry.second.size();
    return total;
}

void save(const QString &path)
{
    Zip zip;
    if (!zip.open(path, Zip::WRITE))
        qFatal("cannot open %s", qPrintable(path));
    for (const auto &[name, data] : project())
        zip.write(name, data);
    if (!zip.close())
        qFatal("cannot save %s: %s", qPrintable(path), qPrintable(zip.errorString()));
}

QString benchDir()
{
    return qEnvironmentVariableIsSet("ZEL_BENCH_DIR") ? qEnvironmentVariable("ZEL_BENCH_DIR")
                                                      : QDir::tempPath();
}

void reportRate(benchmark::State &state, qint64 bytes)
{
    state.SetBytesProcessed(state.iterations() * bytes);
}

// A full save: deflate-6 of every entry, one write, fsync of the file, rename, fsync of the folder.
void BM_SaveToDisk(benchmark::State &state)
{
    QTemporaryDir dir(benchDir() + QStringLiteral("/bench_zip-XXXXXX"));
    const QString path = dir.filePath("project.zelp");
    project();
    for (auto _ : state)
        save(path);
    reportRate(state, projectBytes());
    state.counters["archive_MB"] = double(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_SaveToDisk)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same save on tmpfs: the deflate-6 write rate.
void BM_SaveToShm(benchmark::State &state)
{
    QTemporaryDir dir(QStringLiteral("/dev/shm/bench_zip-XXXXXX"));
    if (!dir.isValid()) {
        state.SkipWithError("no /dev/shm");
        return;
    }
    const QString path = dir.filePath("project.zelp");
    project();
    for (auto _ : state)
        save(path);
    reportRate(state, projectBytes());
}
BENCHMARK(BM_SaveToShm)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole load: the file read, SHA3-256 of it, and every entry inflated with its CRC checked.
void BM_Load(benchmark::State &state)
{
    QTemporaryDir dir(benchDir() + QStringLiteral("/bench_zip-XXXXXX"));
    const QString path = dir.filePath("project.zelp");
    save(path);
    for (auto _ : state) {
        Zip zip;
        zip.open(path, Zip::READ);
        for (const auto &entry : project())
            benchmark::DoNotOptimize(zip.read(entry.first));
    }
    reportRate(state, projectBytes());
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->UseRealTime();

// Inflate and CRC alone: every entry read from an archive that is already open.
void BM_InflateEntries(benchmark::State &state)
{
    QTemporaryDir dir(benchDir() + QStringLiteral("/bench_zip-XXXXXX"));
    const QString path = dir.filePath("project.zelp");
    save(path);
    Zip zip;
    zip.open(path, Zip::READ);
    for (auto _ : state) {
        for (const auto &entry : project())
            benchmark::DoNotOptimize(zip.read(entry.first));
    }
    reportRate(state, projectBytes());
}
BENCHMARK(BM_InflateEntries)->Unit(benchmark::kMillisecond)->UseRealTime();

// The signature's hash over 20 MB.
void BM_Sha3_256(benchmark::State &state)
{
    QByteArray bytes;
    for (const auto &entry : project())
        bytes += entry.second;
    for (auto _ : state)
        benchmark::DoNotOptimize(QCryptographicHash::hash(bytes, QCryptographicHash::Sha3_256));
    reportRate(state, bytes.size());
}
BENCHMARK(BM_Sha3_256)->Unit(benchmark::kMillisecond)->UseRealTime();

// The demo project's entries, as its handlers read and write them.
const Entries &demoProject()
{
    static const Entries entries = [] {
        Entries result;
        const QDir dir(QStringLiteral(ZEL_DEMO_PROJECT_DIR));
        for (const char *name : { "project.json", "units.json", "historymanager.json",
                                  "context.json", "userconfig.json" }) {
            QFile file(dir.filePath(QLatin1String(name)));
            if (!file.open(QIODevice::ReadOnly))
                qFatal("cannot read %s", qPrintable(file.fileName()));
            result.append({ QString::fromLatin1(name), file.readAll() });
        }
        return result;
    }();
    return entries;
}

// A 20 MB entry that no handler of this build reads: the first eight entries' JSON of the
// synthetic project, joined.
const QByteArray &keptEntry()
{
    static const QByteArray bytes = [] {
        QByteArray json;
        for (const auto &[name, data] : project()) {
            if (name.endsWith(QLatin1String(".json")))
                json += data;
        }
        json += json.left(20 * 1000 * 1000 - json.size());
        return json.left(20 * 1000 * 1000);
    }();
    return bytes;
}

// The handlers of the demo project on a manager: each reads and writes its own entry.
void connectDemoHandlers(ProjectManager &manager)
{
    QObject::connect(&manager, &ProjectManager::loadFromZip, [](ProjectStorage *storage) {
        for (const auto &entry : demoProject())
            benchmark::DoNotOptimize(storage->read(entry.first));
    });
    QObject::connect(&manager, &ProjectManager::saveToZip, [](ProjectStorage *storage) {
        for (const auto &[name, data] : demoProject())
            storage->write(name, data);
    });
}

// The demo project's archive; with `kept`, also the 20 MB entry that no handler reads.
QString writeDemoArchive(const QTemporaryDir &dir, bool kept)
{
    const QString path = dir.filePath(kept ? "demo-kept.zelp" : "demo.zelp");
    Zip zip;
    if (!zip.open(path, Zip::WRITE))
        qFatal("cannot open %s", qPrintable(path));
    for (const auto &[name, data] : demoProject())
        zip.write(name, data);
    if (kept)
        zip.write(QStringLiteral("dashboard.json"), keptEntry());
    if (!zip.close())
        qFatal("cannot save %s", qPrintable(path));
    return path;
}

// The manager's own lines for every load and save would drown the figures.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

// A load of the demo project by the project manager: the file read and hashed, the handlers'
// entries inflated, and (argument 1) the 20 MB entry nobody reads kept.
void BM_DemoProjectLoad(benchmark::State &state)
{
    const bool kept = state.range(0) != 0;
    QTemporaryDir dir(benchDir() + QStringLiteral("/bench_zip-XXXXXX"));
    const QString path = writeDemoArchive(dir, kept);
    const QtMessageHandler previous = qInstallMessageHandler(quiet);
    ProjectManager manager;
    connectDemoHandlers(manager);
    for (auto _ : state) {
        if (manager.loadProjectFromZip(path) != ProjectManager::LoadOk)
            state.SkipWithError("load failed");
    }
    state.counters["kept_entries"] = double(manager.keptEntries().size());
    state.counters["archive_MB"] = double(QFileInfo(path).size()) / 1e6;
    qInstallMessageHandler(previous);
}
BENCHMARK(BM_DemoProjectLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A save of the demo project loaded before: the handlers' entries, then (argument 1) the
// 20 MB kept entry written back, deflated anew; one write, fsync, rename, fsync of the folder.
void BM_DemoProjectSave(benchmark::State &state)
{
    const bool kept = state.range(0) != 0;
    QTemporaryDir dir(benchDir() + QStringLiteral("/bench_zip-XXXXXX"));
    const QString path = writeDemoArchive(dir, kept);
    const QString target = dir.filePath("saved.zelp");
    const QtMessageHandler previous = qInstallMessageHandler(quiet);
    ProjectManager manager;
    connectDemoHandlers(manager);
    if (manager.loadProjectFromZip(path) != ProjectManager::LoadOk)
        state.SkipWithError("load failed");
    for (auto _ : state) {
        if (!manager.saveProjectToZip(target))
            state.SkipWithError("save failed");
    }
    state.counters["archive_MB"] = double(QFileInfo(target).size()) / 1e6;
    qInstallMessageHandler(previous);
}
BENCHMARK(BM_DemoProjectSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A project sent to another instance: every entry into a MemoryStorage and read back.
void BM_MemoryStorageRoundTrip(benchmark::State &state)
{
    project();
    for (auto _ : state) {
        MemoryStorage storage;
        for (const auto &[name, data] : project())
            storage.write(name, data);
        for (const auto &entry : project())
            benchmark::DoNotOptimize(storage.read(entry.first));
    }
    reportRate(state, projectBytes());
}
BENCHMARK(BM_MemoryStorageRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

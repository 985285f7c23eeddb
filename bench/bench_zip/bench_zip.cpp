// Saving and loading a synthetic 20 MB project: 18 MB of JSON entries and one 2 MB image that
// does not compress. Disk saves go to a temporary folder (the system's temporary location,
// or ZEL_BENCH_DIR); the deflate-only figure writes to /dev/shm, where fsync costs nothing.

#include "app/core/memorystorage.h"
#include "app/core/zipstorage.h"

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

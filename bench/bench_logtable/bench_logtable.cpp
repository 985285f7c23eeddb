// The log tile over an audit log of 1.5 million entries on an SQLite file (DbAuditLogProvider):
// paging its table from the end toward the start a screen of 50 rows at a time, as a view asks
// for the cells of each screen (queries and milliseconds per screen, the 10-ms gathering of
// requests included); a read of a cached cell; and the CSV export of the newest million
// entries, next to the sqlite3 program's own CSV output of the same rows. The database lies in
// a temporary folder under the working directory.

#include "../benchfixture.h"
#include "app/core/accounts/dbauditlogprovider.h"
#include "app/dashboard/tilelog.h"
#include "zel/core/param/systemidprovider.h"
#include "zel/utils/csvwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace {

constexpr qint64 Entries = 1500000;
constexpr int ScreenRows = 50;

class BenchSystemId : public zel::SystemIdProvider
{
public:
    QString systemId() const override { return QStringLiteral("bench"); }
};

// Counts the reads that reach the provider.
class CountingProvider : public DbAuditLogProvider
{
public:
    using DbAuditLogProvider::DbAuditLogProvider;

    QFuture<zel::LogReadResult> browse(qint64 idFrom, qint64 idTo) override
    {
        ++browses;
        return DbAuditLogProvider::browse(idFrom, idTo);
    }

    std::atomic<int> browses = 0;
};

std::atomic<int> s_exportsComplete = 0;

// Counts the exports' "Log exported to" lines and keeps the writer's info lines off the console.
void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtInfoMsg) {
        if (text.startsWith(QLatin1String("[dashboard] Log exported to "))) {
            ++s_exportsComplete;
            // Wakes the main thread's wait for the next event.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] { }, Qt::QueuedConnection);
        }
        return;
    }
    if (type == QtDebugMsg)
        return;
    fprintf(stderr, "%s\n", qPrintable(text));
}

struct Log
{
    Log()
        : dir(QDir::current().filePath(QStringLiteral("bench_logtable-XXXXXX")))
    {
        qInstallMessageHandler(messageHandler);
        file = dir.filePath(QStringLiteral("audit.sqlite"));
        provider = std::make_unique<CountingProvider>(nullptr, &systemId, nullptr);
        provider->db()->setType(QStringLiteral("QSQLITE"));
        provider->db()->setDatabase(file);
        provider->createTables();
        wait(provider->browseLast(1));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                        QStringLiteral("bulk"));
            db.setDatabaseName(file);
            db.open();
            QSqlQuery query(db);
            // One statement, one transaction.
            if (!query.exec(QStringLiteral(
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                        "i < %1) INSERT INTO audit_log (ts_host_utc, hostname, systemid, "
                        "username, description) SELECT strftime('%Y-%m-%dT%H:%M:%S', 'now'), "
                        "'host-01', 'bench', 'operator', 'Changed setpoint of MFC-' || i || "
                        "' from 10.0 to 12.5 ln/min' FROM n")
                                    .arg(Entries))) {
                fprintf(stderr, "bulk insert: %s\n", qPrintable(query.lastError().text()));
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bulk"));
    }

    static void wait(const QFuture<zel::LogReadResult> &future)
    {
        QEventLoop loop;
        QFutureWatcher<zel::LogReadResult> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        loop.exec();
    }

    BenchSystemId systemId;
    QTemporaryDir dir;
    QString file;
    std::unique_ptr<CountingProvider> provider;
};

Log &theLog()
{
    static Log &log = zel::bench::fixture<Log>();
    return log;
}

bool cached(const TileLogTableModel &model, int row)
{
    // An uncached cell reads as an empty string; a cached id is a number.
    return model.data(model.index(row, 0)).typeId() == QMetaType::LongLong;
}

// A model with its first page (the newest 50 rows) loaded.
std::unique_ptr<TileLogTableModel> loadedModel()
{
    auto model = std::make_unique<TileLogTableModel>(theLog().provider.get());
    model->fetchMore(QModelIndex());
    while (model->rowCount() < Entries || !cached(*model, int(Entries) - 1))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return model;
}

void BM_ScrollScreens(benchmark::State &state)
{
    Log &log = theLog();
    auto model = loadedModel();
    int top = int(Entries) - ScreenRows;
    int queries = 0;
    for (auto _ : state) {
        top -= ScreenRows;
        if (top < 0) {
            state.SkipWithError("scrolled past the start");
            break;
        }
        const int before = log.provider->browses;
        for (int r = top; r < top + ScreenRows; ++r) {
            for (int c = 0; c < TileLogTableModel::ColumnCount; ++c)
                benchmark::DoNotOptimize(model->data(model->index(r, c)));
        }
        while (!cached(*model, top) || !cached(*model, top + ScreenRows - 1))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        queries += log.provider->browses - before;
    }
    state.counters["queries_per_screen"] =
            benchmark::Counter(queries, benchmark::Counter::kAvgIterations);
}

void BM_DataCacheHit(benchmark::State &state)
{
    auto model = loadedModel();
    const int first = int(Entries) - ScreenRows;
    int i = 0;
    for (auto _ : state) {
        const QModelIndex index = model->index(first + i % ScreenRows, i % 5);
        benchmark::DoNotOptimize(model->data(index));
        ++i;
    }
}

void BM_ExportCsv(benchmark::State &state)
{
    Log &log = theLog();
    TileLog tile(nullptr, nullptr, nullptr);
    tile.setLogModel(log.provider.get());
    const QString path = log.dir.filePath(QStringLiteral("export.csv"));
    for (auto _ : state) {
        const int done = s_exportsComplete;
        tile.exportAsCsv(path);
        while (s_exportsComplete == done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
    state.counters["rows"] = TileLog::ExportRows;
}

// The read alone that an export starts with, for the share of the database and the provider.
void BM_BrowseLastMillion(benchmark::State &state)
{
    Log &log = theLog();
    for (auto _ : state) {
        QFuture<zel::LogReadResult> rows = log.provider->browseLast(TileLog::ExportRows);
        Log::wait(rows);
        benchmark::DoNotOptimize(rows.result());
    }
}

// The writing alone: a million rows of the log's form through CsvWriter::writeRow.
void BM_WriteRowsMillion(benchmark::State &state)
{
    Log &log = theLog();
    QFuture<zel::LogReadResult> read = log.provider->browseLast(TileLog::ExportRows);
    Log::wait(read);
    const zel::LogRows rows = std::get<zel::LogRows>(read.result());
    const QString path = log.dir.filePath(QStringLiteral("rows.csv"));
    for (auto _ : state) {
        zel::CsvWriter writer(nullptr);
        writer.setClear(true);
        writer.setFileName(QUrl::fromLocalFile(path));
        writer.open();
        for (const QVariantList &row : rows)
            writer.writeRow(row);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

// The database's own CSV output of the same rows, for reference.
void BM_SqliteCliCsv(benchmark::State &state)
{
    Log &log = theLog();
    const QString path = log.dir.filePath(QStringLiteral("sqlite3.csv"));
    const QString select = QStringLiteral(
            "SELECT * FROM (SELECT id, ts_create_utc, systemid, username, description FROM "
            "audit_log ORDER BY id DESC LIMIT %1) ORDER BY id ASC;")
                                   .arg(TileLog::ExportRows);
    for (auto _ : state) {
        QProcess sqlite;
        sqlite.setStandardOutputFile(path);
        sqlite.start(QStringLiteral("sqlite3"),
                     { QStringLiteral("-csv"), QStringLiteral("-readonly"), log.file, select });
        if (!sqlite.waitForFinished(-1) || sqlite.exitCode() != 0) {
            state.SkipWithError("sqlite3 failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

} // namespace

BENCHMARK(BM_ScrollScreens)->Iterations(zel::bench::iterations(1000))->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataCacheHit);
BENCHMARK(BM_ExportCsv)->Iterations(zel::bench::iterations(3))->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_BrowseLastMillion)->Iterations(zel::bench::iterations(3))->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_WriteRowsMillion)->Iterations(zel::bench::iterations(3))->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SqliteCliCsv)->Iterations(zel::bench::iterations(3))->UseRealTime()->Unit(benchmark::kSecond);

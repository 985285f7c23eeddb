// Persisted parameter values through DBPersistenceProvider, on an SQLite file and on PostgreSQL
// through unixODBC and psqlODBC: stores per second for 1, 100 and 1000 distinct names, batched
// (the provider) against one autocommitted UPDATE/INSERT job per store; the SQL writes that 10,000
// stores of one name cost; loads per second. Without ZEL_PG_PEER the program starts a throw-away
// PostgreSQL server with the test fixture's script and stops it at the end.

#include "../benchfixture.h"
#include "app/core/settings/dbpersistenceprovider.h"
#include "pg/pgpeer.h"
#include "zel/core/param/systemidprovider.h"
#include "zel/crypto/scrambler.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A fixed id, so rows are keyed the same way on every run. BM_StoreAutocommit binds the same text
// in its own SQL.
class BenchSystemId : public zel::SystemIdProvider
{
public:
    QString systemId() const override { return QStringLiteral("bench"); }
};

// The values double as benchmark arguments; each benchmark casts range(0) back to this type.
enum Backend { Sqlite = 0, Postgres = 1 };

// What the benchmarks share: the SQLite folder, the PostgreSQL connection data and, if this
// program started it, the server. The constructor settles once whether PostgreSQL can be used.
struct Backends
{
    Backends()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
        // A server named by the environment is used as it is. Otherwise one is started in pgState,
        // and the variable is pointed at the peer.env there before pg.load() runs.
        if (qEnvironmentVariableIsEmpty("ZEL_PG_PEER") && pgState.isValid()) {
            QProcess::execute(QStringLiteral("bash"),
                              { QStringLiteral(ZEL_PG_FIXTURE), QStringLiteral("start"),
                                pgState.path() });
            qputenv("ZEL_PG_PEER", QFile::encodeName(pgState.filePath("peer.env")));
            ownServer = true;
        }
        QString skip, error;
        // A failed load is only a warning: pgReady stays false, the PostgreSQL runs are skipped
        // and the SQLite runs go on.
        pgReady = pg.load(&skip, &error);
        if (!pgReady)
            qWarning("PostgreSQL benchmarks skipped: %s", qPrintable(skip + error));
    }
    // Stops the server only if this program launched it. The body runs before the members are
    // destroyed, so the state folder is still there for the script.
    ~Backends()
    {
        if (ownServer)
            QProcess::execute(QStringLiteral("bash"), { QStringLiteral(ZEL_PG_FIXTURE),
                                                        QStringLiteral("stop"), pgState.path() });
    }

    // Returns a new provider with its database already in use. Providers for one backend share the
    // same database, so rows from earlier benchmarks remain.
    std::unique_ptr<DBPersistenceProvider> provider(Backend backend)
    {
        auto p = std::make_unique<DBPersistenceProvider>(nullptr, &systemId);
        if (backend == Sqlite) {
            p->db()->setType(QStringLiteral("QSQLITE"));
            p->db()->setDatabase(dir.filePath(QStringLiteral("bench.sqlite")));
        } else {
            p->db()->setDatabase(pg.connectionStringWithoutCredentials());
            p->db()->setUser(pg.user());
            p->db()->setPassword(zel::Scrambler::scramble(pg.password()));
        }
        // A throw-away load, waited for here so that opening the connection does not fall into the
        // first timed pass. Events are processed meanwhile so that work queued to this thread can
        // run.
        QFuture<QVariant> opened = p->loadParameter(QStringLiteral("warm-up"));
        while (!opened.isFinished())
            QCoreApplication::processEvents();
        return p;
    }

    BenchSystemId systemId;
    QTemporaryDir dir;
    QTemporaryDir pgState;
    ztest::PgPeer pg;
    bool pgReady = false;
    bool ownServer = false;
};

Backends &backends()
{
    static Backends &b = zel::bench::fixture<Backends>();
    return b;
}

// On true the benchmark is already marked with an error and the caller must return without asking
// for a provider.
bool skipped(benchmark::State &state, Backend backend)
{
    if (backend == Postgres && !backends().pgReady) {
        state.SkipWithError("no PostgreSQL server");
        return true;
    }
    return false;
}

// Runs this thread's events until no store is pending, and yields between turns so that other
// threads get the processor.
void waitUntilWritten(DBPersistenceProvider &p)
{
    while (p.pendingCount() > 0) {
        QCoreApplication::processEvents();
        QThread::yieldCurrentThread();
    }
}

const char *backendName(Backend backend)
{
    return backend == Sqlite ? "sqlite" : "postgresql";
}

// The provider: the newest value per name waits, one transaction per flush.
void BM_StoreBatched(benchmark::State &state)
{
    const auto backend = Backend(state.range(0));
    const int names = int(state.range(1));
    if (skipped(state, backend))
        return;
    auto p = backends().provider(backend);
    int round = 0;
    for (auto _ : state) {
        ++round;
        // Each name is stored once per round and the queue is drained before the next, so no store
        // replaces a waiting one and all of them count as items. Values differ between rounds:
        // 1000 to 1999 in the first with 1000 names, 2000 to 2999 in the second.
        for (int i = 0; i < names; ++i)
            p->storeParameter(QStringLiteral("p%1").arg(i), round * 1000 + i);
        waitUntilWritten(*p);
    }
    state.SetItemsProcessed(state.iterations() * names);
    state.SetLabel(backendName(backend));
}

// One job per store, as a store that is written at once: UPDATE, and INSERT when no row was
// hit, each committed on its own.
void BM_StoreAutocommit(benchmark::State &state)
{
    const auto backend = Backend(state.range(0));
    const int names = int(state.range(1));
    if (skipped(state, backend))
        return;
    auto p = backends().provider(backend);
    int round = 0;
    for (auto _ : state) {
        ++round;
        QFuture<bool> last;
        for (int i = 0; i < names; ++i) {
            // The prefix differs from that of BM_StoreBatched, so the two do not touch each
            // other's rows.
            const QString name = QStringLiteral("a%1").arg(i);
            // In round 2 the name a3 gets {"raw":2003}.
            const QString data = QStringLiteral("{\"raw\":%1}").arg(round * 1000 + i);
            // The job captures copies of the name and data, as both go out of scope before it may
            // run. Only the last future is kept, so waiting for it covers the whole round as long
            // as jobs run in the order they were queued.
            last = p->db()->runOnDb([name, data](QSqlDatabase db) {
                QSqlQuery update(db);
                update.prepare(QStringLiteral("UPDATE parameters SET data = :data WHERE "
                                              "systemid = :systemid AND name = :name"));
                update.bindValue(QStringLiteral(":data"), data);
                update.bindValue(QStringLiteral(":systemid"), QStringLiteral("bench"));
                update.bindValue(QStringLiteral(":name"), name);
                if (!update.exec())
                    return false;
                // One row hit means the name existed and the job is done. A name's first store
                // hits none and goes on to the INSERT, which makes two statements; later rounds
                // need one.
                if (update.numRowsAffected() == 1)
                    return true;
                QSqlQuery insert(db);
                insert.prepare(QStringLiteral("INSERT INTO parameters (systemid, name, data) "
                                              "VALUES (:systemid, :name, :data)"));
                insert.bindValue(QStringLiteral(":systemid"), QStringLiteral("bench"));
                insert.bindValue(QStringLiteral(":name"), name);
                insert.bindValue(QStringLiteral(":data"), data);
                return insert.exec();
            });
        }
        last.waitForFinished();
    }
    state.SetItemsProcessed(state.iterations() * names);
    state.SetLabel(backendName(backend));
}

// 10,000 stores of one name as fast as the caller can make them: how many SQL writes reach
// the database.
void BM_CoalescedStores(benchmark::State &state)
{
    const auto backend = Backend(state.range(0));
    if (skipped(state, backend))
        return;
    auto p = backends().provider(backend);
    quint64 writes = 0;
    for (auto _ : state) {
        // Taking the difference leaves out writes from before this pass.
        const quint64 before = p->writeCount();
        for (int i = 0; i < 10000; ++i)
            p->storeParameter(QStringLiteral("one"), i);
        waitUntilWritten(*p);
        writes += p->writeCount() - before;
    }
    // The average per pass: 6 writes over 3 passes would show as 2. Without coalescing it would be
    // at least 10,000.
    state.counters["sql_writes_per_10000"] =
            benchmark::Counter(double(writes) / double(state.iterations()));
    state.SetLabel(backendName(backend));
}

void BM_Load(benchmark::State &state)
{
    const auto backend = Backend(state.range(0));
    if (skipped(state, backend))
        return;
    auto p = backends().provider(backend);
    // Stored and written before timing, so the loads find a row in the database and not a value
    // still waiting to be flushed.
    p->storeParameter(QStringLiteral("loaded"), 12.5);
    waitUntilWritten(*p);
    for (auto _ : state) {
        QFuture<QVariant> value = p->loadParameter(QStringLiteral("loaded"));
        // Blocks without processing events, so no event handling of this thread enters the load
        // time.
        value.waitForFinished();
        benchmark::DoNotOptimize(value.result());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(backendName(backend));
}

} // namespace

// Six runs, each backend with each number of names. Wall time is used because the CPU time of this
// thread would leave out the work of the PostgreSQL server, which is another process.
BENCHMARK(BM_StoreBatched)
        ->ArgsProduct({ { Sqlite, Postgres }, { 1, 100, 1000 } })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreAutocommit)
        ->ArgsProduct({ { Sqlite, Postgres }, { 1, 100, 1000 } })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
// The argument is the backend alone, as the single name and the 10,000 stores are fixed in the
// body.
BENCHMARK(BM_CoalescedStores)->Arg(Sqlite)->Arg(Postgres)->UseRealTime()->Unit(
        benchmark::kMillisecond);
// Shown in microseconds, since a pass is a single load and not a round of stores.
BENCHMARK(BM_Load)->Arg(Sqlite)->Arg(Postgres)->UseRealTime()->Unit(benchmark::kMicrosecond);

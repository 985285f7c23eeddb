// Audit entries written through DbAuditLogProvider, on an SQLite file and on PostgreSQL through
// unixODBC and psqlODBC: entries per second for bursts of 1, 100 and 1000 entries, each entry
// its own autocommitted INSERT, from the first log call until the queue is empty. Without
// ZEL_PG_PEER the program starts a throw-away PostgreSQL server with the test fixture's script
// and stops it at the end.

#include "../benchfixture.h"
#include "app/core/accounts/dbauditlogprovider.h"
#include "pg/pgpeer.h"
#include "zel/core/param/systemidprovider.h"
#include "zel/crypto/scrambler.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A constant id keeps the entries independent of the machine.
class BenchSystemId : public zel::SystemIdProvider
{
public:
    QString systemId() const override { return QStringLiteral("bench"); }
};

// The values travel as benchmark arguments and are cast back in BM_Log.
enum Backend { Sqlite = 0, Postgres = 1 };

// Runs the event loop instead of blocking, so that work which needs this thread's events can
// finish meanwhile.
template<typename T> T waitFor(const QFuture<T> &future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents();
    return future.result();
}

struct Backends
{
    Backends()
    {
        // Keeps debug and info output out of the timing; warnings, such as the one about skipped
        // benchmarks below, still appear.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
        // A server named by the environment takes precedence; ownServer then stays false and the
        // destructor leaves that server running.
        if (qEnvironmentVariableIsEmpty("ZEL_PG_PEER") && pgState.isValid()) {
            QProcess::execute(
                QStringLiteral("bash"),
                { QStringLiteral(ZEL_PG_FIXTURE), QStringLiteral("start"), pgState.path() });
            qputenv("ZEL_PG_PEER", QFile::encodeName(pgState.filePath("peer.env")));
            ownServer = true;
        }
        QString skip, error;
        pgReady = pg.load(&skip, &error);
        if (!pgReady)
            qWarning("PostgreSQL benchmarks skipped: %s", qPrintable(skip + error));
    }
    // The body runs before the members are destroyed, so the directory in pgState still exists
    // when the script is told to stop the server.
    ~Backends()
    {
        if (ownServer)
            QProcess::execute(
                QStringLiteral("bash"),
                { QStringLiteral(ZEL_PG_FIXTURE), QStringLiteral("stop"), pgState.path() });
    }

    // A provider on a fresh, empty table.
    std::unique_ptr<DbAuditLogProvider> provider(Backend backend)
    {
        auto p = std::make_unique<DbAuditLogProvider>(nullptr, &systemId, nullptr);
        if (backend == Sqlite) {
            p->db()->setType(QStringLiteral("QSQLITE"));
            p->db()->setDatabase(dir.filePath(QStringLiteral("bench.sqlite")));
        } else {
            p->db()->setDatabase(pg.connectionStringWithoutCredentials());
            p->db()->setUser(pg.user());
            p->db()->setPassword(zel::Scrambler::scramble(pg.password()));
        }
        // The file and the server are shared by all runs of this program, so the rows of the
        // previous burst size have to go first.
        waitFor(p->db()->runOnDb([](QSqlDatabase db) {
            return QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS audit_log"));
        }));
        p->createTables();
        // The entries read are dropped; the wait is there to have an answer from the database
        // before timing starts.
        waitFor(p->browseLast(1));
        return p;
    }

    // Providers get a pointer to this object, so it has to outlive them; in BM_Log each provider
    // ends with the function.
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

void BM_Log(benchmark::State &state)
{
    const auto backend = Backend(state.range(0));
    const int burst = int(state.range(1));
    if (backend == Postgres && !backends().pgReady) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    auto p = backends().provider(backend);
    const QString description = QStringLiteral("Changed setpoint of a mass-flow controller");
    // Rises by a millisecond per entry and is not reset between iterations, so entries keep their
    // time order.
    double time = 1.7e9;
    for (auto _ : state) {
        for (int i = 0; i < burst; ++i)
            p->log(time += 0.001, QStringLiteral("operator"), QStringLiteral("host"), description);
        // An iteration ends only when the queue is empty, so the time covers the writing and not
        // just the queuing. Events are processed and the processor is yielded to let the writing
        // proceed.
        while (p->pendingCount() > 0) {
            QCoreApplication::processEvents();
            QThread::yieldCurrentThread();
        }
    }
    // Three iterations of a burst of 100 count as 300 entries, from which the rate per second
    // follows.
    state.SetItemsProcessed(state.iterations() * burst);
    state.SetLabel(backend == Sqlite ? "sqlite" : "postgresql");
}

} // namespace

// Two backends times three burst sizes make six runs. Real time is used because a database server
// works in another process, whose effort this program's CPU time would not show.
BENCHMARK(BM_Log)
    ->ArgsProduct({ { Sqlite, Postgres }, { 1, 100, 1000 } })
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

/*
 * Drives TileLogTableModel against a log whose reads the test answers by hand, and checks what the
 * model shows, requests and signals. Calls such as fetchMore, data and poll lead to entries in
 * ScriptedLog::queries; the test takes an entry, answers it from a worker thread and lets the
 * event loop carry the result back to the model. Row r stands for id r + 1, so the last id the log
 * reports sets the row count. Spies are created before the answer they watch, and QTRY_COMPARE or
 * processEvents must follow it, because nothing reaches the model until events run.
 */
#include "app/dashboard/tilelog.h"

#include <QAbstractItemModelTester>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

using namespace zel;

namespace {

// A log whose every read stays open until the test answers it, from a thread of its own as the
// database thread of a real provider would.
class ScriptedLog : public QObject, public LogModel
{
    Q_OBJECT
    Q_INTERFACES(zel::LogModel)

public:
    // Copies share one promise, so a query taken out of the list, or copied from it, can still be
    // answered.
    struct Query
    {
        QString kind; // "last" or "browse"
        // The row count for "last", the first id for "browse".
        qint64 a = 0;
        // Unused (0) for "last"; for "browse" the end id, which is itself not included.
        qint64 b = 0;
        std::shared_ptr<QPromise<LogReadResult>> promise;
    };

    QFuture<LogReadResult> browseLast(int count) override { return add("last", count, 0); }
    QFuture<LogReadResult> browse(qint64 idFrom, qint64 idTo) override
    {
        return add("browse", idFrom, idTo);
    }

    // Answers the query on another thread and waits until it is answered.
    static void answer(const Query &query, const LogReadResult &result)
    {
        std::unique_ptr<QThread> thread(QThread::create([query, result] {
            query.promise->addResult(result);
            query.promise->finish();
        }));
        thread->start();
        // On return the future is finished, but the model has yet to handle it in its own thread.
        thread->wait();
    }

    QList<Query> queries;

private:
    QFuture<LogReadResult> add(const QString &kind, qint64 a, qint64 b)
    {
        auto promise = std::make_shared<QPromise<LogReadResult>>();
        // Started but not finished, so the future handed out stays pending until answer() is
        // called.
        promise->start();
        queries.append({ kind, a, b, promise });
        return promise->future();
    }
};

// The timestamp lies id seconds after a fixed midnight, so each id gives a distinct, predictable
// row.
QVariantList row(qint64 id)
{
    return { id, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(id),
             QStringLiteral("SYS"), QStringLiteral("operator"),
             QStringLiteral("Entry %1").arg(id) };
}

// Half-open like browse: rows(5, 8) holds ids 5, 6 and 7, and from >= to gives an empty list.
LogRows rows(qint64 from, qint64 to)
{
    LogRows list;
    for (qint64 id = from; id < to; ++id)
        list.append(row(id));
    return list;
}

} // namespace

class tst_TileLogTableModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shape();
    void firstPageAndPaging();
    void requestsGatherIntoRuns();
    void pollInsertsRows();
    void emptyLog();
    void badRows_data();
    void badRows();
    void errorAnswers();
    void deletionWithPendingQueries();

private:
    // Answers the last open query, which must be of `kind`.
    void answerLast(const QString &kind, const LogReadResult &result)
    {
        QVERIFY(!m_log->queries.isEmpty());
        // The newest query is taken because poll() adds its own before returning; older ones, such
        // as those the tester caused, stay open.
        const ScriptedLog::Query query = m_log->queries.takeLast();
        QCOMPARE(query.kind, kind);
        ScriptedLog::answer(query, result);
    }
    // Leaves the model with lastId rows, of which only the last 50 at most are cached.
    void loadFirstPage(qint64 lastId)
    {
        // The tester asks for the first page too, when it is attached.
        m_model->fetchMore(QModelIndex());
        QVERIFY(!m_log->queries.isEmpty());
        QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
        // One reset is expected per answered page, so the count depends on whether the tester is
        // attached.
        const int pages = int(m_log->queries.size());
        // For lastId 1234 this is ids 1185 to 1234; the lower bound stops at 1 for a short log.
        const LogRows page = rows(std::max<qint64>(1, lastId - 49), lastId + 1);
        while (!m_log->queries.isEmpty()) {
            const ScriptedLog::Query query = m_log->queries.takeFirst();
            QCOMPARE(query.kind, QStringLiteral("last"));
            QCOMPARE(query.a, TileLogTableModel::FirstPageRows);
            ScriptedLog::answer(query, page);
        }
        QTRY_COMPARE(reset.count(), pages);
    }
    // Called by name, so fetchMoreData must stay known to the meta-object system; otherwise
    // invokeMethod returns false. In the same thread the call is direct.
    void poll() { QVERIFY(QMetaObject::invokeMethod(m_model.get(), "fetchMoreData")); }

    // Declared in order of dependence: the model uses the log and the tester uses the model, so
    // destruction in reverse is the right way round.
    std::unique_ptr<ScriptedLog> m_log;
    std::unique_ptr<TileLogTableModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void tst_TileLogTableModel::init()
{
    m_log = std::make_unique<ScriptedLog>();
    m_model = std::make_unique<TileLogTableModel>(m_log.get());
    m_tester = std::make_unique<QAbstractItemModelTester>(
            m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void tst_TileLogTableModel::cleanup()
{
    // The same reverse order, done after each test so that no model or open query carries over.
    m_tester.reset();
    m_model.reset();
    m_log.reset();
}

void tst_TileLogTableModel::shape()
{
    QCOMPARE(m_model->rowCount(), 0);
    QCOMPARE(m_model->columnCount(), 5);
    const QStringList headers { "ID", "Timestamp (UTC)", "SystemId", "Username", "Description" };
    for (int section = 0; section < 5; ++section)
        QCOMPARE(m_model->headerData(section, Qt::Horizontal).toString(), headers.at(section));
    // 5 is one past the last column; such sections give an invalid variant, not an empty string.
    QVERIFY(!m_model->headerData(5, Qt::Horizontal).isValid());
    QVERIFY(!m_model->headerData(-1, Qt::Vertical).isValid());
    QCOMPARE(m_model->roleNames(), (QHash<int, QByteArray> { { Qt::DisplayRole, "display" } }));
    QVERIFY(!m_model->canFetchMore(QModelIndex()));
}

void tst_TileLogTableModel::firstPageAndPaging()
{
    loadFirstPage(1234);
    QCOMPARE(m_model->rowCount(), 1234);
    // Rows 1184 to 1233 hold the first page, ids 1185 to 1234.
    for (int r = 1184; r < 1234; ++r)
        QCOMPARE(m_model->data(m_model->index(r, 0)), QVariant(qint64(r + 1)));
    QCOMPARE(m_model->data(m_model->index(1233, 4)).toString(), QStringLiteral("Entry 1234"));
    QVERIFY(m_log->queries.isEmpty());

    // A second fetchMore finds rows cached and asks nothing.
    m_model->fetchMore(QModelIndex());
    QVERIFY(m_log->queries.isEmpty());

    // An uncached row shows blank and is fetched after the gathering.
    QCOMPARE(m_model->data(m_model->index(0, 2)), QVariant(QString()));
    // data() only notes the missing id; the query goes out later, from the event loop.
    QVERIFY(m_log->queries.isEmpty());
    QTRY_COMPARE(m_log->queries.size(), 1);
    QCOMPARE(m_log->queries.first().kind, QStringLiteral("browse"));
    // Row 0 is id 1, asked for as the range from 1 up to but not including 2.
    QCOMPARE(m_log->queries.first().a, 1);
    QCOMPARE(m_log->queries.first().b, 2);

    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    answerLast("browse", rows(1, 2));
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex(), m_model->index(0, 0));
    QCOMPARE(changed.first().at(1).toModelIndex(), m_model->index(0, 4));
    QCOMPARE(m_model->data(m_model->index(0, 3)).toString(), QStringLiteral("operator"));
}

void tst_TileLogTableModel::requestsGatherIntoRuns()
{
    // The tester's own reads would join the gathered requests.
    m_tester.reset();
    loadFirstPage(1234);
    // Asked out of order on purpose: sorted, the ids are 5, 6, 7, 10 and 12, which makes three
    // runs.
    for (const qint64 id : { 7, 5, 6, 12, 10 })
        m_model->data(m_model->index(int(id - 1), 0));
    // The same ids asked again in the same burst add nothing.
    m_model->data(m_model->index(6, 1));
    QTRY_COMPARE(m_log->queries.size(), 3);
    const QList<std::pair<qint64, qint64>> expected { { 5, 8 }, { 10, 11 }, { 12, 13 } };
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(m_log->queries.at(i).kind, QStringLiteral("browse"));
        QCOMPARE(std::pair(m_log->queries.at(i).a, m_log->queries.at(i).b), expected.at(i));
    }

    // Ids in flight are not asked for again; others are.
    m_model->data(m_model->index(4, 0));
    m_model->data(m_model->index(19, 0));
    QTRY_COMPARE(m_log->queries.size(), 4);
    QCOMPARE(m_log->queries.at(3).a, 20);
    QCOMPARE(m_log->queries.at(3).b, 21);

    // The answer of (5, 8) fills rows 4 to 6.
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    ScriptedLog::answer(m_log->queries.at(0), rows(5, 8));
    // The whole run is announced by one dataChanged, not one per row.
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex(), m_model->index(4, 0));
    QCOMPARE(changed.first().at(1).toModelIndex(), m_model->index(6, 4));
    QCOMPARE(m_model->data(m_model->index(5, 0)), QVariant(qint64(6)));
}

void tst_TileLogTableModel::pollInsertsRows()
{
    loadFirstPage(1234);
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    poll();
    // Only the last row is returned, yet going from 1234 to 1240 inserts six rows, 1234 to 1239.
    answerLast("last", rows(1240, 1241));
    QTRY_COMPARE(inserted.count(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 1234);
    QCOMPARE(inserted.first().at(2).toInt(), 1239);
    QCOMPARE(m_model->rowCount(), 1240);

    // The same last id again, or an older one, changes nothing.
    poll();
    answerLast("last", rows(1240, 1241));
    poll();
    answerLast("last", rows(3, 4));
    // No signal is expected, so there is nothing to wait for; this lets the finished answers be
    // handled before the counts are checked.
    QCoreApplication::processEvents();
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(m_model->rowCount(), 1240);
}

void tst_TileLogTableModel::emptyLog()
{
    m_model->fetchMore(QModelIndex());
    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
    answerLast("last", LogRows());
    // An empty answer still resets the model, which then has no rows.
    QTRY_COMPARE(reset.count(), 1);
    QCOMPARE(m_model->rowCount(), 0);
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    poll();
    answerLast("last", LogRows());
    QCoreApplication::processEvents();
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(m_model->rowCount(), 0);
}

void tst_TileLogTableModel::badRows_data()
{
    QTest::addColumn<QVariantList>("bad");

    // Each bad id must be refused by type and value, since text "3" or 2.5 would otherwise convert
    // to a usable number.
    QTest::newRow("id as text") << QVariantList { QStringLiteral("3"), QDateTime(), "", "", "" };
    QTest::newRow("id zero") << QVariantList { qint64(0), QDateTime(), "", "", "" };
    QTest::newRow("id negative") << QVariantList { qint64(-4), QDateTime(), "", "", "" };
    QTest::newRow("id fraction") << QVariantList { 2.5, QDateTime(), "", "", "" };
    QTest::newRow("empty row") << QVariantList {};
}

void tst_TileLogTableModel::badRows()
{
    QFETCH(QVariantList, bad);

    m_model->fetchMore(QModelIndex());
    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
    // A short row is kept: its missing columns read invalid.
    answerLast("last", LogRows { bad, row(1), QVariantList { qint64(2), QDateTime() } });
    QTRY_COMPARE(reset.count(), 1);
    // The count comes from the last valid id, 2, not from the three rows in the answer.
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(m_model->data(m_model->index(0, 4)).toString(), QStringLiteral("Entry 1"));
    // Invalid, unlike the empty string shown for a row that is not cached yet.
    QVERIFY(!m_model->data(m_model->index(1, 4)).isValid());

    // A poll that finds only a bad last row inserts nothing.
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    poll();
    answerLast("last", LogRows { bad });
    QCoreApplication::processEvents();
    QCOMPARE(inserted.count(), 0);

    // Ids past int range: the row count stops at INT_MAX (beyond what the tester can walk).
    m_tester.reset();
    poll();
    // Widened to qint64 before the addition, which would overflow an int.
    answerLast("last", LogRows { row(qint64(INT_MAX) + 10) });
    QTRY_COMPARE(inserted.count(), 1);
    QCOMPARE(m_model->rowCount(), INT_MAX);
    // Row INT_MAX - 1 is the last one an int row count can hold.
    QCOMPARE(inserted.first().at(2).toInt(), INT_MAX - 1);
}

void tst_TileLogTableModel::errorAnswers()
{
    // The tester's own reads would join the gathered requests.
    m_tester.reset();
    loadFirstPage(100);
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    // The page covers ids 51 to 100, so row 0 is uncached and causes a browse.
    m_model->data(m_model->index(0, 0));
    QTRY_COMPARE(m_log->queries.size(), 1);
    // A string in place of rows makes the result an error.
    answerLast("browse", QStringLiteral("DB connection not open"));
    poll();
    answerLast("last", QStringLiteral("no such table: audit_log"));
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(m_model->rowCount(), 100);
    // A failed fetch leaves the row blank, as before the request.
    QCOMPARE(m_model->data(m_model->index(0, 0)), QVariant(QString()));
}

void tst_TileLogTableModel::deletionWithPendingQueries()
{
    m_model->fetchMore(QModelIndex());
    poll();
    m_model->data(m_model->index(0, 0));
    // Copied so that the promises can be answered, and their number compared, once the model is
    // gone.
    const QList<ScriptedLog::Query> pending = m_log->queries;
    m_tester.reset();
    // The log outlives the model here, so the answers below arrive with no model left to receive
    // them.
    m_model.reset();
    for (const ScriptedLog::Query &query : pending)
        ScriptedLog::answer(query, rows(1, 60));
    QCoreApplication::processEvents();
    // The fetch timer died with the fetcher: nothing more was asked.
    QCOMPARE(m_log->queries.size(), pending.size());
}

// Supplies the application object that timers and queued answers need. The moc include below is
// required because the Q_OBJECT classes are declared in this source file.
QTEST_MAIN(tst_TileLogTableModel)
#include "tst_tilelogtablemodel.moc"

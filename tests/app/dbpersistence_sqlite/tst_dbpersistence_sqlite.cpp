/*
 * Drives the provider through storeParameter and loadParameter against SQLite files in a temporary
 * folder, then checks the rows through a second connection named "peek". A store only queues its
 * value and the work runs once the event loop turns, so tests wait with ZTEST_LOAD before they
 * look at the file or the counters. Any warning that was not announced fails a test, so expected
 * ones are registered before the step that causes them. A SwallowLog is declared ahead of the
 * providers, so it still filters connection lines while they are being destroyed. The tests share
 * a system id object that the providers hold by pointer.
 */
#include "../dbpersistencesupport.h"
#include "../../support/smalldisk.h"

#include "app/core/settings/dbpersistenceprovider.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/utils/file.h"

#include <QDir>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <memory>

using ztest::ConnectionLines;
using ztest::SwallowLog;

// The SQL persistence provider on SQLite files: the row form, coalesced and batched writes,
// refused rows, a database that is missing for a while, and the provider's JSON.
class tst_DbPersistenceSqlite : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void valuesRoundTripInTheirStoredForm_data();
    void valuesRoundTripInTheirStoredForm();
    void rowsPerSystemIdAndUpdateInPlace();
    void unreadableStoredData_data();
    void unreadableStoredData();
    void existingTableIsKept();
    void createTablesOnExistingTableWarns();
    void storesAreCoalescedAndBatched();
    void refusedRowIsDroppedAlone();
    void valuesWaitForAMissingDatabase();
    void destroyedWhileTheDatabaseIsMissing();
    void valuesWaitWhileTheDiskRefuses_data();
    void valuesWaitWhileTheDiskRefuses();
    void valuesWaitingAtExitAreWrittenAtTheNextStart_data();
    void valuesWaitingAtExitAreWrittenAtTheNextStart();
    void brokenStoreIsKeptAsideAndReplaced_data();
    void brokenStoreIsKeptAsideAndReplaced();
    void jsonThroughTheFactories();

private:
    std::unique_ptr<DBPersistenceProvider> provider(const QString &file);
    // A second connection on the same file, for looking behind the provider.
    QSqlDatabase peek(const QString &file);

    // Replaced in init, which deletes the former folder, so no store file or kept value passes
    // from one data row to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Providers and the factory registry get the address of this member, so changing its id
    // switches the system for a provider already in use.
    ztest::MutableSystemId m_systemId;
};

// Qt Test runs this before each test function and again for each data row.
void tst_DbPersistenceSqlite::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_systemId.id = QStringLiteral("sys-a");
    // Values kept for the next start lie beside the program log, here in the test's own folder.
    qputenv("XDG_CONFIG_HOME", m_dir->filePath("config").toLocal8Bit());
    // Qt clears these patterns after each test function, so they have to be set here again.
    // Messages that SwallowLog takes out never reach this check.
    QTest::failOnWarning(QRegularExpression(".*"));
}

void tst_DbPersistenceSqlite::cleanup()
{
    // peek reuses a connection that is already open. If it were left registered, the next test
    // would go on reading the file of this one. The queries are locals of the test function and
    // are gone by now, so nothing uses the connection when it is removed.
    if (QSqlDatabase::contains("peek"))
        QSqlDatabase::removeDatabase("peek");
}

std::unique_ptr<DBPersistenceProvider> tst_DbPersistenceSqlite::provider(const QString &file)
{
    // The null parent leaves ownership with the returned pointer, so a test can end a provider's
    // life, and with it simulate a program exit, by closing a scope.
    auto p = std::make_unique<DBPersistenceProvider>(nullptr, &m_systemId);
    p->db()->setType(QStringLiteral("QSQLITE"));
    p->db()->setDatabase(file);
    return p;
}

QSqlDatabase tst_DbPersistenceSqlite::peek(const QString &file)
{
    // The false keeps database() from opening the connection, because the file name has to be set
    // first.
    QSqlDatabase db = QSqlDatabase::contains("peek") ? QSqlDatabase::database("peek", false)
                                                     : QSqlDatabase::addDatabase("QSQLITE", "peek");
    // A new name has no effect on an open connection until it is reopened, so a test can peek at
    // one file only.
    db.setDatabaseName(file);
    if (!db.isOpen())
        db.open();
    return db;
}

void tst_DbPersistenceSqlite::valuesRoundTripInTheirStoredForm_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("data");
    QTest::newRow("double") << QVariant(12.5) << R"({"raw":12.5})";
    QTest::newRow("int") << QVariant(-7) << R"({"raw":-7})";
    QTest::newRow("true") << QVariant(true) << R"({"raw":true})";
    QTest::newRow("false") << QVariant(false) << R"({"raw":false})";
    // The single quote and the dashes would break a statement with the value pasted into its text.
    // In the JSON form only the double quotes gain a backslash.
    QTest::newRow("text") << QVariant(QStringLiteral("a \"b\" 'c'; -- Δ")) << R"({"raw":"a \"b\" 'c'; -- Δ"})";
}

void tst_DbPersistenceSqlite::valuesRoundTripInTheirStoredForm()
{
    QFETCH(QVariant, value);
    QFETCH(QString, data);
    SwallowLog quiet(ConnectionLines);
    const QString file = m_dir->filePath("p.sqlite");
    QVariant loaded;
    {
        auto p = provider(file);
        p->storeParameter("v", value);
        // The load is answered after the store queued before it, so the value has been written
        // once this returns.
        ZTEST_LOAD(*p, "v", loaded);
        // Compared as text because a number may come back from JSON as another numeric type, for
        // example -7 stored as an int.
        QCOMPARE(loaded.toString(), value.toString());
        // The text "true" would pass the comparison above even if a string came back, so the
        // boolean type is checked by itself, in both directions.
        QCOMPARE(loaded.typeId() == QMetaType::Bool, value.typeId() == QMetaType::Bool);
    }
    QSqlQuery query(peek(file));
    QVERIFY(query.exec("SELECT systemid, name, data FROM parameters"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("sys-a"));
    QCOMPARE(query.value(1).toString(), QStringLiteral("v"));
    QCOMPARE(query.value(2).toString(), data);
    // One store must leave exactly one row.
    QVERIFY(!query.next());

    // A new provider on the same file (a restart) reads it back.
    auto again = provider(file);
    ZTEST_LOAD(*again, "v", loaded);
    QCOMPARE(loaded.toString(), value.toString());
    // The variable still holds the value loaded before, so the check also shows that a missing row
    // overwrites it with an invalid QVariant.
    ZTEST_LOAD(*again, "never-stored", loaded);
    QVERIFY(!loaded.isValid());
}

void tst_DbPersistenceSqlite::rowsPerSystemIdAndUpdateInPlace()
{
    SwallowLog quiet(ConnectionLines);
    const QString file = m_dir->filePath("p.sqlite");
    auto p = provider(file);
    p->storeParameter("flow", 1.0);
    // No event loop pass lies between the two stores, so 1.0 is still waiting when the id changes.
    // The checks below hold only if the id is taken when a value is stored and is part of its key:
    // 1.0 stays with sys-a and 2.0 goes to sys-b.
    m_systemId.id = QStringLiteral("sys-b");
    p->storeParameter("flow", 2.0);
    QVariant loaded;
    ZTEST_LOAD(*p, "flow", loaded);
    QCOMPARE(loaded, QVariant(2.0));
    m_systemId.id = QStringLiteral("sys-a");
    ZTEST_LOAD(*p, "flow", loaded);
    QCOMPARE(loaded, QVariant(1.0));
    // Taken after the loads above, when both first writes are done, so the difference below covers
    // the third store alone.
    const quint64 writesBefore = p->writeCount();
    p->storeParameter("flow", 3.0); // the row exists: one UPDATE, no INSERT
    ZTEST_LOAD(*p, "flow", loaded);
    QCOMPARE(loaded, QVariant(3.0));
    QCOMPARE(p->writeCount() - writesBefore, quint64(1));

    QSqlQuery query(peek(file));
    QVERIFY(query.exec("SELECT systemid, data FROM parameters WHERE name = 'flow' "
                       "ORDER BY systemid"));
    QStringList rows;
    while (query.next())
        rows << query.value(0).toString() + "=" + query.value(1).toString();
    // A whole double is written without a fraction, so 3.0 is stored as 3. The row of sys-b keeps
    // its 2, which shows that the UPDATE is limited to one system.
    QCOMPARE(rows, QStringList({ R"(sys-a={"raw":3})", R"(sys-b={"raw":2})" }));
}

void tst_DbPersistenceSqlite::unreadableStoredData_data()
{
    QTest::addColumn<QString>("data");
    QTest::newRow("not json") << "raw:1";
    // Valid JSON with a "raw" key inside, but the top level is an array and not an object.
    QTest::newRow("array") << R"([{"raw":1}])";
    QTest::newRow("no raw") << R"({"value":1})";
    QTest::newRow("empty") << "";
}

// Stored text that holds no usable value has to load as an invalid QVariant, the same answer as
// for a row that does not exist.
void tst_DbPersistenceSqlite::unreadableStoredData()
{
    QFETCH(QString, data);
    SwallowLog quiet(ConnectionLines);
    const QString file = m_dir->filePath("p.sqlite");
    auto p = provider(file);
    QVariant loaded;
    ZTEST_LOAD(*p, "x", loaded); // opens and creates the table
    QSqlQuery query(peek(file));
    // Values are given by position, so this relies on the table having exactly the columns
    // systemid, name and data in that order.
    QVERIFY(query.prepare("INSERT INTO parameters VALUES ('sys-a', 'x', ?)"));
    query.addBindValue(data);
    QVERIFY(query.exec());
    ZTEST_LOAD(*p, "x", loaded);
    QVERIFY(!loaded.isValid());
}

void tst_DbPersistenceSqlite::existingTableIsKept()
{
    SwallowLog quiet(ConnectionLines);
    const QString file = m_dir->filePath("p.sqlite");
    {
        QSqlQuery query(peek(file));
        // The additional column marks the table. Its default shows up in the new row only if the
        // provider neither recreated the table nor inserted by position, since three values do not
        // fit four columns.
        QVERIFY(query.exec("CREATE TABLE parameters (systemid TEXT, name TEXT, data TEXT, "
                           "note TEXT DEFAULT 'mine')"));
    }
    auto p = provider(file);
    p->storeParameter("a", 5);
    QVariant loaded;
    ZTEST_LOAD(*p, "a", loaded);
    QCOMPARE(loaded, QVariant(5));
    QSqlQuery query(peek(file));
    QVERIFY(query.exec("SELECT note FROM parameters"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("mine"));
}

void tst_DbPersistenceSqlite::createTablesOnExistingTableWarns()
{
    SwallowLog quiet(ConnectionLines);
    auto p = provider(m_dir->filePath("p.sqlite"));
    QVariant loaded;
    // Opens the store and creates the table, so that the explicit createTables below finds it in
    // place and fails.
    ZTEST_LOAD(*p, "x", loaded);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[dbpersistenceprovider initialization failed "
                                            "\"table parameters already exists\""));
    p->createTables();
    // The job ends before the next one starts; its outcome is logged on this thread.
    QFuture<QVariant> sync = p->loadParameter("x");
    QTRY_VERIFY_WITH_TIMEOUT(sync.isFinished(), 30000);
    // Delivers the outcome still queued for this thread. Without it the function could end before
    // the warning is logged, and an announced message that never comes is a failure.
    QCoreApplication::processEvents();
}

void tst_DbPersistenceSqlite::storesAreCoalescedAndBatched()
{
    SwallowLog quiet(ConnectionLines);
    auto p = provider(m_dir->filePath("p.sqlite"));
    // Nothing opens before the next event-loop pass: every store below waits in one map.
    for (int i = 1; i <= 1000; ++i) {
        p->storeParameter("same", i);
        // i % 100 gives the names n0 to n99, each stored ten times. The last value for n0 is 1000,
        // the last for n1 is 901.
        p->storeParameter(QStringLiteral("n%1").arg(i % 100), i);
    }
    // Counts distinct names and not stores: 2000 calls leave 100 numbered names plus "same".
    QCOMPARE(p->pendingCount(), 101);
    QVariant loaded;
    ZTEST_LOAD(*p, "same", loaded);
    QCOMPARE(loaded, QVariant(1000));
    ZTEST_LOAD(*p, "n0", loaded);
    QCOMPARE(loaded, QVariant(1000));
    // First writes: UPDATE + INSERT per row, 101 rows.
    QCOMPARE(p->writeCount(), quint64(202));
    QCOMPARE(p->pendingCount(), 0);
}

void tst_DbPersistenceSqlite::refusedRowIsDroppedAlone()
{
    SwallowLog quiet(ConnectionLines);
    const QString file = m_dir->filePath("p.sqlite");
    auto p = provider(file);
    QVariant loaded;
    // Makes the provider create the table, which must exist before a trigger can be put on it.
    ZTEST_LOAD(*p, "x", loaded);
    {
        QSqlQuery query(peek(file));
        // ABORT undoes only the refused statement and leaves the surrounding transaction open, so
        // the other rows of the batch can still be committed. The trigger watches inserts, which
        // is where a name without a row ends up after its UPDATE matched nothing.
        QVERIFY(query.exec("CREATE TRIGGER refuse BEFORE INSERT ON parameters "
                           "WHEN NEW.name = 'bad' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[dbpersistenceprovider\\] Dropped the value of "
                                            "parameter bad for system sys-a : refused"));
    p->storeParameter("good1", 1);
    p->storeParameter("bad", 2);
    p->storeParameter("good2", 3);
    ZTEST_LOAD(*p, "good1", loaded);
    QCOMPARE(loaded, QVariant(1));
    ZTEST_LOAD(*p, "good2", loaded);
    QCOMPARE(loaded, QVariant(3));
    ZTEST_LOAD(*p, "bad", loaded);
    QVERIFY(!loaded.isValid());
    // A refused row is given up rather than retried, unlike values that wait because the whole
    // store is unavailable.
    QCOMPARE(p->pendingCount(), 0);
}

void tst_DbPersistenceSqlite::valuesWaitForAMissingDatabase()
{
    SwallowLog quiet(ConnectionLines);
    // SQLite creates a missing file but not a missing folder, so opening fails until the folder is
    // made further down.
    const QString folder = m_dir->filePath("later");
    auto p = provider(folder + "/p.sqlite");
    // Announced once for the whole outage. The second failed attempt below must stay silent,
    // because a repeated warning would fail the test.
    QTest::ignoreMessage(QtWarningMsg,
                         "[dbpersistenceprovider] The store cannot take 2 persisted values now "
                         "(database not open); they wait and are written once it can");
    p->storeParameter("a", 1);
    p->storeParameter("b", 2);
    QVariant loaded;
    ZTEST_LOAD(*p, "a", loaded);
    // While the store is down a load gives an invalid value, although a value for this name is
    // waiting to be written.
    QVERIFY(!loaded.isValid());
    QVERIFY(p->retrying());
    QCOMPARE(p->pendingCount(), 2);
    QTRY_VERIFY(quiet.swallowed() > 0);
    QVERIFY(!p->db()->connected());

    // A newer value stored during the outage wins over the one waiting.
    p->storeParameter("a", 10);
    QFuture<QVariant> stillDown = p->loadParameter("b");
    QTRY_VERIFY_WITH_TIMEOUT(stillDown.isFinished(), 30000);
    QVERIFY(!stillDown.result().isValid());
    // Still two: the 10 replaced the waiting 1 under the same name instead of joining it.
    QCOMPARE(p->pendingCount(), 2);

    // Removes the cause of the failure. The next load then opens the store, and the waiting values
    // are written before it is answered.
    QVERIFY(QDir().mkpath(folder));
    ZTEST_LOAD(*p, "a", loaded);
    QCOMPARE(loaded, QVariant(10));
    ZTEST_LOAD(*p, "b", loaded);
    QCOMPARE(loaded, QVariant(2));
    QCOMPARE(p->pendingCount(), 0);
    QTRY_VERIFY(p->db()->connected());
}

// Destroying a provider whose store cannot be opened must end promptly, report what waits and put
// it in a file of its own.
void tst_DbPersistenceSqlite::destroyedWhileTheDatabaseIsMissing()
{
    SwallowLog quiet(ConnectionLines);
    const auto waits = [](int count) {
        return QRegularExpression(QStringLiteral("^\\[dbpersistenceprovider\\] The store cannot "
                                                 "take %1 persisted values now \\(database not "
                                                 "open\\)")
                                          .arg(count));
    };
    const auto kept = [](int count) {
        return QRegularExpression(QStringLiteral("^\\[dbpersistenceprovider\\] %1 persisted "
                                                 "values could not be written to the store; they "
                                                 "are kept in .*/config/.*persistence-pending-"
                                                 "[0-9a-f]{12}\\.json")
                                          .arg(count));
    };
    {
        // Never opened: no reconnect was ever requested.
        QTest::ignoreMessage(QtWarningMsg, waits(1));
        QTest::ignoreMessage(QtWarningMsg, kept(1));
        // Has neither a driver type nor a file name, and no event loop pass follows the store, so
        // the destructor is the first to deal with the value.
        DBPersistenceProvider neverOpened(nullptr, &m_systemId);
        neverOpened.storeParameter("a", 1);
    }
    {
        QTest::ignoreMessage(QtWarningMsg, waits(2));
        QTest::ignoreMessage(QtWarningMsg, kept(2));
        auto p = provider(m_dir->filePath("missing/p.sqlite"));
        p->storeParameter("a", 1);
        QCoreApplication::processEvents(); // the first open is requested and fails
        // Joins the value left over from the failed open, so the warnings count two.
        p->storeParameter("b", 2);
    }
    // Both gone without hanging; nothing was written where the store should be.
    QVERIFY(!QFileInfo::exists(m_dir->filePath("missing")));
}

void tst_DbPersistenceSqlite::valuesWaitWhileTheDiskRefuses_data()
{
    QTest::addColumn<bool>("locked");
    QTest::newRow("disk full") << false;
    QTest::newRow("locked by another writer") << true;
}

// The store refuses a changed setpoint for a cause that passes: the value waits (nothing on
// disk changes, the file stays whole), the retry timer runs, and once the cause is gone the next
// tick writes it.
void tst_DbPersistenceSqlite::valuesWaitWhileTheDiskRefuses()
{
    QFETCH(bool, locked);
    SwallowLog quiet(ConnectionLines);
    ztest::SmallDisk disk(512 * 1024);
    QVERIFY2(disk.isValid(), qPrintable(disk.errorString()));
    const QString file = disk.filePath("p.sqlite");
    auto p = provider(file);
    // Makes SQLite report a lock at once instead of waiting for it to clear. Connection options
    // apply when the connection is opened, so this comes before the first store and load.
    p->db()->setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
    p->storeParameter("ReactorSetpoint", 70.0);
    QVariant loaded;
    ZTEST_LOAD(*p, "ReactorSetpoint", loaded);
    QCOMPARE(loaded, QVariant(70.0));
    QVERIFY(!p->retrying());

    // Opened only now, when the provider has created the file. This connection also holds the
    // exclusive lock in the second data row.
    QSqlQuery writer(peek(file));
    QVERIFY(locked ? writer.exec("BEGIN EXCLUSIVE") : disk.fill());
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[dbpersistenceprovider\\] The store cannot take 1 "
                                            "persisted values now \\(.+\\); they wait and are "
                                            "written once it can$"));
    p->storeParameter("ReactorSetpoint", 85.0);
    QTRY_VERIFY(p->retrying());
    QCOMPARE(p->pendingCount(), 1);
    {
        // peek returns the connection that holds the lock, which is the one still able to read
        // during BEGIN EXCLUSIVE. The scope ends the read before the COMMIT below, since an
        // unfinished SELECT would keep a shared lock and block the provider's write.
        QSqlQuery query(peek(file));
        QVERIFY(query.exec("SELECT data FROM parameters WHERE name = 'ReactorSetpoint'"));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral(R"({"raw":70})"));
    }

    // A tick while the cause lasts changes nothing and warns no more.
    QTimer *retry = p->findChild<QTimer *>("retryTimer");
    QVERIFY(retry);
    // Emits the signal directly, so the test does not have to wait for the timer's interval.
    QVERIFY(QMetaObject::invokeMethod(retry, "timeout"));
    // Used here only to wait until the attempt is over. The result is not checked, as the store
    // may be unreadable while it is locked.
    ZTEST_LOAD(*p, "ReactorSetpoint", loaded);
    QCOMPARE(p->pendingCount(), 1);
    QVERIFY(p->retrying());

    QVERIFY(locked ? writer.exec("COMMIT") : disk.free());
    QVERIFY(QMetaObject::invokeMethod(retry, "timeout"));
    QTRY_COMPARE(p->pendingCount(), 0);
    QTRY_VERIFY(!p->retrying());
    ZTEST_LOAD(*p, "ReactorSetpoint", loaded);
    QCOMPARE(loaded, QVariant(85.0));
    QSqlQuery check(peek(file));
    // SQLite answers with the single row "ok" when it finds no damage.
    QVERIFY(check.exec("PRAGMA integrity_check"));
    QVERIFY(check.next());
    QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
}

void tst_DbPersistenceSqlite::valuesWaitingAtExitAreWrittenAtTheNextStart_data()
{
    QTest::addColumn<bool>("freedBeforeExit");
    QTest::newRow("space back before exit") << true;
    QTest::newRow("still full at exit") << false;
}

// At exit what waits gets one more try; what the store still refuses then is kept beside the
// program log, and the next provider on the same store writes it without any new store.
void tst_DbPersistenceSqlite::valuesWaitingAtExitAreWrittenAtTheNextStart()
{
    QFETCH(bool, freedBeforeExit);
    SwallowLog quiet(ConnectionLines);
    ztest::SmallDisk disk(512 * 1024);
    QVERIFY2(disk.isValid(), qPrintable(disk.errorString()));
    const QString file = disk.filePath("p.sqlite");
    {
        auto p = provider(file);
        p->storeParameter("ReactorSetpoint", 70.0);
        QVariant loaded;
        ZTEST_LOAD(*p, "ReactorSetpoint", loaded);
        QVERIFY(disk.fill());
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^\\[dbpersistenceprovider\\] The store cannot "
                                                "take [12] persisted values now"));
        // The first flush may take the first value alone: the line counts one or both.
        p->storeParameter("ReactorSetpoint", 85.0);
        p->storeParameter("Stirrer", 300);
        // The failed write must have happened before space is freed. Otherwise the values could be
        // written at the first try and the announced warning would never come.
        QTRY_VERIFY(p->retrying());
        // Decides what the destructor meets at the end of this scope: with space back it writes
        // both values, on a full disk it has to keep them in a file. That warning is announced
        // here because the destructor logs it.
        if (freedBeforeExit)
            QVERIFY(disk.free());
        else
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^\\[dbpersistenceprovider\\] 2 persisted "
                                                    "values could not be written to the store; "
                                                    "they are kept in "));
    }
    const QStringList kept =
            QDir(zel::File::appConfigPath()).entryList({ "persistence-pending-*" }, QDir::Files);
    // No file may be left when the last try succeeded; otherwise one file holds both values.
    QCOMPARE(kept.size(), freedBeforeExit ? 0 : 1);
    // In the first data row the space is already free, so free has to succeed a second time as
    // well.
    QVERIFY(disk.free());

    // Nothing is stored through this provider, so 85 and 300 can come only from the last try at
    // exit or from the kept file.
    auto again = provider(file);
    QVariant loaded;
    ZTEST_LOAD(*again, "ReactorSetpoint", loaded);
    QCOMPARE(loaded, QVariant(85.0));
    ZTEST_LOAD(*again, "Stirrer", loaded);
    QCOMPARE(loaded, QVariant(300));
    // The kept file is removed once its values are in the store, so a later start cannot write
    // them again over newer ones.
    QVERIFY(QDir(zel::File::appConfigPath()).entryList({ "persistence-pending-*" }).isEmpty());
}

void tst_DbPersistenceSqlite::brokenStoreIsKeptAsideAndReplaced_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("keptAside");
    QTest::newRow("random bytes") << "random" << true;
    QTest::newRow("half a database") << "half" << true;
    // SQLite treats an empty file as a new, empty database, so there is nothing to keep aside and
    // no warning is announced.
    QTest::newRow("0 bytes") << "empty" << false;
}

// A store that is no database, or half of one, is kept aside with its bytes; a new store takes
// its place, the window hears which values come from the project, and new values are kept.
void tst_DbPersistenceSqlite::brokenStoreIsKeptAsideAndReplaced()
{
    QFETCH(QString, damage);
    QFETCH(bool, keptAside);
    SwallowLog quiet(ConnectionLines);
    const QString file = m_dir->filePath("persistent_data.sqlite");
    {
        auto p = provider(file);
        // 400 values of 100 characters take more than 40000 bytes, which makes the file long
        // enough for the size check below.
        for (int i = 0; i < 400; ++i)
            p->storeParameter(QStringLiteral("Filler%1").arg(i), QString(100, QLatin1Char('x')));
        p->storeParameter("ReactorSetpoint", 70.0);
        QVariant loaded;
        ZTEST_LOAD(*p, "ReactorSetpoint", loaded);
        QCOMPARE(loaded, QVariant(70.0));
    }
    QByteArray bytes;
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // More than 32768 bytes, so cutting the file in half still leaves over 16384: the start of
        // a real database with its later pages gone.
        QVERIFY(f.size() > 8 * 4096);
        if (damage == "random") {
            bytes.resize(f.size());
            for (qsizetype i = 0; i < bytes.size(); ++i)
                bytes[i] = char(QRandomGenerator::global()->bounded(256));
            QVERIFY(f.write(bytes) == bytes.size());
        } else {
            QVERIFY(f.resize(damage == "half" ? f.size() / 2 : 0));
            QVERIFY(f.seek(0));
            // Read back after the cut, because the copy kept aside is compared with the damaged
            // bytes and not with the original ones.
            bytes = f.readAll();
        }
    }
    if (keptAside) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^\\[dbpersistenceprovider\\] The store .*"
                                                "persistent_data.sqlite could not be read \\(.+\\); "
                                                "it is kept as .*persistent_data.sqlite.unreadable-"
                                                "\\d{8}T\\d{9}Z and a new store is started. "
                                                "Persisted values come from the project until they "
                                                "are stored again.$"));
        QTest::ignoreMessage(QtWarningMsg,
                             "[dbpersistenceprovider] ReactorSetpoint has no persisted value in "
                             "the new store: the project's value is used");
    }
    auto p = provider(file);
    QVariant loaded;
    // The first load opens the store and so triggers the replacement. It gives an invalid value
    // for all three kinds of damage, including the empty file.
    ZTEST_LOAD(*p, "ReactorSetpoint", loaded);
    QVERIFY(!loaded.isValid());
    const QStringList aside = QDir(m_dir->path()).entryList({ "*.unreadable-*" }, QDir::Files);
    QCOMPARE(aside.size(), keptAside ? 1 : 0);
    if (keptAside) {
        QFile copy(m_dir->filePath(aside.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The copy must be identical, byte for byte, so that whatever can be recovered from it is
        // not lost.
        QCOMPARE(copy.readAll(), bytes);
    }
    p->storeParameter("ReactorSetpoint", 85.0);
    ZTEST_LOAD(*p, "ReactorSetpoint", loaded);
    QCOMPARE(loaded, QVariant(85.0));
    QCOMPARE(p->pendingCount(), 0);
    QSqlQuery check(peek(file));
    QVERIFY(check.exec("PRAGMA integrity_check"));
    QVERIFY(check.next());
    QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
}

void tst_DbPersistenceSqlite::jsonThroughTheFactories()
{
    SwallowLog quiet(ConnectionLines);
    zel::ObjectFactoryRegistry factories;
    // The system id is not part of the JSON, so the factory has to hand the provider to a new
    // object when it is made.
    factories.registerDefaultFactory<zel::PersistenceProvider, zel::SystemIdProvider *>(
            &m_systemId);
    const QString file = m_dir->filePath("p.sqlite");
    auto original = provider(file);
    original->db()->setUser("u");
    QJsonObject json;
    {
        zel::JsonContext context(&factories);
        json = context.toJson(original.get()).toObject();
    }
    QCOMPARE(json.value("@type").toString(), QStringLiteral("DBPersistenceProvider"));
    // keys() returns sorted names, so the list can be compared directly. Equality also shows that
    // nothing else is written.
    QCOMPARE(json.keys(), QStringList({ "@type", "db" }));
    const QJsonObject db = json.value("db").toObject();
    QCOMPARE(db.value("type").toString(), QStringLiteral("QSQLITE"));
    QCOMPARE(db.value("database").toString(), file);
    QCOMPARE(db.value("user").toString(), QStringLiteral("u"));

    // A second context is used for reading, so nothing can carry over from the one that wrote the
    // JSON.
    zel::JsonContext context(&factories);
    // Made without a parent, so the unique_ptr is the only owner; the cast below merely gives a
    // typed view of the same object.
    std::unique_ptr<QObject> made(context.constructFromJson(QString(), json, nullptr));
    auto *copy = qobject_cast<DBPersistenceProvider *>(made.get());
    QVERIFY(copy);
    QCOMPARE(copy->systemIdProvider(), &m_systemId);
    QCOMPARE(copy->db()->type(), QStringLiteral("QSQLITE"));
    QCOMPARE(copy->db()->databaseName(), file);
    // Shows that the rebuilt provider can open the file and write to it, and does not just carry
    // equal settings.
    copy->storeParameter("j", 4);
    QVariant loaded;
    ZTEST_LOAD(*copy, "j", loaded);
    QCOMPARE(loaded, QVariant(4));
}

// Creates a QCoreApplication without a GUI, which is enough for the event loop that the provider's
// jobs and the QTRY macros depend on.
QTEST_GUILESS_MAIN(tst_DbPersistenceSqlite)
#include "tst_dbpersistence_sqlite.moc"

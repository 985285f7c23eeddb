/*
 * Runs zel::DbConnection against SQLite files in a temporary folder and checks when it opens, what
 * it hands to the driver, how it queues jobs and what it leaves behind when destroyed. The
 * connection's settings belong to the GUI thread, while opens and jobs run on a thread named
 * "dbconnection"; a job goes in through runOnDb and comes back as a QFuture. The first open waits
 * for the test to process events or call reconnect(), so expected messages and an OpenLog are put
 * in place before that. OpenLog collects the opens on the connection's thread, and drain() waits
 * for queued work before they are counted. Expected log lines are announced with
 * QTest::ignoreMessage, and any other warning fails the test.
 */
#include "dbtestsupport.h"
#include "zel/core/param/contextgroup.h"
#include "zel/crypto/scrambler.h"
#include "zel/drivers/db/dbconnection.h"
#include "zel/platform/descriptors.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/utils/confirmedfolders.h"
#include "zel/utils/file.h"

#include <QDir>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest/QtTest>

#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <memory>

using zel::DbConnection;

namespace {

QString threadName()
{
    // Linux thread names hold at most 15 characters and a terminating null, so 16 bytes take any
    // of them. "dbconnection" has 12 characters and comes back uncut.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return QString::fromUtf8(name);
}

// What the driver was given at each successful open, recorded on the connection's thread.
struct OpenLog
{
    // Holds plain copies of the settings instead of the QSqlDatabase. A kept handle would count as
    // a use of the SQL connection, and Qt warns when a connection still in use is removed.
    struct Open
    {
        QString database;
        QString host;
        int port = 0;
        QString password;
        bool onGuiThread = false;
    };

    explicit OpenLog(DbConnection &connection)
    {
        // The direct connection makes the receiver run on the thread that emits initialize. Queued
        // delivery would run it on the GUI thread, and onGuiThread would then be true whichever
        // thread had opened the database.
        QObject::connect(
            &connection, &DbConnection::initialize, &connection,
            [this](QSqlDatabase db) {
                QMutexLocker lock(&mutex);
                // The values initialise Open by position, so their order has to follow its fields:
                // database, host, port, password, onGuiThread.
                opens.append(
                    { db.databaseName(), db.hostName(), db.port(), db.password(),
                      QThread::currentThread() == QCoreApplication::instance()->thread() });
            },
            Qt::DirectConnection);
    }
    // Returns a copy taken under the lock, so a test can walk the list while the connection's
    // thread appends to it. Callers check count() before first() or last(), which need a list that
    // is not empty.
    QList<Open> all()
    {
        QMutexLocker lock(&mutex);
        return opens;
    }
    int count() { return int(all().size()); }

    QMutex mutex;
    QList<Open> opens;
};

// The process's threads named as a connection's thread.
int connectionThreads()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    // Each entry is the id of one thread, and its comm file holds the thread's name with a
    // newline, hence trimmed(). A thread may end between the listing and the open; its file then
    // fails to open and the thread is not counted.
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "dbconnection")
            ++count;
    }
    return count;
}

// The connection's retry of its thread's start, when one is due.
QTimer *startRetry(DbConnection &connection)
{
    // The retry has no accessor, so it is recognised as an active single-shot timer that is a
    // direct child of the connection. A timer that has fired and was not started again is
    // inactive, which makes the result null.
    for (QTimer *timer : connection.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (timer->isActive() && timer->isSingleShot())
            return timer;
    }
    return nullptr;
}

// Waits until every job and reopen submitted so far has run.
void drain(DbConnection &connection)
{
    // Jobs run in the order they were submitted, so once this empty one has finished, those before
    // it have too. When the wait times out, DBTEST_WAIT returns from this function only; the
    // calling test is marked failed but goes on.
    QFuture<void> done = connection.runOnDb([](QSqlDatabase) {});
    DBTEST_WAIT(done);
}

// A pattern for ignoreMessage, with the brackets escaped and the connection's number left open. An
// announced message that never comes fails the test, so each use demands one open. One open too
// many is just another info line and passes, which is why tests also compare OpenLog::count().
const char *const ConnectedLine = "\\[db\\] Connected: \"\\d+\"";

} // namespace

// Qt Test runs the slots in the order they are declared and calls init() before each data row. A
// slot ending in _data supplies the rows for the test of the same name.
class tst_DbConnectionSqlite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // First: counts the connections made in this process.
    void firstConnectionsAreNamedOneAndTwo();
    void roundTrip();
    void nothingOpensBeforeTheFirstReconnect_data();
    void nothingOpensBeforeTheFirstReconnect();
    void settingsOfOnePassReopenOnce();
    void propertyWrites_data();
    void propertyWrites();
    void jobsRunInSubmissionOrder();
    void failedOpens_data();
    void failedOpens();
    void passwordGivenToTheDriver_data();
    void passwordGivenToTheDriver();
    void databaseTextWithPassword_data();
    void databaseTextWithPassword();
    void json();
    void madeByTheObjectFactory();
    void destroyedBeforeTheFirstReconnect();
    void destroyedWithJobsQueued();
    void threadWaitsWhileDescriptorsRunShort();
    void destroyedWhileDescriptorsRanShort();
    void projectFilesOutsideTheDocuments_data();
    void projectFilesOutsideTheDocuments();
    void confirmingTheFolderOpensTheFile();
    void settingsChangedWhileAJobRuns();
    void callsOffTheConnectionThreadStopTheProgram();
    // Has to be a slot so that the child process can pick it by name on its command line. In a
    // normal run it skips itself.
    void offThreadChild();

private:
    QString dbFile(const QString &name) const { return m_dir.filePath(name); }
    // A connection to an SQLite file in the test's folder; its first reconnect is due on the
    // next pass.
    std::unique_ptr<DbConnection> sqliteConnection(const QString &file);

    // One folder serves the whole run, so a file made by one test is still there for the next.
    // Tests that check that a file was not created therefore use a name of their own, such as
    // "never.db" or "short.db".
    QTemporaryDir m_dir;
};

void tst_DbConnectionSqlite::initTestCase()
{
    // A skip in initTestCase skips the whole class. Without the driver, the opens would end in
    // "Driver not loaded" warnings and the tests would fail for a reason that has nothing to do
    // with the connection.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        QSKIP("Qt's SQLite driver is absent (Debian package libqt6sql6-sqlite)");
    QVERIFY(m_dir.isValid());
}

void tst_DbConnectionSqlite::init()
{
    // Qt Test forgets these patterns after each test function, so the call belongs here and not in
    // initTestCase. A warning matched by ignoreMessage does not count as a failure.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

std::unique_ptr<DbConnection> tst_DbConnectionSqlite::sqliteConnection(const QString &file)
{
    auto connection = std::make_unique<DbConnection>(nullptr, nullptr);
    // A new connection has the type QODBC, so the type must be set before the file name can mean
    // an SQLite file.
    connection->setType(QStringLiteral("QSQLITE"));
    connection->setDatabase(dbFile(file));
    return connection;
}

void tst_DbConnectionSqlite::firstConnectionsAreNamedOneAndTwo()
{
    // The numbers are given at construction and nothing is opened here. A test that makes a
    // connection and is moved before this one would shift the numbers; run alone by name, this
    // test still passes.
    DbConnection first(nullptr, nullptr);
    DbConnection second(nullptr, nullptr);
    QCOMPARE(first.connectionName(), QStringLiteral("1"));
    QCOMPARE(second.connectionName(), QStringLiteral("2"));
    DbConnection third(nullptr, nullptr);
    QCOMPARE(third.connectionName(), QStringLiteral("3"));
}

void tst_DbConnectionSqlite::roundTrip()
{
    DbConnection connection(nullptr, nullptr);
    QCOMPARE(connection.type(), QStringLiteral("QODBC"));
    QVERIFY(!connection.connected());
    OpenLog opens(connection);
    // The spy is in place before any setting is written, so the count of 1 below covers the
    // connection's whole life: a single change from not connected to connected.
    QSignalSpy connectedSpy(&connection, &DbConnection::connectedChanged);
    connection.setType(QStringLiteral("QSQLITE"));
    connection.setDatabase(dbFile(QStringLiteral("roundtrip.db")));
    QTest::ignoreMessage(
        QtInfoMsg,
        qPrintable(QStringLiteral("[db] Connected: \"%1\"").arg(connection.connectionName())));

    // Both jobs are submitted before the event loop has run, so they wait for the first open.
    // Waiting for the second future is enough, because the jobs finish in order and the row is
    // then ready as well.
    QFuture<QVariantList> row = connection.runOnDb(dbtest::roundTrip);
    QFuture<QString> name = connection.runOnDb([](QSqlDatabase) { return threadName(); });
    DBTEST_WAIT(name);
    QCOMPARE(row.result(), dbtest::expectedRoundTripRow());
    QCOMPARE(name.result(), QStringLiteral("dbconnection"));
    // The GUI thread learns of the open through its event loop, which may be after the jobs have
    // finished, so the state is polled and not compared at once.
    QTRY_VERIFY(connection.connected());
    QCOMPARE(connectedSpy.count(), 1);
    QCOMPARE(opens.count(), 1);
    QVERIFY(!opens.all().first().onGuiThread);
}

void tst_DbConnectionSqlite::nothingOpensBeforeTheFirstReconnect_data()
{
    // Both ways to the first open are tried: false calls reconnect() after the settings, true
    // leaves the open to the pass that follows a setting change.
    QTest::addColumn<bool>("bySetting");
    QTest::newRow("reconnect slot") << false;
    QTest::newRow("first setting change") << true;
}

void tst_DbConnectionSqlite::nothingOpensBeforeTheFirstReconnect()
{
    QFETCH(bool, bySetting);
    DbConnection connection(nullptr, nullptr);
    OpenLog opens(connection);
    // No setting has been written yet. The job has to wait for the first open; run at once, it
    // would return false with a closed database.
    QFuture<bool> job = connection.runOnDb([](QSqlDatabase db) { return db.isOpen(); });
    QCoreApplication::processEvents();
    // The pool's only thread waits in the first job: nothing can have run.
    QVERIFY(!job.isFinished());
    QCOMPARE(opens.count(), 0);

    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(ConnectedLine));
    if (bySetting) {
        connection.setType(QStringLiteral("QSQLITE"));
        connection.setDatabase(dbFile(QStringLiteral("first.db")));
        // The reopen comes one event-loop pass later.
        QVERIFY(!job.isFinished());
    } else {
        // Settings written before the first reconnect still open only once.
        connection.setType(QStringLiteral("QSQLITE"));
        connection.setDatabase(dbFile(QStringLiteral("first.db")));
        // The settings above have already scheduled a reopen for the next pass, and this call
        // comes before it. The count of 1 at the end shows that the two together open once.
        connection.reconnect();
    }
    DBTEST_WAIT(job);
    QVERIFY(job.result());
    // Any further open queued behind the job gets its turn before the count is read. Without the
    // drain, a second open could come too late to be noticed.
    drain(connection);
    QCOMPARE(opens.count(), 1);
    QCOMPARE(opens.all().first().database, dbFile(QStringLiteral("first.db")));
}

void tst_DbConnectionSqlite::settingsOfOnePassReopenOnce()
{
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(ConnectedLine));
    // The first open is due on the next event-loop pass, so the OpenLog attached on the following
    // line is in time to record it.
    auto connection = sqliteConnection(QStringLiteral("onepass.db"));
    OpenLog opens(*connection);
    drain(*connection);
    QCOMPARE(opens.count(), 1);

    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(ConnectedLine));
    // Host and port change without an event-loop pass in between. A reopen per setting would bring
    // the count to 3; one reopen for the pass brings it to 2.
    connection->setHost(QStringLiteral("db.example"));
    connection->setPort(5433);
    QTRY_COMPARE(opens.count(), 2);
    // QTRY_COMPARE stops as soon as the count reaches 2. The drain gives a third open time to
    // appear before the count is compared again.
    drain(*connection);
    QCOMPARE(opens.count(), 2);
    QCOMPARE(opens.all().last().host, QStringLiteral("db.example"));
    QCOMPARE(opens.all().last().port, 5433);
}

void tst_DbConnectionSqlite::propertyWrites_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    // Each value differs from what the connection holds when it is written, since writing the
    // current value sends no signal. The password is scrambled because a plain one would log a
    // warning, and a warning fails the test.
    QTest::newRow("type") << QByteArray("type") << QVariant(QStringLiteral("QSQLITE"));
    QTest::newRow("database") << QByteArray("database") << QVariant(QStringLiteral("other.db"));
    QTest::newRow("user") << QByteArray("user") << QVariant(QStringLiteral("operator"));
    QTest::newRow("password") << QByteArray("password")
                              << QVariant(zel::Scrambler::scramble(QStringLiteral("pw")));
    QTest::newRow("connectOptions")
        << QByteArray("connectOptions") << QVariant(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10"));
    QTest::newRow("port") << QByteArray("port") << QVariant(7);
    QTest::newRow("host") << QByteArray("host") << QVariant(QStringLiteral("localhost"));
}

void tst_DbConnectionSqlite::propertyWrites()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    DbConnection connection(nullptr, nullptr);
    OpenLog opens(connection);
    // The property under test is left out of the preparation. Set beforehand, it would already
    // hold the value, and the first write would count as no change.
    if (property != "type")
        connection.setType(QStringLiteral("QSQLITE"));
    if (property == "database")
        value = dbFile(value.toString());
    else
        connection.setDatabase(dbFile(QStringLiteral("writes.db")));
    // indexOfProperty gives -1 for an unknown name and property(-1) an invalid object, so the
    // isValid() check catches a misspelt or renamed property before its notify signal is used.
    const QMetaProperty meta = connection.metaObject()->property(
        connection.metaObject()->indexOfProperty(property.constData()));
    QVERIFY(meta.isValid());
    QSignalSpy changed(&connection, meta.notifySignal());

    // Written through the meta-object, twice in one pass: one Changed signal, one open.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(ConnectedLine));
    QVERIFY(connection.setProperty(property.constData(), value));
    QVERIFY(connection.setProperty(property.constData(), value));
    QCOMPARE(connection.property(property.constData()), value);
    QCOMPARE(changed.count(), 1);
    drain(connection);
    QCOMPARE(opens.count(), 1);

    // The current value again: no signal, no reopen.
    QVERIFY(connection.setProperty(property.constData(), value));
    // This pass lets a wrongly scheduled reopen enter the queue ahead of the drain's job, so it
    // would have run by the time the opens are counted.
    QCoreApplication::processEvents();
    drain(connection);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(opens.count(), 1);
}

void tst_DbConnectionSqlite::jobsRunInSubmissionOrder()
{
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(ConnectedLine));
    auto connection = sqliteConnection(QStringLiteral("order.db"));
    // The list needs no lock: the jobs append to it one after another on the connection's thread,
    // and the test reads it after the last has finished. Shared ownership keeps it alive for jobs
    // that still run when the test returns early.
    auto seen = std::make_shared<QList<int>>();
    QList<QFuture<int>> futures;
    for (int i = 0; i < 50; ++i) {
        futures.append(connection->runOnDb([seen, i](QSqlDatabase) {
            seen->append(i);
            return i * i;
        }));
    }
    // Waiting for the last future has to cover the other 49. Each is then checked to be finished
    // and to hold its own result, for example 49 for job 7, so results cannot have been swapped.
    DBTEST_WAIT(futures.last());
    QList<int> expected;
    for (int i = 0; i < 50; ++i) {
        expected.append(i);
        QVERIFY(futures.at(i).isFinished());
        QCOMPARE(futures.at(i).result(), i * i);
    }
    QCOMPARE(*seen, expected);
}

void tst_DbConnectionSqlite::failedOpens_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("reason");
    // These are the lines Qt itself logs on each attempt to use an unknown driver, in addition to
    // the connection's own. The row for the missing folder has none, as the driver loads and it is
    // SQLite that fails.
    QTest::addColumn<QStringList>("qtWarnings");
    QTest::newRow("unknown driver")
        << QStringLiteral("QNOSUCHDRIVER") << QStringLiteral("x.db")
        << QStringLiteral("Driver not loaded")
        << QStringList { QStringLiteral("QSqlDatabase: QNOSUCHDRIVER driver not loaded"),
                         QStringLiteral("QSqlDatabase: available drivers: .*") };
    QTest::newRow("missing folder")
        << QStringLiteral("QSQLITE") << QStringLiteral("no/such/folder/x.db")
        << QStringLiteral("unable to open database file") << QStringList();
}

void tst_DbConnectionSqlite::failedOpens()
{
    QFETCH(QString, type);
    QFETCH(QString, database);
    QFETCH(QString, reason);
    QFETCH(QStringList, qtWarnings);
    dbtest::LogCapture log;
    DbConnection connection(nullptr, nullptr);
    connection.setType(type);
    connection.setDatabase(dbFile(database));
    // Serves twice: escaped inside the pattern of the expected warnings, and as it stands as the
    // prefix that LogCapture counts.
    const QString failure = QStringLiteral("[db] Connection failure: \"%1\" Reason: \"")
                                .arg(connection.connectionName());
    // The first job's open, then the job's own two attempts.
    for (int i = 0; i < 3; ++i) {
        // Qt's lines come with each of the three attempts, so the unknown driver needs 3 x (2 + 1)
        // = 9 announced warnings and the missing folder 3.
        for (const QString &warning : std::as_const(qtWarnings))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QRegularExpression::escape(failure) + ".*"
                                                + QRegularExpression::escape(reason)));
    }
    connection.reconnect();
    QFuture<bool> job = connection.runOnDb([](QSqlDatabase db) { return db.isValid(); });
    DBTEST_WAIT(job);
    // The job runs even though no open succeeded, and is given an invalid database. A job
    // therefore has to check what it gets, and a caller waiting for its future is not left
    // hanging.
    QVERIFY(!job.result());
    QCOMPARE(log.count(failure), 3);
    QCoreApplication::processEvents();
    QVERIFY(!connection.connected());
}

void tst_DbConnectionSqlite::passwordGivenToTheDriver_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("warns");
    QTest::addColumn<bool>("scramblerWarns");
    const QString plain = QStringLiteral("s3cret-Kennwort");
    QTest::newRow("scrambled") << zel::Scrambler::scramble(plain) << plain << false << false;
    // Text that was never scrambled is not passed on as a password: the driver gets none, and the
    // connection logs a warning.
    QTest::newRow("plain text") << plain << QString() << true << false;
    // Overwriting the first four characters leaves a text that can no longer be unscrambled. The
    // scrambler and the connection each log a warning, so both flags are set.
    QTest::newRow("damaged scrambled text")
        << zel::Scrambler::scramble(plain).replace(0, 4, QStringLiteral("zzzz")) << QString()
        << true << true;
    QTest::newRow("none") << QString() << QString() << false << false;
    // An empty password that was scrambled is valid and gives an empty password without a warning,
    // the same outcome as having none stored.
    QTest::newRow("scrambled empty") << zel::Scrambler::scramble(QString()) << QString() << false
                                     << false;
}

void tst_DbConnectionSqlite::passwordGivenToTheDriver()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QFETCH(bool, warns);
    QFETCH(bool, scramblerWarns);
    dbtest::LogCapture log;
    DbConnection connection(nullptr, nullptr);
    OpenLog opens(connection);
    connection.setType(QStringLiteral("QSQLITE"));
    connection.setDatabase(dbFile(QStringLiteral("password.db")));
    connection.setPassword(stored);
    // The getter returns the text as it was stored, scrambled or not. The plain password shows up
    // at the driver, where OpenLog reads it; SQLite has no use for it, but QSqlDatabase keeps what
    // it was given.
    QCOMPARE(connection.password(), stored);
    if (warns) {
        // The scrambler names what it could not read; the connection says what it does.
        if (scramblerWarns) {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^\\[crypto\\].*")));
        }
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(QStringLiteral("[db] The stored password of connection \"%1\" is not a "
                                      "scrambled password of this installation: connecting "
                                      "without a password")
                           .arg(connection.connectionName())));
    }
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(ConnectedLine));
    connection.reconnect();
    drain(connection);
    QCOMPARE(opens.count(), 1);
    QCOMPARE(opens.all().first().password, expected);
    // Searching for a piece of the password also finds a line that quotes just part of it. In the
    // plain text row this covers the warning about the stored text.
    QCOMPARE(log.linesHolding(QStringLiteral("s3cret")), QStringList());
}

void tst_DbConnectionSqlite::databaseTextWithPassword_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("warns");
    QTest::newRow("PWD") << QStringLiteral("Driver={X};Server=h;PWD=hunter2;") << true;
    QTest::newRow("lower case, blanks") << QStringLiteral("driver={X}; pwd = hunter2") << true;
    // The semicolon inside the braces belongs to the value, so it must not end the entry. The key
    // counts wherever it stands, here at the very start.
    QTest::newRow("Password first") << QStringLiteral("Password={hun;ter2};Driver={X}") << true;
    QTest::newRow("no password") << QStringLiteral("Driver={X};Server=h;Uid=u;") << false;
    // Here the key is Server and "PWD=h" is its value. A plain search for "PWD=" would warn
    // wrongly, as a search for "password" would for the file name in the next row.
    QTest::newRow("PWD inside a value") << QStringLiteral("Driver={X};Server=PWD=h") << false;
    QTest::newRow("file name") << QStringLiteral("/var/lib/zel/passwords.db") << false;
}

void tst_DbConnectionSqlite::databaseTextWithPassword()
{
    QFETCH(QString, database);
    QFETCH(bool, warns);
    dbtest::LogCapture log;
    DbConnection connection(nullptr, nullptr);
    if (warns) {
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("[db] The database text of connection "
                                                       "\"%1\" holds a password (PWD= or "
                                                       "Password=): it bypasses the scrambled "
                                                       "password and is stored in the clear")
                                            .arg(connection.connectionName())));
    }
    // The type stays QODBC and no event-loop pass follows, so the connection is destroyed before
    // its first open. The test is about the warning given when the text is set.
    connection.setDatabase(database);
    // Once per change, not per write.
    connection.setDatabase(database);
    // "hun" begins both secrets, "hunter2" and "hun;ter2", so one search covers all rows and would
    // also find a password cut off at the semicolon.
    QCOMPARE(log.linesHolding(QStringLiteral("hun")), QStringList());
}

void tst_DbConnectionSqlite::json()
{
    DbConnection connection(nullptr, nullptr);
    connection.setObjectName(QStringLiteral("plantDb"));
    connection.setType(QStringLiteral("QSQLITE"));
    connection.setDatabase(QStringLiteral("plant.db"));
    connection.setUser(QStringLiteral("operator"));
    const QString scrambled = zel::Scrambler::scramble(QStringLiteral("pw"));
    connection.setPassword(scrambled);
    connection.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    connection.setPort(5432);
    connection.setHost(QStringLiteral("localhost"));

    zel::ObjectFactoryRegistry factories;
    zel::JsonContext context(&factories);
    const QJsonObject json = context.toJson(&connection).toObject();
    QCOMPARE(json.value(QLatin1String("@type")).toString(), QStringLiteral("zel::DbConnection"));
    QVERIFY(json.value(QLatin1String("@id")).toInt() > 0);
    QCOMPARE(json.value(QLatin1String("objectName")).toString(), QStringLiteral("plantDb"));
    QCOMPARE(json.value(QLatin1String("type")).toString(), QStringLiteral("QSQLITE"));
    QCOMPARE(json.value(QLatin1String("database")).toString(), QStringLiteral("plant.db"));
    QCOMPARE(json.value(QLatin1String("user")).toString(), QStringLiteral("operator"));
    // The password goes into the file exactly as stored. The loop further down makes sure that the
    // plain "pw" is not the value of any other key either.
    QCOMPARE(json.value(QLatin1String("password")).toString(), scrambled);
    QCOMPARE(json.value(QLatin1String("connectOptions")).toString(),
             QStringLiteral("QSQLITE_OPEN_READONLY"));
    QCOMPARE(json.value(QLatin1String("port")), QJsonValue(5432));
    QCOMPARE(json.value(QLatin1String("host")).toString(), QStringLiteral("localhost"));
    // The state and the running number belong to the process and would mean nothing in a saved
    // project, so they are not written.
    QVERIFY(!json.contains(QLatin1String("connected")));
    QVERIFY(!json.contains(QLatin1String("connectionName")));
    for (auto it = json.begin(); it != json.end(); ++it)
        QVERIFY2(it.value().toString() != QLatin1String("pw"), qPrintable(it.key()));

    // A missing key keeps the current value; a missing objectName empties the name.
    DbConnection read(nullptr, nullptr);
    // A value that differs from the 5432 in the full JSON. With the port removed from the partial
    // object, 1234 must survive the reading; "old", set as the name below, must not.
    read.setPort(1234);
    QJsonObject partial = json;
    partial.remove(QLatin1String("objectName"));
    partial.remove(QLatin1String("port"));
    read.setObjectName(QStringLiteral("old"));
    QSignalSpy typeChanged(&read, &DbConnection::typeChanged);
    zel::JsonContext reading(&factories);
    reading.fromJson(&read, partial);
    QCOMPARE(read.objectName(), QString());
    QCOMPARE(read.port(), 1234);
    QCOMPARE(read.type(), QStringLiteral("QSQLITE"));
    QCOMPARE(typeChanged.count(), 1);
    QCOMPARE(read.databaseName(), QStringLiteral("plant.db"));
    QCOMPARE(read.user(), QStringLiteral("operator"));
    QCOMPARE(read.password(), scrambled);
    QCOMPARE(read.connectOptions(), QStringLiteral("QSQLITE_OPEN_READONLY"));
    QCOMPARE(read.host(), QStringLiteral("localhost"));
}

void tst_DbConnectionSqlite::madeByTheObjectFactory()
{
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    // The factory is given the name registry, so an object made through it can be looked up by
    // type and name. The test checks both ends: the entry is there after construction and gone
    // after deletion.
    factories.registerDefaultFactory<DbConnection>(&names);
    zel::JsonContext context(&factories, &names);
    QObject owner;
    const QJsonObject json { { QStringLiteral("@type"), QStringLiteral("zel::DbConnection") },
                             { QStringLiteral("objectName"), QStringLiteral("auditDb") },
                             { QStringLiteral("type"), QStringLiteral("QSQLITE") } };
    QObject *made = context.constructFromJson(QString(), json, &owner);
    auto *connection = qobject_cast<DbConnection *>(made);
    QVERIFY(connection);
    QCOMPARE(connection->parent(), &owner);
    QCOMPARE(connection->type(), QStringLiteral("QSQLITE"));
    QCOMPARE(names.lookup(QStringLiteral("zel::DbConnection"), QStringLiteral("auditDb")),
             connection);
    // Destroyed before its first reconnect (due on the next pass): nothing opens.
    delete connection;
    QCOMPARE(names.lookup(QStringLiteral("zel::DbConnection"), QStringLiteral("auditDb")), nullptr);
}

void tst_DbConnectionSqlite::destroyedBeforeTheFirstReconnect()
{
    dbtest::LogCapture log;
    auto connection = std::make_unique<DbConnection>(nullptr, nullptr);
    connection->setType(QStringLiteral("QSQLITE"));
    connection->setDatabase(dbFile(QStringLiteral("never.db")));
    QFuture<bool> job = connection->runOnDb([](QSqlDatabase db) { return db.isValid(); });
    // The reconnect is scheduled but not yet due.
    connection.reset();
    // There is no wait before this check, so the destruction itself must have ended the job. The
    // job gets an invalid database, since the file was never opened.
    QVERIFY(job.isFinished());
    QVERIFY(!job.result());
    QCOMPARE(log.lines(), QStringList());
    QVERIFY(!QFile::exists(dbFile(QStringLiteral("never.db"))));
    // One more pass after the destruction: a reopen still scheduled for the connection would run
    // now, with nothing left to act on.
    QCoreApplication::processEvents();
}

void tst_DbConnectionSqlite::destroyedWithJobsQueued()
{
    auto connection = std::make_unique<DbConnection>(nullptr, nullptr);
    connection->setType(QStringLiteral("QSQLITE"));
    connection->setDatabase(dbFile(QStringLiteral("queued.db")));
    // Read now because it is needed after the connection is gone, to ask Qt whether the SQL
    // connection of that name still exists.
    const QString name = connection->connectionName();
    // Queued behind the first job, which waits: all of them are still queued at destruction.
    QList<QFuture<int>> futures;
    for (int i = 0; i < 20; ++i) {
        // Job i inserts one row and returns the count, so in order and with none lost it returns i
        // + 1: 1 for the first, 20 for the last. A failed statement gives -1. The query lives
        // inside the job, so nothing holds the SQL connection afterwards.
        futures.append(connection->runOnDb([i](QSqlDatabase db) {
            QSqlQuery query(db);
            if (i == 0)
                query.exec(QStringLiteral("CREATE TABLE jobs (n INTEGER)"));
            query.prepare(QStringLiteral("INSERT INTO jobs (n) VALUES (?)"));
            query.addBindValue(i);
            query.exec();
            query.exec(QStringLiteral("SELECT COUNT(*) FROM jobs"));
            return query.next() ? query.value(0).toInt() : -1;
        }));
    }
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(ConnectedLine));
    // This is the difference from destroyedBeforeTheFirstReconnect: the open has been asked for,
    // so the destruction lets it happen and runs all 20 jobs to their end with a working database.
    connection->reconnect();
    connection.reset();
    for (int i = 0; i < 20; ++i) {
        QVERIFY(futures.at(i).isFinished());
        QCOMPARE(futures.at(i).result(), i + 1);
    }
    // The SQL connection went with it, without a warning that it was still in use.
    QVERIFY(!QSqlDatabase::contains(name));
}

void tst_DbConnectionSqlite::threadWaitsWhileDescriptorsRunShort()
{
    struct rlimit original = {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &original), 0);
    // Runs on every way out, including a failed check that returns early. Otherwise the low limit
    // would stay in force for the tests that follow. Just the soft limit is lowered, and a process
    // may raise that again up to the hard one.
    const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &original); });
    // The threads of earlier cases' connections are joined, but the kernel may still list a
    // joined thread for a moment (Qt's wait returns before the thread has quite exited).
    QTRY_COMPARE(connectionThreads(), 0);
    const int threadsBefore = 0;
    struct rlimit low = original;
    // One descriptor beyond the reserve: too few for the thread and its database file.
    low.rlim_cur = rlim_t(zel::Descriptors::openCount() + zel::Descriptors::Reserve + 1);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);

    auto connection = std::make_unique<DbConnection>(nullptr, nullptr);
    connection->setObjectName(QStringLiteral("Lab"));
    // The connection has already tried to start its thread and set its error by the time it is
    // constructed, so the spy misses that change. The single signal it sees later is the one that
    // clears the error.
    QSignalSpy errors(connection.get(), &DbConnection::errorChanged);
    const QString error = QStringLiteral("Not connecting: too few free file descriptors (%1 of %2 "
                                         "free, %3 kept in reserve)")
                                  .arg(zel::Descriptors::Reserve + 1)
                                  .arg(low.rlim_cur)
                                  .arg(zel::Descriptors::Reserve);
    QCOMPARE(connection->error(), error);
    connection->setType(QStringLiteral("QSQLITE"));
    const QString file = dbFile(QStringLiteral("short.db"));
    connection->setDatabase(file);
    QFuture<int> job = connection->runOnDb([](QSqlDatabase db) {
        QSqlQuery query(db);
        query.exec(QStringLiteral("CREATE TABLE waited (n INTEGER)"));
        query.exec(QStringLiteral("INSERT INTO waited (n) VALUES (7)"));
        query.exec(QStringLiteral("SELECT n FROM waited"));
        return query.next() ? query.value(0).toInt() : -1;
    });
    connection->reconnect();
    // Said once the project has named the connection, on the next pass.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("[db] Connection \"Lab\": ")
                                                  + error));
    QCoreApplication::processEvents();
    QTimer *retry = startRetry(*connection);
    QVERIFY(retry);
    // The next try is due in one second. The test does not wait for it but starts the timer again
    // with 0, which makes it fire on the next pass.
    QCOMPARE(retry->interval(), 1000);
    QCOMPARE(connectionThreads(), threadsBefore);
    QVERIFY(!job.isFinished());
    QVERIFY(!QFile::exists(file));
    QVERIFY(!connection->connected());

    // Still short: tried again, without a second warning (any warning fails the test).
    retry->start(0);
    // A timer started with 0 has no time remaining, and one that has fired reports -1. A value
    // above 0 therefore proves that the try was made and the timer set again.
    QTRY_VERIFY(retry->remainingTime() > 0);
    QCOMPARE(connectionThreads(), threadsBefore);
    QVERIFY(!job.isFinished());
    QCOMPARE(connection->error(), error);
    QVERIFY(errors.isEmpty());

    // With the limit back, the next try succeeds. The job submitted during the shortage was kept
    // and now runs, and the error changes once, to empty.
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &original), 0);
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(ConnectedLine));
    retry->start(0);
    DBTEST_WAIT(job);
    QCOMPARE(job.result(), 7);
    QCOMPARE(connection->error(), QString());
    QCOMPARE(errors.size(), 1);
    QCOMPARE(connectionThreads(), threadsBefore + 1);
    QTRY_VERIFY(connection->connected());
    QVERIFY(!startRetry(*connection));
    // Destroying the connection closes the file before the test opens it by itself, so what is
    // read there is what was really written to disk.
    connection.reset();
    // What the job wrote is in the file.
    {
        // The handle and the query live in this block because removeDatabase warns while either
        // still uses the connection, and a warning would fail the test.
        QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                       QStringLiteral("check-short"));
        check.setDatabaseName(file);
        QVERIFY(check.open());
        QSqlQuery query(check);
        QVERIFY(query.exec(QStringLiteral("SELECT n FROM waited")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 7);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check-short"));
}

void tst_DbConnectionSqlite::destroyedWhileDescriptorsRanShort()
{
    struct rlimit original = {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &original), 0);
    const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &original); });
    // The threads of earlier cases' connections are joined, but the kernel may still list a
    // joined thread for a moment (Qt's wait returns before the thread has quite exited).
    QTRY_COMPARE(connectionThreads(), 0);
    const int threadsBefore = 0;
    struct rlimit low = original;
    low.rlim_cur = rlim_t(zel::Descriptors::openCount() + zel::Descriptors::Reserve + 1);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);

    auto connection = sqliteConnection(QStringLiteral("never-started.db"));
    QFuture<bool> job = connection->runOnDb([](QSqlDatabase db) { return db.isValid(); });
    // Even an explicit reconnect() cannot open anything here, as there is no thread to do it. The
    // pending job can be ended by the destruction alone.
    connection->reconnect();
    QVERIFY(!connection->error().isEmpty());
    // Gone before its thread could start: the job ends with no database, nothing is made.
    connection.reset();
    QVERIFY(job.isFinished());
    QVERIFY(!job.result());
    QCOMPARE(connectionThreads(), threadsBefore);
    QVERIFY(!QFile::exists(dbFile(QStringLiteral("never-started.db"))));
    // The warning about the shortage is due on the pass after construction. The connection is gone
    // by then, so nothing may be logged; a warning here would fail the test.
    QCoreApplication::processEvents();
}

namespace {

// A home of its own for the test: its documents folder, a folder beside it and a link from the
// documents folder to that one.
struct Home
{
    Home()
        : savedHome(qgetenv("HOME"))
        , savedConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        // The home directory comes from HOME, and the documents folder can be redirected by a
        // user-dirs.dirs file below XDG_CONFIG_HOME. Both are changed so that the real user's
        // folders play no part.
        qputenv("HOME", QFile::encodeName(dir.path()));
        qunsetenv("XDG_CONFIG_HOME");
        documents = QDir(dir.path()).filePath(QStringLiteral("Documents"));
        outside = QDir(dir.path()).filePath(QStringLiteral("elsewhere"));
        QDir().mkpath(documents);
        QDir().mkpath(outside + QStringLiteral("/below"));
        // Gives one folder two paths: "Documents/link" looks as if it were in the documents, yet
        // leads to "elsewhere".
        QFile::link(outside, QDir(documents).filePath(QStringLiteral("link")));
        // The confirmed folders are shared by the whole process, so they are emptied here and
        // again at the end. Otherwise one row's confirmation would open files for the next.
        zel::ConfirmedFolders::instance()->setFolders({});
    }
    ~Home()
    {
        zel::ConfirmedFolders::instance()->setFolders({});
        qputenv("HOME", savedHome);
        if (savedConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfig);
    }

    QTemporaryDir dir;
    QByteArray savedHome;
    QByteArray savedConfig;
    QString documents;
    QString outside;
};

// The round trip's table in a job, for a connection that may open; false when it did not.
bool writesARow(DbConnection &connection)
{
    QFuture<bool> job = connection.runOnDb([](QSqlDatabase db) {
        QSqlQuery query(db);
        // isOpen() is asked first because a statement on a closed database makes Qt log a warning,
        // which would fail the tests that expect a refusal. IF NOT EXISTS lets the function run
        // twice on the same file.
        return db.isOpen() && query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS t (n INTEGER)"))
                && query.exec(QStringLiteral("INSERT INTO t (n) VALUES (1)"));
    });
    // The first open and the reopens start from the GUI thread's event loop, so blocking on
    // result() right away could wait for ever. DBTEST_WAIT cannot be used here, as it returns
    // without a value on failure.
    while (!job.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return job.result();
}

} // namespace

void tst_DbConnectionSqlite::projectFilesOutsideTheDocuments_data()
{
    // Below the home ("file:" before it for an address, a leading colon where the program
    // runs); "@" stands for none.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("confirmed"); // below the home, or empty
    QTest::addColumn<bool>("inTheProject");
    QTest::addColumn<bool>("opens");
    QTest::newRow("in the documents") << "Documents/a.db" << "" << true << true;
    QTest::newRow("outside") << "elsewhere/b.db" << "" << true << false;
    // Goes by where the file really lies: the path begins with the documents folder, but the link
    // takes it outside.
    QTest::newRow("a link out of the documents") << "Documents/link/c.db" << "" << true << false;
    QTest::newRow("outside, confirmed") << "elsewhere/d.db" << "elsewhere" << true << true;
    // A confirmation covers the folders below the confirmed one. The next row shows that it does
    // not reach upwards: with "elsewhere/below" confirmed, a file in "elsewhere" itself stays
    // closed.
    QTest::newRow("below a confirmed folder")
            << "elsewhere/below/e.db" << "elsewhere" << true << true;
    QTest::newRow("beside a confirmed folder")
            << "elsewhere/f.db" << "elsewhere/below" << true << false;
    // The same kind of place as the refused row above, but the connection has no context group.
    // The folder rule applies to connections that belong to a project.
    QTest::newRow("outside, the installation's own") << "elsewhere/g.db" << "" << false << true;
    QTest::newRow("in memory") << "@" << "" << true << true;
    QTest::newRow("a file address outside") << "file:elsewhere/h.db" << "" << true << false;
    // SQLite takes it as a file where the program runs.
    QTest::newRow("a name with a colon") << ":stray.db" << "" << true << false;
}

// A project's SQLite file opens in the documents folder or a folder the person confirmed for
// the project; anywhere else it is refused, said in the log with the connection's name and in
// its row, and nothing is made there.
void tst_DbConnectionSqlite::projectFilesOutsideTheDocuments()
{
    QFETCH(QString, file);
    QFETCH(QString, confirmed);
    QFETCH(bool, inTheProject);
    QFETCH(bool, opens);
    Home home;
    // Makes sure the changed environment took effect. If it had not, the rows would be judged
    // against the real documents folder.
    QCOMPARE(zel::File::documentsPath(), home.documents);
    // "database" is the text given to the connection and "path" the file it stands for, used in
    // the messages and to look on disk. They differ for an address: "file:elsewhere/h.db" loses
    // its first 5 characters, is placed below the home and gets "file:" back.
    QString database = QDir(home.dir.path()).filePath(file);
    QString path = database;
    if (file == "@") {
        database = path = QStringLiteral(":memory:");
    } else if (file.startsWith("file:")) {
        path = QDir(home.dir.path()).filePath(file.mid(5));
        database = "file:" + path;
    } else if (file.startsWith(':')) {
        database = file;
        path = QDir::current().filePath(file);
    }
    if (!confirmed.isEmpty())
        zel::ConfirmedFolders::instance()->setFolders({ QDir(home.dir.path()).filePath(confirmed) });

    // Declared before the connection so that it is destroyed after it; the connection is given a
    // pointer to the group.
    zel::ContextGroup group(nullptr, nullptr, nullptr);
    auto connection = std::make_unique<DbConnection>(inTheProject ? &group : nullptr, nullptr);
    connection->setObjectName(QStringLiteral("Lab"));
    connection->setType(QStringLiteral("QSQLITE"));
    // The message and the folder use the path as written, not where a link leads. For
    // "Documents/link/c.db" the folder to confirm is "Documents/link" below the home.
    const QString refusal =
            QStringLiteral("the SQLite file %1 lies outside your documents folder; it is opened "
                           "once you confirm its folder %2 for this project")
                    .arg(path, QFileInfo(path).absolutePath());
    if (opens) {
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(ConnectedLine));
    } else {
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable("[db] Connection \"Lab\" is not opened: " + refusal));
    }
    // The refusal is logged as soon as the text is set, before any job asks for the database, so
    // the expected message has to be announced above.
    connection->setDatabase(database);
    QCOMPARE(writesARow(*connection), opens);
    QCOMPARE(connection->refusal(), opens ? QString() : refusal);
    QCOMPARE(connection->confirmableFolder(), opens ? QString() : QFileInfo(path).absolutePath());
    QTRY_COMPARE(connection->connected(), opens);
    if (file != "@")
        QCOMPARE(QFileInfo::exists(path), opens);
    // Reconnecting says nothing new (any further warning fails the test).
    connection->reconnect();
    // The second run shows that a reconnect does not get round a refusal, and that a file that
    // opened before opens again.
    QCOMPARE(writesARow(*connection), opens);
}

// One confirmation of the folder, as the row's button or a file chosen in the row gives it,
// opens a file the project already had, and the application hears of it to remember it.
void tst_DbConnectionSqlite::confirmingTheFolderOpensTheFile()
{
    Home home;
    const QString path = QDir(home.outside).filePath(QStringLiteral("kept.db"));
    {
        // The colleague's file, with what it holds.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("colleague"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE t (n INTEGER)")));
        QVERIFY(query.exec(QStringLiteral("INSERT INTO t (n) VALUES (41)")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("colleague"));

    zel::ContextGroup group(nullptr, nullptr, nullptr);
    DbConnection connection(&group, nullptr);
    connection.setObjectName(QStringLiteral("Lab"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                                 "^\\[db\\] Connection \"Lab\" is not opened: the SQLite file ")));
    // The settings arrive together, as they do when a project is read, and the refusal comes from
    // that as it does from the setter.
    connection.fromJson(QJsonObject { { "objectName", "Lab" }, { "type", "QSQLITE" },
                                      { "database", path } },
                        nullptr);
    QCOMPARE(connection.folderToConfirm(path), home.outside);
    QVERIFY(!writesARow(connection));
    // Both spies start after the refusal, so each counts what the confirmation alone sets off.
    QSignalSpy remembered(zel::ConfirmedFolders::instance(), &zel::ConfirmedFolders::confirmed);
    QSignalSpy refusal(&connection, &DbConnection::refusalChanged);

    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(ConnectedLine));
    // Nothing is called on the connection itself: it has to notice the confirmation. The refusal
    // is gone before the next event-loop pass, while the open follows later and is waited for.
    zel::ConfirmedFolders::instance()->confirm(connection.confirmableFolder());
    QCOMPARE(remembered.size(), 1);
    QCOMPARE(remembered.first().first().toString(), home.outside);
    QCOMPARE(refusal.size(), 1);
    QCOMPARE(connection.refusal(), QString());
    QCOMPARE(connection.folderToConfirm(path), QString());
    QTRY_VERIFY(connection.connected());
    QFuture<int> rows = connection.runOnDb([](QSqlDatabase db) {
        QSqlQuery query(db);
        query.exec(QStringLiteral("SELECT SUM(n) FROM t"));
        return query.next() ? query.value(0).toInt() : -1;
    });
    DBTEST_WAIT(rows);
    // The sum of 41 proves that the existing file was opened and that the refused attempt wrote
    // nothing: its row would have made it 42, and a new file without the table would give -1.
    QCOMPARE(rows.result(), 41);
}

void tst_DbConnectionSqlite::settingsChangedWhileAJobRuns()
{
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(ConnectedLine));
    auto connection = sqliteConnection(QStringLiteral("before.db"));
    OpenLog opens(*connection);
    connection->reconnect();
    drain(*connection);

    // A receiver of a Changed signal may read the connection.
    QString seenByReceiver;
    // Reads a setting from inside the setter's own signal. If the setter held a plain mutex while
    // emitting, the getter would wait for it and the test would hang.
    connect(connection.get(), &DbConnection::databaseChanged, this,
            [&] { seenByReceiver = connection->databaseName(); });

    QSemaphore started;
    QSemaphore release;
    QFuture<QString> running = connection->runOnDb([&](QSqlDatabase db) {
        started.release();
        release.acquire();
        return db.databaseName();
    });
    // Blocks the GUI thread until the job is really running. That works because the drain above
    // has finished the first open; an open still waiting for the event loop could not happen
    // during this wait.
    started.acquire();
    connection->setDatabase(dbFile(QStringLiteral("after.db")));
    QCOMPARE(seenByReceiver, dbFile(QStringLiteral("after.db")));
    QCOMPARE(connection->databaseName(), dbFile(QStringLiteral("after.db")));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(ConnectedLine));
    QCoreApplication::processEvents(); // the reopen is queued behind the running job
    QFuture<QString> next = connection->runOnDb([](QSqlDatabase db) { return db.databaseName(); });
    release.release();
    DBTEST_WAIT(next);
    // The running job keeps the database it started with, although the setting changed under it.
    // The reopen takes its place in the queue, so the job submitted after it sees the new file.
    QCOMPARE(running.result(), dbFile(QStringLiteral("before.db")));
    QCOMPARE(next.result(), dbFile(QStringLiteral("after.db")));

    // While the connection's thread is busy inside an initialize receiver, the GUI thread's
    // setters and getters do not wait for it.
    QSemaphore inInitialize;
    QSemaphore leaveInitialize;
    // From here on each open stops in this receiver until leaveInitialize is released. The OpenLog
    // receiver was connected earlier and runs first, so the open is recorded before it stops.
    connect(
        connection.get(), &DbConnection::initialize, connection.get(),
        [&](QSqlDatabase) {
            inInitialize.release();
            leaveInitialize.acquire();
        },
        Qt::DirectConnection);
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(ConnectedLine));
    connection->reconnect();
    inInitialize.acquire();
    // The connection's thread is held until the release below. A setter or getter that waited for
    // it would block the GUI thread, the release would never come, and the test would hang.
    connection->setHost(QStringLiteral("elsewhere"));
    QCOMPARE(connection->host(), QStringLiteral("elsewhere"));
    QCOMPARE(connection->type(), QStringLiteral("QSQLITE"));
    leaveInitialize.release();
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(ConnectedLine));
    // The reopen for the new host starts from the GUI thread's event loop, so this polls while
    // processing events. A plain acquire() would block the loop and the reopen with it.
    QTRY_VERIFY(inInitialize.available() > 0); // the reopen for the new host
    inInitialize.acquire();
    // Two opens and two releases: a third open would stay stuck in the receiver, and the drain
    // would fail after its 30 seconds.
    leaveInitialize.release();
    drain(*connection);
    QCOMPARE(opens.all().last().host, QStringLiteral("elsewhere"));
}

void tst_DbConnectionSqlite::callsOffTheConnectionThreadStopTheProgram()
{
    // The call under test ends the process, so it runs in a second copy of this program, started
    // with the name of the one test to run. The environment variable tells that test not to skip
    // itself.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZEL_DB_OFF_THREAD_CHILD"), QStringLiteral("1"));
    // The expected stop needs no debugger's stack trace.
    environment.insert(QStringLiteral("QTEST_DISABLE_STACK_DUMP"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QTEST_DISABLE_CORE_DUMP"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("offThreadChild") });
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardError() + child.readAllStandardOutput();
    // Either a crash or a failure code is accepted, but it proves little alone: the child would
    // also end with a failure code if database() returned and reached QFAIL. The message checked
    // next tells the two apart.
    QVERIFY2(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0,
             output.constData());
    QVERIFY2(output.contains("zel::DbConnection::database: called outside the connection's "
                             "own thread"),
             output.constData());
}

void tst_DbConnectionSqlite::offThreadChild()
{
    if (qEnvironmentVariableIsEmpty("ZEL_DB_OFF_THREAD_CHILD"))
        QSKIP("Run by callsOffTheConnectionThreadStopTheProgram in a child process");
    DbConnection connection(nullptr, nullptr);
    connection.setType(QStringLiteral("QSQLITE"));
    connection.reconnect();
    // The test body runs on the GUI thread, not on the connection's own, and that is what must
    // stop the program here.
    connection.database();
    QFAIL("database() returned on the GUI thread");
}

// The test class is defined in a source file and not in a header, so the meta-object code
// generated for it has to be included at the end, after the class.
QTEST_MAIN(tst_DbConnectionSqlite)
#include "tst_dbconnection_sqlite.moc"

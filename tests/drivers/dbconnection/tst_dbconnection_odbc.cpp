#include "dbtestsupport.h"
#include "pg/pgpeer.h"
#include "zel/crypto/scrambler.h"
#include "zel/drivers/db/dbconnection.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLibrary>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <memory>

using zel::DbConnection;

namespace {

const char *const ConnectedLine = "\\[db\\] Connected: \"\\d+\"";

// A port that refuses connections: bound but never listening, and held for the whole run
// (without address sharing) so that no test running beside this one can take it meanwhile.
int closedPort()
{
    static QTcpSocket *const holder = [] {
        auto *socket = new QTcpSocket;
        socket->bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress);
        return socket;
    }();
    return holder->localPort();
}

QRegularExpression failureLine(const DbConnection &connection, const QString &reason)
{
    return QRegularExpression(
        QRegularExpression::escape(QStringLiteral("[db] Connection failure: \"%1\" Reason: \"")
                                       .arg(connection.connectionName()))
        + QStringLiteral(".*") + reason);
}

// Every file below `dir`, by its path relative to it.
QStringList filesBelow(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(dir).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace

// The connection against the PostgreSQL server of the ctest fixture, through unixODBC, psqlODBC
// and Qt's QODBC driver.
class tst_DbConnectionOdbc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void roundTrip();
    void wrongPasswordThenTheRightOne();
    void unreachableServer();
    void passwordInTheConnectionString();
    void textsThatNameFilesAreRefused_data();
    void textsThatNameFilesAreRefused();

private:
    // Connection string without credentials; user and scrambled password set apart.
    std::unique_ptr<DbConnection> pgConnection(const QString &plainPassword);

    ztest::PgPeer m_pg;
};

void tst_DbConnectionOdbc::initTestCase()
{
    ZTEST_REQUIRE_POSTGRES(m_pg);
}

void tst_DbConnectionOdbc::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

std::unique_ptr<DbConnection> tst_DbConnectionOdbc::pgConnection(const QString &plainPassword)
{
    auto connection = std::make_unique<DbConnection>(nullptr, nullptr);
    connection->setDatabase(m_pg.connectionStringWithoutCredentials());
    connection->setUser(m_pg.user());
    connection->setPassword(zel::Scrambler::scramble(plainPassword));
    return connection;
}

void tst_DbConnectionOdbc::roundTrip()
{
    dbtest::LogCapture log;
    auto connection = pgConnection(m_pg.password());
    QCOMPARE(connection->type(), QStringLiteral("QODBC"));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(ConnectedLine));
    QFuture<QVariantList> row = connection->runOnDb(dbtest::roundTrip);
    DBTEST_WAIT(row);
    QCOMPARE(row.result(), dbtest::expectedRoundTripRow());
    QTRY_VERIFY(connection->connected());
    QCOMPARE(log.linesHolding(m_pg.password()), QStringList());
    // A driver named as registered, in braces, is what a project is meant to write.
    QCOMPARE(connection->refusal(), QString());
}

void tst_DbConnectionOdbc::wrongPasswordThenTheRightOne()
{
    dbtest::LogCapture log;
    const QString wrong = QStringLiteral("wrong-") + m_pg.password();
    auto connection = pgConnection(wrong);
    // The first job's open, then the job's own two attempts.
    for (int i = 0; i < 3; ++i) {
        QTest::ignoreMessage(
            QtWarningMsg,
            failureLine(*connection, QStringLiteral("password authentication failed")));
    }
    QFuture<bool> job = connection->runOnDb([](QSqlDatabase db) { return db.isValid(); });
    DBTEST_WAIT(job);
    QVERIFY(!job.result());
    QCoreApplication::processEvents();
    QVERIFY(!connection->connected());

    // The right password: the job submitted in this pass opens with it at once, and the reopen
    // of the next pass opens once more.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(ConnectedLine));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(ConnectedLine));
    connection->setPassword(zel::Scrambler::scramble(m_pg.password()));
    QFuture<QVariantList> row = connection->runOnDb(dbtest::roundTrip);
    DBTEST_WAIT(row);
    QCOMPARE(row.result(), dbtest::expectedRoundTripRow());
    QTRY_VERIFY(connection->connected());
    QTRY_COMPARE(log.count(QStringLiteral("[db] Connected:")), 2);

    QCOMPARE(log.linesHolding(m_pg.password()), QStringList());
}

void tst_DbConnectionOdbc::unreachableServer()
{
    auto connection = std::make_unique<DbConnection>(nullptr, nullptr);
    connection->setDatabase(QStringLiteral("Driver={PostgreSQL Unicode};Server=127.0.0.1;"
                                           "Port=%1;Database=zel;")
                                .arg(closedPort()));
    connection->setUser(m_pg.user());
    for (int i = 0; i < 3; ++i)
        QTest::ignoreMessage(QtWarningMsg, failureLine(*connection, QStringLiteral(".+")));
    QFuture<bool> job = connection->runOnDb([](QSqlDatabase db) { return db.isOpen(); });
    DBTEST_WAIT(job);
    QVERIFY(!job.result());
    QCoreApplication::processEvents();
    QVERIFY(!connection->connected());
}

void tst_DbConnectionOdbc::passwordInTheConnectionString()
{
    // Works, but is warned about without repeating the text.
    dbtest::LogCapture log;
    DbConnection connection(nullptr, nullptr);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                             "^\\[db\\] The database text of connection .* holds a password")));
    connection.setDatabase(m_pg.connectionString());
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(ConnectedLine));
    QFuture<QVariantList> row = connection.runOnDb(dbtest::roundTrip);
    DBTEST_WAIT(row);
    QCOMPARE(row.result(), dbtest::expectedRoundTripRow());
    QCOMPARE(log.linesHolding(m_pg.password()), QStringList());
}

// "<dir>" is a folder holding copies of a library that leaves a mark when it is loaded, in
// "lib/" and in "work/" (the current folder) too, and "work/probe.dsn", a file data source
// whose driver is that library; "<pg>" is the test server's text, which opens.
void tst_DbConnectionOdbc::textsThatNameFilesAreRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");

    QTest::newRow("driver in the current folder") << "Driver=./probe.so;" << "DRIVER";
    QTest::newRow("driver in a folder above") << "Driver=../lib/probe.so;" << "DRIVER";
    QTest::newRow("driver by absolute path") << "Driver=<dir>/probe.so;" << "DRIVER";
    QTest::newRow("upper case") << "DRIVER=<dir>/probe.so;" << "DRIVER";
    QTest::newRow("spaces around key and value")
        << "Server=127.0.0.1; driver = <dir>/probe.so ;" << "DRIVER";
    QTest::newRow("path in braces") << "Driver={<dir>/probe.so};" << "DRIVER";
    QTest::newRow("after a registered driver") << "<pg>Driver=<dir>/probe.so;" << "DRIVER";
    QTest::newRow("hidden behind a braced value")
        << "<pg>Uid={a;Driver=<dir>/probe.so}" << "DRIVER";
    QTest::newRow("file data source") << "FILEDSN=probe.dsn;" << "FILEDSN";
    QTest::newRow("file data source, absolute, mixed case")
        << "FileDsn=<dir>/work/probe.dsn" << "FILEDSN";
    QTest::newRow("saved to a file") << "<pg>SAVEFILE=saved;" << "SAVEFILE";
    QTest::newRow("saved to a file, lower case, spaces")
        << "<pg> savefile = <dir>/saved.dsn ;" << "SAVEFILE";
}

// A project's connection text names no library for the driver manager to load and no file for
// it to read or write: the connection is not opened, the log and its row say why, and nothing
// in the folders it names is loaded or written.
void tst_DbConnectionOdbc::textsThatNameFilesAreRefused()
{
    QFETCH(QString, text);
    QFETCH(QString, key);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("lib")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("work")));
    for (const char *copy : { "probe.so", "lib/probe.so", "work/probe.so", "control.so" })
        QVERIFY(QFile::copy(QStringLiteral(ZEL_LIBRARY_PROBE), dir.filePath(copy)));
    QFile dsn(dir.filePath(QStringLiteral("work/probe.dsn")));
    QVERIFY(dsn.open(QIODevice::WriteOnly));
    dsn.write(QStringLiteral("[ODBC]\nDRIVER=%1\nServer=%2\nPort=%3\nDatabase=%4\n")
                  .arg(dir.filePath(QStringLiteral("probe.so")), m_pg.host())
                  .arg(m_pg.port())
                  .arg(m_pg.databaseName())
                  .toUtf8());
    dsn.close();

    // The library marks its loading: a copy of its own shows it does.
    const QString marker = dir.filePath(QStringLiteral("loaded"));
    qputenv("ZEL_LIBRARY_PROBE_MARKER", QFile::encodeName(marker));
    QLibrary control(dir.filePath(QStringLiteral("control.so")));
    QVERIFY2(control.load(), qPrintable(control.errorString()));
    QVERIFY(QFile::exists(marker));
    QVERIFY(QFile::remove(marker));

    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.filePath(QStringLiteral("work"))));
    auto restore = qScopeGuard([&previous] { QDir::setCurrent(previous); });
    const QStringList before = filesBelow(dir.path());

    text.replace(QStringLiteral("<dir>"), dir.path());
    text.replace(QStringLiteral("<pg>"), m_pg.connectionStringWithoutCredentials());
    auto connection = pgConnection(m_pg.password());
    connection->setObjectName(QStringLiteral("Lab"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^\\[db\\] Connection \"Lab\" is not "
                                                           "opened: %1= ")
                                                .arg(key)));
    connection->setDatabase(text);
    QVERIFY2(connection->refusal().startsWith(key + QLatin1Char('=')),
             qPrintable(connection->refusal()));
    QFuture<bool> job = connection->runOnDb([](QSqlDatabase db) { return db.isValid(); });
    DBTEST_WAIT(job);
    QVERIFY(!job.result());
    QCoreApplication::processEvents();
    QVERIFY(!connection->connected());
    // The text stays as it was written, for the person to mend.
    QCOMPARE(connection->databaseName(), text);
    connection.reset();

    QCOMPARE(filesBelow(dir.path()), before);
}

QTEST_MAIN(tst_DbConnectionOdbc)
#include "tst_dbconnection_odbc.moc"

#include "dbtestsupport.h"
#include "pg/pgpeer.h"
#include "zel/crypto/scrambler.h"
#include "zel/drivers/db/dbconnection.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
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

QTEST_MAIN(tst_DbConnectionOdbc)
#include "tst_dbconnection_odbc.moc"

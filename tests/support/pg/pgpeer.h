#pragma once

#include <QString>

namespace ztest {

// The PostgreSQL server that the ctest fixture (tests/support/pg/pg-fixture) started for this
// run, as the fixture described it in its peer file (named by ZEL_PG_PEER). Reached through
// Qt's QODBC driver, unixODBC and psqlODBC ("PostgreSQL Unicode"). A test that needs it:
//     ztest::PgPeer pg;
//     ZTEST_REQUIRE_POSTGRES(pg);
// which skips when a Debian package is absent and fails when the fixture did not run.
class PgPeer
{
public:
    // False with `skipReason` set when a package is missing (the QODBC driver, PostgreSQL,
    // psqlODBC), or with `error` set when there is no usable peer file. Points unixODBC at the
    // fixture's driver registry when the environment does not already.
    bool load(QString *skipReason, QString *error);

    QString host() const { return m_host; }
    int port() const { return m_port; }
    QString databaseName() const { return m_database; }
    QString user() const { return m_user; }
    // The role's password, made fresh for every run.
    QString password() const { return m_password; }
    // "Driver={PostgreSQL Unicode};Server=…;Port=…;Database=…;" without user and password,
    // for a connection that sets those apart.
    QString connectionStringWithoutCredentials() const;
    // The whole string the fixture wrote, with "Uid=" and "Pwd=".
    QString connectionString() const { return m_connection; }

private:
    QString m_host;
    int m_port = 0;
    QString m_database;
    QString m_user;
    QString m_password;
    QString m_driver;
    QString m_connection;
};

} // namespace ztest

#define ZTEST_REQUIRE_POSTGRES(peer)                                                               \
    do {                                                                                           \
        QString zTestSkip_;                                                                        \
        QString zTestError_;                                                                       \
        if (!(peer).load(&zTestSkip_, &zTestError_)) {                                             \
            if (!zTestSkip_.isEmpty())                                                             \
                QSKIP(qPrintable(zTestSkip_));                                                     \
            QFAIL(qPrintable(zTestError_));                                                        \
        }                                                                                          \
    } while (false)

/*
 * Reads the fixture's file of key=value lines into the fields behind the accessors. The checks run
 * from the driver through the environment variable and the file to its contents, and the first
 * that fails decides the outcome: an absent package fills the skip reason, anything else the
 * error.
 */
#include "pg/pgpeer.h"

#include <QFile>
#include <QHash>
#include <QSqlDatabase>

namespace ztest {

bool PgPeer::load(QString *skipReason, QString *error)
{
    // Comes first, so that a machine without the driver skips even when ZEL_PG_PEER is unset.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC"))) {
        *skipReason = QStringLiteral("Qt's ODBC driver is absent (Debian package libqt6sql6-odbc)");
        return false;
    }
    const QString path = qEnvironmentVariable("ZEL_PG_PEER");
    if (path.isEmpty()) {
        *error = QStringLiteral("ZEL_PG_PEER is not set: run this test through ctest, whose "
                                "fixture pg_fixture_start starts the PostgreSQL server");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("No PostgreSQL peer file %1 (%2): did pg_fixture_start run?")
                     .arg(path, file.errorString());
        return false;
    }
    QHash<QString, QString> values;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Splits at the first '=' only, because a value may hold more:
        // "connection=Server=h;Port=5" gives the key "connection" and the value "Server=h;Port=5".
        // Lines with no '=' or no key are dropped, and a repeated key keeps its last value.
        if (eq > 0)
            values.insert(line.left(eq), line.mid(eq + 1));
    }
    // Looked at before the completeness check, so that a file naming an absent package leads to a
    // skip even if it holds nothing else.
    const QString missing = values.value(QStringLiteral("missing"));
    if (!missing.isEmpty()) {
        *skipReason = QStringLiteral("PostgreSQL tests need the Debian package %1").arg(missing);
        return false;
    }
    m_host = values.value(QStringLiteral("host"));
    // An absent or non-numeric port becomes 0, which the check below rejects.
    m_port = values.value(QStringLiteral("port")).toInt();
    m_database = values.value(QStringLiteral("database"));
    m_user = values.value(QStringLiteral("user"));
    m_password = values.value(QStringLiteral("password"));
    m_driver = values.value(QStringLiteral("driver"));
    m_connection = values.value(QStringLiteral("connection"));
    if (m_host.isEmpty() || m_port == 0 || m_database.isEmpty() || m_user.isEmpty()
        || m_password.isEmpty() || m_driver.isEmpty()) {
        *error = QStringLiteral("The PostgreSQL peer file %1 is incomplete").arg(path);
        return false;
    }
    const QString registry = values.value(QStringLiteral("odbcsysini"));
    // Changes the environment of the whole process, so load() has to run before the first ODBC
    // connection is opened.
    if (!registry.isEmpty() && qEnvironmentVariableIsEmpty("ODBCSYSINI"))
        qputenv("ODBCSYSINI", QFile::encodeName(registry));
    return true;
}

QString PgPeer::connectionStringWithoutCredentials() const
{
    // With driver D, host h, port 5432 and database t this gives
    // "Driver={D};Server=h;Port=5432;Database=t;".
    return QStringLiteral("Driver={%1};Server=%2;Port=%3;Database=%4;")
        .arg(m_driver, m_host)
        .arg(m_port)
        .arg(m_database);
}

} // namespace ztest

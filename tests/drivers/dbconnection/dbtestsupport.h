#pragma once

// Shared by the SQL connection tests: a log capture that sees every message of every thread, a
// bounded wait for a job's future, and the round-trip job both drivers run.

#include <QFuture>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>
#include <QtTest/QtTest>

namespace dbtest {

// Keeps the text of every message logged while it lives, from any thread, and hands each on to
// the handler before it (so QTest::ignoreMessage and failOnWarning still apply).
class LogCapture
{
public:
    LogCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    int count(const QString &prefix) const
    {
        int n = 0;
        const QStringList all = lines();
        for (const QString &line : all)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
    // The lines that hold `secret` anywhere.
    QStringList linesHolding(const QString &secret) const
    {
        QStringList found;
        const QStringList all = lines();
        for (const QString &line : all) {
            if (line.contains(secret))
                found.append(line);
        }
        return found;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (LogCapture *self = s_current) {
            {
                QMutexLocker lock(&self->m_mutex);
                self->m_lines.append(text);
            }
            self->m_previous(type, context, text);
        }
    }

    static inline LogCapture *s_current = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

// Fails the calling test when the future has not finished in 30 s (a deadlock), processing
// events meanwhile.
#define DBTEST_WAIT(future) QTRY_VERIFY_WITH_TIMEOUT((future).isFinished(), 30000)

inline const QString RoundTripTable = QStringLiteral("zel_dbconnection_roundtrip");

// Creates a table, inserts one row through bound values, reads it back and drops the table.
// Empty when the database is not open or a statement fails (the failing statement's error is
// the only element then).
inline QVariantList roundTrip(QSqlDatabase db)
{
    if (!db.isOpen())
        return {};
    QSqlQuery query(db);
    auto failed = [&query] { return QVariantList { query.lastError().text() }; };
    if (!query.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(RoundTripTable)))
        return failed();
    if (!query.exec(QStringLiteral("CREATE TABLE %1 (id INTEGER, name VARCHAR(64), "
                                   "reading DOUBLE PRECISION)")
                        .arg(RoundTripTable)))
        return failed();
    if (!query.prepare(QStringLiteral("INSERT INTO %1 (id, name, reading) VALUES (?, ?, ?)")
                           .arg(RoundTripTable)))
        return failed();
    query.addBindValue(42);
    query.addBindValue(QStringLiteral("Pumpe 'Ö'; -- Δp"));
    query.addBindValue(2.5);
    if (!query.exec())
        return failed();
    if (!query.exec(QStringLiteral("SELECT id, name, reading FROM %1").arg(RoundTripTable))
        || !query.next())
        return failed();
    const QVariantList row { query.value(0).toInt(), query.value(1).toString(),
                             query.value(2).toDouble() };
    if (query.next())
        return { QStringLiteral("more than one row") };
    query.exec(QStringLiteral("DROP TABLE %1").arg(RoundTripTable));
    return row;
}

inline QVariantList expectedRoundTripRow()
{
    return { 42, QStringLiteral("Pumpe 'Ö'; -- Δp"), 2.5 };
}

} // namespace dbtest

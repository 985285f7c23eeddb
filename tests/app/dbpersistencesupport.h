#pragma once

// Shared by the SQL persistence tests: a system id the test can change, a log filter that takes
// the connection's expected failure lines out of the test's log (their number depends on how
// often a job retries the open) while keeping every other message a result, and a bounded wait
// for a load.

#include "app/core/settings/dbpersistenceprovider.h"
#include "zel/core/param/systemidprovider.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QtTest/QtTest>

namespace ztest {

class MutableSystemId : public zel::SystemIdProvider
{
public:
    QString systemId() const override { return id; }
    QString id = QStringLiteral("sys-a");
};

// While it lives, messages matching `pattern` (from any thread) are counted and kept away from
// the test's handler; everything else goes on to it.
class SwallowLog
{
public:
    explicit SwallowLog(const QString &pattern)
        : m_pattern(pattern)
    {
        s_current = this;
        m_previous = qInstallMessageHandler(handler);
    }
    ~SwallowLog()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    int swallowed() const
    {
        QMutexLocker lock(&m_mutex);
        return m_count;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        SwallowLog *self = s_current;
        if (!self)
            return;
        if (self->m_pattern.match(text).hasMatch()) {
            QMutexLocker lock(&self->m_mutex);
            ++self->m_count;
            return;
        }
        self->m_previous(type, context, text);
    }

    static inline SwallowLog *s_current = nullptr;
    const QRegularExpression m_pattern;
    mutable QMutex m_mutex;
    int m_count = 0;
    QtMessageHandler m_previous = nullptr;
};

inline const QString ConnectionLines =
        QStringLiteral("^\\[db\\] (Connected|Connection failure)|^DBPersistenceProvider::|"
                       "^QSqlDatabasePrivate::removeDatabase");

// The loaded value, after at most 30 s (a deadlock otherwise).
#define ZTEST_LOAD(provider, name, out)                                                            \
    do {                                                                                           \
        QFuture<QVariant> zLoad_ = (provider).loadParameter(name);                                 \
        QTRY_VERIFY_WITH_TIMEOUT(zLoad_.isFinished(), 30000);                                      \
        (out) = zLoad_.result();                                                                   \
    } while (false)

} // namespace ztest

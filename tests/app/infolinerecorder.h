#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

namespace ztest {

// Records the info lines logged from start() on, in front of the message handler in place (the
// test library installs its own as each test case starts); lines may come from any thread.
class InfoLineRecorder
{
public:
    // Starts afresh.
    static void start()
    {
        {
            QMutexLocker lock(&s_mutex);
            s_lines.clear();
        }
        if (!s_previous)
            s_previous = qInstallMessageHandler(record);
    }

    static void stop()
    {
        if (s_previous)
            qInstallMessageHandler(s_previous);
        s_previous = nullptr;
    }

    static QStringList lines()
    {
        QMutexLocker lock(&s_mutex);
        return s_lines;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtInfoMsg) {
            QMutexLocker lock(&s_mutex);
            s_lines.append(message);
        }
        s_previous(type, context, message);
    }

    static inline QMutex s_mutex;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace ztest

#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

namespace ztest {

// Every message logged from start() on, as "<type>: <text>" with the types debug, info,
// warning and critical, recorded in front of the message handler in place (the test library
// installs its own as each test case starts); lines may come from any thread.
class LogLineRecorder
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
        static const char *const names[] = { "debug", "warning", "critical", "fatal", "info" };
        {
            QMutexLocker lock(&s_mutex);
            s_lines.append(QString::fromLatin1(names[type]) + QStringLiteral(": ") + message);
        }
        s_previous(type, context, message);
    }

    static inline QMutex s_mutex;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

// The info lines alone, as they were logged.
class InfoLineRecorder
{
public:
    static void start() { LogLineRecorder::start(); }
    static void stop() { LogLineRecorder::stop(); }

    static QStringList lines()
    {
        const QLatin1String info("info: ");
        QStringList infoLines;
        for (const QString &line : LogLineRecorder::lines()) {
            if (line.startsWith(info))
                infoLines.append(line.mid(info.size()));
        }
        return infoLines;
    }
};

} // namespace ztest

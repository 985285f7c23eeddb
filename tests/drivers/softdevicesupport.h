#pragma once

// Shared by the software-device tests: the device test fixture with a fake device that holds
// the plain parameters the software devices read and write, and a log recorder for the lines
// the control loops write at debug and info level.

#include "../core/devicetestsupport.h"

#include <QMetaObject>
#include <QStringList>
#include <QtGlobal>

namespace stest {

// Records debug and info lines while it lives; warnings and worse go on to Qt Test, so that
// QTest::ignoreMessage still declares them.
class LogRecorder
{
public:
    LogRecorder()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogRecorder::handler);
    }
    ~LogRecorder()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }

    // Lines recorded so far that contain `text`.
    int count(const QString &text) const
    {
        int n = 0;
        for (const QString &line : lines)
            n += line.contains(text) ? 1 : 0;
        return n;
    }

    QStringList lines;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_current && (type == QtDebugMsg || type == QtInfoMsg)) {
            s_current->lines.append(message);
            return;
        }
        if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, message);
    }

    QtMessageHandler m_previous = nullptr;
    static inline LogRecorder *s_current = nullptr;
};

// Runs a private slot (a loop tick) as its timer would.
inline void invoke(QObject *object, const char *slot)
{
    QMetaObject::invokeMethod(object, slot, Qt::DirectConnection);
}

} // namespace stest

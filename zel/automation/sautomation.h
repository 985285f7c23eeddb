#pragma once

#include "zel/automation/program.h"

#include <QJSValue>
#include <QObject>
#include <QVariant>

#include <cfloat>

namespace zel {

class UserThread;

// The "Automation" object of one program run: what the run's script calls to yield, to wait
// for a time, a condition or another program, to show a status text and to stop itself, its
// callers or other programs. A child of its run.
class SAutomation : public QObject
{
    Q_OBJECT

public:
    explicit SAutomation(UserThread *thread);

    UserThread *thread() const { return m_thread; }

    Q_INVOKABLE void yield();
    // Waits `seconds`; the largest double waits until the run is stopped or skipped.
    Q_INVOKABLE void wait(double seconds);
    // Waits until `condition()` is true; false when the time-out came first.
    Q_INVOKABLE bool waitUntil(const QJSValue &condition, double timeout = DBL_MAX);
    // Starts the named program; when waiting for it, returns how its run ended.
    Q_INVOKABLE zel::ProgramResult run(const QString &programName, bool waitForCompletion = true,
                                       const QVariantList &arguments = QVariantList());
    Q_INVOKABLE void print(const QJSValue &value, const QJSValue &options = QJSValue());
    Q_INVOKABLE void stop(const QString &result = QString());
    Q_INVOKABLE void stopAllPrograms(const QString &result = QString());
    Q_INVOKABLE void stopOtherPrograms(const QString &result = QString());
    Q_INVOKABLE void stopCallers(const QString &reason = QString());

private:
    UserThread *m_thread;
};

} // namespace zel

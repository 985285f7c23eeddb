#pragma once

#include <QJSValue>
#include <QObject>
#include <QVariant>

namespace zel {

class UserThread;

// The "Automation" object of one program run: what the run's script calls to yield, to show a
// status text and to stop itself, its callers or other programs. A child of its run. The
// waiting operations join it with the run's events.
class SAutomation : public QObject
{
    Q_OBJECT

public:
    explicit SAutomation(UserThread *thread);

    UserThread *thread() const { return m_thread; }

    Q_INVOKABLE void yield();
    Q_INVOKABLE void print(const QJSValue &value, const QJSValue &options = QJSValue());
    Q_INVOKABLE void stop(const QString &result = QString());
    Q_INVOKABLE void stopAllPrograms(const QString &result = QString());
    Q_INVOKABLE void stopOtherPrograms(const QString &result = QString());
    Q_INVOKABLE void stopCallers(const QString &reason = QString());

private:
    UserThread *m_thread;
};

} // namespace zel

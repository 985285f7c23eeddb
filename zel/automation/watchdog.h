#pragma once

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QThread>

#include <vector>

namespace zel {

// What the watchdog stops: a program run whose script can be interrupted. interrupt() is
// called on the watchdog's thread while the watchdog holds its lock; it must make the running
// script throw (QJSEngine::setInterrupted) and mark the run, nothing that waits for the GUI
// thread.
class ScriptInterruptible
{
public:
    virtual ~ScriptInterruptible() = default;
    virtual void interrupt() = 0;
};

// The script CPU-time guard. Program runs push a slice (run, time limit in ms) before they enter
// script code and pop it when the slice ends; the slices form a stack, innermost last. Every
// 100 ms a timer on the watchdog's own thread, named "ScriptWatchdog", compares the time since
// the stack last became non-empty with the innermost slice's limit and, once it is exceeded,
// interrupts every run on the stack, outermost first. One instance exists while any program run
// exists (the runs create and destroy it); no parent. push and pop are called on the GUI thread.
class Watchdog : public QObject
{
    Q_OBJECT

public:
    Watchdog();
    ~Watchdog() override;

    void push(ScriptInterruptible *thread, int timeoutMs);
    // Ends the innermost slice, which must belong to `thread`; an empty stack or another run on
    // top is a programming error and ends the process.
    void pop(ScriptInterruptible *thread);

public slots:
    void checkAlive();
    void startHandler();

private:
    struct Entry
    {
        ScriptInterruptible *userThread;
        int timeout;
    };

    void restartClock();
    qint64 elapsedUs() const;

    QThread m_thread;
    QMutex m_mutex;
    std::vector<Entry> m_activeCoroutine;
    QElapsedTimer m_elapsed;
    double m_testClockStart = 0;
};

} // namespace zel

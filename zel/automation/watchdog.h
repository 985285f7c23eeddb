#pragma once

#include "zel_automation_export.h"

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
class ZEL_AUTOMATION_EXPORT ScriptInterruptible
{
public:
    virtual ~ScriptInterruptible() = default;
    virtual void interrupt() = 0;
};

// The script CPU-time guard. Program runs push a slice (run, time limit in ms) before they enter
// script code and pop it when the slice ends; the slices form a stack, innermost last. Each
// slice is charged only the time it runs itself: a slice pushed on top of another (a run
// resumed inside another run's slice) pauses the outer slice's clock until it is popped again.
// Every 100 ms a timer on the watchdog's own thread, named "ScriptWatchdog", interrupts every
// run on the stack whose slice has outlived its own limit, outermost first. One instance exists
// while any program run exists (the runs create and destroy it); no parent. push and pop are
// called on the GUI thread.
class ZEL_AUTOMATION_EXPORT Watchdog : public QObject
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
        qint64 runningSinceUs; // when the slice last went on top of the stack
        qint64 usedUs; // what it ran before a slice above it paused it
    };

    // Microseconds of the monotonic clock, or of the time base's test clock while a test
    // drives it.
    qint64 nowUs() const;

    QThread m_thread;
    QMutex m_mutex;
    std::vector<Entry> m_activeCoroutine;
    QElapsedTimer m_elapsed;
};

} // namespace zel

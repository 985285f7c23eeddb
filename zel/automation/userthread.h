#pragma once

#include "zel_automation_export.h"

#include "zel/automation/program.h"
#include "zel/automation/watchdog.h"
#include "zel/core/script/eventwaiter.h"

#include <QHash>
#include <QJSValue>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <atomic>
#include <cfloat>
#include <memory>

namespace zel {

class Context;
struct Event;
class NameRegistry;
class SAutomation;
class ScriptEngine;
class Statement;
struct mco_coro;

// One run of one program. The run's script, generated from the program's statements, executes
// on a coroutine of its own on the GUI thread in slices: a slice ends only where the script
// waits or yields, and the zero-interval resume timer starts the next one on the next pass of
// the event loop. The script waits on events of the run (flags, conditions, called programs,
// time-outs, calls to the user interface): a wait yields until one of them is signalled, and
// the run's events die with it. Every slice is timed by the script watchdog, which interrupts a slice that
// computes longer than the program's `timeout`. The run has its own script engine with the
// "Automation" object. Created by Program::start (paused) and destroyed by Program::stop; when
// the script ends, the run calls Program::stop itself. Not an operating-system thread.
class ZEL_AUTOMATION_EXPORT UserThread : public QObject,
                                         public ScriptInterruptible,
                                         public EventWaiter
{
    Q_OBJECT

public:
    enum WaitResult { WaitOk = 0, WaitTimeout = 1, WaitInterrupted = 2 };
    Q_ENUM(WaitResult)
    enum SignalMode { Immediate = 0, Delayed = 1 };
    Q_ENUM(SignalMode)

    // The run's stack: reserved with an inaccessible guard page below it and committed only as
    // it is touched, so a run costs the stack it uses. The script call budget bounds script
    // calls, not native code: a recursion through a C++ method that calls back into script (a
    // value's toString printed by Automation.print, an object's invokable, the name given to
    // Automation.run) needs up to 4.6 KB of native stack per script call, measured with the
    // engine's interpreter (4.2 KB with its JIT), against about 1.2 KB for plain script
    // recursion. At the default budget of 600 calls that is 2.75 MB; with twice that as margin
    // the run asks for 8 MiB, and for a budget set higher in the environment proportionally
    // more.
    static constexpr std::size_t StackSize = 8 * 1024 * 1024;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's red zones widen the frames of this system's own code on those roads:
    // measured up to 6.8 KB per script call, so such a build's runs get 9 MiB.
    static constexpr std::size_t NativeBytesPerScriptCall = 7000;
#else
    static constexpr std::size_t NativeBytesPerScriptCall = 4700;
#endif
    // StackSize, or twice the worst native cost of the budget's calls when that is more.
    static std::size_t stackSize();

    UserThread(Program *program, NameRegistry *names, ProgramHandle instigator,
               const QVariantMap &environment, const QVariantList &arguments);
    ~UserThread() override;

    // How many runs exist now; the watchdog lives exactly while this is not 0.
    static int liveThreads();
    static Watchdog *watchdog();

    bool paused() const { return m_paused; }
    void setPaused(bool paused);
    void yieldSlice();
    void stop(const QString &reason);
    void interrupt() override;
    // Skips the current wait: a time-out ends it, a called program's own wait is skipped.
    void cancelWaits();
    // Gives `event` the next id of the run and owns it.
    int addEvent(Event *event);
    bool waiting() const { return !m_waitEvents.isEmpty(); }

    Statement *currentStatement() const;
    void setStateText(const QString &text);
    void beginTimedState(double seconds);
    // The state text and how long it lasts; the program shows the time left.
    void setStateInfo(const QString &text, double seconds);
    // The last line the run printed; it replaces the state text.
    void setPrintedText(const QString &text);
    QString printedText() const { return m_printedText; }
    QVariant environmentValue(const QString &key, const QVariant &fallback) const;
    QJSValue toEngineValue(const QVariant &value);

    Program *program() const { return m_program; }
    ProcessManager *processManager() const;
    Context *context() const;
    ScriptEngine *engine() const { return m_engine.get(); }
    SAutomation *automation() const { return m_automation; }
    ProgramHandle instigator() const { return m_instigator; }
    ProgramHandle syncCallee() const { return m_syncCallee; }
    QString stateText() const { return m_stateText; }
    // On the time base's monotonic clock, so that the remaining time shown survives a clock step.
    double timedStateStart() const { return m_timedStateStart; }
    double timedStateDuration() const { return m_timedStateDuration; }
    QString reason() const { return m_reason; }
    QVariant result() const { return m_result; }
    bool finished() const;
    bool cpuTimeExceeded() const { return m_cpuTimeExceeded; }
    const QString &source() const { return m_source; }

    Q_INVOKABLE void yield();
    Q_INVOKABLE void updateCurrentStatement();

    Q_INVOKABLE int createEvent();
    Q_INVOKABLE void destroyEvent(int event_handle);
    Q_INVOKABLE int createTimerEvent(double seconds);
    Q_INVOKABLE int createTriggerEvent(const QJSValue &func);
    Q_INVOKABLE int createCallEvent(const QString &program, bool synchronous,
                                    const QVariantList &arguments);
    Q_INVOKABLE int createAsyncProcedureCallEvent(const QJsonValue &arguments);
    Q_INVOKABLE QJsonValue asyncProcedureCallResults(int apcEvent) const;
    // The largest double is no time-out. Only inside the run's own slices.
    Q_INVOKABLE zel::UserThread::WaitResult waitForMultipleEvents(const QList<int> &events,
                                                                  bool waitAll = true,
                                                                  double seconds = DBL_MAX);
    Q_INVOKABLE void signalEvent(int event);
    Q_INVOKABLE bool eventIsSignaled(int event) const;
    Q_INVOKABLE zel::ProgramResult getCallResult(int event) const;

    QObject *waiterContext() override { return this; }
    int createWaitEvent() override { return createEvent(); }
    EventWaiter::WaitResult waitForEvent(int event, double seconds) override
    {
        return EventWaiter::WaitResult(waitForMultipleEvents({ event }, true, seconds));
    }
    void signalWaitEvent(int event) override { signalEvent(event); }
    void destroyWaitEvent(int event) override { destroyEvent(event); }

signals:
    void pausedChanged();
    void stateInfoChanged();

private slots:
    void resume();
    void resumeLater();

private:
    static void coroutineEntry(mco_coro *co);
    void run();
    void markStatement(int line, const QString &text, bool onlyWhenClear);
    // The lines of the program's source the engine was at when the pending exception was
    // thrown, innermost first; empty when nothing is pending or the engine did not record it.
    QList<int> thrownAtLines() const;
    Statement *statementAtLine(int line) const;
    void destroyAllEvents();
    bool callCycle(ProgramHandle callee) const;

    Program *m_program;
    std::atomic<bool> m_cpuTimeExceeded = false;
    std::atomic<bool> m_interrupted = false;
    bool m_paused = true;
    mco_coro *m_coroutine = nullptr;
    int m_currentLine = 0;
    QList<QPointer<Statement>> m_lineStatements;
    QString m_source;
    // The source with its secrets masked, for the log.
    QString m_loggableSource;
    ProgramHandle m_instigator;
    std::unique_ptr<ScriptEngine> m_engine;
    QTimer m_resumeTimer;
    SAutomation *m_automation = nullptr;
    QString m_reason;
    QVariant m_result;
    QString m_stateText;
    QString m_printedText;
    double m_timedStateStart = 0;
    double m_timedStateDuration = 0;
    ProgramHandle m_syncCallee = 0;
    QHash<int, Event *> m_events;
    QList<int> m_waitEvents;
    int m_nextEventId = 1;
    bool m_cancelling = false;
    QVariantList m_arguments;
    QVariantMap m_environment;
    // The program function, compiled on the GUI thread's stack before the first slice.
    QJSValue m_function;
    QString m_compileError;
    bool m_reported = false;
};

} // namespace zel

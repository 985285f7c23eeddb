#pragma once

#include "zel_automation_export.h"

#include "zel/automation/program.h"

#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <functional>

namespace zel {

class AsyncProcedureCall;
class Binding;
class ProcessManager;
class UserThread;

// Something a program run waits for, addressed by an id unique within its run (UserThread).
// `signaled` is raised when it happens and cleared when a wait consumes it. Owned by the run's
// event table.
struct ZEL_AUTOMATION_EXPORT Event
{
    enum Type { Generic = 0, Trigger = 1, Call = 2, Timer = 3, AsyncProcedureCall = 4 };

    virtual ~Event() = default;
    // What skipping a wait on this event does; most events ignore a skip.
    virtual void cancel(UserThread *thread, int id);
    virtual int type() const = 0;

    bool signaled = false;
};

// Raised by whoever holds its id.
struct ZEL_AUTOMATION_EXPORT GenericEvent : Event
{
    int type() const override { return Generic; }
};

// A condition of the run's script, evaluated by a binding in the run's engine outside the
// run's slices; signalled each time its value becomes true.
struct ZEL_AUTOMATION_EXPORT TriggerEvent : Event
{
    ~TriggerEvent() override;
    int type() const override { return Trigger; }

    // Guarded: a binding that went by itself is not deleted twice.
    QPointer<Binding> binding;
};

// The end of a called program's run. Destroying an unsignalled synchronous call stops the
// callee: a synchronous call ends with its caller.
struct ZEL_AUTOMATION_EXPORT CallEvent : Event
{
    CallEvent(ProgramHandle callee, bool synchronous, ProcessManager *processManager);
    ~CallEvent() override;
    void cancel(UserThread *thread, int id) override;
    int type() const override { return Call; }

    ProgramHandle callee;
    bool synchronous;
    ProcessManager *processManager;
    QString exception;
    QVariant result;
};

// A precise single-shot time-out. The largest double means none. NaN or a negative time means
// no wait (0) and is warned about; a time beyond the timer's 32-bit millisecond range is
// waited for in several arms of the timer. A skip signals it.
struct ZEL_AUTOMATION_EXPORT TimerEvent : Event
{
    TimerEvent();
    void cancel(UserThread *thread, int id) override;
    int type() const override { return Timer; }

    // Arms the timer for `seconds`; `fired` runs once when the whole time has passed.
    void start(double seconds, std::function<void()> fired);
    // The timer's time-out: re-arms while time is left, else fires.
    void elapsed();
    // The milliseconds still to wait after the current arm of the timer.
    double pendingMilliseconds() const { return m_pending; }

    QTimer timer;

private:
    void arm();

    double m_pending = 0;
    std::function<void()> m_fired;
};

// An asynchronous procedure call to the user interface; the call dies with the event.
struct ZEL_AUTOMATION_EXPORT AsyncProcedureCallEvent : Event
{
    AsyncProcedureCallEvent();
    ~AsyncProcedureCallEvent() override;
    int type() const override { return AsyncProcedureCall; }

    zel::AsyncProcedureCall *call;
};

} // namespace zel

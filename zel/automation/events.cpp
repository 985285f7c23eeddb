/*
 * Ends, cancels and times the events a run waits on. Destruction carries meaning here: an event
 * deletes the binding or procedure call it holds, and an unsignalled synchronous call stops its
 * callee. A skip does nothing by default, is passed on to the callee of a call, and ends a timer's
 * wait at once.
 */
#include "zel/automation/events.h"

#include "zel/automation/asyncprocedurecall.h"
#include "zel/automation/processmanager.h"
#include "zel/automation/userthread.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/binding.h"

#include <QDebug>
#include <QJSEngine>

#include <cfloat>
#include <climits>
#include <cmath>

namespace zel {

void Event::cancel(UserThread *thread, int id)
{
    Q_UNUSED(thread)
    Q_UNUSED(id)
}

TriggerEvent::~TriggerEvent()
{
    delete binding.data();
}

CallEvent::CallEvent(ProgramHandle callee, bool synchronous, ProcessManager *processManager)
    : callee(callee)
    , synchronous(synchronous)
    , processManager(processManager)
{
}

CallEvent::~CallEvent()
{
    // A signalled call has already ended and an asynchronous callee may outlive its caller, so
    // neither is stopped.
    if (signaled || !synchronous)
        return;
    if (Program *program = processManager->programByHandle(callee))
        program->stop(QStringLiteral("Caller was stopped"));
}

void CallEvent::cancel(UserThread *thread, int id)
{
    Q_UNUSED(thread)
    Q_UNUSED(id)
    if (Program *program = processManager->programByHandle(callee))
        program->skip();
}

TimerEvent::TimerEvent()
{
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
}

void TimerEvent::start(double seconds, std::function<void()> fired)
{
    m_fired = std::move(fired);
    if (std::isnan(seconds) || seconds < 0) {
        qWarning() << "[automation] Invalid wait time, not waiting:" << seconds;
        seconds = 0;
    }
    // The largest double becomes infinity, which no subtraction in arm() reduces, so such a wait
    // does not run out.
    m_pending = seconds == DBL_MAX ? HUGE_VAL : seconds * 1000.0;
    arm();
}

void TimerEvent::arm()
{
    // A wait of 3,000,000 s is 3,000,000,000 ms: the first arm takes 2,147,483,647 and leaves
    // 852,516,353 for the second. A wait of 2.5 ms arms 2 and leaves 0.5, on which elapsed()
    // fires.
    const double interval = std::min(std::trunc(m_pending), double(INT_MAX));
    m_pending -= interval;
    timer.start(int(interval));
}

void TimerEvent::elapsed()
{
    // Less than a millisecond left is below the timer's resolution.
    if (m_pending >= 1.0) {
        arm();
        return;
    }
    if (m_fired)
        m_fired();
}

void TimerEvent::cancel(UserThread *thread, int id)
{
    timer.stop();
    thread->signalEvent(id);
}

AsyncProcedureCallEvent::AsyncProcedureCallEvent()
    : call(new zel::AsyncProcedureCall)
{
    // A handler in QML sees the call as a signal argument; the event alone decides its end.
    QJSEngine::setObjectOwnership(call, QJSEngine::CppOwnership);
}

AsyncProcedureCallEvent::~AsyncProcedureCallEvent()
{
    delete call;
}

} // namespace zel

#include "zel/automation/sautomation.h"

#include "zel/automation/processmanager.h"
#include "zel/automation/userthread.h"

#include <QDebug>
#include <QPointer>

namespace zel {

SAutomation::SAutomation(UserThread *thread)
    : QObject(thread)
    , m_thread(thread)
{
}

void SAutomation::yield()
{
    m_thread->yield();
}

void SAutomation::wait(double seconds)
{
    m_thread->beginTimedState(seconds);
    m_thread->waitForMultipleEvents({}, true, seconds);
}

bool SAutomation::waitUntil(const QJSValue &condition, double timeout)
{
    if (!condition.isCallable()) {
        qWarning() << "Condition isn't callable" << condition.toString();
        return true;
    }
    m_thread->beginTimedState(timeout);
    const int event = m_thread->createTriggerEvent(condition);
    const UserThread::WaitResult result = m_thread->waitForMultipleEvents({event}, true, timeout);
    m_thread->destroyEvent(event);
    if (result == UserThread::WaitTimeout) {
        qWarning() << "Wait until timeout reached";
        return false;
    }
    return true;
}

ProgramResult SAutomation::run(const QString &programName, bool waitForCompletion,
                               const QVariantList &arguments)
{
    const int event = m_thread->createCallEvent(programName, waitForCompletion, arguments);
    if (waitForCompletion) {
        m_thread->beginTimedState(0);
        m_thread->waitForMultipleEvents({event});
    }
    const ProgramResult result = waitForCompletion ? m_thread->getCallResult(event)
                                                   : ProgramResult();
    m_thread->destroyEvent(event);
    return result;
}

void SAutomation::print(const QJSValue &value, const QJSValue &options)
{
    Q_UNUSED(options)
    const QString text = value.toString();
    m_thread->setStateText(text);
    m_thread->processManager()->setLastMessage(text);
    qInfo().noquote() << m_thread->program()->name() + QStringLiteral(": ") + text;
}

void SAutomation::stop(const QString &result)
{
    m_thread->program()->stop(result);
}

void SAutomation::stopAllPrograms(const QString &result)
{
    emit m_thread->processManager()->stopAllProcesses(nullptr, result);
}

void SAutomation::stopOtherPrograms(const QString &result)
{
    emit m_thread->processManager()->stopAllProcesses(m_thread->program(), result);
}

void SAutomation::stopCallers(const QString &reason)
{
    ProcessManager *pm = m_thread->processManager();
    ProgramHandle next = m_thread->instigator();
    m_thread->program()->stop(reason);
    // Each caller waits for the one it called; the chain ends at a run started by no program.
    for (int guard = 0; next && guard < 10000; ++guard) {
        Program *caller = pm->programByHandle(next);
        if (!caller || !caller->userThread())
            break;
        next = caller->userThread()->instigator();
        caller->stop(reason);
    }
}

} // namespace zel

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

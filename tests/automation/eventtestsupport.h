#pragma once

// Starts programs whose scripts reach their own run as the global "Thread", so that a test's
// script makes, signals and waits on the run's events itself. "Probe" keeps what the last
// wait through it returned, also when the run was stopped inside that wait.

#include "programtestsupport.h"

#include "zel/automation/userthread.h"
#include "zel/core/script/scriptengine.h"

#include <QJSEngine>
#include <QSignalSpy>
#include <QTest>

namespace eventtest {

class Probe : public QObject
{
    Q_OBJECT

public:
    explicit Probe(zel::UserThread *thread)
        : QObject(thread)
        , m_thread(thread)
    {
    }

    Q_INVOKABLE int wait(const QList<int> &events, bool waitAll = true)
    {
        lastResult = -1;
        lastResult = m_thread->waitForMultipleEvents(events, waitAll);
        return lastResult;
    }

    inline static int lastResult = -1;

private:
    zel::UserThread *m_thread;
};

// Starts `program` and gives its script "Thread" and "Probe" before the first slice runs.
inline zel::UserThread *start(zel::Program *program, const QVariantMap &environment = {},
                              const QVariantList &arguments = {})
{
    program->start(0, environment, arguments);
    zel::UserThread *thread = program->userThread();
    if (!thread)
        return nullptr;
    QJSEngine *js = thread->engine()->jsEngine();
    js->globalObject().setProperty("Thread", js->newQObject(thread));
    js->globalObject().setProperty("Probe", js->newQObject(new Probe(thread)));
    return thread;
}

// Runs `program` to its end and returns how it ended.
inline zel::ProgramResult runToEnd(zel::Program *program)
{
    QSignalSpy stopped(program, &zel::Program::stopped);
    if (!start(program))
        return { QStringLiteral("<not started>"), {} };
    if (!stopped.wait(10000))
        return { QStringLiteral("<no stop>"), {} };
    return stopped.first().first().value<zel::ProgramResult>();
}

} // namespace eventtest

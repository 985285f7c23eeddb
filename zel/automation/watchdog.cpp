#include "watchdog.h"

#include <QTimer>

#include <zel/serialize/timebase.h>
#include <zel/utils/system.h>

#include <cmath>

namespace zel {

namespace {

// An unbalanced pop would leave a finished slice on the stack to be timed (or pop past the end):
// a caller's programming error, refused in every build.
void check(bool condition, const char *assertion)
{
    if (!condition)
        qFatal("ASSERT: \"%s\" in Watchdog::pop", assertion);
}

} // namespace

Watchdog::Watchdog()
{
    moveToThread(&m_thread);
    connect(&m_thread, &QThread::started, this, &Watchdog::startHandler);
    restartClock();
    m_thread.start(QThread::InheritPriority);
}

Watchdog::~Watchdog()
{
    m_thread.quit();
    m_thread.wait();
}

void Watchdog::startHandler()
{
    System::setThreadName(QStringLiteral("ScriptWatchdog"));
    auto *timer = new QTimer;
    connect(timer, &QTimer::timeout, this, &Watchdog::checkAlive);
    connect(&m_thread, &QThread::finished, timer, &QObject::deleteLater);
    timer->start(100);
}

void Watchdog::push(ScriptInterruptible *thread, int timeoutMs)
{
    QMutexLocker locker(&m_mutex);
    if (m_activeCoroutine.empty())
        restartClock();
    m_activeCoroutine.push_back({ thread, timeoutMs });
}

void Watchdog::pop(ScriptInterruptible *thread)
{
    QMutexLocker locker(&m_mutex);
    check(!m_activeCoroutine.empty(), "!m_activeCoroutine.empty()");
    const Entry actual = m_activeCoroutine.back();
    check(actual.userThread == thread, "actual.userThread == ts");
    m_activeCoroutine.pop_back();
}

void Watchdog::checkAlive()
{
    QMutexLocker locker(&m_mutex);
    if (m_activeCoroutine.empty())
        return;
    // Compared in microseconds: a limit of 0 (or below) then holds at the first check after the
    // slice began, even when that check falls within the same millisecond.
    if (elapsedUs() <= qint64(m_activeCoroutine.back().timeout) * 1000)
        return;
    // The whole nesting: an inner run was resumed from inside the outer ones' slices, which
    // cannot continue before it returns.
    for (const Entry &entry : m_activeCoroutine)
        entry.userThread->interrupt();
}

void Watchdog::restartClock()
{
    m_elapsed.restart();
    if (TimeBase::hasTestClock())
        m_testClockStart = TimeBase::readClock();
}

// Monotonic time, except while a test drives the time base's clock.
qint64 Watchdog::elapsedUs() const
{
    if (TimeBase::hasTestClock())
        return qint64(std::llround((TimeBase::readClock() - m_testClockStart) * 1e6));
    return m_elapsed.nsecsElapsed() / 1000;
}

} // namespace zel

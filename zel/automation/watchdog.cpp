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
    m_elapsed.start();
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
    const qint64 now = nowUs();
    // The slice below waits for this one; its clock stands still meanwhile.
    if (!m_activeCoroutine.empty()) {
        Entry &outer = m_activeCoroutine.back();
        outer.usedUs += now - outer.runningSinceUs;
    }
    m_activeCoroutine.push_back({ thread, timeoutMs, now, 0 });
}

void Watchdog::pop(ScriptInterruptible *thread)
{
    QMutexLocker locker(&m_mutex);
    check(!m_activeCoroutine.empty(), "!m_activeCoroutine.empty()");
    const Entry actual = m_activeCoroutine.back();
    check(actual.userThread == thread, "actual.userThread == ts");
    m_activeCoroutine.pop_back();
    if (!m_activeCoroutine.empty())
        m_activeCoroutine.back().runningSinceUs = nowUs();
}

void Watchdog::checkAlive()
{
    QMutexLocker locker(&m_mutex);
    if (m_activeCoroutine.empty())
        return;
    const qint64 now = nowUs();
    const Entry *top = &m_activeCoroutine.back();
    for (const Entry &entry : m_activeCoroutine) {
        const qint64 used = entry.usedUs + (&entry == top ? now - entry.runningSinceUs : 0);
        // A limit of 0 or below stops the slice at the first check, even one that falls within
        // the microsecond the slice began in; other limits are compared in microseconds.
        if (entry.timeout <= 0 || used > qint64(entry.timeout) * 1000)
            entry.userThread->interrupt();
    }
}

qint64 Watchdog::nowUs() const
{
    if (TimeBase::hasTestClock())
        return qint64(std::llround(TimeBase::readClock() * 1e6));
    return m_elapsed.nsecsElapsed() / 1000;
}

} // namespace zel

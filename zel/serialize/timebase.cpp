#include "zel/serialize/timebase.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <memory>

namespace zel {

namespace {

    // GUI thread only, like every caller of now(): plain statics, no locking.
    double s_cachedTime = 0.0;
    bool s_cached = false;
    // Without an event loop to watch (no application yet, or a caller off the GUI thread) a
    // clearing call is queued instead, at most once per pass, even when a test drops the cache
    // in between.
    bool s_clearQueued = false;
    // The GUI thread's event dispatcher, once its signals end the passes.
    QPointer<QAbstractEventDispatcher> s_watched;

    // The test clock is read on other threads as well (the script watchdog times slices on
    // it) while a test replaces it on the GUI thread: a reader holds the function it loaded
    // until its call returns, so a replacement never destroys a clock that is being called.
    // The flag keeps the system clock's path to one relaxed load.
    using SharedClock = std::shared_ptr<const TimeBase::Clock>;
    std::atomic<bool> s_hasTestClock { false };

    std::atomic<SharedClock> &testClock()
    {
        static std::atomic<SharedClock> clock;
        return clock;
    }

    double readClockNow()
    {
        if (s_hasTestClock.load(std::memory_order_acquire)) {
            if (const SharedClock clock = testClock().load())
                return double(std::llround((*clock)() * 1000.0)) * 0.001;
        }
        return double(QDateTime::currentMSecsSinceEpoch()) * 0.001;
    }

    void dropCachedTime()
    {
        s_cached = false;
    }

    // The event dispatcher signals aboutToBlock() before a pass that may wait for events and
    // awake() when it wakes, or before a pass that may not wait: the handlers of one pass run
    // between two of these signals. Hearing them needs no wake-up of the loop, where a queued
    // clearing call costs a write and a read of the loop's wake-up descriptor, and a pass of
    // its own, in every pass that reads the time.
    bool watchDispatcher()
    {
        if (s_watched)
            return QThread::currentThread() == s_watched->thread();
        const QCoreApplication *app = QCoreApplication::instance();
        if (!app || QThread::currentThread() != app->thread())
            return false;
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher)
            return false;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher,
                         &dropCachedTime, Qt::DirectConnection);
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
                         &dropCachedTime, Qt::DirectConnection);
        s_watched = dispatcher;
        return true;
    }

} // namespace

double TimeBase::now()
{
    if (s_cached)
        return s_cachedTime;
    s_cached = true;
    s_cachedTime = readClockNow();
    if (!watchDispatcher() && !s_clearQueued) {
        s_clearQueued = true;
        QTimer::singleShot(0, [] {
            s_cached = false;
            s_clearQueued = false;
        });
    }
    return s_cachedTime;
}

double TimeBase::readClock()
{
    return readClockNow();
}

void TimeBase::setTestClock(Clock clock)
{
    if (clock) {
        testClock().store(std::make_shared<const Clock>(std::move(clock)));
        s_hasTestClock.store(true, std::memory_order_release);
    } else {
        s_hasTestClock.store(false, std::memory_order_release);
        testClock().store(nullptr);
    }
    s_cached = false;
}

void TimeBase::resetTestClock()
{
    setTestClock({});
}

bool TimeBase::hasTestClock()
{
    return s_hasTestClock.load(std::memory_order_acquire);
}

} // namespace zel

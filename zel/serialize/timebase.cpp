#include "zel/serialize/timebase.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>

namespace zel {

namespace {

    // GUI thread only, like every caller of now(): plain statics, no locking.
    double s_cachedTime = 0.0;
    bool s_cached = false;
    double s_cachedMonotonic = 0.0;
    bool s_monotonicCached = false;
    // Without an event loop to watch (no application yet, or a caller off the GUI thread) a
    // clearing call is queued instead, at most once per pass, even when a test drops the cache
    // in between.
    bool s_clearQueued = false;
    // The GUI thread's event dispatcher, once its signals end the passes.
    QPointer<QAbstractEventDispatcher> s_watched;
    // Heard only while the time is in use: a loop that nobody reads the time in pays nothing
    // for its passes. Whenever a value is cached, both signals are heard.
    QMetaObject::Connection s_awake;
    QMetaObject::Connection s_aboutToBlock;
    bool s_listening = false;
    int s_unusedPasses = 0;
    // Passes without a reading before the signals are let go; a connection costs a few times
    // what hearing a pass does, so a caller that reads the time every few passes keeps them.
    constexpr int UnusedPassesBeforeRest = 16;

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

    // The test's monotonic clock; the wall test clock stands in while it is empty.
    std::atomic<SharedClock> &testMonotonicClock()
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

    double readMonotonicNow()
    {
        if (s_hasTestClock.load(std::memory_order_acquire)) {
            SharedClock clock = testMonotonicClock().load();
            if (!clock)
                clock = testClock().load();
            if (clock)
                return double(std::llround((*clock)() * 1000.0)) * 0.001;
        }
        return std::chrono::duration<double>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void passEnds()
    {
        if (s_cached || s_monotonicCached) {
            s_cached = false;
            s_monotonicCached = false;
            s_unusedPasses = 0;
            return;
        }
        if (++s_unusedPasses < UnusedPassesBeforeRest)
            return;
        QObject::disconnect(s_awake);
        QObject::disconnect(s_aboutToBlock);
        s_listening = false;
    }

    void listen(QAbstractEventDispatcher *dispatcher)
    {
        s_awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher,
                                   &passEnds, Qt::DirectConnection);
        s_aboutToBlock = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                          dispatcher, &passEnds, Qt::DirectConnection);
        s_listening = true;
        s_unusedPasses = 0;
    }

    // The event dispatcher signals aboutToBlock() before a pass that may wait for events and
    // awake() when it wakes, or before a pass that may not wait: the handlers of one pass run
    // between two of these signals. Hearing them needs no wake-up of the loop, where a queued
    // clearing call costs a write and a read of the loop's wake-up descriptor, and a pass of
    // its own, in every pass that reads the time.
    bool watchDispatcher()
    {
        if (s_watched) {
            if (QThread::currentThread() != s_watched->thread())
                return false;
            if (!s_listening)
                listen(s_watched);
            return true;
        }
        const QCoreApplication *app = QCoreApplication::instance();
        if (!app || QThread::currentThread() != app->thread())
            return false;
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher)
            return false;
        listen(dispatcher);
        s_watched = dispatcher;
        return true;
    }

} // namespace

namespace {

    // A value was cached in this pass: make sure the end of the pass drops it.
    void cacheTaken()
    {
        if (!watchDispatcher() && !s_clearQueued) {
            s_clearQueued = true;
            QTimer::singleShot(0, [] {
                s_cached = false;
                s_monotonicCached = false;
                s_clearQueued = false;
            });
        }
    }

} // namespace

double TimeBase::now()
{
    if (s_cached)
        return s_cachedTime;
    s_cached = true;
    s_cachedTime = readClockNow();
    cacheTaken();
    return s_cachedTime;
}

double TimeBase::readClock()
{
    return readClockNow();
}

double TimeBase::monotonic()
{
    if (s_monotonicCached)
        return s_cachedMonotonic;
    s_monotonicCached = true;
    s_cachedMonotonic = readMonotonicNow();
    cacheTaken();
    return s_cachedMonotonic;
}

double TimeBase::readMonotonic()
{
    return readMonotonicNow();
}

void TimeBase::setTestClock(Clock clock, Clock monotonic)
{
    if (clock) {
        testMonotonicClock().store(
            monotonic ? std::make_shared<const Clock>(std::move(monotonic)) : nullptr);
        testClock().store(std::make_shared<const Clock>(std::move(clock)));
        s_hasTestClock.store(true, std::memory_order_release);
    } else {
        s_hasTestClock.store(false, std::memory_order_release);
        testClock().store(nullptr);
        testMonotonicClock().store(nullptr);
    }
    s_cached = false;
    s_monotonicCached = false;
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

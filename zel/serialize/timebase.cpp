#include "zel/serialize/timebase.h"

#include <QDateTime>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <memory>

namespace zel {

namespace {

    // GUI thread only, like every caller of now(): plain statics, no locking.
    double s_cachedTime = 0.0;
    bool s_cached = false;
    // A clearing call is queued at most once per pass, even when a test drops the cache in between.
    bool s_clearQueued = false;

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

} // namespace

double TimeBase::now()
{
    if (s_cached)
        return s_cachedTime;
    s_cached = true;
    s_cachedTime = readClockNow();
    if (!s_clearQueued) {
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

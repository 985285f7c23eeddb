#include "zel/serialize/timebase.h"

#include <QDateTime>
#include <QTimer>

#include <cmath>

namespace zel {

namespace {

    // GUI thread only, like every caller of now(): plain statics, no locking.
    double s_cachedTime = 0.0;
    bool s_cached = false;
    // A clearing call is queued at most once per pass, even when a test drops the cache in between.
    bool s_clearQueued = false;

    TimeBase::Clock &testClock()
    {
        static TimeBase::Clock clock;
        return clock;
    }

    double readClockNow()
    {
        const TimeBase::Clock &clock = testClock();
        if (!clock)
            return double(QDateTime::currentMSecsSinceEpoch()) * 0.001;
        return double(std::llround(clock() * 1000.0)) * 0.001;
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
    testClock() = std::move(clock);
    s_cached = false;
}

void TimeBase::resetTestClock()
{
    setTestClock({});
}

bool TimeBase::hasTestClock()
{
    return bool(testClock());
}

} // namespace zel

#pragma once

#include "zel/serialize/timebase.h"

#include <QDateTime>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

namespace ztest {

// A test clock for a window that runs in real time while the delays measured on the monotonic
// clock move only when the test says: the wall clock follows the system's (or stands where
// holdWall() put it); the monotonic clock stands at the system's steady reading of the moment
// it was made plus the seconds pass() added, so that however slowly a loaded machine runs the
// test, no wait ends by itself. Installed while it lives; readable from any thread, as the time
// base asks of a test clock.
class SteppedMonotonicClock
{
public:
    SteppedMonotonicClock() { install(); }
    ~SteppedMonotonicClock() { zel::TimeBase::resetTestClock(); }
    SteppedMonotonicClock(const SteppedMonotonicClock &) = delete;
    SteppedMonotonicClock &operator=(const SteppedMonotonicClock &) = delete;

    // Moves the monotonic clock on by `seconds`; the next reading sees it, in this pass too.
    void pass(double seconds)
    {
        m_state->monotonic.store(m_state->monotonic.load() + seconds);
        install();
    }

    // Holds the wall clock at `seconds` since the epoch; NaN lets it follow the system again.
    void holdWall(double seconds)
    {
        m_state->wall.store(seconds);
        install();
    }
    void releaseWall() { holdWall(std::numeric_limits<double>::quiet_NaN()); }

private:
    struct State
    {
        std::atomic<double> monotonic { std::chrono::duration<double>(
                std::chrono::steady_clock::now().time_since_epoch())
                                             .count() };
        std::atomic<double> wall { std::numeric_limits<double>::quiet_NaN() };
    };

    // Setting the clocks again drops the time base's cached readings.
    void install()
    {
        const std::shared_ptr<State> state = m_state;
        zel::TimeBase::setTestClock(
                [state] {
                    const double held = state->wall.load();
                    return std::isnan(held) ? double(QDateTime::currentMSecsSinceEpoch()) * 0.001
                                            : held;
                },
                [state] { return state->monotonic.load(); });
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace ztest

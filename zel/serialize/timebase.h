#pragma once

#include <functional>

namespace zel {

// The process-wide time stamp: seconds since the Unix epoch (UTC) at millisecond resolution.
// Everything stamped within one event-loop pass gets the same value: the clock is read on the
// first call of a pass and the value is kept until the event dispatcher starts the next pass
// (its awake() or aboutToBlock() signal). Work queued in one pass and delivered in a later one
// reads the later pass's time. Before the application's event dispatcher exists, a zero-delay
// single shot queued by the first call clears the value instead. GUI thread only; the cache is
// neither locked nor atomic.
//
// Tests replace the clock with setTestClock() (a function returning seconds since the epoch; it
// may go backwards) and drive the event loop (processEvents(), not sendPostedEvents() alone) to
// end a pass; the programs never call it, so the system clock stays in use there.
class TimeBase
{
public:
    using Clock = std::function<double()>;

    // The time of the current event-loop pass (see above).
    static double now();
    // The clock read at this moment, without the pass cache (same clock and rounding as now()).
    // Any thread, also while the GUI thread sets or resets the test clock; a test clock read
    // this way must itself be safe to call from that thread (read an atomic, not a plain
    // variable that the test changes).
    static double readClock();

    // Test seam: every later clock reading comes from `clock` (seconds since the epoch, rounded
    // to whole milliseconds by now()). An empty function restores the system clock. Both drop
    // the cached value, so the next now() reads the new clock at once. Set and reset on the GUI
    // thread; hasTestClock() and readClock() may be called on any thread meanwhile.
    static void setTestClock(Clock clock);
    static void resetTestClock();
    static bool hasTestClock();

    TimeBase() = delete;
};

// Shorthand for TimeBase::now().
inline double now()
{
    return TimeBase::now();
}

} // namespace zel

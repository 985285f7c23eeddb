#pragma once

#include "zel_serialize_export.h"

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
// Beside it runs a monotonic clock (monotonic(), cached per pass the same way): seconds from an
// arbitrary start that never step when the wall clock is set. Whatever decides when to act (a
// poll, a timeout, a duration) reads that one; the wall clock only stamps values, rows and
// entries.
//
// Tests replace the clock with setTestClock() (a function returning seconds since the epoch; it
// may go backwards) and drive the event loop (processEvents(), not sendPostedEvents() alone) to
// end a pass; the programs never call it, so the system clock stays in use there.
class ZEL_SERIALIZE_EXPORT TimeBase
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

    // Seconds on the monotonic clock, for the current pass (like now()) or read at this moment
    // (like readClock()). Under a test clock: the test's monotonic function when one was given,
    // else the test clock itself, so that a test that only moves its wall clock forward also
    // moves this one.
    static double monotonic();
    static double readMonotonic();

    // Test seam: every later clock reading comes from `clock` (seconds since the epoch, rounded
    // to whole milliseconds by now()), and every monotonic reading from `monotonic` (rounded the
    // same way), or from `clock` when that is empty; a test steps the wall clock alone by giving
    // both. An empty `clock` restores the system clocks. Both drop the cached values, so the next
    // now() and monotonic() read the new clocks at once. Set and reset on the GUI thread;
    // hasTestClock(), readClock() and readMonotonic() may be called on any thread meanwhile.
    static void setTestClock(Clock clock, Clock monotonic = {});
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

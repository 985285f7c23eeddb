#pragma once

#include "zel_core_export.h"

#include <QtGlobal>

namespace zel {

// A request in flight that gives up at a time on the time base's monotonic clock (seconds, as
// TimeBase::monotonic()), so that setting the wall clock neither holds nor hurries a timeout.
// Armed requests wait in one list, earliest deadline first; expireOverdue() takes out each one
// whose deadline has come and calls its expire(), which completes the request with an error.
// The check is per request, never per parameter: the poller runs it at the start of every read
// cycle, and a coarse timer (about once a second, only while requests are armed) runs it when no
// cycle comes, so a request expires at most about a second late. Subclasses disarm when they
// complete normally; the destructor disarms too. GUI thread only.
class ZEL_CORE_EXPORT IoDeadline
{
public:
    IoDeadline() = default;
    IoDeadline(const IoDeadline &) = delete;
    IoDeadline &operator=(const IoDeadline &) = delete;

    // Arms for the given time, or moves the deadline there when armed already.
    void arm(double deadline);
    void disarm();
    bool armed() const { return m_armed; }
    double deadline() const { return m_deadline; }

    // Expires, earliest first, every armed request whose deadline is at or before `now`.
    static void expireOverdue(double now);
    // Requests armed now.
    static qsizetype armedCount();

protected:
    virtual ~IoDeadline();
    // Called once the request is out of the list; it may arm again or delete itself.
    virtual void expire() = 0;

private:
    double m_deadline = 0;
    IoDeadline *m_previous = nullptr;
    IoDeadline *m_next = nullptr;
    bool m_armed = false;
};

} // namespace zel

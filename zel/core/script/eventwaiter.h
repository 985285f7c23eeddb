#pragma once

#include "zel_core_export.h"

#include <cfloat>

class QObject;

namespace zel {

// What a layer below the automation engine needs to suspend the program run that called it
// until something happens: an event of the run, signalled from the GUI thread (typically by a
// signal connected in the context of `waiterContext`), waited for inside the run's own slice.
// The program's run implements it; a script engine hands it on to the wrappers it creates.
class ZEL_CORE_EXPORT EventWaiter
{
public:
    enum WaitResult { WaitOk = 0, WaitTimeout = 1, WaitInterrupted = 2 };

    // The object whose life bounds the run: connections made in its context die with the run.
    virtual QObject *waiterContext() = 0;
    virtual int createWaitEvent() = 0;
    // The largest double waits without a time-out; WaitInterrupted when the run was stopped.
    virtual WaitResult waitForEvent(int event, double seconds = DBL_MAX) = 0;
    virtual void signalWaitEvent(int event) = 0;
    virtual void destroyWaitEvent(int event) = 0;

protected:
    ~EventWaiter() = default;
};

} // namespace zel

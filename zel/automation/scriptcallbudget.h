#pragma once

#include "zel_automation_export.h"

namespace zel {

// The script call budget: how deep script calls may nest before the engine throws its
// RangeError. Qt 6.4's engine bounds recursion only by counting calls (1234 by default), never by
// looking at the native stack, so the coroutine stacks of program runs are sized from this budget
// (UserThread::stackSize). Loading the automation library sets QV4_MAX_CALL_DEPTH to
// scriptCallBudgetDefault for the whole process before any engine exists, unless the environment
// already names a budget; the engine reads the variable once, when the first engine is built.
inline constexpr int scriptCallBudgetDefault = 600;

// The budget the engines of this process use: QV4_MAX_CALL_DEPTH as they read it.
ZEL_AUTOMATION_EXPORT int scriptCallBudget();

} // namespace zel

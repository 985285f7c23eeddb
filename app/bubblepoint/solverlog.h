#pragma once

#include "app_bubblepoint_export.h"

// Routes the solver's own logging into Qt's message log, once per process: nothing of it
// reaches stderr or log files any more. Safe to call from any thread, any number of times.
APP_BUBBLEPOINT_EXPORT void initSolverLogging();

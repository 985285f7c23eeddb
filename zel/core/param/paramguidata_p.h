#pragma once

#include "zel_core_export.h"

namespace zel::detail {

// Set when the time limit cut off an evaluation of typed text since ParamGuiData::setDisplay()
// began; the evaluation is defined with the script layer (script/paramguidatascript.cpp). The
// GUI data is GUI-thread only; the flag tells setDisplay() that displayToValue() has no value.
extern ZEL_CORE_EXPORT thread_local bool t_inputInterrupted;

} // namespace zel::detail

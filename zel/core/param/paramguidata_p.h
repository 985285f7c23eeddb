#pragma once

namespace zel::detail {

// Set when the time limit cut off an evaluation of typed text since ParamGuiData::setDisplay()
// began; the evaluation is defined with the script layer (script/paramguidatascript.cpp). The
// GUI data is GUI-thread only; the flag tells setDisplay() that displayToValue() has no value.
extern thread_local bool t_inputInterrupted;

} // namespace zel::detail

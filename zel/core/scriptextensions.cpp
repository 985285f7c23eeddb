#include "zel/core/scriptextensions.h"

#include "zel/core/fluidextension.h"
#include "zel/core/timeextension.h"
#include "zel/core/unitsextension.h"

namespace zel {

void registerScriptExtensions()
{
    // Function-local statics: constructed once, in this order, on the first call.
    static FluidExtension fluid;
    static TimeExtension time;
    // The "Bubblepoint" extension of the bubble-point models registers here, between Time
    // and Units, once that module exists.
    static UnitsExtension units;
}

} // namespace zel

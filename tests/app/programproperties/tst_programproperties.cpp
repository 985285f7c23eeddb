// The program properties dialog over real programs: each field's write, a rename that re-points
// every CALL (trigger actions too), refused names and time-outs, the change check, and the dialog
// closing with its program.

#include "../programviewsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(programproperties, ztest::ProgramViewSetup)

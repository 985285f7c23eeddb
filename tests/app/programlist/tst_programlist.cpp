// The program list over the real process manager, on the engine the main program's start-up
// prepares: filtering and sorting, add, copy and delete, single and multiple imports of real
// program files, exports into temporary folders, the pane menu and the row actions by role.

#include "../programviewsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(programlist, ztest::ProgramViewSetup)

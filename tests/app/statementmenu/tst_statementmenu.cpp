// The statement menu over the real catalogue, on the engine the main program's start-up
// prepares.

#include "../programviewsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(statementmenu, ztest::ProgramViewSetup)

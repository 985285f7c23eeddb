// The action program's button and its editor popup over real triggers and the real catalogue,
// on the engine the main program's start-up prepares.

#include "../programviewsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(programeditorpopup, ztest::ProgramViewSetup)

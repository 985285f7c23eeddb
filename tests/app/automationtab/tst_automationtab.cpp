// The automation page over the real process manager and project manager, on the engine the main
// program's start-up prepares: new projects, real project archives, the editors side by side and
// statement insertion at the shared cursor.

#include "../programviewsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(automationtab, ztest::ProgramViewSetup)

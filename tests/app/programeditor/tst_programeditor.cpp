// The program editor on the engine as the program prepares it, over the real process manager
// and the system clipboard.

#include "editorsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(programeditor, ztest::EditorSetup)

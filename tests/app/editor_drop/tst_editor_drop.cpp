// Drops onto the program editor through the platform's drag, on the engine as the program
// prepares it.

#include "../statementviewsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(editor_drop, ztest::StatementTreeSetup)

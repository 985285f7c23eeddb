// The run-time popup answered for running programs, on the engine as the program prepares it,
// in a real window.

#include "../statementviewsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(basicpopup, ztest::StatementTreeSetup)

// The bubble-point editor's QML tests on the engine as the program prepares it.

#include "../statementviewsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(cmdbubblepoint, ztest::StatementTreeSetup)

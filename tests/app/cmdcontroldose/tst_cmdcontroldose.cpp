// The CONTROL and RESET ACCUMULATOR editors' QML tests on the engine as the program prepares it.

#include "../statementviewsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(cmdcontroldose, ztest::StatementTreeSetup)

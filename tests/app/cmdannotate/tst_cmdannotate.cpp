// The annotation editors' QML tests on the engine as the program prepares it.

#include "../statementviewsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(cmdannotate, ztest::StatementTreeSetup)

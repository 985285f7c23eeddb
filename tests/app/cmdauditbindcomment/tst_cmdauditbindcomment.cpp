// The audit-event, bind and comment editors' QML tests on the engine as the program prepares it.

#include "../statementviewsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(cmdauditbindcomment, ztest::StatementTreeSetup)

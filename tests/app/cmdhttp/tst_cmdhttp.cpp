// The EVAL and HTTP editors' QML tests on the engine as the program prepares it.

#include "../statementeditorsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(cmdhttp, ztest::StatementEditorSetup)

// The DEVICE ACTION editor's QML tests on the engine as the program prepares it.

#include "../statementeditorsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(cmddeviceaction, ztest::StatementEditorSetup)

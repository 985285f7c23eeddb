/*
 * Runs a Qt Quick Test program whose engine LabelSetup prepares.
 */
#include "../labelboxsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(tst_sheetcontainer, LabelSetup)

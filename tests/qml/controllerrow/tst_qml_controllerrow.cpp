/*
 * Runs QML tests with EditorSetup's temporary home and per-engine `fixture`.
 */
#include "../editorfixture.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(tst_qml_controllerrow, EditorSetup)

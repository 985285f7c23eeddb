/*
 * Runs the QML test cases as qml_parametergroup, with one PanelSetup object receiving Qt Quick
 * Test's setup calls.
 */
#include "../parameterpanelsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(qml_parametergroup, PanelSetup)

#include "tst_qml_parametergroup.moc"

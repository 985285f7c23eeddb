/*
 * Runs the QML test cases as qml_parameterstab, on the PanelSetup that qml_parametergroup also
 * uses.
 */
#include "../parameterpanelsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(qml_parameterstab, PanelSetup)

/*
 * Runs the QML test cases under the name sampleplot_qml.
 */
#include <QtQuickTest>

QUICK_TEST_MAIN(sampleplot_qml)

/*
 * Runs the Quick Test cases of the basic dialogs as one executable.
 */
#include <QtQuickTest>

QUICK_TEST_MAIN(tst_qml_basicdialogs)

/*
 * Supplies the main function that runs the QML tests named objectlistmodel.
 */
#include <QtQuickTest>
QUICK_TEST_MAIN(objectlistmodel)

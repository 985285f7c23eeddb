/*
 * Runs the Quick Test cases for the Bronkhorst database as one executable.
 */
#include <QtQuickTest>

QUICK_TEST_MAIN(qml_bronkhorstdatabase)

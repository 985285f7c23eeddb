/*
 * Runs the QML cases on the shared tile view set-up alone.
 */
#include "../tileviewfixture.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(program_view, TileViewSetup)

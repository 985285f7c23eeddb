/*
 * Runs QML test cases with the shared tile view fixture as setup object.
 */
#include "../tileviewfixture.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(graph_legend, TileViewSetup)

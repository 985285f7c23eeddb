/*
 * Runs the `tile_look_pixels` QML cases with the shared tile view setup.
 */
#include "../tileviewfixture.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(tile_look_pixels, TileViewSetup)

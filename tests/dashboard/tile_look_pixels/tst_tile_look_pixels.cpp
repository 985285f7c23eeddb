#include "../tileviewfixture.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(tile_look_pixels, TileViewSetup)

#include "tst_tile_look_pixels.moc"

/*
 * Defines the test's main; `ImageTileViewSetup` readies each QML engine first.
 */
#include "../imagetestsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(image_tile, ImageTileViewSetup)

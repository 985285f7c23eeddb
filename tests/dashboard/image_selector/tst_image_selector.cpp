/*
 * Runs the QML cases with `images` and `drag` as context properties.
 */
#include "../imagetestsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(image_selector, ImageTileViewSetup)

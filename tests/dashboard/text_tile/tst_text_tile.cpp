/*
 * Runs the `text_tile` QML cases with the shared tile view setup.
 */
#include "../tileviewfixture.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(text_tile, TileViewSetup)

#include "tst_text_tile.moc"

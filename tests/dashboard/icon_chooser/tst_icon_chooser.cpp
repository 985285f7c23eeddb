#include "../tileviewfixture.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(icon_chooser, TileViewSetup)

#include "tst_icon_chooser.moc"

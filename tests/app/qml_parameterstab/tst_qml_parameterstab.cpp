#include "../parameterpanelsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(qml_parameterstab, PanelSetup)

#include "tst_qml_parameterstab.moc"

/*
 * Runs the config editor's Quick Tests, with the accounts fixture set up first.
 */
#include "accountsfixture.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(configeditor, ztest::AccountsSetup)

// The run controls of one program over real runs: the enabling, filling and label of every run
// state, the exclusive-program rule, resuming without new arguments and runs started elsewhere.

#include "../programviewsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(programrunner, ztest::ProgramViewSetup)

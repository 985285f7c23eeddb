// A program list row in a real window: the run button by run state and exclusivity, the role
// words, the rights that disable the row's content, and the drag that carries the program's name.

#include "../programviewsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(programdelegate, ztest::ProgramViewSetup)

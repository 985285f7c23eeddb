// Program files through the program list and the program editor: refused imports per path,
// export-all file names, a replaced running program and the messages of failed exports.

#include "../programviewsupport.h"

#include <QtQuickTest>

QUICK_TEST_MAIN_WITH_SETUP(programfiles, ztest::ProgramViewSetup)

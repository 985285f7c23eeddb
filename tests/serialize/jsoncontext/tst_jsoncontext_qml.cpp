// Qt Quick Test runner for the JsonContext's script side; the fixture classes register their
// type names at start-up so that QML can build and write them through the context.
#include "jsonfixtures.h"

#include <QtQuickTest>

QUICK_TEST_MAIN(jsoncontext)

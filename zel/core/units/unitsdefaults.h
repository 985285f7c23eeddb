#pragma once

#include <QString>

namespace zel {

// The start-up values of the unit configuration texts: the built-in definitions (the program's
// unit vocabulary, restored by Units::clear) and the empty display-unit map and number format.
// Constants created on first use; any thread.
namespace UnitsDefaults {

    const QString &unitDefinitions();
    const QString &displayUnitMap();
    const QString &numberFormat();

} // namespace UnitsDefaults

} // namespace zel

#pragma once

#include "zel_core_export.h"

#include <QString>

namespace zel {

// The start-up values of the unit configuration texts: the built-in definitions (the program's
// unit vocabulary, restored by Units::clear) and the empty display-unit map and number format.
// Constants created on first use; any thread.
namespace UnitsDefaults {

ZEL_CORE_EXPORT const QString &unitDefinitions();
ZEL_CORE_EXPORT const QString &displayUnitMap();
ZEL_CORE_EXPORT const QString &numberFormat();

} // namespace UnitsDefaults

} // namespace zel

#pragma once

#include "zel_drivers_export.h"

#include <QLatin1StringView>
#include <QtGlobal>

namespace zel {

// One fixed parameter of an instrument that keeps each value in one holding register as the
// value times a scale. The row's index in its table is the parameter's paramId.
struct ZEL_DRIVERS_EXPORT ScaledRegister
{
    qint32 address;
    QLatin1StringView name;
    qint32 scale;
    bool writable;
};

} // namespace zel

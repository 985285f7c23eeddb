#pragma once

#include "zel_drivers_export.h"

#include "zel/drivers/modbus/scaledregisterdevice.h"

namespace zel {

// A Eurotherm temperature controller: "SETPOINT", "TEMPERATURE" and "WORKING_OUTPUT", each a
// scaled holding register; auto-detection probes register 1. GUI thread only.
class ZEL_DRIVERS_EXPORT Eurotherm : public ScaledRegisterDevice
{
    Q_OBJECT

public:
    Q_INVOKABLE Eurotherm(QObject *parent, zel::Context *cctx);
};

} // namespace zel

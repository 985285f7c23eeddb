#pragma once

#include "zel_drivers_export.h"

#include "zel/drivers/modbus/scaledregisterdevice.h"

namespace zel {

// An Emotron AC motor drive: four writable control values and ten read-only status values,
// each a scaled holding register; auto-detection probes register 2100. GUI thread only.
class ZEL_DRIVERS_EXPORT EmotronDevice : public ScaledRegisterDevice
{
    Q_OBJECT

public:
    Q_INVOKABLE EmotronDevice(QObject *parent, zel::Context *cctx);
};

} // namespace zel

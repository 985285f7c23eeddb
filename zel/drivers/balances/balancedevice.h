#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/simpledevice.h"
#include "zel/drivers/net/ownedclientdevice.h"

#include <QLatin1StringView>
#include <QtQml/qqmlregistration.h>

namespace zel {

// A balance that reports one read-only weight, the parameter "measurement", over a message
// client of its own: ready while the client is connected, polled by the client's AutoPoller,
// and stored with the client's JSON under the key its driver names. The drivers build their
// requests and decode their replies. Lives in the device tree; GUI thread only.
class ZEL_DRIVERS_EXPORT BalanceDevice : public OwnedClientDevice<SimpleDevice>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")
    Q_PROPERTY(zel::Parameter *measurement READ measurement CONSTANT)

public:
    ~BalanceDevice() override;

    Parameter *measurement() const { return m_measurement; }

protected:
    BalanceDevice(QObject *parent, Context *context);

private:
    Parameter *m_measurement;
};

} // namespace zel

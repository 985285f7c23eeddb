#pragma once

#include "zel_core_export.h"

#include "zel/core/devices/device.h"

#include <QMap>

namespace zel {

// The common base of drivers that build their parameters up front: a map from key to parameter,
// filled by the driver's constructor, which gives parm(), parmKeys() (sorted) and
// constructedParameters() (in key order). Owns the parameters of its map and deletes them first
// when it is destroyed. GUI thread only.
class ZEL_CORE_EXPORT SimpleDevice : public Device
{
    Q_OBJECT

public:
    SimpleDevice(QObject *parent, Context *context);
    ~SimpleDevice() override;

    // The parameter under the key, or null; never constructs one.
    Parameter *parm(const QString &key, bool create) override;
    using Device::parm;
    QStringList parmKeys() const override;
    QList<Parameter *> constructedParameters() const override;

protected:
    // Key → parameter, filled by the driver; the device deletes what it holds.
    QMap<QString, Parameter *> m_parameters;
};

} // namespace zel

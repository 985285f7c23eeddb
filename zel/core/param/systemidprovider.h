#pragma once

#include "zel_core_export.h"

#include <QObject>
#include <QString>

namespace zel {

// How a persistence provider learns the installation's system identifier; the system
// configuration implements it. Not a QObject; found through qobject_cast (interface id
// "zel.SystemIdProvider").
class ZEL_CORE_EXPORT SystemIdProvider
{
public:
    virtual ~SystemIdProvider();
    virtual QString systemId() const = 0;
};

} // namespace zel

#define ZelSystemIdProvider_iid "zel.SystemIdProvider"
Q_DECLARE_INTERFACE(zel::SystemIdProvider, ZelSystemIdProvider_iid)

#pragma once

#include "zel_core_export.h"

#include "zel/core/io/zel.h"

#include <QObject>

#include <span>

namespace zel {

class IoCollector;
class Parameter;

// The interface of devices that read many parameters with one request. The bulk reader finds it
// on a device with qobject_cast (interface id "zel.BulkIoTrait"; the driver lists it in
// Q_INTERFACES) and hands it the parameters of one group at a time; the plain single read of
// such a device is a bulk read of one parameter. The span is valid only during the call.
class ZEL_CORE_EXPORT BulkIoTrait
{
public:
    // Reads all `params` (of this device, all with the group number `groupId`) and completes
    // the collector once for the whole call, after every parameter's raw value has been stored.
    virtual void readRawBulk(std::span<Parameter *const> params, int groupId,
                             IoCollector *collector, Zel::IoFlags flags)
        = 0;

protected:
    ~BulkIoTrait() = default;
};

} // namespace zel

#define ZelBulkIoTrait_iid "zel.BulkIoTrait"
Q_DECLARE_INTERFACE(zel::BulkIoTrait, ZelBulkIoTrait_iid)

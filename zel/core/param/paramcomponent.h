#pragma once

#include "zel_core_export.h"

#include <QObject>

namespace zel {

// A parameter component that survives Parameter::reset(): instead of being deleted it returns
// to its defaults. Not a QObject; found through qobject_cast (interface id "zel.ParamComponent").
class ZEL_CORE_EXPORT ParamComponent
{
public:
    virtual void reset() = 0;
    virtual ~ParamComponent();
};

} // namespace zel

#define ZelParamComponent_iid "zel.ParamComponent"
Q_DECLARE_INTERFACE(zel::ParamComponent, ZelParamComponent_iid)

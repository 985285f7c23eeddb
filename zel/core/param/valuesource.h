#pragma once

#include "zel_core_export.h"

#include <QObject>

namespace zel {

// What drives a parameter besides the user: a binding, a controller, a timer. Sources register
// with their parameter (Parameter::addValueSource) and at most one of them is active at a time;
// the parameter calls activate() when a source becomes the active one and deactivate() when it
// stops being it. Not a QObject; found through qobject_cast (interface id "zel.ValueSource").
class ZEL_CORE_EXPORT ValueSource
{
public:
    virtual void activate() = 0;
    virtual void deactivate() = 0;

protected:
    ~ValueSource() = default;
};

} // namespace zel

#define ZelValueSource_iid "zel.ValueSource"
Q_DECLARE_INTERFACE(zel::ValueSource, ZelValueSource_iid)

#include "zel/core/reportobject.h"

namespace zel {

ReportObject::~ReportObject() = default;
Reportable::~Reportable() = default;

} // namespace zel

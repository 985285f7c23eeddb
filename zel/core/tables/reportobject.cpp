#include "zel/core/tables/reportobject.h"

namespace zel {

ReportObject::~ReportObject() = default;
Reportable::~Reportable() = default;

} // namespace zel

#include "zel/utils/logmodel.h"

namespace zel {

LogModel::~LogModel() = default;

} // namespace zel

#include "zel/core/io/zel.h"

#include "zel/utils/debuglogmodel.h"

namespace zel {

Zel::Zel(QObject *parent)
    : QObject(parent)
{
}

DebugLogModel *Zel::debugLog() const
{
    return DebugLogModel::instance();
}

} // namespace zel

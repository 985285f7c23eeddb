/*
 * Pre-increments one atomic counter, so concurrent callers get different names.
 */
#include "zel/history/reportnames.h"

#include <atomic>

namespace zel {

QString reportUniqueName()
{
    static std::atomic<quint64> counter { 0 };
    return QStringLiteral("_%1").arg(++counter);
}

} // namespace zel

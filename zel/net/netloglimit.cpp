#include "zel/net/netloglimit.h"

#include "zel/serialize/timebase.h"

namespace zel {

bool NetLogLimit::admit(const QString &peer, Kind kind, QString *suffix)
{
    const double now = TimeBase::monotonic();
    const QString key = QString::number(int(kind)) + QLatin1Char('|') + peer;
    auto it = m_entries.find(key);
    if (it != m_entries.end() && now - it->last < Interval) {
        ++it->leftOut;
        return false;
    }
    const int leftOut = it != m_entries.end() ? it->leftOut : 0;
    if (m_entries.size() >= PruneAbove)
        prune(now);
    m_entries.insert(key, Entry { now, 0 });
    if (suffix)
        *suffix = leftOut > 0 ? QStringLiteral(" (%1 more left out)").arg(leftOut) : QString();
    return true;
}

void NetLogLimit::prune(double now)
{
    // An entry whose interval has passed only carries a count; dropping it loses that count,
    // which is the price of a bounded table.
    m_entries.removeIf([now](const auto &entry) { return now - entry.value().last >= Interval; });
}

} // namespace zel

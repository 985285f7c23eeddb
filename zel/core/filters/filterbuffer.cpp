#include "zel/core/filters/filterbuffer.h"

#include "zel/serialize/timebase.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel {

FilterBuffer::FilterBuffer(QObject *parent, Context *context)
    : Filter(parent, context)
{
}

void FilterBuffer::setPeriod(double period)
{
    if (m_period == period)
        return;
    m_period = period;
    emit periodChanged();
}

void FilterBuffer::resetState()
{
    m_buffer.clear();
}

bool FilterBuffer::addSample(const QVariant &value)
{
    bool ok = false;
    const double x = value.toDouble(&ok);
    if (!ok || !std::isfinite(x))
        return false;

    const auto n = qsizetype(m_buffer.size());
    m_buffer.emplace_back(x, now());

    // n intervals lie between the oldest and the newest sample. With no interval yet, or all
    // samples stamped alike, the quotient is not finite and the window keeps what it has.
    const double interval = (m_buffer.back().second - m_buffer.front().second) / double(n);
    const double keep = std::round(m_period / interval);
    if (std::isfinite(keep) && keep >= 0 && keep <= double(std::numeric_limits<qint32>::max())) {
        const auto k = qsizetype(keep);
        while (qsizetype(m_buffer.size()) > k)
            m_buffer.pop_front();
    }
    while (qsizetype(m_buffer.size()) > maxSamples)
        m_buffer.pop_front();
    return true;
}

FilterBuffer::Summary FilterBuffer::summary() const
{
    if (m_buffer.empty())
        return {};
    return summarise(0, qsizetype(m_buffer.size()) - 1);
}

FilterBuffer::Summary FilterBuffer::summarise(qsizetype first, qsizetype last) const
{
    // Pairwise halves keep the rounding error of long windows small; short runs at the leaves
    // are summed in order, which costs nothing in accuracy and saves most of the recursion.
    if (last - first < 8) {
        Summary s;
        const auto end = m_buffer.cbegin() + (last + 1);
        for (auto it = m_buffer.cbegin() + first; it != end; ++it) {
            const double x = it->first;
            if (!std::isfinite(x))
                continue;
            if (s.count == 0) {
                s.min = x;
                s.max = x;
            } else {
                s.min = std::min(s.min, x);
                s.max = std::max(s.max, x);
            }
            s.sum += x;
            s.sumSquares += x * x;
            ++s.count;
        }
        return s;
    }
    const qsizetype mid = (first + last) / 2;
    const Summary a = summarise(first, mid);
    const Summary b = summarise(mid + 1, last);
    if (a.count == 0)
        return b;
    if (b.count == 0)
        return a;
    return { a.sum + b.sum, a.sumSquares + b.sumSquares, std::min(a.min, b.min),
             std::max(a.max, b.max), a.count + b.count };
}

} // namespace zel

#include "zel/core/filters/filterbuffer.h"

#include "zel/serialize/timebase.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel {

namespace {

double median3(double a, double b, double c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

} // namespace

FilterBuffer::FilterBuffer(QObject *parent, Context *context)
    : Filter(parent, context)
{
}

FilterBuffer::FilterBuffer(QObject *parent, Context *context, Sums sums)
    : Filter(parent, context)
    , m_sums(sums)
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
    clearSums();
}

bool FilterBuffer::addSample(const QVariant &value)
{
    bool ok = false;
    const double x = value.toDouble(&ok);
    if (!ok || !std::isfinite(x))
        return false;

    const auto n = qsizetype(m_buffer.size());
    const double t = TimeBase::monotonic();
    if (n == 0) {
        // A fresh window: its first sample is as good an origin as any, and leaves no residue.
        clearSums();
        m_valueOrigin = x;
        m_timeOrigin = t;
    } else if (m_buffer.back().second == t) {
        ++m_sameTimePairs;
    }
    m_buffer.emplace_back(x, t);
    include(m_buffer.back(), 1.0);

    // n intervals lie between the oldest and the newest sample. With no interval yet, or all
    // samples stamped alike, the quotient is not finite and the window keeps what it has.
    const double interval = (m_buffer.back().second - m_buffer.front().second) / double(n);
    const double keep = std::round(m_period / interval);
    if (std::isfinite(keep) && keep >= 0 && keep <= double(std::numeric_limits<qint32>::max())) {
        const auto k = qsizetype(keep);
        while (qsizetype(m_buffer.size()) > k)
            popFront();
    }
    while (qsizetype(m_buffer.size()) > maxSamples)
        popFront();
    return true;
}

void FilterBuffer::include(const Sample &sample, double sign)
{
    const double d = sample.first - m_valueOrigin;
    m_sum.add(sign * d);
    m_sumSquares.add(sign * (d * d));
    if (m_sums == Sums::ValuesAndTimes) {
        const double tau = sample.second - m_timeOrigin;
        m_timeSum.add(sign * tau);
        m_timeSquares.add(sign * (tau * tau));
        m_crossSum.add(sign * (tau * d));
    }
    ++m_changes;
}

void FilterBuffer::popFront()
{
    include(m_buffer.front(), -1.0);
    if (m_buffer.size() >= 2 && m_buffer[0].second == m_buffer[1].second)
        --m_sameTimePairs;
    m_buffer.pop_front();
    if (m_buffer.empty())
        clearSums();
}

void FilterBuffer::clearSums()
{
    m_sum = {};
    m_sumSquares = {};
    m_timeSum = {};
    m_timeSquares = {};
    m_crossSum = {};
    m_sameTimePairs = 0;
    m_changes = 0;
}

bool FilterBuffer::sumsNeedRebuild() const
{
    // Freshly built sums would come out the same.
    if (m_changes == 0)
        return false;
    const auto n = qsizetype(m_buffer.size());
    // Compensated sums drift only slowly; rebuilding once per window length bounds the drift
    // and costs a constant amount per sample.
    if (m_changes > 2 * n + 32)
        return true;
    // Far from their origin, sum and sum of squares cancel in the variance: once more than
    // four digits would go (the mean has moved by a hundred standard deviations since the
    // origin was chosen), rebuild around the current window.
    const auto poorlyCentred = [n](const CompensatedSum &sum, const CompensatedSum &squares) {
        const double s = sum.value();
        const double s2 = squares.value();
        if (!std::isfinite(s) || !std::isfinite(s2))
            return true;
        return std::isnormal(s2) && s * s > 0.9999 * double(n) * s2;
    };
    if (poorlyCentred(m_sum, m_sumSquares))
        return true;
    if (m_sums == Sums::ValuesAndTimes) {
        if (poorlyCentred(m_timeSum, m_timeSquares) || !std::isfinite(m_crossSum.value()))
            return true;
    }
    return false;
}

void FilterBuffer::rebuildSums()
{
    const qsizetype pairs = m_sameTimePairs;
    clearSums();
    m_sameTimePairs = pairs;
    if (m_buffer.empty())
        return;

    // The origins are the value and the time of the window nearest to its means: then the
    // mean of d is at most one standard deviation from 0, and a constant signal gives d = 0
    // exactly.
    const bool withTimes = m_sums == Sums::ValuesAndTimes;
    CompensatedSum values;
    CompensatedSum times;
    for (const Sample &sample : m_buffer) {
        values.add(sample.first);
        if (withTimes)
            times.add(sample.second);
    }
    const double n = double(m_buffer.size());
    const double meanValue = values.value() / n;
    const double meanTime = times.value() / n;
    m_valueOrigin = m_buffer.front().first;
    m_timeOrigin = m_buffer.front().second;
    double valueDistance = std::abs(m_valueOrigin - meanValue);
    double timeDistance = std::abs(m_timeOrigin - meanTime);
    for (const Sample &sample : m_buffer) {
        const double dv = std::abs(sample.first - meanValue);
        if (dv < valueDistance) {
            valueDistance = dv;
            m_valueOrigin = sample.first;
        }
        if (withTimes) {
            const double dt = std::abs(sample.second - meanTime);
            if (dt < timeDistance) {
                timeDistance = dt;
                m_timeOrigin = sample.second;
            }
        }
    }
    for (const Sample &sample : m_buffer)
        include(sample, 1.0);
    m_changes = 0;
}

const FilterBuffer::Moments &FilterBuffer::moments()
{
    if (sumsNeedRebuild())
        rebuildSums();
    Moments &m = m_moments;
    m.count = qsizetype(m_buffer.size());
    m.valueOrigin = m_valueOrigin;
    m.timeOrigin = m_timeOrigin;
    m.sum = m_sum.value();
    m.sumSquares = m_sumSquares.value();
    m.timeSum = m_timeSum.value();
    m.timeSquares = m_timeSquares.value();
    m.crossSum = m_crossSum.value();
    m.sameTime = m.count > 0 && m_sameTimePairs == m.count - 1;
    m.finite = std::isfinite(m.sum) && std::isfinite(m.sumSquares) && std::isfinite(m.timeSum)
        && std::isfinite(m.timeSquares) && std::isfinite(m.crossSum);
    return m;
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

double FilterBuffer::windowStdDev() const
{
    // Welford's running mean and sum of squared deviations.
    double mean = 0;
    double m2 = 0;
    double k = 0;
    for (const Sample &sample : m_buffer) {
        const double d = sample.first;
        if (!std::isfinite(d))
            continue;
        const double next = mean + (d - mean) / (k + 1);
        m2 += (d - next) * (d - mean);
        mean = next;
        k += 1;
    }
    return std::sqrt(m2 / (k - 1));
}

double FilterBuffer::windowSlope() const
{
    const size_t n = m_buffer.size();
    if (n < 2)
        return 0.0;

    // Centre both coordinates first: time stamps are seconds since the epoch, and their squares
    // would swamp the differences that the slope is made of.
    const Sample &first = m_buffer.front();
    const Sample &middle = m_buffer[(n - 1) / 2];
    const Sample &last = m_buffer.back();
    const double tc = median3(first.second, middle.second, last.second);
    const double vc = median3(first.first, middle.first, last.first);

    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Sample &sample : m_buffer) {
        const double x = sample.second - tc;
        const double y = sample.first - vc;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double dn = double(n);
    return (dn * sxy - sx * sy) / (dn * sxx - sx * sx);
}

} // namespace zel

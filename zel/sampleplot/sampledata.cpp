/*
 * Stores a series as parallel vectors of times and values, with optional annotations. Times never
 * decrease, which the binary searches behind the window indices and interpolation rely on; a NaN
 * value marks a gap. append() drops newer samples, grows the bounds, stores the sample and then
 * thins or trims to the capacity. Code that rewrites or drops stored samples calls edited(), while
 * adding at the end calls changed(). The bounds are kept separately: replace(), shift() and
 * thinning leave them alone until updateBounds() or eraseRange() recomputes them.
 */
#include "zel/sampleplot/sampledata.h"

#include "zel/sampleplot/sampleannotation.h"

#include <QDebug>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

    // Time steps that thinning coarsens older samples to, ascending. Single precision on
    // purpose: the steps are compared after widening to double.
    constexpr float resolutionLadder[] = { 0.1f, 0.25f, 0.5f,  1.0f,   2.5f,    5.0f,
                                           10.0f, 30.0f, 60.0f, 120.0f, 300.0f,  900.0f,
                                           1800.0f, 3600.0f, 7200.0f, 14400.0f, 28800.0f,
                                           86400.0f };
    constexpr int ladderSize = int(std::size(resolutionLadder));
    static_assert(ladderSize == 18);

    // False when either side is NaN, so the setters that use it ignore a NaN and keep the old
    // value.
    bool differs(double a, double b)
    {
        return a < b || a > b;
    }

} // namespace

SampleData::SampleData(QObject *parent)
    : QObject(parent)
{
}

SampleData::~SampleData() = default;

QString SampleData::label() const
{
    return QString();
}

LineStyle SampleData::lineStyle() const
{
    return LineStyle { QColor(Qt::black), m_lineWidth, 0.0f, m_dashedLine, true };
}

ValueTransform SampleData::valueTransform() const
{
    return ValueTransform {};
}

void SampleData::setLineWidth(float lineWidth)
{
    if (!differs(lineWidth, m_lineWidth))
        return;
    m_lineWidth = lineWidth;
    emit lineWidthChanged();
}

void SampleData::setDashedLine(bool dashedLine)
{
    if (m_dashedLine == dashedLine)
        return;
    m_dashedLine = dashedLine;
    emit dashedLineChanged();
}

void SampleData::setCapacity(int capacity)
{
    if (m_capacity == capacity)
        return;
    // Nothing is cut here; the next append that adds a sample applies the new limit. A negative
    // capacity means no limit.
    m_capacity = capacity;
    emit capacityChanged();
}

void SampleData::setInterpolation(Interpolation interpolation)
{
    if (m_interpolation == interpolation)
        return;
    m_interpolation = interpolation;
    emit interpolationChanged();
}

void SampleData::setAdaptiveResolution(bool adaptiveResolution)
{
    if (m_adaptiveResolution == adaptiveResolution)
        return;
    m_adaptiveResolution = adaptiveResolution;
    emit adaptiveResolutionChanged();
}

void SampleData::setAdaptiveResolutionMinimum(double adaptiveResolutionMinimum)
{
    if (!differs(adaptiveResolutionMinimum, m_adaptiveResolutionMinimum))
        return;
    m_adaptiveResolutionMinimum = adaptiveResolutionMinimum;
    emit adaptiveResolutionMinimumChanged();
}

// t must be ascending: its ends are taken as the range to replace, and the stored times must stay
// sorted.
void SampleData::replace(std::vector<qreal> t, std::vector<qreal> v)
{
    if (t.size() != v.size()) {
        qWarning("zel::SampleData::replace The time and value arrays differ in length (%zu and "
                 "%zu); nothing replaced.",
                 t.size(), v.size());
        return;
    }
    if (!std::all_of(t.begin(), t.end(), [](double x) { return std::isfinite(x); })) {
        qWarning("zel::SampleData::replace A time is not finite; nothing replaced.");
        return;
    }
    if (t.empty())
        return;
    edited();
    if (m_times.empty()) {
        m_times = std::move(t);
        m_values = std::move(v);
        return;
    }
    const double a = t.front();
    const double b = t.back();
    // Only samples strictly between a and b go. With stored times 0, 1, 2, 3, 4 and new times 1,
    // 1.5, 3, first is 2 and last is 3, so the 2 is removed and the result is 0, 1, 1, 1.5, 3, 3,
    // 4.
    const auto first = std::upper_bound(m_times.begin(), m_times.end(), a) - m_times.begin();
    const auto last = std::lower_bound(m_times.begin(), m_times.end(), b) - m_times.begin();
    // When a equals b and is stored, last lies below first, so this also keeps a reversed range
    // from removeSamples().
    if (last > first)
        removeSamples(first, last);
    m_times.insert(m_times.begin() + first, t.begin(), t.end());
    m_values.insert(m_values.begin() + first, v.begin(), v.end());
}

void SampleData::append(double t, double v)
{
    if (!std::isfinite(t)) {
        qWarning("zel::SampleData::append Inserting t=NaN is not allowd.");
        return;
    }
    changed();
    // Times never decrease: a sample from the past drops what was recorded after it.
    while (!m_times.empty() && m_times.back() > t) {
        // With times 1, 2, 3, appending 1.5 drops the 3 and the 2.
        edited();
        m_times.pop_back();
        m_values.pop_back();
    }

    bool boundsChangedNow = false;
    // A NaN or infinite value is stored but leaves the bounds alone. Top holds the smallest value
    // and bottom the largest, which keeps the height from being negative.
    if (std::isfinite(v)) {
        const QRectF before = m_bounds;
        if (!m_boundsValid) {
            m_bounds = QRectF(t, v, 0.0, 0.0);
            m_boundsValid = true;
        } else {
            if (t < m_bounds.left())
                m_bounds.setLeft(t);
            else if (t > m_bounds.right())
                m_bounds.setRight(t);
            if (v < m_bounds.top())
                m_bounds.setTop(v);
            else if (v > m_bounds.bottom())
                m_bounds.setBottom(v);
        }
        boundsChangedNow = before.left() != m_bounds.left() || before.right() != m_bounds.right()
                || before.top() != m_bounds.top() || before.bottom() != m_bounds.bottom();
    }

    if (m_times.empty() || m_times.back() != t) {
        m_times.push_back(t);
        m_values.push_back(v);
        enforceCapacity();
    } else {
        edited();
        // A second sample at the same time replaces the first, so the count does not grow and no
        // capacity check is needed. This also overwrites the NaN of a gap at that time.
        m_values.back() = v;
    }

    // Emitted last, so a directly connected slot finds the sample already stored.
    if (boundsChangedNow)
        emit boundsChanged();
}

void SampleData::append(QPointF point)
{
    append(point.x(), point.y());
}

void SampleData::clear()
{
    edited();
    m_times.clear();
    m_values.clear();
    if (m_annotations)
        m_annotations->clear();
    // Makes the next finite sample seed the bounds afresh.
    m_boundsValid = false;
}

void SampleData::shift(int npoints)
{
    if (npoints <= 0)
        return;
    removeSamples(0, std::min<qsizetype>(npoints, count()));
}

void SampleData::eraseFrom(int index)
{
    eraseRange(index, count());
}

// Drops [leftIndex, rightIndex) and recomputes the bounds even if that range is empty. A negative
// left counts as 0; a negative or too large right means the end.
void SampleData::eraseRange(int leftIndex, int rightIndex)
{
    const qsizetype n = count();
    const qsizetype left = std::max(leftIndex, 0);
    const qsizetype right = (rightIndex < 0 || rightIndex > n) ? n : rightIndex;
    if (left < right)
        removeSamples(left, right);
    if (m_values.empty())
        return;

    // A NaN is a gap, not a value: it neither seeds nor widens the value range.
    double top = qQNaN();
    double bottom = qQNaN();
    for (double v : m_values) {
        if (std::isnan(v))
            continue;
        if (std::isnan(top)) {
            top = bottom = v;
        } else if (v < top) {
            top = v;
        } else if (v > bottom) {
            bottom = v;
        }
    }
    if (std::isnan(top))
        top = bottom = 0.0;
    // The sorted times give left and right directly, gaps included, whereas updateBounds() counts
    // only samples with finite values.
    m_bounds = QRectF(QPointF(m_times.front(), top), QPointF(m_times.back(), bottom));
    emit boundsChanged();
}

void SampleData::updateBounds()
{
    QRectF result;
    bool any = false;
    double left = 0, right = 0, top = 0, bottom = 0;
    for (size_t i = 0; i < m_values.size(); ++i) {
        const double v = m_values[i];
        if (!std::isfinite(v))
            continue;
        const double t = m_times[i];
        if (!any) {
            left = right = t;
            top = bottom = v;
            any = true;
            continue;
        }
        left = std::min(left, t);
        right = std::max(right, t);
        top = std::min(top, v);
        bottom = std::max(bottom, v);
    }
    if (any)
        result = QRectF(QPointF(left, top), QPointF(right, bottom));
    // QRectF compares approximately, so a tiny difference keeps the old bounds and sends no
    // signal.
    if (result == m_bounds)
        return;
    m_bounds = result;
    emit boundsChanged();
}

void SampleData::decimateByIndex(int startIndex, int endIndex, int factor)
{
    if (startIndex < 0 || endIndex < startIndex || endIndex > count() || factor < 1) {
        qWarning("zel::SampleData::decimateByIndex Refused: range [%d, %d) of %d samples, "
                 "factor %d.",
                 startIndex, endIndex, count(), factor);
        return;
    }
    edited();
    // Compacts in place: write never overtakes read, so no sample is lost before it is copied.
    // Range [0, 10) with factor 3 keeps 0, 3, 6 and 9, then [4, 10) is removed.
    qsizetype write = startIndex;
    for (qsizetype read = startIndex; read < endIndex; read += factor) {
        m_times[write] = m_times[read];
        m_values[write] = m_values[read];
        ++write;
    }
    if (write < endIndex)
        removeSamples(write, endIndex);
}

// Keeps the first sample of the range, then each one at least min_dt after the last kept, and
// returns how many went. Times 0, 0.4, 1, 1.3, 2.1 with min_dt 1 keep 0, 1, 2.1 and return 2. A
// gap shares the time of the sample before it, so a positive min_dt drops it unless it opens the
// range.
int SampleData::decimateByIndexDt(int startIndex, int endIndex, double min_dt)
{
    if (startIndex < 0 || endIndex < startIndex || endIndex > count()) {
        qWarning("zel::SampleData::decimateByIndexDt Refused: range [%d, %d) of %d samples.",
                 startIndex, endIndex, count());
        return 0;
    }
    if (endIndex - startIndex < 2)
        return 0;
    edited();
    qsizetype write = startIndex + 1;
    double last = m_times[startIndex];
    for (qsizetype read = startIndex + 1; read < endIndex; ++read) {
        if (m_times[read] >= last + min_dt) {
            last = m_times[read];
            m_times[write] = m_times[read];
            m_values[write] = m_values[read];
            ++write;
        }
    }
    const int removed = int(endIndex - write);
    if (removed > 0)
        removeSamples(write, endIndex);
    return removed;
}

void SampleData::enforceCapacity()
{
    const int n = count();
    // Waits for about one and a half times the capacity, so that the costly erase at the front is
    // rare: a capacity of 1000 acts at 1500 samples.
    if (m_capacity < 0 || (n / 3) * 2 < m_capacity)
        return;

    if (m_adaptiveResolution) {
        double minDt = 1e99;
        for (size_t i = 1; i < m_times.size(); ++i)
            minDt = std::min(minDt, m_times[i] - m_times[i - 1]);
        // f becomes the first step coarser than the finest spacing stored, s the first step not
        // below the configured minimum; steps f to s - 1 are used. Spacing 0.05 and minimum 1 give
        // f = 0, s = 3 and the steps 0.1, 0.25 and 0.5.
        int f = 0;
        while (f < ladderSize && !(double(resolutionLadder[f]) > minDt))
            ++f;
        int s = 0;
        while (s < ladderSize && double(resolutionLadder[s]) < m_adaptiveResolutionMinimum)
            ++s;
        const int levels = s - f;
        if (levels >= 1) {
            // The newest chunk keeps full resolution; each older band gets the next coarser step.
            const int chunk = m_capacity / (levels + 1);
            for (int k = 1; k <= levels; ++k) {
                if (count() <= m_capacity)
                    break;
                // Pass k spares the newest k chunks, so older samples go through more passes. With
                // capacity 1000 and three levels a chunk is 250, and the first pass over 1500
                // samples thins the oldest 1250. The count is read again because each pass may
                // shrink it.
                const int end = std::max(0, count() - k * chunk);
                decimateByIndexDt(0, end, double(resolutionLadder[f + k - 1]));
            }
        }
    }

    // Thinning may free too little or not run at all; the oldest samples then make up the rest.
    if (count() > m_capacity)
        removeSamples(0, count() - m_capacity);
}

// The first index at or after t, or count() when there is none.
int SampleData::lowerSubsetClosed(double t) const
{
    return int(std::lower_bound(m_times.begin(), m_times.end(), t) - m_times.begin());
}

// The last index at or before t, or -1. For times 1, 2, 3 the window [1.5, 2.5] gives 1 to 1 with
// the subset pair and 0 to 2 with the superset pair.
int SampleData::upperSubsetClosed(double t) const
{
    return int(std::upper_bound(m_times.begin(), m_times.end(), t) - m_times.begin()) - 1;
}

// Steps back one sample unless t is hit exactly, so the range also covers the stretch between
// samples in which the window begins.
int SampleData::lowerSupersetClosed(double t) const
{
    const int i = lowerSubsetClosed(t);
    if (i == 0 || i == count() || m_times[i] == t)
        return i;
    return i - 1;
}

int SampleData::upperSupersetClosed(double t) const
{
    const int u = int(std::upper_bound(m_times.begin(), m_times.end(), t) - m_times.begin());
    if (u == 0 || u == count() || m_times[u - 1] == t)
        return u - 1;
    return u;
}

double SampleData::interpolateValue(double t) const
{
    if (m_values.empty())
        return qQNaN();
    const int i = lowerSubsetClosed(t);
    if (i == count())
        return qQNaN();
    // The search finds the first of several equal times, so at a gap's time the value before the
    // gap is returned.
    if (m_times[i] == t)
        return m_values[i];
    if (i == 0)
        return qQNaN();
    switch (m_interpolation) {
    case ZeroOrderHold:
        return m_values[i - 1];
    case Linear:
        // t lies strictly between the two times, so the divisor is not zero. A NaN neighbour makes
        // the result NaN, which keeps gaps open.
        return m_values[i - 1]
                + (t - m_times[i - 1]) / (m_times[i] - m_times[i - 1])
                * (m_values[i] - m_values[i - 1]);
    }
    return qQNaN();
}

// The cursor only moves forward, so ascending queries walk the series once instead of searching
// each time. It must not start beyond t.
double SampleData::interpolateAtCursor(int &cursor, double t) const
{
    const int n = count();
    if (cursor < 0)
        cursor = 0;
    // Stops at the last of several equal times, so at a gap's time this gives NaN, unlike
    // interpolateValue().
    while (cursor < n - 1 && m_times[cursor + 1] <= t)
        ++cursor;
    // Outside the series there is no sample to stand on: readers drop such points rather than
    // take an invented value.
    if (n == 0 || !(t >= m_times[0]) || !(t <= m_times[n - 1]))
        return qQNaN();
    if (m_times[cursor] == t)
        return m_values[cursor];
    switch (m_interpolation) {
    case Linear: {
        const int k = std::min(cursor, n - 2);
        return m_values[k]
                + (t - m_times[k]) / (m_times[k + 1] - m_times[k]) * (m_values[k + 1] - m_values[k]);
    }
    case ZeroOrderHold:
        return m_values[cursor];
    }
    return qQNaN();
}

QVariant SampleData::getData() const
{
    QVariantList x;
    QVariantList y;
    x.reserve(qsizetype(m_times.size()));
    y.reserve(qsizetype(m_values.size()));
    for (double t : m_times)
        x.append(t);
    for (double v : m_values)
        y.append(v);
    return QVariantMap { { QStringLiteral("x"), x }, { QStringLiteral("y"), y } };
}

SampleAnnotationSet *SampleData::annotations()
{
    // Created on first use; the series keeps ownership. hasAnnotations() answers without creating
    // a set.
    if (!m_annotations)
        m_annotations = std::make_unique<SampleAnnotationSet>();
    return m_annotations.get();
}

bool SampleData::hasAnnotations() const
{
    return m_annotations && !m_annotations->isEmpty();
}

void SampleData::appendGap()
{
    // An empty series gets no gap, and repeated calls add just one.
    if (m_values.empty() || std::isnan(m_values.back()))
        return;
    changed();
    // Reusing the last time keeps the order without inventing a new time.
    m_times.push_back(m_times.back());
    m_values.push_back(qQNaN());
}

void SampleData::moveTimes(double offset)
{
    if (m_times.empty() || offset == 0.0)
        return;
    edited();
    for (double &t : m_times)
        t += offset;
    if (m_boundsValid) {
        m_bounds.translate(offset, 0.0);
        emit boundsChanged();
    }
}

// Erases [from, to) from both vectors so that they stay parallel. Callers must keep the range
// within the series.
void SampleData::removeSamples(qsizetype from, qsizetype to)
{
    edited();
    m_times.erase(m_times.begin() + from, m_times.begin() + to);
    m_values.erase(m_values.begin() + from, m_values.begin() + to);
}

} // namespace zel

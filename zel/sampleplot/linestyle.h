#pragma once

#include "zel_sampleplot_export.h"

#include <QColor>
#include <QtGlobal>

#include <cstddef>
#include <vector>

namespace zel {

// How a line is drawn: colour, width, dash phase and pattern switch. `valid` says whether the
// record holds a style at all (annotations fall back to their series' style when theirs is not
// valid); engines draw the same either way. Styles compare field by field and are ordered
// (colours by their unsigned ARGB value) so that materials built from them can be sorted.
struct ZEL_SAMPLEPLOT_EXPORT LineStyle
{
    QColor color;
    float lineWidth = 1.0f;
    float dashOffset = 0.0f;
    bool dashed = false;
    bool valid = false;

    // -1, 0 or +1: lexicographic in field order.
    static int compare(const LineStyle &a, const LineStyle &b);

    friend bool operator==(const LineStyle &a, const LineStyle &b)
    {
        return a.color == b.color && a.lineWidth == b.lineWidth && a.dashOffset == b.dashOffset
                && a.dashed == b.dashed && a.valid == b.valid;
    }
    friend bool operator!=(const LineStyle &a, const LineStyle &b) { return !(a == b); }
    friend bool operator<(const LineStyle &a, const LineStyle &b) { return compare(a, b) < 0; }
};

// One point in item coordinates, in single precision as the scene graph takes it.
struct ZEL_SAMPLEPLOT_EXPORT PlotPoint
{
    float x = 0.0f;
    float y = 0.0f;
};
static_assert(sizeof(PlotPoint) == 2 * sizeof(float));

// A non-owning view of contiguous points with a 64-bit count. The caller keeps the points alive
// for the duration of the call it passes the span to.
class ZEL_SAMPLEPLOT_EXPORT PointSpan
{
public:
    constexpr PointSpan() = default;
    constexpr PointSpan(const PlotPoint *points, qint64 count)
        : m_points(points)
        , m_count(points ? count : 0)
    {
    }
    PointSpan(const std::vector<PlotPoint> &points)
        : m_points(points.data())
        , m_count(qint64(points.size()))
    {
    }

    constexpr const PlotPoint *data() const { return m_points; }
    constexpr qint64 size() const { return m_count; }
    constexpr bool isEmpty() const { return m_count <= 0; }
    constexpr const PlotPoint &operator[](qint64 i) const { return m_points[i]; }
    constexpr const PlotPoint *begin() const { return m_points; }
    constexpr const PlotPoint *end() const { return m_points + (m_count > 0 ? m_count : 0); }

private:
    const PlotPoint *m_points = nullptr;
    qint64 m_count = 0;
};

// A pixel coordinate as a float for a point span. Coordinates beyond a billion pixels are far
// off any screen; clamping them (infinities too) keeps the narrowing defined. NaN stays NaN.
// Inline: the render pass calls it once per sample.
inline float toPixelFloat(double pixel)
{
    constexpr double limit = 1e9;
    if (pixel > limit)
        return float(limit);
    if (pixel < -limit)
        return float(-limit);
    return float(pixel);
}

} // namespace zel

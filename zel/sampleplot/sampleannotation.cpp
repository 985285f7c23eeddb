/*
 * Draws marks such as lines, points and bars over a plotted series and files them by time
 * interval. Each paint() turns stored coordinates or times into axis coordinates through the
 * context's transforms, converts those to pixels and hands them to the engine in effectiveStyle().
 * Lines and polylines return their extent in axis coordinates; the other shapes return an empty
 * rectangle. SampleAnnotationSet keeps an interval tree and a multimap in step: an interval must
 * be in both or in neither, since findOverlapping() asks the tree for intervals and then looks
 * them up in the multimap.
 */
#include "zel/sampleplot/sampleannotation.h"

#include "zel/sampleplot/paintengine.h"
#include "zel/sampleplot/sampledata.h"
#include "zel/sampleplot/sampleplotaxis.h"

#include <QDebug>

#include <atomic>
#include <limits>

namespace zel {

namespace {

    // The last serial handed out. The constructor increments before reading, so the first
    // annotation gets 1, and atomic access keeps ids distinct across threads.
    std::atomic<int> annotationCounter { 0 };

    constexpr Qt::Alignment topLeft = Qt::AlignLeft | Qt::AlignTop;
    constexpr Qt::Alignment bottomLeft = Qt::AlignLeft | Qt::AlignBottom;

    // A null transform leaves v unchanged. With factor 2 and offset 1, 3 becomes 7.
    double applyTransform(const ValueTransform *transform, double v)
    {
        return transform ? transform->factor * v + transform->offset : v;
    }

    // x through the x-axis series' transform; no logarithm.
    double xCoordinate(const AnnotationPaintContext &c, double x)
    {
        return applyTransform(c.xTransform, x);
    }

    // y through the series' value transform, then the y axis's logarithm when it has one.
    double yCoordinate(const AnnotationPaintContext &c, double y)
    {
        return c.yAxis->toAxis(applyTransform(c.valueTransform, y));
    }

    // x and y must already be axis coordinates: no transform or logarithm is applied here.
    PlotPoint pixel(const AnnotationPaintContext &c, double x, double y)
    {
        return { toPixelFloat(c.xAxis->toPixel(x)), toPixelFloat(c.yAxis->toPixel(y)) };
    }

} // namespace

SampleAnnotation::SampleAnnotation(double timestampBegin, double timestampEnd, int seriesType,
                                   const LineStyle &style)
    : m_timestampBegin(timestampBegin)
    , m_timestampEnd(timestampEnd)
    , m_id(++annotationCounter)
    , m_seriesType(seriesType)
    , m_style(style)
{
}

SampleAnnotation::~SampleAnnotation() = default;

LineStyle SampleAnnotation::effectiveStyle(const SampleData *series) const
{
    if (m_style.valid)
        return m_style;
    LineStyle style = series ? series->lineStyle() : LineStyle { Qt::black, 2.0f, 0.0f, false, true };
    // A series width of 4 gives 3; a width of 2 would give 1 and is raised to 1.5. The fallback
    // style used without a series ends up the same way, black, dashed and 1.5 wide.
    style.lineWidth = std::max(style.lineWidth - 1.0f, 1.5f);
    style.dashed = true;
    style.valid = true;
    return style;
}

SampleAnnotationLine::SampleAnnotationLine(double timestampBegin, double timestampEnd,
                                           int seriesType, const LineStyle &style,
                                           QPointF point1, QPointF point2)
    : SampleAnnotation(timestampBegin, timestampEnd, seriesType, style)
    , m_point1(point1)
    , m_point2(point2)
{
}

QRectF SampleAnnotationLine::paint(const AnnotationPaintContext &c) const
{
    const bool xy = c.xyMode == 1;
    // On a time plot the x of both points is ignored and the segment runs from one time to the
    // other; y comes from the points in both modes.
    const double x1 = xCoordinate(c, xy ? m_point1.x() : timestampBegin());
    const double x2 = xCoordinate(c, xy ? m_point2.x() : timestampEnd());
    const double y1 = yCoordinate(c, m_point1.y());
    const double y2 = yCoordinate(c, m_point2.y());
    const PlotPoint points[] = { pixel(c, x1, y1), pixel(c, x2, y2) };
    c.engine->drawLines(effectiveStyle(c.series), PointSpan(points, 2));
    // The ends may come in either order, so normalized() swaps edges where width or height would
    // be negative.
    return QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized();
}

SampleAnnotationPoint::SampleAnnotationPoint(double timestampBegin, double timestampEnd,
                                             int seriesType, const LineStyle &style,
                                             QPointF position, const QString &label,
                                             int pointStyle, int alignment)
    : SampleAnnotation(timestampBegin, timestampEnd, seriesType, style)
    , m_position(position)
    , m_label(label)
    , m_pointStyle(pointStyle)
    , m_alignment(alignment)
{
}

QRectF SampleAnnotationPoint::paint(const AnnotationPaintContext &c) const
{
    const double x = c.xAxis->toAxis(xCoordinate(c, c.xyMode == 1 ? m_position.x()
                                                                   : timestampBegin()));
    const double y = yCoordinate(c, m_position.y());
    const PlotPoint p = pixel(c, x, y);

    LineStyle markStyle = effectiveStyle(c.series);
    if (m_pointStyle == 0) {
        // A segment of almost no length that the line width turns into a dot.
        markStyle.dashed = false;
        markStyle.valid = true;
        // Only a derived width is widened: a series width of 2 gives 1.5, raised here to 4. A
        // width set in the annotation's own style stays as it is.
        if (!style().valid)
            markStyle.lineWidth = std::max(markStyle.lineWidth, 4.0f);
        const PlotPoint dot[] = { p, { p.x + 0.001f, p.y } };
        c.engine->drawLines(markStyle, PointSpan(dot, 2));
    } else if (m_pointStyle == 1) {
        // This times the square root of 2 is 20, so each arm reaches 20 pixels from the centre.
        const float d = 14.142136f;
        const PlotPoint cross[] = { { p.x - d, p.y - d },
                                    { p.x + d, p.y + d },
                                    { p.x - d, p.y + d },
                                    { p.x + d, p.y - d } };
        c.engine->drawLines(markStyle, PointSpan(cross, 4));
    }
    if (!m_label.isEmpty()) {
        c.engine->setTextColor(markStyle.color);
        // Half the line width keeps the text clear of the mark: a dot 4 wide puts the label 7
        // pixels right of the centre.
        c.engine->drawText(p.x + 5.0f + markStyle.lineWidth / 2, p.y, m_label,
                           Qt::Alignment(m_alignment));
    }
    // A rectangle without width and height is not valid for Qt, so a point does not widen the
    // plot's data extent.
    return QRectF(double(p.x), double(p.y), 0.0, 0.0);
}

SampleAnnotationPolyline::SampleAnnotationPolyline(double timestampBegin, double timestampEnd,
                                                   int seriesType, const LineStyle &style,
                                                   const QList<QPointF> &points)
    : SampleAnnotation(timestampBegin, timestampEnd, seriesType, style)
    , m_points(points)
{
}

QRectF SampleAnnotationPolyline::paint(const AnnotationPaintContext &c) const
{
    constexpr double largest = std::numeric_limits<double>::max();
    // The edges start inside out so that the first point sets all four. Without points they stay
    // so, and the invalid rectangle adds nothing to the extent.
    double left = largest, top = largest, right = -largest, bottom = -largest;
    std::vector<PlotPoint> pixels;
    pixels.reserve(size_t(m_points.size()));
    for (const QPointF &point : m_points) {
        // Unlike the line, a polyline takes x from its points in both modes, so on a time plot
        // they must hold times.
        const double x = xCoordinate(c, point.x());
        const double y = yCoordinate(c, point.y());
        pixels.push_back(pixel(c, x, y));
        // The edge so far goes first on purpose: a comparison with NaN is false, so std::min and
        // std::max then keep it and a NaN coordinate does not spoil the extent.
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    c.engine->drawPolyline(effectiveStyle(c.series), pixels);
    QRectF extent;
    extent.setCoords(left, top, right, bottom);
    return extent;
}

SampleAnnotationVerticalBar::SampleAnnotationVerticalBar(double timestampBegin,
                                                         double timestampEnd, int seriesType,
                                                         const LineStyle &style, double x,
                                                         const QString &label)
    : SampleAnnotation(timestampBegin, timestampEnd, seriesType, style)
    , m_x(x)
    , m_label(label)
{
}

QRectF SampleAnnotationVerticalBar::paint(const AnnotationPaintContext &c) const
{
    const LineStyle style = effectiveStyle(c.series);
    // On a time plot the begin time alone places the bar; the end time counts only for the
    // interval it is filed under.
    const float px =
            toPixelFloat(c.xAxis->toPixel(xCoordinate(c, c.xyMode == 1 ? m_x : timestampBegin())));
    // The padded limits belong to the axis itself, so they skip the series' value transform and
    // the bar spans the full range.
    const float bottom = toPixelFloat(c.yAxis->toPixel(c.yAxis->paddedMin()));
    const float top = toPixelFloat(c.yAxis->toPixel(c.yAxis->paddedMax()));
    const PlotPoint bar[] = { { px, bottom }, { px, top } };
    c.engine->drawLines(style, PointSpan(bar, 2));
    c.engine->setTextColor(style.color);
    c.engine->drawText(px + 2.5f + style.lineWidth / 2, top, m_label, topLeft);
    // The bar takes its height from the axis range, so reporting it as data could make that range
    // feed on itself.
    return QRectF();
}

SampleAnnotationHorizontalBar::SampleAnnotationHorizontalBar(double timestampBegin,
                                                             double timestampEnd, int seriesType,
                                                             const LineStyle &style, double y,
                                                             const QString &label)
    : SampleAnnotation(timestampBegin, timestampEnd, seriesType, style)
    , m_y(y)
    , m_label(label)
{
}

QRectF SampleAnnotationHorizontalBar::paint(const AnnotationPaintContext &c) const
{
    const LineStyle style = effectiveStyle(c.series);
    const float py = toPixelFloat(c.yAxis->toPixel(yCoordinate(c, m_y)));
    const float left = toPixelFloat(c.xAxis->toPixel(c.xAxis->paddedMin()));
    const float right = toPixelFloat(c.xAxis->toPixel(c.xAxis->paddedMax()));
    const PlotPoint bar[] = { { left, py }, { right, py } };
    c.engine->drawLines(style, PointSpan(bar, 2));
    c.engine->setTextColor(style.color);
    // Lifts the text off the line: a bar 3 wide puts it 4 pixels above the centre of the line.
    c.engine->drawText(left + 2.5f, py - 2.5f - style.lineWidth / 2, m_label, bottomLeft);
    return QRectF();
}

SampleAnnotationSet::SampleAnnotationSet() = default;

SampleAnnotationSet::~SampleAnnotationSet() = default;

bool SampleAnnotationSet::add(std::unique_ptr<SampleAnnotation> annotation)
{
    if (!annotation)
        return false;
    const double begin = annotation->timestampBegin();
    const double end = annotation->timestampEnd();
    if (!std::isfinite(begin) || !std::isfinite(end)) {
        // An interval with a NaN end cannot be ordered, so it could never be found or removed.
        qWarning("zel::SampleAnnotationSet::add Refused an annotation whose times are not "
                 "finite (%g, %g).",
                 begin, end);
        return false;
    }
    // Times 5 and 2 are filed as [2, 5]. Equal times are allowed and give an interval of a single
    // instant.
    const Interval interval(std::min(begin, end), std::max(begin, end));
    m_tree.insert(interval);
    m_annotations.emplace(interval, std::move(annotation));
    return true;
}

void SampleAnnotationSet::removeRange(double a, double b)
{
    // NaN removes nothing, as in findOverlapping(). Infinite limits pass, so minus to plus
    // infinity empties the set.
    if (std::isnan(a) || std::isnan(b))
        return;
    // The hits are gathered before anything is removed, so the tree does not change during its own
    // search.
    const std::vector<Interval> hits = m_tree.overlapping(std::min(a, b), std::max(a, b));
    for (const Interval &interval : hits) {
        // Erasing by key destroys all annotations under the interval at once, so its tree entry
        // can go too. If two annotations share [1, 3], this one step removes both.
        m_annotations.erase(interval);
        m_tree.remove(interval);
    }
}

void SampleAnnotationSet::clear()
{
    // Pointers that findOverlapping() handed out earlier dangle after this.
    m_annotations.clear();
    m_tree.clear();
}

} // namespace zel

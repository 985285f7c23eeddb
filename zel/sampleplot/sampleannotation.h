#pragma once

#include "zel_sampleplot_export.h"

#include "zel/sampleplot/intervaltree.h"
#include "zel/sampleplot/linestyle.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace zel {

class PaintEngine;
class SampleData;
class SamplePlotAxis;
struct ValueTransform;

// What the render pass hands an annotation to draw itself for one series.
struct ZEL_SAMPLEPLOT_EXPORT AnnotationPaintContext
{
    PaintEngine *engine = nullptr;
    int xyMode = 0; // 1 when the plot has an x-axis series
    SamplePlotAxis *xAxis = nullptr;
    const ValueTransform *xTransform = nullptr;
    SamplePlotAxis *yAxis = nullptr;
    const ValueTransform *valueTransform = nullptr;
    SampleData *series = nullptr;
};

// A mark drawn over a series: immutable once built, owned by its series' SampleAnnotationSet.
// The two times give the interval that decides visibility in a time window (they may come in
// either order); `id` is a process-wide creation serial from 1, so that sorting by it paints
// later annotations on top. `seriesType`: 0 time plots, 1 XY plots, 2 both. A style whose
// `valid` is clear means "derived from the series" (effectiveStyle).
class ZEL_SAMPLEPLOT_EXPORT SampleAnnotation
{
public:
    SampleAnnotation(double timestampBegin, double timestampEnd, int seriesType,
                     const LineStyle &style);
    virtual ~SampleAnnotation();
    SampleAnnotation(const SampleAnnotation &) = delete;
    SampleAnnotation &operator=(const SampleAnnotation &) = delete;

    // Draws through the context's engine; the rectangle (axis coordinates) is what the
    // annotation adds to the plot's data extent when it is valid with finite edges.
    virtual QRectF paint(const AnnotationPaintContext &context) const = 0;

    // The own style when valid, else the series' style dashed and one pixel thinner (>= 1.5).
    LineStyle effectiveStyle(const SampleData *series) const;

    double timestampBegin() const { return m_timestampBegin; }
    double timestampEnd() const { return m_timestampEnd; }
    int id() const { return m_id; }
    int seriesType() const { return m_seriesType; }
    const LineStyle &style() const { return m_style; }

private:
    double m_timestampBegin;
    double m_timestampEnd;
    int m_id;
    int m_seriesType;
    LineStyle m_style;
};

// A straight segment between two points (on a time plot between the two times).
class ZEL_SAMPLEPLOT_EXPORT SampleAnnotationLine final : public SampleAnnotation
{
public:
    SampleAnnotationLine(double timestampBegin, double timestampEnd, int seriesType,
                         const LineStyle &style, QPointF point1, QPointF point2);
    QRectF paint(const AnnotationPaintContext &context) const override;

    QPointF point1() const { return m_point1; }
    QPointF point2() const { return m_point2; }

private:
    QPointF m_point1;
    QPointF m_point2;
};

// A point drawn as a dot (pointStyle 0), a cross (1) or nothing, with an optional label.
class ZEL_SAMPLEPLOT_EXPORT SampleAnnotationPoint final : public SampleAnnotation
{
public:
    SampleAnnotationPoint(double timestampBegin, double timestampEnd, int seriesType,
                          const LineStyle &style, QPointF position, const QString &label,
                          int pointStyle, int alignment);
    QRectF paint(const AnnotationPaintContext &context) const override;

    QPointF position() const { return m_position; }
    QString label() const { return m_label; }
    int pointStyle() const { return m_pointStyle; }
    int alignment() const { return m_alignment; }

private:
    QPointF m_position;
    QString m_label;
    int m_pointStyle;
    int m_alignment;
};

// A connected line through points in (x, value) coordinates.
class ZEL_SAMPLEPLOT_EXPORT SampleAnnotationPolyline final : public SampleAnnotation
{
public:
    SampleAnnotationPolyline(double timestampBegin, double timestampEnd, int seriesType,
                             const LineStyle &style, const QList<QPointF> &points);
    QRectF paint(const AnnotationPaintContext &context) const override;

    const QList<QPointF> &points() const { return m_points; }

private:
    QList<QPointF> m_points;
};

// A vertical line over the full plot height with a label at its top.
class ZEL_SAMPLEPLOT_EXPORT SampleAnnotationVerticalBar final : public SampleAnnotation
{
public:
    SampleAnnotationVerticalBar(double timestampBegin, double timestampEnd, int seriesType,
                                const LineStyle &style, double x, const QString &label);
    QRectF paint(const AnnotationPaintContext &context) const override;

    double x() const { return m_x; }
    QString label() const { return m_label; }

private:
    double m_x;
    QString m_label;
};

// A horizontal line over the full plot width with a label above its left end; the times only
// decide when it shows.
class ZEL_SAMPLEPLOT_EXPORT SampleAnnotationHorizontalBar final : public SampleAnnotation
{
public:
    SampleAnnotationHorizontalBar(double timestampBegin, double timestampEnd, int seriesType,
                                  const LineStyle &style, double y, const QString &label);
    QRectF paint(const AnnotationPaintContext &context) const override;

    double y() const { return m_y; }
    QString label() const { return m_label; }

private:
    double m_y;
    QString m_label;
};

// The annotations of one series, filed by their closed time interval: an interval tree holds
// each distinct interval once, a hash multimap the annotations under it, so that a window
// query costs logarithmic time plus the hits. Owns its annotations. GUI thread only.
class ZEL_SAMPLEPLOT_EXPORT SampleAnnotationSet
{
public:
    SampleAnnotationSet();
    ~SampleAnnotationSet();
    SampleAnnotationSet(const SampleAnnotationSet &) = delete;
    SampleAnnotationSet &operator=(const SampleAnnotationSet &) = delete;

    // Takes ownership. An annotation with a time that is not finite is refused with a warning
    // and destroyed; returns whether it was filed.
    bool add(std::unique_ptr<SampleAnnotation> annotation);
    // Destroys every annotation overlapping [min(a, b), max(a, b)] (closed).
    void removeRange(double a, double b);
    // Calls visit(SampleAnnotation *) for every annotation whose interval overlaps
    // [min(a, b), max(a, b)], in no defined order; touching ends count. NaN overlaps nothing.
    template <typename Visitor>
    void findOverlapping(double a, double b, Visitor &&visit) const
    {
        if (std::isnan(a) || std::isnan(b))
            return;
        m_tree.forEachOverlapping(std::min(a, b), std::max(a, b), [&](const Interval &interval) {
            const auto [first, last] = m_annotations.equal_range(interval);
            for (auto it = first; it != last; ++it)
                visit(it->second.get());
        });
    }
    bool isEmpty() const { return m_annotations.empty(); }
    qsizetype count() const { return qsizetype(m_annotations.size()); }
    void clear();

    // The tree, for checks of its shape.
    const IntervalTree &tree() const { return m_tree; }

private:
    IntervalTree m_tree;
    std::unordered_multimap<Interval, std::unique_ptr<SampleAnnotation>, IntervalHash>
            m_annotations;
};

} // namespace zel

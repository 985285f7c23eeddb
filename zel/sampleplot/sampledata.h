#pragma once

#include "zel_sampleplot_export.h"

#include "zel/sampleplot/linestyle.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace zel {

class SampleAnnotationSet;

// How a renderer shows a stored value v: factor × v + offset.
struct ZEL_SAMPLEPLOT_EXPORT ValueTransform
{
    double factor = 1.0;
    double offset = 0.0;
};

// The time series of the system: samples of (time in seconds, value), times non-decreasing, in
// two contiguous arrays (lookups touch only the times). Keeps the bounding rectangle of what it
// was given (left/right: earliest/latest time, top/bottom: smallest/largest value), limits its
// size by `capacity` (thinning older samples to coarser time steps first when
// `adaptiveResolution` is set) and owns the annotations drawn over it. A NaN value is a gap.
// Created by QML or as the base of a parameter's history; GUI thread only, no locking.
class ZEL_SAMPLEPLOT_EXPORT SampleData : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(float lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)
    Q_PROPERTY(bool dashedLine READ dashedLine WRITE setDashedLine NOTIFY dashedLineChanged)
    Q_PROPERTY(QRectF bounds READ bounds NOTIFY boundsChanged)
    Q_PROPERTY(int capacity READ capacity WRITE setCapacity NOTIFY capacityChanged)
    Q_PROPERTY(Interpolation interpolation READ interpolation WRITE setInterpolation NOTIFY
                       interpolationChanged)
    Q_PROPERTY(bool adaptiveResolution READ adaptiveResolution WRITE setAdaptiveResolution NOTIFY
                       adaptiveResolutionChanged)
    Q_PROPERTY(double adaptiveResolutionMinimum READ adaptiveResolutionMinimum WRITE
                       setAdaptiveResolutionMinimum NOTIFY adaptiveResolutionMinimumChanged)

public:
    // A fixed underlying type: QML may write any integer, which interpolates to NaN.
    enum Interpolation : int {
        ZeroOrderHold = 0,
        Linear = 1,
    };
    Q_ENUM(Interpolation)

    explicit SampleData(QObject *parent = nullptr);
    ~SampleData() override;

    // Hooks for series that belong to something (a parameter's history): legend text, line
    // style and the transform from stored to displayed values.
    virtual QString label() const;
    virtual LineStyle lineStyle() const;
    virtual ValueTransform valueTransform() const;

    float lineWidth() const { return m_lineWidth; }
    void setLineWidth(float lineWidth);
    bool dashedLine() const { return m_dashedLine; }
    void setDashedLine(bool dashedLine);
    QRectF bounds() const { return m_bounds; }
    int capacity() const { return m_capacity; }
    void setCapacity(int capacity);
    Interpolation interpolation() const { return m_interpolation; }
    void setInterpolation(Interpolation interpolation);
    bool adaptiveResolution() const { return m_adaptiveResolution; }
    void setAdaptiveResolution(bool adaptiveResolution);
    double adaptiveResolutionMinimum() const { return m_adaptiveResolutionMinimum; }
    void setAdaptiveResolutionMinimum(double adaptiveResolutionMinimum);
    bool boundsValid() const { return m_boundsValid; }

    // Splices the block (t, v) in place of the samples strictly between its first and last time.
    // Refused with a warning when the lengths differ or a time is not finite.
    Q_INVOKABLE void replace(std::vector<qreal> t, std::vector<qreal> v);
    Q_INVOKABLE void append(double t, double v);
    Q_INVOKABLE void append(QPointF point);
    // Removes all samples and annotations; `bounds` keeps its last value, no signal.
    Q_INVOKABLE void clear();
    Q_INVOKABLE int count() const { return int(m_values.size()); }
    Q_INVOKABLE void shift(int npoints);
    Q_INVOKABLE void eraseFrom(int index);
    Q_INVOKABLE void eraseRange(int leftIndex, int rightIndex);
    Q_INVOKABLE void updateBounds();
    // Both decimations refuse, with a warning, a range outside [0, count] or a factor below 1.
    Q_INVOKABLE void decimateByIndex(int startIndex, int endIndex, int factor);
    Q_INVOKABLE int decimateByIndexDt(int startIndex, int endIndex, double min_dt);
    Q_INVOKABLE int lowerSupersetClosed(double t) const;
    Q_INVOKABLE int upperSupersetClosed(double t) const;
    Q_INVOKABLE int lowerSubsetClosed(double t) const;
    Q_INVOKABLE int upperSubsetClosed(double t) const;
    Q_INVOKABLE double interpolateValue(double t) const;
    Q_INVOKABLE QVariant getData() const;

    // Created empty on first use.
    SampleAnnotationSet *annotations();
    bool hasAnnotations() const;
    // The value at t for callers walking through increasing times; `cursor` only moves
    // forward (a negative one starts at 0). Linear extrapolates beyond the neighbours.
    double interpolateAtCursor(int &cursor, double t) const;
    // Ends the line after the last sample: a NaN at the last time, unless there is one already.
    void appendGap();
    // Moves every sample, and the bounds, by `offset` seconds (the annotations stay).
    void moveTimes(double offset);
    // Thins and trims after a push (called by append).
    void enforceCapacity();

    const std::vector<double> &times() const { return m_times; }
    const std::vector<double> &values() const { return m_values; }
    // Grows with every change of the samples, so that a renderer can tell that what it drew
    // from them is still what they hold.
    quint64 revision() const { return m_revision; }
    // Grows with every change other than samples appended at the end: while it stands, the
    // samples a renderer has seen are still there, unchanged and at the same indexes.
    quint64 editRevision() const { return m_editRevision; }

signals:
    void lineWidthChanged();
    void dashedLineChanged();
    void boundsChanged();
    void capacityChanged();
    void interpolationChanged();
    void adaptiveResolutionChanged();
    void adaptiveResolutionMinimumChanged();

private:
    void removeSamples(qsizetype from, qsizetype to);
    void changed() { ++m_revision; }
    void edited()
    {
        ++m_revision;
        ++m_editRevision;
    }

    QRectF m_bounds;
    Interpolation m_interpolation = Linear;
    std::vector<double> m_values;
    std::vector<double> m_times;
    std::unique_ptr<SampleAnnotationSet> m_annotations;
    int m_capacity = 100000;
    float m_lineWidth = 2.0f;
    bool m_boundsValid = false;
    bool m_adaptiveResolution = true;
    double m_adaptiveResolutionMinimum = 3600.0;
    bool m_dashedLine = false;
    quint64 m_revision = 0;
    quint64 m_editRevision = 0;
};

} // namespace zel

#pragma once

#include "zel_sampleplot_export.h"

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <utility>

namespace zel {

class PaintEngine;

// What an axis draws with from its plot: the plot area in item pixels and the grid colours
// (minor lines secondary, major lines primary, origin lines in the axis colour).
struct ZEL_SAMPLEPLOT_EXPORT SamplePlotFrame
{
    QRectF area;
    QColor primaryColor = QColor(0, 0, 0, 40);
    QColor secondaryColor = QColor(0, 0, 0, 20);
    QColor axisColor = QColor(0, 0, 0, 200);
};

// One axis of a sample plot: the visible range with hard bounds, padding and a lock, its type
// (linear, time in seconds since the epoch, or logarithmic, whose coordinates are decimal
// logarithms of values) and an origin for relative labels. Converts between axis coordinates
// and pixels of the plot area as laid out by the last draw, offers the pan, zoom and fit
// operations, chooses tick spacing and label format and draws its grid and labels. A member
// of its plot (QObject parent); GUI thread, or the render thread while the GUI thread waits.
class ZEL_SAMPLEPLOT_EXPORT SamplePlotAxis : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("An axis exists only as axisX or axisY of a plot")
    Q_PROPERTY(double zoomFitVisibleRangeMin READ zoomFitVisibleRangeMin WRITE
                       setZoomFitVisibleRangeMin NOTIFY zoomFitVisibleRangeMinChanged)
    Q_PROPERTY(double zoomFitVisibleRangeMax READ zoomFitVisibleRangeMax WRITE
                       setZoomFitVisibleRangeMax NOTIFY zoomFitVisibleRangeMaxChanged)
    Q_PROPERTY(double min READ min WRITE setMin NOTIFY minChanged)
    Q_PROPERTY(double max READ max WRITE setMax NOTIFY maxChanged)
    Q_PROPERTY(double boundsMin READ boundsMin WRITE setBoundsMin NOTIFY boundsMinChanged)
    Q_PROPERTY(double boundsMax READ boundsMax WRITE setBoundsMax NOTIFY boundsMaxChanged)
    Q_PROPERTY(double minPad READ minPad WRITE setMinPad NOTIFY minPadChanged)
    Q_PROPERTY(double maxPad READ maxPad WRITE setMaxPad NOTIFY maxPadChanged)
    Q_PROPERTY(bool locked READ locked WRITE setLocked NOTIFY lockedChanged)
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(double areaOffset READ areaOffset WRITE setAreaOffset NOTIFY areaOffsetChanged)
    Q_PROPERTY(double areaSpan READ areaSpan WRITE setAreaSpan NOTIFY areaSpanChanged)
    Q_PROPERTY(Qt::Orientation orientation READ orientation WRITE setOrientation NOTIFY
                       orientationChanged)
    Q_PROPERTY(double origin READ origin WRITE setOrigin NOTIFY originChanged)
    Q_PROPERTY(bool showOrigin READ showOrigin WRITE setShowOrigin NOTIFY showOriginChanged)
    Q_PROPERTY(Type type READ type WRITE setType NOTIFY typeChanged)

public:
    // A fixed underlying type: a type written from QML outside the list labels as Linear.
    enum Type : int {
        Linear = 0,
        Time = 1,
        Logarithmic = 2,
    };
    Q_ENUM(Type)

    // The most ticks (and labels) one pass draws; more would be unreadable and only cost time.
    static constexpr qint64 maxTicksPerPass = 10000;

    SamplePlotAxis(QObject *plot, Type type);
    ~SamplePlotAxis() override;

    double zoomFitVisibleRangeMin() const { return m_zoomFitVisibleRangeMin; }
    void setZoomFitVisibleRangeMin(double value);
    double zoomFitVisibleRangeMax() const { return m_zoomFitVisibleRangeMax; }
    void setZoomFitVisibleRangeMax(double value);
    double min() const { return m_min; }
    void setMin(double min);
    double max() const { return m_max; }
    void setMax(double max);
    double boundsMin() const { return m_boundsMin; }
    void setBoundsMin(double value);
    double boundsMax() const { return m_boundsMax; }
    void setBoundsMax(double value);
    double minPad() const { return m_minPad; }
    void setMinPad(double value);
    double maxPad() const { return m_maxPad; }
    void setMaxPad(double value);
    bool locked() const { return m_locked; }
    void setLocked(bool locked);
    bool visible() const { return m_visible; }
    void setVisible(bool visible);
    double areaOffset() const { return m_areaOffset; }
    void setAreaOffset(double value);
    double areaSpan() const { return m_areaSpan; }
    void setAreaSpan(double value);
    Qt::Orientation orientation() const { return m_orientation; }
    void setOrientation(Qt::Orientation orientation);
    double origin() const { return m_origin; }
    void setOrigin(double value);
    bool showOrigin() const { return m_showOrigin; }
    void setShowOrigin(bool showOrigin);
    Type type() const { return m_type; }
    void setType(Type type);
    // Chosen by tickSpacing on a time axis.
    QString timeFormat() const { return m_timeFormat; }
    bool subSecond() const { return m_subSecond; }

    Q_INVOKABLE double range() const { return m_max - m_min; }
    // Move one edge, within the bounds, unless locked.
    Q_INVOKABLE void updateMin(double value);
    Q_INVOKABLE void updateMax(double value);

    double paddedMin() const;
    double paddedMax() const;
    double paddedRange() const;
    // Pixel = coordinate × scale + offset.
    std::pair<double, double> projection() const;
    double toPixel(double coordinate) const;
    double fromPixel(double pixel) const;
    double toAxis(double value) const;
    double fromAxis(double coordinate) const;

    // Moves the range by dx pixels, each edge stopping at its bound, unless locked.
    void pan(double dx);
    // Scales the range about `centre` (axis coordinate); never below a range of 0.01.
    void zoom(double centre, double factor);
    // The range that shows [a, b] with a 10 % margin, blended with the current one; changes
    // nothing.
    std::pair<double, double> fitRange(double a, double b, double blend) const;
    // Major tick step for this pixel length (step is kept when no spacing can be chosen).
    void tickSpacing(double &step, double pixelLength);
    QString formatLabel(double value, bool relative) const;
    // Lays the axis out in the plot area, then pass 0 draws the grid lines, pass 1 the labels.
    void draw(const SamplePlotFrame &plot, PaintEngine *engine, Qt::Orientation orientation,
              int pass);

signals:
    void areaOffsetChanged();
    void areaSpanChanged();
    void boundsMaxChanged();
    void boundsMinChanged();
    void lockedChanged();
    void maxChanged();
    void maxPadChanged();
    void minChanged();
    void minPadChanged();
    void orientationChanged();
    void typeChanged();
    void visibleChanged();
    void zoomFitVisibleRangeMaxChanged();
    void zoomFitVisibleRangeMinChanged();
    void originChanged();
    void showOriginChanged();

private:
    class LocalTimes;
    // Without `dateLine` the time format lacks the date line that the view's reaching beyond
    // today would add.
    void tickSpacing(double &step, double pixelLength, bool dateLine);
    QString formatLabel(double value, bool relative, LocalTimes &times) const;

    double m_min = 0.0;
    double m_max = 100.0;
    double m_boundsMin = -1e10;
    double m_boundsMax = 1e10;
    bool m_locked = false;
    bool m_visible = true;
    double m_areaOffset = 0.0;
    double m_areaSpan = 100.0;
    Qt::Orientation m_orientation = Qt::Horizontal;
    double m_zoomFitVisibleRangeMin = 0.0;
    double m_zoomFitVisibleRangeMax = 0.1;
    double m_minPad = 0.0;
    double m_maxPad = 0.0;
    double m_origin = 0.0;
    bool m_showOrigin = false;
    Type m_type;
    QString m_timeFormat;
    bool m_subSecond = false;
};

} // namespace zel

#pragma once

#include "zel_sampleplot_export.h"

#include "zel/sampleplot/sampledata.h"
#include "zel/sampleplot/sampleplotaxis.h"
#include "zel/sampleplot/sampleplotpick.h"

#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPoint>
#include <QQmlListProperty>
#include <QQuickItem>
#include <QRectF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

class QMouseEvent;
class QPainter;
class QWheelEvent;

namespace zel {

class PaintEngine;
class SampleAnnotation;

// Frame-time statistics of a plot: shortest, longest and mean frame, reported every half second.
class ZEL_SAMPLEPLOT_EXPORT RenderTimer
{
public:
    RenderTimer();

    void startFrame();
    void endFrame();
    // The last report: "Mean: …ms Min: …ms Max: …ms" (Latin-1).
    const QByteArray &text() const { return m_text; }

private:
    QElapsedTimer m_clock;
    qint64 m_frameStart = 0;
    quint64 m_shortest = ~quint64(0);
    quint64 m_longest = 0;
    quint64 m_total = 0;
    int m_count = 0;
    qint64 m_lastReport = 0;
    QByteArray m_text;
};

// The Qt Quick item that draws time series against a horizontal and a vertical axis, on screen
// through the scene graph, into images and report pages through a QPainter, or for layout only.
// Time mode plots samples at their times; with an x-axis series (XY mode) a sample's horizontal
// position is that series' value at the sample's time. The plot owns its two axes and watches,
// but never owns, its series. Lives on the GUI thread; its render pass also runs on the
// scene-graph thread while the GUI thread waits, and then emits renderBoundsChanged and the
// axes' placement signals from there.
class ZEL_SAMPLEPLOT_EXPORT SamplePlot : public QQuickItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(SamplePlotTemplate)
    Q_PROPERTY(QQmlListProperty<zel::SampleData> series READ series NOTIFY seriesChanged)
    Q_PROPERTY(QRectF area READ area WRITE setArea NOTIFY areaChanged)
    Q_PROPERTY(bool renderStats READ renderStats WRITE setRenderStats)
    Q_PROPERTY(QColor primaryColor READ primaryColor WRITE setPrimaryColor NOTIFY
                       primaryColorChanged)
    Q_PROPERTY(QColor secondaryColor READ secondaryColor WRITE setSecondaryColor NOTIFY
                       secondaryColorChanged)
    Q_PROPERTY(QColor axisColor READ axisColor WRITE setAxisColor NOTIFY axisColorChanged)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY textColorChanged)
    Q_PROPERTY(zel::SamplePlotAxis *axisX READ axisX CONSTANT)
    Q_PROPERTY(zel::SamplePlotAxis *axisY READ axisY CONSTANT)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY
                       backgroundColorChanged)
    Q_PROPERTY(zel::SampleData *xAxisData READ xAxisData WRITE setXAxisData NOTIFY
                       xAxisDataChanged)
    Q_PROPERTY(double timeMin READ timeMin WRITE setTimeMin NOTIFY timeMinChanged)
    Q_PROPERTY(double timeMax READ timeMax WRITE setTimeMax NOTIFY timeMaxChanged)
    Q_PROPERTY(QRectF renderBounds READ renderBounds NOTIFY renderBoundsChanged)
    Q_PROPERTY(double timeMinPad READ timeMinPad WRITE setTimeMinPad NOTIFY timeMinPadChanged)
    Q_PROPERTY(double timeMaxPad READ timeMaxPad WRITE setTimeMaxPad NOTIFY timeMaxPadChanged)
    Q_PROPERTY(bool drawPadding READ drawPadding WRITE setDrawPadding NOTIFY drawPaddingChanged)

public:
    explicit SamplePlot(QQuickItem *parent = nullptr);
    ~SamplePlot() override;

    QQmlListProperty<SampleData> series();
    const QList<SampleData *> &seriesList() const { return m_series; }
    // Replaces the list (connections of the old entries dropped, new ones watched).
    void setSeriesList(const QList<SampleData *> &list);
    void appendSeries(SampleData *series);
    void replaceSeries(qsizetype index, SampleData *series);
    void clearSeries();
    void removeSeriesAt(qsizetype index);

    QRectF area() const { return m_area; }
    void setArea(const QRectF &area);
    bool renderStats() const { return m_renderStats; }
    void setRenderStats(bool renderStats) { m_renderStats = renderStats; }
    QColor primaryColor() const { return m_primaryColor; }
    void setPrimaryColor(const QColor &color);
    QColor secondaryColor() const { return m_secondaryColor; }
    void setSecondaryColor(const QColor &color);
    QColor axisColor() const { return m_axisColor; }
    void setAxisColor(const QColor &color);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    SamplePlotAxis *axisX() const { return m_axisX; }
    SamplePlotAxis *axisY() const { return m_axisY; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    SampleData *xAxisData() const { return m_xAxisData; }
    void setXAxisData(SampleData *data);
    double timeMin() const { return m_timeMin; }
    void setTimeMin(double value);
    double timeMax() const { return m_timeMax; }
    void setTimeMax(double value);
    QRectF renderBounds() const { return m_renderBounds; }
    double timeMinPad() const { return m_timeMinPad; }
    void setTimeMinPad(double value);
    double timeMaxPad() const { return m_timeMaxPad; }
    void setTimeMaxPad(double value);
    bool drawPadding() const { return m_drawPadding; }
    void setDrawPadding(bool drawPadding);

    QPoint pressPos() const { return m_pressPos; }
    QPoint currentPos() const { return m_currentPos; }
    bool selecting() const { return m_selecting; }
    bool dragging() const { return m_dragging; }
    // The zoom rectangle being dragged from pressPos to currentPos (interaction).
    void setSelection(QPoint pressPos, QPoint currentPos, bool selecting);

    Q_INVOKABLE void setSeries(const QVariantList &sdataList);
    Q_INVOKABLE double xproj(double x) const;
    Q_INVOKABLE double yproj(double y) const;
    Q_INVOKABLE double invXProj(double x) const;
    Q_INVOKABLE double invYProj(double y) const;
    Q_INVOKABLE QRectF dataBounds() const;
    Q_INVOKABLE void remove(int index);
    Q_INVOKABLE void saveImageToFile(const QString &fileName);
    Q_INVOKABLE double timeStamp() const;
    Q_INVOKABLE QRectF zoomFitSmooth(double dt);
    Q_INVOKABLE QRectF zoomFitSmooth();
    Q_INVOKABLE QRectF zoomFit();
    Q_INVOKABLE void setView(const QRectF &bounds);
    // The sample nearest to `pos` (item pixels) within 1000 pixels; a new object the caller owns.
    Q_INVOKABLE zel::SamplePlotPick *pick(QPointF pos) const;

    // The view that fits `target` (left/right x, top/bottom y), blended with the current one;
    // x only when fitX is set. Changes nothing.
    QRectF zoomFitRect(double blend, const QRectF &target, bool fitX) const;

    // One pass of drawing through `engine`; also lays the axes out and updates renderBounds.
    void render(PaintEngine *engine);
    // A pass that only lays out (no drawing).
    void updateLayout();
    // The plot and a legend onto a painter the caller has begun.
    void renderToImage(QPainter *painter);

    const RenderTimer &renderTimer() const { return m_renderTimer; }

signals:
    void areaChanged(QRectF area);
    void primaryColorChanged(QColor primaryColor);
    void secondaryColorChanged(QColor secondaryColor);
    void axisColorChanged(QColor axisColor);
    void textColorChanged(QColor textColor);
    void scrolling();
    void seriesChanged();
    void clicked(QMouseEvent *event);
    void showContextMenu(QMouseEvent *event);
    void backgroundColorChanged();
    void xAxisDataChanged();
    void timeMinChanged();
    void timeMaxChanged();
    void renderBoundsChanged();
    void timeMinPadChanged();
    void timeMaxPadChanged();
    void drawPaddingChanged();

public slots:
    void removeSampleData(QObject *o);

private slots:
    void xAxisDataDestroyedHandler(QObject *o);

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // What a frame on screen is drawn from. Two frames drawn from equal inputs are the same
    // picture, so the second keeps the nodes of the first.
    struct AxisInputs
    {
        double min, max, minPad, maxPad, origin;
        int type;
        bool visible, showOrigin;
        friend bool operator==(const AxisInputs &, const AxisInputs &) = default;
    };
    struct SeriesInputs
    {
        const SampleData *data;
        quint64 revision;
        LineStyle style;
        double factor, offset;
        int interpolation;
        friend bool operator==(const SeriesInputs &, const SeriesInputs &) = default;
    };
    struct FrameInputs
    {
        QRectF area;
        quint64 colors[5];
        double times[4];
        AxisInputs x, y;
        const SampleData *xData;
        quint64 xRevision;
        QColor xColor;
        qint64 day;
        bool drawPadding, selecting;
        QPoint pressPos, currentPos;
        std::vector<SeriesInputs> series;
        friend bool operator==(const FrameInputs &, const FrameInputs &) = default;
    };
    // The line of a series on screen kept between frames while the time axis scrolls: its
    // points, in the pixels of the window it was built in, move by a translation, and samples
    // appended to the series are appended to it. Kept only for lines in which every sample has a
    // pixel column of its own and no gap, so that it is the line the render pass would draw.
    struct SeriesTrace
    {
        const SampleData *data = nullptr;
        quint64 edits = 0;
        LineStyle style;
        double factor = 0, offset = 0;
        bool hold = false, logarithmic = false;
        double xMin = 0, xRange = 0, xSpan = 0, xOffset = 0;
        double yMin = 0, yRange = 0, ySpan = 0, yOffset = 0;
        int first = -1, last = -1;
        float column = 0;
        std::vector<PlotPoint> points;
        bool valid = false;
    };
    // Brings the trace of `series` up to the samples first..last, building it again when it
    // cannot follow; false when the series needs the full render pass.
    bool followTrace(SeriesTrace &trace, const SampleData *series, int first, int last);

    // Takes this frame's inputs; false when the last frame on screen was drawn from equal ones
    // (never while statistics or annotations are drawn, which change without a sign).
    bool inputsChanged();

    void watch(SampleData *series);
    void unwatch(qsizetype index);
    bool isXyMode() const { return m_xAxisData != nullptr; }

    static void listAppend(QQmlListProperty<SampleData> *list, SampleData *series);
    static qsizetype listCount(QQmlListProperty<SampleData> *list);
    static SampleData *listAt(QQmlListProperty<SampleData> *list, qsizetype index);
    static void listClear(QQmlListProperty<SampleData> *list);
    static void listReplace(QQmlListProperty<SampleData> *list, qsizetype index,
                            SampleData *series);
    static void listRemoveLast(QQmlListProperty<SampleData> *list);

    QRectF m_area;
    QColor m_primaryColor = QColor(0, 0, 0, 40);
    QColor m_secondaryColor = QColor(0, 0, 0, 20);
    QColor m_axisColor = QColor(0, 0, 0, 200);
    QColor m_textColor = QColor(0, 0, 0, 255);
    QPoint m_pressPos;
    QPoint m_currentPos;
    bool m_selecting = false;
    bool m_dragging = false;
    bool m_drawPadding = false;
    bool m_renderStats = false;
    QColor m_backgroundColor = Qt::white;
    RenderTimer m_renderTimer;
    QList<SampleData *> m_series;
    // The destroyed connection of each entry of m_series, at the same index.
    QList<QMetaObject::Connection> m_connections;
    SampleData *m_xAxisData = nullptr;
    double m_timeMin = 0.0;
    double m_timeMax = 0.0;
    double m_timeMinPad = 0.0;
    double m_timeMaxPad = 0.0;
    QRectF m_renderBounds;
    SamplePlotAxis *m_axisX;
    SamplePlotAxis *m_axisY;
    // Pass-local buffers kept between passes so that repeated frames do not allocate.
    std::vector<PlotPoint> m_run;
    std::vector<const SampleAnnotation *> m_annotations;
    // The inputs of the last frame on screen (render thread, while the GUI thread waits).
    FrameInputs m_shown {};
    bool m_shownValid = false;
    // Set while the render pass draws on screen, where series traces are used.
    bool m_onScreen = false;
    std::vector<SeriesTrace> m_traces;
};

} // namespace zel

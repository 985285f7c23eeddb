/*
 * Draws time series with two axes, annotations and a selection rectangle, on a Qt Quick item or
 * into an image, and turns mouse input into pans, zooms and picks. Screen, layout and image output
 * share one render() with different paint engines; updatePaintNode() first asks inputsChanged()
 * whether a new frame is needed. render() places the axes, reduces each series to a few points per
 * pixel column or reuses its trace through followTrace(), and records the drawn extent that
 * zoomFitSmooth() fits. Pixel conversions therefore rely on an earlier render pass. Listed series
 * are watched for destruction, never deleted here.
 */
#include "zel/sampleplot/sampleplot.h"

#include "zel/sampleplot/paintengine.h"
#include "zel/sampleplot/sampleannotation.h"
#include "zel/sampleplot/sampleplotpick.h"
#include "zel/sampleplot/sgpaintengine.h"
#include "zel/serialize/timebase.h"
#include "zel/utils/debuglogmodel.h"
#include "zel/utils/timeutils.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <tuple>

namespace zel {

// --- RenderTimer --------------------------------------------------------------------------------

RenderTimer::RenderTimer()
{
    m_clock.start();
}

void RenderTimer::startFrame()
{
    m_frameStart = m_clock.nsecsElapsed();
}

// The clock runs on from construction, so a frame's time is the difference of two readings in
// nanoseconds. Once more than half a second has passed since the last report, the gathered figures
// become the text and the gathering starts over; between reports the old text stands.
void RenderTimer::endFrame()
{
    const qint64 now = m_clock.nsecsElapsed();
    const quint64 d = quint64(now - m_frameStart);
    m_shortest = std::min(m_shortest, d);
    m_longest = std::max(m_longest, d);
    m_total += d;
    ++m_count;
    if (now - m_lastReport > 500000000) {
        // The count was raised just above, so the division never meets zero. The factor 1e-6 turns
        // nanoseconds into milliseconds.
        m_text = QString::asprintf("Mean: %.3fms Min: %.3fms Max: %.3fms",
                                   double(m_total / quint64(m_count)) * 1e-6,
                                   double(m_shortest) * 1e-6, double(m_longest) * 1e-6)
                         .toLatin1();
        // The shortest time restarts at the largest possible number, so that the next frame's time
        // replaces it whatever it is.
        m_shortest = ~quint64(0);
        m_longest = 0;
        m_total = 0;
        m_count = 0;
        m_lastReport = now;
    }
}

// --- SamplePlot: state --------------------------------------------------------------------------

SamplePlot::SamplePlot(QQuickItem *parent)
    : QQuickItem(parent)
    , m_axisX(new SamplePlotAxis(this, SamplePlotAxis::Time))
    , m_axisY(new SamplePlotAxis(this, SamplePlotAxis::Linear))
{
    // Without this flag Qt Quick never calls updatePaintNode() and the item stays blank.
    setFlag(ItemHasContents, true);
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptTouchEvents(false);
}

SamplePlot::~SamplePlot() = default;

void SamplePlot::setArea(const QRectF &area)
{
    if (m_area == area)
        return;
    m_area = area;
    emit areaChanged(m_area);
}

void SamplePlot::setPrimaryColor(const QColor &color)
{
    if (m_primaryColor == color)
        return;
    m_primaryColor = color;
    emit primaryColorChanged(m_primaryColor);
}

void SamplePlot::setSecondaryColor(const QColor &color)
{
    if (m_secondaryColor == color)
        return;
    m_secondaryColor = color;
    emit secondaryColorChanged(m_secondaryColor);
}

void SamplePlot::setAxisColor(const QColor &color)
{
    if (m_axisColor == color)
        return;
    m_axisColor = color;
    emit axisColorChanged(m_axisColor);
}

void SamplePlot::setTextColor(const QColor &color)
{
    if (m_textColor == color)
        return;
    m_textColor = color;
    emit textColorChanged(m_textColor);
}

void SamplePlot::setBackgroundColor(const QColor &color)
{
    if (m_backgroundColor == color)
        return;
    m_backgroundColor = color;
    emit backgroundColorChanged();
    update();
}

void SamplePlot::setXAxisData(SampleData *data)
{
    if (m_xAxisData == data)
        return;
    // Names the slot, because the same series may also stand in the series list, whose own
    // destroyed connection must stay in place.
    if (m_xAxisData)
        disconnect(m_xAxisData, &QObject::destroyed, this, &SamplePlot::xAxisDataDestroyedHandler);
    m_xAxisData = data;
    if (m_xAxisData)
        connect(m_xAxisData, &QObject::destroyed, this, &SamplePlot::xAxisDataDestroyedHandler);
    emit xAxisDataChanged();
}

void SamplePlot::xAxisDataDestroyedHandler(QObject *o)
{
    // Acts only for the series still in use as the x axis; the pointer is compared and never
    // dereferenced, since the object is already being destroyed.
    if (o != m_xAxisData)
        return;
    m_xAxisData = nullptr;
    emit xAxisDataChanged();
}

namespace {

// std::floor of a pixel coordinate as toPixelFloat gives it (within a billion, or NaN) without
// the library call that the baseline instruction set makes of it, once per sample.
inline float floorPixel(float px)
{
    // Written as a negated comparison so that NaN fails it too: converting NaN, or a number beyond
    // the range of int, to int is undefined behaviour.
    if (!(std::abs(px) <= 1e9f))
        return std::floor(px);
    // The conversion cuts towards zero, which is one too high for negative fractions. For -0.5 it
    // gives 0, and as -0.5 < 0 the result becomes -1; 2.7 gives 2 and -3.0 stays -3.
    const int i = int(px);
    return float(i - (px < float(i)));
}

// Stores only a value that compares less or greater: equal values and NaN change nothing.
bool storeOrdered(double &stored, double value)
{
    if (!(value < stored || value > stored))
        return false;
    stored = value;
    return true;
}

} // namespace

void SamplePlot::setTimeMin(double value)
{
    if (storeOrdered(m_timeMin, value))
        emit timeMinChanged();
}

void SamplePlot::setTimeMax(double value)
{
    if (storeOrdered(m_timeMax, value))
        emit timeMaxChanged();
}

void SamplePlot::setTimeMinPad(double value)
{
    if (storeOrdered(m_timeMinPad, value))
        emit timeMinPadChanged();
}

void SamplePlot::setTimeMaxPad(double value)
{
    if (storeOrdered(m_timeMaxPad, value))
        emit timeMaxPadChanged();
}

void SamplePlot::setDrawPadding(bool drawPadding)
{
    if (m_drawPadding == drawPadding)
        return;
    m_drawPadding = drawPadding;
    emit drawPaddingChanged();
}

void SamplePlot::setSelection(QPoint pressPos, QPoint currentPos, bool selecting)
{
    // The mouse handlers use the same three fields, so a selection set here is drawn by render()
    // like one dragged by the user.
    m_pressPos = pressPos;
    m_currentPos = currentPos;
    m_selecting = selecting;
}

// --- SamplePlot: the series list ----------------------------------------------------------------
//
// One destroyed connection per list entry, kept beside the entry: a series listed twice has two,
// and removing one entry must leave the other entry watched.

void SamplePlot::watch(SampleData *series)
{
    // Appends at the end, so the series must have been appended to m_series just before; otherwise
    // the two lists no longer match index by index.
    m_connections.append(
            connect(series, &QObject::destroyed, this, &SamplePlot::removeSampleData));
}

void SamplePlot::unwatch(qsizetype index)
{
    disconnect(m_connections.at(index));
    m_connections.removeAt(index);
}

QQmlListProperty<SampleData> SamplePlot::series()
{
    // QML reaches the list through these static functions, which get the plot back from the
    // property's object pointer and go through the same members as C++ callers, so that the
    // connections and seriesChanged() are kept up for both.
    return QQmlListProperty<SampleData>(this, nullptr, &SamplePlot::listAppend,
                                        &SamplePlot::listCount, &SamplePlot::listAt,
                                        &SamplePlot::listClear, &SamplePlot::listReplace,
                                        &SamplePlot::listRemoveLast);
}

void SamplePlot::appendSeries(SampleData *series)
{
    if (!series)
        return;
    m_series.append(series);
    watch(series);
    emit seriesChanged();
}

void SamplePlot::replaceSeries(qsizetype index, SampleData *series)
{
    if (!series || index < 0 || index >= m_series.size())
        return;
    // The new connection takes the old one's slot instead of going through unwatch() and watch(),
    // which would move it to the end and break the match with m_series.
    disconnect(m_connections.at(index));
    m_series[index] = series;
    m_connections[index] =
            connect(series, &QObject::destroyed, this, &SamplePlot::removeSampleData);
    emit seriesChanged();
}

void SamplePlot::clearSeries()
{
    if (m_series.isEmpty())
        return;
    // Dropping a connection handle does not disconnect it, so each one is cut explicitly before
    // the list is cleared.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_series.clear();
    emit seriesChanged();
}

void SamplePlot::removeSeriesAt(qsizetype index)
{
    if (index < 0 || index >= m_series.size())
        return;
    m_series.removeAt(index);
    unwatch(index);
    emit seriesChanged();
}

void SamplePlot::remove(int index)
{
    removeSeriesAt(index);
}

void SamplePlot::removeSampleData(QObject *o)
{
    for (qsizetype i = 0; i < m_series.size(); ++i) {
        // The comparison is by QObject address: when destroyed() arrives the SampleData part is
        // gone, so a qobject_cast would fail. One call removes one entry; a series listed twice
        // gets two calls, one from each connection.
        if (static_cast<QObject *>(m_series.at(i)) == o) {
            m_series.removeAt(i);
            // The connection is left alone: it is firing (the series is being destroyed), or
            // a later destruction finds nothing more to remove.
            m_connections.removeAt(i);
            break;
        }
    }
    emit seriesChanged();
}

void SamplePlot::setSeriesList(const QList<SampleData *> &list)
{
    // Replaces the whole list with a single seriesChanged() at the end, which is sent even if the
    // new list equals the old one. Null entries are skipped, so later series move up in index.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_series.clear();
    for (SampleData *series : list) {
        if (!series)
            continue;
        m_series.append(series);
        watch(series);
    }
    emit seriesChanged();
}

void SamplePlot::setSeries(const QVariantList &sdataList)
{
    QList<SampleData *> list;
    list.reserve(sdataList.size());
    for (const QVariant &element : sdataList) {
        // An element that holds no SampleData is dropped silently: a list of series A, the number
        // 5 and series B becomes A, B.
        if (auto *series = qobject_cast<SampleData *>(element.value<QObject *>()))
            list.append(series);
    }
    setSeriesList(list);
}

void SamplePlot::listAppend(QQmlListProperty<SampleData> *list, SampleData *series)
{
    static_cast<SamplePlot *>(list->object)->appendSeries(series);
}

qsizetype SamplePlot::listCount(QQmlListProperty<SampleData> *list)
{
    return static_cast<SamplePlot *>(list->object)->m_series.size();
}

SampleData *SamplePlot::listAt(QQmlListProperty<SampleData> *list, qsizetype index)
{
    const auto &series = static_cast<SamplePlot *>(list->object)->m_series;
    // An index outside the list gives null instead of reaching the container, which does not allow
    // it.
    return index >= 0 && index < series.size() ? series.at(index) : nullptr;
}

void SamplePlot::listClear(QQmlListProperty<SampleData> *list)
{
    static_cast<SamplePlot *>(list->object)->clearSeries();
}

void SamplePlot::listReplace(QQmlListProperty<SampleData> *list, qsizetype index,
                             SampleData *series)
{
    static_cast<SamplePlot *>(list->object)->replaceSeries(index, series);
}

void SamplePlot::listRemoveLast(QQmlListProperty<SampleData> *list)
{
    auto *plot = static_cast<SamplePlot *>(list->object);
    // On an empty list the index is -1, which removeSeriesAt() turns away without a signal.
    plot->removeSeriesAt(plot->m_series.size() - 1);
}

// --- SamplePlot: view operations ----------------------------------------------------------------

double SamplePlot::xproj(double x) const
{
    return m_axisX->toPixel(x);
}

double SamplePlot::yproj(double y) const
{
    return m_axisY->toPixel(y);
}

double SamplePlot::invXProj(double x) const
{
    return m_axisX->fromPixel(x);
}

double SamplePlot::invYProj(double y) const
{
    return m_axisY->fromPixel(y);
}

double SamplePlot::timeStamp() const
{
    return TimeBase::now();
}

void SamplePlot::setView(const QRectF &bounds)
{
    // Rectangles here are in axis coordinates with the smallest value at the top, the same layout
    // as SampleData::bounds(), so top goes to the axis minimum and bottom to its maximum.
    m_axisX->setMin(bounds.left());
    m_axisX->setMax(bounds.right());
    m_axisY->setMin(bounds.top());
    m_axisY->setMax(bounds.bottom());
    update();
}

QRectF SamplePlot::dataBounds() const
{
    QRectF result;
    bool taken = false;
    const bool logarithmic = m_axisY->type() == SamplePlotAxis::Logarithmic;
    for (const SampleData *series : m_series) {
        // An emptied series must be left out explicitly, because clear() leaves its last bounds
        // standing.
        if (series->count() <= 0)
            continue;
        QRectF bounds = series->bounds();
        if (logarithmic) {
            // On a logarithmic axis the coordinates are exponents. A bound of zero or below has no
            // finite logarithm and gets a fixed exponent instead: values from 0 to 1000 give -2 to
            // 3.
            const double top = std::log10(bounds.top());
            const double bottom = std::log10(bounds.bottom());
            bounds = QRectF(QPointF(bounds.left(), std::isfinite(top) ? top : -2.0),
                            QPointF(bounds.right(), std::isfinite(bottom) ? bottom : 100.0));
        }
        result = taken ? result.united(bounds) : bounds;
        taken = true;
    }
    if (m_xAxisData) {
        // Against another series the horizontal axis shows that series' values, not times, so its
        // smallest and largest value (top and bottom) become left and right.
        const QRectF x = m_xAxisData->bounds();
        result.setLeft(x.top());
        result.setRight(x.bottom());
    }
    return result;
}

QRectF SamplePlot::zoomFitRect(double blend, const QRectF &target, bool fitX) const
{
    double left = m_axisX->min();
    double right = m_axisX->max();
    double top = m_axisY->min();
    double bottom = m_axisY->max();
    const auto view = [&] { return QRectF(left, top, right - left, bottom - top); };
    // Stays with the current view if the target has no extent in either direction. That includes
    // the bounds of a pass that drew nothing, whose width and height are minus infinity. One
    // positive size is enough to go on, so a constant series with some duration is still fitted.
    if (!(target.width() > 0.0) && !(target.height() > 0.0))
        return view();
    std::tie(top, bottom) = m_axisY->fitRange(target.top(), target.bottom(), blend);
    if (fitX)
        std::tie(left, right) = m_axisX->fitRange(target.left(), target.right(), blend);
    return view();
}

QRectF SamplePlot::zoomFit()
{
    return zoomFitRect(0.0, dataBounds(), true);
}

// Moves the view one step of dt seconds towards the extent of the last render pass. The blend
// passed on falls as dt grows: it is 1 at dt = 0 and about 0.85 at 1/60 s, while 0 gives the fit
// itself.
QRectF SamplePlot::zoomFitSmooth(double dt)
{
    // Outside XY mode the drawn horizontal extent merely follows from the time window, so only the
    // vertical axis is fitted.
    const bool fitX = isXyMode();
    const QRectF smooth = zoomFitRect(std::exp(-10.0 * dt), m_renderBounds, fitX);
    // With no time passed, or a NaN, the step is returned as it is and nothing snaps to the fit.
    if (!(dt > 0.0))
        return smooth;
    // An axis within an eighth of a pixel of its fit takes the fit itself: the approach would
    // otherwise go on moving the axis by invisible amounts for seconds, and every move redraws
    // the plot's lines and labels instead of only shifting them.
    const QRectF target = zoomFitRect(0.0, m_renderBounds, fitX);
    const auto arrived = [](const SamplePlotAxis *axis, double low, double high, double toLow,
                            double toHigh) {
        // The vertical axis runs up the screen: its span is negative.
        const double span = std::abs(axis->areaSpan());
        const double range = axis->paddedRange();
        if (!(span > 0.0) || !(range > 0.0))
            return false;
        // An eighth of a pixel in axis units: a range of 100 over 800 pixels gives 100 / 800 / 8 =
        // 0.015625. Both ends must be this close, so the axis snaps as a whole.
        const double eighth = range / span / 8.0;
        return std::abs(low - toLow) <= eighth && std::abs(high - toHigh) <= eighth;
    };
    double left = smooth.left();
    double right = smooth.right();
    double top = smooth.top();
    double bottom = smooth.bottom();
    if (arrived(m_axisY, top, bottom, target.top(), target.bottom())) {
        top = target.top();
        bottom = target.bottom();
    }
    if (fitX && arrived(m_axisX, left, right, target.left(), target.right())) {
        left = target.left();
        right = target.right();
    }
    return QRectF(left, top, right - left, bottom - top);
}

QRectF SamplePlot::zoomFitSmooth()
{
    return zoomFitSmooth(1.0 / 60.0);
}

// --- SamplePlot: render pass --------------------------------------------------------------------

void SamplePlot::render(PaintEngine *engine)
{
    m_renderTimer.startFrame();
    engine->begin();
    engine->setTextColor(m_textColor);
    engine->setTextBackground(m_backgroundColor);
    engine->fillRect(m_backgroundColor, m_area);

    if (m_drawPadding) {
        const float xa = toPixelFloat(m_axisX->toPixel(m_axisX->min()));
        const float xb = toPixelFloat(m_axisX->toPixel(m_axisX->max()));
        const float ya = toPixelFloat(m_axisY->toPixel(m_axisY->min()));
        const float yb = toPixelFloat(m_axisY->toPixel(m_axisY->max()));
        // drawLines() takes the points in pairs, one pair for each segment, so every corner of the
        // closed frame appears twice.
        const PlotPoint frame[8] = { { xa, ya }, { xb, ya }, { xb, ya }, { xb, yb },
                                     { xb, yb }, { xa, yb }, { xa, yb }, { xa, ya } };
        const LineStyle style { m_primaryColor, 1.0f, 0.0f, false, m_primaryColor.isValid() };
        engine->drawLines(style, PointSpan(frame, 8));
    }

    engine->pushClip(m_area);

    SamplePlotFrame frame;
    frame.area = m_area;
    frame.primaryColor = m_primaryColor;
    frame.secondaryColor = m_secondaryColor;
    frame.axisColor = m_axisColor;
    // The axes come before the series because they take their pixel placement during the pass, and
    // the spans and offsets read below must belong to this frame. Step 0 runs for both axes before
    // step 1 of either.
    m_axisX->draw(frame, engine, Qt::Horizontal, 0);
    m_axisY->draw(frame, engine, Qt::Vertical, 0);

    // The horizontal axis's second step uses the colour of the series on it, if there is one; the
    // colour is put back before the vertical axis draws.
    engine->setTextColor(m_xAxisData ? m_xAxisData->lineStyle().color : m_textColor);
    m_axisX->draw(frame, engine, Qt::Horizontal, 1);
    engine->setTextColor(m_textColor);
    m_axisY->draw(frame, engine, Qt::Vertical, 1);

    // Pixel x of an axis coordinate, the same expression as the axis' own projection, computed
    // inline because it runs once per sample.
    const double xMin = m_axisX->paddedMin();
    const double xRange = m_axisX->paddedRange();
    const double xSpan = m_axisX->areaSpan();
    const double xOffset = m_axisX->areaOffset();
    // The window in seconds, widened by the paddings as fractions of its length: 0 to 100 with
    // paddings of 0.1 runs from -10 to 110.
    const double w0 = m_timeMin - (m_timeMax - m_timeMin) * m_timeMinPad;
    const double w1 = m_timeMax + (m_timeMax - m_timeMin) * m_timeMaxPad;

    SampleData *const xData = m_xAxisData;
    const bool xyMode = xData != nullptr;
    ValueTransform xTransform;
    int startCursor = 0;
    if (xyMode) {
        xTransform = xData->valueTransform();
        // The lookup may give a negative index, which interpolateAtCursor() takes as a start at 0.
        startCursor = xData->lowerSupersetClosed(w0);
    }
    const bool logarithmic = m_axisY->type() == SamplePlotAxis::Logarithmic;

    double minX = DBL_MAX;
    double minY = DBL_MAX;
    double maxX = -DBL_MAX;
    double maxY = -DBL_MAX;

    // A sample kept for drawing: its index (time order), axis coordinates and pixel x.
    struct Kept
    {
        int i;
        double x;
        double y;
        float px;
    };

    for (qsizetype s = 0; s < m_series.size(); ++s) {
        SampleData *series = m_series.at(s);
        if (series->count() <= 0)
            continue;
        const ValueTransform v = series->valueTransform();
        const bool hold = series->interpolation() == SampleData::ZeroOrderHold;
        const std::vector<double> &times = series->times();
        const std::vector<double> &values = series->values();
        const int first = series->lowerSupersetClosed(w0);
        // Either lookup may point past the ends of the arrays: the upper one is limited here, the
        // lower one wherever it is used as an index.
        const int last = std::min(series->upperSupersetClosed(w1), series->count() - 1);
        // Each series gets its own copy, because the cursor only moves forward and the next series
        // starts again at the window's left edge.
        int cursor = startCursor;
        int rendered = 0;
        m_run.clear();

        // The shortcut leaves the loop body early, so it is open only to series that need nothing
        // from further down: no statistics, no annotations and no x series. It also needs the
        // screen engine, since the cast below relies on m_onScreen.
        if (m_onScreen && !xyMode && !m_renderStats && !series->hasAnnotations()) {
            // Traces go by position in the list. After a reordering the slot holds another series'
            // trace, which followTrace() notices and rebuilds.
            if (m_traces.size() < size_t(m_series.size()))
                m_traces.resize(size_t(m_series.size()));
            SeriesTrace &trace = m_traces[size_t(s)];
            if (followTrace(trace, series, std::max(first, 0), last)) {
                // The bounds of what the window shows, as the full pass keeps them: every
                // sample of the trace has a column of its own and is finite.
                for (int i = std::max(first, 0); i <= last; ++i) {
                    const double x = times[size_t(i)];
                    double y = values[size_t(i)] * v.factor + v.offset;
                    if (logarithmic)
                        y = std::log10(y);
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
                LineStyle style = trace.style;
                style.dashOffset = trace.points.front().x;
                style.valid = true;
                auto *screen = static_cast<SgPaintEngine *>(engine);
                // The trace's points were projected with the window start at the time it was
                // begun, so only the shift since then is applied. With a range of 10 s over 500
                // pixels, a window that moved from 100 to 102 gives (100 - 102) / 10 * 500 = -100
                // pixels.
                screen->pushTranslation(QPointF((trace.xMin - xMin) / xRange * xSpan, 0.0));
                screen->drawPolyline(style, PointSpan(trace.points));
                screen->restore();
                continue;
            }
        }

        // Consecutive samples that fall into one pixel column draw, at any line width, the
        // picture of their first, lowest, highest and last sample joined in time order: the
        // column's vertical extent and both joins to the neighbouring columns. So each column
        // hands at most four points to the engine, however many samples it holds.
        bool open = false;
        float column = 0.0f;
        Kept head {}, low {}, high {}, tail {};

        // Takes one chosen sample into the run and the drawn extent. Samples that are thinned out
        // cannot widen the vertical extent, because each column's lowest and highest always come
        // through here.
        const auto keep = [&](const Kept &k) {
            minX = std::min(minX, k.x);
            maxX = std::max(maxX, k.x);
            minY = std::min(minY, k.y);
            maxY = std::max(maxY, k.y);
            const float px = k.px;
            const float py = toPixelFloat(m_axisY->toPixel(k.y));
            // A held value runs level up to the next sample and then steps: (10, 50) followed by
            // (14, 20) becomes (10, 50), (14, 50), (14, 20).
            if (hold && !m_run.empty())
                m_run.push_back({ px, m_run.back().y });
            m_run.push_back({ px, py });
            ++rendered;
        };
        const auto closeColumn = [&] {
            if (!open)
                return;
            open = false;
            // Samples 5 to 9 with the values 3, 1, 7, 2, 4 leave head 5, low 6, high 7 and tail 9;
            // sample 8 adds nothing to the picture and is dropped.
            Kept kept[4] = { head, low, high, tail };
            // Low and high between head and tail; only their mutual order is open.
            if (kept[2].i < kept[1].i)
                std::swap(kept[1], kept[2]);
            // The samples between head and tail cover the whole column between the lowest and
            // the highest, wherever they lie in it: their extremes stand in the column's middle.
            for (int j = 1; j <= 2; ++j) {
                if (kept[j].i != head.i && kept[j].i != tail.i)
                    kept[j].px = column + 0.5f;
            }
            // One sample may fill several of the four roles, and a lone sample fills all of them.
            // The four are in index order by now, so repeats are neighbours and comparing with the
            // previous index is enough; -1 matches no sample.
            int previous = -1;
            for (const Kept &k : kept) {
                if (k.i == previous)
                    continue;
                previous = k.i;
                keep(k);
            }
        };
        const auto drawRun = [&] {
            // A run of a single point draws no line, though the point has already counted towards
            // the drawn extent. The buffer is emptied in either case and keeps its memory for the
            // next run.
            if (m_run.size() >= 2) {
                LineStyle style = series->lineStyle();
                style.dashOffset = m_run.front().x;
                style.valid = true;
                engine->drawPolyline(style, PointSpan(m_run));
            }
            m_run.clear();
        };

        for (int i = std::max(first, 0); i <= last; ++i) {
            double x = times[size_t(i)];
            // In XY mode the sample's time is only the key: x is the other series' value at that
            // time. Times never decrease within a series, which is what the forward-only cursor
            // needs.
            if (xyMode)
                x = xData->interpolateAtCursor(cursor, x) * xTransform.factor + xTransform.offset;
            double y = values[size_t(i)] * v.factor + v.offset;
            // Zero gives minus infinity and a negative value NaN, so on a logarithmic axis both
            // count as gaps below.
            if (logarithmic)
                y = std::log10(y);
            if (!std::isfinite(x) || !std::isfinite(y)) {
                // A gap: no line bridges it.
                closeColumn();
                drawRun();
                continue;
            }
            // Columns of the float pixels the engine gets, so that no column receives more.
            const float px = toPixelFloat((x - xMin) / xRange * xSpan + xOffset);
            const float c = floorPixel(px);
            const Kept k { i, x, y, px };
            // Only consecutive samples share a column. In XY mode the line may come back to an
            // earlier column, which then opens anew, so the order in time is kept.
            if (!open || c != column) {
                closeColumn();
                open = true;
                column = c;
                // Low and high both start at the head, so a later sample can pass at most one of
                // them. The comparisons are strict: among equal values the earliest sample stays.
                head = low = high = k;
            } else if (y < low.y) {
                low = k;
            } else if (y > high.y) {
                high = k;
            }
            tail = k;
        }
        // The last column is still open after the loop; it has to go into the run before the run
        // is drawn.
        closeColumn();
        drawRun();

        if (m_renderStats) {
            const int total = last - first + 1;
            const int percent = total > 0 ? rendered * 100 / total : 100;
            engine->drawText(float(m_area.left()), float(m_area.top() + 20 + 20 * s),
                             QString::asprintf("Series: %d Rendered: %2d%% Samples: %d", int(s),
                                               percent, rendered),
                             Qt::AlignLeft | Qt::AlignTop);
        }

        if (series->hasAnnotations()) {
            const int mode = xyMode ? 1 : 0;
            m_annotations.clear();
            // The search gets an ordered interval even if the window runs backwards. Series type 2
            // appears in both modes, 0 only over time and 1 only in XY mode.
            series->annotations()->findOverlapping(
                    std::min(w0, w1), std::max(w0, w1), [&](const SampleAnnotation *annotation) {
                        if (annotation->seriesType() == 2 || annotation->seriesType() == mode)
                            m_annotations.push_back(annotation);
                    });
            // Painting by ascending id makes the stacking independent of the order in which the
            // search reports its hits.
            std::sort(m_annotations.begin(), m_annotations.end(),
                      [](const SampleAnnotation *a, const SampleAnnotation *b) {
                          return a->id() < b->id();
                      });
            AnnotationPaintContext context;
            // The context lends pointers to locals of this pass, so they must not be used once
            // paint() has returned.
            context.engine = engine;
            context.xyMode = mode;
            context.xAxis = m_axisX;
            context.xTransform = &xTransform;
            context.yAxis = m_axisY;
            context.valueTransform = &v;
            context.series = series;
            for (const SampleAnnotation *annotation : m_annotations) {
                const QRectF r = annotation->paint(context);
                // QRectF::isValid() needs a positive width and height, so an annotation without
                // area is painted but does not widen the extent. Infinite edges are kept out as
                // well, since they would spoil the fit.
                if (r.isValid() && std::isfinite(r.left()) && std::isfinite(r.top())
                    && std::isfinite(r.right()) && std::isfinite(r.bottom())) {
                    minX = std::min(minX, r.left());
                    minY = std::min(minY, r.top());
                    maxX = std::max(maxX, r.right());
                    maxY = std::max(maxY, r.bottom());
                }
            }
        }
    }

    // Ends the clip to the plot area, so the selection rectangle and the statistics may reach
    // beyond it.
    engine->restore();

    if (m_selecting) {
        engine->fillRect(QColor(183, 213, 236, 100),
                         QRectF(QPointF(m_pressPos), QPointF(m_currentPos)));
    }

    if (m_renderStats) {
        const QPointF centre = m_area.center();
        // Shows the figures of earlier frames, as this one is only counted by endFrame() below.
        engine->drawText(float(centre.x()), float(centre.y()),
                         QString::fromLatin1(m_renderTimer.text()), Qt::AlignCenter);
        engine->drawText(100.0f, 100.0f, engine->statistics(), Qt::AlignLeft | Qt::AlignTop);
    }

    engine->end();
    m_renderTimer.endFrame();

    // A pass that drew nothing has infinite sizes, which Qt's fuzzy comparison never finds
    // equal; equal infinities must not signal a change every frame.
    const QRectF bounds(minX, minY, maxX - minX, maxY - minY);
    const auto same = [](double a, double b) { return a == b || qFuzzyCompare(a, b); };
    if (bounds.topLeft() != m_renderBounds.topLeft()
        || !same(bounds.width(), m_renderBounds.width())
        || !same(bounds.height(), m_renderBounds.height())) {
        // Layout and image passes come through here too, so they can also change the extent that
        // zoomFitSmooth() uses.
        m_renderBounds = bounds;
        emit renderBoundsChanged();
    }
}

// Brings a series' cached polyline up to date for the samples first to last by projecting only
// what was appended, or rebuilds it if anything else differs. True means the caller can draw
// trace.points with a horizontal shift; false sends the series through the full pass for this
// frame. Expects first to be at least 0.
bool SamplePlot::followTrace(SeriesTrace &trace, const SampleData *series, int first, int last)
{
    const ValueTransform v = series->valueTransform();
    LineStyle style = series->lineStyle();
    style.dashOffset = 0.0f;
    const bool hold = series->interpolation() == SampleData::ZeroOrderHold;
    const bool logarithmic = m_axisY->type() == SamplePlotAxis::Logarithmic;
    const double xRange = m_axisX->paddedRange();
    const double xSpan = m_axisX->areaSpan();
    const double xOffset = m_axisX->areaOffset();
    const double yMin = m_axisY->paddedMin();
    const double yRange = m_axisY->paddedRange();
    const double ySpan = m_axisY->areaSpan();
    const double yOffset = m_axisY->areaOffset();
    // Dashes follow the screen position of the line's start.
    if (style.dashed || last < first) {
        trace.valid = false;
        return false;
    }
    // A trace follows while only the window moved and samples were appended; samples that left
    // the window stay in it (clipped) until they would outnumber those in view.
    const bool follow = trace.valid && trace.data == series
            && trace.edits == series->editRevision() && trace.style == style
            && trace.factor == v.factor && trace.offset == v.offset && trace.hold == hold
            && trace.logarithmic == logarithmic && trace.xRange == xRange && trace.xSpan == xSpan
            && trace.xOffset == xOffset && trace.yMin == yMin && trace.yRange == yRange
            && trace.ySpan == ySpan && trace.yOffset == yOffset && first >= trace.first
            && last >= trace.last && first - trace.first <= last - first + 64;
    // The window start is left out of the comparison on purpose, as the caller makes up for it by
    // translation; going back before the trace's first sample does force a rebuild. With last -
    // first = 499, up to 563 samples may trail behind the window before the trace is started
    // afresh.
    int from = trace.last + 1;
    if (!follow) {
        // Starting with last = first - 1 marks the trace as holding no sample yet. The old point
        // buffer is moved through the new value, so clearing it afterwards keeps its memory.
        trace = SeriesTrace { series, series->editRevision(), style, v.factor, v.offset, hold,
                              logarithmic, m_axisX->paddedMin(), xRange, xSpan, xOffset, yMin,
                              yRange, ySpan, yOffset, first, first - 1, 0.0f,
                              std::move(trace.points), true };
        trace.points.clear();
        from = first;
    }
    const std::vector<double> &times = series->times();
    const std::vector<double> &values = series->values();
    for (int i = from; i <= last; ++i) {
        const double x = times[size_t(i)];
        double y = values[size_t(i)] * v.factor + v.offset;
        if (logarithmic)
            y = std::log10(y);
        // Uses the trace's own start, not the current one: points added in different frames must
        // share one origin, or the single translation would not fit them all.
        const float px = toPixelFloat((x - trace.xMin) / xRange * xSpan + xOffset);
        const float column = floorPixel(px);
        // Gaps and columns of several samples are the full pass's to draw.
        if (!std::isfinite(x) || !std::isfinite(y)
            || (!trace.points.empty() && column == trace.column)) {
            // Marks the half-extended trace as unusable, so the next frame starts it from the
            // beginning instead of continuing after an unfinished update.
            trace.valid = false;
            return false;
        }
        const float py = toPixelFloat(m_axisY->toPixel(y));
        if (hold && !trace.points.empty())
            trace.points.push_back({ px, trace.points.back().y });
        trace.points.push_back({ px, py });
        trace.column = column;
    }
    trace.last = last;
    // With fewer than two points there is no line to draw, but the trace stays valid and can grow
    // in a later frame.
    return trace.points.size() >= 2;
}

// Takes a snapshot of what a frame is drawn from, compares it with the previous one and stores it
// in its place. Each call overwrites the snapshot, so a true result has to be followed by a
// render. Whatever else render() comes to read must be added here, or a change to it will not
// reach the screen.
bool SamplePlot::inputsChanged()
{
    const auto axis = [](const SamplePlotAxis *a) {
        return AxisInputs { a->min(),         a->max(),     a->minPad(),
                            a->maxPad(),      a->origin(),  int(a->type()),
                            a->visible(),     a->showOrigin() };
    };
    FrameInputs in;
    in.area = m_area;
    in.colors[0] = quint64(m_primaryColor.rgba64());
    in.colors[1] = quint64(m_secondaryColor.rgba64());
    in.colors[2] = quint64(m_axisColor.rgba64());
    in.colors[3] = quint64(m_textColor.rgba64());
    in.colors[4] = quint64(m_backgroundColor.rgba64());
    in.times[0] = m_timeMin;
    in.times[1] = m_timeMax;
    in.times[2] = m_timeMinPad;
    in.times[3] = m_timeMaxPad;
    in.x = axis(m_axisX);
    in.y = axis(m_axisY);
    in.xData = m_xAxisData;
    // The revision stands for the samples: it grows with every change to them, so the arrays
    // themselves need no comparison.
    in.xRevision = m_xAxisData ? m_xAxisData->revision() : 0;
    in.xColor = m_xAxisData ? m_xAxisData->lineStyle().color : QColor();
    // Time labels carry the date while the view reaches beyond today.
    in.day = m_axisX->type() == SamplePlotAxis::Time
            ? localDateTimeFromSeconds(TimeBase::readClock()).date().toJulianDay()
            : 0;
    in.drawPadding = m_drawPadding;
    in.selecting = m_selecting;
    // Without a selection the pointer positions are blanked, so that merely moving the mouse over
    // the plot does not cause a redraw.
    in.pressPos = m_selecting ? m_pressPos : QPoint();
    in.currentPos = m_selecting ? m_currentPos : QPoint();
    bool annotated = false;
    in.series.reserve(size_t(m_series.size()));
    for (const SampleData *series : m_series) {
        const ValueTransform v = series->valueTransform();
        in.series.push_back({ series, series->revision(), series->lineStyle(), v.factor,
                              v.offset, int(series->interpolation()) });
        annotated = annotated || series->hasAnnotations();
    }
    // Must be worked out before the move, which overwrites the previous snapshot.
    const bool same = m_shownValid && in == m_shown;
    m_shown = std::move(in);
    // The statistics and the contents of annotations are not part of the snapshot. While either is
    // shown, it is marked invalid and the next call reports a change.
    m_shownValid = !m_renderStats && !annotated;
    return !same;
}

// With Qt's threaded render loop this runs on the render thread while the GUI thread is blocked,
// which is why the series can be read without a lock. The returned node belongs to the scene
// graph; returning the old one leaves the picture as it is.
QSGNode *SamplePlot::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    // An empty range or area keeps the last frame on screen.
    if (!(m_axisX->range() > 0.0) || !(m_axisY->range() > 0.0) || !(m_area.height() > 0.0)
        || !(m_area.width() > 0.0)) {
        // Leaving before inputsChanged() keeps the snapshot that belongs to the frame still on
        // screen. The negated comparisons above catch NaN as well.
        return oldNode;
    }
    // A repaint asked for by the live loop while nothing it draws from has changed keeps the
    // nodes as they are: nothing is built, uploaded or batched again.
    if (!inputsChanged() && oldNode)
        return oldNode;
    // The engine is itself the scene graph node, so it lives on from frame to frame. With a new
    // one the traces are dropped and every line is built again.
    auto *engine = oldNode ? static_cast<SgPaintEngine *>(oldNode) : new SgPaintEngine(this);
    if (!oldNode)
        m_traces.clear();
    // Set only around this call: updateLayout() and renderToImage() pass other engines, for which
    // render()'s cast to SgPaintEngine would be invalid.
    m_onScreen = true;
    render(engine);
    m_onScreen = false;
    return engine;
}

// --- SamplePlot: interaction --------------------------------------------------------------------
//
// Pixel positions convert through the placement the axes took at the last render pass, so the
// coordinates under the pointer are those the user sees.

void SamplePlot::mousePressEvent(QMouseEvent *event)
{
    m_pressPos = event->position().toPoint();
    m_currentPos = m_pressPos;
    m_dragging = false;
    event->accept();
}

void SamplePlot::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QPoint d = pos - m_pressPos;
    // A move by (2, 1) sums to 3 and still counts as a click, (2, 2) makes it a drag. The flag
    // then stays set until the next press, even if the pointer returns.
    if (std::abs(d.x()) + std::abs(d.y()) > 3)
        m_dragging = true;
    if (m_dragging) {
        // A flickable around the plot must not take a drag over.
        setKeepMouseGrab(true);
        if (event->buttons() & (Qt::RightButton | Qt::MiddleButton)) {
            // The pan covers the step since the last event, in pixels and against the pointer's
            // movement: from 100 to 110 gives -10. If the left button is down too, panning wins
            // over selecting.
            m_axisX->pan(m_currentPos.x() - pos.x());
            m_axisY->pan(m_currentPos.y() - pos.y());
        } else if (event->buttons() & Qt::LeftButton) {
            m_selecting = true;
        }
    }
    // Has to follow the pans, which need the previous position.
    m_currentPos = pos;
    update();
    emit scrolling();
}

void SamplePlot::mouseReleaseEvent(QMouseEvent *event)
{
    // Without a drag the release is a click; after a drag without a selection, such as a pan,
    // there is nothing left to do.
    if (!m_dragging) {
        if (event->button() == Qt::RightButton)
            emit showContextMenu(event);
        else if (event->button() == Qt::LeftButton)
            emit clicked(event);
        return;
    }
    if (!m_selecting)
        return;
    if (m_pressPos.x() != m_currentPos.x() || m_pressPos.y() != m_currentPos.y()) {
        // All four edges are converted before any axis is changed, so that they refer to the same
        // view. The minimum and maximum allow a drag in any direction.
        const double left = invXProj(std::min(m_pressPos.x(), m_currentPos.x()));
        const double right = invXProj(std::max(m_pressPos.x(), m_currentPos.x()));
        // Pixel y grows downwards while axis values grow upwards, so the larger y is the lower
        // edge.
        const double bottom = invYProj(std::max(m_pressPos.y(), m_currentPos.y()));
        const double top = invYProj(std::min(m_pressPos.y(), m_currentPos.y()));
        m_axisX->updateMin(left);
        m_axisX->updateMax(right);
        m_axisY->updateMin(bottom);
        m_axisY->updateMax(top);
    }
    m_selecting = false;
    update();
}

void SamplePlot::wheelEvent(QWheelEvent *event)
{
    const QPointF pos = event->position();
    const double f = event->angleDelta().y() * 1.1 / 120.0;
    // An ignored wheel event goes on to the parent item, so a surrounding view can scroll when the
    // pointer is outside the plot area or both axes are locked.
    if (!m_area.contains(pos) || f == 0.0
        || (m_axisX->locked() && m_axisY->locked())) {
        event->ignore();
        return;
    }
    const double factor = std::clamp(f > 0.0 ? 1.0 / f : -f, 0.1, 10.0);
    // The points to zoom around are taken before either axis changes.
    const double centreX = invXProj(pos.x());
    const double centreY = invYProj(pos.y());
    if (!m_axisX->locked())
        m_axisX->zoom(centreX, factor);
    if (!m_axisY->locked())
        m_axisY->zoom(centreY, factor);
    event->accept();
    update();
    emit scrolling();
}

// Finds the sample nearest to a pixel position on screen. The caller always gets a new object, to
// which the plot keeps no pointer; if nothing is near, only the position and its axis coordinates
// are filled in.
SamplePlotPick *SamplePlot::pick(QPointF pos) const
{
    auto *result = new SamplePlotPick;
    result->m_original = pos;
    result->m_transformed = QPointF(invXProj(pos.x()), invYProj(pos.y()));
    if (!m_area.contains(pos) || m_series.isEmpty())
        return result;
    const double t = result->m_transformed.x();
    // Distances are compared squared, so only samples less than 1000 pixels away can be picked.
    double best = 1000000.0;
    int bestSeries = -1;
    int bestIndex = -1;
    for (qsizetype i = 0; i < m_series.size(); ++i) {
        const SampleData *series = m_series.at(i);
        if (!series || series->count() == 0)
            continue;
        const std::vector<double> &times = series->times();
        const std::vector<double> &values = series->values();
        // Only the samples between the two lookups for t are measured, not the whole series.
        const int last = std::min(series->upperSupersetClosed(t), series->count() - 1);
        for (int j = std::max(series->lowerSupersetClosed(t), 0); j <= last; ++j) {
            const double dx = pos.x() - xproj(times[size_t(j)]);
            const double dy = pos.y() - yproj(values[size_t(j)]);
            const double d2 = dx * dx + dy * dy;
            // On a tie the earlier candidate stays. A gap gives a NaN distance, which never
            // compares as less, so it is never picked.
            if (d2 < best) {
                best = d2;
                bestSeries = int(i);
                bestIndex = j;
            }
        }
    }
    if (bestIndex < 0)
        return result;
    SampleData *series = m_series.at(bestSeries);
    const double time = series->times()[size_t(bestIndex)];
    const double value = series->values()[size_t(bestIndex)];
    result->m_pickDistance = std::sqrt(best);
    result->m_pickData = QPointF(time, value);
    result->m_pickDataIndex = bestIndex;
    result->m_pickSampleData = series;
    result->m_pickSampleDataIndex = bestSeries;
    result->m_pickPosition = QPointF(xproj(time), yproj(value));
    result->m_pickPositionInArea = m_area.contains(result->m_pickPosition);
    return result;
}

// Runs a whole pass for its effects on the plot itself: the axes take their placement and the
// drawn extent is renewed, so pixel conversions match the current area and ranges before a frame
// is shown. It may emit renderBoundsChanged().
void SamplePlot::updateLayout()
{
    NullPaintEngine engine;
    render(&engine);
}

// Draws the plot and then a legend that the screen does not have. The painter stays the caller's,
// who also ends it.
void SamplePlot::renderToImage(QPainter *painter)
{
    ImagePaintEngine engine(painter);
    render(&engine);

    // render() has already ended its own frame and taken back its clip, so the legend needs a
    // second begin() and end().
    engine.begin();
    engine.setTextColor(m_textColor);
    for (qsizetype k = 0; k < m_series.size(); ++k) {
        const SampleData *series = m_series.at(k);
        // Legend rows are 25 pixels apart, the first at 15 and the second at 40, each with a short
        // line sample to the left of its label.
        const float y = float(15 + 25 * k);
        const PlotPoint sample[2] = { { 10.0f, y }, { 20.0f, y } };
        engine.drawPolyline(series->lineStyle(), PointSpan(sample, 2));
        engine.drawText(25.0f, y, series->label(), Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (m_xAxisData) {
        engine.setTextColor(m_xAxisData->lineStyle().color);
        engine.drawText(float(m_area.center().x()), float(m_area.bottom() - 25),
                        m_xAxisData->label(), Qt::AlignHCenter | Qt::AlignBottom);
    }
    engine.end();
}

void SamplePlot::saveImageToFile(const QString &fileName)
{
    // The image has one pixel for each unit of item size, because the plot area and axis placement
    // are in item coordinates. Fractions are cut off, so an item narrower than 1 counts as having
    // no size.
    const int w = int(width());
    const int h = int(height());
    if (w <= 0 || h <= 0) {
        qWarning("zel::SamplePlot::saveImageToFile The plot has no size (%d x %d); nothing "
                 "written to \"%s\".",
                 w, h, qPrintable(fileName));
        return;
    }
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    renderToImage(&painter);
    // Painting has to be finished before the image is written.
    painter.end();
    if (!image.save(fileName)) {
        qWarning("zel::SamplePlot::saveImageToFile Could not write \"%s\" (unknown image suffix "
                 "or unwritable file).",
                 qPrintable(fileName));
        return;
    }
    DebugLogModel::logSavedFile(QStringLiteral("[sampleplot] Image saved to %1")
                                        .arg(QDir::toNativeSeparators(fileName)),
                                fileName);
}

} // namespace zel

#include "zel/sampleplot/sampleplotaxis.h"

#include "zel/math/math_utils.h"
#include "zel/sampleplot/paintengine.h"
#include "zel/serialize/timebase.h"
#include "zel/utils/timeutils.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace zel {

namespace {

    bool differs(double a, double b)
    {
        return a < b || a > b;
    }

    // The local zone at `seconds` for a time label: its abbreviation ("CET", "CEST") where the
    // zone has one, else the offset ("UTC+03:00").
    QString zoneMark(double seconds)
    {
        const QDateTime local = localDateTimeFromSeconds(seconds);
        const QString abbreviation = local.timeZoneAbbreviation();
        if (!abbreviation.isEmpty() && abbreviation.front().isLetter()
            && !abbreviation.startsWith(QLatin1String("UTC")))
            return abbreviation;
        QByteArray offset;
        LocalTimeText::appendOffset(local.offsetFromUtc(), offset);
        return QStringLiteral("UTC") + QString::fromLatin1(offset);
    }

    // The label with the zone after its clock time, before a date line if it has one.
    QString withZoneMark(QString label, double seconds)
    {
        const qsizetype lineEnd = label.indexOf(QLatin1Char('\n'));
        label.insert(lineEnd < 0 ? label.size() : lineEnd, QLatin1Char(' ') + zoneMark(seconds));
        return label;
    }

    // Stores `value` when it compares strictly less or greater (so never NaN) and signals.
    template <typename Signal>
    void writeDouble(SamplePlotAxis *axis, double &field, double value, Signal signal)
    {
        if (!differs(value, field))
            return;
        field = value;
        emit(axis->*signal)();
    }

    // The same, for edges moved by range operations: only finite values.
    template <typename Signal>
    void writeEdge(SamplePlotAxis *axis, double &field, double value, Signal signal)
    {
        if (!std::isfinite(value))
            return;
        writeDouble(axis, field, value, signal);
    }

    // Beyond this a time in seconds has no milliseconds in a 64-bit integer.
    constexpr double maxLabelSeconds = 9.0e15;

    // Integral tick indexes are only meaningful (and only convert to 64-bit integers without
    // overflow) well inside the exact range of doubles.
    constexpr double maxTickIndex = 9.0e15;

} // namespace

SamplePlotAxis::SamplePlotAxis(QObject *plot, Type type)
    : QObject(plot)
    , m_type(type)
{
}

SamplePlotAxis::~SamplePlotAxis() = default;

void SamplePlotAxis::setZoomFitVisibleRangeMin(double value)
{
    writeDouble(this, m_zoomFitVisibleRangeMin, value,
                &SamplePlotAxis::zoomFitVisibleRangeMinChanged);
}

void SamplePlotAxis::setZoomFitVisibleRangeMax(double value)
{
    writeDouble(this, m_zoomFitVisibleRangeMax, value,
                &SamplePlotAxis::zoomFitVisibleRangeMaxChanged);
}

void SamplePlotAxis::setMin(double min)
{
    writeEdge(this, m_min, min, &SamplePlotAxis::minChanged);
}

void SamplePlotAxis::setMax(double max)
{
    writeEdge(this, m_max, max, &SamplePlotAxis::maxChanged);
}

void SamplePlotAxis::setBoundsMin(double value)
{
    writeDouble(this, m_boundsMin, value, &SamplePlotAxis::boundsMinChanged);
}

void SamplePlotAxis::setBoundsMax(double value)
{
    writeDouble(this, m_boundsMax, value, &SamplePlotAxis::boundsMaxChanged);
}

void SamplePlotAxis::setMinPad(double value)
{
    writeDouble(this, m_minPad, value, &SamplePlotAxis::minPadChanged);
}

void SamplePlotAxis::setMaxPad(double value)
{
    writeDouble(this, m_maxPad, value, &SamplePlotAxis::maxPadChanged);
}

void SamplePlotAxis::setLocked(bool locked)
{
    if (m_locked == locked)
        return;
    m_locked = locked;
    emit lockedChanged();
}

void SamplePlotAxis::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    emit visibleChanged();
}

void SamplePlotAxis::setAreaOffset(double value)
{
    writeDouble(this, m_areaOffset, value, &SamplePlotAxis::areaOffsetChanged);
}

void SamplePlotAxis::setAreaSpan(double value)
{
    writeDouble(this, m_areaSpan, value, &SamplePlotAxis::areaSpanChanged);
}

void SamplePlotAxis::setOrientation(Qt::Orientation orientation)
{
    if (m_orientation == orientation)
        return;
    m_orientation = orientation;
    emit orientationChanged();
}

void SamplePlotAxis::setOrigin(double value)
{
    writeDouble(this, m_origin, value, &SamplePlotAxis::originChanged);
}

void SamplePlotAxis::setShowOrigin(bool showOrigin)
{
    if (m_showOrigin == showOrigin)
        return;
    m_showOrigin = showOrigin;
    emit showOriginChanged();
}

void SamplePlotAxis::setType(Type type)
{
    if (m_type == type)
        return;
    m_type = type;
    emit typeChanged();
}

void SamplePlotAxis::updateMin(double value)
{
    // NaN is no position; without this the bound would win the comparison.
    if (m_locked || std::isnan(value))
        return;
    writeEdge(this, m_min, std::max(m_boundsMin, value), &SamplePlotAxis::minChanged);
}

void SamplePlotAxis::updateMax(double value)
{
    if (m_locked || std::isnan(value))
        return;
    writeEdge(this, m_max, std::min(m_boundsMax, value), &SamplePlotAxis::maxChanged);
}

double SamplePlotAxis::paddedMin() const
{
    return m_min - (m_max - m_min) * m_minPad;
}

double SamplePlotAxis::paddedMax() const
{
    return m_max + (m_max - m_min) * m_maxPad;
}

double SamplePlotAxis::paddedRange() const
{
    return (m_minPad + m_maxPad + 1.0) * (m_max - m_min);
}

std::pair<double, double> SamplePlotAxis::projection() const
{
    const double scale = m_areaSpan / paddedRange();
    return { scale, m_areaOffset - paddedMin() * scale };
}

double SamplePlotAxis::toPixel(double coordinate) const
{
    return (coordinate - paddedMin()) / paddedRange() * m_areaSpan + m_areaOffset;
}

double SamplePlotAxis::fromPixel(double pixel) const
{
    return paddedRange() / m_areaSpan * (pixel - m_areaOffset) + paddedMin();
}

double SamplePlotAxis::toAxis(double value) const
{
    return m_type == Logarithmic ? std::log10(value) : value;
}

double SamplePlotAxis::fromAxis(double coordinate) const
{
    return m_type == Logarithmic ? std::pow(10.0, coordinate) : coordinate;
}

void SamplePlotAxis::pan(double dx)
{
    const double d = paddedRange() * (dx / m_areaSpan);
    if (m_locked || !std::isfinite(d))
        return;
    const double newMin = std::max(m_boundsMin, m_min + d);
    const double newMax = std::min(m_max + d, m_boundsMax);
    writeEdge(this, m_min, newMin, &SamplePlotAxis::minChanged);
    writeEdge(this, m_max, newMax, &SamplePlotAxis::maxChanged);
}

void SamplePlotAxis::zoom(double centre, double factor)
{
    const double newMax = (m_max - centre) * factor + centre;
    const double newMin = centre - (centre - m_min) * factor;
    if (!(newMax - newMin >= 0.01))
        return;
    if (m_locked)
        return;
    writeEdge(this, m_min, std::max(m_boundsMin, newMin), &SamplePlotAxis::minChanged);
    writeEdge(this, m_max, std::min(m_boundsMax, newMax), &SamplePlotAxis::maxChanged);
}

std::pair<double, double> SamplePlotAxis::fitRange(double a, double b, double blend) const
{
    if (!(m_zoomFitVisibleRangeMin >= m_zoomFitVisibleRangeMax)) {
        double visibleMin = toAxis(m_zoomFitVisibleRangeMin);
        double visibleMax = toAxis(m_zoomFitVisibleRangeMax);
        if (!std::isfinite(visibleMin))
            visibleMin = 0.0;
        if (!std::isfinite(visibleMax))
            visibleMax = 0.0;
        b = std::max(b, visibleMax);
        a = std::min(a, visibleMin);
    }
    const double r = b - a;
    if (r > 0) {
        double low = a - 0.1 * r;
        double high = b + 0.1 * r;
        const double near = 1000.0 * std::min(m_max - m_min, r);
        // Blend only while the current view is near the target; from far away jump.
        if (!(std::abs(m_min - a) > near) && !(std::abs(m_max - b) > near)) {
            low = low * (1.0 - blend) + m_min * blend;
            high = high * (1.0 - blend) + m_max * blend;
        }
        return { low, high };
    }
    return { std::min(m_min, a), std::max(m_max, b) };
}

void SamplePlotAxis::tickSpacing(double &step, double pixelLength)
{
    tickSpacing(step, pixelLength, true);
}

void SamplePlotAxis::tickSpacing(double &step, double pixelLength, bool dateLine)
{
    const double r = paddedRange();
    if (!std::isfinite(r) || !(r > 0))
        return;
    const double k = pixelLength / r;

    if (m_type == Time) {
        double s = 86400;
        if (r <= 10)
            s = 1;
        else if (r <= 60)
            s = 10;
        else if (r <= 300)
            s = 30;
        else if (r <= 900)
            s = 60;
        else if (r <= 3600)
            s = 900;
        else if (r <= 86400)
            s = 3600;
        if (pixelLength > 0) {
            // Bounded: halving ends at 0 (0 × k is 0, or NaN), doubling at infinity.
            while (s * k > 200)
                s /= 2;
            while (s * k < 100)
                s *= 2;
        }
        step = s;
        if (s >= 60)
            m_timeFormat = QStringLiteral("hh:mm");
        else if (s >= 1)
            m_timeFormat = QStringLiteral("hh:mm:ss");
        else
            m_timeFormat = QStringLiteral("hh:mm:ss.zzz");
        m_subSecond = s < 1;
        if (!dateLine)
            return;

        const QDateTime today = localDateTimeFromSeconds(TimeBase::readClock());
        const double t0 = double(today.date().startOfDay().toMSecsSinceEpoch()) * 0.001;
        if (!(paddedMin() > t0) || paddedMax() >= t0 + 86400)
            m_timeFormat += QStringLiteral("\nyyyy-MM-dd");
        return;
    }

    const double tiny = std::ldexp(1.0, -512);
    if (!(r > tiny) || !(pixelLength > tiny))
        return;
    double s = std::pow(10.0, std::ceil(std::log10(r)) - 1);
    while (s * k > 100)
        s /= 2;
    if (!(s * k >= 50)) {
        while (s * k < 50)
            s *= 2;
    }
    step = s;
}

// The local times of the instants one pass labels. A pass asks for each tick's local time
// several times over (its label's width, its zone offset, its label); each conversion
// asks the C library for the zone, which rereads the zone file's state every time, and a
// live graph makes a pass on every frame. Only a pass's own answers are kept, so that a
// change of zone shows in the next frame.
class SamplePlotAxis::LocalTimes
{
public:
    QDateTime at(double seconds)
    {
        for (const auto &[key, local] : m_times) {
            if (key == seconds)
                return local;
        }
        m_times.emplace_back(seconds, localDateTimeFromSeconds(seconds));
        return m_times.back().second;
    }

private:
    std::vector<std::pair<double, QDateTime>> m_times;
};

QString SamplePlotAxis::formatLabel(double value, bool relative) const
{
    LocalTimes times;
    return formatLabel(value, relative, times);
}

QString SamplePlotAxis::formatLabel(double value, bool relative, LocalTimes &times) const
{
    switch (m_type) {
    case Time:
        if (relative) {
            const QString duration =
                    formatDuration(value, m_subSecond ? unsigned(DurationMilliseconds) : 0u);
            return value >= 0 ? QStringLiteral("+") + duration : duration;
        }
        if (!(std::abs(value) < maxLabelSeconds))
            return QString();
        return times.at(value).toString(m_timeFormat);
    case Logarithmic: {
        const double rounded = std::round(value * 1e6) * 1e-6;
        return QString::asprintf(relative ? "x%.5G" : "%.5G", rounded);
    }
    case Linear:
        break;
    }
    const double rounded = std::round(value * 1e6) * 1e-6;
    return QString::asprintf(relative ? "%+.5G" : "%.5G", rounded);
}

void SamplePlotAxis::draw(const SamplePlotFrame &plot, PaintEngine *engine,
                          Qt::Orientation orientation, int pass)
{
    const QRectF &area = plot.area;
    const bool vertical = orientation == Qt::Vertical;
    setOrientation(orientation);
    setAreaSpan(vertical ? area.top() - area.bottom() : area.right() - area.left());
    setAreaOffset(vertical ? area.bottom() : area.left());
    if (!m_visible)
        return;

    double step = 100;
    // The grid's pass needs the step alone; whether the labels carry the date (the local day
    // of the clock, a few conversions to local time on every frame of a live graph) is the
    // labels' pass's to find.
    tickSpacing(step, std::abs(m_areaSpan), pass == 1);

    const double neutral = m_type == Logarithmic ? 1.0 : 0.0;
    bool relative = false;
    double originUsed = neutral;
    if (!(m_type == Logarithmic && !(m_origin > 0)) && differs(m_origin, neutral)) {
        relative = true;
        originUsed = m_origin;
    }
    const double m = toAxis(originUsed);

    const double lowEdge = paddedMin();
    const double highEdge = paddedMax();
    const auto [scale, offset] = projection();
    const double firstIndex = std::floor((lowEdge - m) / step);
    const double lastIndex = std::ceil((highEdge - m) / step);

    LocalTimes times;
    std::vector<PlotPoint> minorLines;
    std::vector<PlotPoint> majorLines;
    std::vector<PlotPoint> originLines;
    auto addLine = [&](std::vector<PlotPoint> &lines, double pixel) {
        const float p = toPixelFloat(pixel);
        if (vertical) {
            lines.push_back({ toPixelFloat(area.left()), p });
            lines.push_back({ toPixelFloat(area.right()), p });
        } else {
            lines.push_back({ p, toPixelFloat(area.top()) });
            lines.push_back({ p, toPixelFloat(area.bottom()) });
        }
    };
    auto inside = [&](double c) { return c >= lowEdge && c <= highEdge; };

    // A degenerate range, pixel length or origin gives indexes that are not finite or too far
    // out to count in integers: then there are no ticks to draw.
    if (std::abs(firstIndex) < maxTickIndex && std::abs(lastIndex) < maxTickIndex) {
        const qint64 first = qint64(firstIndex);
        const qint64 last = std::min(qint64(lastIndex), first + maxTicksPerPass);
        // Clock times jump where the local offset changes (02:59:40, 02:00:00 at the end of
        // summer time): the first label after a change names the zone. The tick before the
        // first one counts, so that a change just left of the view is marked too.
        const bool clockLabels = pass == 1 && m_type == Time && !relative;
        int labelOffset = 0;
        if (clockLabels) {
            const double before = fromAxis(double(first - 1) * step);
            if (std::abs(before) < maxLabelSeconds)
                labelOffset = times.at(before).offsetFromUtc();
        }
        // Labels along the X axis that would run together (a report's larger font, dates
        // under the times) are thinned to every n-th tick, counted from the origin so that the
        // labelled ticks stay put while the view scrolls; the grid keeps every line.
        qint64 labelEvery = 1;
        if (pass == 1 && !vertical) {
            double widest = 0.0;
            for (qint64 i = first; i < last; ++i) {
                if (inside(m + double(i) * step))
                    widest = std::max(widest,
                                      engine->textWidth(
                                              formatLabel(fromAxis(double(i) * step), relative,
                                                          times)));
            }
            const double pitch = std::abs(step * scale);
            constexpr double labelGap = 8.0;
            if (widest > 0.0 && pitch > 0.0 && widest + labelGap > pitch)
                labelEvery = qint64(std::min(std::ceil((widest + labelGap) / pitch),
                                             double(maxTicksPerPass)));
        }
        // A change of offset at a tick without a label is named at the next label.
        bool offsetChanged = false;
        for (qint64 i = first; i < last; ++i) {
            const double c = m + double(i) * step;
            const double p = c * scale + offset;
            if (clockLabels) {
                const double t = fromAxis(double(i) * step);
                if (std::abs(t) < maxLabelSeconds) {
                    const int o = times.at(t).offsetFromUtc();
                    offsetChanged = offsetChanged || o != labelOffset;
                    labelOffset = o;
                }
            }
            if (pass == 0) {
                const double lo = fromAxis(c);
                const double hi = fromAxis(c + step);
                for (int q = 1; q <= 3; ++q) {
                    const double minor = toAxis(lo + q * (hi - lo) * 0.25);
                    if (inside(minor))
                        addLine(minorLines, minor * scale + offset);
                }
            }
            if (!inside(c))
                continue;
            if (pass == 0) {
                addLine(i == 0 ? originLines : majorLines, p);
            } else if (pass == 1 && (labelEvery == 1 || i % labelEvery == 0)) {
                QString label = formatLabel(fromAxis(double(i) * step), relative, times);
                if (offsetChanged)
                    label = withZoneMark(label, fromAxis(double(i) * step));
                offsetChanged = false;
                if (vertical) {
                    engine->drawText(toPixelFloat(area.right() - 2), toPixelFloat(p - 1), label,
                                     Qt::AlignRight | Qt::AlignBottom);
                } else {
                    engine->drawText(toPixelFloat(p + 3), toPixelFloat(area.bottom() - 2), label,
                                     Qt::AlignLeft | Qt::AlignBottom);
                }
            }
        }
    }

    if (pass == 0) {
        auto style = [](const QColor &color) { return LineStyle { color, 1.0f, 0.0f, false, true }; };
        engine->drawLines(style(plot.secondaryColor), minorLines);
        engine->drawLines(style(plot.primaryColor), majorLines);
        engine->drawLines(style(plot.axisColor), originLines);
    } else if (pass == 1 && relative && m_showOrigin) {
        const QString text = QStringLiteral("Origin: ") + formatLabel(originUsed, false);
        if (vertical) {
            engine->drawText(toPixelFloat(area.right() - 2), 0.0f, text,
                             Qt::AlignRight | Qt::AlignTop);
        } else {
            engine->drawText(0.0f, toPixelFloat(area.bottom() - 2), text,
                             Qt::AlignLeft | Qt::AlignBottom);
        }
    }
}

} // namespace zel

/*
 * Provides the numeric steps around a bubble-point fit: a least-squares line, a flow correction
 * built on it, and a search for the place where the flow reaches a level. Both later functions get
 * their local slopes from fitLine over short index windows, choosing the fields by member pointer.
 * The samples must be in time order, because windows and neighbours go by index.
 */
#include "app/bubblepoint/linefit.h"

#include <QDebug>

#include <algorithm>

namespace {

// For (3, 1, 2) this is max(1, min(3, 2)) = 2.
double median3(double a, double b, double c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

} // namespace

LineFit fitLine(const ExperimentSamples &samples, int first, int last, SampleField abscissa,
                SampleField ordinate)
{
    const int k = last - first + 1;
    if (k < 2)
        return {};
    const int mid = (first + last) / 2;
    const ExperimentSample &a = samples[std::size_t(first)];
    const ExperimentSample &b = samples[std::size_t(mid)];
    const ExperimentSample &c = samples[std::size_t(last)];
    const double x0 = median3(a.*abscissa, b.*abscissa, c.*abscissa);
    const double y0 = median3(a.*ordinate, b.*ordinate, c.*ordinate);
    double sx = 0, sy = 0, sxy = 0, sxx = 0;
    for (int i = first; i <= last; ++i) {
        const ExperimentSample &s = samples[std::size_t(i)];
        const double dx = s.*abscissa - x0;
        const double dy = s.*ordinate - y0;
        sx += dx;
        sy += dy;
        sxy += dx * dy;
        sxx += dx * dx;
    }
    LineFit fit;
    // Shifting the origin leaves the slope unchanged. For t = 1000, 1001, 1002 and y = 5, 7, 9 the
    // sums are sxy = 4 and sxx = 2, so the slope is 12 / 6 = 2.
    fit.slope = (k * sxy - sy * sx) / (k * sxx - sx * sx);
    // Mean y minus slope times mean x, with the origin added back: 7 - 1001 · 2 = -1995 in that
    // example.
    fit.intercept = sy / k + y0 - (sx / k + x0) * fit.slope;
    return fit;
}

std::optional<CorrectedFlow> correctFlow(const ExperimentSamples &samples)
{
    const int n = int(samples.size());
    if (n < 20) {
        qWarning() << "[bp] Not enough data to correct the flow";
        return std::nullopt;
    }
    const LineFit flow = fitLine(samples, 0, 19, &ExperimentSample::t, &ExperimentSample::y);
    // The fitted line at the first time stamp, which is less exposed to noise than the first flow
    // sample itself.
    const double baseflow = flow.slope * samples[0].t + flow.intercept;
    const double f = fitLine(samples, 0, 19, &ExperimentSample::t, &ExperimentSample::x).slope;
    qDebug() << "[bp] Baseflow" << baseflow;
    qDebug() << "[bp] Detected pressure slope" << f;
    CorrectedFlow out;
    out.samples.reserve(std::size_t(n - 10));
    out.points.reserve(n - 10);
    // Each window spans 11 samples and its result belongs to the middle one, so five samples are
    // lost at either end; n = 20 gives 10 results.
    for (int i = 0; i <= n - 11; ++i) {
        const double l
            = fitLine(samples, i, i + 10, &ExperimentSample::t, &ExperimentSample::x).slope;
        const ExperimentSample &m = samples[std::size_t(i + 5)];
        // With f = 2, l = 1.5 and a baseflow of 10, the flow is raised by 2.5; a local rate equal
        // to f changes nothing.
        const double corrected = (f - l) / f * baseflow + m.y;
        out.samples.push_back({ m.x, corrected, m.t });
        out.points.append(QPointF(m.x, corrected));
    }
    return out;
}

std::optional<Crossing> findCrossing(const ExperimentSamples &samples, double level)
{
    const int n = int(samples.size());
    for (int i = 0; i < n - 1; ++i) {
        const ExperimentSample &a = samples[std::size_t(i)];
        const ExperimentSample &b = samples[std::size_t(i + 1)];
        // The fraction of the way from a to b: level 3 between flows 2 and 6 gives 0.25.
        const double r = (level - a.y) / (b.y - a.y);
        // Written as a negation so that NaN, from a flat pair lying exactly on the level, is
        // skipped too.
        if (!(r >= 0 && r <= 1))
            continue;
        Crossing crossing;
        crossing.x0 = a.x + (b.x - a.x) * r;
        // The two windows are centred on a and b and cut off at the ends of the data.
        const double s1 = fitLine(samples, std::max(i - 5, 0), std::min(i + 5, n - 1),
                                  &ExperimentSample::x, &ExperimentSample::y)
                                  .slope;
        const double s2 = fitLine(samples, std::max(i - 4, 0), std::min(i + 6, n - 1),
                                  &ExperimentSample::x, &ExperimentSample::y)
                                  .slope;
        // Weighted by closeness, so the slope changes smoothly as the crossing moves from a to b;
        // r = 0.25 takes three quarters of s1.
        crossing.slope = r * s2 + (1 - r) * s1;
        // Ends the search: a later rising crossing is not considered.
        if (crossing.slope <= 0)
            return std::nullopt;
        return crossing;
    }
    return std::nullopt;
}

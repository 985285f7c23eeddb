#pragma once

#include "zel_core_export.h"

#include "zel/core/filters/filter.h"

#include <deque>
#include <utility>

namespace zel {

// The shared window of the statistical filters: a queue of time-stamped samples (oldest first)
// holding about `period` seconds at the sampling rate observed within the window itself, so
// it adapts when the rate changes. Only finite numbers enter; the time of each sample is the
// time base's now(). Where the rule would keep everything (a negative period, a clock that runs
// backwards, samples sharing one time stamp) the window is capped at maxSamples.
// Alongside the queue it keeps running sums of the window (see Moments), so that the four kinds
// cost the same per sample whatever the window's length.
// Passes values through by itself; the four kinds derive from it. Not stored except `period`.
// GUI thread only, called by its chain.
class ZEL_CORE_EXPORT FilterBuffer : public Filter
{
    Q_OBJECT
    Q_PROPERTY(double period READ period WRITE setPeriod NOTIFY periodChanged)

public:
    using Sample = std::pair<double, double>; // (value, time in seconds)

    static constexpr qsizetype maxSamples = 1000000;

    Q_INVOKABLE FilterBuffer(QObject *parent, zel::Context *context);

    double period() const { return m_period; }
    void setPeriod(double period);

    void resetState() override;

    const std::deque<Sample> &samples() const { return m_buffer; }

signals:
    void periodChanged();

protected:
    // Which running sums a kind needs; the time sums cost a little more per sample.
    enum class Sums { Values, ValuesAndTimes };
    FilterBuffer(QObject *parent, zel::Context *context, Sums sums);

    // Appends a finite number stamped with now() and trims the window; false (and nothing
    // changed) for anything else.
    bool addSample(const QVariant &value);

    // Sums over the window of d = value - valueOrigin and tau = time - timeOrigin. The origins
    // are a value and a time of the window near its means, so that large offsets (values around
    // 1e6, times in seconds since the epoch) do not cancel in the variances formed from these
    // sums. The time sums stay 0 unless the kind asked for them.
    struct Moments
    {
        qsizetype count = 0;
        double valueOrigin = 0;
        double timeOrigin = 0;
        double sum = 0; // sum of d
        double sumSquares = 0; // sum of d * d
        double timeSum = 0; // sum of tau
        double timeSquares = 0; // sum of tau * tau
        double crossSum = 0; // sum of tau * d
        bool sameTime = false; // every sample of the window carries one time stamp
        bool finite = true; // false when a sum overflowed: use the whole-window formulas
    };
    // The sums of the current window. They are kept with compensated additions and rebuilt
    // from the window (about once per window length, so the cost per sample stays constant)
    // when enough samples have come and gone, when a sum overflowed, or when the data have
    // moved so far from the origins that the variances would lose precision.
    const Moments &moments();

    // The whole-window formulas, from the samples alone: the fallback when the running sums
    // overflow, and the reference that the running sums are measured against.
    // Sum, sum of squares, extremes and count of the window, summed pairwise for accuracy.
    struct Summary
    {
        double sum = 0;
        double sumSquares = 0;
        double min = 0;
        double max = 0;
        qsizetype count = 0;
    };
    Summary summary() const;
    // The sample standard deviation by Welford's recurrence (NaN for fewer than two samples).
    double windowStdDev() const;
    // The least-squares slope of value over time (0 for fewer than two samples, NaN when all
    // share one time stamp).
    double windowSlope() const;

private:
    // A sum with the rounding error of its additions carried separately (TwoSum), so that a
    // large sample leaving the window takes its whole contribution with it.
    struct CompensatedSum
    {
        double sum = 0;
        double error = 0;
        void add(double x)
        {
            const double s = sum + x;
            const double z = s - sum;
            error += (sum - (s - z)) + (x - z);
            sum = s;
        }
        double value() const { return sum + error; }
    };

    Summary summarise(qsizetype first, qsizetype last) const;
    void include(const Sample &sample, double sign);
    void popFront();
    void clearSums();
    void rebuildSums();
    bool sumsNeedRebuild() const;

    std::deque<Sample> m_buffer;
    double m_period = 2.0;

    const Sums m_sums = Sums::Values;
    double m_valueOrigin = 0;
    double m_timeOrigin = 0;
    CompensatedSum m_sum;
    CompensatedSum m_sumSquares;
    CompensatedSum m_timeSum;
    CompensatedSum m_timeSquares;
    CompensatedSum m_crossSum;
    // Neighbouring samples of the window that share a time stamp.
    qsizetype m_sameTimePairs = 0;
    // Samples added and removed since the sums were last built from the window.
    qsizetype m_changes = 0;
    Moments m_moments;
};

} // namespace zel

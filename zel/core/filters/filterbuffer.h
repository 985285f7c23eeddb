#pragma once

#include "zel/core/filters/filter.h"

#include <deque>
#include <utility>

namespace zel {

// The shared window of the statistical filters: a queue of time-stamped samples (oldest first)
// holding about `period` seconds at the sampling rate observed within the window itself, so
// it adapts when the rate changes. Only finite numbers enter; the time of each sample is the
// time base's now(). Where the rule would keep everything (a negative period, a clock that runs
// backwards, samples sharing one time stamp) the window is capped at maxSamples.
// Passes values through by itself; the four kinds derive from it. Not stored except `period`.
// GUI thread only, called by its chain.
class FilterBuffer : public Filter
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
    // Appends a finite number stamped with now() and trims the window; false (and nothing
    // changed) for anything else.
    bool addSample(const QVariant &value);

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

    std::deque<Sample> m_buffer;

private:
    Summary summarise(qsizetype first, qsizetype last) const;

    double m_period = 2.0;
};

} // namespace zel

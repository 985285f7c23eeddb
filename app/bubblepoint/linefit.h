#pragma once

#include "app_bubblepoint_export.h"

#include <QList>
#include <QPointF>

#include <optional>
#include <vector>

// One sample of a bubble-point analysis: pressure, flow and time stamp in seconds.
struct APP_BUBBLEPOINT_EXPORT ExperimentSample
{
    double x;
    double y;
    double t;
};

using ExperimentSamples = std::vector<ExperimentSample>;

// A field of ExperimentSample, for the line fits.
using SampleField = double ExperimentSample::*;

struct APP_BUBBLEPOINT_EXPORT LineFit
{
    double intercept = 0;
    double slope = 0;
};

// Least squares of `ordinate` over `abscissa` on the samples first … last (inclusive), summed
// about the median of the first, middle and last sample so that large abscissae such as time
// stamps keep their precision. Fewer than two samples give (0, 0); equal abscissae give values
// that are not finite.
APP_BUBBLEPOINT_EXPORT LineFit fitLine(const ExperimentSamples &samples, int first, int last,
                                       SampleField abscissa, SampleField ordinate);

struct APP_BUBBLEPOINT_EXPORT CorrectedFlow
{
    ExperimentSamples samples;
    QList<QPointF> points; // (x, corrected y), for drawing
};

// Compensates each flow for the change of the local pressure rate against the rate at the
// start: n − 10 samples, one for each of the input samples 5 … n − 6. None (with the warning
// "[bp] Not enough data to correct the flow") below 20 samples.
APP_BUBBLEPOINT_EXPORT std::optional<CorrectedFlow> correctFlow(const ExperimentSamples &samples);

struct APP_BUBBLEPOINT_EXPORT Crossing
{
    double x0 = 0;
    double slope = 0;
};

// Where the flow first crosses `level` from the start, with the local slope of flow over
// pressure there; none when it never does or the slope is not positive.
APP_BUBBLEPOINT_EXPORT std::optional<Crossing> findCrossing(const ExperimentSamples &samples,
                                                            double level);

/*
 * Makes a pick that reads as not valid, since its data index starts at -1.
 */
#include "zel/sampleplot/sampleplotpick.h"

namespace zel {

SamplePlotPick::SamplePlotPick(QObject *parent)
    : QObject(parent)
{
}

} // namespace zel

#pragma once

#include "zel_utils_export.h"

#include <QList>

// The one pass behind the program's flow layouts: items placed one after another along a main
// axis in runs that wrap at `runLimit`, runs side by side across, and, when `bandLimit` is set,
// bands of runs wrapped below each other. Every item of a run takes the run's thickness; with
// `stretch`, each run is stretched to its full length. Sizes and places are given along the
// main and cross axes, so that one pass serves columns and rows alike.
namespace zel::flowpass {

struct ZEL_UTILS_EXPORT Item
{
    double main = 0;
    double cross = 0;
    // An item that takes no part keeps no space; it is placed where the next one would go.
    bool takesPart = true;
};

struct ZEL_UTILS_EXPORT Placed
{
    double main = 0;
    double cross = 0;
    double mainSize = 0;
    double crossSize = 0;
};

struct ZEL_UTILS_EXPORT Limits
{
    double spacing = 0;
    double padding = 0;
    // The length of a run, the padding on both ends included.
    double runLimit = 0;
    // The width of a band, twice the spacing included; 0 wraps no bands.
    double bandLimit = 0;
    bool stretch = false;
};

struct ZEL_UTILS_EXPORT Result
{
    QList<Placed> placed;
    // The space the items need, the padding included.
    double mainExtent = 0;
    double crossExtent = 0;
};

ZEL_UTILS_EXPORT Result layout(const QList<Item> &items, const Limits &limits);

} // namespace zel::flowpass

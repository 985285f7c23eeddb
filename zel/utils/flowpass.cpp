#include "flowpass.h"

#include <algorithm>
#include <cmath>

namespace zel::flowpass {

// A run is a column when the main axis goes down and a row when it goes across; a band is a
// group of runs side by side.
Result layout(const QList<Item> &items, const Limits &limits)
{
    const double s = limits.spacing;
    const double p = limits.padding;
    const double mainLimit = limits.runLimit - 2 * p;
    // Twice the spacing, not the padding: the band limit has always been measured so.
    const double crossLimit = limits.bandLimit - 2 * s;
    const bool bandsLimited = limits.bandLimit > 0;

    Result result;
    result.placed.resize(items.size());
    QList<qsizetype> run;
    double runCross = 0;
    double mainOffset = 0;
    double crossOffset = 0;
    double bandBase = 0;
    double bandLength = 0;
    double widestBand = 0;

    const auto stretchRun = [&] {
        double sum = 0;
        for (qsizetype i : std::as_const(run))
            sum += items.at(i).main;
        // A run of items that all want no length cannot be stretched in proportion; it keeps
        // its items as they are.
        if (!run.isEmpty() && sum == 0)
            return;
        const double factor = (mainLimit - double(run.size() - 1) * s) / sum;
        double running = bandBase;
        for (qsizetype i : std::as_const(run)) {
            Placed &placed = result.placed[i];
            placed.cross = crossOffset + p;
            placed.main = running + p;
            placed.mainSize = std::round(items.at(i).main * factor);
            running += placed.mainSize + s;
        }
        mainOffset = mainLimit + s;
    };

    const auto closeRun = [&] {
        for (qsizetype i : std::as_const(run))
            result.placed[i].crossSize = runCross;
        if (bandsLimited && crossOffset + runCross > crossLimit) {
            bandBase += bandLength + s;
            double running = bandBase;
            for (qsizetype i : std::as_const(run)) {
                result.placed[i].cross = p;
                result.placed[i].main = running + p;
                running += items.at(i).main + s;
            }
            widestBand = std::max(widestBand, crossOffset - s);
            bandLength = 0;
            crossOffset = 0;
        }
        if (limits.stretch)
            stretchRun();
        bandLength = std::max(bandLength, mainOffset - s);
        crossOffset += runCross + s;
        run.clear();
        mainOffset = 0;
        runCross = 0;
    };

    for (qsizetype i = 0; i < items.size(); ++i) {
        const Item &item = items.at(i);
        Placed &placed = result.placed[i];
        if (!item.takesPart) {
            placed = { bandBase + p + mainOffset, crossOffset + p, 0, 0 };
            continue;
        }
        if (!run.isEmpty() && mainOffset + item.main > mainLimit)
            closeRun();
        placed = { bandBase + p + mainOffset, crossOffset + p, item.main, 0 };
        mainOffset += item.main + s;
        runCross = std::max(runCross, item.cross);
        run.append(i);
    }
    closeRun();
    widestBand = std::max(widestBand, crossOffset - s);
    result.crossExtent = widestBand + 2 * p;
    result.mainExtent = bandBase + bandLength + 2 * p;
    return result;
}

} // namespace zel::flowpass

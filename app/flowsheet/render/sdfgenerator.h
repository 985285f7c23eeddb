#pragma once

#include "app_flowsheet_export.h"

#include <QImage>
#include <QString>

#include <functional>

// Signed distance fields for symbol layers. computeDistanceField is a dead-reckoning transform
// over any grid (two raster passes over the 8-neighbourhood that carry the nearest outline point
// along, seeded with sub-cell outline positions); makeSdf turns a picture with transparency into
// the layer format: 8-bit grayscale, 128 on the outline, 16 levels per texel, saturating 8 texels
// from it, a quarter of the picture's width and height. Stateless; any thread.
//
// This file and its .cpp depend on Qt Gui alone: the build-time program that draws the built-in
// symbol images compiles them itself.
class APP_FLOWSHEET_EXPORT SdfGenerator
{
public:
    // Distance reported for a cell that no outline reaches.
    static constexpr float unreached = 16777216.0f;
    // Cells of the doubled picture over which the byte encoding spans half its range.
    static constexpr double spread = 64.0;

    // Hands the signed distance (positive inside) of every cell to `output`, rows from the
    // top, cells from the left. The grid border is never an outline.
    static void computeDistanceField(int width, int height,
                                     const std::function<bool(int x, int y)> &inside,
                                     const std::function<void(int x, int y, float distance)> &output);

    // The reduced distance field of `image` (mask at alpha >= 128 of the picture at twice its
    // size). A null picture, or one without alpha channel, gives a null image. `name` names
    // the source in messages.
    static QImage makeSdf(const QImage &image, const QString &name);

    // The byte of a signed distance in cells of the doubled picture.
    static uchar encode(float distance);
};

#pragma once

#include "zel_sampleplot_export.h"

#include "zel/sampleplot/linestyle.h"

#include <QColor>

class QPainter;

namespace zel {

// Draws one solid antialiased polyline (square caps at both ends, bevel joins) straight into
// the pixels of the QImage the painter paints on, with the painter's transform, clip and
// opacity: the picture QPainter strokes for the same pen, at a cost linear in the line's
// length. QPainter's own stroker fills the outline of a long self-crossing line (dense noise
// drawn as vertical strokes joined in time order) in seconds; this writes each segment's
// coverage once into a coverage buffer and blends the buffer once.
//
// Returns false, having drawn nothing, when the painter is not a source-over antialiased
// raster painter on a 32-bit RGB image with a translating and uniformly scaling transform and
// at most a rectangular clip, when the line is at most one device pixel wide (QPainter draws
// those with its own fast hairline stroker), or when the points do not span a segment; the
// caller then draws through QPainter. `width` is in the painter's coordinates.
ZEL_SAMPLEPLOT_EXPORT bool strokePolylineOnImage(QPainter *painter, PointSpan points, float width,
                                                 const QColor &color);

} // namespace zel

#pragma once

#include "zel_sampleplot_export.h"

#include <QColor>
#include <QPointF>

class QQuickItem;
class QSGTransformNode;
class QTextLayout;

namespace zel {

// The one door to Qt Quick's private text node (Qt 6.4 offers no public node that draws a
// laid-out text). The node draws glyphs through its owner item's scene-graph context, so it is
// created and filled on the render thread inside the owner's updatePaintNode, and the owner
// must be in a window.
namespace TextLayoutNode {

ZEL_SAMPLEPLOT_EXPORT QSGTransformNode *create(QQuickItem *owner);
// Drops what the node drew and draws every line of `layout` at `position` in `color`.
ZEL_SAMPLEPLOT_EXPORT void setLayout(QSGTransformNode *node, QTextLayout &layout, QPointF position,
                                     const QColor &color);

} // namespace TextLayoutNode

} // namespace zel

#include "zel/sampleplot/textlayoutnode.h"

#include <QQuickWindow>
#include <QtQuick/private/qquicktextnode_p.h>

namespace zel::TextLayoutNode {

QSGTransformNode *create(QQuickItem *owner)
{
    auto *node = new QQuickTextNode(owner);
    // The labels draw as the window's text items do by default: natively where the program
    // asks for native texts, whose glyphs cost the software rasteriser less than distance
    // fields.
    node->setUseNativeRenderer(QQuickWindow::textRenderType()
                               == QQuickWindow::NativeTextRendering);
    return node;
}

void setLayout(QSGTransformNode *node, QTextLayout &layout, QPointF position, const QColor &color)
{
    auto *textNode = static_cast<QQuickTextNode *>(node);
    textNode->deleteContent();
    textNode->addTextLayout(position, &layout, color);
}

} // namespace zel::TextLayoutNode

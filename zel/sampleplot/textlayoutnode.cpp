#include "zel/sampleplot/textlayoutnode.h"

#include <QtQuick/private/qquicktextnode_p.h>

namespace zel::TextLayoutNode {

QSGTransformNode *create(QQuickItem *owner)
{
    return new QQuickTextNode(owner);
}

void setLayout(QSGTransformNode *node, QTextLayout &layout, QPointF position, const QColor &color)
{
    auto *textNode = static_cast<QQuickTextNode *>(node);
    textNode->deleteContent();
    textNode->addTextLayout(position, &layout, color);
}

} // namespace zel::TextLayoutNode

/*
 * Turns the item's bounds, radius and pen into one scene graph node. Changes to the radius or pen
 * only call update(); updatePaintNode later reads the current values and writes them into the node
 * it already has, or into a new one. The window's renderer decides which kind of node that is.
 */
#include "roundedoutline.h"

#include "render/outlinenode.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <private/qquickitem_p.h>
#include <private/qsgadaptationlayer_p.h>
#include <private/qsgcontext_p.h>

RoundedOutline::RoundedOutline(QQuickItem *parent)
    : QQuickItem(parent)
    , m_border(new QQuickPen(this))
{
    setFlag(ItemHasContents);
    connect(m_border, &QQuickPen::widthChanged, this, &QQuickItem::update);
    connect(m_border, &QQuickPen::colorChanged, this, &QQuickItem::update);
}

void RoundedOutline::setRadius(qreal radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    update();
    emit radiusChanged();
}

QSGNode *RoundedOutline::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const QRectF bounds = boundingRect();
    // With nothing to draw, the old node has to be deleted before null is returned, as Qt Quick
    // leaves that to the item.
    if (!m_border->isValid() || bounds.isEmpty()) {
        delete old;
        return nullptr;
    }
    if (window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        auto *node = static_cast<QSGInternalRectangleNode *>(old);
        if (!node)
            node = QQuickItemPrivate::get(this)->sceneGraphContext()->createInternalRectangleNode();
        node->setRect(bounds);
        node->setColor(Qt::transparent);
        node->setPenColor(m_border->color());
        node->setPenWidth(m_border->width());
        node->setRadius(m_radius);
        node->setAntialiasing(true);
        node->setAligned(m_border->pixelAligned());
        // Comes last, since it works from the values set above.
        node->update();
        return node;
    }
    auto *node = static_cast<OutlineNode *>(old);
    if (!node)
        node = new OutlineNode;
    node->setOutline(bounds, m_radius, m_border->width(), m_border->color());
    return node;
}

#pragma once

#include <QColor>
#include <QRectF>
#include <QSGGeometryNode>
#include <QSGMaterial>

// One vertex of a rounded outline: a point of the line's centre, the direction the line's
// sides lie in from there, and how far they may reach. The vertex shader moves the point out to
// half the line's width and half a pixel beyond it at the current scale, so that the edges stay
// smoothed over one pixel whatever the zoom. The attributes lie one after the other in this
// order, without gaps.
struct OutlineVertex
{
    float x;
    float y;
    float nx;
    float ny;
    // -1 on the inner side, +1 on the outer one.
    float side;
    // Half the line's width, in item units.
    float halfWidth;
    // How far the inner side may reach before it folds over a corner's centre, in item units.
    float innerLimit;
    quint8 color[4];
};
static_assert(sizeof(OutlineVertex) == 32);

// The one material of every rounded outline: the colour is in the vertices, so materials always
// compare equal and the renderer draws neighbouring outlines in one batch.
class OutlineMaterial final : public QSGMaterial
{
public:
    OutlineMaterial();

    QSGMaterialType *type() const override;
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode mode) const override;
    int compare(const QSGMaterial *other) const override;
};

// The outline of a rounded rectangle, as Rectangle draws its border over a transparent fill,
// but as a ring only: no triangle covers the inside, which the software rasteriser would
// otherwise shade for nothing. Render thread only.
class OutlineNode final : public QSGGeometryNode
{
public:
    OutlineNode();

    // The rectangle's bounds, its outer corner radius and the line's width, which lies inside
    // the bounds as a Rectangle's border does.
    void setOutline(const QRectF &rect, qreal radius, qreal lineWidth, const QColor &color);

    static const QSGGeometry::AttributeSet &attributes();

private:
    QSGGeometry m_geometry;
    OutlineMaterial m_material;
    QRectF m_rect;
    qreal m_radius = -1;
    qreal m_lineWidth = -1;
    QColor m_color;
};

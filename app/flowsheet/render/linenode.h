#pragma once

#include "zel/sampleplot/linestyle.h"

#include <QSGGeometryNode>
#include <QSGMaterial>
#include <QSGMaterialShader>

#include <memory>

namespace zel {
class SgPolyline;
}

// One vertex of a flowsheet line's band or stroke: as a plot polyline's vertex, with the
// piece's colour (straight), its shader width and whether it is dashed. The attributes lie
// one after the other in this order, without gaps.
struct FlowLineVertex
{
    float x;
    float y;
    float distance;
    quint8 color[4];
    float width;
    float dashed;
    quint8 u;
    quint8 v;
    quint8 padding[2];
};
static_assert(sizeof(FlowLineVertex) == 28);

// The one material of every flowsheet line: all style is in the vertices, so materials always
// compare equal and the renderer can draw all lines of a page in one batch, the band of each
// line between the lines before it and its own stroke.
class FlowLineMaterial final : public QSGMaterial
{
public:
    FlowLineMaterial();

    QSGMaterialType *type() const override;
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode mode) const override;
    int compare(const QSGMaterial *other) const override;
};

// A line's scene-graph node: band and stroke tessellated as the plots' polylines are, one
// indexed triangle geometry. Render thread only.
class FlowLineNode final : public QSGGeometryNode
{
public:
    FlowLineNode();
    ~FlowLineNode() override;

    // Whether both pieces could be drawn here: a one-unit stroke or band (line primitives) or
    // more than 65,535 vertices cannot, and leave this node empty and the pieces its children.
    bool setPieces(const zel::LineStyle &bandStyle, zel::PointSpan band,
                   const zel::LineStyle &strokeStyle, zel::PointSpan stroke);

    static const QSGGeometry::AttributeSet &attributes();

    // The two tessellators, also the nodes drawn when a piece needs line primitives.
    zel::SgPolyline *bandPiece() const { return m_band.get(); }
    zel::SgPolyline *strokePiece() const { return m_stroke.get(); }

private:
    std::unique_ptr<zel::SgPolyline> m_band;
    std::unique_ptr<zel::SgPolyline> m_stroke;
    QSGGeometry m_geometry;
    FlowLineMaterial m_material;
};

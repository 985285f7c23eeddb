#pragma once

#include "zel_sampleplot_export.h"

#include "zel/sampleplot/linestyle.h"

#include <QSGGeometryNode>
#include <QSGMaterial>
#include <QSGMaterialShader>

#include <vector>

namespace zel {

// One vertex of a polyline: position, distance along the line from its first point, and the
// side coordinate v (0 on one edge of a wide line, 255 on the other, 127 for one-unit lines);
// u runs 0..255 along a separate segment and is 127 elsewhere.
struct ZEL_SAMPLEPLOT_EXPORT PolylineVertex
{
    float x;
    float y;
    float distance;
    quint8 u;
    quint8 v;
    quint8 padding[2];
};
static_assert(sizeof(PolylineVertex) == 16);

// Straight colour with edge coverage and dashes computed per fragment. Materials of equal
// style compare equal, so the renderer can batch lines that share a style.
class ZEL_SAMPLEPLOT_EXPORT PolylineMaterial final : public QSGMaterial
{
public:
    explicit PolylineMaterial(const LineStyle &style = LineStyle());

    QSGMaterialType *type() const override;
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode mode) const override;
    int compare(const QSGMaterial *other) const override;

    LineStyle style() const;
    void setStyle(const LineStyle &style);

    QColor color;
    float lineWidth = 1.0f;
    float dashOffset = 0.0f;
    bool dashed = false;
    bool valid = false;
};

// The shader pair of PolylineMaterial, from the embedded shader packs. Uniform block (96 bytes):
// qt_Matrix, color, qt_Opacity, lineWidth, dashOffset, dashed.
class ZEL_SAMPLEPLOT_EXPORT PolylineShader final : public QSGMaterialShader
{
public:
    PolylineShader();

    bool updateUniformData(RenderState &state, QSGMaterial *newMaterial,
                           QSGMaterial *oldMaterial) override;

    // The uniform line width for a style width: half a unit wider than the line, as the
    // geometry is, except that exactly one unit stays 1 (no edge fade).
    static float uniformLineWidth(float lineWidth);
};

// A scene-graph node that draws a line of any width: wide lines become triangle geometry with
// joins chosen by the turn angle, one-unit lines and runs of more than 10,000 points become line
// primitives. Created by its owner (the scene-graph paint engine's pool or a line renderer),
// owned by its scene-graph parent; render thread only. Call setStyle before the geometry
// setters, since the geometry depends on the width.
class ZEL_SAMPLEPLOT_EXPORT SgPolyline final : public QSGGeometryNode
{
public:
    // Above this many points the geometry is always built from line primitives.
    static constexpr qint64 maxWidePoints = 10000;

    SgPolyline();
    ~SgPolyline() override;

    const LineStyle &style() const { return m_style; }
    void setStyle(const LineStyle &style);
    // One connected line through at least two points.
    void setPoints(PointSpan points);
    // Separate segments 0-1, 2-3, ...; an odd last point gets no segment.
    void setSegments(const PlotPoint *points, int count);

    static const QSGGeometry::AttributeSet &attributes();

private:
    void setThinPoints(PointSpan points);
    void setStripPoints(PointSpan points);
    // Whether the geometry was built from these points, as a line or as segments, at the
    // current width; else they are kept as the ones it is about to be built from.
    bool builtFrom(const PlotPoint *points, qint64 count, bool segments);

    LineStyle m_style;
    std::vector<PlotPoint> m_points;
    float m_builtWidth = -1.0f;
    bool m_builtSegments = false;
    QSGGeometry m_geometry;
    PolylineMaterial m_material;
};

} // namespace zel

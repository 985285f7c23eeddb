/*
 * Draws a line's band and stroke as one indexed triangle geometry whose vertices carry colour,
 * width and dashing, so that differently styled lines can share one material state. Two polyline
 * pieces first tessellate the points; their strips are then copied into the node's geometry, band
 * before stroke. Where the strips cannot be combined, the node's geometry is emptied and the
 * pieces are drawn as its children.
 */
#include "linenode.h"

#include "materialuniforms.h"

#include "zel/sampleplot/sgpolyline.h"

using zel::PolylineVertex;

// --- FlowLineMaterial ---------------------------------------------------------------------------

namespace {

class FlowLineShader final : public QSGMaterialShader
{
public:
    FlowLineShader()
    {
        setShaderFileName(VertexStage, QStringLiteral(":/app/shaders/flowline.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/app/shaders/flowline.frag.qsb"));
    }

    bool updateUniformData(RenderState &state, QSGMaterial *, QSGMaterial *) override
    {
        // Matrix and opacity are the only uniforms written; the style arrives with the vertices,
        // so a change of material needs no further update.
        return writeMatrixAndOpacity(state);
    }
};

} // namespace

FlowLineMaterial::FlowLineMaterial()
{
    setFlag(Blending, true);
}

QSGMaterialType *FlowLineMaterial::type() const
{
    // The renderer tells material types apart by this object's address, so all instances have to
    // return the same one.
    static QSGMaterialType type;
    return &type;
}

QSGMaterialShader *FlowLineMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new FlowLineShader;
}

int FlowLineMaterial::compare(const QSGMaterial *) const
{
    return 0;
}

// --- FlowLineNode -------------------------------------------------------------------------------

namespace {

// Appends a triangle strip's vertices in the piece's style and the triangles that draw them.
void appendStrip(const QSGGeometry &strip, const zel::LineStyle &style, FlowLineVertex *&out,
                 quint16 *&indices, quint16 &base)
{
    // The output pointers and base are references that move on with each strip, so the second call
    // continues where the first stopped.
    const auto *in = static_cast<const PolylineVertex *>(strip.vertexData());
    const int count = strip.vertexCount();
    const quint8 color[4] = { quint8(style.color.red()), quint8(style.color.green()),
                              quint8(style.color.blue()), quint8(style.color.alpha()) };
    const float width = zel::PolylineShader::uniformLineWidth(style.lineWidth);
    const float dashed = style.dashed ? 1.0f : 0.0f;
    for (int i = 0; i < count; ++i) {
        // The dash offset is added to the distance here, since with a shared material it cannot be
        // a uniform.
        const PolylineVertex &v = in[i];
        *out++ = { v.x, v.y, v.distance + style.dashOffset,
                   { color[0], color[1], color[2], color[3] }, width, dashed, v.u, v.v, { 0, 0 } };
    }
    // A strip of n vertices becomes n - 2 separate triangles: four vertices from base 6 give 6, 7,
    // 8 and 7, 8, 9. Separate triangles let band and stroke share one draw without a joining
    // piece.
    for (int i = 0; i + 2 < count; ++i) {
        *indices++ = quint16(base + i);
        *indices++ = quint16(base + i + 1);
        *indices++ = quint16(base + i + 2);
    }
    base = quint16(base + count);
}

// Line primitives fail the first test; fewer than three vertices form no triangle and would make
// the index count in setPieces wrong.
bool isStrip(const zel::SgPolyline &piece)
{
    return piece.geometry()->drawingMode() == QSGGeometry::DrawTriangleStrip
            && piece.geometry()->vertexCount() >= 3;
}

} // namespace

const QSGGeometry::AttributeSet &FlowLineNode::attributes()
{
    // Listed in memory order, because offsets follow from the sizes before: 0, 8, 12, 16 and 24.
    // The first argument is the shader location, which need not ascend. A change here has to go
    // along with FlowLineVertex and the shaders.
    static const QSGGeometry::Attribute attrs[] = {
        // The position, so that the renderer knows where a line lies and batches it.
        QSGGeometry::Attribute::createWithAttributeType(0, 2, QSGGeometry::FloatType,
                                                        QSGGeometry::PositionAttribute),
        QSGGeometry::Attribute::createWithAttributeType(1, 1, QSGGeometry::FloatType,
                                                        QSGGeometry::UnknownAttribute),
        QSGGeometry::Attribute::createWithAttributeType(3, 4, QSGGeometry::UnsignedByteType,
                                                        QSGGeometry::ColorAttribute),
        QSGGeometry::Attribute::createWithAttributeType(4, 2, QSGGeometry::FloatType,
                                                        QSGGeometry::UnknownAttribute),
        QSGGeometry::Attribute::createWithAttributeType(2, 2, QSGGeometry::UnsignedByteType,
                                                        QSGGeometry::TexCoordAttribute),
    };
    static const QSGGeometry::AttributeSet set = { 5, sizeof(FlowLineVertex), attrs };
    return set;
}

FlowLineNode::FlowLineNode()
    : m_band(std::make_unique<zel::SgPolyline>())
    , m_stroke(std::make_unique<zel::SgPolyline>())
    , m_geometry(attributes(), 0, 0, QSGGeometry::UnsignedShortType)
{
    // Drawn by this node or, for line primitives, as its children; never deleted by it.
    m_band->setFlag(OwnedByParent, false);
    m_stroke->setFlag(OwnedByParent, false);
    m_geometry.setDrawingMode(QSGGeometry::DrawTriangles);
    // Geometry and material are members, and the node's ownership flags for them stay unset, so it
    // does not delete them.
    setGeometry(&m_geometry);
    setMaterial(&m_material);
}

// The pieces, children or not, leave this node as they go.
FlowLineNode::~FlowLineNode() = default;

bool FlowLineNode::setPieces(const zel::LineStyle &bandStyle, zel::PointSpan band,
                             const zel::LineStyle &strokeStyle, zel::PointSpan stroke)
{
    m_band->setStyle(bandStyle);
    m_band->setPoints(band);
    m_stroke->setStyle(strokeStyle);
    m_stroke->setPoints(stroke);
    // The renderer merges only geometry of 16-bit indices.
    const bool combined = isStrip(*m_band) && isStrip(*m_stroke)
            && m_band->geometry()->vertexCount() + m_stroke->geometry()->vertexCount() <= 0xffff;
    if (combined) {
        const QSGGeometry &b = *m_band->geometry();
        const QSGGeometry &s = *m_stroke->geometry();
        const int vertices = b.vertexCount() + s.vertexCount();
        // Three indices for each triangle: strips of 10 and 6 vertices need 3 * (8 + 4) = 36,
        // which is just what the two appendStrip calls write.
        const int indices = 3 * (b.vertexCount() - 2 + s.vertexCount() - 2);
        m_geometry.allocate(vertices, indices);
        auto *out = static_cast<FlowLineVertex *>(m_geometry.vertexData());
        auto *index = m_geometry.indexDataAsUShort();
        quint16 base = 0;
        appendStrip(b, bandStyle, out, index, base);
        appendStrip(s, strokeStyle, out, index, base);
    } else {
        // Emptied so that the node does not draw the previous pieces beneath its children.
        m_geometry.allocate(0, 0);
    }
    m_geometry.markVertexDataDirty();
    m_geometry.markIndexDataDirty();
    markDirty(DirtyGeometry);
    // Children drawn after the node's own geometry: the band first, then the stroke.
    if (combined == (m_band->parent() == this)) {
        // Reached only when the way of drawing changes, so a piece is never appended twice or
        // removed while it is no child. Testing the band is enough, as both pieces are added and
        // removed together.
        if (combined) {
            removeChildNode(m_band.get());
            removeChildNode(m_stroke.get());
        } else {
            appendChildNode(m_band.get());
            appendChildNode(m_stroke.get());
        }
    }
    return combined;
}

#include "outlinenode.h"

#include "materialuniforms.h"

#include <QSGMaterialShader>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

class OutlineShader final : public QSGMaterialShader
{
public:
    OutlineShader()
    {
        setShaderFileName(VertexStage, QStringLiteral(":/app/shaders/outline.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/app/shaders/outline.frag.qsb"));
    }

    bool updateUniformData(RenderState &state, QSGMaterial *, QSGMaterial *) override
    {
        Q_ASSERT(state.uniformData()->size() >= 72);
        const bool changed = writeMatrixAndOpacity(state);
        if (state.isMatrixDirty()) {
            // Device pixels per item unit: the matrix maps a unit to clip space, whose width
            // and height of 2 span the viewport.
            const QMatrix4x4 m = state.combinedMatrix();
            const QRect viewport = state.viewportRect();
            const float px = m(0, 0) * float(viewport.width()) / 2.0f;
            const float py = m(1, 0) * float(viewport.height()) / 2.0f;
            const float pixelsPerUnit = std::max(std::hypot(px, py), 1e-6f);
            std::memcpy(state.uniformData()->data() + 68, &pixelsPerUnit, 4);
        }
        return changed;
    }
};

} // namespace

OutlineMaterial::OutlineMaterial()
{
    // The shader measures the scale from the matrix, so a merged batch may move an outline
    // but not scale or turn it.
    setFlag(Blending | RequiresFullMatrixExceptTranslate, true);
}

QSGMaterialType *OutlineMaterial::type() const
{
    static QSGMaterialType type;
    return &type;
}

QSGMaterialShader *OutlineMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new OutlineShader;
}

int OutlineMaterial::compare(const QSGMaterial *) const
{
    return 0;
}

const QSGGeometry::AttributeSet &OutlineNode::attributes()
{
    static const QSGGeometry::Attribute attrs[] = {
        QSGGeometry::Attribute::createWithAttributeType(0, 2, QSGGeometry::FloatType,
                                                        QSGGeometry::PositionAttribute),
        QSGGeometry::Attribute::createWithAttributeType(1, 2, QSGGeometry::FloatType,
                                                        QSGGeometry::UnknownAttribute),
        QSGGeometry::Attribute::createWithAttributeType(2, 3, QSGGeometry::FloatType,
                                                        QSGGeometry::UnknownAttribute),
        QSGGeometry::Attribute::createWithAttributeType(3, 4, QSGGeometry::UnsignedByteType,
                                                        QSGGeometry::ColorAttribute),
    };
    static const QSGGeometry::AttributeSet set = { 4, sizeof(OutlineVertex), attrs };
    return set;
}

OutlineNode::OutlineNode()
    : m_geometry(attributes(), 0, 0, QSGGeometry::UnsignedShortType)
{
    m_geometry.setDrawingMode(QSGGeometry::DrawTriangles);
    setGeometry(&m_geometry);
    setMaterial(&m_material);
}

void OutlineNode::setOutline(const QRectF &rect, qreal radius, qreal lineWidth, const QColor &color)
{
    if (rect == m_rect && radius == m_radius && lineWidth == m_lineWidth && color == m_color)
        return;
    m_rect = rect;
    m_radius = radius;
    m_lineWidth = lineWidth;
    m_color = color;

    // As a Rectangle: the radius at most half the shorter side, the line inside the bounds.
    const qreal half = lineWidth / 2;
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    const QRectF centre = rect.adjusted(half, half, -half, -half);
    const qreal rc = std::max(0.0, r - half);
    // Where a corner is sharp, the inner side may reach half across the box.
    const float innerLimit =
            float(rc > 0 ? rc : std::max(0.0, std::min(centre.width(), centre.height()) / 2));
    // As coarse an arc as Rectangle's at a label box's radius, so that the corners look alike.
    const int segments = rc > 0 ? std::clamp(qCeil(rc * M_PI / 8), 3, 16) : 0;
    const int points = 4 * (segments + 1);

    m_geometry.allocate(2 * points, 6 * points);
    auto *v = static_cast<OutlineVertex *>(m_geometry.vertexData());
    const quint8 rgba[4] = { quint8(color.red()), quint8(color.green()), quint8(color.blue()),
                             quint8(color.alpha()) };
    auto put = [&](qreal x, qreal y, qreal nx, qreal ny) {
        for (const float side : { -1.0f, 1.0f })
            *v++ = { float(x), float(y), float(nx), float(ny), side, float(half), innerLimit,
                     { rgba[0], rgba[1], rgba[2], rgba[3] } };
    };
    // Clockwise from the top left corner, each corner's arc from its first edge to its second.
    const QPointF corners[4] = { { centre.left() + rc, centre.top() + rc },
                                 { centre.right() - rc, centre.top() + rc },
                                 { centre.right() - rc, centre.bottom() - rc },
                                 { centre.left() + rc, centre.bottom() - rc } };
    const QPointF diagonals[4] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
    for (int c = 0; c < 4; ++c) {
        if (segments == 0) {
            // A sharp corner: the sides meet in a mitre, a unit further out along each axis.
            put(corners[c].x(), corners[c].y(), diagonals[c].x(), diagonals[c].y());
            continue;
        }
        const qreal start = M_PI + c * M_PI / 2;
        for (int i = 0; i <= segments; ++i) {
            const qreal a = start + i * (M_PI / 2) / segments;
            const qreal nx = std::cos(a);
            const qreal ny = std::sin(a);
            put(corners[c].x() + rc * nx, corners[c].y() + rc * ny, nx, ny);
        }
    }

    quint16 *index = m_geometry.indexDataAsUShort();
    for (int p = 0; p < points; ++p) {
        const auto inner = quint16(2 * p);
        const auto next = quint16(2 * ((p + 1) % points));
        *index++ = inner;
        *index++ = quint16(inner + 1);
        *index++ = next;
        *index++ = next;
        *index++ = quint16(inner + 1);
        *index++ = quint16(next + 1);
    }
    markDirty(DirtyGeometry);
}

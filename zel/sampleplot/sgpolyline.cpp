/*
 * Turns lines given as points into scene-graph geometry, and supplies the material and shader that
 * colour it. The node keeps a copy of the points it last built from; a setter returns at once when
 * points, mode and width are unchanged. Otherwise it fills the vertex buffer, with line primitives
 * or with triangles widened along the segment normals, and marks the geometry dirty. The style
 * reaches the shader separately, through the material and a uniform block whose byte offsets must
 * agree with the shader source.
 */
#include "zel/sampleplot/sgpolyline.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zel {

namespace {

struct Vec
{
    float x;
    float y;
};

Vec operator+(Vec a, Vec b) { return { a.x + b.x, a.y + b.y }; }
Vec operator-(Vec a, Vec b) { return { a.x - b.x, a.y - b.y }; }
Vec operator*(float s, Vec a) { return { s * a.x, s * a.y }; }
// For unit vectors this is the sine of the turn from a to b, and dot is its cosine; joinKind
// relies on both.
float cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }

// Direction, normal and length of the segment a-b; a zero-length segment points along +x.
struct Segment
{
    Vec d;
    Vec n;
    float length;
};

// The normal is the direction turned by a quarter: d = (0.6, 0.8) gives n = (-0.8, 0.6). Both have
// length 1, so callers scale them by a half width directly.
Segment segment(const PlotPoint &a, const PlotPoint &b)
{
    const Vec delta { b.x - a.x, b.y - a.y };
    const float length = std::sqrt(dot(delta, delta));
    Vec d { 1.0f, 0.0f };
    // Repeated points would divide by zero; the default direction keeps their normal finite.
    if (length != 0.0f)
        d = (1.0f / length) * delta;
    return { d, { -d.y, d.x }, length };
}

enum class Join { Bevel, Miter, Straight };

// Expects unit directions. A sine above 0.7 (a turn of about 44 degrees) gives a bevel, one from
// 0.1 (about 6 degrees) a miter, less counts as straight. setStripPoints asks twice per joint, so
// the answer must depend on the arguments alone.
Join joinKind(Vec d, Vec next)
{
    const float c = dot(d, next);
    const float s = cross(d, next);
    // The cosine is tested as well because a line that doubles back has a sine of 0 and would
    // otherwise count as straight.
    if (c <= 0.0f || std::abs(s) > 0.7f)
        return Join::Bevel;
    if (std::abs(s) >= 0.1f)
        return Join::Miter;
    return Join::Straight;
}

// Moves the caller's pointer on by one vertex; the allocate before it must have made room for each
// call.
void put(PolylineVertex *&out, Vec p, float distance, quint8 u, quint8 v)
{
    *out++ = { p.x, p.y, distance, u, v, { 0, 0 } };
}

Vec vec(const PlotPoint &p) { return { p.x, p.y }; }

} // namespace

// --- PolylineMaterial ---------------------------------------------------------------------------

PolylineMaterial::PolylineMaterial(const LineStyle &style)
{
    setStyle(style);
    // Needed for opaque colours too, since edge coverage and dashes leave fragments partly or
    // wholly transparent.
    setFlag(Blending, true);
}

QSGMaterialType *PolylineMaterial::type() const
{
    // The address of this static is the identity of the material type, so all instances must
    // return the same one.
    static QSGMaterialType type;
    return &type;
}

QSGMaterialShader *PolylineMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new PolylineShader;
}

int PolylineMaterial::compare(const QSGMaterial *other) const
{
    // The cast holds because the renderer compares materials only when their type() is the same.
    return LineStyle::compare(style(), static_cast<const PolylineMaterial *>(other)->style());
}

LineStyle PolylineMaterial::style() const
{
    return { color, lineWidth, dashOffset, dashed, valid };
}

void PolylineMaterial::setStyle(const LineStyle &style)
{
    color = style.color;
    lineWidth = style.lineWidth;
    dashOffset = style.dashOffset;
    dashed = style.dashed;
    valid = style.valid;
}

// --- PolylineShader -----------------------------------------------------------------------------

PolylineShader::PolylineShader()
{
    setShaderFileName(VertexStage, QStringLiteral(":/zel/shaders/polyline.vert.qsb"));
    setShaderFileName(FragmentStage, QStringLiteral(":/zel/shaders/polyline.frag.qsb"));
}

// A width of 3 gives 3.5, twice the half width 3 * 0.5 + 0.25 = 1.75 of the triangle geometry, so
// the two formulas must change together.
float PolylineShader::uniformLineWidth(float lineWidth)
{
    return lineWidth == 1.0f ? 1.0f : lineWidth + 0.5f;
}

bool PolylineShader::updateUniformData(RenderState &state, QSGMaterial *newMaterial,
                                       QSGMaterial *oldMaterial)
{
    QByteArray *buf = state.uniformData();
    Q_ASSERT(buf->size() >= 96);
    char *data = buf->data();
    bool changed = false;

    if (state.isMatrixDirty()) {
        const QMatrix4x4 m = state.combinedMatrix();
        std::memcpy(data, m.constData(), 64);
        changed = true;
    }

    const auto *material = static_cast<const PolylineMaterial *>(newMaterial);
    const auto *old = static_cast<const PolylineMaterial *>(oldMaterial);
    // Without an old material there is nothing to compare with, so the whole style is written. An
    // equal style leaves the bytes of the previous draw in place.
    const bool styleChanged = !old || old->color != material->color
            || old->lineWidth != material->lineWidth || old->dashOffset != material->dashOffset
            || old->dashed != material->dashed || old->valid != material->valid;

    if (styleChanged) {
        float rgba[4];
        material->color.getRgbF(&rgba[0], &rgba[1], &rgba[2], &rgba[3]);
        std::memcpy(data + 64, rgba, 16);
        changed = true;
    }
    if (state.isOpacityDirty()) {
        const float opacity = state.opacity();
        std::memcpy(data + 80, &opacity, 4);
        changed = true;
    }
    if (styleChanged) {
        const float width = uniformLineWidth(material->lineWidth);
        // The uniform takes 4 bytes, so the bool is widened first; copying 4 bytes from the bool
        // itself would read past it.
        const qint32 dashed = material->dashed ? 1 : 0;
        std::memcpy(data + 84, &width, 4);
        std::memcpy(data + 88, &material->dashOffset, 4);
        std::memcpy(data + 92, &dashed, 4);
        changed = true;
    }
    // The renderer uploads the buffer only on true, so each write above has to set the flag.
    return changed;
}

// --- SgPolyline ---------------------------------------------------------------------------------

const QSGGeometry::AttributeSet &SgPolyline::attributes()
{
    static const QSGGeometry::Attribute attrs[] = {
        // Marked as the position, so that the renderer knows where a line lies and can batch
        // lines of one style, and what lies between them, instead of drawing each on its own.
        QSGGeometry::Attribute::createWithAttributeType(0, 2, QSGGeometry::FloatType,
                                                        QSGGeometry::PositionAttribute),
        QSGGeometry::Attribute::createWithAttributeType(1, 1, QSGGeometry::FloatType,
                                                        QSGGeometry::UnknownAttribute),
        QSGGeometry::Attribute::createWithAttributeType(2, 2, QSGGeometry::UnsignedByteType,
                                                        QSGGeometry::TexCoordAttribute),
    };
    // Offsets follow from the order of the attributes: 8 bytes of position, 4 of distance, 2 of u
    // and v. The stride of 16 skips the padding.
    static const QSGGeometry::AttributeSet set = { 3, sizeof(PolylineVertex), attrs };
    return set;
}

// m_style is declared before m_material and so is ready when the material copies it. Geometry and
// material are members, so the flags that would make the node delete them stay unset.
SgPolyline::SgPolyline()
    : m_geometry(attributes(), 2, 0, QSGGeometry::UnsignedShortType)
    , m_material(m_style)
{
    m_geometry.setDrawingMode(QSGGeometry::DrawTriangles);
    m_geometry.setVertexDataPattern(QSGGeometry::DynamicPattern);
    setGeometry(&m_geometry);
    setMaterial(&m_material);
}

SgPolyline::~SgPolyline() = default;

void SgPolyline::setStyle(const LineStyle &style)
{
    if (style == m_style)
        return;
    // The vertices are left alone: a new width shows in them only after the next call of a
    // geometry setter, where builtFrom finds it different from the built one.
    m_style = style;
    m_material.setStyle(style);
    markDirty(DirtyMaterial);
}

bool SgPolyline::builtFrom(const PlotPoint *points, qint64 count, bool segments)
{
    // The points are compared byte by byte. The test for a count of 0 comes first, so that memcmp
    // is not handed a null pointer.
    if (m_builtWidth == m_style.lineWidth && m_builtSegments == segments
        && qint64(m_points.size()) == count
        && (count == 0 || std::memcmp(m_points.data(), points, size_t(count) * sizeof(PlotPoint)) == 0))
        return true;
    m_points.assign(points, points + count);
    m_builtWidth = m_style.lineWidth;
    m_builtSegments = segments;
    return false;
}

void SgPolyline::setPoints(PointSpan points)
{
    Q_ASSERT(points.size() >= 2);
    if (builtFrom(points.data(), points.size(), false))
        return;
    // The exact comparison matches uniformLineWidth: a width of 1.01 already gets a strip.
    if (m_style.lineWidth == 1.0f || points.size() > maxWidePoints)
        setThinPoints(points);
    else
        setStripPoints(points);
    m_geometry.markVertexDataDirty();
    markDirty(DirtyGeometry);
}

void SgPolyline::setThinPoints(PointSpan points)
{
    const int count = int(points.size());
    m_geometry.setDrawingMode(QSGGeometry::DrawLineStrip);
    m_geometry.allocate(count);
    auto *out = static_cast<PolylineVertex *>(m_geometry.vertexData());
    // The first distance is the x coordinate, so that dashes of lines that start further right
    // do not all begin in phase.
    float distance = points[0].x;
    put(out, vec(points[0]), distance, 127, 127);
    for (int i = 1; i < count; ++i) {
        distance += segment(points[i - 1], points[i]).length;
        put(out, vec(points[i]), distance, 127, 127);
    }
}

// Walks the points twice with the same join choices, first to size the buffer, then to fill it.
// Three points with a right-angle turn need 4 end vertices and 4 for the bevel; a gentle turn
// needs 2 instead. Each pair goes -n side first, then +n side, or the strip would cross itself.
void SgPolyline::setStripPoints(PointSpan points)
{
    const int count = int(points.size());
    const float h = m_style.lineWidth * 0.5f + 0.25f;

    int vertexCount = 4;
    Segment previous = segment(points[0], points[1]);
    for (int k = 1; k + 1 < count; ++k) {
        const Segment next = segment(points[k], points[k + 1]);
        vertexCount += joinKind(previous.d, next.d) == Join::Bevel ? 4 : 2;
        previous = next;
    }

    m_geometry.setDrawingMode(QSGGeometry::DrawTriangleStrip);
    m_geometry.allocate(vertexCount);
    auto *const first = static_cast<PolylineVertex *>(m_geometry.vertexData());
    PolylineVertex *out = first;

    Segment s = segment(points[0], points[1]);
    const Vec p0 = vec(points[0]);
    // The ends reach one unit past the line, so the distance starts at -1 and finishes at distance
    // + 1, in step with the position.
    put(out, p0 - h * s.n - s.d, -1.0f, 127, 0);
    put(out, p0 + h * s.n - s.d, -1.0f, 127, 255);
    float distance = s.length;
    for (int k = 1; k + 1 < count; ++k) {
        const Segment next = segment(points[k], points[k + 1]);
        const Vec p = vec(points[k]);
        switch (joinKind(s.d, next.d)) {
        // Both segments end square at the corner and the strip fills the wedge between them, so a
        // sharp turn grows no spike.
        case Join::Bevel:
            put(out, p - h * s.n, distance, 127, 0);
            put(out, p + h * s.n, distance, 127, 255);
            put(out, p - h * next.n, distance, 127, 0);
            put(out, p + h * next.n, distance, 127, 255);
            break;
        case Join::Straight:
            put(out, p - h * s.n, distance, 127, 0);
            put(out, p + h * s.n, distance, 127, 255);
            break;
        case Join::Miter: {
            // Where the two offset edges meet; never parallel here (|sin| >= 0.1).
            const float t = h * cross(next.n - s.n, next.d) / cross(s.d, next.d);
            // With s.d = (1, 0) and next.d = (0.8, 0.6), t is -h/3 and m is p + (-h/3, h). Its
            // mirror image through p, p + (h/3, -h), serves the other edge.
            const Vec m = p + h * s.n + t * s.d;
            put(out, 2.0f * p - m, distance, 127, 0);
            put(out, m, distance, 127, 255);
            break;
        }
        }
        s = next;
        distance += s.length;
    }
    const Vec q = vec(points[count - 1]);
    put(out, q - h * s.n + s.d, distance + 1.0f, 127, 0);
    put(out, q + h * s.n + s.d, distance + 1.0f, 127, 255);

    if (out - first != vertexCount)
        qWarning("nvert count mismatch");
}

void SgPolyline::setSegments(const PlotPoint *points, int count)
{
    // A null pointer or a negative count is treated as zero points, so clearing an already cleared
    // node changes nothing.
    if (builtFrom(points, points ? std::max(count, 0) : 0, true))
        return;
    if (count <= 0 || !points) {
        m_geometry.allocate(0);
        m_geometry.markVertexDataDirty();
        markDirty(DirtyGeometry);
        return;
    }
    float total = 0.0f;
    if (m_style.lineWidth != 1.0f && count <= maxWidePoints) {
        const float h = m_style.lineWidth * 0.5f + 0.25f;
        // Six vertices for each pair of points: 4 points give 12. With 3 points 6 of the 9 are
        // written, and the loop after the warning fills the rest.
        const int expected = count * 3;
        m_geometry.setDrawingMode(QSGGeometry::DrawTriangles);
        m_geometry.allocate(expected);
        auto *const first = static_cast<PolylineVertex *>(m_geometry.vertexData());
        PolylineVertex *out = first;
        for (int i = 1; i < count; i += 2) {
            const Segment s = segment(points[i - 1], points[i]);
            const Vec a = vec(points[i - 1]);
            const Vec b = vec(points[i]);
            const Vec va = a - h * s.d - h * s.n;
            const Vec vb = b + h * s.d - h * s.n;
            const Vec vc = b + h * s.d + h * s.n;
            const Vec vd = a - h * s.d + h * s.n;
            // The quad is longer than its segment by h at both ends, and so are its distances.
            // total grows by the bare length, so dashes run on from one segment to the next.
            const float start = total - h;
            const float end = total + s.length + h;
            put(out, va, start, 0, 0);
            put(out, vb, end, 255, 0);
            put(out, vc, end, 255, 255);
            put(out, va, start, 0, 0);
            put(out, vc, end, 255, 255);
            put(out, vd, start, 0, 255);
            total += s.length;
        }
        const int written = int(out - first);
        if (written != expected) {
            qWarning("nvert count mismatch %d %d", written, expected);
            // What was not written must not draw: degenerate it onto the last point.
            const Vec last = vec(points[count - 1]);
            while (out - first < expected)
                put(out, last, total, 127, 127);
        }
    } else {
        m_geometry.setDrawingMode(QSGGeometry::DrawLines);
        m_geometry.allocate(count);
        auto *out = static_cast<PolylineVertex *>(m_geometry.vertexData());
        for (int i = 1; i < count; i += 2) {
            const float length = segment(points[i - 1], points[i]).length;
            put(out, vec(points[i - 1]), total, 127, 127);
            put(out, vec(points[i]), total + length, 127, 127);
            total += length;
        }
        // Gives the last allocated vertex a defined value; a line list draws nothing for a vertex
        // without a partner.
        if (count % 2)
            put(out, vec(points[count - 1]), total, 127, 127);
    }
    m_geometry.markVertexDataDirty();
    markDirty(DirtyGeometry);
}

} // namespace zel

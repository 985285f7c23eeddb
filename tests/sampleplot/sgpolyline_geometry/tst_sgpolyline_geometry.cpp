/*
 * Checks the geometry that SgPolyline builds by reading its vertex buffer back as PolylineVertex
 * records, without a window or any drawing. The geometry tests set a style first, then the points
 * or segments, and then look at the drawing mode, the vertex count and single vertices. Wide lines
 * become triangles around the path, thin or very long ones plain lines, and both store a distance
 * along the path. The last tests cover the material: its order, the width handed to the shader and
 * the copied style.
 */
#include "zel/sampleplot/sgpolyline.h"

#include <QtTest>

#include <cmath>
#include <vector>

using namespace zel;

namespace {

// The pointer leads into the node's own buffer, which a later setPoints or setSegments may
// reallocate, so fetch it after the data is set.
const PolylineVertex *vertices(SgPolyline &node)
{
    return static_cast<const PolylineVertex *>(node.geometry()->vertexData());
}

// Two segments of length 10 that meet at (10, 0), the second turned by the given angle from the x
// axis: turn(30) ends at about (18.66, 5).
std::vector<PlotPoint> turn(double degrees)
{
    const double a = qDegreesToRadians(degrees);
    return { { 0.0f, 0.0f }, { 10.0f, 0.0f }, { float(10.0 + 10.0 * std::cos(a)), float(10.0 * std::sin(a)) } };
}

LineStyle width(float w, bool dashed = false)
{
    return { QColor(Qt::red), w, 0.0f, dashed, true };
}

// Cross product of the segment with the vector from a to p, divided by the segment's length. It
// measures to the endless line, so a miter tip beyond a segment's end still counts; a and b must
// differ, or the division is by zero.
float distanceToLine(PlotPoint p, PlotPoint a, PlotPoint b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::abs((p.x - a.x) * dy - (p.y - a.y) * dx) / std::hypot(dx, dy);
}

} // namespace

class tst_SgPolylineGeometry : public QObject
{
    Q_OBJECT

private slots:
    void vertexLayout()
    {
        const QSGGeometry::AttributeSet &set = SgPolyline::attributes();
        QCOMPARE(set.count, 3);
        // 16 bytes: 8 for the position, 4 for the distance, 2 for the byte pair and 2 of padding.
        QCOMPARE(set.stride, 16);
        QCOMPARE(set.attributes[0].tupleSize, 2);
        QCOMPARE(set.attributes[0].type, int(QSGGeometry::FloatType));
        // The position, so that the renderer can batch the lines of one style.
        QCOMPARE(set.attributes[0].isVertexCoordinate, 1u);
        QCOMPARE(set.attributes[0].attributeType, QSGGeometry::PositionAttribute);
        QCOMPARE(set.attributes[1].tupleSize, 1);
        QCOMPARE(set.attributes[1].attributeType, QSGGeometry::UnknownAttribute);
        QCOMPARE(set.attributes[2].tupleSize, 2);
        QCOMPARE(set.attributes[2].type, int(QSGGeometry::UnsignedByteType));
        QCOMPARE(set.attributes[2].attributeType, QSGGeometry::TexCoordAttribute);
        // QSGGeometry's attribute list carries sizes but no offsets, so the struct must place its
        // members where the sizes add up: the distance after 8 bytes, the byte pair after 12.
        QCOMPARE(offsetof(PolylineVertex, distance), size_t(8));
        QCOMPARE(offsetof(PolylineVertex, u), size_t(12));

        SgPolyline node;
        QCOMPARE(node.geometry()->vertexDataPattern(), QSGGeometry::DynamicPattern);
        QVERIFY(node.material()->flags() & QSGMaterial::Blending);
        QCOMPARE(node.style(), LineStyle());
    }

    void joins_data()
    {
        QTest::addColumn<std::vector<PlotPoint>>("points");
        QTest::addColumn<float>("lineWidth");
        QTest::addColumn<int>("mode");
        // The count is 2 vertices for each end, plus 2 for a mitered or straight joint and 4 for a
        // beveled one; -1 skips the check.
        QTest::addColumn<int>("vertexCount");

        QTest::newRow("two points") << std::vector<PlotPoint> { { 0, 0 }, { 10, 0 } } << 3.0f
                                    << int(QSGGeometry::DrawTriangleStrip) << 4;
        QTest::newRow("right angle: bevel")
                << std::vector<PlotPoint> { { 0, 0 }, { 10, 0 }, { 10, 10 } } << 3.0f
                << int(QSGGeometry::DrawTriangleStrip) << 8;
        QTest::newRow("reversal: bevel") << std::vector<PlotPoint> { { 0, 0 }, { 10, 0 }, { 0, 0.5f } }
                                         << 3.0f << int(QSGGeometry::DrawTriangleStrip) << 8;
        QTest::newRow("30 degrees: miter")
                << turn(30) << 3.0f << int(QSGGeometry::DrawTriangleStrip) << 6;
        QTest::newRow("50 degrees: bevel")
                << turn(50) << 3.0f << int(QSGGeometry::DrawTriangleStrip) << 8;
        QTest::newRow("3 degrees: straight")
                << turn(3) << 3.0f << int(QSGGeometry::DrawTriangleStrip) << 6;
        QTest::newRow("width 1: line strip")
                << turn(30) << 1.0f << int(QSGGeometry::DrawLineStrip) << 3;
        std::vector<PlotPoint> many(10001);
        for (size_t i = 0; i < many.size(); ++i)
            many[i] = { float(i), float(i % 7) };
        QTest::newRow("10,001 points width 4: line strip")
                << many << 4.0f << int(QSGGeometry::DrawLineStrip) << 10001;
        // One point fewer brings the wide strip back, so the switch lies just above 10,000 points.
        // The count is not checked, as it depends on how many joints are beveled.
        many.resize(10000);
        QTest::newRow("10,000 points width 4: strip")
                << many << 4.0f << int(QSGGeometry::DrawTriangleStrip) << -1;
    }

    void joins()
    {
        QFETCH(std::vector<PlotPoint>, points);
        QFETCH(float, lineWidth);
        QFETCH(int, mode);
        QFETCH(int, vertexCount);

        SgPolyline node;
        node.setStyle(width(lineWidth));
        node.setPoints(PointSpan(points));
        QCOMPARE(int(node.geometry()->drawingMode()), mode);
        if (vertexCount >= 0)
            QCOMPARE(node.geometry()->vertexCount(), vertexCount);
        const PolylineVertex *v = vertices(node);
        const int n = node.geometry()->vertexCount();
        if (mode == QSGGeometry::DrawTriangleStrip) {
            // Edges alternate 0/255, distances run from -1 to the total length + 1.
            for (int i = 0; i < n; ++i)
                QCOMPARE(v[i].v, quint8(i % 2 ? 255 : 0));
            QCOMPARE(v[0].distance, -1.0f);
            float total = 0;
            for (size_t i = 1; i < points.size(); ++i)
                total += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
            // The tolerance allows for rounding: the longest strip adds up 9,999 float lengths.
            QVERIFY(qAbs(v[n - 1].distance - (total + 1.0f)) < 1e-2f);
            for (int i = 1; i < n; ++i)
                QVERIFY(v[i].distance >= v[i - 1].distance);
        } else {
            // A line strip counts its distance from the first point's x, not from zero.
            QCOMPARE(v[0].distance, points[0].x);
            QCOMPARE(v[0].v, quint8(127));
        }
    }

    void twoPointStripGeometry()
    {
        // Width 3: half width 1.75, one unit beyond each end.
        const std::vector<PlotPoint> points { { 10, 20 }, { 30, 20 } };
        SgPolyline node;
        node.setStyle(width(3.0f));
        node.setPoints(PointSpan(points));
        const PolylineVertex *v = vertices(node);
        // The first point at x 10 moves back by 1, and y 20 spreads by 1.75 both ways; the last
        // distance is the length 20 plus 1.
        QCOMPARE(v[0].x, 9.0f);
        QCOMPARE(v[0].y, 18.25f);
        QCOMPARE(v[1].y, 21.75f);
        QCOMPARE(v[2].x, 31.0f);
        QCOMPARE(v[2].distance, 21.0f);
        QCOMPARE(v[3].y, 21.75f);
    }

    void miterMeetsBothOffsetEdges()
    {
        const std::vector<PlotPoint> points = turn(30);
        SgPolyline node;
        node.setStyle(width(3.0f));
        node.setPoints(PointSpan(points));
        const PolylineVertex *v = vertices(node);
        // Vertices 2 and 3 are the joint: each lies h = 1.75 from both segment lines.
        for (int i : { 2, 3 }) {
            // A point at distance h from both lines is where the offset edges cross, so the stroke
            // keeps its width round the bend. For 30 degrees that is 1.75 / cos(15 degrees), about
            // 1.81, from the joint itself.
            const PlotPoint p { v[i].x, v[i].y };
            QVERIFY2(qAbs(distanceToLine(p, points[0], points[1]) - 1.75f) < 1e-4f, qPrintable(QString::number(i)));
            QVERIFY(qAbs(distanceToLine(p, points[1], points[2]) - 1.75f) < 1e-4f);
            QCOMPARE(v[i].distance, 10.0f);
        }
    }

    void zeroLengthSegmentPointsAlongX()
    {
        // Equal points give a direction of length zero, and normalising that would yield NaN
        // coordinates. The segment is drawn along x instead: from 5 - 1 to 5 + 1, with the last
        // distance 0 + 1.
        const std::vector<PlotPoint> points { { 5, 5 }, { 5, 5 } };
        SgPolyline node;
        node.setStyle(width(2.0f));
        node.setPoints(PointSpan(points));
        const PolylineVertex *v = vertices(node);
        QCOMPARE(v[0].x, 4.0f);
        QCOMPARE(v[0].y, 5.0f - 1.25f);
        QCOMPARE(v[3].x, 6.0f);
        QCOMPARE(v[3].distance, 1.0f);
        for (int i = 0; i < 4; ++i)
            QVERIFY(std::isfinite(v[i].x) && std::isfinite(v[i].y));
    }

    void thinStripDistances()
    {
        // The lengths are 5 (a 3-4-5 triangle) and 6, counted on from the first x: 7, 12, 18.
        const std::vector<PlotPoint> points { { 7, 0 }, { 10, 4 }, { 10, 10 } };
        SgPolyline node;
        node.setStyle(width(1.0f));
        node.setPoints(PointSpan(points));
        const PolylineVertex *v = vertices(node);
        QCOMPARE(v[0].distance, 7.0f);
        QCOMPARE(v[1].distance, 12.0f);
        QCOMPARE(v[2].distance, 18.0f);
    }

    void segments()
    {
        const std::vector<PlotPoint> points { { 0, 0 }, { 10, 0 }, { 0, 10 }, { 0, 20 }, { 50, 50 } };
        SgPolyline node;
        node.setStyle(width(2.0f));
        // 5 points allot 5 * 3 = 15 vertices, but the 2 whole pairs fill 12; the fifth point has
        // no partner. The message must be announced before the call that logs it.
        QTest::ignoreMessage(QtWarningMsg, "nvert count mismatch 12 15");
        node.setSegments(points.data(), 5);
        QCOMPARE(node.geometry()->drawingMode(), QSGGeometry::DrawTriangles);
        QCOMPARE(node.geometry()->vertexCount(), 15);
        const PolylineVertex *v = vertices(node);
        // First segment: square ends h = 1.25 beyond its points, distances -h .. L + h.
        QCOMPARE(v[0].x, -1.25f);
        QCOMPARE(v[0].y, -1.25f);
        QCOMPARE(v[0].distance, -1.25f);
        QCOMPARE(v[1].x, 11.25f);
        QCOMPARE(v[1].distance, 11.25f);
        QCOMPARE(v[1].u, quint8(255));
        QCOMPARE(v[2].v, quint8(255));
        QCOMPARE(v[5].u, quint8(0));
        QCOMPARE(v[5].v, quint8(255));
        // Second segment continues the running total.
        QCOMPARE(v[6].distance, 10.0f - 1.25f);
        // The unwritten tail collapses instead of drawing stale triangles.
        for (int i = 12; i < 15; ++i) {
            QCOMPARE(v[i].x, 50.0f);
            QCOMPARE(v[i].y, 50.0f);
        }

        node.setStyle(width(1.0f));
        node.setSegments(points.data(), 4);
        QCOMPARE(node.geometry()->drawingMode(), QSGGeometry::DrawLines);
        QCOMPARE(node.geometry()->vertexCount(), 4);
        // The gap from (10, 0) to (0, 10) between the two pairs adds nothing, so the second
        // segment starts at 10, where the first ended.
        QCOMPARE(vertices(node)[1].distance, 10.0f);
        QCOMPARE(vertices(node)[2].distance, 10.0f);
        QCOMPARE(vertices(node)[3].distance, 20.0f);

        node.setSegments(points.data(), 0);
        QCOMPARE(node.geometry()->vertexCount(), 0);
    }

    void materialOrderAndUniformWidth_data()
    {
        QTest::addColumn<float>("lineWidth");
        QTest::addColumn<float>("uniform");
        // In these rows a width up to 1 gives 1, and a wider line its width plus 0.5, twice the
        // half width of the strips: 3 gives 3.5 = 2 * 1.75.
        QTest::newRow("1") << 1.0f << 1.0f;
        QTest::newRow("1.5") << 1.5f << 2.0f;
        QTest::newRow("0.5") << 0.5f << 1.0f;
        QTest::newRow("3") << 3.0f << 3.5f;
    }

    void materialOrderAndUniformWidth()
    {
        QFETCH(float, lineWidth);
        QFETCH(float, uniform);
        QCOMPARE(PolylineShader::uniformLineWidth(lineWidth), uniform);

        PolylineMaterial a(width(lineWidth));
        PolylineMaterial b(width(lineWidth, true));
        PolylineMaterial c(width(lineWidth));
        // The scene graph calls compare() on materials of one type, so solid and dashed must share
        // the type and be told apart by an order that reverses when the operands swap.
        QCOMPARE(a.type(), b.type());
        QCOMPARE(a.compare(&c), 0);
        QCOMPARE(a.compare(&b), -1);
        QCOMPARE(b.compare(&a), 1);
    }

    void setStyleCopiesIntoMaterial()
    {
        SgPolyline node;
        const LineStyle style { QColor(1, 2, 3, 4), 2.5f, 7.0f, true, true };
        node.setStyle(style);
        QCOMPARE(node.style(), style);
        // A node that stored the style without passing it to its material would pass the line
        // above and fail here.
        QCOMPARE(static_cast<PolylineMaterial *>(node.material())->style(), style);
    }
};

QTEST_GUILESS_MAIN(tst_SgPolylineGeometry)
#include "tst_sgpolyline_geometry.moc"

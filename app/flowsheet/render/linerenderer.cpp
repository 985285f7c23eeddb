/*
 * Paints one flowsheet line as a Qt Quick item. The line's cached render points become a polyline
 * relative to the line's location, with redundant points dropped and corners rounded; a
 * FlowLineNode then draws it as a band in the background colour under the coloured stroke. The
 * item clears its pointer when the line reports its destruction.
 */
#include "linerenderer.h"

#include "app/flowsheet/line.h"
#include "app/flowsheet/render/linenode.h"

#include <cmath>

using zel::PlotPoint;

LineRenderer::LineRenderer(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this flag Qt Quick does not call updatePaintNode.
    setFlag(ItemHasContents);
}

LineRenderer::~LineRenderer() = default;

void LineRenderer::setLine(Line *line)
{
    if (line == m_line)
        return;
    // The old line has to be let go first, or its later destruction would clear the pointer to the
    // new one.
    if (m_line)
        disconnect(m_line, &QObject::destroyed, this, &LineRenderer::lineDestroyedHandler);
    m_line = line;
    if (m_line)
        connect(m_line, &QObject::destroyed, this, &LineRenderer::lineDestroyedHandler);
    // The first paint and the view's redraw calls draw the new line.
    emit lineChanged();
}

void LineRenderer::setBackgroundColor(const QColor &color)
{
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = color;
    emit backgroundColorChanged();
    update();
}

void LineRenderer::lineDestroyedHandler(QObject *o)
{
    // The signal comes from the QObject destructor, when the Line part is already gone, so only
    // addresses are compared.
    Q_ASSERT_X(static_cast<QObject *>(m_line) == o, "LineRenderer::lineDestroyedHandler",
               "m_line == o");
    Q_UNUSED(o)
    m_line = nullptr;
    emit lineChanged();
}

std::vector<PlotPoint> LineRenderer::buildPolyline(const QList<RenderPoint> &points,
                                                   QPoint location, float r0)
{
    std::vector<PlotPoint> out;
    const qsizetype n = points.size();
    if (n < 2)
        return out;
    const auto at = [&](qsizetype i) {
        const QPoint p = points[i].location - location;
        return PlotPoint { float(p.x()), float(p.y()) };
    };
    // Each inner point yields at most six vertices: the start of the curve, four points on it and
    // its end.
    out.reserve(size_t(n) * 6);
    out.push_back(at(0));
    for (qsizetype i = 1; i + 1 < n; ++i) {
        const PlotPoint a = at(i - 1);
        const PlotPoint c = at(i);
        const PlotPoint b = at(i + 1);
        const bool horizontal = a.y == c.y && c.y == b.y;
        const bool vertical = a.x == c.x && c.x == b.x;
        if (horizontal || vertical) {
            // On one straight line: only a turning back needs the vertex.
            const bool turnsH = ((c.x - a.x) > 0) != ((b.x - c.x) > 0);
            const bool turnsV = ((c.y - a.y) > 0) != ((b.y - c.y) > 0);
            // Going 0, 10, 20 along an axis drops the middle point; 0, 10, 4 keeps it, because the
            // line reaches 10 before it turns back.
            if ((!horizontal || turnsH) && (!vertical || turnsV))
                out.push_back(c);
            continue;
        }
        const float inX = c.x - a.x;
        const float inY = c.y - a.y;
        const float outX = b.x - c.x;
        const float outY = b.y - c.y;
        const float lenIn2 = inX * inX + inY * inY;
        const float lenOut2 = outX * outX + outY * outY;
        // A junction stays sharp so that the lines meeting there share the exact point. A leg
        // without length has no direction to divide out below.
        if (points[i].junction || lenIn2 == 0.0f || lenOut2 == 0.0f) {
            out.push_back(c);
            continue;
        }
        float r = r0;
        // Compares 2 * r0 with each leg in squares, then limits the radius to half the shorter
        // leg, so curves at both ends of a leg cannot overlap: with r0 = 8, legs of 10 and 40 give
        // 256 > 100 and r = 5.
        if (4.0f * r0 * r0 > lenIn2 || 4.0f * r0 * r0 > lenOut2)
            r = std::sqrt(std::min(lenIn2, lenOut2)) / 2.0f;
        const float lenIn = std::sqrt(lenIn2);
        const float lenOut = std::sqrt(lenOut2);
        const float ux = -inX / lenIn;
        const float uy = -inY / lenIn;
        const float vx = outX / lenOut;
        const float vy = outY / lenOut;
        out.push_back({ c.x + r * ux, c.y + r * uy });
        // A quadratic Bézier curve with the corner as its control point; measured from the corner,
        // the middle term vanishes. At k = 1, t is 0.2 and the weights are 0.64 back and 0.04
        // ahead, so r = 5 gives 3.2 and 0.2.
        for (int k = 1; k <= 4; ++k) {
            const float t = float(k) / 5.0f;
            const float s = (1.0f - t) * (1.0f - t);
            const float e = t * t;
            out.push_back({ c.x + r * ux * s + r * vx * e, c.y + r * uy * s + r * vy * e });
        }
        out.push_back({ c.x + r * vx, c.y + r * vy });
    }
    out.push_back(at(n - 1));
    return out;
}

void LineRenderer::trimTowards(const PlotPoint &fixed, PlotPoint &moved, float distance)
{
    const float dx = fixed.x - moved.x;
    const float dy = fixed.y - moved.y;
    const float len = std::hypot(dx, dy);
    if (len == 0.0f)
        return;
    // Never moves past the fixed point: a distance of 3 over a gap of 2 ends exactly on it.
    const float step = std::min(distance, len);
    moved.x += dx / len * step;
    moved.y += dy / len * step;
}

QSGNode *LineRenderer::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = old ? static_cast<FlowLineNode *>(old) : new FlowLineNode;
    // Two cached points guarantee at least two polyline vertices, which the trimming below
    // indexes.
    if (!m_line || m_line->renderPointCache().size() < 2)
        return node;

    std::vector<PlotPoint> points =
            buildPolyline(m_line->renderPointCache(), m_line->location(), cornerRadius);
    // Only this copy is shortened at its ends; the stroke keeps the full length.
    std::vector<PlotPoint> band = points;
    trimTowards(band[1], band.front(), bandTrim);
    trimTowards(band[band.size() - 2], band.back(), bandTrim);
    // An inactive line shows its active colour at half the brightness.
    const QColor color = m_line->active() ? m_line->activeColor()
                                          : m_line->activeColor().darker(200);
    node->setPieces(zel::LineStyle { m_backgroundColor, float(m_line->lineWidth() + 2), 0.0f,
                                     false, true },
                    band,
                    zel::LineStyle { color, float(m_line->lineWidth()), 0.0f,
                                     m_line->strokeStylePattern() != Qt::SolidLine, true },
                    points);
    return node;
}

/*
 * Turns spacing, content offsets and item size into line end points and draws them through a
 * PaintEngine. A setter that changes a value emits its signal and requests a repaint with
 * update(), after which the scene graph calls updatePaintNode, which passes its node to paint as
 * the engine. paint sorts the lines into minor and major ones and draws the major ones last, so
 * that they lie on top where lines cross.
 */
#include "zel/sampleplot/lineargrid.h"

#include "zel/sampleplot/paintengine.h"
#include "zel/sampleplot/sgpaintengine.h"

#include <cmath>
#include <cstdlib>

namespace zel {

namespace {

// Less or greater, so that NaN never counts as a change.
bool differs(double a, double b)
{
    return a < b || a > b;
}

// The first grid index and the number of further lines of one direction; false when no line is
// drawn (spacing not positive, or an offset or extent beyond 64-bit grid indexes).
bool gridRange(double offset, double extent, double spacing, qint64 &first, qint64 &count)
{
    // Written as a negation so that NaN is refused too.
    if (!(spacing > 0.0))
        return false;
    const double k = 1.0 / spacing;
    // For offset 25, extent 100 and spacing 10, first is 2 and count is 10; paint then places 11
    // lines from -5 to 95.
    const double start = std::floor(k * offset);
    const double lines = std::trunc(k * extent);
    // Below the qint64 maximum of about 9.2e18 even when doubled, so the casts are defined and
    // first + count cannot overflow.
    constexpr double limit = 4.0e18;
    if (!(std::abs(start) < limit) || !(lines >= 0.0 && lines < limit))
        return false;
    first = qint64(start);
    count = qint64(lines);
    return true;
}

} // namespace

LinearGrid::LinearGrid(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph would not call updatePaintNode.
    setFlag(ItemHasContents, true);
}

void LinearGrid::setSpacing(double spacing)
{
    if (!differs(spacing, m_spacing))
        return;
    m_spacing = spacing;
    emit spacingChanged();
    update();
}

void LinearGrid::setDivisor(int divisor)
{
    if (divisor == m_divisor)
        return;
    if (divisor == 0)
        qWarning("zel::LinearGrid::setDivisor A divisor of 0 draws every line as a major line.");
    // 0 is stored as given; paint replaces it with 1, because a remainder by 0 is undefined.
    m_divisor = divisor;
    emit divisorChanged();
    update();
}

void LinearGrid::setMajorColor(const QColor &color)
{
    if (color == m_majorColor)
        return;
    m_majorColor = color;
    emit majorColorChanged();
    update();
}

void LinearGrid::setMinorColor(const QColor &color)
{
    if (color == m_minorColor)
        return;
    m_minorColor = color;
    emit minorColorChanged();
    update();
}

void LinearGrid::setContentX(double contentX)
{
    if (!differs(contentX, m_contentX))
        return;
    m_contentX = contentX;
    emit contentXChanged();
    update();
}

void LinearGrid::setContentY(double contentY)
{
    if (!differs(contentY, m_contentY))
        return;
    m_contentY = contentY;
    emit contentYChanged();
    update();
}

void LinearGrid::paint(PaintEngine *engine)
{
    engine->begin();
    m_minor.clear();
    m_major.clear();
    const double w = width();
    const double h = height();
    const double s = m_spacing;
    // 64-bit, so that a remainder of a negative index keeps its sign: -4 is major like 4.
    const qint64 divisor = m_divisor == 0 ? 1 : qint64(m_divisor);

    qint64 gx = 0;
    qint64 nx = 0;
    if (gridRange(m_contentX, w, s, gx, nx)) {
        const double x0 = double(gx) * s - m_contentX;
        for (qint64 i = 0; i <= nx; ++i) {
            // Computed from the index rather than by repeated addition, so rounding errors do not
            // accumulate.
            const float x = float(x0 + double(i) * s);
            // The index counts from the content origin, not the item's edge. With divisor 4, index
            // -5 leaves -1 and is minor, while -4 leaves 0 and is major.
            auto &list = (gx + i) % divisor != 0 ? m_minor : m_major;
            list.push_back({ x, 0.0f });
            list.push_back({ x, float(h) });
        }
    }
    qint64 gy = 0;
    qint64 ny = 0;
    if (gridRange(m_contentY, h, s, gy, ny)) {
        const double y0 = double(gy) * s - m_contentY;
        for (qint64 j = 0; j <= ny; ++j) {
            const float y = float(y0 + double(j) * s);
            auto &list = (gy + j) % divisor != 0 ? m_minor : m_major;
            list.push_back({ 0.0f, y });
            list.push_back({ float(w), y });
        }
    }

    LineStyle style { m_minorColor, 1.0f, 0.0f, false, m_minorColor.isValid() };
    engine->drawLines(style, m_minor);
    style.color = m_majorColor;
    style.valid = m_majorColor.isValid() || m_minorColor.isValid();
    engine->drawLines(style, m_major);
    engine->end();
}

QSGNode *LinearGrid::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    // The scene graph hands back the node returned last time, so the cast holds. A new engine
    // belongs to the scene graph once returned.
    auto *engine = oldNode ? static_cast<SgPaintEngine *>(oldNode) : new SgPaintEngine(this);
    paint(engine);
    return engine;
}

} // namespace zel

/*
 * Turns immediate-style paint calls into a scene graph subtree that is kept and reused from one
 * frame to the next. A frame runs from begin to end, and its calls walk a cursor over the children
 * left by the previous frame: nodes met in the same order are refilled, and those the walk did not
 * reach are deleted. Saving, clipping and translating descend into a child node, and restore
 * climbs back out. Thin solid lines are gathered in a buffer shared by successive calls, which has
 * to be flushed before another kind of node is added or the level changes. The node classes
 * compare new content with what they hold, so an unchanged picture causes no new layout or
 * geometry upload.
 */
#include "zel/sampleplot/sgpaintengine.h"

#include "zel/sampleplot/sgpolyline.h"
#include "zel/sampleplot/textlayoutnode.h"

#include <QFontMetricsF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGClipNode>
#include <QTextLayout>

#include <cstring>
#include <typeinfo>

namespace zel {

// --- SgNodePool ---------------------------------------------------------------------------------

void SgNodePool::insert(QSGNode *parent, QSGNode *cursor, QSGNode *node)
{
    // A null cursor means the walk is past the last child, so the node goes to the end. Otherwise
    // it goes in front of the cursor, which stays on the next candidate for reuse.
    if (cursor)
        parent->insertChildNodeBefore(node, cursor);
    else
        parent->appendChildNode(node);
}

// The node must be the cursor itself or a later sibling of it, as the loop has no other end. With
// children A, B, C and the cursor on A, taking C deletes A and B and leaves the cursor null.
void SgNodePool::takeAhead(QSGNode *parent, QSGNode *&cursor, QSGNode *node)
{
    while (cursor != node) {
        QSGNode *gone = cursor;
        // The sibling is read before the removal, which clears the link.
        cursor = cursor->nextSibling();
        parent->removeChildNode(gone);
        delete gone;
    }
    cursor = node->nextSibling();
    ++m_reuseCount;
}

// Deletes the cursor's node and its later siblings, which this frame did not reach. A null cursor
// deletes nothing.
void SgNodePool::trim(QSGNode *parent, QSGNode *cursor)
{
    while (cursor) {
        QSGNode *gone = cursor;
        cursor = cursor->nextSibling();
        parent->removeChildNode(gone);
        delete gone;
    }
}

void SgNodePool::reset()
{
    m_allocCount = 0;
    m_reuseCount = 0;
}

// --- SgTextNode ---------------------------------------------------------------------------------

SgTextNode::SgTextNode(QQuickItem *owner)
{
    // Children paint in order, so the box has to be appended before the text to lie beneath it.
    m_box = new SgFilledRectNode;
    appendChildNode(m_box);
    m_textNode = TextLayoutNode::create(owner);
    appendChildNode(m_textNode);
}

// Relative to the node's own origin, the anchor point of the text; the node's translation is not
// included.
QRectF SgTextNode::backgroundRect() const
{
    return m_boxRect;
}

// Lays the text out around the origin, so that moving a label changes only the matrix and needs no
// new layout.
void SgTextNode::setText(const QString &text, Qt::Alignment flags, const QColor &textColor,
                         const QColor &backgroundColor)
{
    if (shows(text, flags, textColor, backgroundColor))
        return;
    m_text = text;
    m_flags = int(flags);
    m_textColor = textColor;
    m_backgroundColor = backgroundColor;
    ++m_layoutCount;

    // Lines break only after newlines; the layout itself breaks at line separators, which
    // take the newlines' places one for one.
    QString layoutText = text;
    layoutText.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(layoutText);
    layout.setCacheEnabled(true);
    QTextOption option(flags);
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    const qreal leading = QFontMetricsF(layout.font()).leading();

    layout.beginLayout();
    qreal y = 0.0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        const int start = line.textStart();
        const int newline = text.indexOf(QLatin1Char('\n'), start);
        // Each line takes its newline along, so the next one starts behind it. For "ab\ncd" the
        // first line starts at 0 and gets 3 columns, the second starts at 3 and gets 5 - 3 = 2.
        line.setNumColumns(newline < 0 ? int(text.size()) - start : newline - start + 1);
        qreal x = 0.0;
        if (flags & Qt::AlignHCenter)
            x = -line.naturalTextWidth() / 2.0;
        else if (flags & Qt::AlignRight)
            x = -line.naturalTextWidth();
        line.setPosition(QPointF(x, y));
        y += line.height() + leading;
    }
    layout.endLayout();
    const QRectF bounds = layout.boundingRect();

    // The same shift is applied to the box and to the text. For a height of 30 it is -30 with
    // bottom alignment, which puts the text above the anchor, -15 when centred and otherwise 0.
    qreal dy = 0.0;
    if (flags & Qt::AlignBottom)
        dy = -bounds.height();
    else if (flags & Qt::AlignVCenter)
        dy = -bounds.height() / 2.0;

    m_boxRect = bounds.adjusted(-2.0, 0.0, 2.0, 0.0).translated(0.0, dy);
    m_box->setColor(backgroundColor);
    m_box->setRect(m_boxRect);
    TextLayoutNode::setLayout(m_textNode, layout, QPointF(0.0, dy), textColor);
}

// --- SgFlatGeometryNode, SgFilledRectNode -------------------------------------------------------

SgFlatGeometryNode::SgFlatGeometryNode(QSGGeometry::DrawingMode mode)
    : m_geometry(QSGGeometry::defaultAttributes_Point2D(), 2, 0, QSGGeometry::UnsignedShortType)
{
    m_geometry.setDrawingMode(mode);
    // Uploaded when a frame changes it, not on every frame.
    m_geometry.setVertexDataPattern(QSGGeometry::DynamicPattern);
    // Geometry and material are members, handed over without the ownership flags, so the node does
    // not delete them.
    setGeometry(&m_geometry);
    setMaterial(&m_material);
}

void SgFlatGeometryNode::setColor(const QColor &color)
{
    if (m_material.color() == color)
        return;
    m_material.setColor(color);
    markDirty(DirtyMaterial);
}

SgFilledRectNode::SgFilledRectNode()
    : SgFlatGeometryNode(QSGGeometry::DrawTriangleStrip)
{
}

void SgFilledRectNode::setRect(const QRectF &rect)
{
    const float l = float(rect.left());
    const float t = float(rect.top());
    const float r = float(rect.right());
    const float b = float(rect.bottom());
    // Two opposite corners hold all four coordinates, so comparing vertices 0 and 3 is enough. The
    // comparison is made in float, as the vertices are stored.
    if (m_geometry.vertexCount() == 4) {
        const QSGGeometry::Point2D *v = m_geometry.vertexDataAsPoint2D();
        if (v[0].x == l && v[0].y == t && v[3].x == r && v[3].y == b)
            return;
    }
    m_geometry.allocate(4);
    QSGGeometry::Point2D *v = m_geometry.vertexDataAsPoint2D();
    v[0].set(l, t);
    v[1].set(l, b);
    v[2].set(r, t);
    v[3].set(r, b);
    markDirty(DirtyGeometry);
}

// --- SgColoredLinesNode -------------------------------------------------------------------------

SgColoredLinesNode::SgColoredLinesNode()
    : m_geometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0)
{
    m_geometry.setDrawingMode(QSGGeometry::DrawLines);
    m_geometry.setLineWidth(1.0f);
    m_geometry.setVertexDataPattern(QSGGeometry::DynamicPattern);
    setGeometry(&m_geometry);
    setMaterial(&m_material);
}

void SgColoredLinesNode::setSegments(const std::vector<QSGGeometry::ColoredPoint2D> &vertices)
{
    const int count = int(vertices.size());
    const size_t bytes = vertices.size() * sizeof(QSGGeometry::ColoredPoint2D);
    // The count is compared first, so memcmp reads no further than both buffers reach. An empty
    // vector may have a null data pointer and is never passed on.
    if (m_geometry.vertexCount() == count
        && (count == 0 || std::memcmp(m_geometry.vertexData(), vertices.data(), bytes) == 0))
        return;
    m_geometry.allocate(count);
    if (count > 0)
        std::memcpy(m_geometry.vertexData(), vertices.data(), bytes);
    markDirty(DirtyGeometry);
}

// --- SgPaintEngine ------------------------------------------------------------------------------

SgPaintEngine::SgPaintEngine(QQuickItem *item)
    : m_item(item)
    , m_window(item ? item->window() : nullptr)
    , m_currentNode(this)
{
}

SgPaintEngine::~SgPaintEngine() = default;

// Has to come before the frame's first paint call, as it puts the cursor on the first child left
// by the previous frame.
void SgPaintEngine::begin()
{
    m_pool.reset();
    m_currentNode = this;
    m_cursor = firstChild();
    m_cursors.clear();
}

void SgPaintEngine::end()
{
    closeLines();
    // Levels still open are closed here, so their unreached children are trimmed as well.
    while (!m_cursors.empty())
        restore();
    m_pool.trim(this, m_cursor);
    m_cursor = nullptr;
}

// The cursor pushed here is the place in the outer level where restore resumes. Text colours are
// not saved with it.
void SgPaintEngine::save()
{
    closeLines();
    QSGNode *node = m_pool.acquire<QSGNode>(m_currentNode, m_cursor);
    m_cursors.push_back(m_cursor);
    m_currentNode = node;
    m_cursor = node->firstChild();
}

void SgPaintEngine::pushClip(const QRectF &rect)
{
    closeLines();
    auto *clip = m_pool.acquire<QSGClipNode>(m_currentNode, m_cursor);
    if (clip->clipRect() != rect)
        clip->setClipRect(rect);
    if (!clip->isRectangular())
        clip->setIsRectangular(true);
    m_cursors.push_back(m_cursor);
    m_currentNode = clip;
    m_cursor = clip->firstChild();
}

void SgPaintEngine::pushTranslation(QPointF offset)
{
    closeLines();
    auto *node = m_pool.acquire<QSGTransformNode>(m_currentNode, m_cursor);
    QMatrix4x4 matrix;
    matrix.translate(float(offset.x()), float(offset.y()));
    // Setting a matrix marks the node dirty even if it is equal, hence the comparison.
    if (node->matrix() != matrix)
        node->setMatrix(matrix);
    m_cursors.push_back(m_cursor);
    m_currentNode = node;
    m_cursor = node->firstChild();
}

void SgPaintEngine::restore()
{
    closeLines();
    // A restore without a matching push only flushes the pending lines.
    if (m_cursors.empty())
        return;
    // The trim needs the inner cursor, so it must precede the pop.
    m_pool.trim(m_currentNode, m_cursor);
    m_cursor = m_cursors.back();
    m_cursors.pop_back();
    m_currentNode = m_currentNode->parent();
}

void SgPaintEngine::setTextColor(const QColor &color)
{
    m_textColor = color;
}

void SgPaintEngine::setTextBackground(const QColor &color)
{
    m_textBackground = color;
}

void SgPaintEngine::drawText(float x, float y, const QString &text, Qt::Alignment flags)
{
    if (!m_window)
        return;
    closeLines();
    // The texts of an axis move along it as it scrolls: the node that shows this text already
    // may stand a few places on, behind texts that are no longer drawn.
    SgTextNode *node = nullptr;
    // If A, B, C were shown and B comes first now, A is deleted, B is taken and the cursor stands
    // on C for the next call. The search stops at the first node of another kind, because
    // takeAhead would delete it on the way.
    for (QSGNode *ahead = m_cursor; ahead; ahead = ahead->nextSibling()) {
        auto *candidate = dynamic_cast<SgTextNode *>(ahead);
        if (!candidate)
            break;
        if (candidate->shows(text, flags, m_textColor, m_textBackground)) {
            node = candidate;
            break;
        }
    }
    if (node)
        m_pool.takeAhead(m_currentNode, m_cursor, node);
    else
        node = m_pool.acquire<SgTextNode>(m_currentNode, m_cursor, m_item);
    QMatrix4x4 matrix;
    matrix.translate(x, y);
    if (node->matrix() != matrix)
        node->setMatrix(matrix);
    // Returns at once for a node found by the search, which already shows this text.
    node->setText(text, flags, m_textColor, m_textBackground);
}

// Hands the gathered vertices to their node and ends the run. Without this before other nodes are
// added, later lines would join the earlier node and be painted beneath what was drawn in between.
void SgPaintEngine::closeLines()
{
    if (!m_lines)
        return;
    m_lines->setSegments(m_lineVertices);
    m_lines = nullptr;
    m_lineVertices.clear();
}

void SgPaintEngine::drawLines(const LineStyle &style, PointSpan points)
{
    // Returns before the flush, so a call with too few points does not break a run of lines.
    if (points.size() < 2)
        return;
    if (style.lineWidth == 1.0f && !style.dashed) {
        // The grid's lines come as a run of such calls, one per colour; drawn in call order in
        // one node they look the same and cost one batch.
        if (!m_lines)
            m_lines = m_pool.acquire<SgColoredLinesNode>(m_currentNode, m_cursor);
        // Vertex colours have to be premultiplied: red 255 at alpha 128 is stored as red 128.
        // Carrying the colour in each vertex lets lines of different colours share the node.
        const QRgb c = qPremultiply(style.color.rgba());
        // Points are taken in pairs, one per line, and an odd last point is dropped: 5 & ~1 is 4.
        const qint64 even = points.size() & ~qint64(1);
        for (qint64 i = 0; i < even; ++i) {
            QSGGeometry::ColoredPoint2D v;
            v.set(points[i].x, points[i].y, uchar(qRed(c)), uchar(qGreen(c)), uchar(qBlue(c)),
                  uchar(qAlpha(c)));
            m_lineVertices.push_back(v);
        }
        return;
    }
    closeLines();
    auto *node = m_pool.acquire<SgPolyline>(m_currentNode, m_cursor);
    node->setStyle(style);
    node->setSegments(points.data(), int(points.size()));
}

void SgPaintEngine::drawPolyline(const LineStyle &style, PointSpan points)
{
    if (points.size() < 2)
        return;
    closeLines();
    auto *node = m_pool.acquire<SgPolyline>(m_currentNode, m_cursor);
    node->setStyle(style);
    node->setPoints(points);
}

void SgPaintEngine::fillRect(const QColor &color, const QRectF &rect)
{
    closeLines();
    auto *node = m_pool.acquire<SgFilledRectNode>(m_currentNode, m_cursor);
    node->setColor(color);
    node->setRect(rect);
}

namespace {

void dumpTree(QString &out, QSGNode *node, int depth)
{
    out += QLatin1Char('\n');
    out += QString(depth, QLatin1Char('.'));
    out += QLatin1String(typeid(*node).name());
    // A tagged node is listed, but its children are not.
    if (dynamic_cast<SgCompleteSubtreeTag *>(node))
        return;
    for (QSGNode *child = node->firstChild(); child; child = child->nextSibling())
        dumpTree(out, child, depth + 1);
}

} // namespace

// The counts cover the time since the last begin, which resets them.
QString SgPaintEngine::statistics()
{
    QString out = QString::asprintf("Reuse: %d\nAlloc: %d", m_pool.reuseCount(),
                                    m_pool.allocCount());
    dumpTree(out, this, 0);
    return out;
}

} // namespace zel

#include "zel/sampleplot/sgpaintengine.h"

#include "zel/sampleplot/sgpolyline.h"
#include "zel/sampleplot/textlayoutnode.h"

#include <QFontMetricsF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGClipNode>
#include <QSGRectangleNode>
#include <QTextLayout>

#include <typeinfo>

namespace zel {

// --- SgNodePool ---------------------------------------------------------------------------------

SgNodePool::~SgNodePool()
{
    purge();
}

void SgNodePool::recycleChildren(QSGNode *node)
{
    for (QSGNode *child = node->firstChild(); child; child = child->nextSibling()) {
        if (!dynamic_cast<SgCompleteSubtreeTag *>(child))
            recycleChildren(child);
        m_freeNodes[std::type_index(typeid(*child))].push_front(child);
    }
    node->removeAllChildNodes();
}

void SgNodePool::reset(QSGNode *root)
{
    m_allocCount = 0;
    m_reuseCount = 0;
    recycleChildren(root);
}

void SgNodePool::purge()
{
    for (auto &[type, queue] : m_freeNodes) {
        for (QSGNode *node : queue)
            delete node;
        queue.clear();
    }
}

qsizetype SgNodePool::freeCount() const
{
    qsizetype count = 0;
    for (const auto &[type, queue] : m_freeNodes)
        count += qsizetype(queue.size());
    return count;
}

// --- SgTextNode ---------------------------------------------------------------------------------

SgTextNode::SgTextNode(QQuickItem *owner)
{
    m_rectangleNode = owner->window()->createRectangleNode();
    appendChildNode(m_rectangleNode);
    m_textNode = TextLayoutNode::create(owner);
    appendChildNode(m_textNode);
}

QRectF SgTextNode::backgroundRect() const
{
    return m_rectangleNode->rect();
}

void SgTextNode::setText(const QString &text, Qt::Alignment flags, const QColor &textColor,
                         const QColor &backgroundColor)
{
    if (text == m_text && int(flags) == m_flags && textColor == m_textColor
        && backgroundColor == m_backgroundColor) {
        return;
    }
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

    qreal dy = 0.0;
    if (flags & Qt::AlignBottom)
        dy = -bounds.height();
    else if (flags & Qt::AlignVCenter)
        dy = -bounds.height() / 2.0;

    m_rectangleNode->setColor(backgroundColor);
    m_rectangleNode->setRect(bounds.adjusted(-2.0, 0.0, 2.0, 0.0).translated(0.0, dy));
    TextLayoutNode::setLayout(m_textNode, layout, QPointF(0.0, dy), textColor);
}

// --- SgFlatGeometryNode, SgFilledRectNode -------------------------------------------------------

SgFlatGeometryNode::SgFlatGeometryNode(QSGGeometry::DrawingMode mode)
    : m_geometry(QSGGeometry::defaultAttributes_Point2D(), 2, 0, QSGGeometry::UnsignedShortType)
{
    m_geometry.setDrawingMode(mode);
    m_geometry.setVertexDataPattern(QSGGeometry::AlwaysUploadPattern);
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
    m_geometry.allocate(4);
    QSGGeometry::Point2D *v = m_geometry.vertexDataAsPoint2D();
    v[0].set(l, t);
    v[1].set(l, b);
    v[2].set(r, t);
    v[3].set(r, b);
    markDirty(DirtyGeometry);
}

// --- SgPaintEngine ------------------------------------------------------------------------------

SgPaintEngine::SgPaintEngine(QQuickItem *item)
    : m_item(item)
    , m_window(item ? item->window() : nullptr)
    , m_currentNode(this)
{
}

SgPaintEngine::~SgPaintEngine()
{
    m_pool.purge();
}

void SgPaintEngine::begin()
{
    m_pool.reset(this);
}

void SgPaintEngine::end()
{
    m_pool.purge();
}

void SgPaintEngine::save()
{
    m_currentNode = m_pool.acquire<QSGNode>(m_currentNode);
}

void SgPaintEngine::pushClip(const QRectF &rect)
{
    auto *clip = m_pool.acquire<QSGClipNode>(m_currentNode);
    if (clip->clipRect() != rect)
        clip->setClipRect(rect);
    clip->setIsRectangular(true);
    m_currentNode = clip;
}

void SgPaintEngine::restore()
{
    if (m_currentNode != this)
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
    auto *node = m_pool.acquire<SgTextNode>(m_currentNode, m_item);
    QMatrix4x4 matrix;
    matrix.translate(x, y);
    if (node->matrix() != matrix)
        node->setMatrix(matrix);
    node->setText(text, flags, m_textColor, m_textBackground);
}

void SgPaintEngine::drawLines(const LineStyle &style, PointSpan points)
{
    if (points.size() < 2)
        return;
    auto *node = m_pool.acquire<SgPolyline>(m_currentNode);
    node->setStyle(style);
    node->setSegments(points.data(), int(points.size()));
}

void SgPaintEngine::drawPolyline(const LineStyle &style, PointSpan points)
{
    if (points.size() < 2)
        return;
    auto *node = m_pool.acquire<SgPolyline>(m_currentNode);
    node->setStyle(style);
    node->setPoints(points);
}

void SgPaintEngine::fillRect(const QColor &color, const QRectF &rect)
{
    auto *node = m_pool.acquire<SgFilledRectNode>(m_currentNode);
    node->setColor(color);
    node->setRect(rect);
}

namespace {

void dumpTree(QString &out, QSGNode *node, int depth)
{
    out += QLatin1Char('\n');
    out += QString(depth, QLatin1Char('.'));
    out += QLatin1String(typeid(*node).name());
    if (dynamic_cast<SgCompleteSubtreeTag *>(node))
        return;
    for (QSGNode *child = node->firstChild(); child; child = child->nextSibling())
        dumpTree(out, child, depth + 1);
}

} // namespace

QString SgPaintEngine::statistics()
{
    QString out = QString::asprintf("Reuse: %d\nAlloc: %d", m_pool.reuseCount(),
                                    m_pool.allocCount());
    dumpTree(out, this, 0);
    return out;
}

} // namespace zel

#pragma once

#include "zel/sampleplot/paintengine.h"

#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGNode>
#include <QSGTransformNode>
#include <QString>

#include <deque>
#include <typeindex>
#include <unordered_map>
#include <utility>

class QQuickItem;
class QQuickWindow;
class QSGRectangleNode;

namespace zel {

// Marks a node class whose children belong to it: the node pool keeps such a node whole.
class SgCompleteSubtreeTag
{
public:
    virtual ~SgCompleteSubtreeTag() = default;
};

// Free scene-graph nodes of the previous frame, by exact dynamic type. A frame recycles the
// whole tree into the pool and takes nodes back first in, first out, so a frame that repeats
// the previous one gets back the same nodes call for call and allocates nothing. Nodes in the
// pool have no parent and belong to it. Render thread only.
class SgNodePool
{
public:
    SgNodePool() = default;
    SgNodePool(const SgNodePool &) = delete;
    SgNodePool &operator=(const SgNodePool &) = delete;
    ~SgNodePool();

    // A pooled or new T appended as last child of `parent`.
    template<typename T, typename... Args>
    T *acquire(QSGNode *parent, Args &&...args)
    {
        T *node = nullptr;
        auto it = m_freeNodes.find(std::type_index(typeid(T)));
        if (it != m_freeNodes.end() && !it->second.empty()) {
            node = static_cast<T *>(it->second.back());
            it->second.pop_back();
            ++m_reuseCount;
        } else {
            node = new T(std::forward<Args>(args)...);
            ++m_allocCount;
        }
        parent->appendChildNode(node);
        return node;
    }

    // Moves all children of `node`, with their subtrees, into the pool.
    void recycleChildren(QSGNode *node);
    void reset(QSGNode *root);
    // Deletes every pooled node.
    void purge();

    int allocCount() const { return m_allocCount; }
    int reuseCount() const { return m_reuseCount; }
    qsizetype freeCount() const;

private:
    int m_allocCount = 0;
    int m_reuseCount = 0;
    std::unordered_map<std::type_index, std::deque<QSGNode *>> m_freeNodes;
};

// A text with its background box, anchored at the node's translation like text of the image
// engine: each line's left, right or centre at x, the block's top, bottom or middle at y. The
// box is one unit row of the text's bounds, widened by 2 units on each side. Lays the text out
// again only when text, flags or colours change. Needs an owner item in a window.
class SgTextNode final : public QSGTransformNode, public SgCompleteSubtreeTag
{
public:
    explicit SgTextNode(QQuickItem *owner);

    void setText(const QString &text, Qt::Alignment flags, const QColor &textColor,
                 const QColor &backgroundColor);

    QString text() const { return m_text; }
    QRectF backgroundRect() const;
    int layoutCount() const { return m_layoutCount; }

private:
    QSGTransformNode *m_textNode = nullptr;
    QSGRectangleNode *m_rectangleNode = nullptr;
    QString m_text;
    int m_flags = 0;
    QColor m_textColor;
    QColor m_backgroundColor;
    int m_layoutCount = 0;
};

// Geometry of two-float positions in one flat colour.
class SgFlatGeometryNode : public QSGGeometryNode
{
public:
    explicit SgFlatGeometryNode(QSGGeometry::DrawingMode mode);

    void setColor(const QColor &color);
    QColor color() const { return m_material.color(); }

protected:
    QSGGeometry m_geometry;
    QSGFlatColorMaterial m_material;
};

// A filled rectangle (a four-vertex triangle strip).
class SgFilledRectNode final : public SgFlatGeometryNode
{
public:
    SgFilledRectNode();

    void setRect(const QRectF &rect);
    bool isSubtreeBlocked() const override { return !visible; }

    bool visible = true;
};

// The on-screen paint engine: itself the root node of its item, it turns each frame's drawing
// calls into scene-graph nodes, reusing the previous frame's nodes through its pool. Created in
// the item's updatePaintNode and owned by the scene graph from then on; touched only inside
// updatePaintNode (render thread). Text needs the item to be in a window; without one, text is
// not drawn (layout and benchmark passes).
class SgPaintEngine final : public QSGNode, public PaintEngine
{
public:
    explicit SgPaintEngine(QQuickItem *item);
    ~SgPaintEngine() override;

    void begin() override;
    void end() override;
    void save() override;
    void pushClip(const QRectF &rect) override;
    void restore() override;
    void setTextColor(const QColor &color) override;
    void setTextBackground(const QColor &color) override;
    void drawText(float x, float y, const QString &text, Qt::Alignment flags) override;
    void drawLines(const LineStyle &style, PointSpan points) override;
    void drawPolyline(const LineStyle &style, PointSpan points) override;
    void fillRect(const QColor &color, const QRectF &rect) override;
    // "Reuse: n\nAlloc: m" and one line per node of the tree (complete subtrees as one).
    QString statistics() override;

    const SgNodePool &pool() const { return m_pool; }
    QSGNode *currentNode() const { return m_currentNode; }

private:
    QQuickItem *m_item;
    QQuickWindow *m_window;
    QSGNode *m_currentNode;
    SgNodePool m_pool;
    QColor m_textColor;
    QColor m_textBackground;
};

} // namespace zel

#pragma once

#include "zel_sampleplot_export.h"

#include "zel/sampleplot/paintengine.h"

#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGNode>
#include <QSGTransformNode>
#include <QSGVertexColorMaterial>
#include <QString>

#include <typeinfo>
#include <utility>
#include <vector>

class QQuickItem;
class QQuickWindow;

namespace zel {

class SgFilledRectNode;

// Marks a node class whose children belong to it: the node pool keeps such a node whole.
class ZEL_SAMPLEPLOT_EXPORT SgCompleteSubtreeTag
{
public:
    virtual ~SgCompleteSubtreeTag() = default;
};

// The nodes a frame of drawing calls leaves in the scene graph, taken back by the next frame
// where they stand. Each container (the engine itself, a saved state, a clip) is walked with a
// cursor: a call that asks for the type of the node under the cursor gets that node, any other
// gets a new node inserted before it, and what the walk leaves behind when the container ends
// is deleted. So a frame that repeats the previous one gets back the same nodes call for call,
// adds and removes none and allocates nothing, and the renderer keeps its batches. Render thread
// only.
class ZEL_SAMPLEPLOT_EXPORT SgNodePool
{
public:
    SgNodePool() = default;
    SgNodePool(const SgNodePool &) = delete;
    SgNodePool &operator=(const SgNodePool &) = delete;

    // The node under `cursor` (a child of `parent`, or null past the last) when it is a T,
    // else a new T inserted there; the cursor moves past it.
    template<typename T, typename... Args>
    T *acquire(QSGNode *parent, QSGNode *&cursor, Args &&...args)
    {
        if (cursor && typeid(*cursor) == typeid(T)) {
            T *node = static_cast<T *>(cursor);
            cursor = cursor->nextSibling();
            ++m_reuseCount;
            return node;
        }
        T *node = new T(std::forward<Args>(args)...);
        insert(parent, cursor, node);
        ++m_allocCount;
        return node;
    }

    // Takes `node`, a later sibling of `cursor`, deleting the siblings between; the cursor moves
    // past it.
    void takeAhead(QSGNode *parent, QSGNode *&cursor, QSGNode *node);
    // Deletes the children of `parent` from `cursor` on.
    void trim(QSGNode *parent, QSGNode *cursor);
    void reset();

    int allocCount() const { return m_allocCount; }
    int reuseCount() const { return m_reuseCount; }
    // Nodes held outside the tree between frames: none, as leftovers are deleted at once.
    qsizetype freeCount() const { return 0; }

private:
    static void insert(QSGNode *parent, QSGNode *cursor, QSGNode *node);

    int m_allocCount = 0;
    int m_reuseCount = 0;
};

// A text with its background box, anchored at the node's translation like text of the image
// engine: each line's left, right or centre at x, the block's top, bottom or middle at y. The
// box is one unit row of the text's bounds, widened by 2 units on each side. Lays the text out
// again only when text, flags or colours change. Needs an owner item in a window.
class ZEL_SAMPLEPLOT_EXPORT SgTextNode final : public QSGTransformNode, public SgCompleteSubtreeTag
{
public:
    explicit SgTextNode(QQuickItem *owner);

    void setText(const QString &text, Qt::Alignment flags, const QColor &textColor,
                 const QColor &backgroundColor);

    QString text() const { return m_text; }
    // Whether setText with these arguments would leave the node as it is.
    bool shows(const QString &text, Qt::Alignment flags, const QColor &textColor,
               const QColor &backgroundColor) const
    {
        return text == m_text && int(flags) == m_flags && textColor == m_textColor
                && backgroundColor == m_backgroundColor;
    }
    QRectF backgroundRect() const;
    int layoutCount() const { return m_layoutCount; }

private:
    QSGTransformNode *m_textNode = nullptr;
    // A flat box, opaque in an opaque colour: it takes no place among the blended nodes, so the
    // glyphs of all texts in one colour can go to the renderer as one batch.
    SgFilledRectNode *m_box = nullptr;
    QRectF m_boxRect;
    QString m_text;
    int m_flags = 0;
    QColor m_textColor;
    QColor m_backgroundColor;
    int m_layoutCount = 0;
};

// Geometry of two-float positions in one flat colour.
class ZEL_SAMPLEPLOT_EXPORT SgFlatGeometryNode : public QSGGeometryNode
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
class ZEL_SAMPLEPLOT_EXPORT SgFilledRectNode final : public SgFlatGeometryNode
{
public:
    SgFilledRectNode();

    void setRect(const QRectF &rect);
    bool isSubtreeBlocked() const override { return !visible; }

    bool visible = true;
};

// One-unit solid segments in colours of their own, drawn in order: what several calls for lines
// of one unit in different colours draw, as one node and one batch.
class ZEL_SAMPLEPLOT_EXPORT SgColoredLinesNode final : public QSGGeometryNode
{
public:
    SgColoredLinesNode();

    // Segments 0-1, 2-3, ... of the points; marks the geometry only when it differs.
    void setSegments(const std::vector<QSGGeometry::ColoredPoint2D> &vertices);

private:
    QSGGeometry m_geometry;
    QSGVertexColorMaterial m_material;
};

// The on-screen paint engine: itself the root node of its item, it turns each frame's drawing
// calls into scene-graph nodes, reusing the previous frame's nodes in place through its pool and
// marking only what a call changes. A text finds the node that already shows it among the texts
// that follow, so that texts moving along an axis are not laid out again. Created in
// the item's updatePaintNode and owned by the scene graph from then on; touched only inside
// updatePaintNode (render thread). Text needs the item to be in a window; without one, text is
// not drawn (layout and benchmark passes).
class ZEL_SAMPLEPLOT_EXPORT SgPaintEngine final : public QSGNode, public PaintEngine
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
    // Like save, for calls whose points are offset by `offset` on screen: a transform node,
    // whose matrix alone changes when only the offset does.
    void pushTranslation(QPointF offset);
    // "Reuse: n\nAlloc: m" and one line per node of the tree (complete subtrees as one).
    QString statistics() override;

    const SgNodePool &pool() const { return m_pool; }
    QSGNode *currentNode() const { return m_currentNode; }

private:
    void closeLines();

    QQuickItem *m_item;
    QQuickWindow *m_window;
    QSGNode *m_currentNode;
    // The next child of m_currentNode to reuse, and those of the containers around it.
    QSGNode *m_cursor = nullptr;
    std::vector<QSGNode *> m_cursors;
    SgNodePool m_pool;
    // One-unit solid lines of consecutive calls, gathered until a call of another kind.
    SgColoredLinesNode *m_lines = nullptr;
    std::vector<QSGGeometry::ColoredPoint2D> m_lineVertices;
    QColor m_textColor;
    QColor m_textBackground;
};

} // namespace zel

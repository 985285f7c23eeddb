/*
 * Collects the children that take part, passes their implicit sizes to zel::flowpass::layout as
 * main and cross values, and writes the returned geometry back to the same items. A LayoutEngine
 * chosen for each pass from `m_flow` translates between those axes and x and y, so layout() itself
 * has no notion of direction. Children are watched from being added until they are removed or the
 * flow is destroyed, and what the listener reports requests a polish; Qt Quick then calls
 * updatePolish() before the frame is drawn.
 */
#include "flexflow.h"

#include "childchangelistener.h"
#include "zel/utils/flowpass.h"

#include <QList>


// Maps the main and cross axes of a pass to x and y.
class FlexFlow::LayoutEngine
{
public:
    virtual double crossImplicitSize(const QQuickItem *item) const = 0;
    virtual double mainImplicitSize(const QQuickItem *item) const = 0;
    virtual void setPosition(QQuickItem *item, double cross, double main) const = 0;
    virtual void setCrossSize(QQuickItem *item, double value) const = 0;
    virtual void setMainSize(QQuickItem *item, double value) const = 0;
    // The flow's own implicit size, as width and height.
    virtual QSizeF implicitSize(double cross, double main) const = 0;

protected:
    // Protected and non-virtual: an engine can't be deleted through this base. Engines live as
    // temporaries for the length of one layout() call.
    ~LayoutEngine() = default;
};

namespace {

// Main is y and cross is x: an item with an implicit size of 80 by 20 reports main 20 and cross
// 80.
class TopToBottomLayout final : public FlexFlow::LayoutEngine
{
public:
    double crossImplicitSize(const QQuickItem *item) const override
    {
        return item->implicitWidth();
    }
    double mainImplicitSize(const QQuickItem *item) const override
    {
        return item->implicitHeight();
    }
    void setPosition(QQuickItem *item, double cross, double main) const override
    {
        item->setPosition(QPointF(cross, main));
    }
    void setCrossSize(QQuickItem *item, double value) const override { item->setWidth(value); }
    void setMainSize(QQuickItem *item, double value) const override { item->setHeight(value); }
    QSizeF implicitSize(double cross, double main) const override { return { cross, main }; }
};

// Main is x and cross is y: an item with an implicit size of 80 by 20 reports main 80 and cross
// 20, and setPosition() with cross 0 and main 88 puts it at x 88, y 0.
class LeftToRightLayout final : public FlexFlow::LayoutEngine
{
public:
    double crossImplicitSize(const QQuickItem *item) const override
    {
        return item->implicitHeight();
    }
    double mainImplicitSize(const QQuickItem *item) const override { return item->implicitWidth(); }
    void setPosition(QQuickItem *item, double cross, double main) const override
    {
        item->setPosition(QPointF(main, cross));
    }
    void setCrossSize(QQuickItem *item, double value) const override { item->setHeight(value); }
    void setMainSize(QQuickItem *item, double value) const override { item->setWidth(value); }
    QSizeF implicitSize(double cross, double main) const override { return { main, cross }; }
};

} // namespace

FlexFlow::FlexFlow(QQuickItem *parent)
    : QQuickItem(parent)
    , m_listener(std::make_unique<ChildChangeListener>([this] { polish(); }))
{
    connect(this, &QQuickItem::widthChanged, this, &QQuickItem::polish);
    connect(this, &QQuickItem::heightChanged, this, &QQuickItem::polish);
}

// The remaining children can outlive `m_listener`, and they hold plain pointers to the object
// inside it. Unwatching has to happen here, because by the time the QQuickItem destructor lets go
// of the children, the listener is gone and this class's itemChange() is no longer reached.
FlexFlow::~FlexFlow()
{
    const QList<QQuickItem *> children = childItems();
    for (QQuickItem *child : children)
        m_listener->unwatch(child);
}

void FlexFlow::setFlow(FlowDirection flow)
{
    if (m_flow == flow)
        return;
    m_flow = flow;
    emit flowChanged();
}

void FlexFlow::setSpacing(double spacing)
{
    if (m_spacing == spacing)
        return;
    m_spacing = spacing;
    emit spacingChanged();
}

void FlexFlow::setPadding(double padding)
{
    if (m_padding == padding)
        return;
    m_padding = padding;
    emit paddingChanged();
}

void FlexFlow::setMaxRowHeight(double maxRowHeight)
{
    if (m_maxRowHeight == maxRowHeight)
        return;
    m_maxRowHeight = maxRowHeight;
    emit maxRowHeightChanged();
    polish();
}

void FlexFlow::setMaxRowWidth(double maxRowWidth)
{
    if (m_maxRowWidth == maxRowWidth)
        return;
    m_maxRowWidth = maxRowWidth;
    emit maxRowWidthChanged();
    polish();
}

void FlexFlow::setDistributeHeight(bool distributeHeight)
{
    if (m_distributeHeight == distributeHeight)
        return;
    m_distributeHeight = distributeHeight;
    emit distributeHeightChanged();
}

void FlexFlow::itemChange(ItemChange change, const ItemChangeData &data)
{
    if (change == ItemChildAddedChange) {
        m_listener->watch(data.item);
        polish();
    } else if (change == ItemChildRemovedChange) {
        m_listener->unwatch(data.item);
        polish();
    } else if (change == ItemVisibleHasChanged) {
        // A child hidden or shown while the flow itself was hidden changed nothing that the
        // listener hears of.
        polish();
    }
    QQuickItem::itemChange(change, data);
}

void FlexFlow::updatePolish()
{
    if (m_flow != TopToBottom)
        layout(LeftToRightLayout());
    else
        layout(TopToBottomLayout());
}

void FlexFlow::layout(const LayoutEngine &engine)
{
    // `items` and `sizes` grow in step, so that index i means the same item in both and in
    // `result.placed`. An item that is skipped must be skipped in both.
    QList<QQuickItem *> items;
    QList<zel::flowpass::Item> sizes;
    const QList<QQuickItem *> children = childItems();
    for (QQuickItem *item : children) {
        if (!ChildChangeListener::takesPart(item))
            continue;
        items.append(item);
        // Main comes first, then cross. Both are doubles, so a swap would compile and silently
        // transpose the layout. Implicit sizes are read rather than actual ones, since the actual
        // size may be what an earlier pass assigned.
        sizes.append({ engine.mainImplicitSize(item), engine.crossImplicitSize(item) });
    }
    const zel::flowpass::Result result = zel::flowpass::layout(
            sizes, { m_spacing, m_padding, m_maxRowHeight, m_maxRowWidth, m_distributeHeight });
    for (qsizetype i = 0; i < items.size(); ++i) {
        const zel::flowpass::Placed &placed = result.placed.at(i);
        engine.setCrossSize(items.at(i), placed.crossSize);
        // Otherwise the item's length along the main axis is left untouched; its cross size is set
        // in either case.
        if (m_distributeHeight)
            engine.setMainSize(items.at(i), placed.mainSize);
        engine.setPosition(items.at(i), placed.cross, placed.main);
    }
    const QSizeF size = engine.implicitSize(result.crossExtent, result.mainExtent);
    // If the flow has no explicit width or height, this changes its actual size too, and the
    // connections made in the constructor request another polish. That pass ends the cycle when it
    // arrives at the same implicit size, as setting an unchanged size signals nothing.
    setImplicitSize(size.width(), size.height());
}

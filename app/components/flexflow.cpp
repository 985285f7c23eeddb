#include "flexflow.h"

#include "childchangelistener.h"

#include <QList>

#include <algorithm>
#include <cmath>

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
    ~LayoutEngine() = default;
};

namespace {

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

// The names follow the main axis along a run and the cross axis across runs: a run is a column
// for TopToBottom and a row for LeftToRight, and a band is a group of runs side by side.
void FlexFlow::layout(const LayoutEngine &engine)
{
    const double s = m_spacing;
    const double p = m_padding;
    const double mainLimit = m_maxRowHeight - 2 * p;
    // Twice the spacing, not the padding: the band limit has always been measured so.
    const double crossLimit = m_maxRowWidth - 2 * s;
    const bool bandsLimited = m_maxRowWidth > 0;

    QList<QQuickItem *> run;
    double runCross = 0;
    double mainOffset = 0;
    double crossOffset = 0;
    double bandBase = 0;
    double bandLength = 0;
    double widestBand = 0;

    const auto stretchRun = [&] {
        double sum = 0;
        for (const QQuickItem *item : std::as_const(run))
            sum += engine.mainImplicitSize(item);
        // A run of items that all want no length cannot be stretched in proportion; it keeps
        // its items as they are.
        if (!run.isEmpty() && sum == 0)
            return;
        const double factor = (mainLimit - (run.size() - 1) * s) / sum;
        double running = bandBase;
        for (QQuickItem *item : std::as_const(run)) {
            engine.setPosition(item, crossOffset + p, running + p);
            const double size = std::round(engine.mainImplicitSize(item) * factor);
            engine.setMainSize(item, size);
            running += size + s;
        }
        mainOffset = mainLimit + s;
    };

    const auto closeRun = [&] {
        for (QQuickItem *item : std::as_const(run))
            engine.setCrossSize(item, runCross);
        if (bandsLimited && crossOffset + runCross > crossLimit) {
            bandBase += bandLength + s;
            double running = bandBase;
            for (QQuickItem *item : std::as_const(run)) {
                engine.setPosition(item, p, running + p);
                running += engine.mainImplicitSize(item) + s;
            }
            widestBand = std::max(widestBand, crossOffset - s);
            bandLength = 0;
            crossOffset = 0;
        }
        if (m_distributeHeight)
            stretchRun();
        bandLength = std::max(bandLength, mainOffset - s);
        crossOffset += runCross + s;
        run.clear();
        mainOffset = 0;
        runCross = 0;
    };

    const QList<QQuickItem *> children = childItems();
    for (QQuickItem *item : children) {
        if (!ChildChangeListener::takesPart(item))
            continue;
        const double m = engine.mainImplicitSize(item);
        const double c = engine.crossImplicitSize(item);
        if (!run.isEmpty() && mainOffset + m > mainLimit)
            closeRun();
        engine.setPosition(item, crossOffset + p, bandBase + p + mainOffset);
        mainOffset += m + s;
        runCross = std::max(runCross, c);
        run.append(item);
    }
    closeRun();
    widestBand = std::max(widestBand, crossOffset - s);
    const QSizeF size = engine.implicitSize(widestBand + 2 * p, bandBase + bandLength + 2 * p);
    setImplicitSize(size.width(), size.height());
}

#pragma once

#include "app_components_export.h"

#include <QQuickItem>

#include <memory>

class ChildChangeListener;

// Lays its visible child items out in runs along the main axis (`flow`), wraps the runs at
// `maxRowHeight` and, when `maxRowWidth` is set, wraps whole bands of runs; every item of a run
// takes the run's thickness, `distributeHeight` stretches each run to its full length, and the
// space needed becomes the implicit size. Changes only request a polish, so any number of them
// within a frame cost one layout pass. The children are the item tree's; GUI thread only.
class APP_COMPONENTS_EXPORT FlexFlow : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(FlowDirection flow READ flow WRITE setFlow NOTIFY flowChanged FINAL)
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged FINAL)
    Q_PROPERTY(double padding READ padding WRITE setPadding NOTIFY paddingChanged FINAL)
    Q_PROPERTY(double maxRowHeight READ maxRowHeight WRITE setMaxRowHeight NOTIFY
                   maxRowHeightChanged FINAL)
    Q_PROPERTY(
        double maxRowWidth READ maxRowWidth WRITE setMaxRowWidth NOTIFY maxRowWidthChanged FINAL)
    Q_PROPERTY(bool distributeHeight READ distributeHeight WRITE setDistributeHeight NOTIFY
                   distributeHeightChanged FINAL)
    QML_ELEMENT

public:
    enum FlowDirection {
        TopToBottom = 0,
        LeftToRight = 1,
    };
    Q_ENUM(FlowDirection)

    explicit FlexFlow(QQuickItem *parent = nullptr);
    ~FlexFlow() override;

    FlowDirection flow() const { return m_flow; }
    void setFlow(FlowDirection flow);
    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);
    double padding() const { return m_padding; }
    void setPadding(double padding);
    double maxRowHeight() const { return m_maxRowHeight; }
    void setMaxRowHeight(double maxRowHeight);
    double maxRowWidth() const { return m_maxRowWidth; }
    void setMaxRowWidth(double maxRowWidth);
    bool distributeHeight() const { return m_distributeHeight; }
    void setDistributeHeight(bool distributeHeight);

    // Maps the main and cross axes of one pass to x and y.
    class LayoutEngine;

signals:
    void flowChanged();
    void spacingChanged();
    void paddingChanged();
    void maxRowHeightChanged();
    void maxRowWidthChanged();
    void distributeHeightChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void updatePolish() override;

private:
    void layout(const LayoutEngine &engine);

    FlowDirection m_flow = TopToBottom;
    double m_spacing = 0;
    double m_padding = 0;
    double m_maxRowHeight = 0;
    double m_maxRowWidth = 0;
    bool m_distributeHeight = false;
    std::unique_ptr<ChildChangeListener> m_listener;
};

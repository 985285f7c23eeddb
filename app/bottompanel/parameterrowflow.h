#pragma once

#include "app_bottompanel_export.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ParameterRowFlowPrivate;

// The rows of one group of the Parameters tab: one `delegate` per row of `model` (its
// `modelData` set to the row's object), laid out top to bottom in columns of at most
// `maxRowHeight`, columns side by side, and bands of columns wrapped below each other at
// `maxRowWidth`; every row of a column takes the column's width. Only rows that lie in the
// viewport around the flow (the nearest clipping ancestor or flickable, else the window) have a
// delegate, and besides them the rows next to the one holding the keyboard focus and the first
// and last rows when near the view, which is where Tab and Shift+Tab go next; the others take
// the size their delegate had when it was last made, or the mean of the rows made so far.
// Delegates are placed in model order among their siblings (so that Tab walks them in order)
// and leave with their rows, except the one holding the focus; a few are kept for the rows that
// come into view next. Changes only request a polish, so
// a load or a scroll costs one pass per frame. Owns its delegates; GUI thread only.
class APP_BOTTOMPANEL_EXPORT ParameterRowFlow : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel *model READ model WRITE setModel NOTIFY modelChanged FINAL)
    Q_PROPERTY(QQmlComponent *delegate READ delegate WRITE setDelegate NOTIFY delegateChanged FINAL)
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged FINAL)
    Q_PROPERTY(double padding READ padding WRITE setPadding NOTIFY paddingChanged FINAL)
    Q_PROPERTY(double maxRowHeight READ maxRowHeight WRITE setMaxRowHeight NOTIFY
                   maxRowHeightChanged FINAL)
    Q_PROPERTY(
        double maxRowWidth READ maxRowWidth WRITE setMaxRowWidth NOTIFY maxRowWidthChanged FINAL)
    QML_ELEMENT

public:
    explicit ParameterRowFlow(QQuickItem *parent = nullptr);
    ~ParameterRowFlow() override;

    QAbstractItemModel *model() const { return m_model; }
    void setModel(QAbstractItemModel *model);
    QQmlComponent *delegate() const { return m_delegate; }
    void setDelegate(QQmlComponent *delegate);
    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);
    double padding() const { return m_padding; }
    void setPadding(double padding);
    double maxRowHeight() const { return m_maxRowHeight; }
    void setMaxRowHeight(double maxRowHeight);
    double maxRowWidth() const { return m_maxRowWidth; }
    void setMaxRowWidth(double maxRowWidth);

    // How far beyond the viewport a group's first and last rows still get their delegates:
    // past a column's height plus a header, so that Tab out of the group next to the view finds
    // them.
    static constexpr double Reach = 200;
    // How many delegates that left the view a group keeps for the rows that come into it, as
    // long as it shows any.
    static constexpr int PoolSize = 100;

signals:
    void modelChanged();
    void delegateChanged();
    void spacingChanged();
    void paddingChanged();
    void maxRowHeightChanged();
    void maxRowWidthChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void updatePolish() override;

private:
    friend class ParameterRowFlowPrivate;

    struct Row
    {
        QPointer<QObject> object;
        QQuickItem *item = nullptr;
        QRectF rect;
        bool shown = true;
    };
    struct Measure
    {
        QSizeF size;
        bool shown = true;
    };

    void modelRowsChanged();
    void relayout();
    void settleSize();
    void readModel();
    // Lays every row out, made or not, and takes the size they need.
    void placeRows();
    // Makes the delegates of rows in reach and lets those out of reach go; whether it made any.
    bool makeRowsInReach();
    bool ancestorsPlaced() const;
    QRectF viewRect() const;
    QQuickItem *make(int index);
    void placeAmongSiblings(QQuickItem *item, int index);
    void release(QQuickItem *item);
    void releaseAll();
    Measure measureOf(const Row &row) const;
    void reopenAncestors();

    QPointer<QAbstractItemModel> m_model;
    QPointer<QQmlComponent> m_delegate;
    QList<QMetaObject::Connection> m_modelConnections;
    QMetaObject::Connection m_focusConnection;
    int m_role = -1;
    double m_spacing = 0;
    double m_padding = 0;
    double m_maxRowHeight = 0;
    double m_maxRowWidth = 0;
    QList<Row> m_rows;
    QList<QQuickItem *> m_pool;
    // The size and visibility of each row's delegate when it was last there, by row object.
    QHash<QObject *, Measure> m_measured;
    bool m_modelDirty = true;
    bool m_layoutDirty = true;
    bool m_retryQueued = false;
    bool m_reopen = true;
    class Listener;
    std::unique_ptr<Listener> m_listener;
};

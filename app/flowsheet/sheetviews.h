#pragma once

#include "app_flowsheet_export.h"

#include <QAbstractItemModel>
#include <QPalette>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class SheetViewport;

Q_MOC_INCLUDE("app/flowsheet/sheetviewport.h")

// The views of a page's symbols or lines, one per row of `model` (a ZelList's model of Symbol
// or Line objects), each made from `delegate` with its element as `modelData`, but only once
// the element comes near the window of `viewport` (at once while there is no window); a view
// once made stays until its row goes. Switching a large page then makes what lies near the
// window, not a view for every element; and of those, a switch makes at once only the ones
// nearest the window's centre that a slice of time allows, the viewport the rest over the
// frames that follow, so that the page shows at once and the GUI thread never stalls long.
// The views are children of this item, in the order of their rows, and lie in its parent's
// coordinates (this item stays at its parent's origin, unscaled); the viewport hides made views
// that lie away and asks for the rest once per frame. Disabled, this item takes the views out of
// pointer delivery, which otherwise visits every item of every view for each pointer move and
// wheel notch that nothing has grabbed. Each view takes this item's palette with the disabled
// colours made the active ones, so that it looks the same enabled or not, every colour set, so
// that it keeps them when it leaves. GUI thread only.
class APP_FLOWSHEET_EXPORT SheetViews : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel *model READ model WRITE setModel NOTIFY modelChanged FINAL)
    Q_PROPERTY(QQmlComponent *delegate READ delegate WRITE setDelegate NOTIFY delegateChanged FINAL)
    Q_PROPERTY(SheetViewport *viewport READ viewport WRITE setViewport NOTIFY viewportChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
    Q_CLASSINFO("DefaultProperty", "delegate")

public:
    explicit SheetViews(QQuickItem *parent = nullptr);
    ~SheetViews() override;

    QAbstractItemModel *model() const { return m_model; }
    void setModel(QAbstractItemModel *model);
    QQmlComponent *delegate() const { return m_delegate; }
    void setDelegate(QQmlComponent *delegate);
    SheetViewport *viewport() const { return m_viewport; }
    void setViewport(SheetViewport *viewport);
    int count() const { return int(m_rows.size()); }

    // The view of row `index`, null while its element has not come near the window.
    Q_INVOKABLE QQuickItem *itemAt(int index) const;

    // Makes the view of every row whose element lies in `area` (the view's coordinates; an
    // invalid area holds everything).
    void makeWithin(const QRectF &area);
    // Makes at most `most` of the views still missing in `area`, those nearest its centre
    // first; returns how many are still missing there.
    int makeNearest(const QRectF &area, int most);

signals:
    void modelChanged();
    void delegateChanged();
    void viewportChanged();
    void countChanged();

protected:
    void componentComplete() override;

private:
    struct Row
    {
        QPointer<QObject> element;
        QPointer<QQuickItem> item;
        // The view's own context: cleared when the row goes, so that nothing of the view
        // evaluates a binding against an element going away before the view does.
        QPointer<QQmlContext> context;
    };

    void rebuild();
    void clearRows();
    // Hands the view deleteLater; with `withPage` (its whole page is let go of) it waits for
    // its turn among the page's, a slice per turn of the event loop.
    void release(Row &row, bool withPage = false);
    // Asks for the next slice of the views waiting, unless none waits or it is asked for.
    void scheduleRetire();
    void retireSlice();
    // Once a large page's views are all handed over: what they held on the script heap is
    // garbage now, collected in a turn of its own.
    void collectRetired();
    Row rowFor(int index);
    void watch(QObject *element);
    void placeChanged(QObject *element);
    void make(int index);
    // Stacks `view`, one of this item's, right after `previous`, or first without one.
    void placeView(QQuickItem *view, QQuickItem *previous);
    void restack();
    // What this item's palette gives its views (see above); made again when that palette
    // changes, and handed to every view.
    QPalette viewPalette();
    void updateViewPalettes();
    QRectF areaNow() const;
    void insertRows(int first, int last);
    void removeRows(int first, int last);
    void moveRows(int first, int last, int to);

    QPointer<QAbstractItemModel> m_model;
    QPointer<QQmlComponent> m_delegate;
    QPointer<SheetViewport> m_viewport;
    QList<QMetaObject::Connection> m_modelConnections;
    QMetaObject::Connection m_childrenConnection;
    std::optional<QPalette> m_viewPalette;
    std::vector<Row> m_rows;
    std::vector<QPointer<QQuickItem>> m_retired;
    bool m_retireQueued = false;
    size_t m_retiredSinceCollection = 0;
    int m_role = -1;
};

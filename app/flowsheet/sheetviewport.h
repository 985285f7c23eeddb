#pragma once

#include "app_flowsheet_export.h"

#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;
class SheetViews;

// Keeps a sheet view's line and symbol views out of the frame, out of hit-testing and unmade
// while they lie away from the window: a page of thousands of elements then costs, per pan step
// and per pointer event, what is near the window, not what the page holds. Placed as a child of
// the sheet view; once per frame, when the view has moved or scaled on the screen, the window
// has changed its size or views came or went, every view of its SheetViews children that has a
// `shown` property, and every line view, is made visible when it comes within the window grown
// by `margin` of the window's size on every side (its label box and a little room included) and
// hidden when it leaves the window grown by a quarter more; the first time a view with `shown`
// comes near, `shown` becomes true (a symbol view then makes its component view, label box and
// edit overlay, and keeps them). What comes near is made and
// shown before the frame that would show it; so are the views that a SheetViews child makes for
// the elements that come near, as many as a slice of time per frame allows, those nearest the
// window's centre first (a page switched to with thousands in view fills over some frames). A
// press on the page first makes the views still missing under it, so that they take it. GUI
// thread only.
class APP_FLOWSHEET_EXPORT SheetViewport : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double margin READ margin WRITE setMargin NOTIFY marginChanged FINAL)
    // Whether every view near the window is made (false while a large page fills).
    Q_PROPERTY(bool filled READ isFilled NOTIFY filledChanged FINAL)

public:
    explicit SheetViewport(QQuickItem *parent = nullptr);
    ~SheetViewport() override;

    double margin() const { return m_margin; }
    void setMargin(double margin);
    bool isFilled() const { return !m_missing; }

    // The area of the view, in its own coordinates, that counts as near the window; empty
    // while the view is in no window.
    QRectF nearArea() const;

    // Whether `item`, a child of the view, lies near the window (always, while there is none).
    Q_INVOKABLE bool isNear(QQuickItem *item) const;
    // Whether `rect`, in the view's coordinates, with room for what it does not yet show, meets
    // `area` (any rect meets an invalid or unbounded area).
    static bool rectNear(const QRectF &area, QRectF rect);

    // Runs the pass now, making every view near the window; for tests.
    Q_INVOKABLE void refresh();
    // Makes views still missing near the window, nearest its centre first, of every SheetViews
    // child or only of `views`: a few dozen of each at least, more while the frame's slice of
    // time lasts. True when some are still missing.
    bool makeSlice(SheetViews *views = nullptr);
    // Asks for a pass before the next frame: a view has moved or changed its size.
    Q_INVOKABLE void invalidate();

signals:
    void marginChanged();
    void filledChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchView(QQuickItem *view);
    void watchWindow(QQuickWindow *window);
    void frame();
    void pass(bool whole);
    void makeUnder(QEvent *event);
    void setMissing(bool missing);
    // The view's SheetViews children, which make its line and symbol views.
    QList<SheetViews *> sheetViews() const;
    bool nearIn(const QRectF &area, QQuickItem *item) const;
    QRectF areaWithin(double margin) const;

    QPointer<QQuickItem> m_view;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_frameConnection;
    QList<QMetaObject::Connection> m_viewConnections;
    QPointF m_lastOrigin;
    QPointF m_lastCorner;
    QSize m_lastWindowSize;
    double m_margin = 0.0;
    bool m_dirty = true;
    // Views near the window are still missing.
    bool m_missing = false;
};

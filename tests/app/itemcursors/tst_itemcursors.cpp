/*
 * Checks the cursor shapes that a mouse area and a window size handle set on themselves. The mouse
 * area is tested alone, through its setter; the handle sits in a shown window and gets simulated
 * mouse moves. Each handle test builds its own HandleScene and calls expose() before it hovers
 * anything, since the moves need an exposed window. ownCursor() reads the result back, with an
 * empty optional for an item that leaves the cursor to what lies beneath it.
 */
#include "app/components/windowsizehandle.h"
#include "app/components/zelmousearea.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQuick/private/qquickitem_p.h>

#include <memory>
#include <optional>

namespace {

// The item's own cursor shape, or nothing when it has none of its own.
std::optional<Qt::CursorShape> ownCursor(QQuickItem *item)
{
    // cursor() returns an arrow for an item without a cursor, so the shape alone could not tell
    // "none" from a set arrow.
    if (!QQuickItemPrivate::get(item)->hasCursor)
        return std::nullopt;
    return item->cursor().shape();
}

// A shown window with a handle of 200 × 150 at (100, 100).
struct HandleScene
{
    HandleScene()
    {
        window.resize(400, 400);
        handle = new WindowSizeHandle(window.contentItem());
        handle->setPosition(QPointF(100, 100));
        handle->setSize(QSizeF(200, 150));
        window.show();
    }

    // Qt drops a move to where the pointer already is: every scene starts outside the handle.
    bool expose()
    {
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        hover(QPoint(1, 1));
        return true;
    }

    void hover(QPoint point) { QTest::mouseMove(&window, point); }

    QQuickWindow window;
    // Owned by the window's content item, its parent, and so destroyed with the window.
    WindowSizeHandle *handle = nullptr;
};

} // namespace

using OptionalShape = std::optional<Qt::CursorShape>;
// Lets the shape travel through the QVariant cells of the test table.
Q_DECLARE_METATYPE(OptionalShape)

class tst_ItemCursors : public QObject
{
    Q_OBJECT

private slots:
    void mouseAreaCursorShape();
    void handleEdges_data();
    void handleEdges();
    void handleCursorFrozenWhileDragging();
    void disabledHandleIgnoresHover();
};

void tst_ItemCursors::mouseAreaCursorShape()
{
    ZelMouseArea area;
    QSignalSpy changes(&area, &ZelMouseArea::cursorShapeChanged);
    QCOMPARE(ownCursor(&area), std::nullopt);

    area.setCursorShape(Qt::SizeHorCursor);
    QCOMPARE(ownCursor(&area), Qt::SizeHorCursor);
    QCOMPARE(changes.count(), 1);
    area.setCursorShape(Qt::SizeHorCursor);
    QCOMPARE(changes.count(), 1);

    // The arrow stands for no cursor: the property reports it and the change is signalled, yet the
    // item's own cursor is removed.
    area.setCursorShape(Qt::ArrowCursor);
    QCOMPARE(ownCursor(&area), std::nullopt);
    QCOMPARE(area.cursorShape(), Qt::ArrowCursor);
    QCOMPARE(changes.count(), 2);
}

void tst_ItemCursors::handleEdges_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<OptionalShape>("shape");

    // Window coordinates; the handle spans (100, 100) to (300, 250).
    QTest::newRow("middle") << QPoint(200, 175) << OptionalShape();
    // The border zone is 10 wide: x = 109 is 9 into the handle and inside the zone, x = 110 is 10
    // in and outside. On the right, 290 is 190 of 200 and the first point inside.
    QTest::newRow("left") << QPoint(109, 175) << OptionalShape(Qt::SizeHorCursor);
    QTest::newRow("left-zone-ends") << QPoint(110, 175) << OptionalShape();
    QTest::newRow("right") << QPoint(290, 175) << OptionalShape(Qt::SizeHorCursor);
    QTest::newRow("right-zone-starts") << QPoint(289, 175) << OptionalShape();
    QTest::newRow("top") << QPoint(200, 105) << OptionalShape(Qt::SizeVerCursor);
    QTest::newRow("bottom") << QPoint(200, 245) << OptionalShape(Qt::SizeVerCursor);
    // In a corner two zones overlap, and the diagonal that runs through that corner wins.
    QTest::newRow("top-left") << QPoint(105, 105) << OptionalShape(Qt::SizeFDiagCursor);
    QTest::newRow("top-right") << QPoint(295, 105) << OptionalShape(Qt::SizeBDiagCursor);
    QTest::newRow("bottom-left") << QPoint(105, 245) << OptionalShape(Qt::SizeBDiagCursor);
    QTest::newRow("bottom-right") << QPoint(295, 245) << OptionalShape(Qt::SizeFDiagCursor);
}

void tst_ItemCursors::handleEdges()
{
    QFETCH(QPoint, point);
    QFETCH(OptionalShape, shape);
    HandleScene scene;
    QVERIFY(scene.expose());
    QSignalSpy hovered(scene.handle, &WindowSizeHandle::hoveredChanged);

    // From the middle, so that every row changes the edges or none.
    scene.hover(QPoint(200, 175));
    QVERIFY(scene.handle->hovered());
    scene.hover(point);
    QCOMPARE(ownCursor(scene.handle), shape);
    // Back to the middle: no cursor of its own again.
    scene.hover(QPoint(200, 175));
    QCOMPARE(ownCursor(scene.handle), std::nullopt);
    // The pointer entered once and stayed within the handle through all three moves, so the edge
    // changes must not signal hovered again.
    QCOMPARE(hovered.count(), 1);
}

void tst_ItemCursors::handleCursorFrozenWhileDragging()
{
    HandleScene scene;
    QVERIFY(scene.expose());
    // A target elsewhere, so that the handle itself stays where it is.
    QQuickItem box(scene.window.contentItem());
    box.setSize(QSizeF(50, 50));
    scene.handle->setTarget(&box);
    scene.hover(QPoint(200, 175));
    // The pointer must be on the right border before the press, as that is the edge the drag takes
    // hold of.
    scene.hover(QPoint(295, 175));
    QTest::mousePress(&scene.window, Qt::LeftButton, {}, QPoint(295, 175));
    QTest::mouseMove(&scene.window, QPoint(200, 105));
    // The pointer is over the top border now, which would give the vertical shape without a button
    // held.
    QCOMPARE(ownCursor(scene.handle), Qt::SizeHorCursor);
    // The drag goes from 295 to 200, 95 to the left; 50 - 95 would be -45, and the width stops at
    // 0.
    QCOMPARE(box.width(), 0);
    QTest::mouseRelease(&scene.window, Qt::LeftButton, {}, QPoint(200, 105));
    // The release looks again: the pointer is at the top border now.
    QCOMPARE(ownCursor(scene.handle), Qt::SizeVerCursor);
}

void tst_ItemCursors::disabledHandleIgnoresHover()
{
    HandleScene scene;
    QVERIFY(scene.expose());
    scene.handle->setEnabled(false);
    scene.hover(QPoint(200, 175));
    scene.hover(QPoint(295, 175));
    QVERIFY(!scene.handle->hovered());
    QCOMPARE(ownCursor(scene.handle), std::nullopt);

    scene.handle->setEnabled(true);
    // The pointer still rests at (295, 175), so it has to go elsewhere first for the next move
    // there to arrive.
    scene.hover(QPoint(200, 175));
    scene.hover(QPoint(295, 175));
    QVERIFY(scene.handle->hovered());
    QCOMPARE(ownCursor(scene.handle), Qt::SizeHorCursor);
}

QTEST_MAIN(tst_ItemCursors)
#include "tst_itemcursors.moc"

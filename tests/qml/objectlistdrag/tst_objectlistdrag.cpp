/*
 * Drags the first row of a four-entry QML object list onto the third and checks the drop line's
 * pixels, the new order and its undo. The setup builds the scene once and keeps the view, list and
 * fixture in members that the test then uses. The test grabs the window before the drag and again
 * from a callback during it, since the line has to be captured before the drop. Test clock ticks
 * around the move keep it a history step of its own.
 */
#include "../../app/dragwatch.h"
#include "../../app/pixelsupport.h"
#include "../objectlistfixture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Pixels of image row `y` between `left` and `right` within `tolerance` of `colour`.
int matching(const QImage &image, int y, int left, int right, QRgb colour, int tolerance = 40)
{
    int count = 0;
    // Both ends count, so a fully matching stretch gives right - left + 1.
    for (int x = left; x <= right; ++x)
        count += ptest::distance(image.pixel(x, y), colour) <= tolerance ? 1 : 0;
    return count;
}

} // namespace

class tst_ObjectListDrag : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void moveShowsZoneLine();

private:
    QQuickItem *row(int index) const;

    QTemporaryDir m_home;
    std::unique_ptr<QQuickView> m_view;
    // Child of the view's engine, which deletes it; it must not be used once m_view is gone.
    ObjectListFixture *m_lists = nullptr;
    zel::ZelList *m_list = nullptr;
    QList<zel::Parameter *> m_params;
};

void tst_ObjectListDrag::initTestCase()
{
    ztest::useTemporaryHome(m_home.path());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_view = std::make_unique<QQuickView>();
    QQmlEngine *engine = m_view->engine();
    auto *fixture = new EditorFixture(engine);
    m_lists = new ObjectListFixture(engine);
    QVariantList objects;
    for (const char *name : { "A", "B", "C", "D" }) {
        m_params.append(fixture->parameter(QString::fromLatin1(name)));
        objects.append(QVariant::fromValue<QObject *>(m_params.constLast()));
    }
    m_list = m_lists->list(objects);
    // Set before the source loads, so that the scene's bindings find the list when first
    // evaluated.
    m_view->rootContext()->setContextProperty(QStringLiteral("editedList"), m_list);
    m_view->setSource(QUrl::fromLocalFile(QStringLiteral(ZEL_DRAG_SCENE)));
    QVERIFY2(m_view->status() == QQuickView::Ready,
             qPrintable(m_view->errors().value(0).toString()));
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    // Rows appear asynchronously; waiting for the last one lets the test dereference rows 0 and 2
    // unchecked.
    QTRY_VERIFY(row(3));
}

QQuickItem *tst_ObjectListDrag::row(int index) const
{
    auto *list = m_view->rootObject()->findChild<QQuickItem *>(QStringLiteral("objectList"));
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item),
                              Q_ARG(int, index));
    return item;
}

void tst_ObjectListDrag::moveShowsZoneLine()
{
    QQuickView *view = m_view.get();
    QQuickItem *dragArea = row(0)->findChild<QQuickItem *>(QStringLiteral("dragArea"));
    QQuickItem *line = row(2)->findChild<QQuickItem *>(QStringLiteral("dropLine"));
    QVERIFY(dragArea && line);
    // Read from the row itself, so the expected colour follows the palette in force.
    const QRgb highlight = row(2)->property("palette").value<QObject *>()
                                   ->property("highlight").value<QColor>().rgb();
    // Scene y serves as an image row, which holds at a device pixel ratio of 1.
    const int edge = qRound(row(2)->mapToScene(QPointF(0, 0)).y());
    const int left = 4;
    // Leaves four pixels out at each side: a row 200 wide gives 4 to 195, a span of 192.
    const int right = int(row(2)->width()) - 5;
    const int span = right - left + 1;
    m_lists->tick();

    QImage before = view->grabWindow();
    // With no highlight here beforehand, later matches come from the drag.
    QCOMPARE(matching(before, edge - 1, left, right, highlight), 0);
    QCOMPARE(matching(before, edge, left, right, highlight), 0);

    QImage during;
    bool lineShown = false;
    // Four pixels below C's top edge, which selects the gap before C.
    const QPoint target = row(2)->mapToScene(QPointF(30, 4)).toPoint();
    // Must exist before the mouse moves; it captures locals by reference and fills them during the
    // drag.
    ztest::WhenDragStarts step(dragArea, [&] {
        QTest::mouseMove(view, target);
        // The drop ends the drag whatever was seen, so that a failure cannot hang the drag.
        lineShown = QTest::qWaitFor([line] { return line->isVisible(); });
        if (lineShown)
            during = view->grabWindow();
        QTest::mouseRelease(view, Qt::LeftButton, {}, target);
    });
    const QPoint press = dragArea->mapToScene(QPointF(10, dragArea->height() / 2)).toPoint();
    QTest::mousePress(view, Qt::LeftButton, {}, press);
    // The drag runs within this move, up to the drop.
    QTest::mouseMove(view, press + QPoint(0, QGuiApplication::styleHints()->startDragDistance()));
    // Stops here if no line appeared, as the image would still be null.
    QTRY_VERIFY(lineShown);

    // The line: two image rows on the target row's top edge, across the row, and nothing of
    // it just above or below.
    QCOMPARE(matching(during, edge - 1, left, right, highlight), span);
    QCOMPARE(matching(during, edge, left, right, highlight), span);
    // Tolerates a few stray matches: for a span of 192, up to 47.
    QVERIFY(matching(during, edge - 3, left, right, highlight) < span / 4);
    QVERIFY(matching(during, edge + 2, left, right, highlight) < span / 4);

    // A moves to just before C; one undo step puts it back.
    QTRY_COMPARE(m_lists->names(m_list), QStringList({ "B", "A", "C", "D" }));
    QVERIFY(!line->isVisible());
    m_lists->tick();
    m_list->objectHistory()->rewindCluster();
    QCOMPARE(m_lists->names(m_list), QStringList({ "A", "B", "C", "D" }));
}

QTEST_MAIN(tst_ObjectListDrag)
#include "tst_objectlistdrag.moc"

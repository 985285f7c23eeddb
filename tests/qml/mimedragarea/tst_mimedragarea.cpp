/*
 * Drives drag areas in a QML scene with synthetic mouse events and compares what the scene
 * recorded with the expected outcome. Each test row gets a freshly loaded scene, so its counters
 * start anew. A drag may run to its end inside the mouse move that starts it, so a test first
 * prepares the closing moves in a WhenDragStarts object, then presses and moves, and keeps that
 * object until the drag is over. Object and property names used here must match those in the
 * scene.
 */
#include "../../app/dragwatch.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStyleHints>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Must equal the logged text exactly: ignoreMessage() compares a plain string as a whole, and the
// test fails if the message never comes.
const char *const missingStartDrag =
        "MimeDragArea: Implement startDrag() - this function should return the mime data";

// Window coordinates tied to the scene's layout: a press at rowPress hits the row, a release at
// targetPoint is a drop on the target, and one at outsidePoint is no drop at all.
const QPoint rowPress(50, 50);
const QPoint targetPoint(300, 100);
const QPoint outsidePoint(150, 250);

} // namespace

class tst_MimeDragArea : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init() and cleanup() around every data row, not just once per test function.
    void init();
    void cleanup();
    void pressBelowThresholdIsClick_data();
    void pressBelowThresholdIsClick();
    void dropReportsAction_data();
    void dropReportsAction();
    void oneDragPerPress();
    void pictureTakenAfterStartDrag();
    void pictureOutsideWindow();
    void withoutStartDrag();

private:
    QQuickItem *item(const char *name) const;
    QVariant scene(const char *property) const;
    void setScene(const char *property, const QVariant &value);
    std::unique_ptr<ztest::WhenDragStarts> dropAt(QPoint point);

    std::unique_ptr<QQuickView> m_view;
    // Owned by m_view, so valid only between init() and cleanup().
    QQuickItem *m_root = nullptr;
};

void tst_MimeDragArea::init()
{
    m_view = std::make_unique<QQuickView>();
    // A local file loads synchronously, so the status can be checked on the next line.
    m_view->setSource(QUrl::fromLocalFile(QStringLiteral(ZEL_DRAG_SCENE)));
    QVERIFY2(m_view->status() == QQuickView::Ready,
             qPrintable(m_view->errors().value(0).toString()));
    m_root = m_view->rootObject();
    m_view->show();
    // Mouse events and picture grabs need a window that is really on screen; show() alone only
    // asks for one.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void tst_MimeDragArea::cleanup()
{
    // Deletes the root item with the view, which is why the plain pointer is cleared afterwards.
    m_view.reset();
    m_root = nullptr;
}

// Searches all descendants by objectName and gives null if none matches.
QQuickItem *tst_MimeDragArea::item(const char *name) const
{
    return m_root->findChild<QQuickItem *>(QLatin1String(name));
}

// A name the scene lacks gives an invalid QVariant, which converts to 0, false or an empty list,
// so check the spelling when a test expects one of these.
QVariant tst_MimeDragArea::scene(const char *property) const
{
    return m_root->property(property);
}

// An undeclared name raises no error: setProperty() then adds a dynamic property that the scene's
// bindings do not see.
void tst_MimeDragArea::setScene(const char *property, const QVariant &value)
{
    m_root->setProperty(property, value);
}

// Prepares the drop for the next drag, so call it before the press and hold on to the result until
// the drag has finished. If the last drag lingers beyond qWaitFor()'s default timeout, this warns
// and carries on.
std::unique_ptr<ztest::WhenDragStarts> tst_MimeDragArea::dropAt(QPoint point)
{
    // Under X11 a drop within the program takes its data from the drag that the drop's server
    // time names, which synthetic events never advance: while the last drag has not ended its
    // exchange with the target, a new one would drop the last one's data. The platform deletes a
    // drag once that exchange has ended.
    if (!QTest::qWaitFor([this] { return m_root->findChildren<QDrag *>().isEmpty(); }))
        qWarning() << "The last drag has not ended";
    QQuickView *view = m_view.get();
    // Captures copies of the pointer and the point, because the callback runs after this function
    // has returned. The move comes first so that the drag reaches the point before the release
    // drops it there.
    return std::make_unique<ztest::WhenDragStarts>(m_root, [view, point] {
        QTest::mouseMove(view, point);
        QTest::mouseRelease(view, Qt::LeftButton, {}, point);
    });
}

void tst_MimeDragArea::pressBelowThresholdIsClick_data()
{
    // Offsets as multiples of the threshold, so that the cases follow the platform's setting.
    QTest::addColumn<qreal>("fx");
    QTest::addColumn<qreal>("fy");
    QTest::newRow("just short, across") << 0.9 << 0.0;
    QTest::newRow("just short, upward") << 0.0 << -0.9;
    // With a threshold of 10 this is an offset of (7, 7): 9.9 in a straight line, but 14 if the
    // two axes were added up. It would therefore catch a distance measured as such a sum.
    QTest::newRow("just short, diagonal") << 0.7 << 0.7;
}

void tst_MimeDragArea::pressBelowThresholdIsClick()
{
    QFETCH(qreal, fx);
    QFETCH(qreal, fy);
    QQuickItem *row = item("row");
    const qreal threshold = row->property("drag").value<QObject *>()->property("threshold")
                                    .toReal();
    QCOMPARE(threshold, qreal(QGuiApplication::styleHints()->startDragDistance()));
    QVERIFY(threshold >= 2);

    QTest::mousePress(m_view.get(), Qt::LeftButton, {}, rowPress);
    QVERIFY(row->hasActiveFocus());
    QCOMPARE(row->property("dragMouseStart").toPointF(), QPointF(rowPress));
    // Only the offset is rounded to whole pixels. With a threshold of 10, the row going across
    // gives (59, 50) and the one going upward (50, 41).
    const QPoint near = rowPress + QPointF(fx * threshold, fy * threshold).toPoint();
    QTest::mouseMove(m_view.get(), near);
    QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, near);

    QCOMPARE(scene("startCount").toInt(), 0);
    QCOMPARE(scene("clicks").toInt(), 1);
    // A press arms the area and a plain click leaves it armed; dropReportsAction() finds the flag
    // false once a drag has started.
    QVERIFY(row->property("dragIsPossible").toBool());
    QVERIFY(scene("finished").toList().isEmpty());
}

void tst_MimeDragArea::dropReportsAction_data()
{
    QTest::addColumn<int>("supported");
    QTest::addColumn<int>("accepted");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<int>("expected");

    // Combined as int because a row's values must have exactly the type declared for their column.
    const int copyMove = Qt::CopyAction | Qt::MoveAction;
    QTest::newRow("copy") << copyMove << int(Qt::CopyAction) << false << targetPoint
                          << int(Qt::CopyAction);
    QTest::newRow("move") << copyMove << int(Qt::MoveAction) << false << targetPoint
                          << int(Qt::MoveAction);
    QTest::newRow("link") << int(Qt::LinkAction) << int(Qt::LinkAction) << false << targetPoint
                          << int(Qt::LinkAction);
    // The target would accept a copy, so only the place of the release can make the result
    // IgnoreAction. The next row does the same for the Escape key.
    QTest::newRow("no target") << copyMove << int(Qt::CopyAction) << false << outsidePoint
                               << int(Qt::IgnoreAction);
    QTest::newRow("cancelled") << copyMove << int(Qt::CopyAction) << true << targetPoint
                               << int(Qt::IgnoreAction);
}

void tst_MimeDragArea::dropReportsAction()
{
    QFETCH(int, supported);
    QFETCH(int, accepted);
    QFETCH(bool, escape);
    QFETCH(QPoint, end);
    QFETCH(int, expected);
    QQuickItem *row = item("row");
    row->setProperty("supportedActions", supported);
    setScene("acceptAction", accepted);
    const int threshold = QGuiApplication::styleHints()->startDragDistance();

    QQuickView *view = m_view.get();
    // Declared outside the branches so that it outlives them and is still there when the move
    // below starts the drag.
    std::unique_ptr<ztest::WhenDragStarts> finisher;
    if (escape) {
        finisher = std::make_unique<ztest::WhenDragStarts>(m_root, [view] {
            // Goes over the target first, so that a drop would have been possible and Escape alone
            // prevents it.
            QTest::mouseMove(view, targetPoint);
            QTest::keyClick(view, Qt::Key_Escape);
        });
    } else {
        finisher = dropAt(end);
    }
    QTest::mousePress(view, Qt::LeftButton, {}, rowPress);
    // Exactly the threshold starts the drag; the whole drag runs within this move.
    QTest::mouseMove(view, rowPress + QPoint(0, threshold));

    QCOMPARE(scene("startCount").toInt(), 1);
    // Comparing the whole list also proves that the drag reported its end exactly once.
    QCOMPARE(scene("finished").toList(), QVariantList{expected});
    QVERIFY(!scene("rowDrag").value<QObject *>()->property("active").toBool());
    QVERIFY(!row->property("dragIsPossible").toBool());

    // The handler read back the map it sent.
    const QVariantMap sent = scene("sentAtFinish").toMap();
    // QVariantMap sorts its keys, so this order does not depend on how the scene filled the map.
    QCOMPARE(sent.keys(), QStringList({"application/x.zel.statement+json", "text/plain"}));
    QCOMPARE(sent.value("text/plain").toString(), QStringLiteral("Pump 1"));
    // Compared as UTF-8 bytes; the ö takes two of them, so a Latin-1 conversion on the way would
    // show.
    QCOMPARE(sent.value("application/x.zel.statement+json").toByteArray(),
             QStringLiteral("{\"name\":\"Förder\"}").toUtf8());

    const bool dropped = expected != Qt::IgnoreAction;
    QCOMPARE(scene("droppedText").toString(), dropped ? QStringLiteral("Pump 1") : QString());
    QCOMPARE(scene("droppedStatement").toString(),
             dropped ? QStringLiteral("{\"name\":\"Förder\"}") : QString());
    if (dropped) {
        const QStringList formats = scene("droppedFormats").toStringList();
        // Checks for the two formats singly, which leaves room for others in the list.
        QVERIFY(formats.contains("application/x.zel.statement+json"));
        QVERIFY(formats.contains("text/plain"));
    }
}

void tst_MimeDragArea::oneDragPerPress()
{
    QQuickView *view = m_view.get();
    QQuickItem *row = item("row");
    auto finisher = dropAt(targetPoint);
    QTest::mousePress(view, Qt::LeftButton, {}, rowPress);
    // The 40 pixels must reach the platform's start distance, or no drag begins.
    QTest::mouseMove(view, rowPress + QPoint(40, 0));
    QCOMPARE(scene("startCount").toInt(), 1);
    QCOMPARE(scene("finished").toList(), QVariantList{int(Qt::CopyAction)});

    // The same press moving on starts nothing more.
    QTest::mouseMove(view, rowPress + QPoint(0, 40));
    QTest::mouseMove(view, rowPress + QPoint(-40, 0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, rowPress + QPoint(-40, 0));
    QCOMPARE(scene("startCount").toInt(), 1);
    QVERIFY(!row->property("dragIsPossible").toBool());

    // The next press arms the area again.
    finisher = dropAt(targetPoint);
    QTest::mousePress(view, Qt::LeftButton, {}, rowPress);
    // Read before the move, since starting the drag clears the flag again.
    QVERIFY(row->property("dragIsPossible").toBool());
    QTest::mouseMove(view, rowPress + QPoint(40, 0));
    QCOMPARE(scene("startCount").toInt(), 2);
    // The second drag sent its own map. Not the target's text: two synthetic drags within one
    // X server time stamp can hand the target the first drag's data (Xvfb's xdnd selection is
    // looked up by time), which no person's two drags do.
    QCOMPARE(scene("sentAtFinish").toMap().value("text/plain").toString(),
             QStringLiteral("Pump 2"));
    QCOMPARE(scene("finished").toList(), QVariantList({int(Qt::CopyAction), int(Qt::CopyAction)}));
}

void tst_MimeDragArea::pictureTakenAfterStartDrag()
{
    QQuickView *view = m_view.get();
    QQuickItem *row = item("row");
    QQuickItem *picture = item("picture");
    QObject *drag = scene("rowDrag").value<QObject *>();
    QVERIFY(drag);
    setScene("usePicture", true);

    // Two rounds, because the first starts with no picture set and the second with the one left
    // from the first.
    for (int round = 1; round <= 2; ++round) {
        auto finisher = dropAt(targetPoint);
        QTest::mousePress(view, Qt::LeftButton, {}, rowPress);
        QTest::mouseMove(view, rowPress + QPoint(40, 0));
        QCOMPARE(scene("startCount").toInt(), round);
        // The picture set in startDrag() is taken for this very drag, on a later frame.
        QVERIFY(drag->property("active").toBool());
        // Unlike a drag without a picture, this one is still running when the mouse move returns.
        QVERIFY(scene("finished").toList().size() < round);
        // Keeps processing events until the picture is ready and the drag has run; a plain
        // QCOMPARE would look too early.
        QTRY_COMPARE(scene("finished").toList().size(), round);
        QCOMPARE(scene("droppedText").toString(), QStringLiteral("Pump %1").arg(round));
        QVERIFY(!drag->property("active").toBool());
        QVERIFY(!drag->property("imageSource").toUrl().isEmpty());
        // The area never clears imageItem: the second drag starts with the same picture.
        QCOMPARE(row->property("imageItem").value<QQuickItem *>(), picture);
        QCOMPARE(scene("pictureAtStart").value<QQuickItem *>(),
                 round == 1 ? nullptr : picture);
        QTest::mouseRelease(view, Qt::LeftButton, {}, targetPoint);
    }
}

void tst_MimeDragArea::pictureOutsideWindow()
{
    QQuickView *view = m_view.get();
    QQuickItem *row = item("row");
    QObject *drag = scene("rowDrag").value<QObject *>();
    QVERIFY(drag);
    // The item belongs to no window, so grabbing it fails with a warning. The drag must still run
    // and deliver its data, just without a picture.
    row->setProperty("imageItem", scene("loose"));
    QVERIFY(row->property("imageItem").value<QQuickItem *>());

    for (int round = 1; round <= 2; ++round) {
        auto finisher = dropAt(targetPoint);
        // Set anew in each round, as one call covers one message.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("grabToImage"));
        QTest::mousePress(view, Qt::LeftButton, {}, rowPress);
        QTest::mouseMove(view, rowPress + QPoint(40, 0));
        QTRY_COMPARE(scene("finished").toList().size(), round);
        QCOMPARE(scene("droppedText").toString(), QStringLiteral("Pump %1").arg(round));
        QVERIFY(!drag->property("active").toBool());
        QVERIFY(drag->property("imageSource").toUrl().isEmpty());
        QTest::mouseRelease(view, Qt::LeftButton, {}, targetPoint);
    }
}

void tst_MimeDragArea::withoutStartDrag()
{
    QQuickView *view = m_view.get();
    // Lies on the scene's second drag area, the one without startDrag().
    const QPoint press(50, 200);
    auto finisher = dropAt(targetPoint);
    QTest::ignoreMessage(QtDebugMsg, missingStartDrag);
    QTest::mousePress(view, Qt::LeftButton, {}, press);
    QTest::mouseMove(view, press + QPoint(40, 0));
    // A drag without data still runs: the target accepts the copy but sees no formats.
    QCOMPARE(scene("finished").toList(), QVariantList{int(Qt::CopyAction)});
    QVERIFY(scene("droppedFormats").toStringList().isEmpty());
    QObject *drag = scene("plainDrag").value<QObject *>();
    QVERIFY(drag->property("mimeData").toMap().isEmpty());
}

// Creates the application object that the view and the style hints need before any test runs.
QTEST_MAIN(tst_MimeDragArea)
#include "tst_mimedragarea.moc"

/*
 * Checks that a press or touch begin passing through the filter turns "interactive" off on the
 * ancestor items that have it on, and that the matching release, end or cancel turns it back on.
 * Each test builds a small item tree and calls the filter function directly with synthetic events,
 * so no window or event delivery is involved. The filter keeps state between calls, so the order
 * of events within a test matters. Two tests destroy an ancestor or the filter itself between
 * press and release.
 */
#include "app/components/mouseeventfilter.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>
#include <QTouchEvent>

#include <memory>

namespace {

// QQuickItem declares childMouseEventFilter protected; the using declaration makes it callable
// from the tests.
class Filter : public MouseEventFilter
{
public:
    using MouseEventFilter::childMouseEventFilter;
    using MouseEventFilter::MouseEventFilter;
};

std::unique_ptr<QEvent> makeEvent(QEvent::Type type)
{
    // Static, so one touch device is registered and shared by every touch event in the run.
    static const QPointingDevice *touchscreen = QTest::createTouchDevice();
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        return std::make_unique<QMouseEvent>(type, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5),
                                             Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return std::make_unique<QTouchEvent>(type, touchscreen);
    default:
        // Wheel and HoverEnter become a bare QEvent that carries only the type, so casting one to
        // its specific event class would be invalid.
        return std::make_unique<QEvent>(type);
    }
}

// outer > middle > inner > filter > child; outer and inner are interactive, middle has no such
// property.
struct Scene
{
    Scene()
    {
        outer.setProperty("interactive", true);
        // Sets only the visual parent. The three items are members of Scene, so none may be owned
        // by another through QObject.
        middle.setParentItem(&outer);
        inner.setParentItem(&middle);
        inner.setProperty("interactive", true);
        // The constructor parent is also the QObject parent, so inner deletes filter, and filter
        // deletes child.
        filter = new Filter(&inner);
        child = new QQuickItem(filter);
    }

    bool send(QEvent::Type type)
    {
        const std::unique_ptr<QEvent> event = makeEvent(type);
        return filter->childMouseEventFilter(child, event.get());
    }

    QQuickItem outer;
    QQuickItem middle;
    QQuickItem inner;
    Filter *filter = nullptr;
    QQuickItem *child = nullptr;
};

} // namespace

class tst_MouseEventFilter : public QObject
{
    Q_OBJECT

private slots:
    void sequences_data();
    void sequences();
    void alreadyOffIsLeftAlone();
    void ancestorDestroyedWhilePressed();
    void filterDestroyedWhilePressed();
};

void tst_MouseEventFilter::sequences_data()
{
    QTest::addColumn<QList<QEvent::Type>>("events");
    QTest::addColumn<bool>("interactive");

    QTest::newRow("mouse-press") << QList { QEvent::MouseButtonPress } << false;
    QTest::newRow("mouse-press-move")
        << QList { QEvent::MouseButtonPress, QEvent::MouseMove } << false;
    QTest::newRow("mouse-release")
        << QList { QEvent::MouseButtonPress, QEvent::MouseMove, QEvent::MouseButtonRelease }
        << true;
    QTest::newRow("touch-begin") << QList { QEvent::TouchBegin, QEvent::TouchUpdate } << false;
    QTest::newRow("touch-end") << QList { QEvent::TouchBegin, QEvent::TouchEnd } << true;
    QTest::newRow("touch-cancel") << QList { QEvent::TouchBegin, QEvent::TouchCancel } << true;
    // Two begins but one release: the second begin finds the property already off and must not
    // record that as the value to restore.
    QTest::newRow("second-press") << QList { QEvent::MouseButtonPress, QEvent::TouchBegin,
                                             QEvent::MouseButtonRelease }
                                  << true;
    QTest::newRow("other-events") << QList { QEvent::MouseMove, QEvent::Wheel, QEvent::HoverEnter }
                                  << true;
}

void tst_MouseEventFilter::sequences()
{
    QFETCH(QList<QEvent::Type>, events);
    QFETCH(bool, interactive);
    Scene scene;
    for (QEvent::Type type : events)
        QVERIFY2(!scene.send(type), "the filter stopped an event");
    QCOMPARE(scene.outer.property("interactive"), QVariant(interactive));
    QCOMPARE(scene.inner.property("interactive"), QVariant(interactive));
    // setProperty() on an undeclared name would create a dynamic property, so this catches a
    // filter that writes to items lacking it.
    QVERIFY(!scene.middle.property("interactive").isValid());
}

void tst_MouseEventFilter::alreadyOffIsLeftAlone()
{
    Scene scene;
    scene.inner.setProperty("interactive", false);
    scene.send(QEvent::MouseButtonPress);
    QCOMPARE(scene.outer.property("interactive"), QVariant(false));
    scene.send(QEvent::MouseButtonRelease);
    QCOMPARE(scene.outer.property("interactive"), QVariant(true));
    // Inner was off before the press, so the release turns on outer alone.
    QCOMPARE(scene.inner.property("interactive"), QVariant(false));
}

void tst_MouseEventFilter::ancestorDestroyedWhilePressed()
{
    QQuickItem outer;
    outer.setProperty("interactive", true);
    auto *inner = new QQuickItem(&outer);
    inner->setProperty("interactive", true);
    auto *filter = new Filter(inner);
    // The filter moves out before its old ancestor goes, as a delegate's content may.
    auto event = makeEvent(QEvent::MouseButtonPress);
    filter->childMouseEventFilter(filter, event.get());
    filter->setParentItem(&outer);
    // Moving the visual parent is not enough: inner still owns the filter as a QObject and would
    // delete it too.
    filter->setParent(&outer);
    delete inner;
    event = makeEvent(QEvent::MouseButtonRelease);
    // The release comes when one of the items switched off at the press no longer exists; outer
    // must still be restored.
    QVERIFY(!filter->childMouseEventFilter(filter, event.get()));
    QCOMPARE(outer.property("interactive"), QVariant(true));
}

void tst_MouseEventFilter::filterDestroyedWhilePressed()
{
    Scene scene;
    scene.send(QEvent::TouchBegin);
    QCOMPARE(scene.outer.property("interactive"), QVariant(false));
    // Also removes the filter from inner's children, so Scene's destructor does not delete it
    // again. No send() may follow, as filter and child now dangle.
    delete scene.filter;
    QCOMPARE(scene.outer.property("interactive"), QVariant(true));
    QCOMPARE(scene.inner.property("interactive"), QVariant(true));
}

QTEST_MAIN(tst_MouseEventFilter)
#include "tst_mouseeventfilter.moc"

/*
 * Sends mouse and wheel events to a window holding one SamplePlot and checks the resulting view,
 * signals and picks. initTestCase() builds the window once, and init() brings the shared plot back
 * to a view of x 1000 to 1100 and y 0 to 100 on an area of 500 by 400 pixels. One x unit is thus 5
 * pixels and one y unit 4 pixels, with y growing upwards, and the expected numbers follow from
 * that. Events are delivered synchronously, so results can be checked right after they are sent.
 */
#include "zel/sampleplot/sampledata.h"
#include "zel/sampleplot/sampleplot.h"
#include "zel/sampleplot/sampleplotpick.h"

#include <QMouseEvent>
#include <QQuickWindow>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

using namespace zel;

class tst_PlotInteraction : public QObject
{
    Q_OBJECT

private:
    // The window and its plot are shared by all tests, so whatever a test changes stays until
    // init() or the test itself resets it.
    std::unique_ptr<QQuickWindow> m_window;
    SamplePlot *m_plot = nullptr;

    // The window delivers every event, so grabs and acceptance are Qt Quick's own.
    void send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, pos, m_window->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QGuiApplication::sendEvent(m_window.get(), &event);
    }
    // Follows Qt's convention for the two button arguments: a move names no button but reports the
    // held one, and a release names the button but no longer reports it as held. The release
    // happens at the last point of the path.
    void drag(Qt::MouseButton button, const QList<QPoint> &path)
    {
        send(QEvent::MouseButtonPress, path.first(), button, button);
        for (qsizetype i = 1; i < path.size(); ++i)
            send(QEvent::MouseMove, path.at(i), Qt::NoButton, button);
        send(QEvent::MouseButtonRelease, path.last(), button, Qt::NoButton);
    }
    // The delta is Qt's angle delta, where 120 is one notch of a common wheel. The return value
    // tells whether the event was accepted.
    bool wheel(QPoint pos, int delta)
    {
        QWheelEvent event(pos, m_window->mapToGlobal(pos), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(m_window.get(), &event);
        return event.isAccepted();
    }
    // The visible range as a rectangle in data units: y() is the lower end of the y axis and
    // height() its span, so top() is the smallest y value.
    QRectF view() const
    {
        return QRectF(QPointF(m_plot->axisX()->min(), m_plot->axisY()->min()),
                      QPointF(m_plot->axisX()->max(), m_plot->axisY()->max()));
    }

private slots:
    void initTestCase()
    {
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(600, 450);
        m_plot = new SamplePlot(m_window->contentItem());
        m_plot->setSize(QSizeF(600, 450));
        // The area is smaller than the item and leaves 100 pixels on the right and 50 at the
        // bottom, where the "outside area" rows put the pointer.
        m_plot->setArea(QRectF(0, 0, 500, 400));
        m_window->show();
        // The window has to be exposed before the first test sends events to it.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void init()
    {
        // Locks and series may be left over from the test before. The view is set after unlocking,
        // so that both axes are free to take it.
        m_plot->axisX()->setLocked(false);
        m_plot->axisY()->setLocked(false);
        m_plot->clearSeries();
        m_plot->setView(QRectF(1000, 0, 100, 100));
        // Conversions use the placement of the last render pass; lay out without drawing.
        m_plot->updateLayout();
        // Confirms the scale that the expected values rely on: 100 units over 500 pixels across
        // and 400 pixels down.
        QCOMPARE(m_plot->xproj(1100), 500.0);
        QCOMPARE(m_plot->yproj(0), 400.0);
    }

    // A press counts as a click while |dx| + |dy| is at most 3 pixels: (2, -1) adds up to 3 and is
    // a click, (3, 1) adds up to 4 and is a drag. A left click emits clicked, a right click asks
    // for the context menu, and the middle button does neither.
    void click_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("move");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<int>("menu");
        QTest::newRow("left still") << Qt::LeftButton << QPoint(0, 0) << 1 << 0;
        QTest::newRow("left 3 px") << Qt::LeftButton << QPoint(2, -1) << 1 << 0;
        QTest::newRow("right still") << Qt::RightButton << QPoint(0, 0) << 0 << 1;
        QTest::newRow("right 3 px") << Qt::RightButton << QPoint(-3, 0) << 0 << 1;
        QTest::newRow("middle") << Qt::MiddleButton << QPoint(0, 0) << 0 << 0;
        QTest::newRow("left drag") << Qt::LeftButton << QPoint(3, 1) << 0 << 0;
        QTest::newRow("right drag") << Qt::RightButton << QPoint(0, -4) << 0 << 0;
    }

    void click()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, move);
        QFETCH(int, clicked);
        QFETCH(int, menu);
        QSignalSpy clickedSpy(m_plot, &SamplePlot::clicked);
        QSignalSpy menuSpy(m_plot, &SamplePlot::showContextMenu);
        QSignalSpy scrollingSpy(m_plot, &SamplePlot::scrolling);
        const QPoint start(200, 200);
        const bool dragged = std::abs(move.x()) + std::abs(move.y()) > 3;
        drag(button, { start, start + move });
        QCOMPARE(clickedSpy.count(), clicked);
        QCOMPARE(menuSpy.count(), menu);
        // One scrolling signal comes for the single move event, even when the pointer stayed in
        // place.
        QCOMPARE(scrollingSpy.count(), 1);
        // dragging() and the mouse grab flag are read after the release, so both outlast the drag.
        QCOMPARE(m_plot->dragging(), dragged);
        QCOMPARE(m_plot->keepMouseGrab(), dragged);
        QVERIFY(!m_plot->selecting());
        // Only a click must leave the view alone; a drag pans or zooms it.
        if (!dragged)
            QCOMPARE(view(), QRectF(1000, 0, 100, 100));
        // The plot keeps the flag set after a drag. Without this reset it would still be set when
        // the next row starts.
        m_plot->setKeepMouseGrab(false);
    }

    void pan_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("lockY");
        QTest::addColumn<QList<QPoint>>("path");
        QTest::addColumn<QRectF>("expected");
        const QList<QPoint> straight { QPoint(100, 100), QPoint(150, 140) };
        // 100 s over 500 px: 50 px to the right is 10 s earlier; 40 px down is 10 units up.
        QTest::newRow("right") << Qt::RightButton << false << straight
                               << QRectF(990, 10, 100, 100);
        QTest::newRow("middle") << Qt::MiddleButton << false << straight
                                << QRectF(990, 10, 100, 100);
        QTest::newRow("y locked") << Qt::RightButton << true << straight
                                  << QRectF(990, 0, 100, 100);
        // Moves before the drag starts move the reference point but pan nothing.
        QTest::newRow("slow start")
                << Qt::RightButton << false
                << QList<QPoint> { QPoint(100, 100), QPoint(102, 101), QPoint(150, 140) }
                << QRectF(990.4, 9.75, 100, 100);
    }

    void pan()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, lockY);
        QFETCH(QList<QPoint>, path);
        QFETCH(QRectF, expected);
        m_plot->axisY()->setLocked(lockY);
        QSignalSpy scrollingSpy(m_plot, &SamplePlot::scrolling);
        drag(button, path);
        // Each move emits one signal, including a move that is still too short to pan.
        QCOMPARE(scrollingSpy.count(), path.size() - 1);
        QCOMPARE(view(), expected);
        QVERIFY(!m_plot->selecting());
        m_plot->setKeepMouseGrab(false);
    }

    // Pixel (100, 50) is the data point (1020, 87.5) and pixel (300, 250) is (1060, 37.5). The new
    // view therefore starts at (1020, 37.5) and measures 40 by 50, whichever corner the drag began
    // in.
    void zoomRectangle_data()
    {
        QTest::addColumn<QList<QPoint>>("path");
        QTest::addColumn<bool>("lockX");
        QTest::addColumn<QRectF>("expected");
        const QList<QPoint> box { QPoint(100, 50), QPoint(200, 150), QPoint(300, 250) };
        QTest::newRow("down right") << box << false << QRectF(1020, 37.5, 40, 50);
        QTest::newRow("up left") << QList<QPoint> { QPoint(300, 250), QPoint(100, 50) } << false
                                 << QRectF(1020, 37.5, 40, 50);
        // A locked axis keeps its whole range while the other one zooms.
        QTest::newRow("x locked") << box << true << QRectF(1000, 37.5, 100, 50);
        // A drag that comes back to where it began changes nothing.
        QTest::newRow("back home") << QList<QPoint> { QPoint(100, 50), QPoint(140, 90),
                                                      QPoint(100, 50) }
                                   << false << QRectF(1000, 0, 100, 100);
        // Zero width: both x edges at one coordinate; the plot shows nothing until a new view.
        QTest::newRow("zero width") << QList<QPoint> { QPoint(100, 50), QPoint(100, 250) }
                                    << false << QRectF(1020, 37.5, 0, 50);
    }

    void zoomRectangle()
    {
        QFETCH(QList<QPoint>, path);
        QFETCH(bool, lockX);
        QFETCH(QRectF, expected);
        m_plot->axisX()->setLocked(lockX);
        // The events are sent one by one instead of through drag(), because the selection must be
        // inspected between the last move and the release.
        send(QEvent::MouseButtonPress, path.first(), Qt::LeftButton, Qt::LeftButton);
        for (qsizetype i = 1; i < path.size(); ++i)
            send(QEvent::MouseMove, path.at(i), Qt::NoButton, Qt::LeftButton);
        // The selection is still active even when the pointer has come back to its starting point;
        // only the release decides whether the view changes.
        QVERIFY(m_plot->selecting());
        QCOMPARE(m_plot->pressPos(), path.first());
        QCOMPARE(m_plot->currentPos(), path.last());
        send(QEvent::MouseButtonRelease, path.last(), Qt::LeftButton, Qt::NoButton);
        QVERIFY(!m_plot->selecting());
        QCOMPARE(view(), expected);
        m_plot->setKeepMouseGrab(false);
    }

    // The factor multiplies the visible range. It is 1.1 * |delta| / 120 for a negative delta and
    // the inverse of that for a positive one, so 15 gives 1 / 0.1375. The result is limited to 0.1
    // to 10: a delta of 120000 would otherwise give 1 / 1100.
    void wheel_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<bool>("lockX");
        QTest::addColumn<bool>("lockY");
        QTest::addColumn<double>("factor"); // 0: ignored
        QTest::newRow("notch in") << 120 << QPoint(250, 200) << false << false << 1 / 1.1;
        QTest::newRow("notch out") << -120 << QPoint(250, 200) << false << false << 1.1;
        QTest::newRow("fine +15") << 15 << QPoint(250, 200) << false << false << 1 / 0.1375;
        QTest::newRow("huge in") << 120000 << QPoint(250, 200) << false << false << 0.1;
        QTest::newRow("huge out") << -120000 << QPoint(250, 200) << false << false << 10.0;
        QTest::newRow("y locked") << 120 << QPoint(100, 300) << false << true << 1 / 1.1;
        QTest::newRow("x locked") << -120 << QPoint(100, 300) << true << false << 1.1;
        // With both axes locked there is nothing to zoom, so the event is left unaccepted and no
        // signal is sent.
        QTest::newRow("both locked") << 120 << QPoint(250, 200) << true << true << 0.0;
        QTest::newRow("zero") << 0 << QPoint(250, 200) << false << false << 0.0;
        QTest::newRow("outside area") << 120 << QPoint(550, 200) << false << false << 0.0;
    }

    void wheel()
    {
        QFETCH(int, delta);
        QFETCH(QPoint, pos);
        QFETCH(bool, lockX);
        QFETCH(bool, lockY);
        QFETCH(double, factor);
        m_plot->axisX()->setLocked(lockX);
        m_plot->axisY()->setLocked(lockY);
        // The data point under the pointer is taken before the event, because the zoom changes the
        // conversion.
        const double cx = m_plot->invXProj(pos.x());
        const double cy = m_plot->invYProj(pos.y());
        QSignalSpy scrollingSpy(m_plot, &SamplePlot::scrolling);
        const bool accepted = wheel(pos, delta);
        QCOMPARE(accepted, factor != 0.0);
        QCOMPARE(scrollingSpy.count(), factor != 0.0 ? 1 : 0);
        // A factor of 1 makes the formulas below return the old limits, which serves both locked
        // axes and ignored events.
        const double fx = lockX || factor == 0.0 ? 1.0 : factor;
        const double fy = lockY || factor == 0.0 ? 1.0 : factor;
        // The point under the pointer stays where it is and the distances to the limits are
        // scaled. In "x locked" the pointer is at y 25, so with factor 1.1 the limits become 25 -
        // 25 * 1.1 = -2.5 and 25 + 75 * 1.1 = 107.5.
        QCOMPARE(m_plot->axisX()->min(), cx - (cx - 1000) * fx);
        QCOMPARE(m_plot->axisX()->max(), cx + (1100 - cx) * fx);
        QCOMPARE(m_plot->axisY()->min(), cy - (cy - 0) * fy);
        QCOMPARE(m_plot->axisY()->max(), cy + (100 - cy) * fy);
    }

    void pick_data()
    {
        QTest::addColumn<bool>("withSeries");
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<int>("series");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("distance");
        // The second series holds (1000 + 10 i, 80 for odd i, else 20): pixels (50 i, 80 or 320).
        QTest::newRow("on a sample") << true << QPointF(50, 80) << 1 << 1 << 0.0;
        // From (46, 83) to the sample at (50, 80) it is 4 and 3 pixels, a distance of 5.
        QTest::newRow("near") << true << QPointF(46, 83) << 1 << 1 << 5.0;
        // Index 2 lies at (100, 320), so the distance is the root of 30 * 30 + 4 * 4 = 916.
        // Distances are measured in pixels, not in data units.
        QTest::newRow("bracket") << true << QPointF(130, 316) << 1 << 2 << std::sqrt(916.0);
        // Equal distances to indexes 2 and 3: the first wins.
        QTest::newRow("tie") << true << QPointF(125, 200) << 1 << 2 << std::sqrt(15025.0);
        // When nothing is picked, both indexes are -1 and the distance stays at 1e100.
        QTest::newRow("outside area") << true << QPointF(520, 80) << -1 << -1 << 1e100;
        QTest::newRow("no series") << false << QPointF(50, 80) << -1 << -1 << 1e100;
    }

    void pick()
    {
        QFETCH(bool, withSeries);
        QFETCH(QPointF, pos);
        QFETCH(int, series);
        QFETCH(int, index);
        QFETCH(double, distance);
        SampleData empty;
        SampleData zigzag;
        for (int i = 0; i <= 10; ++i)
            zigzag.append(1000 + 10 * i, i % 2 ? 80 : 20);
        if (withSeries) {
            // The empty series can never be picked but still takes index 0, so the zigzag has
            // index 1.
            m_plot->appendSeries(&empty);
            m_plot->appendSeries(&zigzag);
        }
        // The pick has no parent, so the caller owns it and has to delete it.
        std::unique_ptr<SamplePlotPick> pick(m_plot->pick(pos));
        QVERIFY(pick->parent() == nullptr);
        QCOMPARE(pick->original(), pos);
        // The pointer position is converted to data units even when nothing is picked, also
        // outside the area: x 520 gives 1104.
        QCOMPARE(pick->transformed(), QPointF(1000 + pos.x() / 5, 100 - pos.y() / 4));
        QCOMPARE(pick->valid(), index != -1);
        QCOMPARE(pick->pickSampleDataIndex(), series);
        QCOMPARE(pick->pickDataIndex(), index);
        QCOMPARE(pick->pickDistance(), distance);
        if (index == -1) {
            QCOMPARE(pick->pickSampleData(), nullptr);
            QVERIFY(!pick->pickPositionInArea());
            return;
        }
        const QPointF sample(1000 + 10 * index, index % 2 ? 80 : 20);
        QCOMPARE(pick->pickData(), sample);
        QCOMPARE(pick->pickPosition(), QPointF(m_plot->xproj(sample.x()),
                                               m_plot->yproj(sample.y())));
        QVERIFY(pick->pickPositionInArea());
        QCOMPARE(pick->pickSampleData(), &zigzag);
        m_plot->clearSeries();
    }

    // The pick holds its series weakly: it must not dangle once the series is gone.
    void pickOutlivesSeries()
    {
        auto series = std::make_unique<SampleData>();
        series->append(1050, 50);
        series->append(1060, 60);
        m_plot->appendSeries(series.get());
        std::unique_ptr<SamplePlotPick> pick(m_plot->pick(QPointF(250, 200)));
        QCOMPARE(pick->pickSampleData(), series.get());
        // Only the pointer to the series is lost. The indexes and valid() were stored when the
        // pick was made and stay as they are.
        series.reset();
        QCOMPARE(pick->pickSampleData(), nullptr);
        QCOMPARE(pick->pickSampleDataIndex(), 0);
        QCOMPARE(pick->pickDataIndex(), 0);
        QVERIFY(pick->valid());
    }

    // Samples more than 1000 px away are not picked.
    void pickLimit()
    {
        SampleData series;
        series.append(1050, -300); // 1200 px below the bottom edge
        series.append(1060, -300);
        m_plot->appendSeries(&series);
        // Both samples lie at pixel y 400 + 300 * 4 = 1600, so even the nearer one is 1600 pixels
        // away from the pointer at y 0.
        std::unique_ptr<SamplePlotPick> pick(m_plot->pick(QPointF(250, 0)));
        QVERIFY(!pick->valid());
        QCOMPARE(pick->pickDistance(), 1e100);
        // The series is a local variable, so it is taken out of the shared plot before it goes out
        // of scope.
        m_plot->clearSeries();
    }
};

QTEST_MAIN(tst_PlotInteraction)
#include "tst_plot_interaction.moc"

/*
 * Exercises SamplePlot through its public interface, without showing a window or drawing a frame.
 * Each test builds a plot of its own, so no state passes from one test to the next and their order
 * does not matter. The pattern is to set properties, then read back values and count signals with
 * QSignalSpy. Tests that read render bounds or projections first set the area and the view and
 * then call updateLayout(). The expected fits are taken from the axis's own fitRange(), so those
 * tests check how the plot combines its parts rather than the fitting formula.
 */
#include "zel/sampleplot/sampledata.h"
#include "zel/sampleplot/sampleplot.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace zel;

class tst_SamplePlotModel : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        SamplePlot plot;
        QVERIFY(plot.flags() & QQuickItem::ItemHasContents);
        QCOMPARE(plot.acceptedMouseButtons(), Qt::AllButtons);
        QVERIFY(!plot.acceptTouchEvents());
        QCOMPARE(plot.primaryColor(), QColor(0, 0, 0, 40));
        QCOMPARE(plot.secondaryColor(), QColor(0, 0, 0, 20));
        QCOMPARE(plot.axisColor(), QColor(0, 0, 0, 200));
        QCOMPARE(plot.textColor(), QColor(0, 0, 0, 255));
        QCOMPARE(plot.backgroundColor(), QColor(Qt::white));
        QCOMPARE(plot.axisX()->type(), SamplePlotAxis::Time);
        QCOMPARE(plot.axisY()->type(), SamplePlotAxis::Linear);
        QCOMPARE(plot.axisX()->parent(), &plot);
        QCOMPARE(plot.renderBounds(), QRectF());
        // propertyOffset() is the index of the first property the class declares itself, after the
        // inherited ones. The check therefore pins the declaration order: a property placed before
        // series would fail here.
        QCOMPARE(plot.metaObject()->property(plot.metaObject()->propertyOffset()).name(),
                 "series");
    }

    void writesSignalOnlyOnChange()
    {
        SamplePlot plot;
        QSignalSpy area(&plot, &SamplePlot::areaChanged);
        QSignalSpy color(&plot, &SamplePlot::primaryColorChanged);
        QSignalSpy timeMin(&plot, &SamplePlot::timeMinChanged);
        QSignalSpy pad(&plot, &SamplePlot::timeMaxPadChanged);
        QSignalSpy padding(&plot, &SamplePlot::drawPaddingChanged);

        plot.setArea(QRectF(1, 2, 3, 4));
        // The height differs by only 1e-14, which counts as equal, so this second write must stay
        // silent.
        plot.setArea(QRectF(1, 2, 3, 4 + 1e-14));
        QCOMPARE(area.count(), 1);
        QCOMPARE(area.at(0).at(0).toRectF(), QRectF(1, 2, 3, 4));
        plot.setPrimaryColor(Qt::red);
        plot.setPrimaryColor(Qt::red);
        QCOMPARE(color.count(), 1);
        // Five writes, three changes: the first 5, then plus and minus infinity. The repeated 5
        // and the NaN in the middle emit nothing.
        for (double value : { 5.0, 5.0, qQNaN(), qInf(), -qInf() })
            plot.setTimeMin(value);
        // NaN is never stored; the infinities compare and are.
        QCOMPARE(timeMin.count(), 3);
        // The last value stored was minus infinity; a NaN must not displace it.
        plot.setTimeMin(qQNaN());
        QCOMPARE(plot.timeMin(), -qInf());
        plot.setTimeMaxPad(0.1);
        plot.setTimeMaxPad(qQNaN());
        QCOMPARE(pad.count(), 1);
        QCOMPARE(plot.timeMaxPad(), 0.1);
        plot.setDrawPadding(true);
        plot.setDrawPadding(true);
        QCOMPARE(padding.count(), 1);
    }

    void seriesListBookkeeping()
    {
        SamplePlot plot;
        auto a = std::make_unique<SampleData>();
        auto b = std::make_unique<SampleData>();
        // The plot does not own its series: the test destroys all of them itself, and the plot has
        // to drop the entries when that happens.
        SampleData *c = new SampleData;
        QSignalSpy changed(&plot, &SamplePlot::seriesChanged);

        // Twice listed: two entries, two connections.
        plot.appendSeries(a.get());
        plot.appendSeries(b.get());
        plot.appendSeries(a.get());
        plot.appendSeries(c);
        plot.appendSeries(nullptr);
        // Five calls but four signals, as the null pointer is neither stored nor announced.
        QCOMPARE(changed.count(), 4);

        // Removing one of a's entries leaves the other watched.
        plot.remove(0);
        // Three entries are left at this point, so 7 and -1 are both out of range and must change
        // nothing.
        plot.remove(7);
        plot.remove(-1);
        QCOMPARE(plot.seriesList(), (QList<SampleData *> { b.get(), a.get(), c }));
        changed.clear();
        a.reset();
        QCOMPARE(plot.seriesList(), (QList<SampleData *> { b.get(), c }));
        // One signal, not two: the connection that belonged to the removed entry went with it.
        QCOMPARE(changed.count(), 1);

        // Replaced entries are no longer watched; the new one is.
        auto d = std::make_unique<SampleData>();
        plot.replaceSeries(1, d.get());
        changed.clear();
        delete c;
        QCOMPARE(plot.seriesList(), (QList<SampleData *> { b.get(), d.get() }));
        // The entry for c was replaced by d before c was deleted, so its end must not reach the
        // plot.
        QCOMPARE(changed.count(), 0);

        // Twice listed and destroyed: both entries go, one signal per connection.
        plot.appendSeries(d.get());
        changed.clear();
        d.reset();
        QCOMPARE(plot.seriesList(), (QList<SampleData *> { b.get() }));
        QCOMPARE(changed.count(), 2);

        // clear on an empty list is silent; removeSampleData signals in any case.
        plot.clearSeries();
        changed.clear();
        plot.clearSeries();
        QCOMPARE(changed.count(), 0);
        plot.removeSampleData(b.get());
        // The list is already empty here, yet the call still signals, unlike clearSeries().
        QCOMPARE(changed.count(), 1);
        // Cleared entries are no longer watched.
        plot.appendSeries(b.get());
        plot.clearSeries();
        changed.clear();
        b.reset();
        QCOMPARE(changed.count(), 0);
    }

    void setSeriesFromQml()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import zel.sampleplot\n"
                          "SamplePlotTemplate {\n"
                          "  property SampleData a: SampleData {}\n"
                          "  property SampleData b: SampleData {}\n"
                          "  series: [a, null, b]\n"
                          "  function useList() { setSeries([b, 3, 'x', null, a, b]) }\n"
                          "}",
                          QUrl());
        // Declared after the engine and the component, so the object is destroyed before both of
        // them.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *plot = qobject_cast<SamplePlot *>(object.get());
        QVERIFY(plot);
        auto *a = object->property("a").value<SampleData *>();
        auto *b = object->property("b").value<SampleData *>();
        // The null appended from QML is ignored.
        QCOMPARE(plot->seriesList(), (QList<SampleData *> { a, b }));

        QSignalSpy changed(plot, &SamplePlot::seriesChanged);
        // Of the six elements passed, the number, the string and the null are skipped. The second
        // b stays, since duplicates are allowed, which leaves b, a, b.
        QMetaObject::invokeMethod(plot, "useList");
        QCOMPARE(plot->seriesList(), (QList<SampleData *> { b, a, b }));
        // Replacing the whole list counts as one change, however many entries it has.
        QCOMPARE(changed.count(), 1);
        plot->setSeries({});
        plot->setSeries({});
        // One signal from useList() and one from each setSeries({}). The second of these finds the
        // list empty already and signals all the same.
        QCOMPARE(changed.count(), 3);
    }

    void xAxisData()
    {
        SamplePlot plot;
        QSignalSpy changed(&plot, &SamplePlot::xAxisDataChanged);
        auto x = std::make_unique<SampleData>();
        auto y = std::make_unique<SampleData>();
        plot.setXAxisData(x.get());
        plot.setXAxisData(x.get());
        QCOMPARE(changed.count(), 1);
        plot.setXAxisData(y.get());
        // The old x-axis series is no longer watched.
        x.reset();
        QCOMPARE(plot.xAxisData(), y.get());
        QCOMPARE(changed.count(), 2);
        // Destroying the current x-axis series resets the pointer to null and signals, so no
        // dangling pointer is left behind.
        y.reset();
        QCOMPARE(plot.xAxisData(), nullptr);
        QCOMPARE(changed.count(), 3);
    }

    void dataBoundsAndFits()
    {
        SamplePlot plot;
        plot.setView(QRectF(0, -5, 10, 20));
        // No samples: empty bounds, zoomFit returns the current view.
        SampleData empty;
        plot.appendSeries(&empty);
        QCOMPARE(plot.dataBounds(), QRectF());
        QCOMPARE(plot.zoomFit(), QRectF(0, -5, 10, 20));

        // Declared after the plot, the series on the stack are destroyed first, while the plot
        // still exists to be told.
        SampleData a;
        a.append(10, 0);
        a.append(20, 100);
        SampleData b;
        b.append(5, 50);
        b.append(15, 1000);
        plot.appendSeries(&a);
        plot.appendSeries(&b);
        // The union of both series: times 5 to 20, values 0 to 1000. top() holds the smallest
        // value and bottom() the largest, the reverse of their places on screen.
        QCOMPARE(plot.dataBounds(), QRectF(QPointF(5, 0), QPointF(20, 1000)));

        plot.axisY()->setType(SamplePlotAxis::Logarithmic);
        // On a logarithmic axis the bounds are base-ten exponents: 1000 becomes 3. The smallest
        // value, 0, has no logarithm and comes out as -2. The time extent is unaffected.
        QCOMPARE(plot.dataBounds(), QRectF(QPointF(5, -2.0), QPointF(20, 3.0)));
        plot.axisY()->setType(SamplePlotAxis::Linear);

        // XY mode: the horizontal extent is the x-axis series' value range.
        SampleData x;
        x.append(0, -3);
        x.append(1, 7);
        plot.setXAxisData(&x);
        QCOMPARE(plot.dataBounds(), QRectF(QPointF(-3, 0), QPointF(7, 1000)));

        // zoomFit: both axes as fitRange gives them, axes untouched.
        const QRectF bounds = plot.dataBounds();
        // The last argument is the share of the present range that is kept, so 0 gives the
        // complete fit in one step.
        const auto [y0, y1] = plot.axisY()->fitRange(bounds.top(), bounds.bottom(), 0.0);
        const auto [x0, x1] = plot.axisX()->fitRange(bounds.left(), bounds.right(), 0.0);
        QCOMPARE(plot.zoomFit(), QRectF(QPointF(x0, y0), QPointF(x1, y1)));
        // zoomFit() only computes a rectangle; the axis still has the minimum set by setView() at
        // the start.
        QCOMPARE(plot.axisX()->min(), 0.0);

        // Smooth fit aims at the render bounds; x only in XY mode.
        plot.setXAxisData(nullptr);
        plot.setArea(QRectF(0, 0, 100, 100));
        plot.setTimeMin(0);
        plot.setTimeMax(30);
        plot.setView(QRectF(0, 0, 30, 1000));
        // The render bounds are empty on a new plot, so the layout has to run before they are read
        // below.
        plot.updateLayout();
        QCOMPARE(plot.zoomFitSmooth(0.0).left(), 0.0);
        QCOMPARE(plot.zoomFitSmooth(0.0).right(), 30.0);
        const QRectF rb = plot.renderBounds();
        // exp(-10/60) is about 0.85, the share kept after a step of 1/60 second. The calls below
        // without an argument must match it, which pins the default step.
        const auto [s0, s1] = plot.axisY()->fitRange(rb.top(), rb.bottom(), std::exp(-10.0 / 60.0));
        QCOMPARE(plot.zoomFitSmooth().top(), s0);
        QCOMPARE(plot.zoomFitSmooth().bottom(), s1);
    }

    // The smooth fit moves a share of the way on; within an eighth of a pixel of the fit it
    // takes the fit itself, so that a settled axis stops moving.
    void smoothFitArrives_data()
    {
        QTest::addColumn<double>("offsetPixels");
        QTest::addColumn<bool>("arrives");
        QTest::newRow("ten pixels away") << 10.0 << false;
        // This row and the next bracket the limit of 0.125 pixel from both sides.
        QTest::newRow("a quarter pixel away") << 0.25 << false;
        QTest::newRow("a tenth of a pixel away") << 0.1 << true;
        QTest::newRow("a hundredth of a pixel away") << 0.01 << true;
        QTest::newRow("on the fit") << 0.0 << true;
    }

    void smoothFitArrives()
    {
        QFETCH(double, offsetPixels);
        QFETCH(bool, arrives);
        SamplePlot plot;
        SampleData data;
        for (int t = 0; t <= 30; ++t)
            data.append(t, 10.0 * std::sin(t * 0.3));
        plot.appendSeries(&data);
        plot.setArea(QRectF(0, 0, 200, 100));
        plot.setTimeMin(0);
        plot.setTimeMax(30);
        plot.setView(QRectF(0, -20, 30, 40));
        plot.updateLayout();
        const QRectF rb = plot.renderBounds();
        const auto [y0, y1] = plot.axisY()->fitRange(rb.top(), rb.bottom(), 0.0);
        // Both ends the same number of pixels off the fit, the axis's scale that of the fit.
        const double unitsPerPixel = (y1 - y0) / 100.0;
        // The area is 100 pixels high, so if the fit spanned 40 units, a pixel would be 0.4 units
        // and the ten-pixel row would be off by 4.
        const double off = offsetPixels * unitsPerPixel;
        plot.setView(QRectF(QPointF(0, y0 - off), QPointF(30, y1 + off)));
        plot.updateLayout();
        // Moving the view vertically must not change the render bounds, or y0 and y1 would no
        // longer be the target of the fit.
        QCOMPARE(plot.renderBounds(), rb);

        const QRectF next = plot.zoomFitSmooth(1.0 / 60.0);
        // Asked only after the view was moved, because a partial step starts from the axis's
        // present range.
        const auto [s0, s1] = plot.axisY()->fitRange(rb.top(), rb.bottom(),
                                                     std::exp(-10.0 / 60.0));
        if (arrives) {
            QCOMPARE(next.top(), y0);
            QCOMPARE(next.bottom(), y1);
        } else {
            QCOMPARE(next.top(), s0);
            QCOMPARE(next.bottom(), s1);
            // Makes sure the partial step can be told apart from the fit; otherwise the two
            // comparisons above would prove little.
            QVERIFY(next.bottom() != y1);
        }
        // No time passed: the view stays where it is, however near the fit.
        QCOMPARE(plot.zoomFitSmooth(0.0).top(), plot.axisY()->min());
    }

    void setViewIgnoresNonFiniteEdges()
    {
        SamplePlot plot;
        plot.setView(QRectF(QPointF(1, 2), QPointF(3, 4)));
        // A NaN x makes both left and right NaN, and the infinite height makes bottom infinite.
        // Only top, 0, is finite, so only the y minimum changes, from 2 to 0, and the other edges
        // keep their values.
        plot.setView(QRectF(qQNaN(), 0, 5, qInf()));
        QCOMPARE(plot.axisX()->min(), 1.0);
        QCOMPARE(plot.axisY()->min(), 0.0);
        QCOMPARE(plot.axisY()->max(), 4.0);
    }

    void projectionsRoundTrip()
    {
        SamplePlot plot;
        // The area covers x from 50 to 750 and y from 20 to 460 in pixels; the view below maps 0
        // to 100 onto each.
        plot.setArea(QRectF(50, 20, 700, 440));
        plot.axisX()->setType(SamplePlotAxis::Linear);
        plot.setView(QRectF(0, 0, 100, 100));
        plot.updateLayout();
        QCOMPARE(plot.xproj(0), 50.0);
        QCOMPARE(plot.xproj(100), 750.0);
        // Pixel y grows downwards, so value 0 lies at the bottom edge, 20 + 440 = 460, and value
        // 100 at the top edge.
        QCOMPARE(plot.yproj(0), 460.0);
        QCOMPARE(plot.yproj(100), 20.0);
        // Pixels 400 and 240 are the middles of the two extents, so both map back to 50.
        QCOMPARE(plot.invXProj(400), 50.0);
        QCOMPARE(plot.invYProj(240), 50.0);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_SamplePlotModel)
#include "tst_sampleplot_model.moc"

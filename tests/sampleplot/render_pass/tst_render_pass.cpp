/*
 * Renders small plots of known geometry and checks what comes out: recorded draw calls,
 * scene-graph nodes, image pixels or a saved file. Tests start from setUp(), most then fill and
 * attach a series, and the expected positions come from xproj() and yproj() or from the fixed
 * pixel scale. The scene-graph tests call updatePaintNode() directly without a window, so they
 * hold the returned root themselves and delete it at the end. Repaint tests hand that root back in
 * and compare it with its earlier state and with the output of a newly made plot.
 */
#include "../../support/savedfilemessage.h"
#include "../recordingengine.h"

#include "zel/sampleplot/sampleannotation.h"
#include "zel/sampleplot/sampledata.h"
#include "zel/sampleplot/sampleplot.h"
#include "zel/sampleplot/sgpaintengine.h"

#include <QImage>
#include <QPainter>
#include <QSGGeometryNode>
#include <QSGTransformNode>
#include <QTemporaryDir>
#include <QtTest>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <typeinfo>
#include <utility>

using namespace zel;

namespace {

// A series with a colour of its own, so that a recorded line, a legend entry or a pixel can be
// traced back to it. Interpolation is set to linear in the constructor; a test that needs steps
// changes it afterwards.
class ColoredSeries : public SampleData
{
public:
    explicit ColoredSeries(QColor color, QString label = QString())
        : m_color(color)
        , m_label(std::move(label))
    {
        setInterpolation(Linear);
    }
    LineStyle lineStyle() const override
    {
        // Starts from the base style so that only colour and width differ from what a plain series
        // would use.
        LineStyle style = SampleData::lineStyle();
        style.color = m_color;
        style.lineWidth = 3.0f;
        return style;
    }
    QString label() const override { return m_label; }

private:
    QColor m_color;
    QString m_label;
};

// Exposes the scene-graph entry point.
class TestPlot : public SamplePlot
{
public:
    using SamplePlot::updatePaintNode;
};

// A plot whose area is 1000 × 100 px at (0, 0) showing x 0..10 and y 0..1.
void setUp(SamplePlot &plot, double x0 = 0, double x1 = 10)
{
    plot.setSize(QSizeF(1000, 100));
    plot.setArea(QRectF(0, 0, 1000, 100));
    plot.axisX()->setType(SamplePlotAxis::Linear);
    // Hidden axes keep their own lines and labels out of the recording, so tests can count lines
    // and index texts from 0.
    plot.axisX()->setVisible(false);
    plot.axisY()->setVisible(false);
    plot.setView(QRectF(x0, 0, x1 - x0, 1));
    // The time window is set to the same span as the view. With the defaults, 10 units over 1000
    // px make one x unit 100 px wide, so a sample at 10 lands on pixel 1000.
    plot.setTimeMin(x0);
    plot.setTimeMax(x1);
}

// Leaves out what came through drawLines(), as annotation lines do, so the size of the result is
// the number of series runs drawn.
QList<RecordingEngine::Lines> polylines(const RecordingEngine &engine)
{
    QList<RecordingEngine::Lines> result;
    for (const RecordingEngine::Lines &lines : engine.lines) {
        if (lines.polyline)
            result.append(lines);
    }
    return result;
}

// The geometry of the first node of `type` below `root`, and the x translation above it.
std::pair<const QSGGeometry *, float> findGeometry(QSGNode *root, const char *type)
{
    // Depth first, in child order; root itself is not tested. The search stops at the first match,
    // so with several nodes of a type only the first is seen.
    for (QSGNode *child = root->firstChild(); child; child = child->nextSibling()) {
        // The text of typeid names depends on the compiler and may carry extra characters, hence a
        // substring test instead of equality.
        if (QByteArray(typeid(*child).name()).contains(type))
            return { static_cast<QSGGeometryNode *>(child)->geometry(), 0.0f };
        auto [geometry, offset] = findGeometry(child, type);
        if (geometry) {
            // Each transform passed on the way back up adds its x translation, held in row 0,
            // column 3. Two nested transforms of 5 and -50 px would give -45. A transform on root
            // is not counted.
            if (child->type() == QSGNode::TransformNodeType)
                offset += static_cast<QSGTransformNode *>(child)->matrix()(0, 3);
            return { geometry, offset };
        }
    }
    return { nullptr, 0.0f };
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table first, and its
// namesake then runs once per row, reading the columns with QFETCH.
class tst_RenderPass : public QObject
{
    Q_OBJECT

private slots:
    void reducesSamplesToPixelColumns()
    {
        // 100,001 samples 0.1 ms apart over 10 s on 1000 px: dxMax = 10 ms.
        SamplePlot plot;
        setUp(plot);
        plot.setRenderStats(true);
        ColoredSeries series(Qt::red);
        std::vector<qreal> t(100001);
        std::vector<qreal> v(t.size(), 0.5);
        // The last index, 100000, gives t = 10, exactly the right edge of the view; that is why
        // there is one sample more than 100,000.
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = double(i) * 1e-4;
        series.replace(t, v);
        plot.appendSeries(&series);

        RecordingEngine engine;
        plot.render(&engine);
        const auto lines = polylines(engine);
        QCOMPARE(lines.size(), 1);
        // A flat line keeps the first and the last sample of each pixel column.
        const qsizetype n = qsizetype(lines[0].points.size());
        // 1000 columns with two samples each make about 2000 points; the margin of 100 either way
        // leaves room for how samples fall on column borders.
        QVERIFY2(n > 1900 && n < 2100, qPrintable(QString::number(n)));
        // The first and the last sample are points of their own, at the edges.
        QCOMPARE(lines[0].points.front().x, 0.0f);
        QCOMPARE(lines[0].points.back().x, 1000.0f);
        // The percentage is an integer division: 2000 * 100 / 100001 is 1, printed as " 1" because
        // of the width of two.
        QCOMPARE(engine.texts.at(0).text,
                 QString::asprintf("Series: 0 Rendered: %2d%% Samples: %d", int(n * 100 / 100001),
                                   int(n)));
        QCOMPARE(engine.texts.at(0).y, 20.0f);
        // The statistics of the engine and of the timer follow.
        QVERIFY(engine.textList().size() == 3);

        // A noisy series whose every sample jumps across pixels keeps at most four samples a
        // column: first, lowest, highest, last.
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = (i % 2) ? 0.9 : 0.1;
        series.clear();
        series.replace(t, v);
        RecordingEngine noisy;
        plot.render(&noisy);
        const qsizetype m = qsizetype(polylines(noisy).at(0).points.size());
        // With only two values, a column's first or last sample can also be its lowest or highest,
        // which leaves fewer than four points. The range therefore runs from roughly three points
        // in each of 1000 columns up to 4 * 1001 = 4004.
        QVERIFY2(m > 2900 && m <= 4004, qPrintable(QString::number(m)));
        QCOMPARE(noisy.texts.at(0).text,
                 QString::asprintf("Series: 0 Rendered: %2d%% Samples: %d", int(m * 100 / 100001),
                                   int(m)));
    }

    void gapsBreakRuns()
    {
        SamplePlot plot;
        setUp(plot);
        ColoredSeries series(Qt::red);
        series.append(1, 0.5);
        series.append(2, 0.5);
        // NaN here and infinity at 5 both end a run, which splits the six samples into the runs
        // 1-2, 4 and 6.
        series.append(3, qQNaN());
        series.append(4, 0.5);
        series.append(5, qInf());
        series.append(6, 0.25);
        plot.appendSeries(&series);
        RecordingEngine engine;
        plot.render(&engine);
        // 1-2 is a line; 4 and 6 are one-point runs and draw nothing.
        const auto lines = polylines(engine);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].points.size(), size_t(2));
        // ... but still extend the render bounds.
        QCOMPARE(plot.renderBounds(), QRectF(QPointF(1, 0.25), QPointF(6, 0.5)));
    }

    void zeroOrderHoldStepsAndDashOffset()
    {
        SamplePlot plot;
        // A view wider than the data puts x = 0 at pixel 250 (5 units of 50 px), so the dash
        // offset checked below cannot pass by being a plain 0.
        setUp(plot, -5, 15);
        ColoredSeries series(Qt::red);
        series.setInterpolation(SampleData::ZeroOrderHold);
        series.append(0, 0.25);
        series.append(10, 0.75);
        plot.appendSeries(&series);
        RecordingEngine engine;
        plot.render(&engine);
        const auto lines = polylines(engine);
        QCOMPARE(lines.size(), 1);
        const float p0 = float(plot.xproj(0));
        const float p10 = float(plot.xproj(10));
        const float q1 = float(plot.yproj(0.25));
        const float q2 = float(plot.yproj(0.75));
        const std::vector<PlotPoint> &points = lines[0].points;
        // Two samples give three points: the value 0.25 is held until x = 10, then the line rises
        // vertically to 0.75 at the same x.
        QCOMPARE(points.size(), size_t(3));
        QCOMPARE(points[0].x, p0);
        QCOMPARE(points[0].y, q1);
        QCOMPARE(points[1].x, p10);
        QCOMPARE(points[1].y, q1);
        QCOMPARE(points[2].x, p10);
        QCOMPARE(points[2].y, q2);
        // Dashes are anchored at the run's first pixel; the style is marked valid.
        QCOMPARE(lines[0].style.dashOffset, p0);
        QVERIFY(lines[0].style.valid);
        QCOMPARE(lines[0].style.color, QColor(Qt::red));
    }

    void annotationsPaintInCreationOrder()
    {
        SamplePlot plot;
        setUp(plot);
        ColoredSeries series(Qt::red);
        series.append(0, 0.5);
        series.append(10, 0.5);
        const LineStyle style { Qt::black, 2.0f, 0.0f, false, true };
        auto first = std::make_unique<SampleAnnotationLine>(2, 3, 0, style, QPointF(0, 0.1),
                                                            QPointF(0, 0.1));
        auto second = std::make_unique<SampleAnnotationLine>(4, 5, 2, style, QPointF(0, 0.2),
                                                             QPointF(0, 0.2));
        // Its second offset puts one end at y = 12, far above the view's top of 1. It must still
        // be drawn, and it alone accounts for the bounds checked at the end.
        auto third = std::make_unique<SampleAnnotationLine>(1, 9, 0, style, QPointF(0, 0.3),
                                                            QPointF(0, 12.0));
        // Only for XY plots: not painted in time mode.
        auto xyOnly = std::make_unique<SampleAnnotationLine>(1, 2, 1, style, QPointF(0, 0.4),
                                                             QPointF(0, 0.4));
        // Spans 20 to 30, wholly past the window's end at 10, so it must not appear among the
        // drawn lines.
        auto outside = std::make_unique<SampleAnnotationLine>(20, 30, 0, style, QPointF(0, 0.5),
                                                              QPointF(0, 0.5));
        SampleAnnotationSet *set = series.annotations();
        // The order of adding differs on purpose from the order of creation. Sorting by start
        // would put the third one first, since it starts at 1, and so would the order of adding;
        // only creation order gives 0.1, 0.2, 0.3.
        set->add(std::move(third));
        set->add(std::move(outside));
        set->add(std::move(second));
        set->add(std::move(xyOnly));
        set->add(std::move(first));
        plot.appendSeries(&series);

        RecordingEngine engine;
        plot.render(&engine);
        QList<float> ys;
        // Skips the series' own polyline. The distinct y offsets identify the annotations, so the
        // first point of each is enough.
        for (const RecordingEngine::Lines &lines : engine.lines) {
            if (!lines.polyline)
                ys.append(lines.points.at(0).y);
        }
        QCOMPARE(ys, (QList<float> { float(plot.yproj(0.1)), float(plot.yproj(0.2)),
                                     float(plot.yproj(0.3)) }));
        // The annotation that reaches 12 widens the render bounds.
        QCOMPARE(plot.renderBounds().bottom(), 12.0);
    }

    void xyModeWithTooShortAxisSeries()
    {
        SamplePlot plot;
        setUp(plot);
        ColoredSeries series(Qt::red);
        series.append(1, 0.5);
        series.append(2, 0.6);
        ColoredSeries x(Qt::blue);
        // A single x sample, at time 1 with the value 3, is too few to place the series, so
        // nothing may be drawn.
        x.append(1, 3);
        plot.appendSeries(&series);
        plot.setXAxisData(&x);
        RecordingEngine engine;
        plot.render(&engine);
        QVERIFY(polylines(engine).isEmpty());

        // With two samples the positions come from the x-axis series' values.
        x.append(2, 5);
        // A new recorder, because the lists of the old one would only grow.
        RecordingEngine two;
        plot.render(&two);
        const auto lines = polylines(two);
        QCOMPARE(lines.size(), 1);
        // Samples pair up by time: the sample at time 1 is drawn at x = 3 and the one at time 2 at
        // x = 5.
        QCOMPARE(lines[0].points.front().x, float(plot.xproj(3)));
        QCOMPARE(lines[0].points.back().x, float(plot.xproj(5)));
        // The x-axis labels take the x-axis series' colour.
        QCOMPARE(plot.renderBounds(), QRectF(QPointF(3, 0.5), QPointF(5, 0.6)));
    }

    void renderStatsPerSeries()
    {
        SamplePlot plot;
        setUp(plot);
        // An area away from the origin shows that the text position is counted from the area's
        // corner and not from the item's.
        plot.setArea(QRectF(10, 5, 900, 90));
        plot.setRenderStats(true);
        ColoredSeries a(Qt::red), b(Qt::green), c(Qt::blue);
        SampleData empty;
        for (ColoredSeries *s : { &a, &b, &c }) {
            s->append(1, 0.5);
            s->append(2, 0.25);
        }
        plot.setSeriesList({ &a, &b, &empty, &c });
        RecordingEngine engine;
        plot.render(&engine);
        // The empty series writes no text but keeps its number and its row. The last series is
        // thus the third text, reads "Series: 3" and sits at y = 5 + 20 + 3 * 20 = 85.
        const RecordingEngine::Text &third = engine.texts.at(2);
        QCOMPARE(third.text, QStringLiteral("Series: 3 Rendered: 100% Samples: 2"));
        QCOMPARE(third.x, 10.0f);
        QCOMPARE(third.y, 5.0f + 20.0f + 60.0f);
        QCOMPARE(third.flags, Qt::AlignLeft | Qt::AlignTop);
    }

    void renderBoundsOfAnEmptyPass()
    {
        SamplePlot plot;
        setUp(plot);
        QSignalSpy changed(&plot, &SamplePlot::renderBoundsChanged);
        plot.updateLayout();
        QCOMPARE(changed.count(), 1);
        // With no samples the bounds stay inverted: the minimum edges remain at the largest
        // double, and a width such as -DBL_MAX - DBL_MAX overflows to minus infinity. Code that
        // reads the bounds has to expect this.
        QCOMPARE(plot.renderBounds().left(), DBL_MAX);
        QCOMPARE(plot.renderBounds().top(), DBL_MAX);
        QCOMPARE(plot.renderBounds().width(), -qInf());
        // A second pass over the same empty plot yields equal bounds and must not signal again.
        plot.updateLayout();
        QCOMPARE(changed.count(), 1);
    }

    void paddingFrame()
    {
        SamplePlot plot;
        setUp(plot);
        plot.setDrawPadding(true);
        RecordingEngine engine;
        plot.render(&engine);
        QCOMPARE(engine.lines.size(), 1);
        // Eight points are four sides with two ends each.
        QCOMPARE(engine.lines[0].points.size(), size_t(8));
        QCOMPARE(engine.lines[0].style.color, plot.primaryColor());
        // Zero means that each save or clip pushed during the pass was matched by a restore.
        QCOMPARE(engine.saves, 0);
    }

    void updatePaintNodeKeepsLastFrame_data()
    {
        QTest::addColumn<QRectF>("view");
        QTest::addColumn<QRectF>("area");
        // Each row spoils one dimension of either the view or the area and leaves the other
        // rectangle usable, so a failure points to one condition.
        QTest::newRow("zero x range") << QRectF(0, 0, 0, 1) << QRectF(0, 0, 100, 100);
        QTest::newRow("negative y range") << QRectF(0, 1, 10, -1) << QRectF(0, 0, 100, 100);
        QTest::newRow("zero area width") << QRectF(0, 0, 10, 1) << QRectF(0, 0, 0, 100);
        QTest::newRow("negative area height") << QRectF(0, 0, 10, 1) << QRectF(0, 0, 100, -5);
    }

    void updatePaintNodeKeepsLastFrame()
    {
        QFETCH(QRectF, view);
        QFETCH(QRectF, area);
        TestPlot plot;
        setUp(plot);
        ColoredSeries series(Qt::red);
        series.append(1, 0.5);
        series.append(2, 0.5);
        plot.appendSeries(&series);

        // A windowless scene-graph engine draws everything but text.
        QSGNode *node = plot.updatePaintNode(nullptr, nullptr);
        // This checked cast is what permits the plain static casts further down.
        QVERIFY(dynamic_cast<SgPaintEngine *>(node));
        const QString tree = static_cast<SgPaintEngine *>(node)->statistics();
        QVERIFY(tree.contains("SgPolyline"));

        plot.setView(view);
        plot.setArea(area);
        // With an unusable view or area the old root comes back with its contents untouched; with
        // no old root, as in the second call, there is nothing to keep and the result is null.
        QCOMPARE(plot.updatePaintNode(node, nullptr), node);
        QCOMPARE(static_cast<SgPaintEngine *>(node)->statistics(), tree);
        QCOMPARE(plot.updatePaintNode(nullptr, nullptr), nullptr);
        delete node;
    }

    // The repaint that the live loop asks for on every frame: from unchanged inputs it builds
    // nothing and leaves every node as it stands; from a changed input it draws again, reusing
    // the nodes in place and building only what changed.
    void repaintBuildsOnlyWhatChanged_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("drawn");
        // Whether the line's vertices change. It is not looked at for 0 samples, since there is no
        // line to compare then.
        QTest::addColumn<bool>("seriesBuilt");
        // 50 samples over 900 px lie 18 px apart, so columns hold one at most; a million put over
        // 1000 in each column and must be reduced.
        for (int samples : { 0, 50, 1000000 }) {
            const QByteArray n = QByteArray::number(samples);
            QTest::newRow(n + " samples, nothing") << samples << "nothing" << false << false;
            QTest::newRow(n + " samples, sample added") << samples << "sample" << true << true;
            // A line of samples a column apart moves; a dense one is drawn again.
            QTest::newRow(n + " samples, window moved")
                    << samples << "window" << true << (samples > 1000);
            QTest::newRow(n + " samples, resized while moving")
                    << samples << "resize" << true << true;
            // This changes the plot's primary colour, not the series' colour, so a new pass runs
            // but the line's vertices stay as they are.
            QTest::newRow(n + " samples, colour") << samples << "colour" << true << false;
        }
    }

    void repaintBuildsOnlyWhatChanged()
    {
        QFETCH(int, samples);
        QFETCH(QString, change);
        QFETCH(bool, drawn);
        QFETCH(bool, seriesBuilt);
        TestPlot plot;
        setUp(plot);
        // Sample times stay below 9, which leaves room to append one at 9.5 later, in order and
        // inside the window.
        ColoredSeries series(Qt::red);
        // Two loops of a sine over the window, or a million samples in it.
        for (int i = 0; i < samples; ++i)
            series.append(9.0 * i / std::max(samples, 1), 0.5 + 0.4 * std::sin(i * 12.0 / std::max(samples, 1)));
        plot.appendSeries(&series);

        auto *engine = static_cast<SgPaintEngine *>(plot.updatePaintNode(nullptr, nullptr));
        QVERIFY(engine);
        const int built = engine->pool().allocCount();
        const QString tree = engine->statistics();
        const auto geometryOf = [](QSGNode *root, const char *type) {
            return findGeometry(root, type).first;
        };
        const QSGGeometry *line = geometryOf(engine, "SgPolyline");
        QCOMPARE(line != nullptr, samples > 0);
        // The address tells later whether the storage was replaced. The contents need a deep copy
        // beside it, because a repaint may write new vertices into the same memory.
        const void *vertices = line ? line->vertexData() : nullptr;
        const QByteArray before = line ? QByteArray(static_cast<const char *>(line->vertexData()),
                                                    line->vertexCount() * line->sizeOfVertex())
                                       : QByteArray();
        const QRectF bounds = plot.renderBounds();
        // Equal also where a plot that drew nothing has infinite sizes.
        const auto same = [](const QRectF &a, const QRectF &b) {
            // Minus infinity equals itself under ==, while a comparison by difference would get
            // NaN and fail.
            return a.left() == b.left() && a.top() == b.top() && a.width() == b.width()
                    && a.height() == b.height();
        };

        if (change == "sample") {
            series.append(9.5, 0.9);
        } else if (change == "window") {
            // Half a unit at an unchanged 100 px per unit is a pure shift of 50 px, so a sparse
            // line can be moved by its transform alone.
            plot.setView(QRectF(0.5, 0, 10, 1));
            plot.setTimeMin(0.5);
            plot.setTimeMax(10.5);
        } else if (change == "resize") {
            plot.setView(QRectF(0.5, 0, 10, 1));
            plot.setTimeMin(0.5);
            plot.setTimeMax(10.5);
            // The narrower area changes the scale from 100 to 60 px per unit. No translation can
            // make up for that, so the vertices must be made again.
            plot.setSize(QSizeF(600, 80));
            plot.setArea(QRectF(0, 0, 600, 80));
        } else if (change == "colour") {
            plot.setPrimaryColor(Qt::blue);
        }
        QCOMPARE(plot.updatePaintNode(engine, nullptr), engine);

        if (!drawn) {
            // Not drawn again: the counts are still those of the first frame.
            QCOMPARE(engine->pool().allocCount(), built);
            // The first frame had no earlier nodes to reuse, so its reuse count was 0.
            QCOMPARE(engine->pool().reuseCount(), 0);
            QVERIFY(same(plot.renderBounds(), bounds));
        } else {
            // The count covers the latest frame only: 0 means the pass made do with the nodes it
            // already had. This holds too when the first sample is added to an empty series, as a
            // single point draws nothing.
            QCOMPARE(engine->pool().allocCount(), 0);
        }
        // section('\n', 2) drops the first two lines of the statistics and compares the rest.
        QCOMPARE(engine->statistics().section('\n', 2), tree.section('\n', 2));
        if (line) {
            const QSGGeometry *now = geometryOf(engine, "SgPolyline");
            const QByteArray after(static_cast<const char *>(now->vertexData()),
                                   now->vertexCount() * now->sizeOfVertex());
            QCOMPARE(after != before, seriesBuilt);
            // An unchanged line must keep its storage as well; equal contents at a new address
            // would mean it had been built again.
            if (!seriesBuilt)
                QCOMPARE(now->vertexData(), vertices);
        }
        // The frame drawn is the frame a plot made afresh draws.
        TestPlot fresh;
        // Size, area, window and colour are read back from the changed plot, so this copy follows
        // whichever change the row made. Both plots draw the same series object.
        fresh.setSize(plot.size());
        fresh.setArea(plot.area());
        fresh.axisX()->setType(SamplePlotAxis::Linear);
        fresh.axisX()->setVisible(false);
        fresh.axisY()->setVisible(false);
        fresh.setView(QRectF(plot.axisX()->min(), 0, plot.axisX()->range(), 1));
        fresh.setTimeMin(plot.timeMin());
        fresh.setTimeMax(plot.timeMax());
        fresh.setPrimaryColor(plot.primaryColor());
        fresh.appendSeries(&series);
        auto *other = static_cast<SgPaintEngine *>(fresh.updatePaintNode(nullptr, nullptr));
        QCOMPARE(engine->statistics().section('\n', 2), other->statistics().section('\n', 2));
        // The same line on screen: the same vertices where they stand after their translation.
        // A line that moved keeps the samples that left the window (clipped away): beyond the
        // new line's start cap it has the new line's vertices.
        const auto [a, offsetA] = findGeometry(engine, "SgPolyline");
        const auto [b, offsetB] = findGeometry(other, "SgPolyline");
        QCOMPARE(a != nullptr, b != nullptr);
        if (a) {
            const int extra = a->vertexCount() - b->vertexCount();
            QVERIFY(extra >= 0);
            // Surplus vertices are expected solely for a sparse line that was shifted. With 50
            // samples 0.18 apart, those at 0, 0.18 and 0.36 fall left of the new start at 0.5.
            QCOMPARE(extra > 0, change == "window" && samples > 0 && samples < 1000);
            QCOMPARE(a->sizeOfVertex(), b->sizeOfVertex());
            // The surplus sits at the front, so the two lines are aligned at their ends: with a
            // surplus of 6, vertex 2 of the new line is compared with vertex 8 of the old. The
            // first two vertices are the start cap, which differs when the lines begin at
            // different samples.
            for (int i = extra > 0 ? 2 : 0; i < b->vertexCount(); ++i) {
                // The position is taken from the first two floats of each vertex; the stride skips
                // whatever follows them.
                const auto *pa = reinterpret_cast<const float *>(
                        static_cast<const char *>(a->vertexData())
                        + (i + extra) * a->sizeOfVertex());
                const auto *pb = reinterpret_cast<const float *>(
                        static_cast<const char *>(b->vertexData()) + i * b->sizeOfVertex());
                // The x values are sums with a translation and so carry float rounding, hence the
                // tolerance. The shift is horizontal, so y has to match exactly.
                QVERIFY2(std::abs(pa[0] + offsetA - pb[0] - offsetB) < 1e-3f
                                 && pa[1] == pb[1],
                         qPrintable(QString::number(i)));
            }
        }
        QVERIFY(same(plot.renderBounds(), fresh.renderBounds()));
        delete other;
        delete engine;
    }

    void renderToImageWithLegend()
    {
        SamplePlot plot;
        setUp(plot);
        plot.setSize(QSizeF(200, 120));
        // The area takes the lower half of the image, which keeps the legend in the upper 60 px
        // clear of it.
        plot.setArea(QRectF(0, 60, 200, 60));
        ColoredSeries a(QColor(255, 0, 0), "a");
        ColoredSeries b(QColor(0, 0, 255), "b");
        ColoredSeries x(QColor(0, 128, 0), "x axis");
        a.append(0, 0.5);
        plot.setSeriesList({ &a, &b });
        plot.setXAxisData(&x);

        QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        plot.renderToImage(&painter);
        // Painting has to be finished before the pixels are read.
        painter.end();
        // One legend line per series, 25 px apart, series without samples included.
        QCOMPARE(image.pixelColor(15, 15), QColor(255, 0, 0));
        QCOMPARE(image.pixelColor(15, 40), QColor(0, 0, 255));
        // Row 28 lies between the two legend lines and must have stayed white.
        QCOMPARE(image.pixelColor(15, 28), QColor(Qt::white));
        // The x-axis label, centred above the area's bottom, in the x series' colour.
        bool green = false;
        // Searches around the centre, x = 100, for any clearly green pixel. The limits allow for
        // smoothed glyph edges, while white and red fail on the red channel and blue fails on the
        // green one.
        for (int y = 80; y < 96 && !green; ++y) {
            for (int px = 80; px < 120; ++px)
                green |= image.pixelColor(px, y).green() > 60 && image.pixelColor(px, y).red() < 60;
        }
        QVERIFY(green);
    }

    void saveImageToFile()
    {
        QTemporaryDir dir;
        SamplePlot plot;
        setUp(plot);
        // Fractional sizes are cut off, not rounded: 120.7 becomes 120, where rounding would give
        // 121.
        plot.setSize(QSizeF(120.7, 80.2));
        ColoredSeries a(Qt::red, "a");
        plot.appendSeries(&a);

        const QString png = dir.filePath("plot.png");
        ztest::SavedFileMessages messages;
        // The expected message has to be announced before the call that logs it, and the test
        // fails if it never comes.
        QTest::ignoreMessage(QtInfoMsg, qPrintable("[sampleplot] Image saved to " + png));
        plot.saveImageToFile(png);
        const QImage saved(png);
        QCOMPARE(saved.size(), QSize(120, 80));
        // The image is named with the way to its folder; the failures below name no file.
        const zel::DebugLogRow *row = nullptr;
        // Retries with the event loop running until the row is there. The assignment inside the
        // condition leaves row set for the checks that follow.
        QTRY_VERIFY((row = ztest::SavedFileMessages::newest()) && row->path == png);
        ztest::SavedFileMessages::openFolderOf(*row);
        QTRY_COMPARE(messages.opened, QList<QUrl>({ QUrl::fromLocalFile(dir.path()) }));
        // Taken before the failing saves, so that the final check can tell that they added rows.
        const int rows = zel::DebugLogModel::instance()->rowCount();

        const QString unknown = dir.filePath("plot.unknown");
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("saveImageToFile Could not write .*plot.unknown"));
        plot.saveImageToFile(unknown);
        QVERIFY(!QFile::exists(unknown));

        const QString missingFolder = dir.filePath("no/such/plot.png");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not write .*no/such"));
        plot.saveImageToFile(missingFolder);

        // A width of 0.5 is cut to 0, so there is no image to write even though the height is
        // fine.
        plot.setSize(QSizeF(0.5, 10));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("The plot has no size"));
        plot.saveImageToFile(png);
        // Lets pending events deliver the last log rows before they are counted.
        QCoreApplication::processEvents();
        QVERIFY(zel::DebugLogModel::instance()->rowCount() > rows);
        // The log has grown, yet the newest saved-file row is still that of the first image.
        QCOMPARE(ztest::SavedFileMessages::newest(), row);
    }
};

// The include that follows is needed because the Q_OBJECT class is declared in a source file and
// not in a header.
QTEST_MAIN(tst_RenderPass)
#include "tst_render_pass.moc"

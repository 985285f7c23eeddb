#include "../recordingengine.h"

#include "zel/sampleplot/paintengine.h"
#include "zel/sampleplot/sampledata.h"
#include "zel/sampleplot/sampleplot.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <map>

using namespace zel;

namespace {

class StyledSeries : public SampleData
{
public:
    explicit StyledSeries(float width)
        : m_width(width)
    {
        setCapacity(-1);
        setInterpolation(Linear);
    }
    LineStyle lineStyle() const override
    {
        LineStyle style = SampleData::lineStyle();
        style.color = QColor(20, 60, 200);
        style.lineWidth = m_width;
        return style;
    }

private:
    float m_width;
};

enum Shape { Smooth, Noisy, Gapped, NanRuns, Steps };

// `count` samples 1 ms apart; the values by shape, all inside 0..1.
void fill(SampleData &series, Shape shape, int count)
{
    QRandomGenerator random(11);
    std::vector<qreal> t(static_cast<size_t>(count));
    std::vector<qreal> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        t[size_t(i)] = i * 1e-3;
        double y = 0.5 + 0.4 * std::sin(i * 2e-3);
        switch (shape) {
        case Smooth:
            break;
        case Noisy:
        case Steps:
            y = 0.1 + 0.8 * random.generateDouble();
            break;
        case Gapped:
            y += 0.05 * random.generateDouble();
            if (i % 997 == 500)
                y = qQNaN();
            else if (i % 1499 == 700)
                y = (i % 2) ? qInf() : -qInf();
            break;
        case NanRuns:
            y = 0.1 + 0.8 * random.generateDouble();
            if ((i / 150) % 4 == 1)
                y = qQNaN();
            break;
        }
        v[size_t(i)] = y;
    }
    series.replace(t, v);
}

// A plot of `width` × 120 px showing the series' whole time span and y 0..1, without axes.
void setUp(SamplePlot &plot, int width, double span)
{
    plot.setSize(QSizeF(width, 120));
    plot.setArea(QRectF(0, 0, width, 120));
    plot.axisX()->setType(SamplePlotAxis::Linear);
    plot.axisX()->setVisible(false);
    plot.axisY()->setVisible(false);
    plot.setView(QRectF(0, 0, span, 1));
    plot.setTimeMin(0);
    plot.setTimeMax(span);
}

QImage blank(const SamplePlot &plot)
{
    QImage image(plot.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// What drawing every sample gives: the same engine, pen and clip, one polyline per run of
// finite samples, steps for hold series.
QImage everySample(const SamplePlot &plot, const SampleData &series)
{
    QImage image = blank(plot);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    ImagePaintEngine engine(&painter);
    engine.begin();
    engine.fillRect(plot.backgroundColor(), plot.area());
    engine.pushClip(plot.area());
    LineStyle style = series.lineStyle();
    style.valid = true;
    std::vector<PlotPoint> run;
    const auto draw = [&] {
        if (run.size() >= 2) {
            style.dashOffset = run.front().x;
            engine.drawPolyline(style, PointSpan(run));
        }
        run.clear();
    };
    const bool hold = series.interpolation() == SampleData::ZeroOrderHold;
    for (int i = 0; i < series.count(); ++i) {
        const double x = series.times()[size_t(i)];
        const double y = series.values()[size_t(i)];
        if (!std::isfinite(x) || !std::isfinite(y)) {
            draw();
            continue;
        }
        const float px = toPixelFloat(plot.xproj(x));
        const float py = toPixelFloat(plot.yproj(y));
        if (hold && !run.empty())
            run.push_back({ px, run.back().y });
        run.push_back({ px, py });
    }
    draw();
    engine.restore();
    engine.end();
    return image;
}

QImage rendered(SamplePlot &plot)
{
    QImage image = blank(plot);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    ImagePaintEngine engine(&painter);
    plot.render(&engine);
    return image;
}

struct Difference
{
    int inked = 0;  // pixels either drawing touches
    int strong = 0; // pixels whose coverage differs by more than a quarter
    double mean = 0; // mean difference over the inked pixels, in levels of 255
};

Difference compare(const QImage &a, const QImage &b)
{
    Difference d;
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y);
            const QRgb pb = b.pixel(x, y);
            if (pa == 0xffffffff && pb == 0xffffffff)
                continue;
            ++d.inked;
            const int c = std::max({ std::abs(qRed(pa) - qRed(pb)),
                                     std::abs(qGreen(pa) - qGreen(pb)),
                                     std::abs(qBlue(pa) - qBlue(pb)) });
            sum += c;
            d.strong += c > 64;
        }
    }
    d.mean = d.inked ? double(sum) / d.inked : 0.0;
    return d;
}

QList<RecordingEngine::Lines> polylines(const RecordingEngine &engine)
{
    QList<RecordingEngine::Lines> result;
    for (const RecordingEngine::Lines &lines : engine.lines) {
        if (lines.polyline)
            result.append(lines);
    }
    return result;
}

// The most points any pixel column received within one run (a gap starts a new run).
int mostPointsPerColumn(const QList<RecordingEngine::Lines> &lines)
{
    int most = 0;
    for (const RecordingEngine::Lines &run : lines) {
        std::map<int, int> columns;
        for (const PlotPoint &p : run.points)
            most = std::max(most, ++columns[int(std::floor(p.x))]);
    }
    return most;
}

} // namespace

class tst_PlotReduction : public QObject
{
    Q_OBJECT

private slots:
    void pictureOfEverySample_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<float>("width");
        const struct
        {
            const char *name;
            Shape shape;
        } shapes[] = { { "smooth", Smooth }, { "noisy", Noisy }, { "gapped", Gapped },
                       { "NaN runs", NanRuns }, { "noisy steps", Steps } };
        for (const auto &shape : shapes) {
            for (const float width : { 1.0f, 2.0f }) {
                QTest::addRow("%s, %g px", shape.name, double(width))
                        << int(shape.shape) << width;
            }
        }
    }

    void pictureOfEverySample()
    {
        QFETCH(int, shape);
        QFETCH(float, width);
        // 3000 samples on 300 px: ten samples per column.
        const int count = 3000;
        SamplePlot plot;
        setUp(plot, 300, (count - 1) * 1e-3);
        StyledSeries series(width);
        if (shape == Steps)
            series.setInterpolation(SampleData::ZeroOrderHold);
        fill(series, Shape(shape), count);
        plot.appendSeries(&series);

        const QImage reduced = rendered(plot);
        const QImage reference = everySample(plot, series);
        const Difference d = compare(reduced, reference);
        // Antialiasing differs where the kept extremes stand in for a column's samples (the
        // tips of spikes) and where Qt draws a run of tiny segments lighter than a few long
        // ones; no column gains or loses a stroke. Measured: at most 5.3 % of the inked pixels
        // differ by more than a quarter of full coverage, the mean difference is at most 24
        // levels (the smooth line at 1 px, the rasteriser's lighter tiny segments).
        QVERIFY2(d.strong <= d.inked * 6 / 100 && d.mean <= 26.0,
                 qPrintable(QStringLiteral("%1 of %2 pixels differ by more than 64, mean %3")
                                    .arg(d.strong)
                                    .arg(d.inked)
                                    .arg(d.mean)));
        RecordingEngine engine;
        plot.render(&engine);
        QVERIFY(mostPointsPerColumn(polylines(engine)) <= (shape == Steps ? 8 : 4));
    }

    void pointsPerColumn_data()
    {
        QTest::addColumn<QList<QPointF>>("samples");
        QTest::addColumn<int>("runs");
        QTest::addColumn<int>("points");

        QList<QPointF> oneColumn;
        for (int i = 0; i < 1000; ++i)
            oneColumn.append(QPointF(5.0 + i * 1e-6, ((i * 7919 + 500) % 1000) / 1000.0));
        QTest::newRow("all samples in one column") << oneColumn << 1 << 4;
        QTest::newRow("one sample") << QList<QPointF> { { 5, 0.5 } } << 0 << 0;
        // First, lowest, highest, last of the column, in time order: low after high.
        QTest::newRow("time order kept")
                << QList<QPointF> { { 5.0, 0.5 }, { 5.001, 0.9 }, { 5.002, 0.2 }, { 5.003, 0.6 } }
                << 1 << 4;
        QTest::newRow("infinities break the run")
                << QList<QPointF> { { 1, 0.5 }, { 2, 0.5 }, { 3, qInf() }, { 4, -qInf() },
                                    { 5, 0.5 }, { 6, 0.7 } }
                << 2 << 4;
        // Samples may come back in time (a sorted series never does, XY mode may): a column
        // re-entered starts a new group, so both joins stay drawn.
        QTest::newRow("constant") << QList<QPointF> { { 1, 0.5 }, { 1.001, 0.5 }, { 1.002, 0.5 } }
                                  << 1 << 2;
    }

    void pointsPerColumn()
    {
        QFETCH(QList<QPointF>, samples);
        QFETCH(int, runs);
        QFETCH(int, points);
        SamplePlot plot;
        setUp(plot, 1000, 10);
        StyledSeries series(1.0f);
        for (const QPointF &p : samples)
            series.append(p.x(), p.y());
        plot.appendSeries(&series);
        RecordingEngine engine;
        plot.render(&engine);
        const auto lines = polylines(engine);
        QCOMPARE(lines.size(), runs);
        int total = 0;
        for (const auto &run : lines)
            total += int(run.points.size());
        QCOMPARE(total, points);
        if (samples.size() == 4) {
            // Kept in time order: 0.5, 0.9, 0.2, 0.6.
            const std::vector<PlotPoint> &p = lines[0].points;
            QCOMPARE(p[1].y, float(plot.yproj(0.9)));
            QCOMPARE(p[2].y, float(plot.yproj(0.2)));
        }
    }

    void noisyMillionAtAThousandPixels()
    {
        const int count = 1000000;
        SamplePlot plot;
        setUp(plot, 1000, (count - 1) * 1e-3);
        plot.setRenderStats(true);
        StyledSeries series(1.0f);
        fill(series, Noisy, count);
        plot.appendSeries(&series);
        RecordingEngine engine;
        plot.render(&engine);
        const auto lines = polylines(engine);
        QCOMPARE(lines.size(), 1);
        QVERIFY(mostPointsPerColumn(lines) <= 4);
        const std::vector<PlotPoint> &p = lines[0].points;
        QVERIFY(p.size() >= 3000 && p.size() <= 4000);
        // The first and the last sample are points of their own, at the edges.
        QCOMPARE(p.front().x, 0.0f);
        QCOMPARE(p.front().y, float(plot.yproj(series.values().front())));
        QCOMPARE(p.back().x, 1000.0f);
        QCOMPARE(p.back().y, float(plot.yproj(series.values().back())));
        // The bounds are those of the samples drawn: the extremes of the data.
        const auto [lo, hi] = std::minmax_element(series.values().begin(), series.values().end());
        QCOMPARE(plot.renderBounds().top(), *lo);
        QCOMPARE(plot.renderBounds().bottom(), *hi);
        QCOMPARE(engine.texts.at(0).text,
                 QString::asprintf("Series: 0 Rendered:  0%% Samples: %d", int(p.size())));
    }
};

QTEST_MAIN(tst_PlotReduction)
#include "tst_plot_reduction.moc"

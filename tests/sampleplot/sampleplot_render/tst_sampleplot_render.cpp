#include "zel/sampleplot/sampleannotation.h"
#include "zel/sampleplot/sampledata.h"
#include "zel/sampleplot/sampleplot.h"

#include <QDir>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace zel;

namespace {

// A series with a colour of its own, as a parameter's history has.
class ColoredSeries : public SampleData
{
public:
    explicit ColoredSeries(QColor color)
        : m_color(color)
    {
    }
    LineStyle lineStyle() const override
    {
        LineStyle style = SampleData::lineStyle();
        style.color = m_color;
        return style;
    }

private:
    QColor m_color;
};

bool near(QColor actual, QColor expected, int tolerance = 60)
{
    return qAbs(actual.red() - expected.red()) <= tolerance
            && qAbs(actual.green() - expected.green()) <= tolerance
            && qAbs(actual.blue() - expected.blue()) <= tolerance;
}

const QColor red(220, 0, 0);
const QColor blue(0, 0, 220);
const QColor green(0, 160, 0);
const QColor magenta(200, 0, 200);
const QColor orange(255, 140, 0);

} // namespace

class tst_SamplePlotRender : public QObject
{
    Q_OBJECT

private:
    QImage m_image;
    QQuickWindow *m_window = nullptr;
    SamplePlot *m_plot = nullptr;
    std::vector<std::unique_ptr<SampleData>> m_series;

    QColor at(double x, double y, int dx = 0, int dy = 0) const
    {
        return m_image.pixelColor(int(std::lround(m_plot->xproj(x))) + dx,
                                  int(std::lround(m_plot->yproj(y))) + dy);
    }

private slots:
    void initTestCase()
    {
        m_window = new QQuickWindow;
        m_window->setColor(Qt::white);
        m_window->resize(800, 500);
        m_plot = new SamplePlot(m_window->contentItem());
        m_plot->setSize(QSizeF(800, 500));
        m_plot->setArea(QRectF(50, 20, 700, 440));
        // Invisible grid: the probes look at the lines only; the labels still draw as text.
        m_plot->setPrimaryColor(Qt::transparent);
        m_plot->setSecondaryColor(Qt::transparent);
        m_plot->setAxisColor(Qt::transparent);
        m_plot->axisX()->setType(SamplePlotAxis::Linear);
        m_plot->setView(QRectF(0, 0, 100, 100));
        m_plot->setTimeMin(0);
        m_plot->setTimeMax(100);

        // A million samples on one line, width 3.
        auto big = std::make_unique<ColoredSeries>(red);
        big->setInterpolation(SampleData::Linear);
        big->setLineWidth(3);
        std::vector<qreal> t(1000000);
        std::vector<qreal> v(t.size());
        for (size_t i = 0; i < t.size(); ++i) {
            t[i] = double(i) * 1e-4;
            v[i] = 80.0 + ((i % 2) ? 0.01 : -0.01);
        }
        big->replace(t, v);
        QCOMPARE(big->count(), 1000000);

        auto dashed = std::make_unique<ColoredSeries>(blue);
        dashed->setInterpolation(SampleData::Linear);
        dashed->setLineWidth(2);
        dashed->setDashedLine(true);
        dashed->append(0, 60);
        dashed->append(100, 60);

        // A wide zig-zag: a sharp turn at t = 30 needs its join.
        auto zigzag = std::make_unique<ColoredSeries>(green);
        zigzag->setInterpolation(SampleData::Linear);
        zigzag->setLineWidth(8);
        zigzag->append(10, 20);
        zigzag->append(30, 45);
        zigzag->append(50, 20);

        // A gap between 40 and 60 and an annotation line over the series at 10.
        auto gapped = std::make_unique<ColoredSeries>(magenta);
        gapped->setInterpolation(SampleData::Linear);
        gapped->setLineWidth(3);
        for (int i = 0; i <= 100; ++i)
            gapped->append(i, (i > 40 && i < 60) ? qQNaN() : 35.0);
        gapped->annotations()->add(std::make_unique<SampleAnnotationLine>(
                70, 90, 0, LineStyle { orange, 4.0f, 0.0f, false, true }, QPointF(70, 10),
                QPointF(90, 10)));

        // Translucent grey: blended as premultiplied colour, it shows half way to white.
        auto translucent = std::make_unique<ColoredSeries>(QColor(100, 100, 100, 128));
        translucent->setInterpolation(SampleData::Linear);
        translucent->setLineWidth(4);
        translucent->append(0, 90);
        translucent->append(100, 90);

        for (auto *s : { big.get(), dashed.get(), zigzag.get(), gapped.get(), translucent.get() })
            m_plot->appendSeries(s);
        m_series.push_back(std::move(big));
        m_series.push_back(std::move(dashed));
        m_series.push_back(std::move(zigzag));
        m_series.push_back(std::move(gapped));
        m_series.push_back(std::move(translucent));

        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QCOMPARE(m_window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
        m_image = m_window->grabWindow();
        QVERIFY(!m_image.isNull());
        QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
        QVERIFY(m_image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/sampleplot.png")));
    }

    void cleanupTestCase()
    {
        delete m_window;
    }

    void millionPointSeriesDrawn()
    {
        // Drawn across the whole window, 3 px wide with soft edges; merged down to pixels.
        for (double x : { 1.0, 25.0, 50.0, 75.0, 99.0 })
            QVERIFY2(near(at(x, 80), red), qPrintable(QString::number(x)));
        QVERIFY(near(at(50, 80, 0, 5), Qt::white, 10));
        QVERIFY(near(at(50, 80, 0, -5), Qt::white, 10));
        QVERIFY(m_plot->renderBounds().left() < 0.01);
        QVERIFY(m_plot->renderBounds().right() > 99.99);
    }

    void dashes()
    {
        // Dashes and gaps of 2 × 2.5 px: along the line, blue and white alternate about every
        // 5 px.
        const int y = int(std::lround(m_plot->yproj(60)));
        int dashes = 0;
        int blueCount = 0;
        bool inDash = false;
        for (int x = 100; x < 700; ++x) {
            const bool isBlue = near(m_image.pixelColor(x, y), blue, 90);
            blueCount += isBlue;
            if (isBlue && !inDash)
                ++dashes;
            inDash = isBlue;
        }
        QVERIFY2(dashes > 45 && dashes < 75, qPrintable(QString::number(dashes)));
        QVERIFY2(blueCount > 150 && blueCount < 450, qPrintable(QString::number(blueCount)));
    }

    void joinsCloseTheTurn()
    {
        // The apex and the outer corner just above it lie only in the join's triangles.
        QVERIFY(near(at(30, 45), green));
        QVERIFY(near(at(30, 45, 0, -3), green));
        QVERIFY(near(at(20, 32.5), green));
        QVERIFY(near(at(30, 45, 0, -9), Qt::white, 10));
    }

    void gapsAndAnnotations()
    {
        QVERIFY(near(at(20, 35), magenta));
        QVERIFY(near(at(80, 35), magenta));
        // No line bridges the missing values.
        QVERIFY(near(at(50, 35), Qt::white, 10));
        QVERIFY(near(at(45, 35), Qt::white, 10));
        // The annotation line, over the time window 70..90.
        QVERIFY(near(at(80, 10), orange));
        QVERIFY(near(at(60, 10), Qt::white, 10));
    }

    void translucentColourBlends()
    {
        const QColor c = at(50, 90);
        QVERIFY2(near(c, QColor(178, 178, 178), 20), qPrintable(c.name()));
    }

    void emptyAreaKeepsLastFrame()
    {
        // A zero range draws nothing new: the last frame stays.
        m_plot->setView(QRectF(0, 0, 0, 100));
        m_plot->update();
        const QImage kept = m_window->grabWindow();
        m_plot->setView(QRectF(0, 0, 100, 100));
        QCOMPARE(kept.pixelColor(int(m_plot->xproj(50)), int(m_plot->yproj(80))).red() > 150,
                 true);
    }
};

QTEST_MAIN(tst_SamplePlotRender)
#include "tst_sampleplot_render.moc"

#include "../../app/draginjector.h"
#include "../../app/pixelsupport.h"
#include "../../app/shellenginesupport.h"
#include "../../app/temporaryhome.h"
#include "../pixeltestmain.h"

#include "app/dashboard/tilegraph.h"
#include "app/main/startup.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/paramguidata.h"
#include "zel/serialize/timebase.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using ptest::distance;
using ptest::sceneRect;

namespace {

void setTime(double seconds)
{
    zel::TimeBase::setTestClock([seconds] { return seconds; });
}

// Pixels of `area` in which the one channel of `colour` that stands out (red, green or blue)
// exceeds both others clearly: the series' hue whether a line covers a pixel fully or in part.
int pixelsNear(const QImage &image, const QRect &area, QRgb colour)
{
    const int channel = qRed(colour) >= qGreen(colour) && qRed(colour) >= qBlue(colour) ? 0
        : qGreen(colour) >= qBlue(colour)                                               ? 1
                                                                                        : 2;
    int count = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int c[3] = { qRed(pixel), qGreen(pixel), qBlue(pixel) };
            const int others = std::max(c[(channel + 1) % 3], c[(channel + 2) % 3]);
            count += c[channel] - others > 40 ? 1 : 0;
        }
    }
    return count;
}

// The items below `root` in the item tree (not the object tree) named `name`.
QList<QQuickItem *> itemsNamed(QQuickItem *root, QLatin1String name)
{
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            found.append(child);
        found += itemsNamed(child, name);
    }
    return found;
}

} // namespace

class tst_GraphPixels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void threeSeries();
    void legendAndAxisLabel();
    void axesFittedAfterFrames();
    void dropHighlight();
    void topCurveBelowLegend();
    void longDescriptionInsideTile();
    void cleanupTestCase();

private:
    zel::Parameter *parameter(const QString &name, const QColor &colour, const QString &unit);
    // Each value at its time, as the history logs value updates.
    void log(zel::Parameter *parameter, const std::vector<double> &times,
             const std::vector<double> &values);
    QQuickItem *item(const char *name) const
    {
        return m_view->rootObject()->property(name).value<QQuickItem *>();
    }
    TileGraph *tile(const char *name) const
    {
        return qobject_cast<TileGraph *>(m_view->rootObject()->property(name).value<QObject *>());
    }

    QQuickView *m_view = nullptr;
    zel::Context *m_context = nullptr;
    std::vector<std::unique_ptr<zel::Parameter>> m_parameters;
    const QRgb m_red = qRgb(0xd0, 0x10, 0x10);
    const QRgb m_green = qRgb(0x10, 0xa0, 0x10);
    const QRgb m_blue = qRgb(0x10, 0x10, 0xd0);
    const QRgb m_orange = qRgb(0xe0, 0x80, 0x00);
};

zel::Parameter *tst_GraphPixels::parameter(const QString &name, const QColor &colour,
                                           const QString &unit)
{
    auto *p = new zel::Parameter(nullptr, m_context);
    p->setName(name);
    auto *gui = qobject_cast<zel::ParamGuiData *>(p->createComponent(zel::Parameter::CID_Gui));
    gui->setColor(colour);
    if (!unit.isEmpty())
        gui->setUnit(unit);
    p->createComponent(zel::Parameter::CID_History);
    m_parameters.emplace_back(p);
    return p;
}

void tst_GraphPixels::log(zel::Parameter *parameter, const std::vector<double> &times,
                          const std::vector<double> &values)
{
    for (size_t i = 0; i < times.size(); ++i) {
        setTime(times[i]);
        parameter->setRaw(values[i]);
        parameter->updateValueFromRaw(zel::now());
    }
}

void tst_GraphPixels::initTestCase()
{
    m_view = new QQuickView;
    m_context = ztest::prepareEngineAsTheProgram(*m_view->engine()).context;
    m_view->setSource(QUrl::fromLocalFile(QStringLiteral(ZEL_GRAPH_SCENE)));
    QCOMPARE(m_view->status(), QQuickView::Ready);

    // Three flat lines far apart, and an X parameter rising with time.
    zel::Parameter *low = parameter(QStringLiteral("LOW"), QColor(m_red), {});
    zel::Parameter *mid = parameter(QStringLiteral("MID"), QColor(m_green), {});
    zel::Parameter *high = parameter(QStringLiteral("HIGH"), QColor(m_blue), {});
    zel::Parameter *x = parameter(QStringLiteral("XPOS"), QColor(m_orange), QStringLiteral("m"));
    std::vector<double> times;
    std::vector<double> rising;
    for (int i = 0; i <= 50; ++i) {
        times.push_back(1000 + i);
        rising.push_back(i);
    }
    log(low, times, std::vector<double>(times.size(), 20));
    log(mid, times, std::vector<double>(times.size(), 50));
    log(high, times, std::vector<double>(times.size(), 80));
    log(x, times, rising);
    setTime(1050);

    QVariantList list;
    for (zel::Parameter *p : { low, mid, high })
        list.append(QVariant::fromValue<QObject *>(p));
    QVERIFY(QMetaObject::invokeMethod(m_view->rootObject(), "build",
                                      Q_ARG(QVariant, QVariant(list)),
                                      Q_ARG(QVariant, QVariant::fromValue<QObject *>(x))));
    QVERIFY(item("timeView"));
    QVERIFY(item("xyView"));
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

// Each series draws in its parameter's colour inside the plot, below the legend.
void tst_GraphPixels::threeSeries()
{
    auto *plot = item("timeView")->property("plot").value<QQuickItem *>();
    QVERIFY(plot);
    const QRect box = sceneRect(plot);
    // Right of the legend, where only the plot draws.
    const QRect lines(box.left() + box.width() / 2, box.top(), box.width() / 2, box.height());
    QImage image;
    for (QRgb colour : { m_red, m_green, m_blue }) {
        QTRY_VERIFY2((image = m_view->grabWindow(), pixelsNear(image, lines, colour) > 20),
                     qPrintable(QColor(colour).name()));
    }
    // The flat lines lie in order: high on top.
    const auto rowOf = [&](QRgb colour) {
        for (int y = lines.top(); y <= lines.bottom(); ++y) {
            if (pixelsNear(image, QRect(lines.left(), y, lines.width(), 1), colour) > 10)
                return y;
        }
        return -1;
    };
    QVERIFY(rowOf(m_blue) < rowOf(m_green));
    QVERIFY(rowOf(m_green) < rowOf(m_red));
}

// The legend 10 pixels in from the plot's top-left corner with the names in their colours;
// the X label under the X-Y plot in the X parameter's colour, and none under the time plot.
void tst_GraphPixels::legendAndAxisLabel()
{
    QQuickItem *view = item("timeView");
    auto *plot = view->property("plot").value<QQuickItem *>();
    auto *legend = view->findChild<QQuickItem *>(QStringLiteral("legend"));
    QVERIFY(legend);
    const QRect plotBox = sceneRect(plot);
    const QRect legendBox = sceneRect(legend);
    QCOMPARE(legendBox.topLeft(), plotBox.topLeft() + QPoint(10, 10));
    QImage image;
    for (QRgb colour : { m_red, m_green, m_blue }) {
        QTRY_VERIFY2((image = m_view->grabWindow(), pixelsNear(image, legendBox, colour) > 5),
                     qPrintable(QColor(colour).name()));
    }

    auto *timeLabel = view->findChild<QQuickItem *>(QStringLiteral("axisLabel"));
    QVERIFY(!timeLabel->isVisible());
    QQuickItem *xy = item("xyView");
    auto *label = xy->findChild<QQuickItem *>(QStringLiteral("axisLabel"));
    QVERIFY(label->isVisible());
    QCOMPARE(label->property("text").toString(), QStringLiteral("XPOS [m]"));
    const QRect labelBox = sceneRect(label);
    const QRect xyPlot = sceneRect(xy->property("plot").value<QQuickItem *>());
    QVERIFY(xyPlot.contains(labelBox));
    QVERIFY(labelBox.center().y() > xyPlot.center().y());
    QTRY_VERIFY2((image = m_view->grabWindow(), pixelsNear(image, labelBox, m_orange) > 5),
                 "no label ink in the X parameter's colour");
}

// The frames fit both graphs to their data: Y to 20…80 with the band 0…0.1 that fitting keeps
// in view, the X of the X-Y graph to 0…50.
void tst_GraphPixels::axesFittedAfterFrames()
{
    TileGraph *time = tile("timeTile");
    TileGraph *xy = tile("xyTile");
    // Fitting takes the data bounds of the frame drawn last: the clock runs on in small steps
    // while the condition is polled.
    double now = 1050;
    const auto step = [&now] {
        now += 0.05;
        setTime(now);
    };
    QTRY_VERIFY2((step(),
                  time->axisYmin() <= 0 && time->axisYmin() > -20 && time->axisYmax() >= 80
                      && time->axisYmax() < 100),
                 qPrintable(QStringLiteral("%1 %2").arg(time->axisYmin()).arg(time->axisYmax())));
    QVERIFY(time->timeMax() > 1050 && time->timeMax() <= now);
    QCOMPARE(time->timeMin(), time->timeMax() - 60);
    QTRY_VERIFY2((step(),
                  xy->axisXmin() <= 0 && xy->axisXmin() > -10 && xy->axisXmax() >= 50
                      && xy->axisXmax() < 60),
                 qPrintable(QStringLiteral("%1 %2").arg(xy->axisXmin()).arg(xy->axisXmax())));

    // New data above the range is taken in.
    auto *low = m_parameters.at(0).get();
    log(low, { now + 0.01 }, { 190 });
    QTRY_VERIFY2((step(), time->axisYmax() >= 190 && time->axisYmax() < 210),
                 qPrintable(QString::number(time->axisYmax())));
}

// While a drag is over the view, its one-pixel rim shows the highlight over the white ground.
void tst_GraphPixels::dropHighlight()
{
    QQuickItem *view = item("timeView");
    const QRect box = sceneRect(view);
    const QPoint rim(box.left(), box.center().y());
    const int a = 0x30;
    const QRgb expected
        = qRgb((0xff * (255 - a) + 0x30 * a) / 255, (0xff * (255 - a) + 0x30 * a) / 255,
               (0xff * (255 - a) + 0x30 * a) / 255);
    QImage image;
    QTRY_VERIFY2(
        (image = m_view->grabWindow(), distance(image.pixel(rim), qRgb(255, 255, 255)) < 6),
        qPrintable(QColor(image.pixel(rim)).name()));
    ztest::DragInjector drag;
    drag.enter(view, 100, 100, { { QStringLiteral("text/plain"), QStringLiteral("x") } });
    QTRY_VERIFY2((image = m_view->grabWindow(), distance(image.pixel(rim), expected) < 8),
                 qPrintable(QColor(image.pixel(rim)).name() + QStringLiteral(" for ")
                            + QColor(expected).name()));
    drag.leave();
    QTRY_VERIFY2(
        (image = m_view->grabWindow(), distance(image.pixel(rim), qRgb(255, 255, 255)) < 6),
        qPrintable(QColor(image.pixel(rim)).name()));
}

// The highest series, at the top of the fitted range, draws below the legend, not under it.
void tst_GraphPixels::topCurveBelowLegend()
{
    TileGraph *time = tile("timeTile");
    QQuickItem *view = item("timeView");
    auto *plot = view->property("plot").value<QQuickItem *>();
    auto *legend = view->findChild<QQuickItem *>(QStringLiteral("legend"));
    const QRect box = sceneRect(plot);
    const QRect legendBox = sceneRect(legend);
    // Down the legend's own columns: where it would hide a curve.
    const QRect under(legendBox.left(), box.top(), legendBox.width(), box.height());
    // The three flat lines again, a minute later, so that the live window shows only them.
    std::vector<double> times;
    for (int i = 0; i <= 50; ++i)
        times.push_back(1200 + i);
    const double levels[] = { 20, 50, 80 };
    for (int k = 0; k < 3; ++k)
        log(m_parameters.at(k).get(), times, std::vector<double>(times.size(), levels[k]));
    double now = 1250;
    QImage image;
    int blueRow = -1;
    const auto firstRow = [&](QRgb colour) {
        for (int y = under.top(); y <= under.bottom(); ++y) {
            if (pixelsNear(image, QRect(under.left(), y, under.width(), 1), colour)
                > under.width() / 4)
                return y;
        }
        return -1;
    };
    QTRY_VERIFY2((now += 0.2, setTime(now), time->axisYmax() < 100),
                 qPrintable(QString::number(time->axisYmax())));
    QTRY_VERIFY2((image = m_view->grabWindow(), (blueRow = firstRow(m_blue)) >= 0),
                 "no blue line in the legend's columns");
    QVERIFY2(blueRow > legendBox.bottom(),
             qPrintable(QStringLiteral("curve at %1, legend to %2").arg(blueRow).arg(
                     legendBox.bottom())));
}

// A description far wider than the tile shortens the legend's name; the legend, with the
// value and unit of each row, stays inside the plot of its tile.
void tst_GraphPixels::longDescriptionInsideTile()
{
    QQuickItem *view = item("timeView");
    auto *plot = view->property("plot").value<QQuickItem *>();
    auto *legend = view->findChild<QQuickItem *>(QStringLiteral("legend"));
    auto *gui = qobject_cast<zel::ParamGuiData *>(
            m_parameters.at(1)->getComponent(zel::Parameter::CID_Gui));
    gui->setDescription(QString(200, QLatin1Char('D')));
    const QRect box = sceneRect(plot);
    QTRY_VERIFY(legend->implicitWidth() > box.width());
    QTRY_VERIFY2(box.contains(sceneRect(legend)),
                 qPrintable(QStringLiteral("legend %1 wide in %2").arg(legend->width()).arg(
                         box.width())));
    QCOMPARE(itemsNamed(legend, QLatin1String("legendValue")).size(), 3);
    for (const char *name : { "legendValue", "legendUnit", "legendName" }) {
        for (QQuickItem *label : itemsNamed(legend, QLatin1String(name))) {
            QVERIFY2(sceneRect(legend).contains(sceneRect(label)), name);
            if (qstrcmp(name, "legendName") != 0) {
                QVERIFY2(label->property("paintedWidth").toReal() <= label->width() + 0.5,
                         qPrintable(label->property("text").toString()));
            }
        }
    }
    gui->setDescription(QString());
}

void tst_GraphPixels::cleanupTestCase()
{
    // The parameters go first: their context goes with the view's engine.
    m_parameters.clear();
    delete m_view;
    m_view = nullptr;
    zel::TimeBase::resetTestClock();
}

ZTEST_PIXELS_MAIN(tst_GraphPixels)

#include "tst_graph_pixels.moc"

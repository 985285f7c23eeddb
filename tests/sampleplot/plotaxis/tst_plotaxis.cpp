/*
 * Checks a single plot axis outside of any plot, from its stored properties up to the lines and
 * labels it draws. The tests build an axis with makeAxis, change it through its setters or range
 * operations, and compare the values, signal counts or drawing commands that result. Drawing goes
 * to a RecordingEngine, so lines and texts are compared as data and not as pixels: layer 0 of draw
 * gives the grid lines, layer 1 the labels. Time labels depend on two things shared by the whole
 * process, the local time zone and the TimeBase test clock. The zone has to be set before the
 * program starts, and a test that moves the clock has to put it back.
 */
#include "../recordingengine.h"

#include "zel/sampleplot/sampleplotaxis.h"
#include "zel/serialize/timebase.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace zel;

// QTest columns and QFETCH store the axis type as a meta type. The macro specialises a Qt
// template, so it stands at global scope, outside the anonymous namespace and before the first
// addColumn that uses the type.
Q_DECLARE_METATYPE(zel::SamplePlotAxis::Type)

namespace {

// The test clock's "now": noon of 15 March 2026, local time (TZ from CTest: Europe/Berlin).
double localSeconds(int day, int hour, int minute, int second = 0)
{
    // The month is fixed to March 2026, and the time is read in the zone of the process. The same
    // arguments therefore give other seconds under another TZ, and the expected labels would no
    // longer match.
    return double(QDateTime(QDate(2026, 3, day), QTime(hour, minute, second)).toSecsSinceEpoch());
}

// Computed while the program's globals are initialised, before any test slot runs. Setting TZ from
// inside a test would come too late for this value.
const double noonToday = localSeconds(15, 12, 0);

// For a logarithmic axis the limits are exponents: 0 and 3 stand for the values 1 to 1000. Nothing
// orders the limits here, so a row can ask for an empty or a reversed range.
std::unique_ptr<SamplePlotAxis> makeAxis(SamplePlotAxis::Type type, double min, double max)
{
    auto axis = std::make_unique<SamplePlotAxis>(nullptr, type);
    // The maximum is written before and after the minimum. The last write decides, so the axis
    // ends with the requested maximum whatever the write of the minimum did to it.
    axis->setMax(max);
    axis->setMin(min);
    axis->setMax(max);
    return axis;
}

// Gives the three kinds of grid line different colours, so that drawGridLines can tell from the
// colour alone which batch it got: green for the steps in between, blue for the major ticks, red
// for the line at the origin.
SamplePlotFrame frame(QRectF area)
{
    SamplePlotFrame f;
    f.area = area;
    f.primaryColor = Qt::blue;
    f.secondaryColor = Qt::green;
    f.axisColor = Qt::red;
    return f;
}

} // namespace

// One plot axis: its properties, projections, range operations, tick spacing, labels and drawing.
class tst_PlotAxis : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before every test function and data row, and turns any warning logged during it into a
    // failure. Code that copes with bad input by printing a warning does not pass here.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    // An empty function takes the place of the fixed clock, so the lambda set in initTestCase is
    // not left behind after the last test.
    void cleanupTestCase() { TimeBase::setTestClock({}); }

    void metaObjectOrder();
    void propertyWrites();
    void paddedProjection();
    void updateEdges_data();
    void updateEdges();
    void panStopsEachEdgeAtItsBound();
    void zoomKeepsAMinimumRange();
    void fitRange_data();
    void fitRange();
    void tickSpacing_data();
    void tickSpacing();
    void formatLabel_data();
    void formatLabel();
    void drawGridLines();
    void drawLabels_data();
    void drawLabels();
    void clockLabelsNameTheZoneAfterASwitch_data();
    void clockLabelsNameTheZoneAfterASwitch();
    void timeLabelsThinnedToFit_data();
    void timeLabelsThinnedToFit();
    void drawLaysOutEvenWhenHidden();
    void degenerateLayoutsStayBounded_data();
    void degenerateLayoutsStayBounded();
};

void tst_PlotAxis::initTestCase()
{
    // Checked first because the clock labels, the date lines and the summer time rows are all
    // written for this zone. Without it they would fail later with messages that do not name the
    // cause.
    QCOMPARE(qgetenv("TZ"), QByteArray("Europe/Berlin"));
    // Fixes "today" to 15 March. Whether a time label carries a date line depends on it, as the
    // rows for today and yesterday in tickSpacing_data show.
    TimeBase::setTestClock([] { return noonToday; });
}

// Pins names and order of the axis' own properties, signals and invokable methods. The lists are
// compared element by element, so adding, renaming or moving a declaration fails here until the
// list is changed as well.
void tst_PlotAxis::metaObjectOrder()
{
    const QMetaObject &mo = SamplePlotAxis::staticMetaObject;
    QStringList properties;
    // Starting at the offset leaves out what QObject itself declares, such as objectName.
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i)
        properties.append(QString::fromLatin1(mo.property(i).name()));
    QCOMPARE(properties,
             QStringList({ "zoomFitVisibleRangeMin", "zoomFitVisibleRangeMax", "min", "max",
                           "boundsMin", "boundsMax", "minPad", "maxPad", "locked", "visible",
                           "areaOffset", "areaSpan", "orientation", "origin", "showOrigin",
                           "type" }));
    QStringList signalNames;
    QStringList invokables;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod method = mo.method(i);
        if (method.methodType() == QMetaMethod::Signal) {
            // Each change signal carries no value; a receiver has to read the property to learn
            // the new one.
            QCOMPARE(method.parameterCount(), 0);
            signalNames.append(QString::fromLatin1(method.name()));
        } else if (method.methodType() == QMetaMethod::Method) {
            // The full signature is kept, so a changed parameter type is noticed too. Methods
            // declared as slots have another method type and do not enter this list.
            invokables.append(QString::fromLatin1(method.methodSignature()));
        }
    }
    QCOMPARE(signalNames,
             QStringList({ "areaOffsetChanged", "areaSpanChanged", "boundsMaxChanged",
                           "boundsMinChanged", "lockedChanged", "maxChanged", "maxPadChanged",
                           "minChanged", "minPadChanged", "orientationChanged", "typeChanged",
                           "visibleChanged", "zoomFitVisibleRangeMaxChanged",
                           "zoomFitVisibleRangeMinChanged", "originChanged",
                           "showOriginChanged" }));
    QCOMPARE(invokables, QStringList({ "range()", "updateMin(double)", "updateMax(double)" }));
}

void tst_PlotAxis::propertyWrites()
{
    SamplePlotAxis axis(nullptr, SamplePlotAxis::Time);
    QCOMPARE(axis.type(), SamplePlotAxis::Time);
    QCOMPARE(axis.min(), 0.0);
    QCOMPARE(axis.max(), 100.0);
    QCOMPARE(axis.boundsMin(), -1e10);
    QCOMPARE(axis.boundsMax(), 1e10);
    QCOMPARE(axis.areaSpan(), 100.0);
    QCOMPARE(axis.zoomFitVisibleRangeMax(), 0.1);
    QCOMPARE(axis.orientation(), Qt::Horizontal);
    QVERIFY(axis.visible() && !axis.locked() && !axis.showOrigin());

    QSignalSpy minSpy(&axis, &SamplePlotAxis::minChanged);
    QSignalSpy padSpy(&axis, &SamplePlotAxis::minPadChanged);
    QSignalSpy typeSpy(&axis, &SamplePlotAxis::typeChanged);
    // Three writes that must stay silent: NaN, infinity, and the value the axis already has. An
    // infinite limit would make every projection useless, and a signal without a change could keep
    // bindings running in circles.
    axis.setMin(qQNaN());
    axis.setMin(qInf());
    axis.setMin(0.0);
    QCOMPARE(minSpy.count(), 0);
    axis.setMin(5.0);
    QCOMPARE(minSpy.count(), 1);
    QCOMPARE(axis.min(), 5.0);
    axis.setMinPad(qQNaN());
    axis.setMinPad(0.0);
    QCOMPARE(padSpy.count(), 0);
    axis.setMinPad(0.25);
    QCOMPARE(padSpy.count(), 1);
    // The first write repeats the type given to the constructor, so only the change to logarithmic
    // is counted.
    axis.setType(SamplePlotAxis::Time);
    axis.setType(SamplePlotAxis::Logarithmic);
    QCOMPARE(typeSpy.count(), 1);

    // A lock refuses the range operations, not direct writes.
    axis.setLocked(true);
    axis.setMax(50.0);
    QCOMPARE(axis.max(), 50.0);
    QCOMPARE(axis.range(), 45.0);
}

void tst_PlotAxis::paddedProjection()
{
    // The pads are fractions of the range: 0.1 of 100 puts 10 units below the minimum, 0.2 puts 20
    // above the maximum. The padded range is -10..120, or 130 units on 260 px, which makes 2 px
    // per unit. Value 55 lies 65 units above the padded minimum: 10 + 65 * 2 = 140.
    auto axis = makeAxis(SamplePlotAxis::Linear, 0, 100);
    axis->setMinPad(0.1);
    axis->setMaxPad(0.2);
    axis->setAreaOffset(10);
    axis->setAreaSpan(260);
    QCOMPARE(axis->paddedMin(), -10.0);
    QCOMPARE(axis->paddedMax(), 120.0);
    QCOMPARE(axis->paddedRange(), 130.0);
    QCOMPARE(axis->toPixel(-10), 10.0);
    QCOMPARE(axis->toPixel(120), 270.0);
    QCOMPARE(axis->toPixel(55), 140.0);
    QCOMPARE(axis->fromPixel(140), 55.0);
    // The projection as a factor and a summand, for projecting many values without a call for
    // each. Here they are 2 and 30, so 37 lands on 104, the same pixel toPixel gives.
    const auto [scale, offset] = axis->projection();
    QCOMPARE(37.0 * scale + offset, axis->toPixel(37.0));

    // A vertical layout: negative span, larger values higher up.
    axis->setAreaOffset(300);
    axis->setAreaSpan(-260);
    // The offset is now the bottom edge: 120 is 130 units above the padded minimum, and 300 - 130
    // * 2 = 40.
    QCOMPARE(axis->toPixel(120), 40.0);
    QCOMPARE(axis->fromPixel(40), 120.0);

    // toAxis and fromAxis convert between data values and axis units. They take the logarithm to
    // base 10 on a logarithmic axis; on a time axis toAxis leaves the value as it is.
    axis->setType(SamplePlotAxis::Logarithmic);
    QCOMPARE(axis->toAxis(1000.0), 3.0);
    QCOMPARE(axis->fromAxis(2.0), 100.0);
    axis->setType(SamplePlotAxis::Time);
    QCOMPARE(axis->toAxis(1000.0), 1000.0);
}

void tst_PlotAxis::updateEdges_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expectedMin");
    QTest::addColumn<double>("expectedMax");

    // Range 0..100, bounds -50..150; each row writes min, then max, with the same value.
    QTest::newRow("inside") << false << 20.0 << 20.0 << 20.0;
    // Each edge is held only by its own bound. The minimum stops at -50, while the maximum takes
    // -80 as it is, although that lies below the lower bound and below the minimum.
    QTest::newRow("below the lower bound") << false << -80.0 << -50.0 << -80.0;
    QTest::newRow("above the upper bound") << false << 200.0 << 200.0 << 150.0;
    QTest::newRow("NaN") << false << qQNaN() << 0.0 << 100.0;
    // The two edges differ here: the lower bound turns minus infinity into -50, a finite value
    // that is stored. For the maximum the upper bound changes nothing, the value stays infinite
    // and the write is dropped.
    QTest::newRow("infinite") << false << -qInf() << -50.0 << 100.0;
    QTest::newRow("locked") << true << 20.0 << 0.0 << 100.0;
}

void tst_PlotAxis::updateEdges()
{
    QFETCH(bool, locked);
    QFETCH(double, value);
    QFETCH(double, expectedMin);
    QFETCH(double, expectedMax);

    auto axis = makeAxis(SamplePlotAxis::Linear, 0, 100);
    axis->setBoundsMin(-50);
    axis->setBoundsMax(150);
    axis->setLocked(locked);
    QSignalSpy spy(axis.get(), &SamplePlotAxis::minChanged);
    axis->updateMin(value);
    QCOMPARE(axis->min(), expectedMin);
    // The axis starts with a minimum of 0, so a signal is due just in the rows that expect another
    // value. The NaN and locked rows expect none.
    QCOMPARE(spy.count(), expectedMin != 0.0 ? 1 : 0);
    // Back to the starting minimum, so that updateMax is tested from 0..100 and not from what
    // updateMin left. As a direct write it also works in the locked row.
    axis->setMin(0);
    axis->updateMax(value);
    if (std::isfinite(expectedMax))
        QCOMPARE(axis->max(), expectedMax);
    else
        QCOMPARE(axis->max(), 100.0);
}

void tst_PlotAxis::panStopsEachEdgeAtItsBound()
{
    auto axis = makeAxis(SamplePlotAxis::Linear, 0, 100);
    axis->setBoundsMin(0);
    axis->setAreaSpan(200); // 0.5 units per pixel
    QSignalSpy minSpy(axis.get(), &SamplePlotAxis::minChanged);
    QSignalSpy maxSpy(axis.get(), &SamplePlotAxis::maxChanged);

    // -20 px at 0.5 units per pixel is a shift by -10. The minimum already sits on its bound and
    // stays without a signal, the maximum moves to 90: the range shrinks instead of the whole move
    // being refused.
    axis->pan(-20); // ten units towards lower values
    QCOMPARE(axis->min(), 0.0);
    QCOMPARE(axis->max(), 90.0);
    QCOMPARE(minSpy.count(), 0);
    QCOMPARE(maxSpy.count(), 1);

    // The scale follows the smaller range: 90 units on 200 px are 0.45 per pixel, so 40 px move
    // both edges by 18.
    axis->pan(40);
    QCOMPARE(axis->min(), 18.0);
    QCOMPARE(axis->max(), 108.0);

    // Neither a NaN distance nor a pan on a locked axis may move an edge. The values from the step
    // before are checked again for both.
    axis->pan(qQNaN());
    axis->setLocked(true);
    axis->pan(40);
    QCOMPARE(axis->min(), 18.0);
    QCOMPARE(axis->max(), 108.0);
}

void tst_PlotAxis::zoomKeepsAMinimumRange()
{
    auto axis = makeAxis(SamplePlotAxis::Linear, 0, 100);
    // The factor scales the distance of each edge from the given centre: 50 units on either side
    // become 25. Below 1 it zooms in, above 1 it zooms out.
    axis->zoom(50, 0.5);
    QCOMPARE(axis->min(), 25.0);
    QCOMPARE(axis->max(), 75.0);

    double previous = axis->range();
    int steps = 0;
    // Halves the range until a zoom no longer changes it. From 50 units, twelve halvings give
    // about 0.0122, and one more would give about 0.0061, below the floor of 0.01. The limit of
    // 100 steps ends the loop if no floor were kept.
    for (; steps < 100; ++steps) {
        axis->zoom(50, 0.5);
        if (axis->range() == previous)
            break;
        previous = axis->range();
    }
    QVERIFY(steps < 100);
    QVERIFY(axis->range() >= 0.01);
    QVERIFY(axis->range() < 0.02);

    // Zooming out by 2 around 50 asks for -50..150. The upper bound cuts the maximum to 120 while
    // the minimum still gets its full move, so the centre does not stay in the middle.
    auto bounded = makeAxis(SamplePlotAxis::Linear, 0, 100);
    bounded->setBoundsMax(120);
    bounded->zoom(50, 2.0);
    QCOMPARE(bounded->min(), -50.0);
    QCOMPARE(bounded->max(), 120.0);
    bounded->setLocked(true);
    bounded->zoom(50, 0.5);
    QCOMPARE(bounded->min(), -50.0);
    QCOMPARE(bounded->max(), 120.0);
}

void tst_PlotAxis::fitRange_data()
{
    QTest::addColumn<SamplePlotAxis::Type>("type");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("visibleMin");
    QTest::addColumn<double>("visibleMax");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("blend");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");

    // The default visible range 0..0.1 widens the target 10..20 to 0..20: margin 2 each side.
    QTest::newRow("jump") << SamplePlotAxis::Linear << 0.0 << 100.0 << 0.0 << 0.1 << 10.0
                          << 20.0 << 0.0 << -2.0 << 22.0;
    // The blend is the share of the current range that is kept. At 0 the target is taken at once;
    // at 0.5 the result lies halfway between 0..100 and -2..22, which is -1..61.
    QTest::newRow("blend half") << SamplePlotAxis::Linear << 0.0 << 100.0 << 0.0 << 0.1 << 10.0
                                << 20.0 << 0.5 << -1.0 << 61.0;
    // The current range is about 1e9 away from the target. Halfway between them nothing of the
    // data would be in view, so the target is taken whole in spite of the blend.
    QTest::newRow("far away: no blend") << SamplePlotAxis::Linear << 1e9 << 1e9 + 100 << 0.0
                                        << 0.1 << 10.0 << 20.0 << 0.5 << -2.0 << 22.0;
    // A visible minimum above the visible maximum switches the widening off. The target stays
    // 10..20, with a tenth of its width as margin on each side.
    QTest::newRow("visible range off") << SamplePlotAxis::Linear << 0.0 << 100.0 << 1.0 << 0.0
                                       << 10.0 << 20.0 << 0.0 << 9.0 << 21.0;
    // A target without width gives no scale to zoom to. The current range is kept and stretched to
    // reach the point, 0..100 becoming 0..150; a blend by half would have given 75..125.
    QTest::newRow("single point") << SamplePlotAxis::Linear << 0.0 << 100.0 << 1.0 << 0.0
                                  << 150.0 << 150.0 << 0.5 << 0.0 << 150.0;
    // log10(0) is not finite and counts as 0; log10(0.1) = -1 does not widen 1..2.
    QTest::newRow("logarithmic") << SamplePlotAxis::Logarithmic << 0.0 << 3.0 << 0.0 << 0.1
                                 << 1.0 << 2.0 << 0.0 << -0.2 << 2.2;
}

void tst_PlotAxis::fitRange()
{
    QFETCH(SamplePlotAxis::Type, type);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, visibleMin);
    QFETCH(double, visibleMax);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, blend);
    QFETCH(double, low);
    QFETCH(double, high);

    auto axis = makeAxis(type, min, max);
    axis->setZoomFitVisibleRangeMin(visibleMin);
    axis->setZoomFitVisibleRangeMax(visibleMax);
    QSignalSpy spy(axis.get(), &SamplePlotAxis::minChanged);
    const auto [l, h] = axis->fitRange(a, b, blend);
    QCOMPARE(l, low);
    QCOMPARE(h, high);
    // fitRange only computes the pair. Storing it is left to the caller, so there must be no
    // signal and the minimum must be the old one.
    QCOMPARE(spy.count(), 0);
    QCOMPARE(axis->min(), min);
}

void tst_PlotAxis::tickSpacing_data()
{
    QTest::addColumn<SamplePlotAxis::Type>("type");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("pixels");
    QTest::addColumn<double>("step");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("subSecond");

    const double nine = localSeconds(15, 9, 0);
    const QString dateLine = QStringLiteral("\nyyyy-MM-dd");
    QTest::newRow("today 09:00-09:10") << SamplePlotAxis::Time << nine << nine + 600 << 1000.0
                                       << 60.0 << "hh:mm" << false;
    QTest::newRow("yesterday 09:00-09:10")
            << SamplePlotAxis::Time << nine - 86400 << nine - 86400 + 600 << 1000.0 << 60.0
            << "hh:mm" + dateLine << false;
    // The range lies entirely within today but starts exactly at midnight, and this edge already
    // brings the date line. The first row, starting at 09:00, has none.
    QTest::newRow("from local midnight") << SamplePlotAxis::Time << localSeconds(15, 0, 0)
                                         << nine << 1000.0 << 3600.0 << "hh:mm" + dateLine
                                         << false;
    QTest::newRow("into tomorrow") << SamplePlotAxis::Time << nine << localSeconds(16, 0, 0)
                                   << 1000.0 << 7200.0 << "hh:mm" + dateLine << false;
    QTest::newRow("5 s over 1000 px") << SamplePlotAxis::Time << nine << nine + 5 << 1000.0
                                      << 1.0 << "hh:mm:ss" << false;
    // The step may be longer than the whole range: 8 s on 20 px per second are 160 px, so at most
    // one tick falls into the 5 s shown.
    QTest::newRow("5 s over 100 px") << SamplePlotAxis::Time << nine << nine + 5 << 100.0 << 8.0
                                     << "hh:mm:ss" << false;
    // At 2000 px per second the step of 0.0625 s is 125 px wide. Steps below a second switch the
    // format to milliseconds and set subSecond, which durations need as well.
    QTest::newRow("half a second") << SamplePlotAxis::Time << nine << nine + 0.5 << 1000.0
                                    << 0.0625 << "hh:mm:ss.zzz" << true;
    QTest::newRow("ten days") << SamplePlotAxis::Time << nine << nine + 864000 << 1000.0
                              << 86400.0 << "hh:mm" + dateLine << false;
    QTest::newRow("linear 0-100 over 500") << SamplePlotAxis::Linear << 0.0 << 100.0 << 500.0
                                           << 10.0 << "" << false;
    // Compared with the row before, less than half the width asks for four times the step: 40
    // units are 80 px apart, while 20 units would leave only 40 px.
    QTest::newRow("linear 0-100 over 200") << SamplePlotAxis::Linear << 0.0 << 100.0 << 200.0
                                           << 40.0 << "" << false;
    QTest::newRow("linear 0-7 over 1000") << SamplePlotAxis::Linear << 0.0 << 7.0 << 1000.0
                                          << 0.5 << "" << false;
    QTest::newRow("log 3 decades over 300") << SamplePlotAxis::Logarithmic << 0.0 << 3.0
                                            << 300.0 << 1.0 << "" << false;
    // Without a positive range and width there is nothing to divide. The step then keeps the value
    // the caller passed in, the 100 set in the test, and the format stays empty.
    QTest::newRow("zero range") << SamplePlotAxis::Linear << 5.0 << 5.0 << 500.0 << 100.0 << ""
                                << false;
    QTest::newRow("negative range") << SamplePlotAxis::Linear << 10.0 << 0.0 << 500.0 << 100.0
                                    << "" << false;
    QTest::newRow("no pixels") << SamplePlotAxis::Linear << 0.0 << 100.0 << 0.0 << 100.0 << ""
                               << false;
    QTest::newRow("time, zero range") << SamplePlotAxis::Time << nine << nine << 500.0 << 100.0
                                      << "" << false;
}

void tst_PlotAxis::tickSpacing()
{
    QFETCH(SamplePlotAxis::Type, type);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, pixels);
    QFETCH(double, step);
    QFETCH(QString, format);
    QFETCH(bool, subSecond);

    auto axis = makeAxis(type, min, max);
    double s = 100;
    axis->tickSpacing(s, pixels);
    QCOMPARE(s, step);
    QCOMPARE(axis->timeFormat(), format);
    QCOMPARE(axis->subSecond(), subSecond);
}

void tst_PlotAxis::formatLabel_data()
{
    QTest::addColumn<SamplePlotAxis::Type>("type");
    QTest::addColumn<double>("range"); // of the time axis whose tick spacing picks the format
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<QString>("label");

    const double nine = localSeconds(15, 9, 0);
    // The sum is slightly more than 0.3 in binary floating point. The label is rounded to a few
    // digits, so such noise does not show.
    QTest::newRow("linear") << SamplePlotAxis::Linear << 0.0 << 0.1 + 0.2 << false << "0.3";
    QTest::newRow("linear, relative") << SamplePlotAxis::Linear << 0.0 << 10.0 << true << "+10";
    QTest::newRow("linear, relative zero") << SamplePlotAxis::Linear << 0.0 << 0.0 << true << "+0";
    QTest::newRow("linear, negative") << SamplePlotAxis::Linear << 0.0 << -2.5 << true << "-2.5";
    QTest::newRow("linear, large") << SamplePlotAxis::Linear << 0.0 << 123456789.0 << false
                                   << "1.2346E+08";
    QTest::newRow("linear, below a millionth") << SamplePlotAxis::Linear << 0.0 << 4e-7 << false
                                               << "0";
    // A type value outside the enumeration is labelled like a linear axis.
    QTest::newRow("type outside the list") << SamplePlotAxis::Type(7) << 0.0 << 0.5 << true
                                           << "+0.5";
    QTest::newRow("log") << SamplePlotAxis::Logarithmic << 0.0 << 100.0 << false << "100";
    // Relative labels on a logarithmic axis are factors, marked with x, where the linear ones are
    // differences with a sign. The value passed is the factor itself, not its exponent.
    QTest::newRow("log, relative") << SamplePlotAxis::Logarithmic << 0.0 << 0.1 << true
                                   << "x0.1";
    // 3725 s are 1 h, 2 min and 5 s. Relative times are shown as durations, so neither the time
    // zone nor the date plays a part.
    QTest::newRow("duration") << SamplePlotAxis::Time << 600.0 << 3725.0 << true << "+01:02:05";
    QTest::newRow("negative duration") << SamplePlotAxis::Time << 600.0 << -5.0 << true
                                       << "-00:00:05";
    QTest::newRow("duration, sub-second") << SamplePlotAxis::Time << 0.5 << 1.5 << true
                                          << "+00:00:01.500";
    QTest::newRow("local time") << SamplePlotAxis::Time << 600.0 << nine + 90 << false << "09:01";
    QTest::newRow("local time with date") << SamplePlotAxis::Time << 86400.0 * 3 << nine + 90
                                          << false << "09:01\n2026-03-15";
    // The format comes from the range of the axis and not from the value. The range is ten minutes
    // of today, so the label has no date although the value lies two weeks later. 03:30 also shows
    // that the hour of summer time is applied to that day.
    QTest::newRow("summer time") << SamplePlotAxis::Time << 600.0 << localSeconds(29, 3, 30)
                                 << false << "03:30";
    // Neither value can be turned into a date. The label is empty, with no warning, as init would
    // fail the test on one.
    QTest::newRow("time out of range") << SamplePlotAxis::Time << 600.0 << 1e300 << false << "";
    QTest::newRow("time NaN") << SamplePlotAxis::Time << 600.0 << qQNaN() << false << "";
}

void tst_PlotAxis::formatLabel()
{
    QFETCH(SamplePlotAxis::Type, type);
    QFETCH(double, range);
    QFETCH(double, value);
    QFETCH(bool, relative);
    QFETCH(QString, label);

    const double nine = localSeconds(15, 9, 0);
    auto axis = makeAxis(type, nine, nine + range);
    double step = 100;
    // Has to come before formatLabel: it stores the time format and the sub-second flag that the
    // label is made with. The step itself is not used here.
    axis->tickSpacing(step, 1000);
    QCOMPARE(axis->formatLabel(value, relative), label);
}

void tst_PlotAxis::drawGridLines()
{
    auto axis = makeAxis(SamplePlotAxis::Linear, 0, 100);
    RecordingEngine engine;
    // 0..100 on 500 px gives major ticks 10 units or 50 px apart. They run from 0 to 90, as the
    // one at the right edge is not drawn: ten positions, one of them the origin, with three steps
    // between each and the next, hence 30, 9 and 1.
    axis->draw(frame(QRectF(0, 0, 500, 100)), &engine, Qt::Horizontal, 0);

    QCOMPARE(engine.lines.size(), 3);
    QCOMPARE(engine.texts.size(), 0);
    const QList<QColor> colours { Qt::green, Qt::blue, Qt::red };
    const QList<int> counts { 30, 9, 1 }; // quarter steps, majors, the origin
    for (int i = 0; i < 3; ++i) {
        const auto &l = engine.lines[i];
        QCOMPARE(l.style, (LineStyle { colours[i], 1.0f, 0.0f, false, true }));
        QVERIFY(!l.polyline);
        // Every line is stored as two points, its start and its end, so the loop below goes
        // through them in pairs.
        QCOMPARE(int(l.points.size()), counts[i] * 2);
        for (size_t k = 0; k < l.points.size(); k += 2) {
            QCOMPARE(l.points[k].x, l.points[k + 1].x);
            QCOMPARE(l.points[k].y, 0.0f);
            QCOMPARE(l.points[k + 1].y, 100.0f);
        }
    }
    QCOMPARE(engine.lines[0].points[0].x, 12.5f);
    QCOMPARE(engine.lines[1].points[0].x, 50.0f);
    QCOMPARE(engine.lines[2].points[0].x, 0.0f);

    // Vertical: lines across the area; a logarithmic decade's minors at a quarter, a half and
    // three quarters of its value span.
    auto log = makeAxis(SamplePlotAxis::Logarithmic, 0, 2);
    RecordingEngine logEngine;
    log->draw(frame(QRectF(10, 0, 200, 100)), &logEngine, Qt::Vertical, 0);
    QCOMPARE(log->areaSpan(), -100.0);
    QCOMPARE(log->areaOffset(), 100.0);
    QCOMPARE(log->orientation(), Qt::Vertical);
    // Each decade has 50 px and three lines of two points, so two decades give 12 points. A
    // quarter of the way from 1 to 10 is 3.25 and three quarters is 7.75; in the second decade the
    // first line is at 32.5, one decade further up.
    const auto &minor = logEngine.lines[0].points;
    QCOMPARE(int(minor.size()), 12); // two decades of 50 px
    QCOMPARE(minor[0].x, 10.0f);
    QCOMPARE(minor[1].x, 210.0f);
    QCOMPARE(minor[0].y, float(100 - 50 * std::log10(3.25)));
    QCOMPARE(minor[4].y, float(100 - 50 * std::log10(7.75)));
    QCOMPARE(minor[6].y, float(100 - 50 * (1 + std::log10(3.25))));
}

void tst_PlotAxis::drawLabels_data()
{
    QTest::addColumn<SamplePlotAxis::Type>("type");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("origin");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<float>("firstPosition");

    QTest::newRow("linear") << SamplePlotAxis::Linear << 0.0 << 100.0 << 0.0 << int(Qt::Horizontal)
                            << QStringList { "0", "10", "20", "30", "40", "50", "60", "70", "80",
                                             "90" }
                            << 3.0f;
    // Ticks are counted from the origin and not from round values. The first is at 5, which is 25
    // px on this area, and the text starts 3 px to its right.
    QTest::newRow("relative to 5") << SamplePlotAxis::Linear << 0.0 << 100.0 << 5.0
                                   << int(Qt::Horizontal)
                                   << QStringList { "+0", "+10", "+20", "+30", "+40", "+50",
                                                    "+60", "+70", "+80", "+90", "Origin: 5" }
                                   << 28.0f;
    QTest::newRow("log") << SamplePlotAxis::Logarithmic << 0.0 << 3.0 << 1.0 << int(Qt::Vertical)
                         << QStringList { "1", "10", "100" } << 299.0f;
    // Dividing by the origin turns 1, 10 and 100 into x0.1, x1 and x10. The ticks stay where they
    // are, so the first position equals that of the row before.
    QTest::newRow("log relative to 10")
            << SamplePlotAxis::Logarithmic << 0.0 << 3.0 << 10.0 << int(Qt::Vertical)
            << QStringList { "x0.1", "x1", "x10", "Origin: 10" } << 299.0f;
    // A factor relative to a negative number has no meaning on a logarithmic axis. Plain values
    // are drawn and the corner text is left out, even with showOrigin set.
    QTest::newRow("log, origin not positive")
            << SamplePlotAxis::Logarithmic << 0.0 << 3.0 << -10.0 << int(Qt::Vertical)
            << QStringList { "1", "10", "100" } << 299.0f;
}

void tst_PlotAxis::drawLabels()
{
    QFETCH(SamplePlotAxis::Type, type);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, origin);
    QFETCH(int, orientation);
    QFETCH(QStringList, labels);
    QFETCH(float, firstPosition);

    auto axis = makeAxis(type, min, max);
    axis->setOrigin(origin);
    axis->setShowOrigin(true);
    const bool vertical = orientation == Qt::Vertical;
    // 500 px wide or 300 px high.
    const QRectF area = vertical ? QRectF(0, 0, 400, 300) : QRectF(0, 0, 500, 100);
    RecordingEngine engine;
    axis->draw(frame(area), &engine, Qt::Orientation(orientation), 1);
    // The label layer must not draw lines; otherwise they would appear twice once both layers are
    // drawn.
    QVERIFY(engine.lines.isEmpty());
    QCOMPARE(engine.textList(), labels);
    const auto &first = engine.texts.first();
    if (vertical) {
        // The labels keep 2 px from the right edge on a vertical axis and from the bottom on a
        // horizontal one. The vertical label also sits 1 px above its tick: 300 - 1 = 299.
        QCOMPARE(first.x, 398.0f);
        QCOMPARE(first.y, firstPosition);
        QCOMPARE(first.flags, Qt::AlignRight | Qt::AlignBottom);
    } else {
        QCOMPARE(first.x, firstPosition);
        QCOMPARE(first.y, 98.0f);
        QCOMPARE(first.flags, Qt::AlignLeft | Qt::AlignBottom);
    }
    // The expected list itself says whether the row has a corner text. It comes after all tick
    // labels, so it is the last text recorded.
    if (labels.last().startsWith(QLatin1String("Origin: "))) {
        const auto &corner = engine.texts.last();
        QCOMPARE(QPointF(corner.x, corner.y), vertical ? QPointF(398, 0) : QPointF(0, 98));
        QCOMPARE(corner.flags, vertical ? Qt::AlignRight | Qt::AlignTop
                                        : Qt::AlignLeft | Qt::AlignBottom);
    }

    // Without showOrigin the corner stays empty.
    axis->setShowOrigin(false);
    RecordingEngine plain;
    axis->draw(frame(area), &plain, Qt::Orientation(orientation), 1);
    QVERIFY(!plain.textList().join(QString()).contains(QLatin1String("Origin")));
}

void tst_PlotAxis::clockLabelsNameTheZoneAfterASwitch_data()
{
    QTest::addColumn<double>("min"); // UTC
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("today");
    QTest::addColumn<QStringList>("labels");
    // These times are given in UTC because the local hour from 02:00 to 03:00 occurs twice on the
    // day summer time ends, and a local time would not say which of the two is meant.
    const auto utc = [](int month, int day, int hour, int minute, int second) {
        return double(QDateTime(QDate(2026, month, day), QTime(hour, minute, second), Qt::UTC)
                              .toSecsSinceEpoch());
    };
    // Summer time ends at 01:00 UTC, 03:00 CEST becomes 02:00 CET.
    QTest::newRow("end of summer time")
            << utc(10, 25, 0, 59, 0) << utc(10, 25, 1, 1, 0) << utc(10, 25, 10, 0, 0)
            << QStringList { "02:59:00", "02:59:30", "02:00:00 CET", "02:00:30" };
    QTest::newRow("start of summer time")
            << utc(3, 29, 0, 59, 0) << utc(3, 29, 1, 1, 0) << utc(3, 29, 10, 0, 0)
            << QStringList { "01:59:00", "01:59:30", "03:00:00 CEST", "03:00:30" };
    // On another day the date line follows the zone.
    QTest::newRow("with the date")
            << utc(10, 25, 0, 59, 0) << utc(10, 25, 1, 1, 0) << utc(10, 27, 10, 0, 0)
            << QStringList { "02:59:00\n2026-10-25", "02:59:30\n2026-10-25",
                             "02:00:00 CET\n2026-10-25", "02:00:30\n2026-10-25" };
    // The same clock times a day after the switch, to show that the zone is named only where the
    // offset changes between two labels.
    QTest::newRow("no switch") << utc(10, 26, 0, 59, 0) << utc(10, 26, 1, 1, 0)
                               << utc(10, 26, 10, 0, 0)
                               << QStringList { "01:59:00", "01:59:30", "02:00:00", "02:00:30" };
}

void tst_PlotAxis::clockLabelsNameTheZoneAfterASwitch()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, today);
    QFETCH(QStringList, labels);
    TimeBase::setTestClock([today] { return today; });
    // The test clock is shared by all tests, and a failing QCOMPARE returns at once. The guard
    // sets noon of 15 March again on every way out, so a failure here does not spread to later
    // tests.
    auto restore = qScopeGuard([] { TimeBase::setTestClock([] { return noonToday; }); });
    auto axis = makeAxis(SamplePlotAxis::Time, min, max);
    RecordingEngine engine;
    // 120 s on 500 px gives ticks every 30 s or 125 px. The third one falls exactly on the switch
    // and is the one that names the new zone.
    axis->draw(frame(QRectF(0, 0, 500, 100)), &engine, Qt::Horizontal, 1);
    QCOMPARE(engine.textList(), labels);
}

void tst_PlotAxis::timeLabelsThinnedToFit_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("pixelSize"); // 0: the application's font
    QTest::addColumn<bool>("thinned");
    // A report lays its graph out at one and a half times the picture and draws it at two
    // thirds in a 14 point font: on a page of 100 dpi that is 29 of the plot's pixels, and
    // times with dates under them run together at the tick spacing of the screen.
    QTest::newRow("report, two days, 1050 px")
            << localSeconds(14, 0, 0) << localSeconds(16, 0, 0) << 1050.0 << 29 << true;
    QTest::newRow("report, two days, 450 px")
            << localSeconds(14, 0, 0) << localSeconds(16, 0, 0) << 450.0 << 29 << true;
    QTest::newRow("report, yesterday's hour, 1050 px")
            << localSeconds(14, 10, 0) << localSeconds(14, 11, 0) << 1050.0 << 29 << true;
    // Same width, font and length of time as the row before. Only the day differs: labels of today
    // carry no date line, are therefore narrower, and all of them fit.
    QTest::newRow("report, an hour today, 1050 px")
            << localSeconds(15, 10, 0) << localSeconds(15, 11, 0) << 1050.0 << 29 << false;
    QTest::newRow("screen, two days, 600 px")
            << localSeconds(14, 0, 0) << localSeconds(16, 0, 0) << 600.0 << 0 << false;
}

// Labels measured by the engine never overlap: they are thinned to every n-th tick, each one
// kept at its place and with its text; where they fit, all of them are drawn.
void tst_PlotAxis::timeLabelsThinnedToFit()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, width);
    QFETCH(int, pixelSize);
    QFETCH(bool, thinned);
    auto axis = makeAxis(SamplePlotAxis::Time, min, max);
    const QRectF area(0, 0, width, 100);
    // Drawn without measuring, this recording holds the label of every tick and serves as the
    // reference for the thinned one. The draw call is the same for both.
    RecordingEngine all;
    axis->draw(frame(area), &all, Qt::Horizontal, 1);
    RecordingEngine measured;
    measured.measuring = true;
    if (pixelSize > 0)
        measured.font.setPixelSize(pixelSize);
    axis->draw(frame(area), &measured, Qt::Horizontal, 1);

    // With fewer than two labels the loop below would compare nothing, and the test would pass
    // even if almost everything had been dropped.
    QVERIFY2(measured.texts.size() >= 2, qPrintable(measured.textList().join(" | ")));
    for (qsizetype k = 1; k < measured.texts.size(); ++k) {
        const RecordingEngine::Text &left = measured.texts.at(k - 1);
        const RecordingEngine::Text &right = measured.texts.at(k);
        // Horizontal labels are aligned to the left, so x is where the text begins and the
        // measured width leads to its end. Touching counts as overlapping, because the comparison
        // is strict.
        const double end = double(left.x) + measured.textWidth(left.text);
        QVERIFY2(end < double(right.x),
                 qPrintable(QStringLiteral("%1 ends at %2, %3 starts at %4")
                                    .arg(left.text, QString::number(end), right.text,
                                         QString::number(right.x))));
    }
    for (const RecordingEngine::Text &kept : measured.texts) {
        // Text and position have to match exactly. A label moved to make room, or one shortened to
        // fit, is not found among the reference labels.
        const bool found = std::any_of(all.texts.begin(), all.texts.end(), [&](const auto &t) {
            return t.text == kept.text && t.x == kept.x && t.y == kept.y;
        });
        QVERIFY2(found, qPrintable(kept.text));
    }
    QCOMPARE(measured.texts.size() < all.texts.size(), thinned);
}

void tst_PlotAxis::drawLaysOutEvenWhenHidden()
{
    auto axis = makeAxis(SamplePlotAxis::Linear, 0, 100);
    axis->setVisible(false);
    QSignalSpy spanSpy(axis.get(), &SamplePlotAxis::areaSpanChanged);
    QSignalSpy offsetSpy(axis.get(), &SamplePlotAxis::areaOffsetChanged);
    RecordingEngine engine;
    // Drawing is also what gives the axis its place, and the projections rely on that. A hidden
    // axis must therefore take over offset and span, although it draws nothing.
    axis->draw(frame(QRectF(20, 0, 300, 50)), &engine, Qt::Horizontal, 0);
    QCOMPARE(axis->areaSpan(), 300.0);
    QCOMPARE(axis->areaOffset(), 20.0);
    QCOMPARE(spanSpy.count(), 1);
    QCOMPARE(offsetSpy.count(), 1);
    axis->draw(frame(QRectF(20, 0, 300, 50)), &engine, Qt::Horizontal, 1);
    // Drawing again on the same area changes nothing, so no second signal is sent. Otherwise each
    // frame would look like a new layout to its listeners.
    QCOMPARE(spanSpy.count(), 1);
    QVERIFY(engine.lines.isEmpty() && engine.texts.isEmpty());

    // An area of NaN never replaces the layout.
    axis->draw(frame(QRectF(qQNaN(), 0, 300, 50)), &engine, Qt::Horizontal, 0);
    QCOMPARE(axis->areaOffset(), 20.0);
}

void tst_PlotAxis::degenerateLayoutsStayBounded_data()
{
    QTest::addColumn<SamplePlotAxis::Type>("type");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("origin");
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("anyTicks");

    // A width of 0 gives no scale for choosing a step, while the range is 2e10 wide. Ticks are
    // still expected, and the cap on their number is what keeps the lists short.
    QTest::newRow("no pixels, wide range") << SamplePlotAxis::Linear << -1e10 << 1e10 << 0.0
                                           << 0.0 << true;
    QTest::newRow("tiny pixels") << SamplePlotAxis::Linear << -1e10 << 1e10 << 0.0 << 1e-200
                                 << true;
    // An origin of 0 on this range and width gives ten ticks, as drawGridLines shows. That none
    // are expected here is due to the origin alone: the number of steps from 1e300 back to the
    // range is far too large for an integer.
    QTest::newRow("extreme origin") << SamplePlotAxis::Linear << 0.0 << 100.0 << 1e300 << 500.0
                                    << false;
    QTest::newRow("extreme negative origin") << SamplePlotAxis::Linear << 0.0 << 100.0 << -1e300
                                             << 500.0 << false;
    QTest::newRow("infinite origin") << SamplePlotAxis::Linear << 0.0 << 100.0 << qInf() << 500.0
                                     << false;
    QTest::newRow("zero range") << SamplePlotAxis::Linear << 5.0 << 5.0 << 0.0 << 500.0 << false;
    // The difference of the limits, 2e308, is beyond the largest double and becomes infinite,
    // although both limits are finite themselves.
    QTest::newRow("huge range") << SamplePlotAxis::Linear << -1e308 << 1e308 << 0.0 << 500.0
                                << false;
    QTest::newRow("time, no pixels") << SamplePlotAxis::Time << 0.0 << 1e9 << 0.0 << 0.0 << true;
    // Steps far below the origin's precision cannot be counted in integers; a step that
    // halves to 0 gives none.
    QTest::newRow("time, tiny range") << SamplePlotAxis::Time << 1e9 << 1e9 + 1e-7 << 0.0
                                      << 1e6 << false;
    QTest::newRow("time, step vanishes") << SamplePlotAxis::Time << 0.0 << 1e-310 << 0.0 << 1e6
                                         << false;
    QTest::newRow("time, far future") << SamplePlotAxis::Time << 1e300 << 2e300 << 0.0 << 500.0
                                      << true;
    QTest::newRow("time, extreme origin") << SamplePlotAxis::Time << 0.0 << 1e9 << 1e300 << 500.0
                                          << false;
    // 600 decades on half a pixel. The values run up to 1e300, close to the end of what a double
    // can hold, and ticks must still appear.
    QTest::newRow("log, extreme range") << SamplePlotAxis::Logarithmic << -300.0 << 300.0 << 1.0
                                        << 0.5 << true;
}

void tst_PlotAxis::degenerateLayoutsStayBounded()
{
    QFETCH(SamplePlotAxis::Type, type);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, origin);
    QFETCH(double, width);
    QFETCH(bool, anyTicks);

    auto axis = makeAxis(type, min, max);
    axis->setOrigin(origin);
    axis->setShowOrigin(true);
    RecordingEngine grid;
    RecordingEngine labels;
    axis->draw(frame(QRectF(0, 0, width, 100)), &grid, Qt::Horizontal, 0);
    axis->draw(frame(QRectF(0, 0, width, 100)), &labels, Qt::Horizontal, 1);

    // The three batches are recorded even when they are empty, so the indices used below exist in
    // the rows without ticks too.
    QCOMPARE(grid.lines.size(), 3);
    qint64 majors = 0;
    for (const auto &l : grid.lines)
        QVERIFY(qint64(l.points.size()) <= 2 * 3 * SamplePlotAxis::maxTicksPerPass);
    // The line at the origin is a major tick with a batch of its own, so both batches are added;
    // two points make one line. In the check above, the factor 3 stands for the steps between two
    // majors and the 2 for the points of a line.
    majors = qint64(grid.lines[1].points.size() + grid.lines[2].points.size()) / 2;
    QVERIFY(majors <= SamplePlotAxis::maxTicksPerPass);
    // One text more than the ticks is allowed for the origin in the corner, which showOrigin adds.
    QVERIFY(labels.texts.size() <= SamplePlotAxis::maxTicksPerPass + 1);
    QCOMPARE(majors > 0, anyTicks);
}

// The test class is defined in this source file and not in a header, so the generated moc code has
// to be included at its end, where the class is already known.
QTEST_MAIN(tst_PlotAxis)
#include "tst_plotaxis.moc"

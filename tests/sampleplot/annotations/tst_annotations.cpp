/*
 * Tests annotations from the bottom up: the interval tree against a plainly scanned std::set, the
 * annotation set with its closed overlap, removal and ownership, and then what each kind paints.
 * The set tests watch destruction through Counted, whose counter is shared by the whole process
 * and has to be back at zero between tests. The paint tests build a Plot, hand its context to
 * paint() and compare what the recording engine received with pixels worked out from the plot's
 * simple scale. initTestCase() has to run before any other annotation is built, because it checks
 * the first ids given out.
 */
#include "../recordingengine.h"

#include "zel/sampleplot/sampleannotation.h"
#include "zel/sampleplot/sampledata.h"
#include "zel/sampleplot/sampleplotaxis.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <set>
#include <stdexcept>

using namespace zel;

namespace {

// An annotation that counts the live instances, to check who destroys them.
class Counted final : public SampleAnnotation
{
public:
    Counted(double begin, double end)
        : SampleAnnotation(begin, end, 0, LineStyle())
    {
        ++alive;
    }
    ~Counted() override { --alive; }
    QRectF paint(const AnnotationPaintContext &) const override { return QRectF(); }

    // Shared by all tests, so a test that compares it with a fixed number relies on every earlier
    // Counted being gone.
    static int alive;
};
int Counted::alive = 0;

// A series with a colour of its own, as a parameter's history has.
class ColouredSeries final : public SampleData
{
public:
    // Changes only the colour and the dash offset. The width still comes from the base class, so
    // setLineWidth() on the series keeps its effect, and the odd offset of 3 shows whether an
    // annotation really took over the series' style.
    LineStyle lineStyle() const override
    {
        LineStyle style = SampleData::lineStyle();
        style.color = Qt::darkGreen;
        style.dashOffset = 3.0f;
        return style;
    }
};

// Sorted, so that the tests don't depend on the order in which the set visits its annotations. Ids
// rise with construction, so an expected list is written in the order the annotations were made.
std::vector<int> idsOverlapping(const SampleAnnotationSet &set, double a, double b)
{
    std::vector<int> ids;
    set.findOverlapping(a, b, [&ids](SampleAnnotation *annotation) { ids.push_back(annotation->id()); });
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A solid style that an annotation keeps as given; a default LineStyle() makes it derive its style
// from the series instead.
LineStyle ownStyle(QColor color, float width)
{
    return LineStyle { color, width, 0.0f, false, true };
}

// A plot area of 1000 × 500 px: x 0..100 (10 px per unit), y 0..10 (50 px per unit, upwards).
struct Plot
{
    Plot()
        : xAxis(nullptr, SamplePlotAxis::Linear)
        , yAxis(nullptr, SamplePlotAxis::Linear)
    {
        xAxis.setAreaSpan(1000);
        yAxis.setMax(10);
        // The offset at the bottom and the negative span turn the axis upwards: a value y lands at
        // 500 - 50 * y, so 0 is at pixel 500, 4 at 300 and 10 at 0.
        yAxis.setAreaOffset(500);
        yAxis.setAreaSpan(-500);
        // The context points at members of this very object. A copied Plot would still paint
        // through the axes and the engine of the one it was copied from.
        context.engine = &engine;
        context.xAxis = &xAxis;
        context.yAxis = &yAxis;
        context.xTransform = &xTransform;
        context.valueTransform = &valueTransform;
        context.series = &series;
    }

    RecordingEngine engine;
    SamplePlotAxis xAxis;
    SamplePlotAxis yAxis;
    ValueTransform xTransform;
    ValueTransform valueTransform;
    ColouredSeries series;
    AnnotationPaintContext context;
};

// Lets a braced list stand inside the test macros: the preprocessor splits arguments at commas
// within braces, but not at those within the parentheses of this call.
std::vector<PlotPoint> points(std::initializer_list<PlotPoint> list)
{
    return list;
}

// The sizes are compared first, so that the loop can index both lists.
bool samePoints(const std::vector<PlotPoint> &a, const std::vector<PlotPoint> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // qFuzzyCompare() is relative and would accept nothing but an exact match next to 0, a
        // common pixel here, hence the 1 added to both sides. For floats the tolerance is then
        // about 0.003 px at pixel 300.
        if (!qFuzzyCompare(1 + a[i].x, 1 + b[i].x) || !qFuzzyCompare(1 + a[i].y, 1 + b[i].y))
            return false;
    }
    return true;
}

} // namespace

// Annotations: ids, the interval tree and the set over it, styles and what each kind draws.
class tst_Annotations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls this before each test function and data row and drops the pattern afterwards,
    // so it has to be set anew each time. A test that expects a warning announces it with
    // ignoreMessage(), which takes precedence.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void intervalRefusesReversedEnds();
    void intervalTreeAgainstLinearScan();
    void sharedIntervalsAndRemoval();
    void closedOverlap_data();
    void closedOverlap();
    void refusesTimesThatAreNotFinite_data();
    void refusesTimesThatAreNotFinite();
    void ownership();
    void effectiveStyle();
    void paintLine();
    void paintPoint_data();
    void paintPoint();
    void paintPolyline();
    void paintBars();
    void logarithmicAxes();
};

// Qt Test runs this ahead of the other test functions. An annotation built earlier, such as a
// static one, would shift both ids; the other tests therefore read ids from the objects instead of
// assuming numbers.
void tst_Annotations::initTestCase()
{
    // The process-wide counter starts at 1 and counts every construction.
    SampleAnnotationVerticalBar first(1, 1, 0, LineStyle(), 1, QString());
    QCOMPARE(first.id(), 1);
    Counted second(2, 2);
    QCOMPARE(second.id(), 2);
}

void tst_Annotations::intervalRefusesReversedEnds()
{
    // Equal ends are allowed: a bar or a point that stands at a single time has such an interval.
    QCOMPARE(Interval(2, 2).high, 2.0);
    try {
        Interval(3, 2);
        QFAIL("no exception");
    } catch (const std::invalid_argument &error) {
        QCOMPARE(QString::fromLatin1(error.what()),
                 QStringLiteral("Low border is not lower or equal to high border."));
    }
}

// Applies the same operations to the tree and to a std::set of pairs and compares each result. The
// fixed seed makes a failure repeatable.
void tst_Annotations::intervalTreeAgainstLinearScan()
{
    // Small integer ends give many equal and touching intervals.
    QRandomGenerator random(7);
    IntervalTree tree;
    std::set<std::pair<double, double>> reference;
    // Starts 0..199 and lengths 0..14 give 3000 possible intervals, so the 2000 inserts below also
    // draw some that are already there, and the 3000 removals some that are not.
    auto randomInterval = [&random] {
        const double a = random.bounded(200);
        return Interval(a, a + random.bounded(15));
    };
    // A failing QCOMPARE or QVERIFY in here returns from the lambda only. That is why the test
    // asks currentTestFailed() after each call and leaves by itself.
    auto check = [&] {
        QCOMPARE(tree.size(), qsizetype(reference.size()));
        // The height limit of an AVL tree, about 1.44 * log2(n + 2), with a little room. For 4096
        // intervals it is 1.45 * 12 + 1, about 18.4.
        const double bound = 1.45 * std::log2(double(reference.size()) + 2) + 1;
        QVERIFY2(tree.height() <= bound, qPrintable(QString::number(tree.height())));
        for (int q = 0; q < 50; ++q) {
            const Interval query = randomInterval();
            std::set<std::pair<double, double>> expected;
            for (const auto &[low, high] : reference) {
                // Closed at both ends: [2, 3] and [3, 4] overlap because they share 3.
                if (low <= query.high && query.low <= high)
                    expected.insert({ low, high });
            }
            std::set<std::pair<double, double>> found;
            // The insert into the set fails on an interval that is already in it, so a tree that
            // reported one twice is caught here; comparing the two sets alone would hide it.
            for (const Interval &i : tree.overlapping(query.low, query.high))
                QVERIFY(found.insert({ i.low, i.high }).second);
            QCOMPARE(found, expected);
        }
    };

    for (int i = 0; i < 2000; ++i) {
        const Interval interval = randomInterval();
        // Both inserts report whether the interval was new, so a duplicate has to be refused and
        // must not add a node.
        QCOMPARE(tree.insert(interval), reference.insert({ interval.low, interval.high }).second);
    }
    check();
    if (QTest::currentTestFailed())
        return;
    for (int i = 0; i < 3000; ++i) {
        const Interval interval = randomInterval();
        // The reference is erased first and its answer kept: the tree has to hold the interval
        // exactly when the reference did, and remove() has to say so.
        const bool present = reference.erase({ interval.low, interval.high }) > 0;
        QCOMPARE(tree.contains(interval), present);
        QCOMPARE(tree.remove(interval), present);
        QVERIFY(!tree.contains(interval));
    }
    check();
    if (QTest::currentTestFailed())
        return;
    // Ascending inserts, the worst case for an unbalanced tree.
    tree.clear();
    reference.clear();
    for (int i = 0; i < 4096; ++i) {
        tree.insert(Interval(i, i + 0.5));
        reference.insert({ i, i + 0.5 });
    }
    // Twelve full levels hold 4095 nodes, so 4096 nodes need 13 levels when height counts nodes.
    // Without rebalancing these inserts would form a chain of 4096.
    QVERIFY(tree.height() <= 13);
    check();
    if (QTest::currentTestFailed())
        return;
}

// Several annotations may have the same interval. The tree then keeps one node for them, while the
// set counts and returns each one.
void tst_Annotations::sharedIntervalsAndRemoval()
{
    SampleAnnotationSet set;
    QVERIFY(set.isEmpty());
    auto a = std::make_unique<SampleAnnotationVerticalBar>(20, 20, 0, LineStyle(), 20, "a");
    auto b = std::make_unique<SampleAnnotationPoint>(20, 20, 0, LineStyle(), QPointF(20, 1), "b",
                                                     0, 33);
    // Read before the moves below, which leave the pointers empty.
    const int idA = a->id();
    const int idB = b->id();
    QVERIFY(set.add(std::move(a)));
    QVERIFY(set.add(std::move(b)));
    QCOMPARE(set.count(), 2);
    QCOMPARE(set.tree().size(), 1); // one node for the shared interval
    QCOMPARE(idsOverlapping(set, 0, 100), (std::vector<int> { idA, idB }));

    // A line given in falling order is filed under its ordered interval.
    auto line = std::make_unique<SampleAnnotationLine>(30, 10, 0, LineStyle(), QPointF(0, 1),
                                                       QPointF(0, 2));
    const int idLine = line->id();
    set.add(std::move(line));
    // The query 5..12 meets the line's interval 10..30 at its lower end and stays clear of the two
    // annotations at 20.
    QCOMPARE(idsOverlapping(set, 5, 12), (std::vector<int> { idLine }));

    // Takes the line along with the two annotations at 20, because 20 lies within 10..30. Both
    // tree nodes have to go, the shared one included.
    set.removeRange(20, 20);
    QCOMPARE(set.count(), 0);
    QVERIFY(set.isEmpty());
    QCOMPARE(set.tree().size(), 0);
}

// Each row is a query and what it should hit. The span 30..40 appears in the lists as 35, its y,
// because that is what tells it from the bars. The lists are ascending, like the sorted result.
void tst_Annotations::closedOverlap_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<QList<double>>("removed"); // bar times

    // Bars at 20 and 20.5, a span 30..40.
    QTest::newRow("10..20") << 10.0 << 20.0 << QList<double> { 20 };
    // Reversed ends are put in order, so this finds the same as the row before.
    QTest::newRow("20..10") << 20.0 << 10.0 << QList<double> { 20 };
    // Both ends only touch: the bar at 20.5 and the start of the span at 30 count, the bar at 20
    // does not.
    QTest::newRow("touching the span's start") << 20.5 << 30.0 << QList<double> { 20.5, 35 };
    QTest::newRow("inside the span") << 33.0 << 34.0 << QList<double> { 35 };
    QTest::newRow("after everything") << 40.5 << 50.0 << QList<double> {};
    QTest::newRow("everything") << -qInf() << qInf() << QList<double> { 20, 20.5, 35 };
    // A NaN end matches nothing, so the removal must leave all three annotations in place.
    QTest::newRow("NaN") << qQNaN() << 50.0 << QList<double> {};
}

// findOverlapping() and removeRange() have to agree on what a range hits, so one expected list
// serves for both.
void tst_Annotations::closedOverlap()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(QList<double>, removed);

    SampleAnnotationSet set;
    set.add(std::make_unique<SampleAnnotationVerticalBar>(20, 20, 0, LineStyle(), 20, "20"));
    set.add(std::make_unique<SampleAnnotationVerticalBar>(20.5, 20.5, 0, LineStyle(), 20.5, "20.5"));
    set.add(std::make_unique<SampleAnnotationHorizontalBar>(30, 40, 0, LineStyle(), 35, "35"));

    QList<double> found;
    set.findOverlapping(a, b, [&found](SampleAnnotation *annotation) {
        const auto *v = dynamic_cast<SampleAnnotationVerticalBar *>(annotation);
        // The set holds just two kinds here, so whatever is not a vertical bar is the horizontal
        // one, and the static_cast holds.
        found.append(v ? v->x() : static_cast<SampleAnnotationHorizontalBar *>(annotation)->y());
    });
    std::sort(found.begin(), found.end());
    QCOMPARE(found, removed);

    set.removeRange(a, b);
    QCOMPARE(set.count(), 3 - removed.size());
    QList<double> left;
    set.findOverlapping(-qInf(), qInf(), [&left](SampleAnnotation *annotation) {
        // Names the remaining annotations as the data rows do: the span that begins at 30 becomes
        // 35, a bar its time.
        left.append(annotation->timestampBegin() == 30 ? 35 : annotation->timestampBegin());
    });
    for (double t : removed)
        QVERIFY(!left.contains(t));
}

void tst_Annotations::refusesTimesThatAreNotFinite_data()
{
    QTest::addColumn<double>("begin");
    QTest::addColumn<double>("end");
    QTest::newRow("NaN begin") << qQNaN() << 1.0;
    QTest::newRow("NaN end") << 1.0 << qQNaN();
    QTest::newRow("infinite end") << 1.0 << qInf();
}

void tst_Annotations::refusesTimesThatAreNotFinite()
{
    QFETCH(double, begin);
    QFETCH(double, end);
    SampleAnnotationSet set;
    // Without this the pattern set in init() would turn the expected warning into a failure. It
    // also fails the test if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^zel::SampleAnnotationSet::add Refused an annotation "
                                            "whose times are not finite"));
    QVERIFY(!set.add(std::make_unique<Counted>(begin, end)));
    // The refused annotation is destroyed and not leaked, and neither the set nor its tree keeps a
    // trace of it.
    QCOMPARE(Counted::alive, 0);
    QVERIFY(set.isEmpty());
    QCOMPARE(set.tree().size(), 0);
}

void tst_Annotations::ownership()
{
    {
        // Lives in an inner block, so that the series is destroyed before the last check.
        SampleData series;
        SampleAnnotationSet *set = series.annotations();
        for (int i = 0; i < 10; ++i)
            set->add(std::make_unique<Counted>(i, i + 1));
        QCOMPARE(Counted::alive, 10);
        set->removeRange(2.5, 3.5); // [2,3] and [3,4]
        QCOMPARE(Counted::alive, 8);
        // Clearing the series destroys the eight annotations left, but the set itself stays: the
        // same pointer takes a new annotation below.
        series.clear();
        QCOMPARE(Counted::alive, 0);
        set->add(std::make_unique<Counted>(1, 2));
        QCOMPARE(Counted::alive, 1);
    }
    QCOMPARE(Counted::alive, 0); // destroyed with the series
}

void tst_Annotations::effectiveStyle()
{
    ColouredSeries series;
    SampleAnnotationVerticalBar derived(1, 1, 0, LineStyle(), 1, QString());
    const LineStyle own = ownStyle(Qt::red, 7.0f);
    SampleAnnotationVerticalBar styled(1, 1, 0, own, 1, QString());

    // A style of its own is returned unchanged, whatever the series looks like.
    QCOMPARE(styled.effectiveStyle(&series), own);
    // lineWidth 2: one pixel less would be 1, but at least 1.5.
    QCOMPARE(derived.effectiveStyle(&series), (LineStyle { Qt::darkGreen, 1.5f, 3.0f, true, true }));
    // 4 less one pixel is 3, above the least width of 1.5. The same annotation shows the change,
    // so the style is derived at the time of the call.
    series.setLineWidth(4.0f);
    QCOMPARE(derived.effectiveStyle(&series), (LineStyle { Qt::darkGreen, 3.0f, 3.0f, true, true }));
}

void tst_Annotations::paintLine()
{
    Plot plot;
    // On a time plot the times are the x coordinates, also in falling order.
    SampleAnnotationLine line(40, 20, 0, LineStyle(), QPointF(999, 2), QPointF(-999, 4));
    QRectF extent = line.paint(plot.context);
    QCOMPARE(plot.engine.lines.size(), 1);
    // Times 40 and 20 give x 400 and 200, values 2 and 4 give y 400 and 300. The 999 and -999 must
    // have no influence here.
    QVERIFY(samePoints(plot.engine.lines[0].points, points({ { 400, 400 }, { 200, 300 } })));
    QCOMPARE(plot.engine.lines[0].style, (LineStyle { Qt::darkGreen, 1.5f, 3.0f, true, true }));
    // The extent is in data units and ordered, although the line runs from 40 back to 20.
    QCOMPARE(extent, QRectF(QPointF(20, 2), QPointF(40, 4)));

    // On an XY plot the points' x, through the x transform; y through the value transform.
    plot.context.xyMode = 1;
    // Factor and offset: x 10 becomes 2 * 10 + 5 = 25, pixel 250, and 30 becomes 65, pixel 650.
    // The value 3 becomes 4, pixel 300.
    plot.xTransform = { 2.0, 5.0 };
    plot.valueTransform = { 1.0, 1.0 };
    SampleAnnotationLine flat(0, 0, 1, ownStyle(Qt::red, 2), QPointF(10, 3), QPointF(30, 3));
    extent = flat.paint(plot.context);
    QVERIFY(samePoints(plot.engine.lines[1].points, points({ { 250, 300 }, { 650, 300 } })));
    QCOMPARE(plot.engine.lines[1].style, ownStyle(Qt::red, 2));
    QCOMPARE(extent, QRectF(QPointF(25, 4), QPointF(65, 4))); // zero height: no data extent
    QCOMPARE(extent.height(), 0.0);
}

// A dot is one segment and a cross two. The series' dashed style reaches the cross but not the
// dot. Where no mark is drawn, markWidth is still the width that sets the label's distance.
void tst_Annotations::paintPoint_data()
{
    QTest::addColumn<int>("pointStyle");
    QTest::addColumn<bool>("styled");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("segments");
    QTest::addColumn<float>("markWidth");
    QTest::addColumn<bool>("dashed");

    // The point sits at (30, 4): pixel (300, 300).
    QTest::newRow("dot, series style") << 0 << false << "" << 1 << 4.0f << false;
    QTest::newRow("dot, own style") << 0 << true << "" << 1 << 2.0f << false;
    QTest::newRow("cross, series style") << 1 << false << "x" << 2 << 1.5f << true;
    QTest::newRow("cross, own style") << 1 << true << "x" << 2 << 2.0f << false;
    QTest::newRow("no mark, label only") << 2 << false << "only the label" << 0 << 1.5f << true;
    QTest::newRow("degree sign") << 0 << false << "25 °C" << 1 << 4.0f << false;
}

void tst_Annotations::paintPoint()
{
    QFETCH(int, pointStyle);
    QFETCH(bool, styled);
    QFETCH(QString, label);
    QFETCH(int, segments);
    QFETCH(float, markWidth);
    QFETCH(bool, dashed);

    Plot plot;
    const int flags = int(Qt::AlignLeft | Qt::AlignVCenter);
    SampleAnnotationPoint point(30, 30, 0, styled ? ownStyle(Qt::red, 2.0f) : LineStyle(),
                                QPointF(-1, 4), label, pointStyle, flags);
    const QRectF extent = point.paint(plot.context);
    // Unlike a line, a point returns no data extent: the rectangle is invalid and only carries the
    // point's pixel position in its top left corner.
    QVERIFY(!extent.isValid());
    QCOMPARE(extent.topLeft(), QPointF(300, 300));

    const QColor colour = styled ? QColor(Qt::red) : QColor(Qt::darkGreen);
    if (segments == 0) {
        QVERIFY(plot.engine.lines.isEmpty());
    } else {
        QCOMPARE(plot.engine.lines.size(), 1);
        const auto &mark = plot.engine.lines[0];
        // Two points for each segment: the cross is recorded as separate pairs, not as one
        // connected path.
        QCOMPARE(int(mark.points.size()), segments * 2);
        QCOMPARE(mark.style.lineWidth, markWidth);
        QCOMPARE(mark.style.dashed, dashed);
        QCOMPARE(mark.style.color, colour);
        if (pointStyle == 0) {
            // The dot is a segment just 0.001 px long, so its visible size comes from the line
            // width.
            QVERIFY(samePoints(mark.points, points({ { 300, 300 }, { 300.001f, 300 } })));
        } else {
            // 10 times the square root of 2, which puts each end of the cross 20 px from its
            // centre along the diagonal.
            const float d = 14.142136f;
            QVERIFY(samePoints(mark.points, points({ { 300 - d, 300 - d },
                                                     { 300 + d, 300 + d },
                                                     { 300 - d, 300 + d },
                                                     { 300 + d, 300 - d } })));
        }
    }
    if (label.isEmpty()) {
        QVERIFY(plot.engine.texts.isEmpty());
    } else {
        QCOMPARE(plot.engine.texts.size(), 1);
        const auto &text = plot.engine.texts[0];
        QCOMPARE(text.text, label);
        // 5 px beside the mark's edge: a cross in the series' style gives 300 + 5 + 0.75 = 305.75,
        // a dot in it 300 + 5 + 2 = 307.
        QCOMPARE(text.x, 300 + 5 + markWidth / 2);
        QCOMPARE(text.y, 300.0f);
        QCOMPARE(int(text.flags), flags);
        QCOMPARE(text.color, colour);
    }
}

void tst_Annotations::paintPolyline()
{
    Plot plot;
    plot.valueTransform = { 2.0, 1.0 };
    plot.context.xyMode = 1; // the points' own x either way
    SampleAnnotationPolyline polyline(0, 100, 0, LineStyle(),
                                      { QPointF(10, 0), QPointF(50, 2), QPointF(30, 1) });
    const QRectF extent = polyline.paint(plot.context);
    QCOMPARE(plot.engine.lines.size(), 1);
    QVERIFY(plot.engine.lines[0].polyline);
    // Values 0, 2 and 1 become 1, 5 and 3 through the factor 2 and the offset 1. The points keep
    // their order although x goes back from 50 to 30.
    QVERIFY(samePoints(plot.engine.lines[0].points,
                       points({ { 100, 450 }, { 500, 250 }, { 300, 350 } })));
    // Spans the points themselves, not the times 0..100 that the polyline is filed under.
    QCOMPARE(extent, QRectF(QPointF(10, 1), QPointF(50, 5)));

    SampleAnnotationPolyline empty(0, 100, 0, LineStyle(), {});
    const QRectF none = empty.paint(plot.context);
    QVERIFY(!none.isValid());
    // With no point to lower it, the left edge stays at the largest double. The engine still
    // receives a polyline, one without points.
    QCOMPARE(none.left(), std::numeric_limits<double>::max());
    QVERIFY(plot.engine.lines[1].points.empty());
}

void tst_Annotations::paintBars()
{
    Plot plot;
    plot.xAxis.setMinPad(0.1); // padded x: -10..110 over 1000 px
    SampleAnnotationVerticalBar vertical(20, 20, 0, LineStyle(), 99, QString());
    QCOMPARE(vertical.paint(plot.context), QRectF());
    // Asked from the axis, because with the padding 20 no longer lies at 20 * 10 = 200 px. The bar
    // runs over the whole height of the area, and its own x of 99 is ignored on a time plot.
    const float px = float(plot.xAxis.toPixel(20));
    QVERIFY(samePoints(plot.engine.lines[0].points, points({ { px, 500 }, { px, 0 } })));
    QCOMPARE(plot.engine.texts.size(), 1); // drawn even when empty
    QCOMPARE(plot.engine.texts[0].text, QString());
    // 2.5 px plus half of the derived line width of 1.5.
    QCOMPARE(plot.engine.texts[0].x, px + 2.5f + 0.75f);
    QCOMPARE(plot.engine.texts[0].y, 0.0f);
    QCOMPARE(int(plot.engine.texts[0].flags), 33);
    QCOMPARE(plot.engine.texts[0].color, QColor(Qt::darkGreen));

    // On an XY plot the bar stands at its own x.
    plot.context.xyMode = 1;
    vertical.paint(plot.context);
    const float own = float(plot.xAxis.toPixel(99));
    QCOMPARE(plot.engine.lines[1].points[0].x, own);

    SampleAnnotationHorizontalBar horizontal(0, 50, 0, ownStyle(Qt::blue, 3.0f), 4, "limit");
    QCOMPARE(horizontal.paint(plot.context), QRectF());
    // Spans the whole width of the area at value 4, although its times are only 0..50.
    QVERIFY(samePoints(plot.engine.lines[2].points, points({ { 0, 300 }, { 1000, 300 } })));
    const auto &text = plot.engine.texts.last();
    QCOMPARE(text.text, QStringLiteral("limit"));
    QCOMPARE(text.x, 2.5f);
    // 2.5 px and half of the line width of 3 above the line: 300 - 4 = 296.
    QCOMPARE(text.y, 300 - 2.5f - 1.5f);
    QCOMPARE(int(text.flags), 65);
    QCOMPARE(text.color, QColor(Qt::blue));
}

void tst_Annotations::logarithmicAxes()
{
    Plot plot;
    plot.yAxis.setType(SamplePlotAxis::Logarithmic);
    // The limits of a logarithmic axis are exponents of ten, so 3 stands for 1000.
    plot.yAxis.setMax(3); // 1..1000
    plot.valueTransform = { 1.0, 10.0 };

    // 90 + 10 = 100: axis coordinate 2, two thirds up, where a series sample of 90 lies.
    SampleAnnotationHorizontalBar bar(0, 1, 0, LineStyle(), 90, QString());
    bar.paint(plot.context);
    const float py = float(plot.yAxis.toPixel(2));
    QCOMPARE(plot.engine.lines[0].points[0].y, py);
    QVERIFY(qFuzzyCompare(py, 500.0f / 3));

    // Values 0 and 990 become 10 and 1000 through the offset of 10, so the extent reaches from 1
    // to 3 in axis coordinates.
    SampleAnnotationLine line(10, 20, 0, LineStyle(), QPointF(0, 0), QPointF(0, 990));
    const QRectF extent = line.paint(plot.context);
    QCOMPARE(extent, QRectF(QPointF(10, 1), QPointF(20, 3)));

    // A point takes the logarithm on a logarithmic x axis too; lines and bars never do.
    plot.xAxis.setType(SamplePlotAxis::Logarithmic);
    plot.xAxis.setMax(2); // 1..100 over 1000 px
    plot.context.xyMode = 1;
    SampleAnnotationPoint point(0, 0, 0, LineStyle(), QPointF(10, 90), QString(), 0, 0);
    const QRectF at = point.paint(plot.context);
    // x 10 has the logarithm 1, half of 0..2, so it lies at 500 px; the value 90 lands where the
    // bar above did.
    QCOMPARE(at.topLeft(), QPointF(500, py));
}

QTEST_MAIN(tst_Annotations)
#include "tst_annotations.moc"

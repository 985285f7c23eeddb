/*
 * Tests a filter that maps numbers through a polynomial fitted to calibration points, and maps
 * them back by solving it. Coefficients start with the constant term, so { 1, 2 } means 1 + 2x.
 * Points enter through add, which leaves the coefficients alone, or through the setters of degree
 * and data lists, which try a fit at once; several tests depend on that difference for their order
 * of calls. The later tests cover the JSON form and the view that scripts get of the filter,
 * including its role as a dependency of other expressions. Since init() makes warnings fail a
 * test, an expected one is announced with ignoreMessage before the call that causes it.
 */
#include "../filters2support.h"

#include "zel/core/filters/filtercalibration.h"
#include "zel/core/param/scriptable.h"
#include "zel/core/script/filterbinding.h"
#include "zel/core/script/filterexpr.h"
#include "zel/core/script/scriptengine.h"
#include "zel/core/script/scriptengine.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace zel;
using ztest::ContextFixture;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// Malformed text would give an empty object here, not an error.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// The tolerance is 1e-9 for expected values up to 1 in size and grows with them beyond that: for
// -21 it is 2.1e-8. The lengths must agree exactly, so a missing zero coefficient counts as a
// difference.
bool closeList(const QList<double> &a, const QList<double> &b)
{
    if (a.size() != b.size())
        return false;
    // The test is written as not within the limit instead of beyond the limit. Comparisons with
    // NaN are false, so a NaN on either side makes the lists unequal.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!(std::abs(a[i] - b[i]) <= 1e-9 * std::max(1.0, std::abs(b[i]))))
            return false;
    return true;
}

// A macro because QVERIFY2 returns from the function it stands in; inside a helper function it
// would leave only the helper and the test would run on. The two copies evaluate each argument
// once. A braced list with commas needs parentheses around it at the call.
#define COMPARE_LIST(actual, expected)                                                             \
    do {                                                                                           \
        const QList<double> a_ = (actual);                                                         \
        const QList<double> e_ = (expected);                                                       \
        QString text_;                                                                             \
        QDebug(&text_) << a_ << "!= expected" << e_;                                               \
        QVERIFY2(closeList(a_, e_), qPrintable(text_));                                            \
    } while (false)

// A variant that cannot be converted gives 0 and not NaN, so an expected 0 does not prove that a
// number came back.
double num(const QVariant &v)
{
    return v.toDouble();
}

// (x + 3)(x - 7) sampled at x = 0 .. 10.
void quadraticPoints(FilterCalibration &f)
{
    QList<double> x, y;
    for (int i = 0; i <= 10; ++i) {
        x << i;
        y << (i + 3.0) * (i - 7.0);
    }
    // The degree and the x values are set while there is no complete set of points, which leaves
    // the coefficients as they are. The fit that counts happens in setYdata, when both lists have
    // 11 entries.
    f.setDegree(2);
    f.setXdata(x);
    f.setYdata(y);
}

// Logs the change signals in order.
QStringList *record(FilterCalibration &f, QObject *context)
{
    // The caller owns the list and must keep it while the filter can still emit, because the
    // lambdas hold the bare pointer. The connections end with the context object, not with the
    // list.
    auto *log = new QStringList;
    QObject::connect(&f, &FilterCalibration::degreeChanged, context, [log] { *log << "degree"; });
    QObject::connect(&f, &FilterCalibration::xdataChanged, context, [log] { *log << "xdata"; });
    QObject::connect(&f, &FilterCalibration::ydataChanged, context, [log] { *log << "ydata"; });
    QObject::connect(&f, &FilterCalibration::coefficientsChanged, context,
                     [log] { *log << "coefficients"; });
    QObject::connect(&f, &FilterCalibration::invertedChanged, context,
                     [log] { *log << "inverted"; });
    return log;
}

} // namespace

class tst_Calibration : public QObject
{
    Q_OBJECT

private slots:
    // The setting lasts for one test only, which is why it is made here and not once for the whole
    // run.
    void init() { QTest::failOnWarning(QRegularExpression(".*")); }

    void newFilterIsIdentity_data();
    void newFilterIsIdentity();
    void nonFiniteInputsPassThrough_data();
    void nonFiniteInputsPassThrough();
    void fitStraightLine();
    void solvesWithinThePoints();
    void solvesOverAllNumbersWithoutPoints();
    void invertedSwapsDirections();
    void add_data();
    void add();
    void addRefusesUnequalLists();
    void fitEdgeCases();
    void resetEmptiesAndTells();
    void fitLine_data();
    void fitLine();
    void setters();
    void toJson();
    void fromJson_data();
    void fromJson();
    void registration();
    void scriptView();
    void scriptViewOfDeletedFilter();
    void scriptReadsAreDependencies_data();
    void scriptReadsAreDependencies();
};

void tst_Calibration::newFilterIsIdentity_data()
{
    QTest::addColumn<double>("x");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("positive") << 12.5;
    QTest::newRow("negative") << -1e6;
}

// The coefficients { 0, 1 } stand for 0 + 1x and return x itself. The degree of a new filter is 2
// nevertheless: it applies to the next fit and says nothing about the present number of
// coefficients.
void tst_Calibration::newFilterIsIdentity()
{
    QFETCH(double, x);
    FilterCalibration f(nullptr, nullptr);
    QCOMPARE(f.coefficients(), (QList<double> { 0, 1 }));
    QCOMPARE(f.degree(), 2);
    QCOMPARE(f.inverted(), false);
    // The stage makes no difference to the result; whether the polynomial is evaluated or solved
    // depends on the method called.
    for (Filter::Direction stage : { Filter::RawToValue, Filter::ValueToRaw }) {
        QCOMPARE(num(f.filterApply(x, stage)), x);
        QCOMPARE(num(f.filterInverse(x, stage)), x);
    }
    f.fit(); // no points: identity again
    QCOMPARE(f.coefficients(), (QList<double> { 0, 1 }));
}

void tst_Calibration::nonFiniteInputsPassThrough_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("invalid") << QVariant();
    QTest::newRow("text") << QVariant("abc");
    QTest::newRow("nan") << QVariant(NaN);
    QTest::newRow("inf") << QVariant(Inf);
    QTest::newRow("-inf") << QVariant(-Inf);
}

// What is not a finite number comes back as it went in, with its type, from both directions and
// whether or not they are swapped.
void tst_Calibration::nonFiniteInputsPassThrough()
{
    QFETCH(QVariant, value);
    FilterCalibration f(nullptr, nullptr);
    // 1 + 2x + 3x² is far from the identity, so a value that did get evaluated would come out
    // changed: a text taken as 0 would give 1.
    f.setCoefficients({ 1, 2, 3 });
    for (bool inverted : { false, true }) {
        f.setInverted(inverted);
        const QVariant a = f.filterApply(value);
        const QVariant i = f.filterInverse(value);
        QCOMPARE(a.typeId(), value.typeId());
        QCOMPARE(i.typeId(), value.typeId());
        // NaN is unequal even to itself, so for that row the type has to do. The other rows must
        // match in value too.
        if (value.typeId() != QMetaType::Double || !std::isnan(value.toDouble())) {
            QCOMPARE(a, value);
            QCOMPARE(i, value);
        }
    }
}

// The three points lie exactly on 1 + 2x, so a fit of degree 1 has to find { 1, 2 }.
void tst_Calibration::fitStraightLine()
{
    FilterCalibration f(nullptr, nullptr);
    f.setDegree(1);
    f.add(0, 1);
    f.add(1, 3);
    f.add(2, 5);
    QCOMPARE(f.coefficients(), (QList<double> { 0, 1 })); // add does not fit
    // Connected after the points are in, so the one signal counted belongs to fit().
    QSignalSpy changed(&f, &FilterCalibration::coefficientsChanged);
    f.fit();
    QCOMPARE(changed.count(), 1);
    COMPARE_LIST(f.coefficients(), (QList<double> { 1, 2 }));
    // 1 + 2 * 4 = 9, and back again (9 - 1) / 2 = 4. The 4 already lies beyond the last point at x
    // = 2.
    QCOMPARE(num(f.filterApply(4)), 9.0);
    QCOMPARE(num(f.filterInverse(9)), 4.0);
    // A straight line is solved without a range.
    QCOMPARE(num(f.filterInverse(21)), 10.0);
}

// A quadratic can have two solutions. The x values of the points, here 0 to 10, decide which one
// is returned.
void tst_Calibration::solvesWithinThePoints()
{
    FilterCalibration f(nullptr, nullptr);
    quadraticPoints(f);
    // (x + 3)(x - 7) multiplied out is x² - 4x - 21. Its lowest value is -25 at x = 2, so -100 is
    // reached nowhere, while 39 is reached at 10 and at -6, of which only 10 is in range.
    COMPARE_LIST(f.coefficients(), (QList<double> { -21, -4, 1 }));
    // Roots at -3 and 7: only 7 lies in [0, 10].
    QVERIFY(std::abs(num(f.filterInverse(0)) - 7) < 1e-9);
    // Both ends belong to the range.
    QVERIFY(std::abs(num(f.filterInverse(39)) - 10) < 1e-9);
    // No root in range: NaN, quietly.
    QVERIFY(std::isnan(num(f.filterInverse(-100))));
}

// Coefficients set by hand bring no points and so no range. Both roots, -3 and 7, are then valid
// answers, and the test accepts either.
void tst_Calibration::solvesOverAllNumbersWithoutPoints()
{
    FilterCalibration f(nullptr, nullptr);
    f.setCoefficients({ -21, -4, 1 });
    QVERIFY(f.xdata().isEmpty());
    const double x = num(f.filterInverse(0));
    QVERIFY2(std::abs(x - 7) < 1e-9 || std::abs(x + 3) < 1e-9, qPrintable(QString::number(x)));
}

// With the flag set, apply solves and inverse evaluates: (9 - 1) / 2 = 4 and 1 + 2 * 4 = 9.
void tst_Calibration::invertedSwapsDirections()
{
    FilterCalibration f(nullptr, nullptr);
    f.setCoefficients({ 1, 2 });
    QSignalSpy spy(&f, &FilterCalibration::invertedChanged);
    f.setInverted(true);
    // Setting the same value again is no change, so the spy stays at one.
    f.setInverted(true);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(num(f.filterApply(9)), 4.0);
    QCOMPARE(num(f.filterInverse(4)), 9.0);
}

void tst_Calibration::add_data()
{
    QTest::addColumn<QList<double>>("xdata");
    QTest::addColumn<double>("x");
    QTest::addColumn<QList<double>>("expectedX");
    QTest::addColumn<QList<double>>("expectedY"); // ydata holds 100 + index, the new point -1

    QTest::newRow("middle") << QList<double> { 1, 10 } << 5.0 << QList<double> { 1, 5, 10 }
                            << QList<double> { 100, -1, 101 };
    QTest::newRow("front") << QList<double> { 1, 10 } << 0.0 << QList<double> { 0, 1, 10 }
                           << QList<double> { -1, 100, 101 };
    QTest::newRow("back") << QList<double> { 1, 10 } << 11.0 << QList<double> { 1, 10, 11 }
                          << QList<double> { 100, 101, -1 };
    // The new point lands at index 1, ahead of both old fives. The x values alone could not show
    // this; the -1 in front of 101 and 102 does.
    QTest::newRow("equal-goes-first") << QList<double> { 1, 5, 5, 9 } << 5.0
                                      << QList<double> { 1, 5, 5, 5, 9 }
                                      << QList<double> { 100, -1, 101, 102, 103 };
    QTest::newRow("empty") << QList<double> {} << 3.0 << QList<double> { 3 }
                           << QList<double> { -1 };
}

// The point is inserted by its x value, so that a sorted list stays sorted, and y goes in at the
// same index to keep the pairs together. Both lists are announced, x first, while the coefficients
// stay as they were.
void tst_Calibration::add()
{
    QFETCH(QList<double>, xdata);
    QFETCH(double, x);
    QFETCH(QList<double>, expectedX);
    QFETCH(QList<double>, expectedY);
    FilterCalibration f(nullptr, nullptr);
    QList<double> ydata;
    for (qsizetype i = 0; i < xdata.size(); ++i)
        ydata << 100.0 + double(i);
    f.setXdata(xdata);
    f.setYdata(ydata);
    // Noted after the setters, which may have fitted, and before the log starts. Both then show
    // the effect of add alone.
    const QList<double> coefficients = f.coefficients();

    std::unique_ptr<QStringList> log(record(f, this));
    f.add(x, -1);
    QCOMPARE(f.xdata(), expectedX);
    QCOMPARE(f.ydata(), expectedY);
    QCOMPARE(*log, (QStringList { "xdata", "ydata" }));
    QCOMPARE(f.coefficients(), coefficients);
}

// With lists of different length there is no common index for a new pair, so add leaves both
// unchanged, announces nothing and warns with the two lengths, 3 and 1.
void tst_Calibration::addRefusesUnequalLists()
{
    FilterCalibration f(nullptr, nullptr);
    f.setXdata({ 1, 2, 3 });
    f.setYdata({ 1 });
    std::unique_ptr<QStringList> log(record(f, this));
    // Has to stand before the call. The test also fails if the announced message never comes.
    QTest::ignoreMessage(QtWarningMsg,
                         "zel::FilterCalibration::add xdata and ydata differ in length: 3 1");
    f.add(5, 5);
    QCOMPARE(f.xdata(), (QList<double> { 1, 2, 3 }));
    QCOMPARE(f.ydata(), QList<double> { 1 });
    QVERIFY(log->isEmpty());
}

// One filter goes through all the cases, so each part starts from the state left by the one
// before. The coefficients { 5, 6 } serve as a marker: no fit in here produces them, so finding
// them again shows that they were left alone.
void tst_Calibration::fitEdgeCases()
{
    FilterCalibration f(nullptr, nullptr);
    // Unequal lists: coefficients stay, silently.
    f.setXdata({ 1, 2, 3 });
    f.setYdata({ 1, 2 });
    f.setCoefficients({ 5, 6 });
    f.fit();
    QCOMPARE(f.coefficients(), (QList<double> { 5, 6 }));

    // A negative degree cannot be fitted: coefficients stay, with a warning.
    f.setYdata({ 1, 2, 3 });
    // The lists match now and the setter fits at once. The points (1, 1), (2, 2) and (3, 3) lie on
    // y = x, so the quadratic term comes out as 0 within the tolerance.
    COMPARE_LIST(f.coefficients(), (QList<double> { 0, 1, 0 })); // fitted, degree 2
    f.setCoefficients({ 5, 6 });
    // setDegree tries a fit itself, so the warning is announced before it and no call of fit() is
    // needed.
    QTest::ignoreMessage(QtWarningMsg, "zel::FilterCalibration::fit Negative degree -1");
    f.setDegree(-1);
    QCOMPARE(f.coefficients(), (QList<double> { 5, 6 }));

    // Degree 0 fits the mean, which cannot be solved.
    f.setDegree(0);
    // (1 + 2 + 3) / 3 = 2, which is then the result for any x, 100 included.
    COMPARE_LIST(f.coefficients(), QList<double> { 2 });
    QCOMPARE(num(f.filterApply(100)), 2.0);
    // A constant leaves no x to solve for, so even 2, the value it has everywhere, gives NaN.
    QTest::ignoreMessage(QtWarningMsg, "Cannot solve a polynomial of degree 0");
    QVERIFY(std::isnan(num(f.filterInverse(2))));

    // A point that is no finite number cannot be fitted: coefficients stay, with a warning.
    const char *notFinite
            = "zel::FilterCalibration::fit A calibration point is not a finite number; not fitted";
    f.setDegree(1);
    // Set after the degree, because setDegree has just fitted the points, still finite then, and
    // replaced the marker.
    f.setCoefficients({ 5, 6 });
    QTest::ignoreMessage(QtWarningMsg, notFinite);
    f.setXdata({ 1, qInf(), 3 });
    QCOMPARE(f.coefficients(), (QList<double> { 5, 6 }));
    // These points are finite again, so this call fits and overwrites the marker, which has to be
    // set anew for the case of a bad y value.
    f.setXdata({ 1, 2, 3 });
    f.setCoefficients({ 5, 6 });
    QTest::ignoreMessage(QtWarningMsg, notFinite);
    f.setYdata({ 1, qQNaN(), 3 });
    QCOMPARE(f.coefficients(), (QList<double> { 5, 6 }));

    // An empty list restores the identity.
    f.setXdata({});
    // The y list still has three entries at this point: an empty x list restores the identity even
    // though the lengths differ.
    QCOMPARE(f.coefficients(), (QList<double> { 0, 1 }));
}

// A reset also takes the coefficients away and does not return to the identity of a new filter.
void tst_Calibration::resetEmptiesAndTells()
{
    FilterCalibration f(nullptr, nullptr);
    f.add(1, 2);
    f.add(2, 4);
    f.fit();
    // Connected only now, so that the log holds nothing from the preparation.
    std::unique_ptr<QStringList> log(record(f, this));
    f.reset();
    QVERIFY(f.xdata().isEmpty());
    QVERIFY(f.ydata().isEmpty());
    QVERIFY(f.coefficients().isEmpty());
    // One signal for each list that was emptied, in this order; degree and inverted are not
    // announced.
    QCOMPARE(*log, (QStringList { "xdata", "ydata", "coefficients" }));

    // Nothing left to evaluate (0) or to solve (NaN).
    QCOMPARE(num(f.filterApply(3)), 0.0);
    // The reported degree is one less than the number of coefficients, so none at all gives -1.
    QTest::ignoreMessage(QtWarningMsg, "Cannot solve a polynomial of degree -1");
    QVERIFY(std::isnan(num(f.filterInverse(3))));

    // A second reset finds the lists empty already and announces nothing.
    log->clear();
    f.reset();
    QVERIFY(log->isEmpty());
}

void tst_Calibration::fitLine_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("npoints");
    QTest::addColumn<QList<double>>("xs");

    // The points are evenly spaced with both ends included, so the step is (max - min) / (npoints
    // - 1), here 10 / 2 = 5. It may be negative: from 4 to 1 in four points it is -1.
    QTest::newRow("three") << 0.0 << 10.0 << 3 << QList<double> { 0, 5, 10 };
    QTest::newRow("descending") << 4.0 << 1.0 << 4 << QList<double> { 4, 3, 2, 1 };
    QTest::newRow("two") << -1.0 << 1.0 << 2 << QList<double> { -1, 1 };
    // That formula would divide by zero for a single point; the answer is min alone. Zero or fewer
    // points give empty lists.
    QTest::newRow("one-at-min") << 2.0 << 8.0 << 1 << QList<double> { 2 };
    QTest::newRow("zero") << 0.0 << 10.0 << 0 << QList<double> {};
    QTest::newRow("negative") << 0.0 << 10.0 << -5 << QList<double> {};
}

void tst_Calibration::fitLine()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(int, npoints);
    QFETCH(QList<double>, xs);
    FilterCalibration f(nullptr, nullptr);
    f.setCoefficients({ 1, 0, 2 });
    const QVariantMap line = f.fitLine(min, max, npoints);
    // Both keys are present in all rows, also when the lists are empty. A QVariantMap returns its
    // keys sorted.
    QCOMPARE(line.keys(), (QStringList { "xdata", "ydata" }));
    QCOMPARE(line.value("xdata").metaType(), QMetaType::fromType<QList<double>>());
    QCOMPARE(line.value("xdata").value<QList<double>>(), xs);
    // The expected values come from the formula itself: { 1, 0, 2 } is 1 + 2x², so x = 5 gives 51.
    QList<double> ys;
    for (double x : xs)
        ys << 1 + 2 * x * x;
    QCOMPARE(line.value("ydata").value<QList<double>>(), ys);
}

// A setter announces its own property first, and then the coefficients if the fit that follows has
// changed them.
void tst_Calibration::setters()
{
    FilterCalibration f(nullptr, nullptr);
    std::unique_ptr<QStringList> log(record(f, this));
    f.setDegree(1);
    QCOMPARE(*log, QStringList { "degree" }); // refitting without points keeps the identity
    log->clear();

    // Each list setter fits; the fit notifies only when the coefficients change.
    f.setXdata({ 0, 1 });
    // The same list again is no change, so xdata appears once in the log.
    f.setXdata({ 0, 1 });
    // Now both lists have two entries and can be fitted: (0, 1) and (1, 3) lie on 1 + 2x.
    f.setYdata({ 1, 3 });
    QCOMPARE(*log, (QStringList { "xdata", "ydata", "coefficients" }));
    COMPARE_LIST(f.coefficients(), (QList<double> { 1, 2 }));
    log->clear();

    // Writing the stored list back unchanged is no change.
    f.setCoefficients(f.coefficients());
    // The filter's own list was written back because the fitted numbers may differ from a typed {
    // 1, 2 } in the last digits, which would count as a change.
    QVERIFY(log->isEmpty());
}

void tst_Calibration::toJson()
{
    ContextFixture fx;
    JsonContext context(&fx.factories);
    FilterCalibration f(nullptr, &fx.context);
    f.setObjectName("cal");
    f.setDegree(1);
    f.add(0, 1);
    // JSON has no NaN, so this value is expected as null in the output.
    f.add(2, NaN);
    // Set by hand after the points, since a point with NaN cannot be fitted; add does not try to.
    f.setCoefficients({ 1, 2 });
    f.setInverted(true);
    // Compared as objects, so the order of the keys does not matter.
    QCOMPARE(context.toJson(&f).toObject(),
             parse(R"({"@type": "zel::FilterCalibration", "objectName": "cal", "degree": 1,
                       "xdata": [0, 2], "ydata": [1, null], "coefficients": [1, 2],
                       "inverted": true})"));
}

void tst_Calibration::fromJson_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QList<double>>("xdata");
    QTest::addColumn<QList<double>>("ydata");
    QTest::addColumn<QList<double>>("coefficients");
    QTest::addColumn<int>("degree");
    QTest::addColumn<bool>("inverted");

    // The points would give { 1, 2 }, but the stored { 7, 8 } are taken over and no fit replaces
    // them.
    QTest::newRow("stored-coefficients-win")
        << R"({"xdata": [0, 1, 2], "ydata": [1, 3, 5], "coefficients": [7, 8], "degree": 1,
              "inverted": true})"
        << QList<double> { 0, 1, 2 } << QList<double> { 1, 3, 5 } << QList<double> { 7, 8 } << 1
        << true;
    // Without stored coefficients the points are fitted, using the degree from the same object.
    QTest::newRow("without-coefficients-fits")
        << R"({"xdata": [0, 1, 2], "ydata": [1, 3, 5], "degree": 1})"
        << QList<double> { 0, 1, 2 } << QList<double> { 1, 3, 5 } << QList<double> { 1, 2 } << 1
        << false;
    // With no degree given the filter keeps its 2 and fits with that; 0, 1 and 4 are the squares
    // of x, hence { 0, 0, 1 }.
    QTest::newRow("fits-with-current-degree")
        << R"({"xdata": [0, 1, 2], "ydata": [0, 1, 4]})" << QList<double> { 0, 1, 2 }
        << QList<double> { 0, 1, 4 } << QList<double> { 0, 0, 1 } << 2 << false;
    QTest::newRow("empty-object") << "{}" << QList<double> {} << QList<double> {}
                                  << QList<double> { 0, 1 } << 2 << false;
    // A value that is no array counts as an empty list. An element that is no number becomes 0 but
    // keeps its place, so four elements remain four.
    QTest::newRow("not-arrays-and-elements")
        << R"({"xdata": 5, "ydata": {"a": 1}, "coefficients": [1, "two", null, true]})"
        << QList<double> {} << QList<double> {} << QList<double> { 1, 0, 0, 0 } << 2 << false;
    // Values of the wrong type leave degree and inverted at what a new filter has.
    QTest::newRow("bad-degree-and-flag")
        << R"({"degree": "three", "inverted": [1]})" << QList<double> {} << QList<double> {}
        << QList<double> { 0, 1 } << 2 << false;
    // Lists of unequal length are loaded as they stand, neither cut nor filled up.
    QTest::newRow("unequal-lengths-keep-stored")
        << R"({"xdata": [0, 1, 2], "ydata": [1, 3], "coefficients": [4, 5]})"
        << QList<double> { 0, 1, 2 } << QList<double> { 1, 3 } << QList<double> { 4, 5 } << 2
        << false;
}

void tst_Calibration::fromJson()
{
    QFETCH(QString, json);
    QFETCH(QList<double>, xdata);
    QFETCH(QList<double>, ydata);
    QFETCH(QList<double>, coefficients);
    QFETCH(int, degree);
    QFETCH(bool, inverted);

    ContextFixture fx;
    JsonContext context(&fx.factories);
    FilterCalibration f(nullptr, &fx.context);
    // No warning is announced for any row, so the malformed ones have to be read silently.
    f.fromJson(QJsonDocument::fromJson(json.toUtf8()).object(), &context);
    QCOMPARE(f.xdata(), xdata);
    QCOMPARE(f.ydata(), ydata);
    COMPARE_LIST(f.coefficients(), coefficients);
    QCOMPARE(f.degree(), degree);
    QCOMPARE(f.inverted(), inverted);

    // And back again.
    FilterCalibration g(nullptr, &fx.context);
    // A fresh filter reads the result, so nothing can be left over from the first load.
    g.fromJson(f.toJson(&context), &context);
    QCOMPARE(g.xdata(), f.xdata());
    QCOMPARE(g.ydata(), f.ydata());
    // Compared exactly this time, without tolerance: the numbers must survive writing and reading
    // unchanged.
    QCOMPARE(g.coefficients(), f.coefficients());
    QCOMPARE(g.degree(), f.degree());
    QCOMPARE(g.inverted(), f.inverted());
}

void tst_Calibration::registration()
{
    // This is the name that toJson writes under @type.
    QCOMPARE(JsonTypeMapper::instance()->typeName(&FilterCalibration::staticMetaObject),
             QStringLiteral("zel::FilterCalibration"));
    FilterCalibration f(nullptr, nullptr);
    // Starting from a plain QObject pointer, the casts depend on what the class declares to the
    // meta-object system.
    QObject *object = &f;
    QVERIFY(qobject_cast<Scriptable *>(object));
    QVERIFY(qobject_cast<JsonSerializable *>(object));
    QVERIFY(qobject_cast<PropertyBindingListTrait *>(object));
    QCOMPARE(f.scriptType().name(), "zel::SFilterCalibration");
}

// Scripts find the filter under $filters by its objectName. The view works on the live filter, so
// writes from a script show in C++ at once and the other way round.
void tst_Calibration::scriptView()
{
    ContextFixture fx;
    FilterCalibration f(nullptr, &fx.context);
    f.setObjectName("cal");
    FilterExpr other(nullptr, &fx.context);
    other.setObjectName("notCalibration");
    ScriptEngine *engine = fx.context.scriptEngine();

    QCOMPARE(engine->evalValue("$filters.cal.coefficients"), (QVariantList { 0.0, 1.0 }));
    QCOMPARE(engine->evalValue("[$filters.cal.degree, $filters.cal.inverted]"),
             (QVariantList { 2, false }));
    // Only calibration filters answer.
    QCOMPARE(engine->evalValue("$filters.notCalibration === undefined"), QVariant(true));
    QCOMPARE(engine->evalValue("$filters.nothing === undefined"), QVariant(true));

    // Writes go to the filter through its setters (which fit).
    engine->evalValue("const c = $filters.cal; c.degree = 1; c.xdata = [0, 1, 2];"
                      "c.ydata = [1, 3, 5]; c.inverted = true");
    QCOMPARE(f.degree(), 1);
    QCOMPARE(f.xdata(), (QList<double> { 0, 1, 2 }));
    QCOMPARE(f.inverted(), true);
    // Setting inverted last has no influence here: it swaps the directions and leaves the fit
    // alone.
    COMPARE_LIST(f.coefficients(), (QList<double> { 1, 2 }));

    // Coefficients written by a script stay, although they do not match the stored points, until
    // fit() goes back to the points and the degree of 1.
    engine->evalValue("$filters.cal.coefficients = [4, 5, 6]");
    QCOMPARE(f.coefficients(), (QList<double> { 4, 5, 6 }));
    engine->evalValue("$filters.cal.fit()");
    COMPARE_LIST(f.coefficients(), (QList<double> { 1, 2 }));
}

// A script can hold the view longer than the filter lives. The view then answers with empty values
// instead of failing.
void tst_Calibration::scriptViewOfDeletedFilter()
{
    ContextFixture fx;
    auto *f = new FilterCalibration(nullptr, &fx.context);
    f->setObjectName("cal");
    f->add(1, 2);
    ScriptEngine *engine = fx.context.scriptEngine();
    // Declared with var so that the later evaluations can still reach it.
    engine->evalValue("var held = $filters.cal");
    QCOMPARE(engine->evalValue("held.xdata"), QVariantList { 1.0 });
    delete f;
    // These are not the defaults of a new filter, which would be the identity and a degree of 2.
    QCOMPARE(engine->evalValue("[held.xdata, held.ydata, held.coefficients, held.degree,"
                               " held.inverted]"),
             (QVariantList { QVariantList(), QVariantList(), QVariantList(), 0, false }));
    // Writes and fit() do nothing.
    QCOMPARE(engine->evalValue("held.degree = 3; held.fit(); held.degree"), QVariant(0));
    QCOMPARE(engine->evalValue("$filters.cal === undefined"), QVariant(true));
}

void tst_Calibration::scriptReadsAreDependencies_data()
{
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("changed");
    QTest::addColumn<bool>("triggers");

    QTest::newRow("coefficients") << "coefficients[1]" << "coefficients" << true;
    QTest::newRow("degree") << "degree" << "degree" << true;
    QTest::newRow("xdata") << "xdata.length" << "xdata" << true;
    QTest::newRow("ydata") << "ydata.length" << "ydata" << true;
    QTest::newRow("inverted") << "inverted" << "inverted" << true;
    // Reading one property must not tie the expression to the whole filter, so a change of another
    // one triggers nothing.
    QTest::newRow("other-property") << "degree" << "inverted" << false;
}

// A property read while the expression is evaluated becomes a dependency, and a later change of it
// makes the expression's filter ask once to be applied again.
void tst_Calibration::scriptReadsAreDependencies()
{
    QFETCH(QString, read);
    QFETCH(QString, changed);
    QFETCH(bool, triggers);

    ContextFixture fx;
    FilterCalibration cal(nullptr, &fx.context);
    cal.setObjectName("cal");
    FilterExpr expr(nullptr, &fx.context);
    expr.setApplyOnChange(true);
    expr.setApplyExpression("value * $filters.cal." + read);
    // The expression has to run once before the change, because its dependencies come from what it
    // reads while running.
    QVERIFY(expr.filterApply(1).isValid());
    QCOMPARE(expr.applyBinding()->error(), QString());

    // Connected after that first run, so only the change below is counted.
    QSignalSpy triggered(&expr, &Filter::triggerApplyFilter);
    // The values written differ from those of a new filter, as an unchanged property would not
    // notify: the degree goes from 2 to 1, for example. One data list alone makes no complete set
    // of points, so the coefficients do not change along with it.
    if (changed == "coefficients")
        cal.setCoefficients({ 0, 3 });
    else if (changed == "degree")
        cal.setDegree(1);
    else if (changed == "xdata")
        cal.setXdata({ 1, 2 });
    else if (changed == "ydata")
        cal.setYdata({ 1, 2 });
    else if (changed == "inverted")
        cal.setInverted(true);
    QCOMPARE(triggered.count(), triggers ? 1 : 0);
}

// A QCoreApplication is enough here, as nothing needs a window system.
QTEST_GUILESS_MAIN(tst_Calibration)
#include "tst_calibration.moc"

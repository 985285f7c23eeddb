/*
 * Checks the functions of zel::Math and the free geometry and type helpers beside it, mostly
 * through tables of rows that a _data slot fills for the slot of the same name. Ordinary values
 * are checked next to the edges of each contract: points outside the data, lists that are too
 * short or unsorted, NaN arguments and domains that end at a branch point. Where NaN can be the
 * right answer the tests use sameDouble or std::isnan. The Lambert W functions are checked twice,
 * against known values and against their defining equation.
 */
#include "zel/math/math_utils.h"

#include <QFloat16>
#include <QMetaMethod>
#include <QtTest>

#include <cmath>
#include <limits>

using zel::Math;
using RealList = QList<qreal>;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// This is -1/e as a double, the left end of the domain of both Lambert W branches, where they meet
// at -1.
const double kMinusInvE = -0.36787944117144233;

// Exact comparison that lets NaN match NaN. Unlike a bitwise check it takes 0.0 and -0.0 as equal.
bool sameDouble(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}
} // namespace

class tst_MathModule : public QObject
{
    Q_OBJECT

private slots:
    void constantsAndInvokables();
    void maybeConvert_data();
    void maybeConvert();
    void interpolation();
    void clampSaturateLerp_data();
    void clampSaturateLerp();
    void findLineSegment_data();
    void findLineSegment();
    void findLineSegmentBrokenData_data();
    void findLineSegmentBrokenData();
    void interpolateLineSegments_data();
    void interpolateLineSegments();
    void lambertW_data();
    void lambertW();
    void lambertWSatisfiesDefinition_data();
    void lambertWSatisfiesDefinition();
    void lambertWBadArgument_data();
    void lambertWBadArgument();
    void closestPointOnSegment_data();
    void closestPointOnSegment();
    void lineIntersection();
    void isNumericVariant_data();
    void isNumericVariant();
};

void tst_MathModule::constantsAndInvokables()
{
    // The property reads and invokeMethod below need an object; the other tests call the functions
    // as statics.
    Math math;
    QCOMPARE(math.property("RAD2DEG").toDouble(), 57.29577951308232);
    QCOMPARE(math.property("DEG2RAD").toDouble(), 0.017453292519943295);

    // QML reaches format with one, two or three arguments.
    const QMetaObject *mo = &Math::staticMetaObject;
    // moc lists an invokable with default arguments once for each shorter form, so three
    // signatures must exist. The strings must match moc's normalised spelling, with the enum fully
    // qualified, or indexOfMethod returns -1.
    QVERIFY(mo->indexOfMethod("format(QVariant,int,zel::NumberFormatter::Notation)") >= 0);
    QVERIFY(mo->indexOfMethod("format(QVariant,int)") >= 0);
    QVERIFY(mo->indexOfMethod("format(QVariant)") >= 0);
    QCOMPARE(QByteArray(QMetaType::fromType<zel::NumberFormatter::Notation>().name()),
             QByteArray("zel::NumberFormatter::Notation"));

    QString text;
    // With one argument the defaults apply, which round 3.14159 to two decimals.
    QVERIFY(QMetaObject::invokeMethod(&math, "format", Q_RETURN_ARG(QString, text),
                                      Q_ARG(QVariant, QVariant(3.14159))));
    QCOMPARE(text, QStringLiteral("3.14"));
}

void tst_MathModule::maybeConvert_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("int") << "12" << QVariant(12);
    QTest::newRow("negative-int") << "-3" << QVariant(-3);
    QTest::newRow("double") << "1.5" << QVariant(1.5);
    QTest::newRow("exponent") << "1e3" << QVariant(1000.0);
    // 3000000000 is above the int maximum of 2147483647, so the text becomes a double and does not
    // wrap.
    QTest::newRow("int-overflow-is-double") << "3000000000" << QVariant(3000000000.0);
    // A number followed by other text is not converted in part; the whole input comes back
    // unchanged.
    QTest::newRow("unit-text") << "12 kg" << QVariant(QStringLiteral("12 kg"));
    QTest::newRow("hex-stays-text") << "0x10" << QVariant(QStringLiteral("0x10"));
    QTest::newRow("comma-decimal-stays-text") << "1,5" << QVariant(QStringLiteral("1,5"));
    QTest::newRow("empty") << "" << QVariant(QString());
}

void tst_MathModule::maybeConvert()
{
    QFETCH(QString, input);
    QFETCH(QVariant, expected);
    const QVariant v = Math::maybeConvert(input);
    // The types are compared first because QVariant equality converts between numeric types: an
    // int 12 equals a double 12.0, so the value check alone would miss a wrong type.
    QCOMPARE(v.metaType(), expected.metaType());
    QCOMPARE(v, expected);
}

void tst_MathModule::interpolation()
{
    // The slope is (20 - 10) / 10 = 1, so x = 2.5 gives 10 + 2.5.
    QCOMPARE(Math::interpolateLineP(QPointF(0, 10), QPointF(10, 20), 2.5), 12.5);
    QCOMPARE(Math::interpolateLineP(QPointF(0, 10), QPointF(10, 20), 20), 30.0); // extrapolates
    // The arguments are x1, y1, x2, y2, x: halfway from (1, 1) to (3, 5) lies y = 3.
    QCOMPARE(Math::interpolateLine(1, 1, 3, 5, 2), 3.0);
    QVERIFY(std::isinf(Math::interpolateLine(1, 1, 1, 5, 2))); // no guard on equal x
    // At x = x1 the distance is zero as well, and zero over zero is NaN, whereas the call above
    // has a distance of 1 over a zero width.
    QVERIFY(std::isnan(Math::interpolateLine(1, 1, 1, 5, 1)));
    QCOMPARE(Math::interpolateLineParametric(QPointF(1, 2), QPointF(3, 6), 0.5), QPointF(2, 4));
    // The parameter is not clamped to 0..1: -1 steps back one whole segment, 1 - 2 = -1 and 2 - 4
    // = -2.
    QCOMPARE(Math::interpolateLineParametric(QPointF(1, 2), QPointF(3, 6), -1), QPointF(-1, -2));
}

void tst_MathModule::clampSaturateLerp_data()
{
    QTest::addColumn<QString>("function");
    // One table serves three functions, so the arguments come as a list: value and two bounds for
    // clamp, one value for saturate, two ends and a factor for lerp.
    QTest::addColumn<QList<double>>("args");
    QTest::addColumn<double>("expected");

    QTest::newRow("clamp-inside") << "clamp" << QList<double> { 5, 0, 10 } << 5.0;
    QTest::newRow("clamp-above") << "clamp" << QList<double> { 11, 0, 10 } << 10.0;
    QTest::newRow("clamp-below") << "clamp" << QList<double> { -1, 0, 10 } << 0.0;
    // With the bounds swapped the upper one wins: the result is 0 although the lower bound is 10.
    QTest::newRow("clamp-upper-first") << "clamp" << QList<double> { 5, 10, 0 } << 0.0;
    // Every comparison with NaN is false, so neither bound takes hold and NaN passes through.
    QTest::newRow("clamp-nan-passes") << "clamp" << QList<double> { kNaN, 0, 10 } << kNaN;
    QTest::newRow("saturate-above") << "saturate" << QList<double> { 1.5 } << 1.0;
    QTest::newRow("saturate-below") << "saturate" << QList<double> { -0.5 } << 0.0;
    QTest::newRow("saturate-inside") << "saturate" << QList<double> { 0.25 } << 0.25;
    QTest::newRow("lerp-half") << "lerp" << QList<double> { 2, 4, 0.5 } << 3.0;
    QTest::newRow("lerp-extrapolates") << "lerp" << QList<double> { 2, 4, 2 } << 6.0;
}

void tst_MathModule::clampSaturateLerp()
{
    QFETCH(QString, function);
    QFETCH(QList<double>, args);
    QFETCH(double, expected);

    double result = 0;
    // Any name other than "clamp" and "saturate" ends in lerp and reads three arguments, so rows
    // for a further function need a branch of their own here.
    if (function == QLatin1String("clamp"))
        result = Math::clamp(args[0], args[1], args[2]);
    else if (function == QLatin1String("saturate"))
        result = Math::saturate(args[0]);
    else
        result = Math::lerp(args[0], args[1], args[2]);
    QVERIFY2(sameDouble(result, expected), qPrintable(QString::number(result)));
}

void tst_MathModule::findLineSegment_data()
{
    QTest::addColumn<RealList>("xdata");
    QTest::addColumn<double>("x");
    QTest::addColumn<qsizetype>("expected");

    const RealList six { 0, 1, 2, 3, 4, 5 };
    // A value on a knot belongs to the segment on its left: 3 lies at the end of 2..3, which has
    // index 2.
    QTest::newRow("on-knot") << six << 3.0 << qsizetype(2);
    QTest::newRow("inside") << six << 3.5 << qsizetype(3);
    QTest::newRow("first") << six << 0.5 << qsizetype(0);
    // Values outside the data get the nearest segment, index 0 below and size - 2 = 4 above, so
    // the result does not tell a caller that x was out of range.
    QTest::newRow("below") << six << -7.0 << qsizetype(0);
    QTest::newRow("above") << six << 99.0 << qsizetype(4);
    QTest::newRow("last-knot") << six << 5.0 << qsizetype(4);
    QTest::newRow("two-values") << RealList { 0, 1 } << 0.5 << qsizetype(0);
    // 10.5 lies between 10 at index 4 and 11 at index 5; uneven steps would mislead a search that
    // guesses the index from the spacing.
    QTest::newRow("uneven") << RealList { 0, 0.1, 0.5, 2, 10, 11, 50, 51, 52 } << 10.5
                            << qsizetype(4);
    // Fewer than two values make no segment, and -1 reports that.
    QTest::newRow("too-few") << RealList { 1 } << 0.5 << qsizetype(-1);
    QTest::newRow("empty") << RealList {} << 0.5 << qsizetype(-1);
}

void tst_MathModule::findLineSegment()
{
    QFETCH(RealList, xdata);
    QFETCH(double, x);
    QFETCH(qsizetype, expected);
    QCOMPARE(Math::findLineSegment(xdata, x), expected);
}

void tst_MathModule::findLineSegmentBrokenData_data()
{
    QTest::addColumn<RealList>("xdata");
    QTest::addColumn<double>("x");

    QTest::newRow("descending") << RealList { 9, 8, 7, 6, 5, 4, 3, 2, 1 } << 4.5;
    QTest::newRow("zigzag") << RealList { 0, 5, 1, 6, 2, 7, 3 } << 2.5;
    // Comparisons with NaN are false in both directions, so a search cannot rely on each step
    // narrowing its range correctly.
    QTest::newRow("nan-inside") << RealList { 0, 1, kNaN, 3, kNaN, 5, 6 } << 4.0;
    QTest::newRow("nan-x") << RealList { 0, 1, 2, 3, 4 } << kNaN;
}

// Data that breaks the ascending contract must not hang or give an index outside the list.
void tst_MathModule::findLineSegmentBrokenData()
{
    QFETCH(RealList, xdata);
    QFETCH(double, x);
    const qsizetype i = Math::findLineSegment(xdata, x);
    // Which segment comes out is left open. What counts is that i and i + 1 are both valid
    // indexes, hence the upper limit of size - 2; -1 is not accepted, since these lists have
    // enough values.
    QVERIFY(i >= 0);
    QVERIFY(i <= xdata.size() - 2);
}

void tst_MathModule::interpolateLineSegments_data()
{
    QTest::addColumn<RealList>("xdata");
    QTest::addColumn<RealList>("ydata");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");

    QTest::newRow("middle") << RealList { 0, 10 } << RealList { 5, 7 } << 5.0 << 6.0;
    // Outside the data the end value is held, in contrast to interpolateLineP, which extends the
    // line.
    QTest::newRow("below-holds-first") << RealList { 0, 10 } << RealList { 5, 7 } << -1.0 << 5.0;
    QTest::newRow("above-holds-last") << RealList { 0, 10 } << RealList { 5, 7 } << 11.0 << 7.0;
    // x = 2 is halfway from (1, 10) to (3, 0), which gives 5.
    QTest::newRow("piecewise") << RealList { 0, 1, 3 } << RealList { 0, 10, 0 } << 2.0 << 5.0;
    QTest::newRow("single-point") << RealList { 4 } << RealList { 9 } << 100.0 << 9.0;
    // Surplus y values are ignored: halfway from 0 to 2 is 1, and 99 plays no part.
    QTest::newRow("longer-y-ok") << RealList { 0, 1 } << RealList { 0, 2, 99 } << 0.5 << 1.0;
    // NaN must come out as NaN and not as one of the held end values, even with a single point, as
    // the next row checks.
    QTest::newRow("nan-x") << RealList { 0, 1, 2 } << RealList { 0, 1, 2 } << kNaN << kNaN;
    QTest::newRow("single-point-nan-x") << RealList { 4 } << RealList { 9 } << kNaN << kNaN;
    QTest::newRow("empty") << RealList {} << RealList {} << 1.0 << kNaN;
    // x = 1.5 lies between the second and third knots, and there is no third y value to read.
    QTest::newRow("short-y") << RealList { 0, 1, 2 } << RealList { 0, 1 } << 1.5 << kNaN;
}

void tst_MathModule::interpolateLineSegments()
{
    QFETCH(RealList, xdata);
    QFETCH(RealList, ydata);
    QFETCH(double, x);
    QFETCH(double, expected);
    const double y = Math::interpolateLineSegments(xdata, ydata, x);
    QVERIFY2(sameDouble(y, expected), qPrintable(QString::number(y, 'g', 17)));
}

void tst_MathModule::lambertW_data()
{
    // True selects lambertW1, the branch with results of -1 and below; false selects lambertW0,
    // with results of -1 and above.
    QTest::addColumn<bool>("lower");
    QTest::addColumn<double>("z");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("tolerance");

    // A tolerance of 0 asks for the exact value; the branch points are held to that as well.
    QTest::newRow("w0-zero") << false << 0.0 << 0.0 << 0.0;
    QTest::newRow("w0-branch-point") << false << kMinusInvE << -1.0 << 0.0;
    QTest::newRow("w0-omega") << false << 1.0 << 0.5671432904097838 << 1e-15;
    // W(e) = 1, because 1 * exp(1) = e.
    QTest::newRow("w0-e") << false << M_E << 1.0 << 1e-15;
    QTest::newRow("w0-large") << false << 1e6 << 11.383358086140053 << 1e-12;
    QTest::newRow("w0-negative") << false << -0.2 << -0.25917110181907377 << 1e-15;
    QTest::newRow("w1-branch-point") << true << kMinusInvE << -1.0 << 0.0;
    QTest::newRow("w1-tenth") << true << -0.1 << -3.577152063957297 << 1e-12;
    // Near zero the lower branch falls towards minus infinity, so a tiny argument already gives
    // about -23.9 and gets a wider tolerance.
    QTest::newRow("w1-tiny") << true << -1e-9 << -23.8970195845317 << 1e-10;
}

void tst_MathModule::lambertW()
{
    QFETCH(bool, lower);
    QFETCH(double, z);
    QFETCH(double, expected);
    QFETCH(double, tolerance);
    const double w = lower ? Math::lambertW1(z) : Math::lambertW0(z);
    // The comparison must include equality, or the rows with tolerance 0 could not pass. A NaN
    // result fails, since the comparison is then false.
    QVERIFY2(std::fabs(w - expected) <= tolerance, qPrintable(QString::number(w, 'g', 17)));
}

void tst_MathModule::lambertWSatisfiesDefinition_data()
{
    QTest::addColumn<bool>("lower");
    QTest::addColumn<double>("z");

    // -0.365 is where the ten Halley steps end without meeting their tolerance; the answer
    // must still be the (last, finite) iterate close to the root.
    for (double z : { -0.365, -0.3678, -0.36, -0.3, -0.05, -1e-4, -1e-7 }) {
        // Between -1/e and 0 both branches have a value, so each argument makes two rows. Putting
        // the number into the row name keeps the names distinct.
        QTest::addRow("w0 %g", z) << false << z;
        QTest::addRow("w1 %g", z) << true << z;
    }
    // Positive arguments belong to W0 alone; for W1 they are bad arguments.
    for (double z : { 0.5, 2.9, 3.1, 10.0, 1e3, 1e100 })
        QTest::addRow("w0 %g", z) << false << z;
}

void tst_MathModule::lambertWSatisfiesDefinition()
{
    QFETCH(bool, lower);
    QFETCH(double, z);
    const double w = lower ? Math::lambertW1(z) : Math::lambertW0(z);
    QVERIFY(std::isfinite(w));
    // Both roots satisfy the equation, so the check below cannot tell the branches apart. For z =
    // -0.1 the roots are about -0.11 and -3.58, and only the side of -1 shows which one was
    // returned.
    if (lower)
        QVERIFY(w <= -1.0);
    else
        QVERIFY(w >= -1.0);
    const double back = w * std::exp(w);
    // The tolerance is relative above 1 and absolute below. A tiny error in w grows through exp:
    // for z = 1e100, w is about 225 and the allowed error is 1e91.
    QVERIFY2(std::fabs(back - z) <= 1e-9 * std::max(1.0, std::fabs(z)),
             qPrintable(QStringLiteral("w %1 gives %2").arg(w, 0, 'g', 17).arg(back, 0, 'g', 17)));
}

void tst_MathModule::lambertWBadArgument_data()
{
    QTest::addColumn<bool>("lower");
    QTest::addColumn<double>("z");
    QTest::addColumn<QString>("message");

    // W0 is defined from -1/e, about -0.368, upwards, so -0.5 has no real result. Infinity is
    // refused as well.
    QTest::newRow("w0-below-domain") << false << -0.5 << "zel::Math::lambertW0 Bad argument -0.5";
    QTest::newRow("w0-nan") << false << kNaN << "zel::Math::lambertW0 Bad argument nan";
    QTest::newRow("w0-infinity") << false << kInf << "zel::Math::lambertW0 Bad argument inf";
    // W1 covers -1/e up to but not including 0, where it has no finite value.
    QTest::newRow("w1-zero") << true << 0.0 << "zel::Math::lambertW1 Bad argument 0";
    QTest::newRow("w1-positive") << true << 1.0 << "zel::Math::lambertW1 Bad argument 1";
    QTest::newRow("w1-below-domain") << true << -0.4 << "zel::Math::lambertW1 Bad argument -0.4";
    QTest::newRow("w1-minus-infinity") << true << -kInf << "zel::Math::lambertW1 Bad argument -inf";
}

void tst_MathModule::lambertWBadArgument()
{
    QFETCH(bool, lower);
    QFETCH(double, z);
    QFETCH(QString, message);
    // The expected warning must be announced before the call. If it does not appear with exactly
    // this text the test fails, so the rows also fix how the argument is printed.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
    QVERIFY(std::isnan(lower ? Math::lambertW1(z) : Math::lambertW0(z)));
}

void tst_MathModule::closestPointOnSegment_data()
{
    QTest::addColumn<QPointF>("a");
    QTest::addColumn<QPointF>("b");
    QTest::addColumn<QPointF>("p");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<double>("distanceSquared");
    QTest::addColumn<double>("t");

    // t is the projection (4*10 + 3*0) / 100 = 0.4, and the distance is 3, squared 9.
    QTest::newRow("inside") << QPointF(0, 0) << QPointF(10, 0) << QPointF(4, 3) << QPointF(4, 0)
                            << 9.0 << 0.4;
    // t keeps its value outside 0..1 while the point is clamped to the end, so a caller can still
    // see on which side p lies.
    QTest::newRow("before-a") << QPointF(0, 0) << QPointF(10, 0) << QPointF(-2, 0) << QPointF(0, 0)
                              << 4.0 << -0.2;
    // The distance is measured to the clamped point: 3*3 + 4*4 = 25.
    QTest::newRow("beyond-b") << QPointF(0, 0) << QPointF(10, 0) << QPointF(13, 4) << QPointF(10, 0)
                              << 25.0 << 1.3;
    QTest::newRow("diagonal") << QPointF(0, 0) << QPointF(2, 2) << QPointF(2, 0) << QPointF(1, 1)
                              << 2.0 << 0.5;
}

void tst_MathModule::closestPointOnSegment()
{
    QFETCH(QPointF, a);
    QFETCH(QPointF, b);
    QFETCH(QPointF, p);
    QFETCH(QPointF, point);
    QFETCH(double, distanceSquared);
    QFETCH(double, t);

    const zel::SegmentProjection r = zel::closestPointOnSegment(a, b, p);
    QCOMPARE(r.point, point);
    QCOMPARE(r.distanceSquared, distanceSquared);
    QCOMPARE(r.t, t);
}

void tst_MathModule::lineIntersection()
{
    double det = 0;
    QCOMPARE(zel::lineIntersection(QPointF(0, 0), QPointF(2, 2), QPointF(0, 2), QPointF(2, 0), det),
             QPointF(1, 1));
    // The directions (2, 2) and (2, -2) give 2*-2 - 2*2 = -8; the sign depends on the order in
    // which the points are given.
    QCOMPARE(det, -8.0);

    // Parallel lines: determinant 0 and the second point of the first line.
    QCOMPARE(zel::lineIntersection(QPointF(0, 0), QPointF(1, 0), QPointF(0, 1), QPointF(1, 1), det),
             QPointF(1, 0));
    // det still held -8 from the first call, so this also shows that the parallel case writes it.
    QCOMPARE(det, 0.0);

    const zel::SegmentProjection degenerate
        = zel::closestPointOnSegment(QPointF(1, 1), QPointF(1, 1), QPointF(2, 2));
    // Both ends are equal, so the projection divides zero by a squared length of zero. The NaN in
    // t spreads to the point and the distance, and a caller that may pass such a segment has to
    // test for it.
    QVERIFY(std::isnan(degenerate.t));
    QVERIFY(std::isnan(degenerate.point.x()));
    QVERIFY(std::isnan(degenerate.distanceSquared));
}

void tst_MathModule::isNumericVariant_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("numeric");

    QTest::newRow("int") << QVariant(1) << true;
    QTest::newRow("uint") << QVariant(1u) << true;
    QTest::newRow("longlong") << QVariant(qlonglong(1)) << true;
    QTest::newRow("ulonglong") << QVariant(qulonglong(1)) << true;
    QTest::newRow("double") << QVariant(1.0) << true;
    QTest::newRow("float") << QVariant(1.0f) << true;
    // long is a metatype of its own, apart from int and qlonglong even where the widths agree, and
    // fromValue keeps it; the same goes for ulong.
    QTest::newRow("long") << QVariant::fromValue(long(1)) << true;
    QTest::newRow("ulong") << QVariant::fromValue(ulong(1)) << true;
    QTest::newRow("short") << QVariant::fromValue(short(1)) << true;
    QTest::newRow("ushort") << QVariant::fromValue(ushort(1)) << true;
    QTest::newRow("float16") << QVariant::fromValue(qfloat16(1)) << true;
    // A bool converts to a number but does not count as one.
    QTest::newRow("bool") << QVariant(true) << false;
    // char, signed char and unsigned char are three distinct types, and each is refused in spite
    // of being an integer type in C++.
    QTest::newRow("char") << QVariant::fromValue(char(1)) << false;
    QTest::newRow("schar") << QVariant::fromValue(qint8(1)) << false;
    QTest::newRow("uchar") << QVariant::fromValue(quint8(1)) << false;
    // The type decides, not the content: a text that reads as a number is still a text.
    QTest::newRow("string") << QVariant(QStringLiteral("1")) << false;
    QTest::newRow("invalid") << QVariant() << false;
}

void tst_MathModule::isNumericVariant()
{
    QFETCH(QVariant, value);
    QFETCH(bool, numeric);
    QCOMPARE(zel::isNumericVariant(value), numeric);
}

QTEST_GUILESS_MAIN(tst_MathModule)
#include "tst_mathmodule.moc"

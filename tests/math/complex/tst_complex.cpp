/*
 * Checks the value type Complex, the ComplexMath functions and the conversion from script values
 * with Qt Test. The texts, division and polar tests come in pairs: a _data slot fills a table,
 * then the slot of the same name runs once for each row and fetches its columns by name. Where
 * NaN, infinity or the sign of zero is part of the answer, results go through samePart, because
 * plain equality would reject a correct NaN and accept a wrong zero. A failed division or polar
 * row prints its result through show.
 */
#include "zel/math/complex.h"

#include <QJSEngine>
#include <QtTest>

#include <cmath>
#include <limits>

using zel::Complex;
using zel::ComplexMath;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Bitwise-minded comparison: NaN matches NaN, and the sign of zero counts.
bool samePart(double a, double b)
{
    // NaN is unequal even to itself, so it has to be settled before the equality below. A NaN
    // against a number gives false.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // 0.0 == -0.0 holds in IEEE arithmetic, so only the sign bit tells a result of -0.0 from an
    // expected 0.0.
    return a == b && std::signbit(a) == std::signbit(b);
}

QString show(const Complex &c)
{
    // 17 significant digits are enough to tell any two doubles apart, so a failure by one last bit
    // still shows.
    return QStringLiteral("(%1, %2)").arg(c.real(), 0, 'g', 17).arg(c.imag(), 0, 'g', 17);
}
} // namespace

class tst_Complex : public QObject
{
    Q_OBJECT

private slots:
    void metaType();
    void valueMethods();
    void texts_data();
    void texts();
    void arithmetic();
    void division_data();
    void division();
    void polar_data();
    void polar();
    void equality();
    void fromScriptValue();
};

void tst_Complex::metaType()
{
    QCOMPARE(QByteArray(QMetaType::fromType<Complex>().name()), QByteArray("zel::Complex"));
    const QVariant v = QVariant::fromValue(Complex(1, 2));
    QCOMPARE(v.value<Complex>(), Complex(1, 2));

    // Properties and invokables through the meta-object, as QML reaches them.
    const QMetaObject &mo = Complex::staticMetaObject;
    // Not const, because writeOnGadget below changes it in place.
    Complex c(3, 4);
    // A misspelt or dropped property gives index -1 and an invalid QMetaProperty, which reads as 0
    // and fails the comparison.
    QCOMPARE(mo.property(mo.indexOfProperty("real")).readOnGadget(&c).toDouble(), 3.0);
    QVERIFY(mo.property(mo.indexOfProperty("imag")).writeOnGadget(&c, 5.0));
    QCOMPARE(c.imag(), 5.0);
}

void tst_Complex::valueMethods()
{
    const Complex c(3, 4);
    QCOMPARE(c.abs(), 5.0);
    QCOMPARE(c.arg(), std::atan2(4.0, 3.0));
    QCOMPARE(Complex(0, 1).phaseDegrees(), 90.0);
    // On the negative real axis the sign of the zero imaginary part picks the side of the cut: +0
    // gives pi and -0 gives -pi.
    QCOMPARE(Complex(-1, 0).arg(), M_PI);
    QCOMPARE(Complex(-1, -0.0).arg(), -M_PI);
    QVERIFY(Complex(kNaN, 0).isNan());
    QVERIFY(Complex(0, kNaN).isNan());
    QVERIFY(!Complex(kInf, 0).isNan());
    // Squaring 1e300 would give 1e600, far above the largest double of about 1.8e308.
    QCOMPARE(Complex(1e300, 1e300).abs(), std::hypot(1e300, 1e300)); // no overflow
}

void tst_Complex::texts_data()
{
    QTest::addColumn<Complex>("c");
    QTest::addColumn<QString>("polar");
    QTest::addColumn<QString>("cartesian");
    QTest::addColumn<QString>("fixed");

    // The fixed text pads both parts and the magnitude to 11 characters and the angle to 4, so
    // rows line up in columns.
    QTest::newRow("one-plus-i") << Complex(1, 1) << QStringLiteral("1.4142∠45°") << "+1 +1i"
                                << QStringLiteral("         +1          +1i =      1.4142∠  45°");
    // The magnitude is sqrt(5) = 2.23607, cut to five significant digits; the angle is -63.43
    // degrees, rounded to a whole degree.
    QTest::newRow("one-minus-2i") << Complex(1, -2) << QStringLiteral("2.2361∠-63°") << "+1 -2i"
                                  << QStringLiteral("         +1          -2i =      2.2361∠ -63°");
    QTest::newRow("zero") << Complex(0, 0) << QStringLiteral("0∠0°") << "+0 +0i"
                          << QStringLiteral("         +0          +0i =           0∠   0°");
    // Qt's own printf writes -0 as "+0", while the angle keeps the sign of zero.
    QTest::newRow("negative-real-minus-zero")
        << Complex(-2, -0.0) << QStringLiteral("2∠-180°") << "-2 +0i"
        << QStringLiteral("         -2          +0i =           2∠-180°");
    // "+1.2346e+05" and "+0.00012346" are 11 characters long and fill their columns without
    // padding.
    QTest::newRow("large") << Complex(123456.7, 0.000123456) << QStringLiteral("1.2346e+05∠0°")
                           << "+1.2346e+05 +0.00012346i"
                           << QStringLiteral("+1.2346e+05 +0.00012346i =  1.2346e+05∠   0°");
    QTest::newRow("nan") << Complex(kNaN, 1) << QStringLiteral("nan∠nan°") << "+nan +1i"
                         << QStringLiteral("       +nan          +1i =         nan∠ nan°");
}

void tst_Complex::texts()
{
    QFETCH(Complex, c);
    QFETCH(QString, polar);
    QFETCH(QString, cartesian);
    QFETCH(QString, fixed);

    QCOMPARE(c.polar(), polar);
    QCOMPARE(c.cartesian(), cartesian);
    QCOMPARE(c.toString(), cartesian + QStringLiteral(" = ") + polar);
    QCOMPARE(c.toFixedString(), fixed);

    // Texts are locale-independent.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Under the German default a locale-aware conversion would write "1,4142" instead of "1.4142".
    QCOMPARE(c.polar(), polar);
    QCOMPARE(c.cartesian(), cartesian);
    // The default locale is shared by the whole process, so it is put back for the rows that
    // follow.
    QLocale::setDefault(QLocale::c());
}

void tst_Complex::arithmetic()
{
    const Complex a(1, 2), b(3, -4);
    QCOMPARE(ComplexMath::complex(1, 2), a);
    QCOMPARE(ComplexMath::complexAdd(a, b), Complex(4, -2));
    QCOMPARE(ComplexMath::complexSub(a, b), Complex(-2, 6));
    // (1+2i)(3-4i) = 3 - 4i + 6i + 8 = 11 + 2i.
    QCOMPARE(ComplexMath::complexMul(a, b), Complex(11, 2));
}

void tst_Complex::division_data()
{
    QTest::addColumn<Complex>("a");
    QTest::addColumn<Complex>("b");
    QTest::addColumn<Complex>("expected");

    // (1+2i)(3-4i) / 25 = (11+2i) / 25.
    QTest::newRow("ordinary") << Complex(1, 2) << Complex(3, 4) << Complex(0.44, 0.08);
    // The larger part of the divisor is the imaginary one here, which takes the other case of
    // Smith's method: (1+2i)(1-4i) / 17 = (9-2i) / 17.
    QTest::newRow("imag-dominant")
        << Complex(1, 2) << Complex(1, 4) << Complex(9.0 / 17.0, -2.0 / 17.0);
    QTest::newRow("real-divisor") << Complex(6, -3) << Complex(3, 0) << Complex(2, -1);
    QTest::newRow("pure-imag-divisor") << Complex(6, -3) << Complex(0, 3) << Complex(-1, -2);
    QTest::newRow("by-zero") << Complex(1, 1) << Complex(0, 0) << Complex(kInf, kInf);
    // Each part is divided by zero on its own: -1/0 is -inf and 0/0 is NaN.
    QTest::newRow("by-zero-mixed-signs") << Complex(-1, 0) << Complex(0, 0) << Complex(-kInf, kNaN);
    QTest::newRow("zero-by-zero") << Complex(0, 0) << Complex(0, 0) << Complex(kNaN, kNaN);
    QTest::newRow("nan-divisor-real") << Complex(1, 0) << Complex(kNaN, 0) << Complex(kNaN, kNaN);
    QTest::newRow("nan-divisor-imag") << Complex(1, 0) << Complex(1, kNaN) << Complex(kNaN, kNaN);
    QTest::newRow("infinite-divisor") << Complex(1, 1) << Complex(kInf, 0) << Complex(0, 0);
    // The numerators are 1 and -1 over an infinite denominator, so the imaginary part comes out as
    // -0.
    QTest::newRow("infinite-imag-divisor") << Complex(1, 1) << Complex(0, kInf) << Complex(0, -0.0);
    // Smith's method keeps huge parts from overflowing in the intermediate products.
    QTest::newRow("no-overflow") << Complex(1e300, 1e300) << Complex(1e300, 1e300) << Complex(1, 0);
}

void tst_Complex::division()
{
    QFETCH(Complex, a);
    QFETCH(Complex, b);
    QFETCH(Complex, expected);
    const Complex q = ComplexMath::complexDiv(a, b);
    const bool close = [&] {
        // These rows need an exact match: -inf minus -inf is NaN, which no tolerance accepts, and
        // a tolerance would hide the sign of zero. The real part alone decides, so "no-overflow"
        // compares its zero imaginary part by tolerance.
        if (std::isnan(expected.real()) || std::isinf(expected.real()) || expected.real() == 0)
            return samePart(q.real(), expected.real()) && samePart(q.imag(), expected.imag());
        return std::fabs(q.real() - expected.real()) < 1e-15
            && std::fabs(q.imag() - expected.imag()) < 1e-15;
    }();
    QVERIFY2(close, qPrintable(show(q)));
}

void tst_Complex::polar_data()
{
    QTest::addColumn<double>("r");
    QTest::addColumn<double>("phase");
    QTest::addColumn<Complex>("expected");

    QTest::newRow("unit-zero") << 1.0 << 0.0 << Complex(1, 0);
    // M_PI / 2 is not exactly a quarter turn, so the real part is about 1.2e-16 and not 0; the
    // comparison is exact.
    QTest::newRow("two-quarter-turn") << 2.0 << M_PI / 2 << Complex(2 * std::cos(M_PI / 2), 2);
    // -2 times sin(0) is -0, hence the signed zero.
    QTest::newRow("negative-magnitude") << -2.0 << 0.0 << Complex(-2, -0.0);
    QTest::newRow("zero-zero") << 0.0 << 0.0 << Complex(0, 0);
    QTest::newRow("minus-zero-zero") << -0.0 << 0.0 << Complex(-0.0, -0.0);
    QTest::newRow("zero-finite-phase") << 0.0 << 1.0 << Complex(0, 0);
    // sin and cos of infinity are NaN, so a plain product would give NaN. A zero magnitude has to
    // stay zero, and the next row shows the imaginary zero taking the sign of the phase.
    QTest::newRow("zero-infinite-phase") << 0.0 << kInf << Complex(0, 0);
    QTest::newRow("zero-minus-infinite-phase") << 0.0 << -kInf << Complex(0, -0.0);
    QTest::newRow("zero-nan-phase") << 0.0 << kNaN << Complex(0, 0);
    // inf times sin(0) would be NaN; a zero phase must keep the imaginary part at 0.
    QTest::newRow("inf-zero") << kInf << 0.0 << Complex(kInf, 0);
    QTest::newRow("inf-infinite-phase") << kInf << kInf << Complex(kInf, kNaN);
    QTest::newRow("inf-nan-phase") << kInf << kNaN << Complex(kInf, kNaN);
    QTest::newRow("inf-finite-phase") << kInf << M_PI / 4 << Complex(kInf, kInf);
    QTest::newRow("nan-magnitude") << kNaN << 0.0 << Complex(kNaN, kNaN);
    QTest::newRow("finite-nan-phase") << 2.0 << kNaN << Complex(kNaN, kNaN);
}

void tst_Complex::polar()
{
    QFETCH(double, r);
    QFETCH(double, phase);
    QFETCH(Complex, expected);
    const Complex c = ComplexMath::polar(r, phase);
    QVERIFY2(samePart(c.real(), expected.real()) && samePart(c.imag(), expected.imag()),
             qPrintable(show(c)));
}

void tst_Complex::equality()
{
    QVERIFY(Complex(1, 2) == Complex(1, 2));
    QVERIFY(Complex(1, 2) != Complex(1, 3));
    // Equality follows IEEE rules, looser than samePart on zeros and stricter on NaN.
    QVERIFY(Complex(0.0, 0.0) == Complex(-0.0, 0.0));
    const Complex nan(kNaN, 0);
    QVERIFY(!(nan == nan));
    QVERIFY(nan != nan);
}

void tst_Complex::fromScriptValue()
{
    // Declared first so that it outlives the script values made from it.
    QJSEngine engine;
    const Complex c
        = zel::complexFromScriptValue(engine.evaluate(QStringLiteral("({real: 1.5, imag: '-2'})")));
    // The text '-2' is converted to a number as a script would do it.
    QCOMPARE(c, Complex(1.5, -2));

    const Complex missing
        = zel::complexFromScriptValue(engine.evaluate(QStringLiteral("({real: 1})")));
    QCOMPARE(missing.real(), 1.0);
    // An absent property reads as undefined, which becomes NaN and not 0, so a missing part stays
    // visible.
    QVERIFY(std::isnan(missing.imag()));

    // A complex value handed to a script and back keeps its parts.
    QJSValue global = engine.globalObject();
    global.setProperty(QStringLiteral("z"), engine.toScriptValue(Complex(3, 4)));
    QCOMPARE(engine.evaluate(QStringLiteral("z.real + z.imag")).toNumber(), 7.0);
    QCOMPARE(engine.evaluate(QStringLiteral("z.abs()")).toNumber(), 5.0);
}

// Creates a QCoreApplication, which QJSEngine needs, but no GUI. The moc include after it is
// required because the Q_OBJECT class lives in a .cpp file.
QTEST_GUILESS_MAIN(tst_Complex)
#include "tst_complex.moc"

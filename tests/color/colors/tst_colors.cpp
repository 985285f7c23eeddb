/*
 * Checks the colour conversions and operations behind Colors and LABColor with known anchor
 * values, round trips and edge input such as NaN, out-of-range factors and invalid colours. A slot
 * whose name ends in _data fills a table, and Qt Test runs the slot of the same name once per row.
 * Results that pass through rounded matrices are compared as 8-bit rgba() values or through
 * near(), while values that must match a formula go through QCOMPARE.
 */
#include "zel/color/colors.h"
#include "zel/color/colorspace.h"

#include <QtTest>

#include <cmath>
#include <limits>

using zel::Colors;
using zel::LABColor;

namespace {
// Used for the double column of transparent_data. The float columns need a float NaN of their own,
// since a row value must have exactly the type its column was declared with.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Compares with an absolute, inclusive tolerance. QCOMPARE on doubles is relative, so against an
// expected 0 it would reject even a tiny rounding residue.
bool near(double a, double b, double tol)
{
    // A NaN on either side makes the comparison false, so a NaN result fails the check.
    return std::fabs(a - b) <= tol;
}
} // namespace

class tst_Colors : public QObject
{
    Q_OBJECT

private slots:
    void transferFunctions();
    void srlab2Anchors();
    void srlab2RoundTrip_data();
    void srlab2RoundTrip();
    void srlab2Clamps();
    void labColor();
    void oklab();
    void hexCode_data();
    void hexCode();
    void contrastColor_data();
    void contrastColor();
    void fuzzyEqual();
    void blend_data();
    void blend();
    void blendAlpha_data();
    void blendAlpha();
    void transparent_data();
    void transparent();
    void desaturate();
    void invalidColors();
    void dumpInfo();
};

// The values at the two thresholds pin which piece they belong to: 0.03928 and 0.00304 themselves
// still take the linear one.
void tst_Colors::transferFunctions()
{
    // The sRLAB2 thresholds: linear below 0.03928 and 0.00304, power law above.
    QCOMPARE(zel::srgbToLinear(0.03928), 0.03928 / 12.92);
    // Above the threshold: (0.555 / 1.055) to the power 2.4 is about 0.214.
    QCOMPARE(zel::srgbToLinear(0.5), std::pow((0.5 + 0.055) / 1.055, 2.4));
    QCOMPARE(zel::linearToSrgb(0.00304), 12.92 * 0.00304);
    QCOMPARE(zel::linearToSrgb(0.2), 1.055 * std::pow(0.2, 0.4166666666666667) - 0.055);
    // The two thresholds are not exact images of each other: 0.03928 / 12.92 is 0.0030402, just
    // over 0.00304, so a value near the joint can go out by the line and come back by the power
    // law. Hence the absolute tolerance.
    for (double c : { 0.0, 0.02, 0.04, 0.3, 0.7, 1.0 })
        QVERIFY(near(zel::linearToSrgb(zel::srgbToLinear(c)), c, 1e-4));
    const zel::ColorTriple t = zel::srgbToLinear(zel::ColorTriple { 0.0, 0.5, 1.0 });
    QCOMPARE(t[1], zel::srgbToLinear(0.5));
}

void tst_Colors::srlab2Anchors()
{
    // 8-bit comparisons: the matrices are rounded, so the 16-bit channels may differ.
    QCOMPARE(Colors::srlab2(100, 0, 0).rgba(), QColor(Qt::white).rgba());
    // Black and white are the ends of the lightness scale, 0 and 100.
    QCOMPARE(Colors::srlab2(0, 0, 0).rgba(), QColor(Qt::black).rgba());
    const LABColor white = Colors::labFromRgb(Qt::white);
    QVERIFY(near(white.l(), 100, 1e-3));
    QVERIFY(near(white.a(), 0, 1e-2));
    QVERIFY(near(white.b(), 0, 1e-2));
    const LABColor black = Colors::labFromRgb(Qt::black);
    // Against 0.0 the relative comparison accepts only an exact zero, so black must convert
    // without any residue.
    QCOMPARE(black.l(), 0.0);
    // Greys have no chroma.
    const LABColor grey = Colors::labFromRgb(QColor(128, 128, 128));
    // A loose bracket that still tells lightness from linear light: grey 128 has a linear value of
    // about 0.216, which merely scaled to 100 would give 21.6 and fail.
    QVERIFY(grey.l() > 40 && grey.l() < 60);
    QVERIFY(near(grey.a(), 0, 1e-2));
    QVERIFY(near(grey.b(), 0, 1e-2));
}

void tst_Colors::srlab2RoundTrip_data()
{
    QTest::addColumn<QColor>("color");
    QTest::newRow("red") << QColor(255, 0, 0);
    QTest::newRow("green") << QColor(0, 255, 0);
    QTest::newRow("blue") << QColor(0, 0, 255);
    QTest::newRow("orange") << QColor(255, 160, 30);
    // Red 10 / 255 is 0.0392, just under the linear threshold, while green and blue take the power
    // law, so one colour uses both pieces.
    QTest::newRow("dark-teal") << QColor(10, 80, 90);
    QTest::newRow("near-black") << QColor(3, 2, 1);
    // Arrives in the Hsv spec, so the conversion must not read its components as if they were RGB.
    QTest::newRow("hsv-spec") << QColor::fromHsv(200, 100, 180);
}

void tst_Colors::srlab2RoundTrip()
{
    QFETCH(QColor, color);
    const LABColor lab = Colors::labFromRgb(color);
    // Two ways back are checked: Colors::srlab2, which clamps, and LABColor::toRgb below, which
    // returns extended RGB and is brought to plain RGB before comparing. Inside the gamut both
    // must give the starting colour.
    const QColor back = Colors::srlab2(lab.l(), lab.a(), lab.b());
    QCOMPARE(back.toRgb().rgba(), color.toRgb().rgba());
    QCOMPARE(lab.toRgb().toRgb().rgba(), color.toRgb().rgba());
}

void tst_Colors::srlab2Clamps()
{
    // Far outside the gamut: srlab2 clamps every channel, LABColor::toRgb does not.
    const QColor clamped = Colors::srlab2(50, 200, 0);
    QCOMPARE(clamped.spec(), QColor::Rgb);
    QVERIFY(clamped.redF() <= 1.0f && clamped.greenF() >= 0.0f);
    const QColor extended = LABColor(50, 200, 0).toRgb();
    QCOMPARE(extended.spec(), QColor::ExtendedRgb);
    // One channel out of range is enough to show that nothing was clamped; only ExtendedRgb can
    // hold such a value.
    QVERIFY(extended.redF() > 1.0f || extended.greenF() < 0.0f);
    QCOMPARE(extended.alphaF(), 1.0f);
}

void tst_Colors::labColor()
{
    const LABColor c = Colors::lab(1, -2, 3.5);
    QCOMPARE(c.l(), 1.0);
    QCOMPARE(c.a(), -2.0);
    QCOMPARE(c.b(), 3.5);
    QCOMPARE(QByteArray(QMetaType::fromType<LABColor>().name()), QByteArray("zel::LABColor"));
    // The properties are reached by name through the meta-object, as generic code would do. A
    // missing or read-only property would make writeOnGadget return false.
    const QMetaObject &mo = LABColor::staticMetaObject;
    LABColor g;
    QVERIFY(mo.property(mo.indexOfProperty("l")).writeOnGadget(&g, 42.0));
    QCOMPARE(g.l(), 42.0);
    QCOMPARE(mo.property(mo.indexOfProperty("b")).readOnGadget(&c).toDouble(), 3.5);
}

void tst_Colors::oklab()
{
    // Published OKLab coordinates of sRGB red, green and white.
    const zel::ColorTriple red = zel::linearRgbToOklab({ 1, 0, 0 });
    QVERIFY(near(red[0], 0.627955, 1e-5));
    QVERIFY(near(red[1], 0.224863, 1e-5));
    QVERIFY(near(red[2], 0.125846, 1e-5));
    const zel::ColorTriple white = zel::linearRgbToOklab({ 1, 1, 1 });
    QVERIFY(near(white[0], 1.0, 1e-5));
    QVERIFY(near(white[1], 0.0, 1e-5));

    // The inverse is fed the computed triple, not the rounded published one, so the tolerance
    // covers only the matrices' own error.
    const zel::ColorTriple back = zel::oklabToLinearRgb(red);
    QVERIFY(near(back[0], 1, 1e-5) && near(back[1], 0, 1e-5) && near(back[2], 0, 1e-5));

    // Six decimals of OKLab are precise enough to land on the exact 8-bit colour.
    QCOMPARE(Colors::oklab(0.627955, 0.224863, 0.125846).rgba(), QColor(255, 0, 0).rgba());
    QCOMPARE(Colors::oklab(0.866440, -0.233888, 0.179498).rgba(), QColor(0, 255, 0).rgba());
    QCOMPARE(Colors::oklab(1, 0, 0).rgba(), QColor(Qt::white).rgba());
    QCOMPARE(Colors::oklab(0, 0, 0).rgba(), QColor(Qt::black).rgba());
    // Out of gamut: clamped, opaque.
    const QColor clamped = Colors::oklab(0.7, 0.4, 0.4);
    QCOMPARE(clamped.spec(), QColor::Rgb);
    QCOMPARE(clamped.alpha(), 255);
}

void tst_Colors::hexCode_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("hex");

    QTest::newRow("opaque-red") << QColor(255, 0, 0) << "#ff0000";
    // The alpha byte goes in front, and only when the colour is not opaque: 128 is 0x80, giving
    // #80ff0000.
    QTest::newRow("red-alpha-128") << QColor(255, 0, 0, 128) << "#80ff0000";
    QTest::newRow("transparent") << QColor(0, 0, 0, 0) << "#00000000";
    QTest::newRow("lower-case") << QColor(0xAB, 0xCD, 0xEF) << "#abcdef";
    QTest::newRow("invalid") << QColor() << "";
}

void tst_Colors::hexCode()
{
    QFETCH(QColor, color);
    QFETCH(QString, hex);
    QCOMPARE(Colors::hexCode(color), hex);
}

void tst_Colors::contrastColor_data()
{
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QColor>("expected");

    // The first two rows enclose the switch for greys: 128 gets black, 127 gets white.
    QTest::newRow("grey-128-is-light") << QColor(128, 128, 128) << QColor(Qt::black);
    QTest::newRow("grey-127-is-dark") << QColor(127, 127, 127) << QColor(Qt::white);
    QTest::newRow("white") << QColor(Qt::white) << QColor(Qt::black);
    // The largest channel alone does not decide: navy has 128 in blue, like the light grey above,
    // yet counts as dark.
    QTest::newRow("navy") << QColor(0, 0, 128) << QColor(Qt::white);
    QTest::newRow("yellow") << QColor(Qt::yellow) << QColor(Qt::black);
}

void tst_Colors::contrastColor()
{
    QFETCH(QColor, base);
    QFETCH(QColor, expected);
    QCOMPARE(Colors::contrastColor(base), expected);
}

void tst_Colors::fuzzyEqual()
{
    const QColor rgb(10, 20, 30);
    QVERIFY(Colors::colorFuzzyEqual(rgb, QColor(10, 20, 30)));
    QVERIFY(!Colors::colorFuzzyEqual(rgb, QColor(10, 20, 31)));
    // Alpha takes part in the comparison, down to a single step.
    QVERIFY(!Colors::colorFuzzyEqual(rgb, QColor(10, 20, 30, 254)));
    // Below 8-bit resolution counts as equal.
    QColor fine = QColor::fromRgbF(10 / 255.0f, 20 / 255.0f, 30 / 255.0f + 0.0005f);
    // 0.0005 is about 33 steps of the 16-bit channel, so operator!= sees it, but only 0.13 of an
    // 8-bit step.
    QVERIFY(fine != rgb);
    QVERIFY(Colors::colorFuzzyEqual(rgb, fine));
    // The same colour in another spec is not equal.
    QVERIFY(!Colors::colorFuzzyEqual(rgb, rgb.toHsv()));
    // Two invalid colours count as equal.
    QVERIFY(Colors::colorFuzzyEqual(QColor(), QColor()));
}

void tst_Colors::blend_data()
{
    QTest::addColumn<float>("ratio");
    QTest::addColumn<QColor>("expected");

    const QColor a(0, 0, 0, 0);
    const QColor b(200, 100, 50, 255);
    QTest::newRow("zero-is-a") << 0.0f << a;
    QTest::newRow("one-is-b") << 1.0f << b;
    // Each channel, alpha included, is mixed on its own and rounded: red 0 to 200 gives 100, alpha
    // 0 to 255 gives 127.5 and so 128. The colour is not weighted by alpha, or red would stay 200.
    QTest::newRow("half") << 0.5f << QColor(100, 50, 25, 128);
    QTest::newRow("below-range-is-a") << -0.5f << a;
    QTest::newRow("above-range-is-b") << 3.0f << b;
    QTest::newRow("nan-is-a") << std::numeric_limits<float>::quiet_NaN() << a;
}

void tst_Colors::blend()
{
    QFETCH(float, ratio);
    QFETCH(QColor, expected);
    // These two colours must match a and b in blend_data, which only carries the ratio and the
    // result.
    const QColor c = Colors::blend(QColor(0, 0, 0, 0), QColor(200, 100, 50, 255), ratio);
    QVERIFY(c.isValid());
    QCOMPARE(c.spec(), QColor::Rgb);
    QCOMPARE(c.rgba(), expected.rgba());
}

void tst_Colors::blendAlpha_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<float>("alpha");
    QTest::addColumn<int>("expected");

    // The factor multiplies the alpha already there and the product is rounded, then limited: 255
    // * 0.5 gives 128, 128 * 0.5 gives 64, 128 * 4 is held at 255.
    QTest::newRow("half-of-opaque") << QColor(10, 20, 30) << 0.5f << 128;
    QTest::newRow("half-of-half") << QColor(10, 20, 30, 128) << 0.5f << 64;
    QTest::newRow("above-one-saturates") << QColor(10, 20, 30, 128) << 4.0f << 255;
    QTest::newRow("negative-is-clear") << QColor(10, 20, 30) << -1.0f << 0;
    QTest::newRow("nan-is-clear") << QColor(10, 20, 30) << std::numeric_limits<float>::quiet_NaN()
                                  << 0;
}

void tst_Colors::blendAlpha()
{
    QFETCH(QColor, color);
    QFETCH(float, alpha);
    QFETCH(int, expected);
    const QColor c = Colors::blendAlpha(color, alpha);
    QCOMPARE(c.alpha(), expected);
    QCOMPARE(c.rgb(), color.rgb());
    // Unlike transparent(), this keeps the spec the colour came in.
    QCOMPARE(c.spec(), color.spec());
}

void tst_Colors::transparent_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<int>("alpha");

    QTest::newRow("above-one") << QColor(10, 20, 30) << 1.7 << 255;
    // 0.5 * 255 is 127.5, cut to 127, where blendAlpha rounds the same product to 128.
    QTest::newRow("half-truncates") << QColor(10, 20, 30) << 0.5 << 127;
    QTest::newRow("negative") << QColor(10, 20, 30) << -1.0 << 0;
    QTest::newRow("nan") << QColor(10, 20, 30) << kNaN << 0;
    // The opacity replaces the colour's own alpha instead of scaling it: 10 becomes 255.
    QTest::newRow("ignores-own-alpha") << QColor(10, 20, 30, 10) << 1.0 << 255;
    QTest::newRow("hsv-becomes-rgb") << QColor(10, 20, 30).toHsv() << 0.2 << 51;
}

void tst_Colors::transparent()
{
    QFETCH(QColor, color);
    QFETCH(double, opacity);
    QFETCH(int, alpha);
    const QColor c = Colors::transparent(color, opacity);
    QCOMPARE(c.spec(), QColor::Rgb);
    QCOMPARE(c.alpha(), alpha);
    QCOMPARE(c.rgb(), color.toRgb().rgb());
}

void tst_Colors::desaturate()
{
    const QColor red(255, 0, 0, 128);
    const QColor d = Colors::desaturate(red);
    QCOMPARE(d.alpha(), 255); // own alpha not kept
    QVERIFY(near(d.redF(), d.greenF(), 1e-3) && near(d.greenF(), d.blueF(), 1e-3));
    // Same sRLAB2 lightness, no chroma.
    const LABColor lab = Colors::labFromRgb(d);
    // Lightness is compared in sRLAB2, so the grey that replaces red is as light as red in that
    // space, not its channel average.
    QVERIFY(near(lab.l(), Colors::labFromRgb(red).l(), 1e-2));
    QVERIFY(near(lab.a(), 0, 1e-2));

    const QColor grey(90, 90, 90);
    QCOMPARE(Colors::desaturate(grey).toRgb().rgb(), grey.rgb());
}

// An invalid colour is the views' "no colour"; it stays invalid through every operation.
void tst_Colors::invalidColors()
{
    const QColor invalid = Colors::invalidColor();
    QVERIFY(!invalid.isValid());
    QVERIFY(!Colors::isValid(invalid));
    QVERIFY(Colors::isValid(Qt::red));
    // One invalid side is enough, whichever it is; the valid side is not returned in its place.
    QVERIFY(!Colors::blend(invalid, Qt::red, 0.5f).isValid());
    QVERIFY(!Colors::blend(Qt::red, invalid, 0.5f).isValid());
    QVERIFY(!Colors::blendAlpha(invalid, 0.5f).isValid());
    QVERIFY(!Colors::transparent(invalid, 0.5).isValid());
    QVERIFY(!Colors::desaturate(invalid).isValid());
    QVERIFY(!Colors::contrastColor(invalid).isValid());
    // In LAB form NaN stands for an invalid colour.
    QVERIFY(std::isnan(Colors::labFromRgb(invalid).l()));
}

void tst_Colors::dumpInfo()
{
    // Must come before the call. A message that was announced but does not arrive fails the test.
    QTest::ignoreMessage(QtDebugMsg, "Color QColor(ARGB 1, 1, 0, 0)");
    Colors::dumpInfo(Qt::red);
}

// QColor is a plain value type, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(tst_Colors)
#include "tst_colors.moc"

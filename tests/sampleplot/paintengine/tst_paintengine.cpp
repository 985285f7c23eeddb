/*
 * Tests the drawing interface at pixel level. The usual path is a blank grey image, a QPainter on
 * it, an ImagePaintEngine around the painter, a few draw calls, and then painter.end() before the
 * pixels are read. extentOf() finds pixels of one exact colour, while inkExtent() and isInk()
 * accept whatever differs from the paper. Separate tests cover the order of LineStyle, the point
 * and float helpers, and a NullPaintEngine that is driven only through its base class.
 */
#include "zel/sampleplot/paintengine.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

#include <type_traits>

using namespace zel;

// Lets test data columns carry a LineStyle. The macro specialises a Qt template and so has to
// stand outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(zel::LineStyle)

namespace {

// The grey differs from the white text boxes as well as from the black ink, so box, ink and bare
// paper can be told apart.
const QColor paper(200, 200, 200);
const QColor ink(Qt::black);

QImage blankImage(int width = 200, int height = 100)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(paper);
    return image;
}

// The smallest rectangle of pixels of the given colour (null when there is none).
QRect extentOf(const QImage &image, const QColor &color)
{
    // The edges start outside the image on the wrong side, so the first match sets all four. If
    // right is still -1 at the end, nothing matched.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The match is exact: a pixel blended by antialiasing does not count.
            if (image.pixelColor(x, y) == color) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // Both corners lie inside the rectangle, so right() is the last matching column. Tests that
    // compare it with the right edge of a QRectF therefore add 1.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Pixels that are neither paper nor a text box: the ink of drawn text.
QRect inkExtent(const QImage &image, int top = 0, int bottom = -1)
{
    if (bottom < 0)
        bottom = image.height() - 1;
    int left = image.width(), right = -1, inkTop = image.height(), inkBottom = -1;
    for (int y = top; y <= bottom; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != paper) {
                left = std::min(left, x);
                right = std::max(right, x);
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, inkTop), QPoint(right, inkBottom));
}

bool isInk(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y) != paper;
}

// A valid, undashed style with dash offset 0; the dashed test starts from it and changes the copy.
LineStyle solid(const QColor &color, float width)
{
    return LineStyle { color, width, 0.0f, false, true };
}

} // namespace

// The drawing interface's value types, the QPainter engine (pixel checks) and the null engine.
class tst_PaintEngine : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, because the setting does not outlast one
    // of them. Any warning printed during a test then fails it.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void lineStyleOrder_data();
    void lineStyleOrder();
    void pointSpan();
    void textAnchors_data();
    void textAnchors();
    void multiLineRightAligned();
    void textBackgroundBox();
    void textColourOutsideSaveStack();
    void linesArePairs();
    void capsAndJoins();
    void dashedPattern();
    void clipReplacesOuterClip();
    void nullEngine();
};

// The order looks at the colour first. The later rows change a single field of base, so that this
// field alone decides the result.
void tst_PaintEngine::lineStyleOrder_data()
{
    QTest::addColumn<LineStyle>("a");
    QTest::addColumn<LineStyle>("b");
    QTest::addColumn<int>("order");

    const LineStyle base { QColor(10, 20, 30), 2.0f, 0.0f, false, true };
    QTest::newRow("equal") << base << base << 0;
    // 0x7f000000 against 0x80000000: a signed comparison would put the second first.
    QTest::newRow("colour compared unsigned")
            << LineStyle { QColor(0, 0, 0, 127), 9.0f, 0.0f, true, true }
            << LineStyle { QColor(0, 0, 0, 128), 1.0f, 0.0f, false, false } << -1;
    // The colours are 0xff000001 and 0xff000000, so the first style sorts last although its line
    // is thinner.
    QTest::newRow("colour before width")
            << LineStyle { QColor(0, 0, 1), 1.0f, 0.0f, false, true }
            << LineStyle { QColor(0, 0, 0), 5.0f, 0.0f, false, true } << 1;
    // Returns a changed copy, so base stays the same for the rows that follow.
    auto with = [&](auto change) {
        LineStyle s = base;
        change(s);
        return s;
    };
    QTest::newRow("width") << base << with([](LineStyle &s) { s.lineWidth = 2.5f; }) << -1;
    QTest::newRow("dash offset") << with([](LineStyle &s) { s.dashOffset = 3.0f; }) << base << 1;
    QTest::newRow("dashed after solid") << with([](LineStyle &s) { s.dashed = true; }) << base
                                        << 1;
    QTest::newRow("valid after invalid") << with([](LineStyle &s) { s.valid = false; }) << base
                                         << -1;
}

void tst_PaintEngine::lineStyleOrder()
{
    QFETCH(LineStyle, a);
    QFETCH(LineStyle, b);
    QFETCH(int, order);
    // The result must be exactly -1, 0 or 1, and swapping the arguments must flip its sign. The
    // operators have to agree with it, otherwise sorting and equality would contradict each other.
    QCOMPARE(LineStyle::compare(a, b), order);
    QCOMPARE(LineStyle::compare(b, a), -order);
    QCOMPARE(a == b, order == 0);
    QCOMPARE(a != b, order != 0);
    QCOMPARE(a < b, order < 0);
}

void tst_PaintEngine::pointSpan()
{
    static_assert(std::is_same_v<decltype(PointSpan().size()), qint64>);
    // Two floats without padding, so an array of points is also a plain run of x, y values.
    static_assert(sizeof(PlotPoint) == 8);
    const std::vector<PlotPoint> points { { 1.0f, 2.0f }, { 3.0f, 4.0f } };
    const PointSpan span(points);
    QCOMPARE(span.size(), 2);
    QCOMPARE(span[1].y, 4.0f);
    QCOMPARE(PointSpan().size(), 0);
    // A null pointer gives an empty span even when a count of 5 comes with it.
    QVERIFY(PointSpan(nullptr, 5).isEmpty());
    // 1e300 does not fit into a float, whose largest value is about 3.4e38. Values are limited to
    // the range -1e9 to 1e9, infinity included, but NaN passes through.
    QCOMPARE(toPixelFloat(1e300), 1e9f);
    QCOMPARE(toPixelFloat(-qInf()), -1e9f);
    QVERIFY(qIsNaN(toPixelFloat(qQNaN())));
}

// The numbers are sums of Qt alignment flags: left 1, right 2, horizontal centre 4, top 32, bottom
// 64, vertical centre 128. For example, 33 is left and top, and 132 is both centres.
void tst_PaintEngine::textAnchors_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("text");

    QTest::newRow("left top 33") << 33 << "Label";
    QTest::newRow("right bottom 66") << 66 << "Label";
    QTest::newRow("centred 132") << 132 << "Label";
    QTest::newRow("centre bottom 68") << 68 << "Label";
    QTest::newRow("left vcentre 129") << 129 << "Label";
    QTest::newRow("right and centre: right wins") << int(Qt::AlignRight | Qt::AlignHCenter)
                                                  << "Label";
    QTest::newRow("no flags: top-left") << 0 << "Label";
}

// The point (100, 50) is an anchor, and the flags say which edge or centre of the text lies on it.
// The test checks the rectangle reported by textRect() first, then the pixels against that
// rectangle.
void tst_PaintEngine::textAnchors()
{
    QFETCH(int, flags);
    QFETCH(QString, text);
    const Qt::Alignment alignment(flags);

    QImage image = blankImage();
    QPainter painter(&image);
    ImagePaintEngine engine(&painter);
    const QColor box(Qt::white);
    engine.setTextBackground(box);
    engine.begin();
    engine.drawText(100.0f, 50.0f, text, alignment);
    engine.end();
    const QRectF rect = engine.textRect(100.0f, 50.0f, text, alignment);
    painter.end();

    // The anchor is in the middle of an image 200 wide, so text narrower than 100 fits on either
    // side without being cut off.
    QVERIFY(rect.width() > 10 && rect.width() < 100);
    // Right is tested before centre, and left is what remains. This is the precedence that the row
    // with both flags and the row with none depend on.
    if (alignment & Qt::AlignRight)
        QCOMPARE(rect.right(), 100.0);
    else if (alignment & Qt::AlignHCenter)
        QCOMPARE(rect.center().x(), 100.0);
    else
        QCOMPARE(rect.left(), 100.0);
    if (alignment & Qt::AlignBottom)
        QCOMPARE(rect.bottom(), 50.0);
    else if (alignment & Qt::AlignVCenter)
        QCOMPARE(rect.center().y(), 50.0);
    else
        QCOMPARE(rect.top(), 50.0);

    // The box is filled exactly behind the bounding rectangle and the ink lies inside it.
    const QRect ink = inkExtent(image);
    // The two checks work in opposite directions: the painted pixels reach at least to the
    // reported rectangle, and they do not go beyond it by more than a pixel.
    QVERIFY(QRectF(ink).adjusted(-1, -1, 1, 1).contains(rect.adjusted(0.5, 0.5, -0.5, -0.5)));
    QVERIFY2(rect.adjusted(-1, -1, 1, 1).contains(QRectF(ink)),
             qPrintable(QStringLiteral("ink %1,%2 %3x%4")
                                .arg(ink.x())
                                .arg(ink.y())
                                .arg(ink.width())
                                .arg(ink.height())));
    const QRect filled = extentOf(image, box);
    // One pixel of tolerance is needed because the reported rectangle may have fractional edges.
    QVERIFY(std::abs(filled.left() - rect.left()) <= 1);
    QVERIFY(std::abs(filled.right() + 1 - rect.right()) <= 1);
}

// Each line of a text has to be aligned on its own. If only the block were placed at x 150 with
// its lines starting on the left, the short "ab" would end far left of 145.
void tst_PaintEngine::multiLineRightAligned()
{
    QImage image = blankImage();
    QPainter painter(&image);
    ImagePaintEngine engine(&painter);
    engine.drawText(150.0f, 10.0f, QStringLiteral("ab\nmuch longer line"),
                    Qt::AlignRight | Qt::AlignTop);
    const QRectF rect = engine.textRect(150.0f, 10.0f, QStringLiteral("ab\nmuch longer line"),
                                        Qt::AlignRight | Qt::AlignTop);
    painter.end();

    // Each line's ink ends just left of x.
    const int middle = int(rect.center().y());
    // The centre of the two-line rectangle separates the lines, so each half holds the ink of one
    // line.
    const QRect first = inkExtent(image, 0, middle);
    const QRect second = inkExtent(image, middle + 1, image.height() - 1);
    QVERIFY(first.isValid() && second.isValid());
    // Proves that the two halves really hold the short and the long line.
    QVERIFY(first.width() < second.width() / 2);
    for (const QRect &line : { first, second }) {
        QVERIFY2(line.right() <= 150 && line.right() >= 145, qPrintable(QString::number(line.right())));
    }
}

void tst_PaintEngine::textBackgroundBox()
{
    QImage image = blankImage();
    QPainter painter(&image);
    ImagePaintEngine engine(&painter);
    // No box is the default, which is why the first text is drawn before a background is set.
    QVERIFY(!engine.textBackground().isValid());
    engine.setTextColor(Qt::black);
    engine.drawText(10.0f, 10.0f, QStringLiteral("no box"), Qt::AlignLeft | Qt::AlignTop);
    engine.setTextBackground(Qt::white);
    engine.drawText(10.0f, 60.0f, QStringLiteral("boxed"), Qt::AlignLeft | Qt::AlignTop);
    const QRectF boxed = engine.textRect(10.0f, 60.0f, QStringLiteral("boxed"),
                                         Qt::AlignLeft | Qt::AlignTop);
    painter.end();

    const QRect white = extentOf(image, Qt::white);
    // The second text starts at y 60; one pixel is allowed for rounding.
    QVERIFY(white.top() >= 59); // nothing behind the first text
    QVERIFY(std::abs(white.left() - boxed.left()) <= 1);
    QVERIFY(std::abs(white.bottom() + 1 - boxed.bottom()) <= 1);
    QVERIFY(std::abs(white.right() + 1 - boxed.right()) <= 1);
}

void tst_PaintEngine::textColourOutsideSaveStack()
{
    QImage image = blankImage();
    QPainter painter(&image);
    ImagePaintEngine engine(&painter);
    QCOMPARE(engine.textColor(), QColor(Qt::black));
    // Text colour and background set between save() and restore() stay in force after restore().
    engine.save();
    engine.setTextColor(Qt::red);
    engine.setTextBackground(Qt::blue);
    engine.restore();
    QCOMPARE(engine.textColor(), QColor(Qt::red));
    QCOMPARE(engine.textBackground(), QColor(Qt::blue));
    // An invalid colour switches the box off again, so the text below is drawn straight on the
    // paper.
    engine.setTextBackground(QColor());
    engine.drawText(10.0f, 10.0f, QStringLiteral("XXXX"), Qt::AlignLeft | Qt::AlignTop);
    painter.end();
    QVERIFY(extentOf(image, Qt::red).isValid());
    QVERIFY(!extentOf(image, Qt::black).isValid());
}

void tst_PaintEngine::linesArePairs()
{
    QImage image = blankImage();
    QPainter painter(&image);
    ImagePaintEngine engine(&painter);
    // Five points make the pairs 0-1 and 2-3 and leave one over. As a polyline the same points
    // give four joined segments.
    const std::vector<PlotPoint> points { { 10, 10 }, { 90, 10 }, { 10, 30 }, { 90, 30 }, { 10, 50 } };
    engine.drawLines(solid(ink, 1.0f), points);
    // A single point draws nothing, neither as a line nor as a polyline; the check for red below
    // covers both calls.
    engine.drawLines(solid(Qt::red, 1.0f), PointSpan(points.data(), 1));
    engine.drawPolyline(solid(Qt::red, 1.0f), PointSpan(points.data(), 1));
    painter.end();

    QVERIFY(isInk(image, 50, 10));
    QVERIFY(isInk(image, 50, 30));
    QVERIFY(!isInk(image, 50, 20)); // 90,10 is not joined to 10,30
    QVERIFY(!isInk(image, 10, 40)); // the odd fifth point draws nothing
    QVERIFY(!isInk(image, 10, 50));
    QVERIFY(!extentOf(image, Qt::red).isValid());

    QImage joined = blankImage();
    QPainter joinedPainter(&joined);
    ImagePaintEngine polyline(&joinedPainter);
    polyline.drawPolyline(solid(ink, 1.0f), points);
    joinedPainter.end();
    // The joining segment from (90, 10) to (10, 30) has its middle at (50, 20), and the one from
    // (90, 30) to (10, 50) at (50, 40).
    QVERIFY(isInk(joined, 50, 20));
    QVERIFY(isInk(joined, 50, 40));
}

void tst_PaintEngine::capsAndJoins()
{
    QImage image = blankImage();
    QPainter painter(&image);
    ImagePaintEngine engine(&painter);
    // Square caps reach half the width past each end.
    const std::vector<PlotPoint> segment { { 20, 10 }, { 40, 10 } };
    engine.drawLines(solid(ink, 6.0f), segment);
    // A right-angled corner: a bevel join leaves the outer corner of the square empty.
    const std::vector<PlotPoint> corner { { 100, 80 }, { 150, 80 }, { 150, 30 } };
    engine.drawPolyline(solid(ink, 10.0f), corner);
    painter.end();

    // Width 6 adds 3 at each end, so the ink runs from 17 to 43: pixels 18 and 42 are covered, 15
    // and 45 are not.
    QVERIFY(isInk(image, 18, 10));
    QVERIFY(isInk(image, 42, 10));
    QVERIFY(!isInk(image, 15, 10));
    QVERIFY(!isInk(image, 45, 10));
    // With width 10 the outer corner would be at (155, 85). A bevel cuts it from (155, 80) to
    // (150, 85), so pixel (153, 80) lies inside the cut and (154, 84) beyond it.
    QVERIFY(isInk(image, 153, 80));
    QVERIFY(!isInk(image, 154, 84)); // a miter would fill this
}

void tst_PaintEngine::dashedPattern()
{
    QImage image = blankImage();
    QPainter painter(&image);
    ImagePaintEngine engine(&painter);
    LineStyle dashed = solid(ink, 2.0f);
    dashed.dashed = true;
    dashed.dashOffset = 1.0f; // not used by this engine
    const std::vector<PlotPoint> line { { 20, 10 }, { 60, 10 } };
    engine.drawLines(dashed, line);
    painter.end();

    // Dashes and gaps of 4 units each, flat ends: nothing before 20.
    QVERIFY(!isInk(image, 19, 10));
    for (int x = 20; x < 60; ++x) {
        // Pixels 20 to 23 are a dash and 24 to 27 a gap: x 25 gives 5 / 4 = 1, which is odd. A
        // pattern shifted by one pixel would already have its gap at 23.
        const bool inDash = ((x - 20) / 4) % 2 == 0;
        QVERIFY2(isInk(image, x, 10) == inDash, qPrintable(QString::number(x)));
    }
}

void tst_PaintEngine::clipReplacesOuterClip()
{
    QImage image = blankImage();
    QPainter painter(&image);
    ImagePaintEngine engine(&painter);
    engine.pushClip(QRectF(0, 0, 50, 50));
    // The two clips do not overlap. If they were intersected, the red fill would leave no pixel at
    // all.
    engine.pushClip(QRectF(100, 50, 50, 50)); // outside the first: replaces it
    engine.fillRect(Qt::red, QRectF(0, 0, 200, 100));
    // pushClip() also saves the state, so each one is undone by one restore(). The first restore
    // brings back the clip of 50 by 50, the second removes clipping.
    engine.restore();
    engine.fillRect(Qt::blue, QRectF(0, 0, 200, 100));
    engine.restore();
    engine.fillRect(Qt::green, QRectF(190, 0, 10, 10));
    painter.end();

    QCOMPARE(extentOf(image, Qt::red), QRect(100, 50, 50, 50));
    QCOMPARE(extentOf(image, Qt::blue), QRect(0, 0, 50, 50));
    QCOMPARE(extentOf(image, Qt::green), QRect(190, 0, 10, 10));
}

void tst_PaintEngine::nullEngine()
{
    NullPaintEngine engine;
    // The calls go through the base class, so they reach the engine by virtual dispatch, as they
    // would in code that knows only the interface.
    PaintEngine &base = engine;
    const std::vector<PlotPoint> points { { 0, 0 }, { 1, 1 } };
    base.begin();
    base.save();
    base.pushClip(QRectF(0, 0, 1, 1));
    base.setTextColor(Qt::red);
    base.setTextBackground(Qt::white);
    base.drawText(0, 0, QStringLiteral("x"), Qt::AlignLeft);
    base.drawLines(solid(ink, 1), points);
    base.drawPolyline(solid(ink, 1), points);
    base.fillRect(Qt::red, QRectF(0, 0, 1, 1));
    // Two restores balance the save() and the pushClip() above.
    base.restore();
    base.restore();
    base.end();
    QCOMPARE(base.statistics(), QString());
    QImage image = blankImage();
    QPainter painter(&image);
    ImagePaintEngine imageEngine(&painter);
    QCOMPARE(static_cast<PaintEngine &>(imageEngine).statistics(), QString());
}

// QTEST_MAIN creates the application object, which Qt needs before fonts can be used to draw text.
QTEST_MAIN(tst_PaintEngine)
#include "tst_paintengine.moc"

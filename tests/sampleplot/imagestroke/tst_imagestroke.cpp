/*
 * Checks strokePolylineOnImage(), which strokes a polyline straight onto the painter's image,
 * against QPainter's own stroke. Both get equal white images and a painter prepared by begin()
 * from the same Setup; byCoverage() and byQPainter() draw, and compare() measures how far the
 * pixels lie apart. The second test covers the cases that the function declines: there it has to
 * return false and leave the image untouched, so that a caller can still draw the line with
 * QPainter.
 */
#include "zel/sampleplot/imagestroke.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>

using namespace zel;

namespace {

using Points = std::vector<PlotPoint>;

struct Setup
{
    double scale = 1.0;
    QPointF offset;
    // In the painter's coordinates; a null rectangle means no clip.
    QRectF clip;
    double opacity = 1.0;
    QColor color = QColor(20, 60, 200);
    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
};

QPainter *begin(QImage &image, QPainter &painter, const Setup &setup)
{
    // A new QImage holds undefined pixels, and compare() takes white for untouched, so the fill
    // can't be left out.
    image.fill(Qt::white);
    painter.begin(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Moved first and scaled second, so the offset counts in device pixels: with scale 2 and
    // offset (3.25, -1.5) the point (10, 10) lands at (23.25, 18.5). The clip is set after both
    // and follows them.
    painter.translate(setup.offset);
    painter.scale(setup.scale, setup.scale);
    if (!setup.clip.isNull())
        painter.setClipRect(setup.clip);
    painter.setOpacity(setup.opacity);
    return &painter;
}

QImage byQPainter(const Points &points, float width, const Setup &setup)
{
    QImage image(240, 160, setup.format);
    QPainter painter;
    begin(image, painter, setup);
    // Square caps and bevel joins define the picture that strokePolylineOnImage() has to match;
    // another cap or join here would make the ends and corners differ.
    painter.setPen(QPen(QBrush(setup.color), qreal(width), Qt::SolidLine, Qt::SquareCap,
                        Qt::BevelJoin));
    QList<QPointF> list;
    for (const PlotPoint &p : points)
        list.append(QPointF(p.x, p.y));
    painter.drawPolyline(list.constData(), int(list.size()));
    return image;
}

// Sets *drawn to the function's own answer. The image stays white when that is false.
QImage byCoverage(const Points &points, float width, const Setup &setup, bool *drawn)
{
    QImage image(240, 160, setup.format);
    QPainter painter;
    begin(image, painter, setup);
    *drawn = strokePolylineOnImage(&painter, PointSpan(points), width, setup.color);
    return image;
}

struct Difference
{
    int inked = 0;
    int strong = 0; // more than a quarter of full coverage
    // The largest difference found in a single colour channel, 0..255.
    int most = 0;
    double mean = 0;
};

// Both images must have the same size: b is read at the coordinates of a.
Difference compare(const QImage &a, const QImage &b)
{
    Difference d;
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y);
            const QRgb pb = b.pixel(x, y);
            // Pixels white in both are left out, so that the large background does not water down
            // the mean.
            if (pa == 0xffffffff && pb == 0xffffffff)
                continue;
            ++d.inked;
            const int c = std::max({ std::abs(qRed(pa) - qRed(pb)),
                                     std::abs(qGreen(pa) - qGreen(pb)),
                                     std::abs(qBlue(pa) - qBlue(pb)),
                                     std::abs(qAlpha(pa) - qAlpha(pb)) });
            sum += c;
            d.strong += c > 64;
            d.most = std::max(d.most, c);
        }
    }
    // Two blank images have no inked pixel, and the mean is then 0 instead of a division by zero.
    d.mean = d.inked ? double(sum) / d.inked : 0.0;
    return d;
}

Points line(std::initializer_list<PlotPoint> points)
{
    return Points(points);
}

// Dense noise as the plot reduces it: per column first, lowest, highest, last.
Points noisyColumns(int columns, float top, float bottom)
{
    // The fixed seed gives the same noise in every run.
    QRandomGenerator random(7);
    Points p;
    for (int c = 0; c < columns; ++c) {
        const auto y = [&] { return top + float(random.generateDouble()) * (bottom - top); };
        float lo = top + float(random.generateDouble()) * 8.0f;
        float hi = bottom - float(random.generateDouble()) * 8.0f;
        // Every other column runs from its high end to its low one, so the long vertical strokes
        // alternate in direction.
        if (c % 2)
            std::swap(lo, hi);
        const float x = 10.0f + float(c);
        p.push_back({ x, y() });
        p.push_back({ x + 0.5f, lo });
        p.push_back({ x + 0.5f, hi });
        // Just short of the next column's x, so x never falls along the line.
        p.push_back({ x + 0.99f, y() });
    }
    return p;
}

// With 600 points 0.35 px apart in x, each segment is shorter than a pixel even where the sine is
// steepest, so many segments share one pixel. The curve ends at x 214.65, within the image.
Points sine(int count, float step)
{
    Points p;
    for (int i = 0; i < count; ++i)
        p.push_back({ 5.0f + i * step, 80.0f + 50.0f * std::sin(i * step / 20.0f) });
    return p;
}

} // namespace

// The macro specialises a Qt template and so has to stand outside the unnamed namespace. It lets
// both types be columns of test data.
Q_DECLARE_METATYPE(Points)
Q_DECLARE_METATYPE(Setup)

class tst_ImageStroke : public QObject
{
    Q_OBJECT

private slots:
    void pictureOfQPainter_data()
    {
        QTest::addColumn<Points>("points");
        QTest::addColumn<float>("width");
        QTest::addColumn<Setup>("setup");

        const Setup plain;
        Setup scaled;
        scaled.scale = 2.0;
        scaled.offset = QPointF(3.25, -1.5);
        Setup clipped;
        clipped.clip = QRectF(30.4, 20.6, 100.2, 90.3);
        Setup faint;
        // The painter's opacity and the colour's alpha have to multiply: 0.5 * 160 leaves 80 of
        // 255.
        faint.opacity = 0.5;
        faint.color = QColor(200, 30, 30, 160);
        Setup opaque;
        opaque.format = QImage::Format_RGB32;

        const Points horizontal = line({ { 10, 40 }, { 200, 40 } });
        // At y 40 a 2 px line fills two whole rows and a 3 px line has half covered edges; at 40.5
        // it is the other way round. The two lines with both widths cover sharp and soft edges.
        const Points halfway = line({ { 10.5f, 40.5f }, { 200.5f, 40.5f } });
        const Points slanted = line({ { 10, 10 }, { 200, 130 } });
        const Points zigzag = line({ { 10, 140 }, { 50, 20 }, { 90, 140 }, { 130, 30 }, { 170, 120 },
                                     { 230, 60 } });
        const Points spikes = noisyColumns(200, 15.0f, 145.0f);
        const Points smooth = sine(600, 0.35f);
        // x falls, rises and falls again, so the stroke can't rely on points sorted by x, and the
        // line crosses itself.
        const Points back = line({ { 200, 80 }, { 20, 82 }, { 120, 20 }, { 60, 150 } });

        for (const float width : { 2.0f, 3.0f }) {
            QTest::addRow("horizontal, %g px", double(width)) << horizontal << width << plain;
            QTest::addRow("between pixels, %g px", double(width)) << halfway << width << plain;
            QTest::addRow("slanted, %g px", double(width)) << slanted << width << plain;
            QTest::addRow("zigzag, %g px", double(width)) << zigzag << width << plain;
            QTest::addRow("noisy columns, %g px", double(width)) << spikes << width << plain;
            QTest::addRow("smooth, tiny segments, %g px", double(width)) << smooth << width << plain;
            QTest::addRow("time going back, %g px", double(width)) << back << width << plain;
            QTest::addRow("fractional clip, %g px", double(width)) << spikes << width << clipped;
            QTest::addRow("translucent, %g px", double(width)) << zigzag << width << faint;
            QTest::addRow("RGB32, %g px", double(width)) << spikes << width << opaque;
        }
        // One pixel in the painter's coordinates, two on the device.
        QTest::newRow("scaled and moved") << zigzag << 1.0f << scaled;
        QTest::newRow("wide") << zigzag << 7.0f << plain;
        // Repeated points make segments without length or direction, which must not disturb the
        // caps and joins around them.
        QTest::newRow("repeated points") << line({ { 10, 10 }, { 10, 10 }, { 100, 10 }, { 100, 10 },
                                                   { 100, 90 } })
                                         << 2.0f << plain;
    }

    // Every pixel within a small step of antialiasing of QPainter's stroke of the same pen
    // (measured: at most 13 levels of 255 on the zigzag, slants and tiny segments; none on
    // lines along the pixel grid).
    void pictureOfQPainter()
    {
        QFETCH(Points, points);
        QFETCH(float, width);
        QFETCH(Setup, setup);
        bool drawn = false;
        const QImage ours = byCoverage(points, width, setup, &drawn);
        // Checked before the comparison: a declined line would leave a blank image, and the pixel
        // differences would hide the cause.
        QVERIFY(drawn);
        const QImage reference = byQPainter(points, width, setup);
        const Difference d = compare(ours, reference);
        // Keeps two almost empty images from passing as equal.
        QVERIFY(d.inked > 100);
        QVERIFY2(d.most <= 16 && d.mean <= 4.0,
                 qPrintable(QStringLiteral("%1 inked pixels, most %2 levels apart, mean %3")
                                    .arg(d.inked)
                                    .arg(d.most)
                                    .arg(d.mean)));
        if (!setup.clip.isNull()) {
            // Not a pixel outside the clip.
            const QRect inside = QRectF(setup.clip).toAlignedRect().adjusted(-1, -1, 1, 1);
            // The clip of 30.4..130.6 by 20.6..110.9 is widened to whole pixels and by one more on
            // each side. It is compared with image pixels directly, which works because the
            // clipped setup neither moves nor scales.
            for (int y = 0; y < ours.height(); ++y) {
                for (int x = 0; x < ours.width(); ++x) {
                    if (!inside.contains(x, y))
                        QCOMPARE(ours.pixel(x, y), 0xffffffffu);
                }
            }
        }
    }

    // What the image road leaves to QPainter: nothing drawn, false returned.
    void leftToQPainter_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("one pixel wide") << 0;
        QTest::newRow("cosmetic") << 1;
        QTest::newRow("rotated") << 2;
        QTest::newRow("unpremultiplied image") << 3;
        QTest::newRow("aliased") << 4;
        QTest::newRow("other composition") << 5;
        QTest::newRow("one point repeated") << 6;
        QTest::newRow("clip of two rectangles") << 7;
        QTest::newRow("not a number") << 8;
    }

    // Each kind changes a single thing in an otherwise accepted call: the image format before the
    // painter begins, the painter's state after begin(), or the points or width passed in.
    void leftToQPainter()
    {
        QFETCH(int, kind);
        Setup setup;
        if (kind == 3)
            setup.format = QImage::Format_ARGB32;
        QImage image(240, 160, setup.format);
        QPainter painter;
        begin(image, painter, setup);
        Points points = line({ { 10, 10 }, { 200, 120 }, { 220, 20 } });
        float width = 2.0f;
        switch (kind) {
        case 0:
            width = 1.0f;
            break;
        case 1:
            // QPainter takes width 0 for a cosmetic pen, one device pixel wide at any scale.
            width = 0.0f;
            break;
        case 2:
            painter.rotate(10);
            break;
        case 4:
            painter.setRenderHint(QPainter::Antialiasing, false);
            break;
        case 5:
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
            break;
        case 6:
            // All points coincide, so the line has no direction to stroke along.
            points = line({ { 50, 50 }, { 50, 50 }, { 50, 50 } });
            break;
        case 7:
            painter.setClipRegion(QRegion(10, 10, 50, 50) + QRegion(100, 80, 50, 50));
            break;
        case 8:
            // One bad point in the middle declines the whole line. It has to be noticed before the
            // first segment is painted, or the image would not stay white.
            points[1].y = qQNaN();
            break;
        }
        QVERIFY(!strokePolylineOnImage(&painter, PointSpan(points), width, setup.color));
        painter.end();
        // Made in the image's own size and format, so that QCOMPARE finds a difference only where
        // a pixel was touched.
        QImage white(image.size(), image.format());
        white.fill(Qt::white);
        QCOMPARE(image, white);
    }
};

QTEST_MAIN(tst_ImageStroke)
#include "tst_imagestroke.moc"

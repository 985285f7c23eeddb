#include "app/flowsheet/render/sdfgenerator.h"

#include <QPainter>
#include <QtTest>

#include <vector>

namespace {

// The signed distances of a grid whose inside cells are the '#' of `rows`.
struct Field
{
    int width = 0;
    int height = 0;
    std::vector<float> values;
    int calls = 0;
    bool rowMajor = true;

    float at(int x, int y) const { return values[size_t(y * width + x)]; }
};

Field run(const QStringList &rows)
{
    Field f;
    f.height = int(rows.size());
    f.width = rows.isEmpty() ? 0 : int(rows.first().size());
    f.values.assign(size_t(f.width * f.height), qQNaN());
    int expected = 0;
    SdfGenerator::computeDistanceField(
            f.width, f.height, [&](int x, int y) { return rows[y][x] == u'#'; },
            [&](int x, int y, float d) {
                f.rowMajor = f.rowMajor && (y * f.width + x == expected);
                ++expected;
                ++f.calls;
                f.values[size_t(y * f.width + x)] = d;
            });
    return f;
}

QImage filled(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

} // namespace

class tst_SdfGenerator : public QObject
{
    Q_OBJECT

private slots:
    void encoding_data()
    {
        QTest::addColumn<float>("distance");
        QTest::addColumn<int>("byte");
        QTest::newRow("outline") << 0.0f << 128;
        QTest::newRow("half inside") << 0.5f << 129;
        QTest::newRow("half outside") << -0.5f << 127;
        QTest::newRow("eight inside") << 8.0f << 144;
        QTest::newRow("saturates inside") << 63.5f << 255;
        QTest::newRow("saturates outside") << -64.0f << 0;
        QTest::newRow("just below zero truncates") << -1e-4f << 127;
        QTest::newRow("just above zero") << 1e-4f << 128;
        QTest::newRow("unreached inside") << SdfGenerator::unreached << 255;
        QTest::newRow("unreached outside") << -SdfGenerator::unreached << 0;
    }

    void encoding()
    {
        QFETCH(float, distance);
        QFETCH(int, byte);
        QCOMPARE(int(SdfGenerator::encode(distance)), byte);
    }

    void uniformMasksHaveNoOutline_data()
    {
        QTest::addColumn<bool>("set");
        QTest::newRow("all set") << true;
        QTest::newRow("all clear") << false;
    }

    void uniformMasksHaveNoOutline()
    {
        QFETCH(bool, set);
        const QString row = QString(5, set ? u'#' : u'.');
        const Field f = run({ row, row, row, row });
        QCOMPARE(f.calls, 20);
        QVERIFY(f.rowMajor);
        for (float d : f.values)
            QCOMPARE(d, set ? SdfGenerator::unreached : -SdfGenerator::unreached);

        // The same through a picture: every byte saturates.
        const QImage sdf = SdfGenerator::makeSdf(
                filled(32, 24, set ? QColor(0, 0, 0, 255) : QColor(0, 0, 0, 0)), "uniform");
        QCOMPARE(sdf.size(), QSize(8, 6));
        QCOMPARE(sdf.format(), QImage::Format_Grayscale8);
        for (int y = 0; y < sdf.height(); ++y) {
            for (int x = 0; x < sdf.width(); ++x)
                QCOMPARE(int(sdf.constScanLine(y)[x]), set ? 255 : 0);
        }
    }

    // A region touching the grid border has its outline only where it meets the outside
    // cells; distances grow straight away from that edge.
    void borderIsNoOutline()
    {
        const QStringList rows { "###...", "###...", "###...", "###...", "###..." };
        const Field f = run(rows);
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x)
                QCOMPARE(f.at(x, y), 2.5f - float(x));
        }
    }

    void oneCellStrokeLiesOnTheOutline()
    {
        const Field f = run({ "...#...", "...#...", "...#...", "...#..." });
        for (int y = 0; y < f.height; ++y) {
            QCOMPARE(f.at(3, y), 0.0f);
            QCOMPARE(int(SdfGenerator::encode(f.at(3, y))), 128);
            QCOMPARE(f.at(2, y), -0.5f);
            QCOMPARE(f.at(4, y), -0.5f);
            QCOMPARE(f.at(0, y), -2.5f);
        }
    }

    // Seeds lie between cells: a corner cell a quarter cell along each axis from the outline,
    // and diagonal neighbours take the nearest point along instead of summing steps.
    void subCellSeedsAndDeadReckoning()
    {
        const Field f = run({ "......", "......", "..##..", "..##..", "......", "......" });
        const float quarter = std::hypot(0.25f, 0.25f);
        QCOMPARE(f.at(2, 2), quarter);
        QCOMPARE(f.at(3, 3), quarter);
        // Beside an edge, half a cell; farther out the seed is carried along, so the distance
        // is measured from it (1.5), not summed from steps.
        QCOMPARE(f.at(1, 2), -0.5f);
        QCOMPARE(f.at(0, 2), -1.5f);
        // Diagonally off the corner: about the distance to the corner seeds (2.47 to 2.5).
        const float corner = f.at(0, 0);
        QVERIFY2(corner <= -2.4f && corner >= -2.55f, qPrintable(QString::number(corner)));
        // The opposite corner, reached by the backward pass: the same within a raster step.
        QVERIFY(qAbs(f.at(5, 5) - corner) < 0.05f);
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x)
                QVERIFY((f.at(x, y) > 0) == (x >= 2 && x <= 3 && y >= 2 && y <= 3));
        }
    }

    void emptyGridOutputsNothing()
    {
        int calls = 0;
        const auto count = [&](int, int, float) { ++calls; };
        SdfGenerator::computeDistanceField(0, 5, [](int, int) { return true; }, count);
        SdfGenerator::computeDistanceField(5, 0, [](int, int) { return true; }, count);
        QCOMPARE(calls, 0);
    }

    void outputSize_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("field");
        QTest::newRow("3x3") << QSize(3, 3) << QSize(1, 1);
        QTest::newRow("100x40") << QSize(100, 40) << QSize(25, 10);
        QTest::newRow("512x512") << QSize(512, 512) << QSize(128, 128);
        QTest::newRow("1x1") << QSize(1, 1) << QSize(1, 1);
    }

    void outputSize()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, field);
        const QImage sdf = SdfGenerator::makeSdf(filled(picture.width(), picture.height(),
                                                        Qt::black),
                                                 "size");
        QCOMPARE(sdf.size(), field);
        QCOMPARE(sdf.format(), QImage::Format_Grayscale8);
    }

    void picturesWithoutAlphaGiveNothing_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::newRow("null") << QImage();
        QImage rgb(40, 40, QImage::Format_RGB32);
        rgb.fill(Qt::red);
        QTest::newRow("rgb32") << rgb;
    }

    void picturesWithoutAlphaGiveNothing()
    {
        QFETCH(QImage, picture);
        QVERIFY(SdfGenerator::makeSdf(picture, "none").isNull());
    }

    // A disc: 128 on its rim, rising inwards, falling outwards, 16 levels per field pixel.
    void discField()
    {
        QImage picture(256, 256, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        {
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawEllipse(QPointF(128, 128), 80, 80);
        }
        const QImage sdf = SdfGenerator::makeSdf(picture, "disc");
        QCOMPARE(sdf.size(), QSize(64, 64));
        const auto at = [&](int x, int y) { return int(sdf.constScanLine(y)[x]); };
        // Field pixel i covers picture pixels 4i .. 4i + 3: the rim (x = 48) lies at field 12.
        QVERIFY(qAbs(at(12, 32) - 128) <= 10);
        QVERIFY(qAbs(at(52, 32) - 128) <= 10);
        QCOMPARE(at(32, 32), 255);
        QCOMPARE(at(0, 0), 0);
        // Two field pixels inside the rim: about 32 levels higher.
        QVERIFY2(qAbs(at(14, 32) - at(12, 32) - 32) <= 6, qPrintable(QString::number(at(14, 32))));
        QVERIFY2(qAbs(at(12, 32) - at(10, 32) - 32) <= 6, qPrintable(QString::number(at(10, 32))));
    }
};

QTEST_GUILESS_MAIN(tst_SdfGenerator)
#include "tst_sdfgenerator.moc"

#include "app/flowsheet/render/sdfgenerator.h"

#include <QDir>
#include <QImage>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString kAssets = QStringLiteral(":/app/flowsheet/assets/");

// The texels at or above the outline value, as a bounding rectangle.
QRect inkBounds(const QImage &image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.constScanLine(y)[x] >= 128)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// The smallest distance of an inked texel from the image edge.
int edgeClearance(const QImage &image)
{
    const QRect b = inkBounds(image);
    return qMin(qMin(b.left(), b.top()),
                qMin(image.width() - 1 - b.right(), image.height() - 1 - b.bottom()));
}

QImage load(const QString &name)
{
    return QImage(kAssets + name + ".png");
}

// Texels that one image inks (>= 128) and the other does not.
int shapeDifference(const QImage &a, const QImage &b)
{
    int differ = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            differ += (a.constScanLine(y)[x] >= 128) != (b.constScanLine(y)[x] >= 128) ? 1 : 0;
    }
    return differ;
}


// The signed distance of every texel (texels, positive inside) from the image's own outline:
// the 128 level traced between texel centres, segment by segment, and measured exactly. The
// generator encodes 16 levels per texel, truncating, so a byte stands for the middle of its step.
struct DistanceCheck
{
    double median = 0;
    double max = 0;
    QPoint worst;
    double worstStored = 0;
    double worstExact = 0;
};

constexpr double kLevel = 127.5;
constexpr double kLevelsPerTexel = 16.0;
constexpr double kSaturation = 8.0;

double stored(uchar value)
{
    return (double(value) - kLevel) / kLevelsPerTexel;
}

DistanceCheck checkDistances(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    const auto at = [&](int x, int y) { return double(image.constScanLine(y)[x]); };
    // The crossing of the level between two texel centres, by linear interpolation.
    const auto cross = [](QPointF a, double va, QPointF b, double vb) {
        const double t = (kLevel - va) / (vb - va);
        return a + (b - a) * t;
    };
    QList<QLineF> outline;
    for (int y = 0; y + 1 < h; ++y) {
        for (int x = 0; x + 1 < w; ++x) {
            const QPointF c[4] = { { x + 0.5, y + 0.5 }, { x + 1.5, y + 0.5 },
                                   { x + 1.5, y + 1.5 }, { x + 0.5, y + 1.5 } };
            const double v[4] = { at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1) };
            QList<QPointF> points;
            for (int e = 0; e < 4; ++e) {
                const int f = (e + 1) % 4;
                if ((v[e] >= kLevel) != (v[f] >= kLevel))
                    points.append(cross(c[e], v[e], c[f], v[f]));
            }
            if (points.size() == 2) {
                outline.append(QLineF(points[0], points[1]));
            } else if (points.size() == 4) {
                // A saddle: the mean of the corners tells which diagonal pair is joined.
                const bool centreInside = (v[0] + v[1] + v[2] + v[3]) / 4 >= kLevel;
                const bool firstInside = v[0] >= kLevel;
                if (centreInside == firstInside) {
                    outline.append(QLineF(points[0], points[1]));
                    outline.append(QLineF(points[2], points[3]));
                } else {
                    outline.append(QLineF(points[3], points[0]));
                    outline.append(QLineF(points[1], points[2]));
                }
            }
        }
    }
    const auto distanceTo = [](const QLineF &l, QPointF p) {
        const QPointF d = l.p2() - l.p1();
        const double len2 = QPointF::dotProduct(d, d);
        const double t = len2 > 0
                ? std::clamp(QPointF::dotProduct(p - l.p1(), d) / len2, 0.0, 1.0) : 0.0;
        const QPointF q = l.p1() + d * t - p;
        return std::sqrt(QPointF::dotProduct(q, q));
    };
    // Each segment stamps its distance onto the texels within saturation of it.
    std::vector<double> nearest(size_t(w) * size_t(h), kSaturation + 1);
    const int reach = int(kSaturation) + 2;
    for (const QLineF &l : outline) {
        const int x0 = qMax(0, int(std::floor(qMin(l.x1(), l.x2()))) - reach);
        const int x1 = qMin(w - 1, int(std::ceil(qMax(l.x1(), l.x2()))) + reach);
        const int y0 = qMax(0, int(std::floor(qMin(l.y1(), l.y2()))) - reach);
        const int y1 = qMin(h - 1, int(std::ceil(qMax(l.y1(), l.y2()))) + reach);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                double &n = nearest[size_t(y) * size_t(w) + size_t(x)];
                n = qMin(n, distanceTo(l, QPointF(x + 0.5, y + 0.5)));
            }
        }
    }
    DistanceCheck result;
    // The median over the texels the field resolves: the saturated rest would hide it.
    std::vector<double> errors;
    errors.reserve(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uchar value = image.constScanLine(y)[x];
            const double n = nearest[size_t(y) * size_t(w) + size_t(x)];
            const double exact = std::clamp(value >= kLevel ? n : -n, -kSaturation, stored(255));
            const double measured = qMax(stored(value), -kSaturation);
            // Saturated texels are right as long as the exact distance lies beyond them.
            const bool saturated = value == 0 || value == 255;
            const double error = saturated && qAbs(exact) >= qAbs(measured)
                    ? 0 : qAbs(exact - measured);
            if (!saturated)
                errors.push_back(error);
            if (error > result.max) {
                result.max = error;
                result.worst = QPoint(x, y);
                result.worstStored = measured;
                result.worstExact = exact;
            }
        }
    }
    if (errors.empty())
        return result;
    std::nth_element(errors.begin(), errors.begin() + errors.size() / 2, errors.end());
    result.median = errors[errors.size() / 2];
    return result;
}

} // namespace

class tst_FlowsheetAssets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Loads the module, whose library holds the images.
        QCOMPARE(int(SdfGenerator::encode(0.0f)), 128);
    }

    void images_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        const QList<std::pair<QSize, QStringList>> table {
            { QSize(128, 128),
              { "deadend_fill", "deadend_outline", "heat_exch_cold", "heat_exch_hot",
                "heat_exch_outline", "pump_fill", "pump_off", "pump_on", "sensor_fill",
                "sensor_flow_fill", "sensor_flow_outline", "sensor_outline", "sensor_pressure",
                "sensor_temperature", "valve3_bottom_fill", "valve3_closed", "valve3_common_in",
                "valve3_common_out", "valve3_left_fill", "valve3_open", "valve3_top_fill",
                "valve_closed", "valve_controller", "valve_left_fill", "valve_needle",
                "valve_open", "valve_relief", "valve_right_fill" } },
            { QSize(128, 230), { "barrel_fill", "barrel_outline" } },
            { QSize(128, 76), { "check_fill", "check_outline" } },
            { QSize(76, 128), { "source_fill", "source_outline" } },
            { QSize(281, 128),
              { "heat_tube_exch_hor", "heat_tube_exch_outline", "heat_tube_exch_vert" } },
            { QSize(435, 128), { "membrane_fill", "membrane_outline" } },
            { QSize(230, 230),
              { "vessel_fill", "vessel_jacketed", "vessel_jacketed_fill",
                "vessel_jacketed_outer_fill", "vessel_outline" } },
        };
        int rows = 0;
        for (const auto &[size, names] : table) {
            for (const QString &name : names) {
                QTest::newRow(qPrintable(name)) << name << size;
                ++rows;
            }
        }
        QCOMPARE(rows, 44);
    }

    // Each image: 8-bit grayscale of its listed size, crossing the outline value somewhere,
    // saturated in the corners, and drawn nowhere closer than 12 pixels to its edge.
    void images()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const QImage image = load(name);
        QVERIFY2(!image.isNull(), qPrintable(name));
        QCOMPARE(image.format(), QImage::Format_Grayscale8);
        QCOMPARE(image.size(), size);
        const QRect ink = inkBounds(image);
        QVERIFY(!ink.isEmpty());
        QCOMPARE(int(image.constScanLine(0)[0]), 0);
        const int clearance = edgeClearance(image);
        QVERIFY2(clearance >= 12, qPrintable(QString::number(clearance)));
        // Somewhere the value steps from below 128 to 128 or more between two neighbours.
        bool crossing = false;
        for (int y = ink.top(); !crossing && y <= ink.bottom(); ++y) {
            const uchar *row = image.constScanLine(y);
            for (int x = 1; !crossing && x < image.width(); ++x)
                crossing = row[x - 1] < 128 && row[x] >= 128;
        }
        QVERIFY(crossing);
    }

    // Each image holds the distance from its own outline: measured exactly from the 128 level,
    // a texel is off by a tenth of a texel at the median and by no more than one anywhere. A
    // seam left in a drawing (a zero-width edge, a sliver) shows as a ridge far off its field.
    void imagesHoldTheirOutlineDistance_data()
    {
        images_data();
    }

    void imagesHoldTheirOutlineDistance()
    {
        QFETCH(QString, name);
        const QImage image = load(name);
        QVERIFY2(!image.isNull(), qPrintable(name));
        const DistanceCheck check = checkDistances(image);
        const QString where = QString("median %1, max %2 at (%3, %4): stored %5, exact %6")
                                      .arg(check.median, 0, 'f', 3)
                                      .arg(check.max, 0, 'f', 3)
                                      .arg(check.worst.x())
                                      .arg(check.worst.y())
                                      .arg(check.worstStored, 0, 'f', 3)
                                      .arg(check.worstExact, 0, 'f', 3);
        qInfo("%s: %s", qPrintable(name), qPrintable(where));
        QVERIFY2(check.median <= 0.1, qPrintable(where));
        QVERIFY2(check.max <= 1.0, qPrintable(where));
    }

    void folderHoldsExactlyTheList()
    {
        const QStringList files = QDir(kAssets).entryList(QDir::Files);
        QCOMPARE(files.size(), 44);
        for (const QString &file : files)
            QVERIFY2(file.endsWith(".png"), qPrintable(file));
    }

    // The outlines end 12 to 15 pixels inside the edge: 5 units of margin at 2.56 px each.
    void outlinesReachTheBoxEdge_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name :
             { "barrel_outline", "check_outline", "deadend_outline", "heat_exch_outline",
               "heat_tube_exch_outline", "membrane_outline", "pump_off", "pump_on",
               "sensor_flow_outline", "sensor_outline", "source_outline", "valve3_closed",
               "valve3_open", "valve_closed", "valve_open", "vessel_jacketed",
               "vessel_outline" })
            QTest::newRow(name) << QString(name);
    }

    void outlinesReachTheBoxEdge()
    {
        QFETCH(QString, name);
        const int clearance = edgeClearance(load(name));
        QVERIFY2(clearance >= 12 && clearance <= 15, qPrintable(QString::number(clearance)));
    }

    // Open and shut, running and stopped, are told apart by shape, not only by colour.
    void statePicturesDifferInShape_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("valve") << "valve_open" << "valve_closed";
        QTest::newRow("three-way valve") << "valve3_open" << "valve3_closed";
        QTest::newRow("pump") << "pump_off" << "pump_on";
    }

    void statePicturesDifferInShape()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QVERIFY(shapeDifference(load(a), load(b)) > 200);
    }

    // Fills lie inside their outlines: where the outline is inked the fill is not.
    void fillsLineUpWithOutlines_data()
    {
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QString>("outline");
        QTest::newRow("barrel") << "barrel_fill" << "barrel_outline";
        QTest::newRow("check") << "check_fill" << "check_outline";
        QTest::newRow("filter") << "deadend_fill" << "deadend_outline";
        QTest::newRow("pump") << "pump_fill" << "pump_off";
        QTest::newRow("sensor") << "sensor_fill" << "sensor_outline";
        QTest::newRow("flow sensor") << "sensor_flow_fill" << "sensor_flow_outline";
        QTest::newRow("source") << "source_fill" << "source_outline";
        QTest::newRow("valve left") << "valve_left_fill" << "valve_open";
        QTest::newRow("valve right") << "valve_right_fill" << "valve_open";
        QTest::newRow("valve3 left") << "valve3_left_fill" << "valve3_open";
        QTest::newRow("valve3 top") << "valve3_top_fill" << "valve3_open";
        QTest::newRow("membrane") << "membrane_fill" << "membrane_outline";
        QTest::newRow("tubes") << "heat_tube_exch_hor" << "heat_tube_exch_outline";
        QTest::newRow("vessel") << "vessel_fill" << "vessel_outline";
        QTest::newRow("jacket") << "vessel_jacketed_outer_fill" << "vessel_jacketed";
        QTest::newRow("jacketed vessel") << "vessel_jacketed_fill" << "vessel_jacketed";
    }

    void fillsLineUpWithOutlines()
    {
        QFETCH(QString, fill);
        QFETCH(QString, outline);
        const QImage f = load(fill);
        const QImage o = load(outline);
        QCOMPARE(f.size(), o.size());
        int overlap = 0;
        int inked = 0;
        for (int y = 0; y < f.height(); ++y) {
            for (int x = 0; x < f.width(); ++x) {
                const bool filled = f.constScanLine(y)[x] >= 144;
                inked += filled ? 1 : 0;
                overlap += filled && o.constScanLine(y)[x] >= 144 ? 1 : 0;
            }
        }
        QVERIFY(inked > 0);
        QVERIFY2(overlap <= inked / 50, qPrintable(QString("%1 of %2").arg(overlap).arg(inked)));
        // ... and the fill is enclosed by the outline's extent.
        QVERIFY(inkBounds(o).contains(inkBounds(f)));
    }

    // The liquid space spans 7 to 83 of the 90-unit image along the vessel, and 17 to 73
    // across the jacketed one: 2.56 pixels per unit.
    void vesselLiquidSpace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("bottom");
        QTest::newRow("vessel") << "vessel_fill" << 7.0 << 83.0 << 7.0 << 83.0;
        QTest::newRow("jacketed") << "vessel_jacketed_fill" << 17.0 << 73.0 << 7.0 << 83.0;
    }

    void vesselLiquidSpace()
    {
        QFETCH(QString, name);
        QFETCH(double, left);
        QFETCH(double, right);
        QFETCH(double, top);
        QFETCH(double, bottom);
        const QRect ink = inkBounds(load(name));
        const auto near = [](int pixel, double unit) { return qAbs(pixel - unit * 2.56) <= 2.0; };
        QVERIFY2(near(ink.left(), left), qPrintable(QString::number(ink.left())));
        QVERIFY2(near(ink.right() + 1, right), qPrintable(QString::number(ink.right())));
        QVERIFY2(near(ink.top(), top), qPrintable(QString::number(ink.top())));
        QVERIFY2(near(ink.bottom() + 1, bottom), qPrintable(QString::number(ink.bottom())));
    }
};

QTEST_GUILESS_MAIN(tst_FlowsheetAssets)
#include "tst_flowsheet_assets.moc"

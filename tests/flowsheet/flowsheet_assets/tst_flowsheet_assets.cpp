#include "app/flowsheet/render/sdfgenerator.h"

#include <QDir>
#include <QImage>
#include <QtTest>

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

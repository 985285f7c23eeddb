// The names the layered views hand to the renderer, for every variant and both states, against
// the images embedded in the module: each exists, and all of one view share the size that the
// view's symbol at scale 1 gives.

#include "../componentviewfixture.h"

#include <QFile>
#include <QImage>
#include <QTest>

namespace {

const QString kAssets = QStringLiteral(":/app/flowsheet/assets/");

// The asset names of one layer entry (a name, or a list of names merged into one layer).
QStringList namesOf(QVariant entry)
{
    // A list that comes from QML can arrive wrapped as a QJSValue; unwrapped, a JavaScript array
    // becomes the QVariantList tested for below.
    if (entry.metaType() == QMetaType::fromType<QJSValue>())
        entry = entry.value<QJSValue>().toVariant();
    // Each part goes through the same function, so a part may itself be wrapped or a list. An
    // entry holding two names returns both, and an empty list returns none.
    if (entry.metaType().id() == QMetaType::QVariantList) {
        QStringList names;
        for (const QVariant &part : entry.toList())
            names += namesOf(part);
        return names;
    }
    return { entry.toString() };
}

} // namespace

class tst_SymbolAssets : public QObject
{
    Q_OBJECT

private slots:
    void everyNameExists_data();
    void everyNameExists();
};

void tst_SymbolAssets::everyNameExists_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QSize>("imageSize");

    // Sizes follow (units + 10) x 2.56 with the fraction cut off: a side of 80 units gives 230.4,
    // so 230, and one of 20 units gives 76.8, so 76.
    QTest::newRow("barrel") << "Barrel" << QSize(128, 230);
    QTest::newRow("check valve") << "CheckValve" << QSize(128, 76);
    QTest::newRow("filter") << "Filter" << QSize(128, 128);
    QTest::newRow("heat exchanger") << "HeatExchanger" << QSize(128, 128);
    QTest::newRow("tube exchanger") << "HeatTubeExchanger" << QSize(281, 128);
    QTest::newRow("membrane") << "Membrane" << QSize(435, 128);
    QTest::newRow("pump") << "Pump" << QSize(128, 128);
    QTest::newRow("sensor") << "Sensor" << QSize(128, 128);
    QTest::newRow("sink") << "Sink" << QSize(76, 128);
    QTest::newRow("source") << "Source" << QSize(76, 128);
    QTest::newRow("three-way valve") << "ThreeWayValve" << QSize(128, 128);
    QTest::newRow("valve") << "Valve" << QSize(128, 128);
    QTest::newRow("vessel") << "Vessel" << QSize(230, 230);
    QTest::newRow("jacketed vessel") << "VesselJacketed" << QSize(230, 230);
}

void tst_SymbolAssets::everyNameExists()
{
    QFETCH(QString, className);
    QFETCH(QSize, imageSize);

    ztest::ViewFixture fixture(className, QString(), QVariant(0.0), {});
    QVERIFY(fixture.load());
    QVERIFY(fixture.renderer());
    QStringList variants = fixture.symbol->variants();
    // A class without variants would skip the loop below; one null name gives it a single pass.
    if (variants.isEmpty())
        variants.append(QString());
    int checked = 0;
    for (const QString &variant : variants) {
        fixture.symbol->setCurrentVariant(variant);
        for (double state : { 0.0, 1.0, 50.0 }) {
            fixture.setState(state);
            // Read again after every change of variant or state, since the names may differ with
            // either.
            const QVariantList layers = fixture.renderer()->layers();
            QVERIFY(!layers.isEmpty());
            QVERIFY(layers.size() <= SymbolRenderer::maxLayers);
            // The renderer leaves out a layer that has no colour, so a shorter colour list would
            // hide artwork without any image missing.
            QCOMPARE(fixture.renderer()->layerColors().size(), layers.size());
            for (const QVariant &entry : layers) {
                for (const QString &name : namesOf(entry)) {
                    const QString where = variant + QStringLiteral(": ") + name;
                    // Existence is checked apart from loading, so that a wrong name and an
                    // unreadable image fail on different lines.
                    QVERIFY2(QFile::exists(kAssets + name), qPrintable(where));
                    const QImage image(kAssets + name);
                    QVERIFY2(!image.isNull(), qPrintable(where));
                    QVERIFY2(image.size() == imageSize, qPrintable(where));
                    ++checked;
                }
            }
        }
    }
    // Entries that are empty lists yield no names, so without this count the test could pass with
    // no image looked at.
    QVERIFY(checked > 0);
}

QTEST_MAIN(tst_SymbolAssets)
#include "tst_symbolassets.moc"

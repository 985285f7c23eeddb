// The toolbox's templates.

#include "app/flowsheet/symbol.h"
#include "app/flowsheet/symbolblueprints.h"
#include "app/flowsheet/symbollabel.h"

#include "zel/serialize/zellistmodel.h"

#include <QPointer>
#include <QTest>

// Builds the template collection, walks it in its fixed order and then destroys it to see who owns
// the symbols. The order matters beyond the name check, since later look-ups go by position: 7 is
// the sensor, 10 the text box and 12 the valve.
class tst_FlowsheetBlueprints : public QObject
{
    Q_OBJECT

private slots:
    void templates();
};

void tst_FlowsheetBlueprints::templates()
{
    auto blueprints = std::make_unique<SymbolBlueprints>();
    const QStringList expected = { "Barrel", "CheckValve", "Filter", "HeatExchanger",
                                   "HeatTubeExchanger", "Membrane", "Pump", "Sensor", "Sink",
                                   "Source", "TextBox", "ThreeWayValve", "Valve", "Vessel",
                                   "VesselJacketed" };
    zel::ZelListModel *model = blueprints->model();
    QVERIFY(model);
    // A second call must hand out the same model, not build another.
    QCOMPARE(blueprints->model(), model);
    QCOMPARE(model->rowCount(), 15);
    // Guarded pointers turn null when their object is deleted, which is what the check after the
    // reset reads.
    QList<QPointer<Symbol>> templates;
    for (int i = 0; i < expected.size(); ++i) {
        auto *symbol = qobject_cast<Symbol *>(blueprints->symbols()->get(i));
        QVERIFY(symbol);
        QCOMPARE(symbol->className(), expected.at(i));
        QCOMPARE(symbol->componentName(), expected.at(i));
        QVERIFY(!symbol->label()->visible());
        // Templates carry no history, so changes to them cannot be recorded for undo.
        QCOMPARE(symbol->objectHistory(), nullptr);
        // Centred on the origin.
        QCOMPARE(symbol->location(), QPoint(-symbol->width() / 2, -symbol->height() / 2));
        templates.append(symbol);
    }
    auto *textBox = qobject_cast<Symbol *>(blueprints->symbols()->get(10));
    QCOMPARE(textBox->dimensions(), QSize(0, 0));
    auto *valve = qobject_cast<Symbol *>(blueprints->symbols()->get(12));
    QCOMPARE(valve->currentVariant(), QString("Valve"));
    QCOMPARE(valve->variants().size(), 4);
    QCOMPARE(qobject_cast<Symbol *>(blueprints->symbols()->get(7))->currentVariant(),
             QString("Flow Sensor"));

    // Deleting the collection must take its symbols along; one that outlived it would leave its
    // pointer set.
    blueprints.reset();
    for (const QPointer<Symbol> &symbol : templates)
        QVERIFY(symbol.isNull());
}

QTEST_GUILESS_MAIN(tst_FlowsheetBlueprints)
#include "tst_flowsheet_blueprints.moc"

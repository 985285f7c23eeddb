/*
 * Checks that a fresh Units object starts from the built-in definitions text with an empty display
 * map and number format, and that clear() puts those texts back. Signal spies count what clear()
 * emits, so a text that already holds its default must stay silent. The definitions are compared
 * with UnitsDefaults instead of a copy of the long text.
 */
#include "zel/core/units/units.h"
#include "zel/core/units/unitsdefaults.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using zel::Units;
namespace Defaults = zel::UnitsDefaults;

// The start-up texts of the unit system and Units::clear, which returns to them.
class tst_UnitDefaults : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and data row. Any warning then fails the test,
    // which is how a faulty line in the built-in text would show up.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void constants();
    void newUnitsStartFromThem();
    void clearChangesOnlyWhatDiffers_data();
    void clearChangesOnlyWhatDiffers();
};

void tst_UnitDefaults::constants()
{
    // One process-wide text each, not rebuilt per call.
    QCOMPARE(&Defaults::unitDefinitions(), &Defaults::unitDefinitions());
    // Pins the length of the text, so an edit to the built-in definitions has to change this
    // number too.
    QCOMPARE(Defaults::unitDefinitions().size(), 1234); // UTF-16 code units
    QVERIFY(Defaults::displayUnitMap().isEmpty());
    QVERIFY(Defaults::numberFormat().isEmpty());
}

void tst_UnitDefaults::newUnitsStartFromThem()
{
    Units units(nullptr);
    QCOMPARE(units.unitDefinitions(), Defaults::unitDefinitions());
    QCOMPARE(units.displayUnitMap(), QString());
    QCOMPARE(units.numberFormat(), QString());
    // The built-in text is usable as it stands: no line warns when it is parsed.
    QCOMPARE(units.convert(1, QStringLiteral("bar"), QStringLiteral("kPa")), 100.0);
    // 2 h are 7200 s, and 7200 / 60 gives 120 min.
    QCOMPARE(units.convert(2, QStringLiteral("h"), QStringLiteral("min")), 120.0);
}

void tst_UnitDefaults::clearChangesOnlyWhatDiffers_data()
{
    QTest::addColumn<bool>("definitions");
    QTest::addColumn<bool>("map");
    QTest::addColumn<bool>("format");
    QTest::newRow("nothing differs") << false << false << false;
    QTest::newRow("definitions") << true << false << false;
    QTest::newRow("display map") << false << true << false;
    QTest::newRow("number format") << false << false << true;
    QTest::newRow("map and format") << false << true << true;
    QTest::newRow("all three") << true << true << true;
}

void tst_UnitDefaults::clearChangesOnlyWhatDiffers()
{
    QFETCH(bool, definitions);
    QFETCH(bool, map);
    QFETCH(bool, format);
    Units units(nullptr);
    if (definitions)
        units.setUnitDefinitions(QStringLiteral("x = 2 m\n"));
    if (map)
        units.setDisplayUnitMap(QStringLiteral("m : km"));
    if (format)
        units.setNumberFormat(QStringLiteral("m: 1"));

    // The spies are created after the setters have run, so their counts hold clear()'s emissions
    // alone.
    QSignalSpy definitionsChanged(&units, &Units::unitDefinitionsChanged);
    QSignalSpy mapChanged(&units, &Units::displayUnitMapChanged);
    QSignalSpy formatChanged(&units, &Units::numberFormatChanged);
    QSignalSpy invalidated(&units, &Units::mapInvalidated);
    QSignalSpy systemMapChanged(&units, &Units::systemDisplayMapChanged);

    units.clear();
    QCOMPARE(definitionsChanged.size(), int(definitions));
    QCOMPARE(mapChanged.size(), int(map));
    QCOMPARE(formatChanged.size(), int(format));
    // mapInvalidated comes once per changed text: the row with map and format gives 0 + 1 + 1 = 2.
    QCOMPARE(invalidated.size(), int(definitions) + int(map) + int(format));
    QCOMPARE(systemMapChanged.size(), 0);
    QCOMPARE(units.unitDefinitions(), Defaults::unitDefinitions());
    QCOMPARE(units.displayUnitMap(), QString());
    QCOMPARE(units.numberFormat(), QString());

    // Already at the defaults: a second call emits nothing.
    units.clear();
    // The spies keep counting across both calls, so unchanged totals show that the second clear()
    // was silent.
    QCOMPARE(definitionsChanged.size(), int(definitions));
    QCOMPARE(mapChanged.size(), int(map));
    QCOMPARE(formatChanged.size(), int(format));
    QCOMPARE(invalidated.size(), int(definitions) + int(map) + int(format));
}

QTEST_GUILESS_MAIN(tst_UnitDefaults)
#include "tst_unitdefaults.moc"

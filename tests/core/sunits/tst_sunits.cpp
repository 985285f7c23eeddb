/*
 * Exercises the wrapper that gives scripts access to the unit registry, both called straight from
 * C++ and through the global `Units` of a script engine. The engine tests build a registry, a
 * context that points to it and one or two engines, evaluate short scripts and compare the results
 * with fixed values or with the registry's own answer. Display units and number formats are set on
 * the registry, never on the wrapper, so the wrapper has to look them up there. A warning fails a
 * test unless announced beforehand, so the tests of unreadable units pin down the message as well
 * as the fallback value.
 */
#include "zel/core/param/context.h"
#include "zel/core/script/scriptengine.h"
#include "zel/core/script/sunits.h"
#include "zel/core/script/unitsextension.h"
#include "zel/core/units/units.h"
#include "zel/math/numberformatter.h"

#include <QJSEngine>
#include <QMetaMethod>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using zel::NumberFormatter;
using zel::Units;

namespace {

// A registry, a context that hands it out, and script engines made for that context.
struct Scripts
{
    // Declared before the context, which is given its address: members are built in this order and
    // destroyed in reverse, so the registry outlives the context.
    Units units { nullptr };
    zel::Context context { nullptr, nullptr, nullptr, &units, nullptr, nullptr };

    // The engine gets pointers into this struct, so it has to be destroyed first; the tests
    // declare it after their Scripts object for that.
    std::unique_ptr<zel::ScriptEngine> newEngine()
    {
        return std::make_unique<zel::ScriptEngine>(&context, nullptr, nullptr);
    }
};

// A script error is not thrown here: evaluate() returns an error object, whose toNumber() is NaN,
// so a comparison with a number fails.
QJSValue eval(zel::ScriptEngine &engine, const QString &code)
{
    return engine.jsEngine()->evaluate(code);
}

} // namespace

class tst_SUnits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registered once for the process, as the program's start-up does.
        static zel::UnitsExtension extension;
    }
    // Runs before every test function and data row. The pattern matches any warning, so one not
    // announced with ignoreMessage() fails the test.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void methodsInOrder();
    void passThrough();
    void displayWithoutMaps();
    void displayUsesFormatOfDisplayUnit_data();
    void displayUsesFormatOfDisplayUnit();
    void badUnitsBehaveAsOne();
    void deeplyNestedUnitBehavesAsOne();
    void globalIsFixedAndHidden();
    void everyEngineGetsItsOwnWrapper();
    void engineWithoutRegistryGetsNone();
};

void tst_SUnits::methodsInOrder()
{
    // methodOffset() skips what QObject contributes, so the list holds just the methods the
    // wrapper declares, in the order of its meta-object.
    const QMetaObject &meta = zel::SUnits::staticMetaObject;
    QStringList names;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        names.append(QString::fromLatin1(meta.method(i).name()));
    QCOMPARE(names,
             QStringList({ "base", "convert", "display", "displayUnit", "displayValue",
                           "displayWithUnit" }));
}

void tst_SUnits::passThrough()
{
    Scripts scripts;
    scripts.units.setDisplayUnitMap(QStringLiteral("bar : kPa"));
    auto engine = scripts.newEngine();

    // 1 kPa is 1000 Pa, and Pa in base units is kg m-1 s-2.
    QCOMPARE(eval(*engine, QStringLiteral("Units.base('kPa')")).toString(),
             QStringLiteral("1000 kg m-1 s-2"));
    // An offset unit as well as a factor: 25 * 1.8 + 32 = 77.
    QCOMPARE(eval(*engine, QStringLiteral("Units.convert(25, '°C', '°F')")).toNumber(), 77.0);
    QCOMPARE(eval(*engine, QStringLiteral("Units.convert(1, 'bar', 'psi')")).toNumber(),
             scripts.units.convert(1, QStringLiteral("bar"), QStringLiteral("psi")));
    QCOMPARE(eval(*engine, QStringLiteral("Units.displayUnit('bar')")).toString(),
             QStringLiteral("kPa"));
    // The map shows bar as kPa, so 2 bar become 2 * 100 = 200.
    QCOMPARE(eval(*engine, QStringLiteral("Units.displayValue(2, 'bar')")).toNumber(), 200.0);
}

void tst_SUnits::displayWithoutMaps()
{
    Units units(nullptr);
    zel::SUnits wrapper(&units);
    // Taking the expected text from the formatter keeps the test independent of how it writes a 3
    // with these arguments.
    const QString three = NumberFormatter::format(3, -1, NumberFormatter::Fixed);
    QCOMPARE(wrapper.displayValue(3, QStringLiteral("kPa")), 3.0);
    QCOMPARE(wrapper.display(3, QStringLiteral("kPa")), three);
    QCOMPARE(wrapper.displayWithUnit(3, QStringLiteral("kPa")), three + QStringLiteral(" kPa"));
    // The empty unit still gets its blank.
    QCOMPARE(wrapper.displayWithUnit(3, QString()), three + QLatin1Char(' '));
}

void tst_SUnits::displayUsesFormatOfDisplayUnit_data()
{
    QTest::addColumn<QString>("numberFormat");
    QTest::addColumn<QString>("text");

    // The format is looked up by the unit shown, not the one passed in: 2 bar appear as 200 kPa,
    // so "kPa: 1" gives one decimal and a format for bar changes nothing.
    QTest::newRow("display unit has a format") << "kPa: 1"
                                               << "200.0";
    QTest::newRow("source unit's format is not used") << "bar: 3E"
                                                      << "200";
    QTest::newRow("scientific") << "kPa: 2E\nbar: 5"
                                << "2.00E+02";
}

void tst_SUnits::displayUsesFormatOfDisplayUnit()
{
    QFETCH(QString, numberFormat);
    QFETCH(QString, text);
    Scripts scripts;
    scripts.units.setDisplayUnitMap(QStringLiteral("bar : kPa"));
    scripts.units.setNumberFormat(numberFormat);
    auto engine = scripts.newEngine();
    QCOMPARE(eval(*engine, QStringLiteral("Units.display(2, 'bar')")).toString(), text);
    QCOMPARE(eval(*engine, QStringLiteral("Units.displayWithUnit(2, 'bar')")).toString(),
             text + QStringLiteral(" kPa"));
}

void tst_SUnits::badUnitsBehaveAsOne()
{
    Units units(nullptr);
    zel::SUnits wrapper(&units);
    // Has to come before the call that warns; the test also fails if the announced message does
    // not arrive.
    QTest::ignoreMessage(
        QtWarningMsg,
        R"(zel::UnitsPrivate::baseUnit Couldn't convert to SI base units: "furlong")");
    // The unreadable unit counts as factor 1 and m is a base unit, so 4 stays 4.
    QCOMPARE(wrapper.convert(4, QStringLiteral("furlong"), QStringLiteral("m")), 4.0);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                             R"(^zel::UnitsPrivate::parseUnit "m\^" "Not an integer"$)")));
    QCOMPARE(wrapper.base(QStringLiteral("m^")), QStringLiteral("1"));
}

void tst_SUnits::deeplyNestedUnitBehavesAsOne()
{
    // Ten thousand "(" would run a parser without a depth bound out of stack.
    Scripts scripts;
    auto engine = scripts.newEngine();
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                             R"(^zel::UnitsPrivate::parseUnit "\(+km\)+" "Too deeply nested"$)")));
    // Refused, the text is the plain number 1: the value comes back unconverted.
    const QString code
        = QStringLiteral("Units.convert(3, '('.repeat(10000) + 'km' + ')'.repeat(10000), 'm')");
    QCOMPARE(eval(*engine, code).toNumber(), 3.0);
}

void tst_SUnits::globalIsFixedAndHidden()
{
    Scripts scripts;
    auto engine = scripts.newEngine();

    // Outside strict mode, writing to a read-only property is ignored without an error, so the
    // name still refers to the object.
    QCOMPARE(eval(*engine, QStringLiteral("Units = 5; typeof Units")).toString(),
             QStringLiteral("object"));
    // The directive is confined to a function of its own; there the same assignment throws, which
    // evaluate() reports as an error value.
    QVERIFY(
        eval(*engine, QStringLiteral("(function () { 'use strict'; Units = 5; })()")).isError());
    QCOMPARE(eval(*engine, QStringLiteral("Object.keys(this).indexOf('Units')")).toInt(), -1);
    // for-in also walks the prototype chain, which Object.keys() does not.
    QCOMPARE(eval(*engine,
                  QStringLiteral(
                      "var seen = false; for (var k in this) if (k === 'Units') seen = true; seen"))
                 .toBool(),
             false);
    // Deleting a property that is not configurable yields false outside strict mode and leaves it
    // in place.
    QCOMPARE(eval(*engine, QStringLiteral("delete Units; typeof Units")).toString(),
             QStringLiteral("object"));
    QCOMPARE(eval(*engine, QStringLiteral("Units.convert(1, 'km', 'm')")).toNumber(), 1000.0);
}

void tst_SUnits::everyEngineGetsItsOwnWrapper()
{
    Scripts scripts;
    auto first = scripts.newEngine();
    auto second = scripts.newEngine();

    // A QPointer turns null when its object is deleted, so it can still be asked once the engine
    // is gone.
    QPointer<QObject> a
        = first->jsEngine()->globalObject().property(QStringLiteral("Units")).toQObject();
    QObject *b = second->jsEngine()->globalObject().property(QStringLiteral("Units")).toQObject();
    QVERIFY(qobject_cast<zel::SUnits *>(a));
    QVERIFY(qobject_cast<zel::SUnits *>(b));
    QVERIFY(a != b);
    // Without a parent the wrapper can belong to the JavaScript engine, which deletes it; a parent
    // would keep ownership on the C++ side.
    QVERIFY(!a->parent());

    // Both see the one registry.
    scripts.units.setDisplayUnitMap(QStringLiteral("m : km"));
    // The map was set after both engines were made, so a wrapper holding a copy from its
    // construction would fail here.
    QCOMPARE(eval(*first, QStringLiteral("Units.displayUnit('m')")).toString(),
             QStringLiteral("km"));
    QCOMPARE(eval(*second, QStringLiteral("Units.displayUnit('m')")).toString(),
             QStringLiteral("km"));

    // The engine owns its wrapper.
    first.reset();
    QVERIFY(!a);
}

void tst_SUnits::engineWithoutRegistryGetsNone()
{
    Units *none = nullptr;
    zel::Context context(nullptr, nullptr, nullptr, none, nullptr, nullptr);
    zel::ScriptEngine withoutUnits(&context, nullptr, nullptr);
    // typeof yields "undefined" for a name that does not exist instead of throwing, so a missing
    // global can be tested this way.
    QCOMPARE(eval(withoutUnits, QStringLiteral("typeof Units")).toString(),
             QStringLiteral("undefined"));
    zel::ScriptEngine withoutContext(nullptr, nullptr, nullptr);
    QCOMPARE(eval(withoutContext, QStringLiteral("typeof Units")).toString(),
             QStringLiteral("undefined"));
}

QTEST_GUILESS_MAIN(tst_SUnits)
#include "tst_sunits.moc"

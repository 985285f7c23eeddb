/*
 * Evaluates short JavaScript expressions in fresh engines and compares the answers with the C++
 * classes behind the globals or with fixed values. Registration runs once in initTestCase, before
 * the first engine is made, because an engine gets its globals at construction. Each test builds
 * its own Scripts fixture, so a change made in one engine does not reach the next test. The last
 * test turns to ownership: the objects behind the globals are children of their engine and die
 * with it.
 */
#include "../scripttestsupport.h"

#include "zel/core/param/context.h"
#include "zel/core/script/scriptengine.h"
#include "zel/core/script/scriptextensions.h"
#include "zel/core/units/units.h"
#include "zel/physics/fluid.h"
#include "zel/time/timesubr.h"

#include <QPointer>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

using Scripts = stest::BareScripts;
using stest::eval;

} // namespace

// The globals "Fluid" and "Time" that every script engine gets from the start-up registration.
class tst_ScriptExtensions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        zel::registerScriptExtensions();
        zel::registerScriptExtensions(); // a second call registers nothing more
    }
    // The pattern matches every message, so any warning fails the test. Qt drops it when a test
    // function ends, which is why it is set again before each one.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void globalsInRegistrationOrder();
    void globalsAreFixedAndHidden_data();
    void globalsAreFixedAndHidden();
    void scriptsCallThem();
    void objectsLiveWithTheirEngine();
};

void tst_ScriptExtensions::globalsInRegistrationOrder()
{
    // Declared before the engine and so destroyed after it: the engine is built on a pointer to
    // the context inside.
    Scripts scripts;
    auto engine = scripts.newEngine();
    // Own property names list in definition order.
    const QStringList names = eval(*engine, QStringLiteral("Object.getOwnPropertyNames(this)"))
                                  .toVariant()
                                  .toStringList();
    // indexOf gives -1 for a missing name, so the first check and the two strict comparisons prove
    // presence as well as order.
    const qsizetype fluid = names.indexOf(QStringLiteral("Fluid"));
    const qsizetype time = names.indexOf(QStringLiteral("Time"));
    const qsizetype units = names.indexOf(QStringLiteral("Units"));
    QVERIFY(fluid >= 0);
    QVERIFY(time > fluid);
    QVERIFY(units > time);
    QCOMPARE(names.count(QStringLiteral("Fluid")), 1);
}

void tst_ScriptExtensions::globalsAreFixedAndHidden_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("Fluid") << "Fluid";
    QTest::newRow("Time") << "Time";
}

void tst_ScriptExtensions::globalsAreFixedAndHidden()
{
    QFETCH(QString, name);
    Scripts scripts;
    auto engine = scripts.newEngine();
    // Ends in a dot, so each check below appends the attribute it reads.
    const QString descriptor
        = QStringLiteral("Object.getOwnPropertyDescriptor(this, '%1').").arg(name);
    QCOMPARE(eval(*engine, descriptor + QStringLiteral("writable")).toBool(), false);
    QCOMPARE(eval(*engine, descriptor + QStringLiteral("enumerable")).toBool(), false);
    QCOMPARE(eval(*engine, descriptor + QStringLiteral("configurable")).toBool(), false);
    QVERIFY(!eval(*engine, QStringLiteral("Object.keys(this)"))
                 .toVariant()
                 .toStringList()
                 .contains(name));
    // Assignment is ignored (sloppy mode) and the global stays.
    eval(*engine, name + QStringLiteral(" = 42"));
    // Had the write taken effect, this would be the plain number 42 and no QObject.
    QVERIFY(eval(*engine, name).isQObject());
}

void tst_ScriptExtensions::scriptsCallThem()
{
    Scripts scripts;
    auto engine = scripts.newEngine();
    QCOMPARE(eval(*engine, QStringLiteral("Fluid.vaporPressure_bar(0, 304)")).toNumber(),
             zel::Fluid::vaporPressure_bar(zel::Fluid::Water, 304));
    QCOMPARE(eval(*engine, QStringLiteral("Fluid.R")).toNumber(), 8.31446261815324);
    QVERIFY(eval(*engine, QStringLiteral("isNaN(Fluid.vaporPressure_bar(5, 304))")).toBool());
    QCOMPARE(eval(*engine, QStringLiteral("Time.formatUTC(0)")).toString(),
             QStringLiteral("1970-01-01T00:00:00Z"));
    // 3725 = 1 * 3600 + 2 * 60 + 5.
    QCOMPARE(eval(*engine, QStringLiteral("Time.formatInterval(3725)")).toString(),
             QStringLiteral("01:02:05"));
    // A round trip through text, exactly one day after the epoch.
    QCOMPARE(eval(*engine, QStringLiteral("Time.parse(Time.formatUTC(86400))")).toNumber(),
             86400.0);
}

void tst_ScriptExtensions::objectsLiveWithTheirEngine()
{
    Scripts scripts;
    auto first = scripts.newEngine();
    auto second = scripts.newEngine();
    // A QPointer turns null when its object is deleted, so the checks after reset() can see the
    // deletion without touching freed memory.
    QPointer<zel::Fluid> fluid = first->findChild<zel::Fluid *>();
    QPointer<zel::TimeSubr> time = first->findChild<zel::TimeSubr *>();
    QVERIFY(fluid);
    QVERIFY(time);
    QCOMPARE(first->findChildren<zel::Fluid *>().size(), 1);
    QVERIFY(second->findChild<zel::Fluid *>() != fluid.data());
    QCOMPARE(eval(*first, QStringLiteral("Fluid")).toQObject(), fluid.data());

    first.reset();
    QVERIFY(!fluid);
    QVERIFY(!time);
    // The bound is loose on purpose of the check: it only has to show that the second engine's
    // object still answers.
    QVERIFY(eval(*second, QStringLiteral("Fluid.mol_to_ln(1)")).toNumber() > 22);
}

QTEST_GUILESS_MAIN(tst_ScriptExtensions)
#include "tst_scriptextensions.moc"

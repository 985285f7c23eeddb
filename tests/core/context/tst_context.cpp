/*
 * Exercises the context as the meeting point of parameters, devices, controllers and script
 * evaluation. Most tests build a CoreFixture, create objects on its context, and compare the
 * context's tables (handles, names, model rows, the QML property map) after naming, renaming or
 * destroying them. Names resolve at once, while readiness and paramMapChanged follow later, so
 * those tests call ztest::settle() before they look. The last test instead takes the context from
 * a QML engine and compares its collaborators with the engine's singletons.
 */
#include "../paramtestsupport.h"

#include "zel/core/control/controller.h"
#include "zel/core/io/zel.h"
#include "zel/core/units/units.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/utils/debuglogmodel.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>
#include <new>

using namespace zel;
using ztest::CoreFixture;
using ztest::TestDevice;

class tst_Context : public QObject
{
    Q_OBJECT

private slots:
    // Set again for each data row, since the pattern is dropped when a test function ends.
    void init() { QTest::failOnWarning(QRegularExpression(".*")); }

    void parameterHandles();
    void namedParametersAndParamMap();
    void destroyedParametersLeaveEveryTable_data();
    void destroyedParametersLeaveEveryTable();
    void otherObjectsDyingUnnamedLeave();
    void parameterTakingAFreedAddress_data();
    void parameterTakingAFreedAddress();
    void paramMapGainsNamesBeforeItsReaders();
    void renameSignals();
    void leavingAnnouncesANameStillHeld_data();
    void leavingAnnouncesANameStillHeld();
    void rowChangedOnlyOnRename();
    void readinessWithoutDevices();
    void readinessFollowsRequiredDevices();
    void makeUniqueParamName_data();
    void makeUniqueParamName();
    void findController();
    void hasActiveControllers_data();
    void hasActiveControllers();
    void parseAndEval_data();
    void parseAndEval();
    void parseInterruptsLoops();
    void dumpLines();
    void createFetchesSingletons();
};

// Handles count up from 1 within a context and are not reused: with 2 freed, the next parameter
// gets 4. A handle kept after its parameter died therefore resolves to null and not to a newer
// parameter.
void tst_Context::parameterHandles()
{
    CoreFixture f;
    auto p1 = std::make_unique<Parameter>(&f.context);
    auto p2 = std::make_unique<Parameter>(&f.context);
    auto p3 = std::make_unique<Parameter>(&f.context);
    QCOMPARE(p1->handle(), 1u);
    QCOMPARE(p2->handle(), 2u);
    QCOMPARE(p3->handle(), 3u);
    QCOMPARE(f.context.parameterByHandle(2), p2.get());

    p2.reset();
    QCOMPARE(f.context.parameterByHandle(2), nullptr);
    auto p4 = std::make_unique<Parameter>(&f.context);
    QCOMPARE(p4->handle(), 4u);

    p1.reset();
    p3.reset();
    p4.reset();
    // Even with every handle free, none is given out a second time.
    auto p5 = std::make_unique<Parameter>(&f.context);
    QCOMPARE(p5->handle(), 5u);
    // Handle 0 is included although it was never given out: it has to resolve to null like the
    // freed handles 1 to 4.
    for (unsigned h = 0; h < 5; ++h)
        QCOMPARE(f.context.parameterByHandle(h), nullptr);
    QCOMPARE(f.context.parameterByHandle(5), p5.get());
    QCOMPARE(f.context.parameterByHandle(99), nullptr);
}

void tst_Context::namedParametersAndParamMap()
{
    CoreFixture f;
    // The tester checks the model's consistency at each change and fails the test on a violation,
    // so badly announced row insertions or removals show up without a comparison of their own.
    // Declared after the fixture, it is destroyed before the model it watches.
    QAbstractItemModelTester tester(f.context.namedParameters());
    Parameter a(&f.context), b(&f.context), unnamed(&f.context);
    f.context.paramMap(); // built before the names come
    a.setName("Flow");
    b.setName("Temp");
    QCOMPARE(f.context.namedParameters()->rowCount(), 2);
    QCOMPARE(f.context.namedParameters()->get(0), &a);
    QCOMPARE(f.context.namedParameters()->get(1), &b);
    QCOMPARE(f.context.paramMap()->value("Flow").value<QObject *>(), &a);
    QCOMPARE(f.context.lookupByName("Temp"), &b);
    QCOMPARE(f.context.lookupByName("Nope"), nullptr);

    b.setName("Temp2");
    QCOMPARE(f.context.lookupByName("Temp"), nullptr);
    QCOMPARE(f.context.lookupByName("Temp2"), &b);
    // A missing key yields an invalid QVariant, which converts to a null pointer. The check thus
    // holds whether the old key was removed from the map or only cleared.
    QCOMPARE(f.context.paramMap()->value("Temp").value<QObject *>(), nullptr);
    QCOMPARE(f.context.paramMap()->value("Temp2").value<QObject *>(), &b);
    {
        Parameter gone(&f.context);
        gone.setName("Gone");
        QCOMPARE(f.context.namedParameters()->rowCount(), 3);
    }
    QCOMPARE(f.context.namedParameters()->rowCount(), 2);
    QCOMPARE(f.context.lookupByName("Gone"), nullptr);
    QCOMPARE(f.context.paramMap()->value("Gone").value<QObject *>(), nullptr);
}

// The rows differ in what the parameter holds at its death. With "A", "", "B" it leaves once,
// returns under another name and dies as "B"; afterwards neither "A" nor "B" may resolve, and
// "Stays" is the single name left.
void tst_Context::destroyedParametersLeaveEveryTable_data()
{
    // Names the parameter takes in turn before it is destroyed ("" leaves the registry).
    QTest::addColumn<QStringList>("names");
    QTest::newRow("named") << QStringList { "A" };
    QTest::newRow("renamed") << QStringList { "A", "B" };
    QTest::newRow("left, then named again") << QStringList { "A", "", "B" };
    QTest::newRow("left") << QStringList { "A", "" };
    QTest::newRow("never named") << QStringList {};
}

void tst_Context::destroyedParametersLeaveEveryTable()
{
    QFETCH(QStringList, names);
    CoreFixture f;
    QAbstractItemModelTester tester(f.context.namedParameters());
    f.context.paramMap();
    Parameter stays(&f.context);
    stays.setName("Stays");
    auto leaving = std::make_unique<Parameter>(&f.context);
    // Kept to look the object up after its death. The pointer serves only as a key for reverse()
    // and must not be dereferenced once leaving is reset.
    QObject *address = leaving.get();
    for (const QString &name : std::as_const(names))
        leaving->setName(name);
    leaving.reset();
    QCOMPARE(f.context.namedParameters()->rowCount(), 1);
    QCOMPARE(f.context.namedParameters()->get(0), &stays);
    QVERIFY(!f.context.reverse().contains(address));
    QCOMPARE(f.context.names().count(), 1);
    for (const QString &name : std::as_const(names)) {
        if (!name.isEmpty()) {
            QCOMPARE(f.context.lookup(name), nullptr);
            QCOMPARE(f.context.paramMap()->value(name).value<QObject *>(), nullptr);
        }
    }
    QCOMPARE(f.context.lookupByName("Stays"), &stays);
}

void tst_Context::otherObjectsDyingUnnamedLeave()
{
    // Objects other than parameters may die without leaving: the context still forgets them.
    CoreFixture f;
    f.context.paramMap();
    auto other = std::make_unique<QObject>();
    QObject *address = other.get();
    // Registers a plain QObject directly: an empty old name means that it enters the tables, as a
    // parameter does with its first setName(). The model takes a row for it too, though it is no
    // Parameter.
    f.context.updateName(other.get(), QString(), QStringLiteral("Other"));
    QCOMPARE(f.context.lookup(QStringLiteral("Other")), address);
    QCOMPARE(f.context.namedParameters()->rowCount(), 1);
    other.reset();
    QCOMPARE(f.context.lookup(QStringLiteral("Other")), nullptr);
    QCOMPARE(f.context.namedParameters()->rowCount(), 0);
    QVERIFY(!f.context.reverse().contains(address));
    QCOMPARE(f.context.names().count(), 0);
}

void tst_Context::parameterTakingAFreedAddress_data()
{
    // The name the first parameter holds when it is destroyed, and the name the second one,
    // built in the same place in the same turn, takes.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("same name") << "A" << "A";
    QTest::newRow("other name") << "A" << "B";
    QTest::newRow("first unnamed") << "" << "B";
    QTest::newRow("second unnamed") << "A" << "";
}

void tst_Context::parameterTakingAFreedAddress()
{
    // A parameter leaves every table before its memory is free: one built in its place right
    // after (no event-loop pass between) finds nothing of the first and shares no row with it.
    QFETCH(QString, first);
    QFETCH(QString, second);
    CoreFixture f;
    QAbstractItemModelTester tester(f.context.namedParameters());
    f.context.paramMap();
    Parameter stays(&f.context);
    stays.setName("Stays");
    // Raw, suitably aligned storage makes the address reuse certain, where the heap would leave it
    // to chance. Objects built here by placement new are not destroyed on leaving the scope, so
    // each needs its explicit destructor call.
    alignas(Parameter) std::byte storage[sizeof(Parameter)];
    auto *old = new (storage) Parameter(&f.context);
    old->setName(first);
    old->~Parameter();
    // Created after the first parameter is gone, so it counts only what the second one causes. If
    // the first one's name were still filed under this address, it would appear below as the old
    // name instead of an empty string.
    QSignalSpy renamed(&f.context, &DefaultNameCategory::objectRenamed);
    auto *taker = new (storage) Parameter(&f.context);
    QCOMPARE(static_cast<void *>(taker), static_cast<void *>(old));
    taker->setName(second);
    // "Stays" always holds one row and the second parameter adds one only if it is named: "A" then
    // "B" gives 2, "A" then "" gives 1.
    const int rows = second.isEmpty() ? 1 : 2;
    QCOMPARE(f.context.namedParameters()->rowCount(), rows);
    QCOMPARE(f.context.namedParameters()->useCount(taker), second.isEmpty() ? 0 : 1);
    QCOMPARE(f.context.names().count(), rows);
    QCOMPARE(f.context.reverse().contains(taker), !second.isEmpty());
    if (!second.isEmpty()) {
        QCOMPARE(f.context.reverse().value(taker), second);
        QCOMPARE(f.context.lookupByName(second), taker);
        QCOMPARE(f.context.paramMap()->value(second).value<QObject *>(), taker);
        QCOMPARE(renamed.count(), 1);
        QCOMPARE(renamed.first().at(1).toString(), QString());
    }
    // With the same name in both columns, the name rightly resolves to the second parameter, so
    // only a differing first name must be gone.
    if (!first.isEmpty() && first != second) {
        QCOMPARE(f.context.lookup(first), nullptr);
        QCOMPARE(f.context.paramMap()->value(first).value<QObject *>(), nullptr);
    }

    // Leaving again in the same place leaves only the parameter that stays.
    taker->~Parameter();
    QCOMPARE(f.context.namedParameters()->rowCount(), 1);
    QCOMPARE(f.context.namedParameters()->get(0), &stays);
    QCOMPARE(f.context.namedParameters()->useCount(taker), 0);
    QCOMPARE(f.context.names().count(), 1);
    QVERIFY(!f.context.reverse().contains(taker));
    QCOMPARE(f.context.lookupByName("Stays"), &stays);
}

void tst_Context::paramMapGainsNamesBeforeItsReaders()
{
    CoreFixture f;
    Parameter a(&f.context), b(&f.context), c(&f.context);
    a.setName("Flow");
    QQmlPropertyMap *map = f.context.paramMap();
    // Lets the change caused by "Flow" be announced before the listener is connected, so that seen
    // records only the pass that follows.
    ztest::settle();

    // A paramMapChanged listener that kept the pointer sees every name registered before,
    // even when the pass's first change touched a key the map held already.
    QList<QObject *> seen;
    connect(&f.context, &Context::paramMapChanged, this,
            [&] { seen << map->value("Temp").value<QObject *>(); });
    // The order matters: giving up "Flow" touches an existing key first, and "Temp" then adds a
    // new one. The expected list with exactly one entry also shows that both changes share a
    // single paramMapChanged.
    a.setName(QString());
    b.setName("Temp");
    ztest::settle();
    QCOMPARE(seen, QList<QObject *> { &b });
    QCOMPARE(map->value("Flow").value<QObject *>(), nullptr);

    // Read through the property QML reads, in the same pass.
    c.setName("Level");
    // There is no settle() after naming c, so this read cannot rely on the deferred update:
    // reading the property itself has to bring "Level" into the map.
    auto *read = f.context.property("paramMap").value<QQmlPropertyMap *>();
    QCOMPARE(read, map);
    QCOMPARE(read->value("Level").value<QObject *>(), &c);
}

void tst_Context::renameSignals()
{
    CoreFixture f;
    // Flushes what building the fixture left pending, so the spies start from zero.
    ztest::settle();
    QSignalSpy renamed(&f.context, &Context::paramRenamed);
    QSignalSpy mapChanged(&f.context, &Context::paramMapChanged);
    Parameter p(&f.context);
    p.setName("A");
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(renamed.at(0), (QVariantList {QString(), QString("A")}));
    p.setName("B");
    // The old name no longer resolves; only the new one is announced.
    QCOMPARE(renamed.count(), 2);
    QCOMPARE(renamed.at(1), (QVariantList {QString(), QString("B")}));
    p.setName("C");
    // paramRenamed is emitted at once for each rename, whereas paramMapChanged is deferred and
    // merged: "A", "B" and "C" together cause one signal.
    QCOMPARE(mapChanged.count(), 0);
    ztest::settle();
    QCOMPARE(mapChanged.count(), 1);

    // Two parameters under one name: renaming one leaves the old name resolving to the other.
    Parameter q(&f.context);
    q.setName("C");
    renamed.clear();
    q.setName("D");
    // Here p still holds "C" when q moves on to "D". "C" is announced first because it now
    // resolves to p, then "D", which resolves to q.
    QCOMPARE(renamed.count(), 2);
    QCOMPARE(renamed.at(0), (QVariantList {QString(), QString("C")}));
    QCOMPARE(renamed.at(1), (QVariantList {QString(), QString("D")}));

    // Entering, a parameter announces its new name only; leaving, the name it left when
    // another still holds it, and nothing when none does.
    renamed.clear();
    {
        Parameter r(&f.context);
        r.setName("D");
        QCOMPARE(renamed.count(), 1);
        QCOMPARE(renamed.at(0), (QVariantList {QString(), QString("D")}));
        QCOMPARE(f.context.lookup(QString()), nullptr);
    }
    // One signal came from naming r, the second from its destruction: q still holds "D", so that
    // name is announced again and resolves to q.
    QCOMPARE(renamed.count(), 2);
    QCOMPARE(renamed.at(1), (QVariantList {QString(), QString("D")}));
    QCOMPARE(f.context.lookup("D"), &q);
    Parameter s(&f.context);
    s.setName("E");
    renamed.clear();
    s.setName(QString());
    QCOMPARE(renamed.count(), 0);
    QCOMPARE(f.context.lookup(QString()), nullptr);
}

// The rows cross the way of leaving with the number of remaining holders and the order of
// registration, because the leaver may or may not be the latest to have taken the name.
void tst_Context::leavingAnnouncesANameStillHeld_data()
{
    QTest::addColumn<bool>("destroyed");  // leaves by its destruction, else by an empty name
    QTest::addColumn<int>("others");      // parameters that keep the name
    QTest::addColumn<bool>("leaverFirst"); // the leaver took the name before the others

    QTest::newRow("unnamed, alone") << false << 0 << true;
    QTest::newRow("destroyed, alone") << true << 0 << true;
    QTest::newRow("unnamed, shared, first") << false << 1 << true;
    QTest::newRow("unnamed, shared, last") << false << 1 << false;
    QTest::newRow("destroyed, shared, first") << true << 2 << true;
    QTest::newRow("destroyed, shared, last") << true << 2 << false;
}

void tst_Context::leavingAnnouncesANameStillHeld()
{
    // A parameter leaving announces its old name only while another still holds it, and never
    // an empty name, whichever way it leaves.
    QFETCH(bool, destroyed);
    QFETCH(int, others);
    QFETCH(bool, leaverFirst);

    CoreFixture f;
    ztest::settle();
    std::vector<std::unique_ptr<Parameter>> stay;
    auto leaver = std::make_unique<Parameter>(&f.context);
    if (leaverFirst)
        leaver->setName("Shared");
    for (int i = 0; i < others; ++i) {
        stay.push_back(std::make_unique<Parameter>(&f.context));
        stay.back()->setName("Shared");
    }
    if (!leaverFirst)
        leaver->setName("Shared");
    Parameter unrelated(&f.context);
    unrelated.setName("Other");

    // Both spies start after all the naming, so they record the departure alone. They also
    // separate the two signals: objectRenamed reports each departure once, with the object, its
    // old name and an empty new one, while paramRenamed stays silent when nobody else holds the
    // name.
    QSignalSpy renamed(&f.context, &Context::paramRenamed);
    QSignalSpy objectRenamed(&f.context, &DefaultNameCategory::objectRenamed);
    QObject *const address = leaver.get();
    if (destroyed)
        leaver.reset();
    else
        leaver->setName(QString());

    const QList<QVariantList> expected = others > 0
            ? QList<QVariantList> { { QString(), QStringLiteral("Shared") } }
            : QList<QVariantList> {};
    QCOMPARE(QList<QVariantList>(renamed.cbegin(), renamed.cend()), expected);
    QCOMPARE(objectRenamed.count(), 1);
    QCOMPARE(objectRenamed.at(0).at(0).value<QObject *>(), address);
    QCOMPARE(objectRenamed.at(0).at(1).toString(), QStringLiteral("Shared"));
    QCOMPARE(objectRenamed.at(0).at(2).toString(), QString());
    // Among several holders the latest to take the name wins. With two others that is the second
    // of them, whether the leaver came before or after.
    QCOMPARE(f.context.lookup(QStringLiteral("Shared")),
             others > 0 ? static_cast<QObject *>(stay.back().get()) : nullptr);
    QCOMPARE(f.context.lookup(QString()), nullptr);
    QCOMPARE(f.context.lookup(QStringLiteral("Other")), &unrelated);
    // One row for each remaining holder of "Shared" and one for unrelated: two others give 3 rows.
    QCOMPARE(f.context.namedParameters()->rowCount(), others + 1);
}

void tst_Context::rowChangedOnlyOnRename()
{
    CoreFixture f;
    Parameter a(&f.context), b(&f.context);
    a.setName("A");
    // Entering and leaving insert and remove rows, so dataChanged is left for a rename of a row
    // that stays. Views may rely on this difference.
    QSignalSpy dataChanged(f.context.namedParameters(), &QAbstractItemModel::dataChanged);
    b.setName("B"); // registration
    QCOMPARE(dataChanged.count(), 0);
    b.setName("B2"); // rename of row 1
    QCOMPARE(dataChanged.count(), 1);
    QCOMPARE(dataChanged.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(dataChanged.at(0).at(1).toModelIndex().row(), 1);
    // By Qt's convention an empty role list means that all roles may have changed.
    QVERIFY(dataChanged.at(0).at(2).value<QList<int>>().isEmpty());
    a.setName(QString()); // unregistration
    QCOMPARE(dataChanged.count(), 1);

    // Invalidating a listed parameter reports its row as changed even though its name is the same.
    // An unnamed parameter has no row, and null is accepted too; both leave the count at 2.
    f.context.paramMapInvalidate(&b);
    QCOMPARE(dataChanged.count(), 2);
    f.context.paramMapInvalidate(&a); // not in the model
    f.context.paramMapInvalidate(nullptr);
    QCOMPARE(dataChanged.count(), 2);
}

void tst_Context::readinessWithoutDevices()
{
    // Built by hand without units, persistence or net, since readiness must not depend on them.
    // The context starts out not ready and becomes ready on the first settle(), as no device holds
    // it back.
    NameRegistry names;
    ObjectFactoryRegistry factories;
    Context context(nullptr, &names, &factories, nullptr, nullptr, nullptr);
    QSignalSpy readyChanged(&context, &Context::readyChanged);
    QVERIFY(!context.ready());
    ztest::settle();
    QVERIFY(context.ready());
    QCOMPARE(readyChanged.count(), 1);

    context.setReady(false); // QML does this when a project is cleared
    QCOMPARE(readyChanged.count(), 2);
    // Setting the value it already has emits nothing, so the count stays at 2.
    context.setReady(false);
    QCOMPARE(readyChanged.count(), 2);
}

void tst_Context::readinessFollowsRequiredDevices()
{
    CoreFixture f;
    ztest::settle();
    QVERIFY(f.context.ready());
    QSignalSpy readyChanged(&f.context, &Context::readyChanged);

    // Changing a device only schedules an evaluation: right after these calls the context still
    // reports ready, and the drop to not ready shows after settle().
    f.device.setReadyRequirement(Device::Required);
    f.device.setReady(false);
    TestDevice other(&f.context, nullptr);
    other.setReady(false); // Optional: does not count
    QVERIFY(f.context.ready());
    ztest::settle();
    QVERIFY(!f.context.ready());
    QCOMPARE(readyChanged.count(), 1);

    // The device itself is still not ready. Making it optional is enough to bring the context
    // back.
    f.device.setReadyRequirement(Device::Optional);
    ztest::settle();
    QVERIFY(f.context.ready());
    QCOMPARE(readyChanged.count(), 2);

    // Many changes in one pass: one evaluation, no flicker.
    f.device.setReadyRequirement(Device::Required);
    f.device.setReady(true);
    f.device.setReady(false);
    f.device.setReady(true);
    ztest::settle();
    QVERIFY(f.context.ready());
    QCOMPARE(readyChanged.count(), 2);

    {
        TestDevice failing(&f.context, nullptr);
        failing.setReadyRequirement(Device::Required);
        failing.setReady(false);
        ztest::settle();
        QVERIFY(!f.context.ready());
    }
    // Its removal makes the system ready again.
    ztest::settle();
    QVERIFY(f.context.ready());
}

// Characters that do not fit a name become underscores, while letters of other scripts stay. If
// the result is taken, a counter is added to the base: with "x", "x_1" and "x_2" taken, "x" gives
// "x_3" and not "x_2_1". "FLOW" does not block "Flow", because names differ by case.
void tst_Context::makeUniqueParamName_data()
{
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << QStringList() << "a b" << "a_b";
    QTest::newRow("base taken") << QStringList {"a_b"} << "a b" << "a_b_1";
    QTest::newRow("two taken") << QStringList {"a_b", "a_b_1"} << "a b" << "a_b_2";
    QTest::newRow("suffix always on the base") << QStringList {"x", "x_1", "x_2"} << "x" << "x_3";
    QTest::newRow("dollar replaced") << QStringList() << "Tank$1" << "Tank_1";
    QTest::newRow("other scripts stay") << QStringList() << QString::fromUtf8("Druck Kessel-β")
                                        << QString::fromUtf8("Druck_Kessel_β");
    QTest::newRow("case sensitive") << QStringList {"FLOW"} << "Flow" << "Flow";
}

void tst_Context::makeUniqueParamName()
{
    QFETCH(QStringList, taken);
    QFETCH(QString, hint);
    QFETCH(QString, expected);
    CoreFixture f;
    // A name counts as taken only while its parameter lives, so the vector keeps them all until
    // the comparison is done.
    std::vector<std::unique_ptr<Parameter>> params;
    for (const QString &name : taken) {
        params.push_back(std::make_unique<Parameter>(&f.context));
        params.back()->setName(name);
    }
    QCOMPARE(f.context.makeUniqueParamName(hint), expected);
}

// A null argument matches anything, and the given ones must all match. Disabled controllers and
// those without an output are skipped even in the call without arguments, which leaves c1 and c2
// in the order they were created.
void tst_Context::findController()
{
    CoreFixture f;
    Parameter in(&f.context), out(&f.context), sp(&f.context), sp2(&f.context);
    Controller c1(nullptr, Controller::StoreNone, &f.context);
    c1.setInput(&in);
    c1.setOutput(&out);
    c1.setSetpoint(&sp);
    Controller disabled(nullptr, Controller::StoreNone, &f.context);
    disabled.setInput(&in);
    disabled.setOutput(&out);
    disabled.setSetpoint(&sp);
    disabled.setEnabled(false);
    Controller noOutput(nullptr, Controller::StoreNone, &f.context);
    noOutput.setInput(&in);
    noOutput.setSetpoint(&sp);
    Controller c2(nullptr, Controller::StoreNone, &f.context);
    c2.setInput(&in);
    c2.setOutput(&out);
    c2.setSetpoint(&sp2);

    // The model lists all four controllers, including the disabled one and the one without output;
    // only findController() filters.
    QCOMPARE(f.context.controllers()->rowCount(), 4);
    QCOMPARE(f.context.findController(nullptr, nullptr, &sp), (QList<Controller *> {&c1}));
    QCOMPARE(f.context.findController(&in), (QList<Controller *> {&c1, &c2}));
    QCOMPARE(f.context.findController(), (QList<Controller *> {&c1, &c2}));
    QCOMPARE(f.context.findController(&in, &out, &sp2), (QList<Controller *> {&c2}));
    // The position of the argument counts: out is the output of some controllers but the input of
    // none.
    QCOMPARE(f.context.findController(&out), QList<Controller *>());
    {
        Controller temporary(nullptr, Controller::StoreNone, &f.context);
        QCOMPARE(f.context.controllers()->rowCount(), 5);
    }
    QCOMPARE(f.context.controllers()->rowCount(), 4);
}

void tst_Context::hasActiveControllers_data()
{
    QTest::addColumn<QVariant>("setpointValue");
    QTest::addColumn<bool>("active");
    QTest::newRow("zero") << QVariant(0.0) << false;
    QTest::newRow("nonzero") << QVariant(2.5) << true;
    QTest::newRow("NaN counts as nonzero") << QVariant(std::numeric_limits<double>::quiet_NaN()) << true;
    QTest::newRow("invalid") << QVariant() << false;
}

void tst_Context::hasActiveControllers()
{
    QFETCH(QVariant, setpointValue);
    QFETCH(bool, active);
    CoreFixture f;
    Parameter in(&f.context), out(&f.context), sp(&f.context);
    Controller c(nullptr, Controller::StoreNone, &f.context);
    c.setInput(&in);
    c.setOutput(&out);
    c.setSetpoint(&sp);
    // The value alone makes nothing active: the first check, made before setState(), is false even
    // for 2.5. Only the Setpoint state together with a valid setpoint other than zero counts, and
    // Safe ends it whatever the value.
    sp.setValueInternal(setpointValue, 1.0);
    QVERIFY(!f.context.hasActiveControllers());
    c.setState(Controller::Setpoint);
    QCOMPARE(f.context.hasActiveControllers(), active);
    c.setState(Controller::Safe);
    QVERIFY(!f.context.hasActiveControllers());
}

// The text has to be one expression, so "{a: 1}" gives a map and "1; 2" gives nothing. A thrown
// error and a syntax error both end in an invalid QVariant, without a warning, since init() would
// turn one into a failure.
void tst_Context::parseAndEval_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("empty") << QString() << QVariant();
    QTest::newRow("sum") << "1+2" << QVariant(3);
    QTest::newRow("object literal is an expression") << "{a: 1}" << QVariant(QVariantMap {{"a", 1}});
    QTest::newRow("string") << "'x' + 1" << QVariant("x1");
    QTest::newRow("two statements are no expression") << "1; 2" << QVariant();
    QTest::newRow("throws") << "(() => { throw new Error('no') })()" << QVariant();
    QTest::newRow("syntax error") << "1 +" << QVariant();
    QTest::newRow("percent placeholder stays text") << "'%1'" << QVariant("%1");
}

void tst_Context::parseAndEval()
{
    QFETCH(QString, text);
    QFETCH(QVariant, expected);
    CoreFixture f;
    const QVariant result = f.context.parse(text);
    QCOMPARE(result.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(result, expected);
    if (!text.isEmpty() && expected.isValid())
        QCOMPARE(f.context.parseRef(text), expected);
    // evalScript takes a program as it is: a leading brace opens a block there.
    QCOMPARE(f.context.evalScript("{a: 1}"), QVariant(1));
}

void tst_Context::parseInterruptsLoops()
{
    CoreFixture f;
    // The loops below have no exit, so without the limit the test would hang. Each is followed by
    // an ordinary evaluation, since an interruption that stayed set would make that one fail too.
    f.context.setParseTimeLimit(50);
    QVERIFY(!f.context.parse("(() => { while (true) {} })()").isValid());
    // The engine takes the next evaluation normally.
    QCOMPARE(f.context.parse("6*7"), QVariant(42));
    // The debug console's evaluation is typed-in text as well.
    QTest::ignoreMessage(QtDebugMsg, "[eval] Error: Interrupted");
    QTest::ignoreMessage(QtDebugMsg, "[eval] Code: while (true) {}");
    QVERIFY(!f.context.evalScript("while (true) {}").isValid());
    QCOMPARE(f.context.evalScript("var x = 6; x * 7"), QVariant(42));
}

// Each ignoreMessage() accepts one message, and the test fails if an expected one does not arrive.
// Lines that both handle tables print, one for parameters and one for devices, are therefore
// listed twice.
void tst_Context::dumpLines()
{
    CoreFixture f;
    Parameter p(&f.context);
    // Gives the component statistics one kind that is not zero: CID_FilterChain must be counted as
    // 1 while CID_Min and CID_Enum stay at 0.
    p.createComponent(Parameter::CID_FilterChain);
    QTest::ignoreMessage(QtInfoMsg, "== HandleTable Dump ==");
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\t 1 zel::Parameter"));
    QTest::ignoreMessage(QtInfoMsg, "== Summary ==");
    QTest::ignoreMessage(QtInfoMsg, "\tAllocated: 1");
    QTest::ignoreMessage(QtInfoMsg, "\tFreed: 1");
    QTest::ignoreMessage(QtInfoMsg, "== HandleTable Dump ==");
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\t 1 TestDevice|^\\t 1 zel::Device"));
    QTest::ignoreMessage(QtInfoMsg, "== Summary ==");
    QTest::ignoreMessage(QtInfoMsg, "\tAllocated: 1");
    QTest::ignoreMessage(QtInfoMsg, "\tFreed: 1");
    QTest::ignoreMessage(QtInfoMsg, "CID_Min 0");
    QTest::ignoreMessage(QtInfoMsg, "CID_FilterChain 1");
    QTest::ignoreMessage(QtInfoMsg, "CID_Enum 0");
    f.context.dump();
}

void tst_Context::createFetchesSingletons()
{
    auto engine = std::make_unique<QQmlEngine>();
    QQmlComponent importer(engine.get());
    importer.setData("import QtQml\nimport zel.core\nQtObject {}", QUrl());
    // Only the import matters here; create() hands the object to the caller, so it is deleted at
    // once.
    delete importer.create();
    QmlSingletonStack *stack = QmlSingletonStack::get(engine.get());
    auto *context = stack->instance<Context>("zel.core", "Context");
    QVERIFY(context);
    // Comparing pointers shows that the context works with the engine's own singletons and not
    // with private copies, which would split names or units between QML and C++.
    QCOMPARE(context->net(), stack->instance<Net>("zel.net", "Net"));
    QCOMPARE(context->persistenceManager(),
             stack->instance<PersistenceManager>("zel.core", "PersistenceManager"));
    QCOMPARE(context->units(), stack->instance<Units>("zel.core", "Units"));
    QCOMPARE(context->objectFactoryRegistry(),
             stack->instance<ObjectFactoryRegistry>("zel.serialize", "ObjectFactoryRegistry"));
    QCOMPARE(context->nameRegistry(), stack->instance<NameRegistry>("zel.serialize", "NameRegistry"));

    // QML importing the other modules afterwards sees the very same singletons.
    QQmlComponent component(engine.get());
    component.setData("import QtQml\nimport zel.net\nimport zel.serialize\n"
                      "QtObject { property var net: Net; property var names: NameRegistry }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("net").value<QObject *>(), context->net());
    QCOMPARE(object->property("names").value<QObject *>(), context->nameRegistry());
    // Compares the log of the engine's singleton with that of a temporary Zel built here: both
    // have to return the same model, so the log does not belong to one instance.
    QCOMPARE(stack->instance<Zel>("zel.core", "Zel")->debugLog(), Zel().debugLog());
    // A QPointer turns null when its object is destroyed, which shows that the context does not
    // outlive its engine.
    QPointer<Context> guard(context);
    engine.reset();
    QVERIFY(guard.isNull());
}

QTEST_GUILESS_MAIN(tst_Context)
#include "tst_context.moc"

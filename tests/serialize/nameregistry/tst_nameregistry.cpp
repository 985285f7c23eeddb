/*
 * Drives DefaultNameCategory, NameTable, NameRegistry and EnteringRowsScope through registrations,
 * renames, removals and object destruction, then compares the views they offer: name lookup,
 * reverse table, row model, QML property map and signals. The test class gets a new category and a
 * new object pool for each test function, and tests that need a registry build one locally. Many
 * cases are tables of small step strings that a loop turns into updateName calls or deletes. New
 * property map keys wait in a queue until the map is read through its accessor, an event-loop pass
 * runs or somebody listens to valueChanged, so the order of reads and connections inside a test
 * matters.
 */
#include "zel/serialize/nameregistry.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QJSEngine>
#include <QMap>
#include <QMultiMap>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

using zel::DefaultNameCategory;
using zel::NameRegistry;

namespace lab {

// Root of the small class chain Device, SerialDevice, Balance that the registry's walk from a
// class to its bases is tried on. Q_OBJECT gives each class a meta-object of its own, and with it
// the name, such as "lab::Device", that keys the registry's map.
class Device : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

// Has no category of its own: looked up through Device's.
class SerialDevice : public Device
{
    Q_OBJECT

public:
    using Device::Device;
};

// Has a category of its own.
class Balance : public SerialDevice
{
    Q_OBJECT

public:
    using SerialDevice::SerialDevice;
};

// Stands beside Device rather than below it, so the two share no base but QObject and their
// categories must be distinct.
class Program : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

// A category that sees every change, as derived categories (the parameter context) do.
class CountingCategory : public DefaultNameCategory
{
    Q_OBJECT

public:
    using DefaultNameCategory::DefaultNameCategory;
    // Records the call and then hands it on to the base, which does the real bookkeeping. Without
    // the base call, lookups and rows would stay empty and the test could check nothing but the
    // log.
    void updateName(QObject *object, const QString &oldName, const QString &newName) override
    {
        // Written as old name, arrow, new name, so a first registration as A reads "->A" and
        // leaving B reads "B->".
        calls << oldName + QLatin1String("->") + newName;
        DefaultNameCategory::updateName(object, oldName, newName);
    }
    // One entry per call, in call order, calls that change nothing included, because logging comes
    // before the base decides.
    QStringList calls;
};

} // namespace lab

// Holds the test functions as private slots, which Qt Test finds and runs by itself. A slot whose
// name ends in _data fills the table for the slot of the same name without that ending, and the
// test then runs once per row.
class tst_NameRegistry : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() before and cleanup() after each test function and each data row, so no
    // name, row or queued key passes from one to the next.
    void init();
    void cleanup();

    void nameTableResolvesAsAMultiMap();
    void registerRenameUnregister();
    void sharedNameNewestFirst();
    void sharedNameUnregisterOrDestroyKeepsOthers_data();
    void sharedNameUnregisterOrDestroyKeepsOthers();
    void propertyMapBuiltLazilyAndKeptInStep();
    void propertyMapRenameEmitsOldThenNew();
    void namesAfterTheMapAreSeenByTheNextRead();
    void queuedChanges_data();
    void queuedChanges();
    void refusedNamesStayOutOfTheBatch_data();
    void refusedNamesStayOutOfTheBatch();
    void listenerSeesEveryNameAtOnce();
    void leavingKeepsTheOthersInTheReverseTable_data();
    void leavingKeepsTheOthersInTheReverseTable();
    void destroyedObjectLeavesQuietly();
    void destroyedObjectLeavesEveryRow_data();
    void destroyedObjectLeavesEveryRow();
    void refusedMapKeys_data();
    void refusedMapKeys();
    void trackObjectFollowsObjectName();
    void namesAreCaseSensitive();
    void enteringRowsWaitForTheScope_data();
    void enteringRowsWaitForTheScope();

    void categoryPerClass();
    void lookupWalksToNearestCategory();
    void categoryOfItsOwn();
    void invokablesByTypeName_data();
    void invokablesByTypeName();
    void objectRenamedForwarded();
    void renamesAnnouncedByEachRegistryFirst_data();
    void renamesAnnouncedByEachRegistryFirst();

private:
    // Returns an object owned by m_pool. A test may still delete it early, since a QObject takes
    // itself out of its parent's children when it is destroyed.
    QObject *make(const QString &name = QString());
    // Parent of the objects from make(); what a test leaves undeleted goes with it in cleanup().
    std::unique_ptr<QObject> m_pool;
    // The category under test, without a registry around it. Tests that need a registry or a
    // category subclass build their own and leave this one untouched.
    std::unique_ptr<DefaultNameCategory> m_category;
};

QObject *tst_NameRegistry::make(const QString &name)
{
    auto *o = new QObject(m_pool.get());
    // Set before anybody can track the object, so this first name does not reach a category.
    // trackObjectFollowsObjectName() relies on that.
    o->setObjectName(name);
    return o;
}

void tst_NameRegistry::init()
{
    // Turns any warning that was not announced with QTest::ignoreMessage into a failure. This is
    // what gives the tests for refused map keys their exact count: one ignored message covers one
    // warning, and a second one would fail the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    m_pool = std::make_unique<QObject>();
    m_category = std::make_unique<DefaultNameCategory>();
}

void tst_NameRegistry::cleanup()
{
    // The category goes while the pooled objects are still alive. In the other order, deleting the
    // pool would make the category handle the destruction of each object still registered.
    m_category.reset();
    m_pool.reset();
}

// Runs the same random inserts and removals on a NameTable and on a QMultiMap, and requires equal
// answers after each step. QMultiMap is the reference for order as well: values() lists the values
// of a key from the newest to the oldest.
void tst_NameRegistry::nameTableResolvesAsAMultiMap()
{
    // Few names and objects, so names are shared often and an object comes to hold a name
    // twice; removals pick a held pair most of the time.
    const QStringList names { "a", "b", "c", "d", "e" };
    QList<QObject *> objects;
    for (int i = 0; i < 7; ++i)
        objects << make();
    zel::NameTable table;
    QMultiMap<QString, QObject *> expected;
    // The fixed seed repeats the same walk on each run, so a failing step number can be reproduced
    // and the two coverage checks at the end do not depend on luck.
    QRandomGenerator random(139);
    bool heldTwice = false;
    bool shared = false;
    for (int step = 0; step < 3000; ++step) {
        const QString name = names.at(random.bounded(int(names.size())));
        QObject *object = objects.at(random.bounded(int(objects.size())));
        // Of the ten outcomes, 0 to 4 insert, 5 to 8 remove a pair that is held, and 9 removes the
        // pair drawn at random, which may not be there. That last case checks that removing an
        // absent pair reports 0 and changes nothing.
        const int action = random.bounded(10);
        QString what;
        // An empty table forces an insert, because there would be no pair to pick for a removal.
        if (action < 5 || expected.isEmpty()) {
            table.insert(name, object);
            expected.insert(name, object);
            what = QStringLiteral("insert");
        } else {
            QString removedName = name;
            QObject *removedObject = object;
            if (action < 9) {
                const auto pair
                    = std::next(expected.cbegin(), random.bounded(int(expected.size())));
                // Copied out of the iterator, because the removal below invalidates it while both
                // tables still need the same arguments.
                removedName = pair.key();
                removedObject = pair.value();
            }
            // QMultiMap::remove with a key and a value takes out all equal pairs and returns their
            // number. If "a" holds the same object twice, both tables must answer 2 and drop both
            // entries.
            QCOMPARE(table.remove(removedName, removedObject),
                     expected.remove(removedName, removedObject));
            what = QStringLiteral("remove");
        }
        const QByteArray context
            = QStringLiteral("step %1 (%2 %3)").arg(step).arg(what, name).toLatin1();
        QVERIFY2(table.size() == expected.size(), context.constData());
        QCOMPARE(table.count(), expected.count());
        QCOMPARE(table.isEmpty(), expected.isEmpty());
        // All five names are compared, not just the one touched, so a step that disturbs a
        // neighbouring name is noticed at once.
        for (const QString &key : names) {
            const QList<QObject *> values = expected.values(key);
            // Compares order too: after inserting x and then y under one name, both must give y,
            // x.
            QVERIFY2(table.values(key) == values, context.constData());
            QVERIFY2(table.value(key) == expected.value(key), context.constData());
            QVERIFY2(table.count(key) == expected.count(key), context.constData());
            QVERIFY2(table.contains(key) == expected.contains(key), context.constData());
            // newest() maps each name straight to its latest object. A name without objects is
            // missing there, so value() gives null, as the reference does.
            QVERIFY2(table.newest().value(key) == expected.value(key), context.constData());
            // Counts distinct objects under the name. The values x, x, y give 2 holders for 3
            // values, which sets both flags: two objects share the name, and one of them holds it
            // twice.
            const qsizetype holders = QSet<QObject *>(values.cbegin(), values.cend()).size();
            shared = shared || holders > 1;
            heldTwice = heldTwice || holders < values.size();
        }
        // Catches an entry left behind in newest() for a name that lost its last object; the value
        // comparison above would miss it if the entry held null.
        QCOMPARE(table.newest().size(), qsizetype(expected.uniqueKeys().size()));
    }
    // The walk went where it had to.
    QVERIFY(shared);
    // If a change to the seed, the weights or the number of names keeps the walk from reaching
    // these states, the test fails instead of passing with less covered.
    QVERIFY(heldTwice);
}

// Follows one object through its whole life in a category: enter with an empty old name, change,
// leave with an empty new name. After each step the lookup, the rows, the reverse table and the
// signal must agree.
void tst_NameRegistry::registerRenameUnregister()
{
    DefaultNameCategory &cat = *m_category;
    QSignalSpy renamed(&cat, &DefaultNameCategory::objectRenamed);
    QObject *other = make();
    QObject *o = make();
    // Takes row 0, so the object under test gets row 1 and the row checks can tell "appended" and
    // "kept its place" from "first".
    cat.updateName(other, QString(), QStringLiteral("other"));
    // Drops the announcement for the other object, so the counts below start at zero.
    renamed.clear();

    cat.updateName(o, QString(), QStringLiteral("A"));
    QCOMPARE(cat.lookup(QStringLiteral("A")), o);
    QCOMPARE(cat.model()->length(), 2);
    QCOMPARE(cat.model()->get(1), o); // last row
    QCOMPARE(cat.reverse().value(o), QStringLiteral("A"));
    QCOMPARE(renamed.size(), 1);
    QCOMPARE(renamed.at(0),
             (QVariantList { QVariant::fromValue(o), QString(), QStringLiteral("A") }));

    // Two calls that must do nothing: a rename to the same name and a null object. The signal
    // count stays at 1 after both.
    cat.updateName(o, QStringLiteral("A"), QStringLiteral("A"));
    cat.updateName(nullptr, QString(), QStringLiteral("B"));
    QCOMPARE(renamed.size(), 1);

    cat.updateName(o, QStringLiteral("A"), QStringLiteral("B"));
    QCOMPARE(cat.lookup(QStringLiteral("A")), nullptr);
    QCOMPARE(cat.lookup(QStringLiteral("B")), o);
    QCOMPARE(cat.model()->indexOf(o), 1); // a rename keeps the row
    QCOMPARE(renamed.size(), 2);
    // The first at() picks the emission, the second the argument: 0 is the object, 1 the old name,
    // 2 the new name.
    QCOMPARE(renamed.at(1).at(1).toString(), QStringLiteral("A"));
    QCOMPARE(renamed.at(1).at(2).toString(), QStringLiteral("B"));

    cat.updateName(o, QStringLiteral("B"), QString());
    QCOMPARE(cat.lookup(QStringLiteral("B")), nullptr);
    QCOMPARE(cat.model()->indexOf(o), -1);
    QVERIFY(!cat.reverse().contains(o));
    QCOMPARE(renamed.size(), 3);
    // Leaving takes exactly one entry out of the name table; the one for "other" has to survive.
    QCOMPARE(cat.names().size(), 1);
    QCOMPARE(cat.lookup(QStringLiteral("other")), other);

    // Unregistered objects are no longer watched: destroying one is not noticed.
    delete o;
    QCOMPARE(cat.model()->length(), 1);
    QCOMPARE(renamed.size(), 3);
}

// Several objects may hold one name. The lookup gives the one that took the name last, and the
// earlier holders come back into view when it leaves.
void tst_NameRegistry::sharedNameNewestFirst()
{
    DefaultNameCategory &cat = *m_category;
    QObject *first = make();
    QObject *second = make();
    cat.updateName(first, QString(), QStringLiteral("A"));
    cat.updateName(second, QString(), QStringLiteral("A"));
    QCOMPARE(cat.lookup(QStringLiteral("A")), second);
    QCOMPARE(cat.names().values(QStringLiteral("A")), (QList<QObject *> { second, first }));

    cat.updateName(second, QStringLiteral("A"), QStringLiteral("B"));
    QCOMPARE(cat.lookup(QStringLiteral("A")), first);
    QCOMPARE(cat.lookup(QStringLiteral("B")), second);

    // Coming back to "A" by a rename counts as taking it anew, so the object is the newest holder
    // again. Its row does not move: the model keeps the order in which objects entered, first
    // before second.
    cat.updateName(second, QStringLiteral("B"), QStringLiteral("A"));
    QCOMPARE(cat.lookup(QStringLiteral("A")), second);
    QCOMPARE(cat.model()->objects(), (QList<QObject *> { first, second }));
}

// Crosses the two ways to leave, unregistering and destruction, with the two positions a holder
// can have, so the one who stays is once the older and once the newer.
void tst_NameRegistry::sharedNameUnregisterOrDestroyKeepsOthers_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::addColumn<bool>("newest");
    QTest::newRow("unregister-newest") << false << true;
    QTest::newRow("unregister-oldest") << false << false;
    QTest::newRow("destroy-newest") << true << true;
    QTest::newRow("destroy-oldest") << true << false;
}

void tst_NameRegistry::sharedNameUnregisterOrDestroyKeepsOthers()
{
    QFETCH(bool, destroy);
    QFETCH(bool, newest);
    DefaultNameCategory &cat = *m_category;
    // With the map in place, the names that follow go through its queue, and the last check then
    // covers the map's own path as well as the tables.
    cat.map(); // built before the names come
    QObject *older = make();
    QObject *newer = make();
    cat.updateName(older, QString(), QStringLiteral("A"));
    cat.updateName(newer, QString(), QStringLiteral("A"));

    QObject *leaving = newest ? newer : older;
    QObject *staying = newest ? older : newer;
    if (destroy)
        delete leaving;
    else
        cat.updateName(leaving, QStringLiteral("A"), QString());

    QCOMPARE(cat.lookup(QStringLiteral("A")), staying);
    QCOMPARE(cat.names().values(QStringLiteral("A")), QList<QObject *> { staying });
    // After a delete, the destroyed object must be gone from the reverse table as well, or its
    // keys would hold a dangling pointer.
    QCOMPARE(cat.reverse().keys(), QList<QObject *> { staying });
    QCOMPARE(cat.model()->objects(), QList<QObject *> { staying });
    // Reads through map(), which first brings in the queued names. The value must be the object
    // that stayed, even if the one that left had been the newest.
    QCOMPARE(cat.map()->value(QStringLiteral("A")).value<QObject *>(), staying);
}

void tst_NameRegistry::propertyMapBuiltLazilyAndKeptInStep()
{
    DefaultNameCategory &cat = *m_category;
    QObject *a = make();
    QObject *b = make();
    QObject *c = make();
    cat.updateName(a, QString(), QStringLiteral("a"));
    cat.updateName(b, QString(), QStringLiteral("b"));
    cat.updateName(c, QString(), QStringLiteral("c"));

    // The first call builds the map from the names held at that time; later calls and the "map"
    // property return the same object, which has the category as its parent.
    QQmlPropertyMap *map = cat.map();
    QCOMPARE(cat.map(), map);
    QCOMPARE(cat.property("map").value<QQmlPropertyMap *>(), map);
    QCOMPARE(map->parent(), &cat);
    QStringList keys = map->keys();
    keys.sort();
    QCOMPARE(keys, (QStringList { "a", "b", "c" }));
    QCOMPARE(map->value(QStringLiteral("b")).value<QObject *>(), b);

    // The spy is a listener on valueChanged, so "d" enters the map at once and can be read through
    // the plain pointer without another call to map().
    QSignalSpy changed(map, &QQmlPropertyMap::valueChanged);
    QObject *d = make();
    cat.updateName(d, QString(), QStringLiteral("d"));
    QCOMPARE(map->value(QStringLiteral("d")).value<QObject *>(), d);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("d"));
    QCOMPARE(changed.at(0).at(1).value<QObject *>(), d);

    // The key of a name left empty stays, with a null object.
    cat.updateName(a, QStringLiteral("a"), QString());
    QVERIFY(map->contains(QStringLiteral("a")));
    // The value must be a typed null object, not an invalid variant, so QML reads null rather than
    // undefined.
    QVERIFY(map->value(QStringLiteral("a")).isValid());
    QCOMPARE(map->value(QStringLiteral("a")).value<QObject *>(), nullptr);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(1).at(0).toString(), QStringLiteral("a"));
    // The keys are a, b, c and d; "a" still counts although nobody holds it.
    QCOMPARE(map->keys().size(), 4);
}

void tst_NameRegistry::propertyMapRenameEmitsOldThenNew()
{
    DefaultNameCategory &cat = *m_category;
    QObject *o = make();
    cat.updateName(o, QString(), QStringLiteral("old"));
    QQmlPropertyMap *map = cat.map();

    // Collects signals from two senders in one list, since two separate spies could not show their
    // order relative to each other.
    QStringList order;
    connect(map, &QQmlPropertyMap::valueChanged, this,
            [&](const QString &key, const QVariant &value) {
                order << key;
                // Both keys are already stored when the first signal goes out.
                QCOMPARE(map->value(QStringLiteral("old")).value<QObject *>(), nullptr);
                QCOMPARE(map->value(QStringLiteral("new")).value<QObject *>(), o);
                // The value sent with the signal must match what the map returns at that moment,
                // so a handler may use either.
                QCOMPARE(value, map->value(key));
            });
    // The category's own signal comes last, when the map already shows both sides of the rename.
    connect(&cat, &DefaultNameCategory::objectRenamed, this, [&] { order << "objectRenamed"; });
    cat.updateName(o, QStringLiteral("old"), QStringLiteral("new"));
    QCOMPARE(order, (QStringList { "old", "new", "objectRenamed" }));
}

namespace {

// The map's keys in order, each with the index of its object in objects ("-" for null), e.g.
// "a=1,kept=-". A key the map holds twice shows twice.
QString mapState(const QQmlPropertyMap *map, const QList<QObject *> &objects)
{
    // Sorted, so the text does not depend on the order in which the map hands out its keys. That
    // order has to be checked through the signals instead.
    QStringList keys = map->keys();
    keys.sort();
    QStringList entries;
    for (const QString &key : std::as_const(keys)) {
        QObject *object = map->value(key).value<QObject *>();
        // The index comes from comparing pointers, without touching the object, so the list may
        // hold destroyed ones. An object that is not in the list shows as -1, for example "a=-1".
        entries << key + QLatin1Char('=')
                + (object ? QString::number(objects.indexOf(object)) : QStringLiteral("-"));
    }
    return entries.join(QLatin1Char(','));
}

} // namespace

void tst_NameRegistry::namesAfterTheMapAreSeenByTheNextRead()
{
    DefaultNameCategory &cat = *m_category;
    // Built while the category is still empty and with nobody connected to valueChanged, which is
    // the condition for new keys to wait.
    QQmlPropertyMap *map = cat.map();
    const QList<QObject *> objects { make(), make(), make(), make() };
    cat.updateName(objects[0], QString(), QStringLiteral("a"));
    cat.updateName(objects[1], QString(), QStringLiteral("b"));

    // New keys wait: the pointer kept from before does not show them yet...
    QCOMPARE(mapState(map, objects), QString());
    // ...a read through the accessor does, the property QML reads included.
    QCOMPARE(cat.property("map").value<QQmlPropertyMap *>(), map);
    QCOMPARE(mapState(map, objects), QStringLiteral("a=0,b=1"));
    cat.updateName(objects[2], QString(), QStringLiteral("c"));
    QVERIFY(cat.map()->contains(QStringLiteral("c")));
    // "a" is already in the map and turns null at once, while "a2" is a new key and waits for the
    // map() call below. Together with b and c that makes the four keys.
    cat.updateName(objects[0], QStringLiteral("a"), QStringLiteral("a2"));
    QCOMPARE(cat.map()->value(QStringLiteral("a2")).value<QObject *>(), objects[0]);
    QCOMPARE(cat.map()->keys().size(), 4);

    // The next event-loop pass brings them to the kept pointer as well.
    cat.updateName(objects[3], QString(), QStringLiteral("d"));
    // Uses the kept pointer on purpose; calling cat.map() here would bring "d" in and spoil the
    // check.
    QVERIFY(!map->contains(QStringLiteral("d")));
    // No timer or wait is needed: one pass over the pending events is enough to bring in the
    // queue.
    QCoreApplication::processEvents();
    QCOMPARE(mapState(map, objects), QStringLiteral("a=-,a2=0,b=1,c=2,d=3"));
}

// Each row gives a sequence of steps and the state on both sides of the read that empties the
// queue, so it shows what waits, what is dropped and what goes in at once.
void tst_NameRegistry::queuedChanges_data()
{
    // Steps on objects 1..3 after object 0 holds "kept" and the map exists:
    // "+a1" registers object 1 as a, "-a1" unregisters it, "a>b1" renames it, "x1" destroys it,
    // "!a" puts a null under a through the map pointer. before: the map before the next read;
    // after: the map that read shows; announced: valueChanged of that read, in order.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("announced");
    QTest::newRow("register") << QStringList { "+a1" } << "kept=0"
                              << "a=1,kept=0" << QStringList { "a" };
    // A name that comes and goes between two reads leaves no trace: no key with a null object and
    // no signal.
    QTest::newRow("register-unregister") << QStringList { "+a1", "-a1" } << "kept=0"
                                         << "kept=0" << QStringList {};
    QTest::newRow("register-destroy") << QStringList { "+a1", "x1" } << "kept=0"
                                      << "kept=0" << QStringList {};
    // Just the final name becomes a key. "a" was still waiting when it was renamed, so it must not
    // turn up as a null key, as a renamed existing key would.
    QTest::newRow("register-rename") << QStringList { "+a1", "a>b1" } << "kept=0"
                                     << "b=1,kept=0" << QStringList { "b" };
    // "c" takes over the place "a" had in the queue, ahead of "b". The sorted map text cannot show
    // this; the announced order c, b does.
    QTest::newRow("rename-keeps-queue-place") << QStringList { "+a1", "+b2", "a>c1" } << "kept=0"
                                              << "b=2,c=1,kept=0" << QStringList { "c", "b" };
    QTest::newRow("order-of-registration") << QStringList { "+c1", "+a2", "+b3" } << "kept=0"
                                           << "a=2,b=3,c=1,kept=0" << QStringList { "c", "a", "b" };
    // The name still waits when its newest holder leaves, so the read has to resolve it at that
    // time and find object 1.
    QTest::newRow("shared-name-newest-leaves") << QStringList { "+a1", "+a2", "-a2" } << "kept=0"
                                               << "a=1,kept=0" << QStringList { "a" };
    QTest::newRow("shared-name-all-leave") << QStringList { "+a1", "+a2", "x1", "-a2" } << "kept=0"
                                           << "kept=0" << QStringList {};
    // "a" gets one key and one signal, for object 2, although it was registered twice since the
    // last read.
    QTest::newRow("register-again-after-leaving") << QStringList { "+a1", "-a1", "+a2" } << "kept=0"
                                                  << "a=2,kept=0" << QStringList { "a" };
    // Keys the map holds change at once.
    QTest::newRow("existing-key-renamed") << QStringList { "kept>a0" } << "kept=-"
                                          << "a=0,kept=-" << QStringList { "a" };
    // The new name is a key the map holds, so it changes to object 1 right away, and "a" drops out
    // of the queue. The read then has nothing left to announce.
    QTest::newRow("queued-renamed-onto-existing") << QStringList { "+a1", "a>kept1" } << "kept=1"
                                                  << "kept=1" << QStringList {};
    // Someone else stored a null under "a" while the category had it waiting. The key existing by
    // then must not make the read skip it: the value still changes to object 1 and is announced.
    QTest::newRow("queued-and-put-in-by-others") << QStringList { "+a1", "!a" } << "a=-,kept=0"
                                                 << "a=1,kept=0" << QStringList { "a" };
}

// Plays the steps without a listener, compares the map through the kept pointer, and then connects
// and reads through map() to see what that read changes and announces.
void tst_NameRegistry::queuedChanges()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QStringList, announced);
    DefaultNameCategory &cat = *m_category;
    const QList<QObject *> objects { make(), make(), make(), make() };
    cat.updateName(objects[0], QString(), QStringLiteral("kept"));
    QQmlPropertyMap *map = cat.map();

    for (const QString &step : std::as_const(steps)) {
        // The last character is the object's index, so "a>b1" acts on object 1. The "!" steps have
        // no index and do not use the object.
        QObject *object = objects.value(step.right(1).toInt());
        if (step.startsWith(QLatin1Char('+'))) {
            // Cuts off the sign in front and the digit behind: "+kept1" gives "kept".
            cat.updateName(object, QString(), step.mid(1, step.size() - 2));
        } else if (step.startsWith(QLatin1Char('-'))) {
            cat.updateName(object, step.mid(1, step.size() - 2), QString());
        } else if (step.startsWith(QLatin1Char('x'))) {
            // The list keeps the old pointer, which from here on is used for comparison in
            // mapState() and not followed.
            delete object;
        } else if (step.startsWith(QLatin1Char('!'))) {
            map->insert(step.mid(1), QVariant::fromValue<QObject *>(nullptr));
        } else {
            // "kept>a0" loses its digit and splits into "kept" and "a", the old and the new name.
            const QStringList names = step.chopped(1).split(QLatin1Char('>'));
            cat.updateName(object, names[0], names[1]);
        }
    }
    // Read through the plain pointer, so the queue is still full when the next lines look at it.
    QCOMPARE(mapState(map, objects), before);

    QStringList order;
    // Connected this late because a listener makes new names go in at once. Connected before the
    // steps, it would leave nothing for the read to announce.
    connect(map, &QQmlPropertyMap::valueChanged, this, [&](const QString &key) { order << key; });
    QCOMPARE(cat.map(), map);
    QCOMPARE(order, announced);
    QCOMPARE(mapState(map, objects), after);
}

void tst_NameRegistry::refusedNamesStayOutOfTheBatch_data()
{
    // Both tests use the same refused names; this one looks at the queue, refusedMapKeys() at
    // building and changing the map.
    refusedMapKeys_data();
}

void tst_NameRegistry::refusedNamesStayOutOfTheBatch()
{
    QFETCH(QString, name);
    // Has to match the logged text exactly, the quotes around the name included. A differing text
    // would count as an unexpected warning.
    const QByteArray warning = "zel::DefaultNameCategory::map Name not usable as a map key, "
                               "skipped: \""
        + name.toLatin1() + '"';
    DefaultNameCategory &cat = *m_category;
    const QList<QObject *> objects { make(), make(), make() };
    // Creates the map, so the names below are queued rather than collected when it is built.
    cat.map();
    cat.updateName(objects[0], QString(), QStringLiteral("first"));
    // Warned about once, when it comes; the names queued with it still go in.
    QTest::ignoreMessage(QtWarningMsg, warning.constData());
    cat.updateName(objects[1], QString(), name);
    // Queued after the refused name; the check below proves that the refusal did not cut off what
    // comes behind it.
    cat.updateName(objects[2], QString(), QStringLiteral("second"));
    QCOMPARE(mapState(cat.map(), objects), QStringLiteral("first=0,second=2"));
    QCOMPARE(cat.lookup(name), objects[1]);

    // The rename touches the refused name once more as its old name, which gives a second warning.
    // The new name is fine and goes in.
    QTest::ignoreMessage(QtWarningMsg, warning.constData());
    cat.updateName(objects[1], name, QStringLiteral("late"));
    QCOMPARE(mapState(cat.map(), objects), QStringLiteral("first=0,late=1,second=2"));
}

void tst_NameRegistry::listenerSeesEveryNameAtOnce()
{
    DefaultNameCategory &cat = *m_category;
    const QList<QObject *> objects { make(), make(), make() };
    QQmlPropertyMap *map = cat.map();
    // Registered while nobody listens, so this name still waits when the connection is made.
    cat.updateName(objects[0], QString(), QStringLiteral("a"));

    // Whoever listens to valueChanged gets each key as it changes, and the map shows it, and
    // every name before it, right there.
    QStringList seen;
    // Kept in a variable so that this one connection can be cut again further down.
    const auto connection = connect(
        map, &QQmlPropertyMap::valueChanged, this, [&](const QString &key, const QVariant &value) {
            seen << key;
            QCOMPARE(map->value(key), value);
            QCOMPARE(map->value(QStringLiteral("a")).value<QObject *>(), objects[0]);
        });
    cat.updateName(objects[1], QString(), QStringLiteral("b"));
    // "a" had been waiting and goes in ahead of "b", which keeps the order of registration even
    // though one call caused both signals.
    QCOMPARE(seen, (QStringList { "a", "b" }));
    cat.updateName(objects[1], QStringLiteral("b"), QStringLiteral("c"));
    QCOMPARE(seen, (QStringList { "a", "b", "b", "c" }));
    QCOMPARE(mapState(map, objects), QStringLiteral("a=0,b=-,c=1"));

    // Without a listener new names wait again.
    disconnect(connection);
    // With the last listener gone, new keys wait again, so the mode depends on who is connected
    // now and not on who once was.
    cat.updateName(objects[2], QString(), QStringLiteral("d"));
    QVERIFY(!map->contains(QStringLiteral("d")));
    QCOMPARE(mapState(cat.map(), objects), QStringLiteral("a=0,b=-,c=1,d=2"));
}

void tst_NameRegistry::leavingKeepsTheOthersInTheReverseTable_data()
{
    // Five objects registered in a shuffled order; the one at `rank` in address order (which
    // places it in the reverse table) leaves. twice: it was registered a second time (as
    // "again") without leaving first.
    QTest::addColumn<int>("rank");
    QTest::addColumn<bool>("twice");
    QTest::newRow("lowest-address") << 0 << false;
    QTest::newRow("middle-address") << 2 << false;
    QTest::newRow("highest-address") << 4 << false;
    QTest::newRow("lowest-registered-twice") << 0 << true;
    QTest::newRow("middle-registered-twice") << 2 << true;
    QTest::newRow("highest-registered-twice") << 4 << true;
}

// Takes one object out of five and requires the reverse table to keep the other four with their
// own names, wherever the leaving one stands in address order.
void tst_NameRegistry::leavingKeepsTheOthersInTheReverseTable()
{
    QFETCH(int, rank);
    QFETCH(bool, twice);
    DefaultNameCategory &cat = *m_category;
    QList<QObject *> objects;
    for (int i = 0; i < 5; ++i)
        objects << make();
    // Ranks are taken from the sorted copy, since creation order says nothing about addresses.
    // Ranks 0, 2 and 4 pick both ends and the middle.
    QList<QObject *> byAddress = objects;
    std::sort(byAddress.begin(), byAddress.end());
    QHash<QObject *, QString> expected;
    // Neither ascending nor descending, so the order of entry does not pass for the order of the
    // indexes.
    for (int i : { 3, 0, 4, 1, 2 }) {
        // Two of them share a name: the reverse map still has one entry per object.
        const QString name = i == 4 ? QStringLiteral("o1") : QStringLiteral("o%1").arg(i);
        cat.updateName(objects[i], QString(), name);
        expected.insert(objects[i], name);
    }
    QObject *leaving = byAddress[rank];
    QString held = expected.value(leaving);
    if (twice) {
        // An empty old name means "enter", so the object gets a second row and a second name while
        // the first ones stay. The reverse table has room for one name per object and shows the
        // later, "again".
        cat.updateName(leaving, QString(), QStringLiteral("again"));
        held = QStringLiteral("again");
    }
    QCOMPARE(cat.reverse().value(leaving), held);

    // Gives up the name the reverse table shows. If the object was registered twice, its first
    // name and one row remain, although the reverse table no longer lists it.
    cat.updateName(leaving, held, QString());
    expected.remove(leaving);
    // Exactly the others, each under its own name (the table has no order to compare).
    QCOMPARE(cat.reverse().size(), expected.size());
    // Compares content, so it also catches a table of the right size in which an object ended up
    // under another's name.
    QVERIFY(cat.reverse() == expected);
    QVERIFY(!cat.reverse().contains(leaving));
    // The others are all still found under their names, the object itself nowhere unless a
    // row of the earlier registration is left.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY(cat.names().values(it.value()).contains(it.key()));
    QCOMPARE(cat.model()->useCount(leaving), twice ? 1 : 0);
    QCOMPARE(cat.names().values(held).contains(leaving), false);
}

// Destruction cleans up the same tables as unregistering does, but without a signal: no
// objectRenamed from the category and no valueChanged from the map.
void tst_NameRegistry::destroyedObjectLeavesQuietly()
{
    DefaultNameCategory &cat = *m_category;
    QObject *keep = make();
    QObject *o = make();
    cat.updateName(keep, QString(), QStringLiteral("keep"));
    cat.updateName(o, QString(), QStringLiteral("gone"));
    // Read before the spies are connected, so both names are already keys and later signals could
    // come from the destruction alone.
    QQmlPropertyMap *map = cat.map();
    QSignalSpy renamed(&cat, &DefaultNameCategory::objectRenamed);
    QSignalSpy changed(map, &QQmlPropertyMap::valueChanged);

    delete o;
    QCOMPARE(cat.model()->objects(), QList<QObject *> { keep });
    QCOMPARE(cat.lookup(QStringLiteral("gone")), nullptr);
    QCOMPARE(cat.names().size(), 1);
    QCOMPARE(cat.reverse().size(), 1);
    QVERIFY(map->contains(QStringLiteral("gone")));
    // The key stays and its value is null, so a reader of the map is not handed a dangling
    // pointer.
    QCOMPARE(map->value(QStringLiteral("gone")).value<QObject *>(), nullptr);
    QCOMPARE(renamed.size(), 0);
    // The spy was connected all along, so the null was stored silently. Unregistering through
    // updateName(), by contrast, does announce the key.
    QCOMPARE(changed.size(), 0);
}

// An object may hold several rows and names at once, and its destruction has to clear them all,
// the ones it gave up earlier included.
void tst_NameRegistry::destroyedObjectLeavesEveryRow_data()
{
    // Steps on the object that is then destroyed, between a registered object before it and
    // one after it: "+A" registers it as A (again, when it is registered already), "-A" makes
    // it leave A, "A>B" renames it. rows: its rows when it goes; gone: names that find nothing
    // afterwards.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("gone");
    QTest::newRow("registered") << QStringList { "+A" } << 1 << QStringList { "A" };
    QTest::newRow("renamed") << QStringList { "+A", "A>B" } << 1 << QStringList { "A", "B" };
    QTest::newRow("registered-twice-same-name")
        << QStringList { "+A", "+A" } << 2 << QStringList { "A" };
    QTest::newRow("registered-twice")
        << QStringList { "+A", "+B" } << 2 << QStringList { "A", "B" };
    QTest::newRow("registered-twice-first-left")
        << QStringList { "+A", "+B", "-A" } << 1 << QStringList { "A", "B" };
    QTest::newRow("registered-twice-second-left")
        << QStringList { "+A", "+B", "-B" } << 1 << QStringList { "A", "B" };
    // "+A" and "+B" give two rows, and renaming B to C adds none, so two rows must go, and none of
    // the three names may find anything.
    QTest::newRow("registered-twice-renamed")
        << QStringList { "+A", "+B", "B>C" } << 2 << QStringList { "A", "B", "C" };
    QTest::newRow("left-and-back")
        << QStringList { "+A", "-A", "+C" } << 1 << QStringList { "A", "C" };
    // Nothing is registered when the object goes, so its destruction must not remove any row.
    QTest::newRow("left") << QStringList { "+A", "-A" } << 0 << QStringList { "A" };
}

void tst_NameRegistry::destroyedObjectLeavesEveryRow()
{
    QFETCH(QStringList, steps);
    QFETCH(int, rows);
    QFETCH(QStringList, gone);
    DefaultNameCategory &cat = *m_category;
    zel::ObjectListModel *model = cat.model();
    // Checks the model's signals and indexes on each change and reports violations as test
    // failures, which covers the removals during the delete as well.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    cat.map();
    QObject *before = make();
    QObject *object = make();
    QObject *after = make();
    // Neighbours on both sides show that the removal hits the object's own rows, be they next to
    // each other or not.
    cat.updateName(before, QString(), QStringLiteral("before"));
    for (const QString &step : std::as_const(steps)) {
        if (step.startsWith(QLatin1Char('+'))) {
            cat.updateName(object, QString(), step.mid(1));
        } else if (step.startsWith(QLatin1Char('-'))) {
            cat.updateName(object, step.mid(1), QString());
        } else {
            const QStringList names = step.split(QLatin1Char('>'));
            cat.updateName(object, names[0], names[1]);
        }
    }
    cat.updateName(after, QString(), QStringLiteral("after"));
    QCOMPARE(model->useCount(object), rows);

    // Each row leaves with its own removal, announced while the row still shows the object.
    int removed = 0;
    // Connected after the steps, because some of those remove rows too and would be counted.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [&](const QModelIndex &, int first, int last) {
                // One row per announcement: two rows of the object must come as two removals and
                // not as a range.
                QCOMPARE(first, last);
                QCOMPARE(model->objects().at(first), object);
                ++removed;
            });
    delete object;
    QCOMPARE(removed, rows);
    QCOMPARE(model->objects(), (QList<QObject *> { before, after }));
    // The pointer is dangling from here on and serves as a key to search for; nothing in this test
    // follows it.
    QCOMPARE(model->useCount(object), 0);
    // The queued names reach the map now: none may bring the destroyed object with it.
    for (const QString &name : std::as_const(gone)) {
        QCOMPARE(cat.lookup(name), nullptr);
        QVERIFY(!cat.names().contains(name));
        // The first pass through this loop empties the queue. A missing key and a key with a null
        // object both read as null here, and either is fine.
        QCOMPARE(cat.map()->value(name).value<QObject *>(), nullptr);
    }
    QCOMPARE(cat.names().size(), 2);
    QCOMPARE(cat.lookup(QStringLiteral("before")), before);
    QCOMPARE(cat.lookup(QStringLiteral("after")), after);
    QVERIFY(!cat.reverse().contains(object));
}

// Words that already mean something on the map object: keys and valueChanged belong to
// QQmlPropertyMap, destroyed and deleteLater to QObject, and "QObject" is the name of its base
// class. Each also serves as the label of its data row.
void tst_NameRegistry::refusedMapKeys_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : { "keys", "valueChanged", "QObject", "destroyed", "deleteLater" })
        QTest::newRow(name) << QString::fromLatin1(name);
}

void tst_NameRegistry::refusedMapKeys()
{
    QFETCH(QString, name);
    const QByteArray warning = "zel::DefaultNameCategory::map Name not usable as a map key, "
                               "skipped: \""
        + name.toLatin1() + '"';
    DefaultNameCategory &cat = *m_category;
    QObject *early = make();
    QObject *fine = make();
    // Registered before the map exists, so the refusal happens while the map is built and not on a
    // later change.
    cat.updateName(early, QString(), name);
    cat.updateName(fine, QString(), QStringLiteral("fine"));

    // Built with a refused name among the others: one warning, the rest is all there.
    QTest::ignoreMessage(QtWarningMsg, warning.constData());
    QQmlPropertyMap *map = cat.map();
    QCOMPARE(map->keys(), QStringList { "fine" });
    QCOMPARE(map->value(QStringLiteral("fine")).value<QObject *>(), fine);
    QCOMPARE(cat.lookup(name), early); // the category itself still knows it

    // Changes after the map exists: skipped with one warning each, nothing else lost.
    QSignalSpy changed(map, &QQmlPropertyMap::valueChanged);
    QObject *late = make();
    QTest::ignoreMessage(QtWarningMsg, warning.constData());
    // A spy is listening now, so the name is tried, and warned about, right in this call.
    cat.updateName(late, QString(), name);
    QTest::ignoreMessage(QtWarningMsg, warning.constData());
    cat.updateName(late, name, QStringLiteral("late"));
    QCOMPARE(map->value(QStringLiteral("late")).value<QObject *>(), late);
    // One signal for two changes: the refused name is announced neither when it comes nor when it
    // goes.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("late"));
    // The two keys are "fine" and "late".
    QCOMPARE(map->keys().size(), 2);
}

// trackObject() ties a category to an object's objectName: from then on each change of that name
// turns into an updateName() call, without the caller passing names by hand.
void tst_NameRegistry::trackObjectFollowsObjectName()
{
    lab::CountingCategory cat;
    QSignalSpy renamed(&cat, &DefaultNameCategory::objectRenamed);
    QObject *o = make(QStringLiteral("before"));
    cat.trackObject(o);
    QCOMPARE(cat.lookup(QStringLiteral("before")), nullptr); // not until the name changes
    // Setting the same name again makes QObject emit no change signal, so the category hears
    // nothing.
    o->setObjectName(QStringLiteral("before"));
    QCOMPARE(renamed.size(), 0);

    // The first change that arrives counts as entering, with an empty old name: the log says "->A"
    // and not "before->A", since "before" was never registered.
    o->setObjectName(QStringLiteral("A"));
    QCOMPARE(cat.lookup(QStringLiteral("A")), o);
    QCOMPARE(cat.model()->objects(), QList<QObject *> { o });
    o->setObjectName(QStringLiteral("B"));
    QCOMPARE(cat.lookup(QStringLiteral("A")), nullptr);
    QCOMPARE(cat.lookup(QStringLiteral("B")), o);
    // An emptied object name is the same as leaving; the object stays tracked, and the name "C"
    // below brings it back.
    o->setObjectName(QString());
    QCOMPARE(cat.lookup(QStringLiteral("B")), nullptr);
    QCOMPARE(cat.model()->length(), 0);
    // The handler goes through the virtual updateName.
    QCOMPARE(cat.calls, (QStringList { "->A", "A->B", "B->" }));
    QCOMPARE(renamed.size(), 3);

    o->setObjectName(QStringLiteral("C"));
    // Tracking must end with the object and its row and name must go, just as for objects
    // registered by hand.
    delete o;
    QCOMPARE(cat.lookup(QStringLiteral("C")), nullptr);
    QCOMPARE(cat.model()->length(), 0);
}

void tst_NameRegistry::namesAreCaseSensitive()
{
    DefaultNameCategory &cat = *m_category;
    QObject *lower = make();
    QObject *upper = make();
    // The names differ in one letter's case and must stay apart; "PUMP" matches neither.
    cat.updateName(lower, QString(), QStringLiteral("pump"));
    cat.updateName(upper, QString(), QStringLiteral("Pump"));
    QCOMPARE(cat.lookup(QStringLiteral("pump")), lower);
    QCOMPARE(cat.lookup(QStringLiteral("Pump")), upper);
    QCOMPARE(cat.lookup(QStringLiteral("PUMP")), nullptr);
}

// The registry makes a category on the first request for a class, keeps it as its child and lists
// it in its map under the class name.
void tst_NameRegistry::categoryPerClass()
{
    NameRegistry registry;
    QSignalSpy mapChanged(registry.map(), &QQmlPropertyMap::valueChanged);
    DefaultNameCategory *devices = registry.category<lab::Device>();
    QVERIFY(devices);
    // The second request returns the same category. That it also adds no signal shows in the count
    // of 2 below, one per class.
    QCOMPARE(registry.category<lab::Device>(), devices);
    QCOMPARE(devices->parent(), &registry);
    DefaultNameCategory *programs = registry.category<lab::Program>();
    QVERIFY(programs != devices);

    QStringList keys = registry.map()->keys();
    keys.sort();
    QCOMPARE(keys, (QStringList { "lab::Device", "lab::Program" }));
    QCOMPARE(registry.map()->value(QStringLiteral("lab::Device")).value<DefaultNameCategory *>(),
             devices);
    QCOMPARE(mapChanged.size(), 2);
    QCOMPARE(mapChanged.at(0).at(0).toString(), QStringLiteral("lab::Device"));
    QCOMPARE(mapChanged.at(0).at(1).value<DefaultNameCategory *>(), devices);
    QCOMPARE(registry.property("map").value<QQmlPropertyMap *>(), registry.map());
}

// A lookup starts at the given class and goes up its bases until it meets one with a category.
// That category's answer is final, whether it knows the name or not.
void tst_NameRegistry::lookupWalksToNearestCategory()
{
    NameRegistry registry;
    // No category exists at all yet; the walk runs off the top and gives null.
    QCOMPARE(registry.lookup(&lab::Device::staticMetaObject, QStringLiteral("x")), nullptr);

    // Declared after the registry and so destroyed before it, while the categories that hold them
    // are still there to notice.
    lab::SerialDevice serial;
    lab::Balance balance;
    registry.category<lab::Device>()->updateName(&serial, QString(), QStringLiteral("com1"));
    registry.category<lab::Device>()->updateName(&balance, QString(), QStringLiteral("scale"));

    // SerialDevice has no category: its base's is asked.
    QCOMPARE(registry.lookup(&lab::SerialDevice::staticMetaObject, QStringLiteral("com1")),
             &serial);
    QCOMPARE(registry.lookup(&lab::Device::staticMetaObject, QStringLiteral("scale")), &balance);
    QCOMPARE(registry.lookup(&lab::Balance::staticMetaObject, QStringLiteral("scale")), &balance);

    // Once Balance has a category, it alone decides, even when it does not know the name.
    registry.category<lab::Balance>();
    QCOMPARE(registry.lookup(&lab::Balance::staticMetaObject, QStringLiteral("scale")), nullptr);
    QCOMPARE(registry.lookup(&lab::SerialDevice::staticMetaObject, QStringLiteral("scale")),
             &balance);
    // The walk goes up and not down: QObject lies above Device, so names of its subclasses are not
    // found from it.
    QCOMPARE(registry.lookup(&QObject::staticMetaObject, QStringLiteral("scale")), nullptr);
}

// A category may belong to someone else. The registry uses it without taking ownership, forwards
// its renames and drops it when it is destroyed.
void tst_NameRegistry::categoryOfItsOwn()
{
    NameRegistry registry;
    QSignalSpy mapChanged(registry.map(), &QQmlPropertyMap::valueChanged);
    QSignalSpy renamed(&registry, &NameRegistry::objectRenamed);
    // Fills the slot for Device first, so the next steps show a replacement and not just a first
    // entry.
    DefaultNameCategory *made = registry.category<lab::Device>();
    auto own = std::make_unique<DefaultNameCategory>();
    lab::Balance balance;
    // Registered before the category is installed, so the lookup must find names from that time,
    // and the registry has not announced this one.
    own->updateName(&balance, QString(), QStringLiteral("scale"));

    // An object living elsewhere replaces the category the registry made.
    registry.setCategory(lab::Device::staticMetaObject.metaType(), own.get());
    QCOMPARE(registry.category<lab::Device>(), own.get());
    QCOMPARE(registry.lookup(&lab::SerialDevice::staticMetaObject, QStringLiteral("scale")),
             &balance);
    QCOMPARE(registry.map()->value(QStringLiteral("lab::Device")).value<DefaultNameCategory *>(),
             own.get());
    // One signal for the category the registry made and one for its replacement.
    QCOMPARE(mapChanged.size(), 2);
    QVERIFY(own->parent() == nullptr);
    // The replaced category is not deleted: it remains the registry's child, so pointers to it
    // stay valid as long as the registry lives.
    QCOMPARE(made->parent(), &registry);

    // Setting it again changes nothing; its renames reach the registry once.
    registry.setCategory(lab::Device::staticMetaObject.metaType(), own.get());
    QCOMPARE(mapChanged.size(), 2);
    own->updateName(&balance, QStringLiteral("scale"), QStringLiteral("bench"));
    // One signal even though setCategory() was called twice with the same category; a second
    // connection would make it two.
    QCOMPARE(renamed.size(), 1);

    // When it goes, the registry forgets it instead of keeping a dangling category.
    own.reset();
    QCOMPARE(registry.lookup(&lab::Device::staticMetaObject, QStringLiteral("bench")), nullptr);
    // The entry becomes invalid. The category that had been replaced does not step back into its
    // place.
    QVERIFY(!registry.map()->value(QStringLiteral("lab::Device")).isValid());
}

void tst_NameRegistry::invokablesByTypeName_data()
{
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<bool>("found");
    QTest::newRow("class") << "lab::Device" << true;
    QTest::newRow("pointer") << "lab::Device*" << true;
    // By type name there is no walk to the base: SerialDevice derives from Device, which has the
    // name, and still nothing is found.
    QTest::newRow("no-category-of-its-own") << "lab::SerialDevice" << false;
    QTest::newRow("unknown") << "lab::Nothing" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("case") << "lab::device" << false;
}

void tst_NameRegistry::invokablesByTypeName()
{
    QFETCH(QString, typeName);
    QFETCH(bool, found);
    NameRegistry registry;
    lab::Device device;
    DefaultNameCategory *devices = registry.category<lab::Device>();
    devices->updateName(&device, QString(), QStringLiteral("dev"));
    // Registered as a type, but without a category.
    QMetaType::fromType<lab::SerialDevice>().id();

    QObject *result = nullptr;
    // Called by name, the way QML and scripts reach it, which also fails if the method is no
    // longer invokable or its signature changes.
    QVERIFY(QMetaObject::invokeMethod(&registry, "lookup", Q_RETURN_ARG(QObject *, result),
                                      Q_ARG(QString, typeName), Q_ARG(QString, "dev")));
    QCOMPARE(result, found ? &device : nullptr);

    if (!found) {
        const QByteArray message
            = "zel::NameRegistry::model Couldn't find category for \"" + typeName.toLatin1() + '"';
        // Announced just for the rows that find nothing. An announced message that does not come
        // fails the test, so the debug line is required there.
        QTest::ignoreMessage(QtDebugMsg, message.constData());
    }
    zel::ObjectListModel *model = nullptr;
    QVERIFY(QMetaObject::invokeMethod(
        &registry, "model", Q_RETURN_ARG(zel::ObjectListModel *, model), Q_ARG(QString, typeName)));
    QCOMPARE(model, found ? devices->model() : nullptr);
    if (found)
        QCOMPARE(QJSEngine::objectOwnership(model), QJSEngine::CppOwnership);
}

// One signal on the registry covers all its categories, whether the name came through updateName()
// or through a tracked object name.
void tst_NameRegistry::objectRenamedForwarded()
{
    NameRegistry registry;
    QSignalSpy renamed(&registry, &NameRegistry::objectRenamed);
    lab::Device device;
    lab::Program program;
    // Tracking by itself announces nothing, so the program registered in the next line is the
    // first signal and the device the second.
    registry.category<lab::Device>()->trackObject(&device);
    registry.category<lab::Program>()->updateName(&program, QString(), QStringLiteral("run"));
    device.setObjectName(QStringLiteral("dev"));
    QCOMPARE(renamed.size(), 2);
    QCOMPARE(renamed.at(0),
             (QVariantList { QVariant::fromValue<QObject *>(&program), QString(),
                             QStringLiteral("run") }));
    QCOMPARE(renamed.at(1).at(0).value<QObject *>(), &device);
    // Uses the overload that takes the type as a string.
    QCOMPARE(registry.lookup(QStringLiteral("lab::Device"), QStringLiteral("dev")), &device);
}

// Fixes the order of announcements when a category sits in one or two registries: the registries
// hear a change before the category's own listeners do, in the order they were installed, and each
// hears it once.
void tst_NameRegistry::renamesAnnouncedByEachRegistryFirst_data()
{
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QStringList>("expected");
    // Registries r1 and r2 (installed in that order) and the category's own listener "own"; each
    // entry names who heard the change and its old and new names.
    QTest::newRow("made by r1") << "made"
                                << QStringList { "r1 :a", "own :a", "r1 a:b", "own a:b",
                                                 "r1 b:", "own b:" };
    QTest::newRow("installed in two") << "two"
                                      << QStringList { "r1 :a", "r2 :a", "own :a", "r1 a:b",
                                                       "r2 a:b", "own a:b", "r1 b:", "r2 b:",
                                                       "own b:" };
    QTest::newRow("installed twice in one") << "twice"
                                            << QStringList { "r1 :a", "own :a", "r1 a:b",
                                                             "own a:b", "r1 b:", "own b:" };
    // The category loses its place in r1 to another one, yet r1 still passes on its renames.
    QTest::newRow("replaced in r1") << "replaced"
                                    << QStringList { "r1 :a", "own :a", "r1 a:b", "own a:b",
                                                     "r1 b:", "own b:" };
    // After r1 is destroyed, the rest keep their order and simply lose its entries.
    QTest::newRow("r1 deleted after the first") << "gone"
                                                << QStringList { "r1 :a", "r2 :a", "own :a",
                                                                 "r2 a:b", "own a:b", "r2 b:",
                                                                 "own b:" };
    // The log ends at "r1 a:b": neither r2 nor the category's own listener is told of a change
    // whose category is gone, and the third change is not made.
    QTest::newRow("a listener of r1 deletes the category") << "deleted"
                                                           << QStringList { "r1 :a", "r2 :a",
                                                                            "own :a", "r1 a:b" };
    QTest::newRow("tracked by objectName") << "tracked"
                                           << QStringList { "r1 :a", "r2 :a", "own :a", "r1 a:b",
                                                            "r2 a:b", "own a:b" };
}

void tst_NameRegistry::renamesAnnouncedByEachRegistryFirst()
{
    QFETCH(QString, scene);
    QFETCH(QStringList, expected);

    QStringList heard;
    lab::Device device;
    // On the heap so that the scene "gone" can destroy it between two changes.
    auto r1 = std::make_unique<NameRegistry>();
    NameRegistry r2;
    // Turns null by itself when the category is destroyed, which the guards further down depend
    // on.
    QPointer<DefaultNameCategory> category;
    // Stays empty in the scene "made", where r1 owns the category; in the others the test owns it
    // and can delete it from within a signal.
    std::unique_ptr<DefaultNameCategory> own;
    if (scene == "made") {
        category = r1->category<lab::Device>();
    } else {
        own = std::make_unique<DefaultNameCategory>();
        category = own.get();
        r1->setCategory(QMetaType::fromType<lab::Device>(), category);
        // Installs the same category for a second class in the same registry; each change must
        // still be heard once.
        if (scene == "twice")
            r1->setCategory(QMetaType::fromType<lab::Program>(), category);
        else if (scene == "replaced")
            r1->setCategory(QMetaType::fromType<lab::Device>(), r1->category<lab::Program>());
        else
            r2.setCategory(QMetaType::fromType<lab::Device>(), category);
    }
    // Builds a listener that writes under the given label. The label is copied into it, since the
    // inner function outlives this call, while the log is shared by reference.
    const auto log = [&heard](const QString &who) {
        return [&heard, who](QObject *, const QString &oldName, const QString &newName) {
            heard << QStringLiteral("%1 %2:%3").arg(who, oldName, newName);
        };
    };
    // The category's own listener is connected before the ones on the registries and must still
    // come after them in the log.
    connect(category, &DefaultNameCategory::objectRenamed, this, log("own"));
    connect(r1.get(), &NameRegistry::objectRenamed, this, log("r1"));
    connect(&r2, &NameRegistry::objectRenamed, this, log("r2"));
    if (scene == "deleted") {
        // Connected after the logging listener on r1, so "r1 a:b" is written before the category
        // goes.
        connect(r1.get(), &NameRegistry::objectRenamed, this,
                [&own](QObject *, const QString &oldName) {
                    // The old name is empty when the object enters, so the category survives the
                    // first change and is deleted during the second, from a to b.
                    if (!oldName.isEmpty())
                        own.reset();
                });
    }

    if (scene == "tracked") {
        category->trackObject(&device);
        device.setObjectName(QStringLiteral("a"));
        device.setObjectName(QStringLiteral("b"));
    } else {
        category->updateName(&device, QString(), QStringLiteral("a"));
        if (scene == "gone")
            r1.reset();
        // False after the scene "deleted" has removed the category; without the check the call
        // would go through a null pointer.
        if (category)
            category->updateName(&device, QStringLiteral("a"), QStringLiteral("b"));
        if (category)
            category->updateName(&device, QStringLiteral("b"), QString());
    }
    QCOMPARE(heard, expected);
    // The scenes with updateName() end with the object leaving b, while the tracked one stops at b
    // and must still find it.
    if (category && scene != "tracked")
        QCOMPARE(category->lookup(QStringLiteral("b")), nullptr);
    else if (category)
        QCOMPARE(category->lookup(QStringLiteral("b")), &device);
    QCOMPARE(bool(category), scene != "deleted");
}

// The expected log is written out per row, because the timing and grouping of the row signals is
// what the scope changes; the remaining results are compared with a run without it.
void tst_NameRegistry::enteringRowsWaitForTheScope_data()
{
    // Steps on objects a…g in categories 1 and 2: "1+b" registers b in 1 under its label (or
    // "1+b=z" under z), "1-b" makes it leave the name it holds last, "1~b" renames it to its
    // name with a "2" added, "xb" destroys it, "[" and "]" open and close a nested scope.
    // `before` runs outside the scope, `steps` inside; `rows` is the exact row log of the
    // scoped run ("1 +2-3": rows 2 to 3 inserted in category 1's model).
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("rows");
    // a has row 0 already; b, c and e enter category 1 as rows 1 to 3 in one insertion although d
    // went to category 2 in between.
    QTest::newRow("names-enter")
        << QStringList { "1+a" } << QStringList { "1+b", "1+c", "2+d", "1+e" }
        << QStringList { "1 +1-3", "2 +0-0" };
    // Category 2 had the first waiting row, so its insertion comes first, with e included.
    QTest::newRow("second-category-first")
        << QStringList {} << QStringList { "2+d", "1+b", "2+e" }
        << QStringList { "2 +0-1", "1 +0-0" };
    QTest::newRow("a-waiting-row-leaves")
        << QStringList { "1+a" } << QStringList { "1+b", "1+c", "1-b", "1+d" }
        << QStringList { "1 +1-2" };
    QTest::newRow("every-waiting-row-leaves")
        << QStringList { "1+a" } << QStringList { "1+b", "1-b" } << QStringList {};
    // A row from before the scope leaves at once and not at the end. That moves c to row 0, so b
    // enters at row 1.
    QTest::newRow("a-row-from-before-leaves")
        << QStringList { "1+a", "1+c" } << QStringList { "1+b", "1-a" }
        << QStringList { "1 -0-0", "1 +1-1" };
    // "1-a" gives up z, the name held last, but the row that goes is the object's first, which the
    // model already shows. The waiting one then enters at row 0.
    QTest::newRow("registered-again-leaves-its-first-row")
        << QStringList { "1+a" } << QStringList { "1+a=z", "1-a" }
        << QStringList { "1 -0-0", "1 +0-0" };
    // Three rows wait, one of the two for b is dropped, and the other two enter together.
    QTest::newRow("registered-twice-while-waiting")
        << QStringList {} << QStringList { "1+b", "1+c", "1+b=z", "1-b" }
        << QStringList { "1 +0-1" };
    QTest::newRow("a-waiting-object-destroyed")
        << QStringList { "1+a" } << QStringList { "1+b", "1+c", "xb" }
        << QStringList { "1 +1-1" };
    // Destruction takes the visible row at once and drops the waiting one too, so category 1 gets
    // no insertion at the end.
    QTest::newRow("destroyed-with-a-row-and-a-waiting-row")
        << QStringList { "1+a", "1+c" } << QStringList { "1+a=z", "2+d", "xa" }
        << QStringList { "1 -0-0", "2 +0-0" };
    // Renames leave rows alone, both for the waiting b and for a, whose row was there before.
    QTest::newRow("renamed-while-waiting")
        << QStringList { "1+a" } << QStringList { "1+b", "1~b", "1~a" }
        << QStringList { "1 +1-1" };
    QTest::newRow("shared-name")
        << QStringList { "1+a=s" } << QStringList { "1+b=s", "1+c=s", "1-b" }
        << QStringList { "1 +1-1" };
    // Closing the inner scope brings in nothing. The rows wait for the outermost one, so e,
    // registered after "]", still joins b and c.
    QTest::newRow("nested-scopes-end-together")
        << QStringList {} << QStringList { "1+b", "[", "1+c", "2+d", "]", "1+e" }
        << QStringList { "1 +0-2", "2 +0-0" };
}

// Inside an EnteringRowsScope names resolve at once, as before, and only the rows wait: at the
// scope's end each model holds the same rows, in the same order, with the same counts, as the
// same steps leave it outside a scope, and its rows came as one insertion.
void tst_NameRegistry::enteringRowsWaitForTheScope()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, rows);

    // What one playthrough leaves behind. The first, third and fourth fields must be equal with
    // and without a scope; the row log is the one allowed to differ.
    struct Run
    {
        QStringList renames; // each rename with what the names then resolve to
        QStringList rowLog;
        // One list of object labels per category, in row order.
        QList<QStringList> finalRows;
        QStringList finalState;
    };
    // Plays the steps on fresh objects and categories, with or without a scope. The results use
    // labels in place of pointers, so that two runs can be compared.
    const auto run = [&](bool scoped) {
        Run result;
        QObject pool;
        DefaultNameCategory cats[2];
        // Declared after the categories and so destroyed before them, while the models they watch
        // still exist.
        std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
        QHash<QString, QObject *> objects;
        QHash<QObject *, QString> labels;
        QHash<QObject *, QString> held; // the name each holds last, per category 1 and 2
        QHash<QObject *, QString> held2;
        for (const char *l : { "a", "b", "c", "d", "e", "f", "g" }) {
            auto *o = new QObject(&pool);
            objects.insert(QLatin1String(l), o);
            labels.insert(o, QLatin1String(l));
        }
        // Looks the pointer up without following it, so an object that was destroyed can still be
        // named in the output.
        const auto label = [&](QObject *o) { return o ? labels.value(o) : QStringLiteral("-"); };
        bool insideScope = false;
        for (int k = 0; k < 2; ++k) {
            DefaultNameCategory *cat = &cats[k];
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                cat->model(), QAbstractItemModelTester::FailureReportingMode::QtTest));
            const QString n = QString::number(k + 1);
            connect(cat->model(), &QAbstractItemModel::rowsInserted, this,
                    [&, n](const QModelIndex &, int first, int last) {
                        result.rowLog << QStringLiteral("%1 +%2-%3").arg(n).arg(first).arg(last);
                        // No row comes while the scope lasts.
                        QVERIFY(!insideScope);
                    });
            // Removals are logged but not forbidden inside the scope, since rows from before it
            // leave at once.
            connect(cat->model(), &QAbstractItemModel::rowsRemoved, this,
                    [&, n](const QModelIndex &, int first, int last) {
                        result.rowLog << QStringLiteral("%1 -%2-%3").arg(n).arg(first).arg(last);
                    });
            connect(cat, &DefaultNameCategory::objectRenamed, this,
                    [&, n, cat](QObject *o, const QString &oldName, const QString &newName) {
                        // Looks both names up while the signal is being handled. Equal logs in
                        // both runs prove that names resolve inside a scope just as they do
                        // outside. Renaming b to b2 in category 1 gives a line starting "1 b b>b2
                        // finds".
                        result.renames << QStringLiteral("%1 %2 %3>%4 finds %5, %6")
                                              .arg(n, label(o), oldName, newName,
                                                   label(cat->lookup(oldName)),
                                                   label(cat->lookup(newName)));
                    });
        }
        const auto apply = [&](const QString &step) {
            // Handled first because it has no category digit: in "xb" the object's letter is the
            // second character, in "1+b" the third.
            if (step.at(0) == QLatin1Char('x')) {
                delete objects.value(step.mid(1, 1));
                return;
            }
            const int k = step.at(0).digitValue() - 1;
            QHash<QObject *, QString> &names = k == 0 ? held : held2;
            QObject *o = objects.value(step.mid(2, 1));
            DefaultNameCategory &cat = cats[k];
            const QChar op = step.at(1);
            if (op == QLatin1Char('+')) {
                // "1+b" has three characters and takes the letter as the name; "1+a=z" is longer
                // and takes what follows the equals sign, z.
                const QString name = step.size() > 3 ? step.mid(4) : step.mid(2, 1);
                cat.updateName(o, QString(), name);
                // Overwrites an earlier name, so after "1+a" and "1+a=z" a later "1-a" gives up z.
                names.insert(o, name);
            } else if (op == QLatin1Char('-')) {
                // take() also forgets the name, so the object counts as nameless here until a
                // later step registers it again.
                cat.updateName(o, names.take(o), QString());
            } else {
                const QString name = names.value(o);
                cat.updateName(o, name, name + QLatin1Char('2'));
                names.insert(o, name + QLatin1Char('2'));
            }
        };
        for (const QString &step : std::as_const(before))
            apply(step);
        // Forgets the rows from the preparation, so the log covers the steps under test alone.
        result.rowLog.clear();
        {
            // Optional, so that both runs go through the same code and differ in nothing but the
            // scope itself.
            std::optional<zel::EnteringRowsScope> scope;
            if (scoped)
                scope.emplace();
            insideScope = scoped;
            // Declared after the outer scope, so it would end first even if a row of steps left
            // out its "]".
            std::optional<zel::EnteringRowsScope> nested;
            for (const QString &step : std::as_const(steps)) {
                if (step == QLatin1String("["))
                    nested.emplace();
                else if (step == QLatin1String("]"))
                    nested.reset();
                else
                    apply(step);
            }
            // Cleared before the closing brace, because the scope ends there and inserts the
            // waiting rows, which the check in the rowsInserted handler must then allow.
            insideScope = false;
        }
        // Read after the scope has ended; inside it the models would still lack the waiting rows.
        for (DefaultNameCategory &cat : cats) {
            QStringList list;
            for (QObject *o : cat.model()->objects())
                list << label(o);
            result.finalRows << list;
            QStringList state;
            for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
                const int uses = cat.model()->useCount(it.value());
                const QString name = cat.reverse().value(it.value());
                // Leaves out objects the category does not know. One that has a row but no reverse
                // entry, or the other way round, still gets its line.
                if (uses || !name.isEmpty())
                    state << QStringLiteral("%1 uses %2 as %3 finds %4")
                                 .arg(it.key())
                                 .arg(uses)
                                 .arg(name, label(cat.lookup(name)));
            }
            // The hash gives its entries in no fixed order, so the lines are sorted before they
            // are joined. The ones added below come in a fixed order already.
            state.sort();
            // No name may still find an object that was destroyed.
            for (const QString &name : { "a", "b", "c", "d", "e", "a2", "b2", "z", "s" })
                state << name + QLatin1String(" finds ") + label(cat.lookup(name));
            result.finalState << state.join(QLatin1String("; "));
        }
        return result;
    };

    // The run without a scope is the reference. Its row log is not compared: for "names-enter" it
    // holds separate insertions for b, c and e where the scoped run has one.
    const Run oneByOne = run(false);
    const Run together = run(true);
    QCOMPARE(together.renames, oneByOne.renames);
    QCOMPARE(together.finalRows, oneByOne.finalRows);
    QCOMPARE(together.finalState, oneByOne.finalState);
    QCOMPARE(together.rowLog, rows);
}

// Sets up an application object without a GUI, which is enough for the event handling these tests
// use. The moc file is included below because the classes with Q_OBJECT are defined in a source
// file and not in a header.
QTEST_GUILESS_MAIN(tst_NameRegistry)
#include "tst_nameregistry.moc"

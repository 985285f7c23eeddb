/*
 * Exercises JsonObjectRegistry from outside: integer ids handed out by objectToId or set by
 * registerObjectId, lookups that wait with a callback, string ids of the form name@Type resolved
 * through a NameRegistry, the dump text and the QML singleton. Apart from the QML test, a test
 * builds a registry of its own, so ids and waiting lookups do not carry over between tests.
 * Callbacks are made by Calls, which records tag and object in order, so a test can compare who
 * was called, with what and when. Expected messages are announced before the call that emits them,
 * and idTable() shows which entries remain.
 */
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsonobjectregistry.h"
#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <climits>
#include <memory>

using namespace zel;

// A class found by string ids; its serialised name equals its class name, as in the system.
class StrNode : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit StrNode(QObject *parent = nullptr) : QObject(parent) { }
};

// Gives the tests a second level of inheritance: an object tracked in the category of StrNode
// whose own class name, and so its string id, differs from that category.
class DerivedStrNode : public StrNode
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit DerivedStrNode(QObject *parent = nullptr) : StrNode(parent) { }
};

// An object read from a document: takes its "@id" and nothing else.
class IdHolder : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
public:
    QJsonValue toJson(JsonContext *) override { return QJsonObject(); }
    // The body can stay empty because JsonContext::fromJson registers the "@id" itself;
    // hugeIdFromADocument relies on that.
    void fromJson(const QJsonValue &, JsonContext *) override { }
};

// These registrations are constructed at static initialisation, before main, so the type mapper
// can already translate the names when initTestCase asks for them.
static const JsonTypeRegistration<StrNode> s_strNodeType(QStringLiteral("StrNode"));
static const JsonTypeRegistration<DerivedStrNode>
        s_derivedStrNodeType(QStringLiteral("DerivedStrNode"));

namespace {

// Records every callback call in order.
struct Calls
{
    // Pairs of tag and object, oldest first. The object may be null, which lets a test tell
    // "called with null" from "not called at all".
    QList<QPair<QString, QObject *>> list;
    JsonObjectRegistry::Callback make(const QString &tag)
    {
        // The lambda holds a pointer to this Calls, so the instance must neither move nor be
        // destroyed while the registry may still invoke the callback. The tag is copied.
        return [this, tag](QObject *object) { list.append({ tag, object }); };
    }
};

// A message handler is a plain function without user data, so the target list has to be reachable
// through a global. It is non-null only while captureDebug runs.
QStringList *g_captured = nullptr;

// Passes nothing on to the previous handler: messages other than debug ones are dropped while it
// is installed, so QTest neither sees nor checks warnings in that time.
void captureHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg && g_captured)
        g_captured->append(message);
}

// Runs f and returns the debug messages it emitted, one string per message. The list is set before
// the handler goes in and cleared after the old one is back, so the handler never sees a stale
// pointer. Calls must not be nested, since the end resets g_captured to null and not to an outer
// list.
template<typename F>
QStringList captureDebug(F &&f)
{
    QStringList lines;
    g_captured = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(captureHandler);
    f();
    qInstallMessageHandler(previous);
    g_captured = nullptr;
    return lines;
}

// Builds the expected line for one entry: id right-justified to 8, class name padded to 20, then
// the name. For id 3 that is seven spaces and "3". The widths are minimums: the nine digits of
// 123456790 are kept whole and push the rest one column to the right. An empty name still leaves
// the separating space at the end.
QString dumpLine(int id, const char *className, const QString &name)
{
    return QString::number(id).rightJustified(8) + QLatin1Char(' ')
            + QString::fromLatin1(className).leftJustified(20) + QLatin1Char(' ') + name;
}

// Compared as a whole line, so a change in the spacing of the dump has to be repeated here and in
// dumpLine.
const QString kHeader = QStringLiteral("      ID Type                 Name");
const QString kRule = QString(50, QLatin1Char('-'));

} // namespace

// QTest runs the private slots in order of declaration, after initTestCase. A slot ending in _data
// is not a test itself: it fills the table of rows for the slot with the same name before the
// suffix, which then runs once per row.
class tst_JsonObjectRegistry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void objectToIdGivesOutIdsFromOne();
    void registeredIdsMoveTheNextId_data();
    void registeredIdsMoveTheNextId();
    void registrationConflicts_data();
    void registrationConflicts();
    void pendingLookupsCompleteInQueueOrder();
    void objectToIdDoesNotCompleteLookups();
    void lookupOfIdZero();
    void objectFromIdDontWait();
    void callbackMayRegisterFurtherObjects();
    void destructionFreesTheId();
    void destructionKeepsPendingLookups();
    void addressOfDestroyedObjectTakenByAnother_data();
    void addressOfDestroyedObjectTakenByAnother();
    void manyDestroyedAmidLiveObjects();
    void destroyedTailLeavesBeforeANewEntry_data();
    void destroyedTailLeavesBeforeANewEntry();
    void storageOrderFollowsRegistrationWithSwapRemove();
    void dumpEmpty();
    void dumpEntries();

    void idRangeExhaustion();
    void registeringMaxIdDoesNotOverflow();
    void hugeIdFromADocument();

    void stringIdFoundAtOnce();
    void stringIdFoundThroughBaseCategory();
    void stringIdCompletedWhenNameIsTaken();
    void stringIdKeyUsesClassName();
    void malformedStringIds_data();
    void malformedStringIds();
    void stringIdWithoutNameRegistry();
    void stringIdWithUnknownTypeStaysQueued();
    void nameRegistryGoneBeforeRegistry();

    void qmlSingletonUsesEngineNameRegistry();
};

// A failure here keeps the other tests from running, so the string id tests never start with a
// type mapper that does not know StrNode.
void tst_JsonObjectRegistry::initTestCase()
{
    QVERIFY(JsonTypeMapper::instance());
    QCOMPARE(JsonTypeMapper::instance()->typeMetaObject("StrNode"), &StrNode::staticMetaObject);
}

void tst_JsonObjectRegistry::objectToIdGivesOutIdsFromOne()
{
    JsonObjectRegistry registry;
    QObject a, b, c;
    // Null maps to 0 and uses up no id: the first real object still gets 1, and the table ends
    // with three entries, not four.
    QCOMPARE(registry.objectToId(nullptr), 0);
    QCOMPARE(registry.objectToId(&a), 1);
    QCOMPARE(registry.objectToId(&b), 2);
    // Asking again for a known object returns its id without advancing the counter, so c gets 3
    // and not 4.
    QCOMPARE(registry.objectToId(&a), 1);
    QCOMPARE(registry.objectToId(&c), 3);
    QCOMPARE(registry.objectFromIdDontWait(2), &b);
    QCOMPARE(registry.idTable().size(), size_t(3));
}

// The next id handed out is one above the highest positive id registered so far. After 10 and then
// 3 it stays 11, and a negative id does not move it: -4 alone leaves 1, and -4 after 5 leaves 6.
void tst_JsonObjectRegistry::registeredIdsMoveTheNextId_data()
{
    QTest::addColumn<QList<int>>("registered");
    QTest::addColumn<int>("nextGiven");

    QTest::newRow("10") << QList<int>{ 10 } << 11;
    QTest::newRow("10 then 3") << QList<int>{ 10, 3 } << 11;
    QTest::newRow("negative") << QList<int>{ -4 } << 1;
    QTest::newRow("negative after 5") << QList<int>{ 5, -4 } << 6;
    QTest::newRow("INT_MIN") << QList<int>{ INT_MIN } << 1;
}

void tst_JsonObjectRegistry::registeredIdsMoveTheNextId()
{
    QFETCH(QList<int>, registered);
    QFETCH(int, nextGiven);

    JsonObjectRegistry registry;
    // The registry knows objects by address, so they live on the heap: when the vector grows, only
    // the pointers move.
    std::vector<std::unique_ptr<QObject>> objects;
    for (int id : registered) {
        objects.push_back(std::make_unique<QObject>());
        registry.registerObjectId(objects.back().get(), id);
        QCOMPARE(registry.objectFromIdDontWait(id), objects.back().get());
    }
    QObject fresh;
    QCOMPARE(registry.objectToId(&fresh), nextGiven);
}

void tst_JsonObjectRegistry::registrationConflicts_data()
{
    // Selects the offending call in the switch of registrationConflicts; level is the message type
    // as an int and is cast back there.
    QTest::addColumn<int>("kase");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("pattern");

    // Each case starts from object A registered under 5.
    QTest::newRow("id 0") << 0 << int(QtWarningMsg)
                          << "^zel::JsonObjectRegistry::registerObjectId Registering Id 0 is "
                             "disallowed. Obj: QObject\\(0x[0-9a-f]+, name = \"B\"\\)$";
    QTest::newRow("null object") << 1 << int(QtWarningMsg)
                                 << "^zel::JsonObjectRegistry::registerObjectId NULL object "
                                    "cannot be registered. Id: 9$";
    QTest::newRow("same id again") << 2 << int(QtWarningMsg)
                                   << "^zel::JsonObjectRegistry::registerObjectId Object already "
                                      "registered with the same Id. Id: 5 Obj: "
                                      "QObject\\(0x[0-9a-f]+, name = \"A\"\\)$";
    QTest::newRow("id in use") << 3 << int(QtCriticalMsg)
                               << "^zel::JsonObjectRegistry::registerObjectId Id was already "
                                  "registered with another object 5 New: QObject\\(0x[0-9a-f]+, "
                                  "name = \"B\"\\) Old: QObject\\(0x[0-9a-f]+, name = \"A\"\\)$";
    QTest::newRow("object under another id")
            << 4 << int(QtWarningMsg)
            << "^zel::JsonObjectRegistry::registerObjectId Object already registered with Id: 5 "
               "New Id: 8$";
}

void tst_JsonObjectRegistry::registrationConflicts()
{
    QFETCH(int, kase);
    QFETCH(int, level);
    QFETCH(QString, pattern);

    JsonObjectRegistry registry;
    QObject a, b;
    a.setObjectName("A");
    b.setObjectName("B");
    registry.registerObjectId(&a, 5);

    Calls calls;
    // Ids 8 and 9 are the ones that cases 4 and 1 try to register. With lookups waiting on them, a
    // refused registration that still ran the waiting callbacks would show up in calls.
    registry.objectFromId(8, calls.make("8"), false);
    registry.objectFromId(9, calls.make("9"), false);

    // Both type and text must match, and the test also fails if the message never comes, so each
    // case proves its own diagnostic.
    QTest::ignoreMessage(QtMsgType(level), QRegularExpression(pattern));
    switch (kase) {
    case 0: registry.registerObjectId(&b, 0); break;
    case 1: registry.registerObjectId(nullptr, 9); break;
    case 2: registry.registerObjectId(&a, 5); break;
    case 3: registry.registerObjectId(&b, 5); break;
    case 4: registry.registerObjectId(&a, 8); break;
    }

    // The first registration wins; nothing else was recorded and nothing waiting was called.
    QCOMPARE(registry.idTable().size(), size_t(1));
    QCOMPARE(registry.objectFromIdDontWait(5), &a);
    QCOMPARE(registry.objectFromIdDontWait(8), nullptr);
    QCOMPARE(registry.objectToId(&a), 5);
    QVERIFY(calls.list.isEmpty());
    // The callback runs inside this call because 5 is already known, so the result can be checked
    // on the next line.
    registry.objectFromId(5, calls.make("5"), false);
    QCOMPARE(calls.list.size(), 1);
    QCOMPARE(calls.list.first().second, &a);

    // The lookups still wait and complete with the right object later.
    QObject c;
    registry.registerObjectId(&c, 8);
    // One call from the lookup of 5 and one from 8; the lookup of 9 is still waiting and must not
    // be counted.
    QCOMPARE(calls.list.size(), 2);
    QCOMPARE(calls.list.last(), qMakePair(QStringLiteral("8"), static_cast<QObject *>(&c)));
}

void tst_JsonObjectRegistry::pendingLookupsCompleteInQueueOrder()
{
    JsonObjectRegistry registry;
    Calls calls;
    // The last argument makes no difference for a nonzero id that is not registered yet: with true
    // as with false the lookup waits, and the callbacks keep the order in which they were queued.
    registry.objectFromId(7, calls.make("first"), true);
    registry.objectFromId(7, calls.make("second"), false);
    registry.objectFromId(6, calls.make("other"), false);
    registry.objectFromId(7, calls.make("third"), true);
    QVERIFY(calls.list.isEmpty());

    QObject seven;
    registry.registerObjectId(&seven, 7);
    // The lookup of 6, queued between those of 7, is left alone: completion goes by id, not by
    // position in the queue.
    QCOMPARE(calls.list.size(), 3);
    QCOMPARE(calls.list[0], qMakePair(QStringLiteral("first"), static_cast<QObject *>(&seven)));
    QCOMPARE(calls.list[1], qMakePair(QStringLiteral("second"), static_cast<QObject *>(&seven)));
    QCOMPARE(calls.list[2], qMakePair(QStringLiteral("third"), static_cast<QObject *>(&seven)));

    // Each once: a later lookup of the same id is answered at once and alone.
    registry.objectFromId(7, calls.make("late"), false);
    QCOMPARE(calls.list.size(), 4);
    QCOMPARE(calls.list[3].first, QStringLiteral("late"));
}

// Handed-out ids and looked-up ids share one number space, but the two ways of entering the table
// differ: registerObjectId completes waiting lookups, while objectToId does not, even when it
// gives out the very number a lookup waits for.
void tst_JsonObjectRegistry::objectToIdDoesNotCompleteLookups()
{
    JsonObjectRegistry registry;
    Calls calls;
    registry.objectFromId(1, calls.make("waiting"), false);
    QObject written;
    QCOMPARE(registry.objectToId(&written), 1);
    QVERIFY(calls.list.isEmpty());
}

void tst_JsonObjectRegistry::lookupOfIdZero()
{
    JsonObjectRegistry registry;
    Calls calls;
    // Id 0 can never resolve, so the lookup is settled at once and the last argument decides how:
    // false drops it silently, true calls the callback with null.
    registry.objectFromId(0, calls.make("no"), false);
    QVERIFY(calls.list.isEmpty());
    registry.objectFromId(0, calls.make("yes"), true);
    QCOMPARE(calls.list.size(), 1);
    QCOMPARE(calls.list.first().second, nullptr);

    // Nothing was queued for 0: a registration attempt under 0 calls nothing.
    QObject o;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Registering Id 0 is disallowed"));
    registry.registerObjectId(&o, 0);
    QCOMPARE(calls.list.size(), 1);
}

void tst_JsonObjectRegistry::objectFromIdDontWait()
{
    JsonObjectRegistry registry;
    QObject o;
    // The immediate lookup returns null both for 0 and for an id nobody has registered; it has no
    // callback to keep.
    QCOMPARE(registry.objectFromIdDontWait(0), nullptr);
    QCOMPARE(registry.objectFromIdDontWait(3), nullptr);
    registry.registerObjectId(&o, 3);
    QCOMPARE(registry.objectFromIdDontWait(3), &o);
    // Asking did not queue anything that a later registration would call.
    QCOMPARE(registry.objectFromIdDontWait(4), nullptr);
}

void tst_JsonObjectRegistry::callbackMayRegisterFurtherObjects()
{
    JsonObjectRegistry registry;
    QObject first, second;
    Calls calls;
    // A callback that reads the next object: registers it and asks for another reference.
    registry.objectFromId(1, [&](QObject *object) {
        calls.list.append({ "1", object });
        registry.registerObjectId(&second, 2);
        registry.objectFromId(1, calls.make("again"), false);
    }, false);
    registry.objectFromId(2, calls.make("2"), false);

    // Trace: registering 1 runs its waiting callback, which records "1" and registers 2. That
    // completes the lookup of 2 before the inner call returns, and the new lookup of 1 is then
    // answered at once because 1 is already in the table. The order is therefore 1, 2, again. The
    // registry must tolerate changes to its table and queue while it is running callbacks.
    registry.registerObjectId(&first, 1);
    QCOMPARE(calls.list.size(), 3);
    QCOMPARE(calls.list[0].second, &first);
    QCOMPARE(calls.list[1], qMakePair(QStringLiteral("2"), static_cast<QObject *>(&second)));
    QCOMPARE(calls.list[2], qMakePair(QStringLiteral("again"), static_cast<QObject *>(&first)));
}

void tst_JsonObjectRegistry::destructionFreesTheId()
{
    JsonObjectRegistry registry;
    auto a = std::make_unique<QObject>();
    auto b = std::make_unique<QObject>();
    QCOMPARE(registry.objectToId(a.get()), 1);
    QCOMPARE(registry.objectToId(b.get()), 2);

    // No explicit unregistering takes place: destroying the object is enough to make its id
    // resolve to null and to take it out of idTable().
    a.reset();
    QCOMPARE(registry.objectFromIdDontWait(1), nullptr);
    QCOMPARE(registry.idTable().size(), size_t(1));
    QObject c;
    QCOMPARE(registry.objectToId(&c), 3); // not empty: the next id stays

    b.reset();
    QCOMPARE(registry.objectFromIdDontWait(3), &c);
    {
        // This object enters last and is deleted straight away, so its entry sits at the end of
        // the table, unlike those of a and b, which had others behind them. Only c may remain
        // afterwards.
        QObject *raw = new QObject;
        QCOMPARE(registry.objectToId(raw), 4);
        delete raw;
    }
    QCOMPARE(registry.idTable().size(), size_t(1));
}

// Emptying the table resets the id counter but not the queue: the lookup of 9 outlives the only
// registered object and still completes when 9 is registered.
void tst_JsonObjectRegistry::destructionKeepsPendingLookups()
{
    JsonObjectRegistry registry;
    Calls calls;
    auto only = std::make_unique<QObject>();
    registry.registerObjectId(only.get(), 4);
    registry.objectFromId(9, calls.make("nine"), false);
    only.reset();
    QVERIFY(registry.idTable().empty());

    QObject fresh;
    QCOMPARE(registry.objectToId(&fresh), 1); // an empty table starts again at 1

    QObject nine;
    registry.registerObjectId(&nine, 9);
    QCOMPARE(calls.list.size(), 1);
    QCOMPARE(calls.list.first().second, &nine);
}

void tst_JsonObjectRegistry::addressOfDestroyedObjectTakenByAnother_data()
{
    // exhausted: INT_MAX is registered after the first object is gone. registerFirst: the first
    // object gets id 20 through registerObjectId and not 2 from objectToId. lookFirst: a lookup is
    // queued under the dead object's id before its address is used again.
    QTest::addColumn<bool>("exhausted");
    QTest::addColumn<bool>("registerFirst");
    QTest::addColumn<bool>("lookFirst");
    QTest::newRow("handed out, looked up") << false << false << true;
    QTest::newRow("handed out, not looked up") << false << false << false;
    QTest::newRow("registered, looked up") << false << true << true;
    QTest::newRow("registered, not looked up") << false << true << false;
    QTest::newRow("range used up afterwards") << true << false << false;
}

// The registry forgets a destroyed object when it next looks at its entry: meanwhile its id
// must not resolve, and a new object built at the same address is a stranger to it.
void tst_JsonObjectRegistry::addressOfDestroyedObjectTakenByAnother()
{
    QFETCH(bool, exhausted);
    QFETCH(bool, registerFirst);
    QFETCH(bool, lookFirst);

    JsonObjectRegistry registry;
    QObject before;
    QCOMPARE(registry.objectToId(&before), 1);
    // Placement new into this buffer makes it certain that the second object has the first one's
    // address, which a heap allocation could not promise. The objects built here need their
    // destructors called by hand.
    alignas(QObject) unsigned char storage[sizeof(QObject)];
    auto *first = new (storage) QObject;
    int firstId = 2;
    if (registerFirst) {
        firstId = 20;
        registry.registerObjectId(first, firstId);
    } else {
        QCOMPARE(registry.objectToId(first), firstId);
    }
    QObject after; // keeps the first object's entry off the end of the storage
    QCOMPARE(registry.objectToId(&after), firstId + 1);
    first->~QObject();

    // The memory is still there after the destructor call, so the registry has to go by the
    // destruction of the object, not by whether its pointer looks usable.
    QCOMPARE(registry.objectFromIdDontWait(firstId), nullptr);
    Calls calls;
    if (lookFirst) {
        registry.objectFromId(firstId, calls.make("first"), false);
        QVERIFY(calls.list.isEmpty());
    }

    QObject top, elsewhere;
    if (exhausted) {
        // Freed ids are handed out again from here on, the lowest first: the first object's.
        registry.registerObjectId(&top, INT_MAX);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Id range exhausted, using the lowest free Id: 2$"));
        // Ids 1 and 3 belong to before and after, so the lowest free id is the 2 that the first
        // object gave up.
        QCOMPARE(registry.objectToId(&elsewhere), firstId);
    }
    QTest::failOnWarning(QRegularExpression("already registered"));
    auto *second = new (storage) QObject;
    QCOMPARE(static_cast<void *>(second), static_cast<void *>(first));
    const int secondId = registry.objectToId(second);
    // Both ways lead to firstId + 2. Normally it follows the id of after: 2, 3, 4 or 20, 21, 22.
    // With the range exhausted, 1, 2 and 3 are taken by before, elsewhere and after, which leaves
    // 4 as the lowest free id.
    QCOMPARE(secondId, firstId + 2);
    QCOMPARE(registry.objectFromIdDontWait(secondId), second);
    QCOMPARE(registry.objectToId(second), secondId);
    QVERIFY(calls.list.isEmpty()); // handing out an id completes no lookup

    if (!exhausted) {
        // The first object's id is free for data to register.
        QObject other;
        // Registering, unlike handing out, completes the lookup that was queued under the freed
        // id, and it must get this object, not the one now living at the old address.
        registry.registerObjectId(&other, firstId);
        QCOMPARE(registry.objectFromIdDontWait(firstId), &other);
        QCOMPARE(calls.list.size(), lookFirst ? 1 : 0);
        if (lookFirst)
            QCOMPARE(calls.list.first().second, &other);
    }
    // Exhausted leaves before, after, top, elsewhere and second. Otherwise it is before, after and
    // second, since other went out of scope at the end of the block above.
    QCOMPARE(registry.idTable().size(), size_t(exhausted ? 5 : 3));
    second->~QObject();
    QCOMPARE(registry.objectFromIdDontWait(secondId), nullptr);
}

// Entries of objects destroyed between live ones are swept out as the registry grows; every
// live object keeps its id through that, and no destroyed one resolves.
void tst_JsonObjectRegistry::manyDestroyedAmidLiveObjects()
{
    JsonObjectRegistry registry;
    std::vector<std::unique_ptr<QObject>> objects;
    for (int i = 0; i < 300; ++i) {
        objects.push_back(std::make_unique<QObject>());
        QCOMPARE(registry.objectToId(objects.back().get()), i + 1);
    }
    // Destroys the even indexes, so the odd ids up to 299 go and the even ones up to 300 stay. The
    // object with id 300 is last in the table and keeps the dead entries from lying at its end.
    for (int i = 0; i < 300; i += 2)
        objects[i].reset(); // the last one stays
    for (int i = 300; i < 1000; ++i) {
        objects.push_back(std::make_unique<QObject>());
        // Explicit ids run from 601 to 1999, clear of the 1 to 300 handed out above, so no
        // registration is refused.
        registry.registerObjectId(objects.back().get(), 2 * i + 1);
        if (i % 3 == 0)
            objects.back().reset();
    }
    for (int i = 0; i < 1000; ++i) {
        const int id = i < 300 ? i + 1 : 2 * i + 1;
        // A destroyed slot holds a null unique_ptr, so this one comparison checks both that live
        // objects resolve and that dead ids give null.
        QCOMPARE(registry.objectFromIdDontWait(id), objects[i].get());
        if (objects[i])
            QCOMPARE(registry.objectToId(objects[i].get()), id);
    }
    // Works out to 616: 150 of the first 300 survive, and of the 700 after them the 234 whose
    // index is divisible by 3 are gone.
    const auto live = std::count_if(objects.begin(), objects.end(),
                                    [](const auto &object) { return bool(object); });
    QCOMPARE(registry.idTable().size(), size_t(live));
}

void tst_JsonObjectRegistry::destroyedTailLeavesBeforeANewEntry_data()
{
    // Six objects with ids 1..6; `destroyed` go (by index), then a new object enters, handed
    // an id or registering one of its own. newId: the id it gets; live: the ids left then.
    QTest::addColumn<QList<int>>("destroyed");
    QTest::addColumn<bool>("registers");
    QTest::addColumn<int>("newId");
    // Must be listed in ascending order: the test compares it with the sorted ids and takes its
    // last element as the highest id in use.
    QTest::addColumn<QList<int>>("live");
    const QList<int> all { 0, 1, 2, 3, 4, 5 };
    QTest::newRow("all, handed out") << all << false << 1 << QList<int> { 1 };
    // With all six gone, the old counter must not linger: registering 3 into the emptied table
    // makes the next id 4. The later row that registers 3 while 6 is alive expects 7 next.
    QTest::newRow("all, registers an old id") << all << true << 3 << QList<int> { 3 };
    QTest::newRow("tail, handed out") << QList<int> { 3, 4, 5 } << false << 7
                                      << QList<int> { 1, 2, 3, 7 };
    // A single survivor keeps the counter where it was: although only id 1 is left, the newcomer
    // gets 7 and not 2.
    QTest::newRow("all but the first") << QList<int> { 1, 2, 3, 4, 5 } << false << 7
                                       << QList<int> { 1, 7 };
    QTest::newRow("all but the last") << QList<int> { 0, 1, 2, 3, 4 } << false << 7
                                      << QList<int> { 6, 7 };
    QTest::newRow("all but the last, registers an old id")
        << QList<int> { 0, 1, 2, 3, 4 } << true << 3 << QList<int> { 3, 6 };
    QTest::newRow("none") << QList<int> {} << false << 7 << QList<int> { 1, 2, 3, 4, 5, 6, 7 };
}

void tst_JsonObjectRegistry::destroyedTailLeavesBeforeANewEntry()
{
    QFETCH(QList<int>, destroyed);
    QFETCH(bool, registers);
    QFETCH(int, newId);
    QFETCH(QList<int>, live);
    JsonObjectRegistry registry;
    std::vector<std::unique_ptr<QObject>> objects;
    for (int i = 0; i < 6; ++i) {
        objects.push_back(std::make_unique<QObject>());
        QCOMPARE(registry.objectToId(objects.back().get()), i + 1);
    }
    // as_const keeps the range-for from detaching the shared QList.
    for (int index : std::as_const(destroyed))
        objects[index].reset();

    QObject newcomer;
    if (registers)
        registry.registerObjectId(&newcomer, newId);
    else
        QCOMPARE(registry.objectToId(&newcomer), newId);
    QCOMPARE(registry.objectFromIdDontWait(newId), &newcomer);
    QCOMPARE(registry.objectToId(&newcomer), newId);
    for (int i = 0; i < 6; ++i) {
        // The newcomer may hold the id of a destroyed object, as 3 in the rows that register an
        // old id; for that id the old slot is null while the registry rightly returns the
        // newcomer.
        if (i + 1 != newId)
            QCOMPARE(registry.objectFromIdDontWait(i + 1), objects[i].get());
        if (objects[i])
            QCOMPARE(registry.objectToId(objects[i].get()), i + 1);
    }
    QList<int> ids;
    for (const auto &[id, object] : registry.idTable()) {
        QVERIFY(object);
        ids.append(id);
    }
    // The table is in storage order, not id order, so the ids are sorted before the comparison.
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, live);
    // The next id handed out follows the highest in use.
    QObject next;
    QCOMPARE(registry.objectToId(&next), live.last() + 1);
}

void tst_JsonObjectRegistry::storageOrderFollowsRegistrationWithSwapRemove()
{
    JsonObjectRegistry registry;
    QObject a, c, d;
    auto b = std::make_unique<QObject>();
    registry.registerObjectId(&a, 40);
    registry.registerObjectId(b.get(), 10);
    registry.objectToId(&c); // 41
    registry.registerObjectId(&d, -2);

    // Reads the ids unsorted, because the order itself is under test here.
    auto ids = [&] {
        QList<int> out;
        for (const auto &[id, object] : registry.idTable())
            out.append(id);
        return out;
    };
    QCOMPARE(ids(), (QList<int>{ 40, 10, 41, -2 }));
    b.reset(); // the last entry moves into the gap
    QCOMPARE(ids(), (QList<int>{ 40, -2, 41 }));
}

void tst_JsonObjectRegistry::dumpEmpty()
{
    JsonObjectRegistry registry;
    const QStringList lines = captureDebug([&] { registry.dump(); });
    // An empty registry still prints its heading, as two separate debug messages.
    QCOMPARE(lines, (QStringList{ kHeader, kRule }));
}

void tst_JsonObjectRegistry::dumpEntries()
{
    // Declared before the registry so that it is destroyed after it; the opposite order has its
    // own test in nameRegistryGoneBeforeRegistry.
    NameRegistry names;
    JsonObjectRegistry registry(nullptr, &names);
    QObject plain;
    plain.setObjectName("alpha");
    StrNode node;
    node.setObjectName("a-rather-long-name");
    QObject unnamed;
    auto gone = std::make_unique<QObject>();
    registry.registerObjectId(&plain, 3);
    registry.registerObjectId(gone.get(), 123456789);
    registry.registerObjectId(&node, -17);
    registry.objectToId(&unnamed); // 123456790
    // Entries stand as 3, 123456789, -17, 123456790. Removing the second moves the last one into
    // its place, so the dump lists 3, 123456790, -17.
    gone.reset();

    const QStringList lines = captureDebug([&] { registry.dump(); });
    QCOMPARE(lines,
             (QStringList{ kHeader, kRule, dumpLine(3, "QObject", "alpha"),
                           dumpLine(123456790, "QObject", QString()),
                           dumpLine(-17, "StrNode", "a-rather-long-name") }));
}

void tst_JsonObjectRegistry::idRangeExhaustion()
{
    JsonObjectRegistry registry;
    QObject top, one, two, four;
    // With INT_MAX in use there is no id above the highest one, so objectToId falls back to the
    // lowest free id: 1 and 2 are taken, which gives 3, then 4 is skipped and 5 follows.
    registry.registerObjectId(&top, INT_MAX);
    registry.registerObjectId(&one, 1);
    registry.registerObjectId(&two, 2);
    registry.registerObjectId(&four, 4);

    QObject fresh1, fresh2, fresh3;
    const QRegularExpression warning(
            "^zel::JsonObjectRegistry::objectToId Id range exhausted, using the lowest free Id: "
            "\\d+$");
    // The two calls work together: ignoreMessage absorbs one matching warning and fails the test
    // if none comes, while failOnWarning turns a second one into a failure.
    QTest::failOnWarning(warning);
    QTest::ignoreMessage(QtWarningMsg, warning); // said once, not for every new id
    QCOMPARE(registry.objectToId(&fresh1), 3);
    QCOMPARE(registry.objectToId(&fresh2), 5);
    QCOMPARE(registry.objectToId(&fresh1), 3); // known objects keep their id silently

    // No id was handed out twice: every earlier object keeps its own.
    QCOMPARE(registry.objectFromIdDontWait(INT_MAX), &top);
    QCOMPARE(registry.objectFromIdDontWait(1), &one);
    QCOMPARE(registry.objectFromIdDontWait(2), &two);
    QCOMPARE(registry.objectFromIdDontWait(4), &four);
    QCOMPARE(registry.objectFromIdDontWait(5), &fresh2);

    // Data may still register further ids; the range stays exhausted.
    registry.registerObjectId(&fresh3, 6);
    QObject fresh4;
    QCOMPARE(registry.objectToId(&fresh4), 7);

    // An id freed below those handed out is the lowest free one again.
    auto *eight = new QObject;
    // Ids 8 and 9 are handed out and 8 is freed again. The next request must go back to 8, and
    // only the one after that goes on to 10.
    QCOMPARE(registry.objectToId(eight), 8);
    QObject nine;
    QCOMPARE(registry.objectToId(&nine), 9);
    delete eight;
    QObject again, next;
    QCOMPARE(registry.objectToId(&again), 8);
    QCOMPARE(registry.objectToId(&next), 10);
}

void tst_JsonObjectRegistry::hugeIdFromADocument()
{
    // A file holding "@id": 2147483647 must leave making new ids cheap and quiet: sequential
    // from the lowest free id, with the exhaustion said once.
    JsonObjectRegistry registry;
    ObjectFactoryRegistry factories;
    // The context is given this registry, so ids read from JSON and ids requested through the
    // context end up in the same table.
    JsonContext context(&factories, nullptr, &registry);
    IdHolder top;
    context.fromJson(&top, QJsonObject { { "@id", INT_MAX } });
    QCOMPARE(registry.objectFromIdDontWait(INT_MAX), &top);

    const QRegularExpression warning(
            "^zel::JsonObjectRegistry::objectToId Id range exhausted, using the lowest free Id: "
            "1$");
    QTest::ignoreMessage(QtWarningMsg, warning);
    // Any warning other than the single one expected above fails the test, which is what proves
    // that new ids stay quiet.
    QTest::failOnWarning(QRegularExpression(".*"));
    // Large enough to expose a search that starts at 1 for every new id: that would take about 5
    // billion steps for 100000 objects, against one step each when the search resumes where it
    // stopped.
    constexpr int Count = 100000;
    // Constructs all objects in place. QObject can be neither copied nor moved, so this vector
    // must never grow.
    std::vector<QObject> objects(Count);
    for (int i = 0; i < Count; ++i) {
        const int id = context.objectToId(&objects[i]);
        // A failure caused by a warning does not leave the function by itself, so
        // currentTestFailed() is polled to stop at the first bad object.
        if (id != i + 1 || QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("object %1 got id %2").arg(i).arg(id)));
    }
    QCOMPARE(registry.idTable().size(), size_t(Count + 1));
}

// One above INT_MAX does not fit into an int, so the counter must not simply be set to id + 1
// here. Once both objects are gone the table is empty, the exhausted state is forgotten and ids
// start again at 1.
void tst_JsonObjectRegistry::registeringMaxIdDoesNotOverflow()
{
    JsonObjectRegistry registry;
    {
        QObject top;
        registry.registerObjectId(&top, INT_MAX);
        QObject same;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("Id was already registered"));
        registry.registerObjectId(&same, INT_MAX);
    }
    QVERIFY(registry.idTable().empty());
    QObject fresh;
    QCOMPARE(registry.objectToId(&fresh), 1);
}

void tst_JsonObjectRegistry::stringIdFoundAtOnce()
{
    NameRegistry names;
    JsonObjectRegistry registry(nullptr, &names);
    StrNode pump;
    // The object is tracked while still unnamed and takes its name afterwards; the registry then
    // finds it by the part before the @, with the part after it naming the class.
    names.category<StrNode>()->trackObject(&pump);
    pump.setObjectName("pump");

    Calls calls;
    registry.objectFromStrId("pump@StrNode", calls.make("s"), false);
    QCOMPARE(calls.list.size(), 1);
    QCOMPARE(calls.list.first().second, &pump);
    // String ids never enter the id tables.
    QVERIFY(registry.idTable().empty());
}

void tst_JsonObjectRegistry::stringIdFoundThroughBaseCategory()
{
    NameRegistry names;
    JsonObjectRegistry registry(nullptr, &names);
    DerivedStrNode derived;
    names.category<StrNode>()->trackObject(&derived);
    derived.setObjectName("valve");

    Calls calls;
    // The object is tracked only in the category of StrNode, yet it is found under its own class
    // name as well as under its base class. This holds for names already taken; a lookup that is
    // still waiting is matched more strictly, as stringIdKeyUsesClassName shows.
    registry.objectFromStrId("valve@DerivedStrNode", calls.make("derived"), false);
    registry.objectFromStrId("valve@StrNode", calls.make("base"), false);
    QCOMPARE(calls.list.size(), 2);
    QCOMPARE(calls.list[0].second, &derived);
    QCOMPARE(calls.list[1].second, &derived);
}

void tst_JsonObjectRegistry::stringIdCompletedWhenNameIsTaken()
{
    NameRegistry names;
    JsonObjectRegistry registry(nullptr, &names);
    Calls calls;
    // The first two lookups share one string id, and the second must not replace the first: both
    // callbacks are kept and run in queue order.
    registry.objectFromStrId("pump@StrNode", calls.make("first"), true);
    registry.objectFromStrId("pump@StrNode", calls.make("second"), true);
    registry.objectFromStrId("mixer@StrNode", calls.make("mixer"), true);
    QVERIFY(calls.list.isEmpty());

    StrNode other;
    names.category<StrNode>()->trackObject(&other);
    // A name nobody waits for completes nothing, even though the object is in the right category.
    other.setObjectName("tank");
    QVERIFY(calls.list.isEmpty());

    StrNode pump;
    names.category<StrNode>()->trackObject(&pump);
    pump.setObjectName("pump");
    // One unique connection however many lookups wait: each callback is called exactly once.
    QCOMPARE(calls.list.size(), 2);
    QCOMPARE(calls.list[0], qMakePair(QStringLiteral("first"), static_cast<QObject *>(&pump)));
    QCOMPARE(calls.list[1], qMakePair(QStringLiteral("second"), static_cast<QObject *>(&pump)));

    // Completed lookups are gone: renaming back and forth calls nothing again.
    pump.setObjectName("pump2");
    pump.setObjectName("pump");
    QCOMPARE(calls.list.size(), 2);

    // The lookup of mixer has waited through all the renames above; an object tracked long before
    // completes it simply by taking the name.
    other.setObjectName("mixer");
    QCOMPARE(calls.list.size(), 3);
    QCOMPARE(calls.list[2].second, &other);
}

void tst_JsonObjectRegistry::stringIdKeyUsesClassName()
{
    NameRegistry names;
    JsonObjectRegistry registry(nullptr, &names);
    Calls calls;
    registry.objectFromStrId("pump@StrNode", calls.make("base"), false);
    registry.objectFromStrId("pump@DerivedStrNode", calls.make("derived"), false);

    // A subclass taking the name completes only the lookup that names its own class.
    DerivedStrNode pump;
    names.category<StrNode>()->trackObject(&pump);
    pump.setObjectName("pump");
    // The lookup of pump@StrNode goes on waiting, although the same question asked now would find
    // this object through its base class.
    QCOMPARE(calls.list.size(), 1);
    QCOMPARE(calls.list.first().first, QStringLiteral("derived"));
}

// A usable string id has exactly one @ with text on both sides. Each row breaks that in a
// different way.
void tst_JsonObjectRegistry::malformedStringIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("no at") << "pump";
    QTest::newRow("empty name") << "@StrNode";
    QTest::newRow("empty type") << "pump@";
    QTest::newRow("two ats") << "a@b@c";
    QTest::newRow("double at") << "pump@@StrNode";
    QTest::newRow("empty") << "";
    QTest::newRow("only at") << "@";
}

void tst_JsonObjectRegistry::malformedStringIds()
{
    QFETCH(QString, id);
    NameRegistry names;
    JsonObjectRegistry registry(nullptr, &names);
    StrNode pump;
    names.category<StrNode>()->trackObject(&pump);

    Calls calls;
    // Such an id can never resolve, so it is settled at once like id 0: false stays silent, true
    // calls back with null.
    registry.objectFromStrId(id, calls.make("quiet"), false);
    QVERIFY(calls.list.isEmpty());
    registry.objectFromStrId(id, calls.make("null"), true);
    QCOMPARE(calls.list.size(), 1);
    QCOMPARE(calls.list.first().second, nullptr);

    // Nothing was queued.
    pump.setObjectName("pump");
    pump.setObjectName("a");
    QCOMPARE(calls.list.size(), 1);
}

// Without a name registry there is nothing to wait for, so even a well-formed string id is settled
// at once, in the same two ways as a malformed one.
void tst_JsonObjectRegistry::stringIdWithoutNameRegistry()
{
    JsonObjectRegistry registry;
    Calls calls;
    registry.objectFromStrId("pump@StrNode", calls.make("quiet"), false);
    QVERIFY(calls.list.isEmpty());
    registry.objectFromStrId("pump@StrNode", calls.make("null"), true);
    QCOMPARE(calls.list.size(), 1);
    QCOMPARE(calls.list.first().second, nullptr);
}

// Unlike a malformed id, a well-formed one with an unknown type is not answered with null, even
// though the last argument is true: the registry warns and the callback is not called.
void tst_JsonObjectRegistry::stringIdWithUnknownTypeStaysQueued()
{
    NameRegistry names;
    JsonObjectRegistry registry(nullptr, &names);
    Calls calls;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Missing type for.*NoSuchType"));
    registry.objectFromStrId("pump@NoSuchType", calls.make("x"), true);
    QVERIFY(calls.list.isEmpty());
}

void tst_JsonObjectRegistry::nameRegistryGoneBeforeRegistry()
{
    auto names = std::make_unique<NameRegistry>();
    JsonObjectRegistry registry(nullptr, names.get());
    Calls calls;
    registry.objectFromStrId("pump@StrNode", calls.make("x"), true);
    // The registry has to notice that the name registry is gone: the second lookup is answered
    // with null at once, as if none had been given. The count of 1 also shows that the lookup
    // queued earlier is not called because of the deletion.
    names.reset();
    registry.objectFromStrId("pump@StrNode", calls.make("null"), true);
    QCOMPARE(calls.list.size(), 1);
    QCOMPARE(calls.list.first().second, nullptr);
}

void tst_JsonObjectRegistry::qmlSingletonUsesEngineNameRegistry()
{
    // Declared outside the engine's scope so that they survive it and turn null when the
    // singletons are deleted.
    QPointer<JsonObjectRegistry> registry;
    QPointer<NameRegistry> names;
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQml\nimport zel.serialize\n"
                          "QtObject {\n"
                          "    property QtObject registry: JsonObjectRegistry\n"
                          "    function run() { JsonObjectRegistry.dump() }\n"
                          "}",
                          QUrl());
        // Declared after the engine, so the root object is destroyed before the engine that
        // created it.
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));

        // Fetches the instance from C++ by type id; comparing it with the property value shows
        // that QML and C++ share one registry per engine.
        registry = engine.singletonInstance<JsonObjectRegistry *>(
                qmlTypeId("zel.serialize", 1, 0, "JsonObjectRegistry"));
        names = engine.singletonInstance<NameRegistry *>(
                qmlTypeId("zel.serialize", 1, 0, "NameRegistry"));
        QVERIFY(registry);
        QVERIFY(names);
        QCOMPARE(root->property("registry").value<QObject *>(), registry.data());
        // Nobody passed a name registry in: the singleton must have picked up the one belonging to
        // the same engine, otherwise string ids in QML could not resolve.
        QCOMPARE(registry->nameRegistry(), names.data());
        // Without a parent, its deletion cannot come from the object tree; the checks after the
        // block show that the end of the engine brings it about.
        QCOMPARE(registry->parent(), nullptr);

        const QStringList lines =
                captureDebug([&] { QMetaObject::invokeMethod(root.get(), "run"); });
        QCOMPARE(lines, (QStringList{ kHeader, kRule }));
    }
    // The singleton stack took both over and deleted them with the engine.
    QVERIFY(!registry);
    QVERIFY(!names);
}

// Supplies a main with a QCoreApplication and no GUI, which is enough for the QML engine used
// here. The moc file is included below because the Q_OBJECT classes are defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(tst_JsonObjectRegistry)
#include "tst_jsonobjectregistry.moc"

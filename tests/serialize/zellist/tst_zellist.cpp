/*
 * Tests a ZelList through its public calls and checks what each edit leaves behind: the signals it
 * emits, the records it puts in a ZelHistory, who deletes the members, and what JSON reading and
 * writing yield. Most tests build a Fixture, fill the list, clear the history or the log, make one
 * edit, then compare SignalLog entries, member names and records. Since init() turns any warning
 * into a failure, an expected warning must be announced with ignoreMessage before the call that
 * causes it. The test clock stands still, so several tests advance it to keep an edit apart from
 * earlier ones when undoing by cluster.
 */
#include "../zeltestobjects.h"

#include "zel/serialize/jsonobjectregistry.h"
#include "zel/serialize/timebase.h"
#include "zel/serialize/zelrecords.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace zel;

namespace {

// Writes every signal of a list into one log, in order, so tests compare the whole sequence.
class SignalLog
{
public:
    // Connects every signal to one string list. The handlers for added and removed objects read
    // the object's name at once, so they rely on the list passing a live, non-null object; a null
    // entry therefore shows up only through its begin, end and size entries.
    explicit SignalLog(ZelList *list)
    {
        // Captures the log's own address, so the log must stay where it was built; the QObject
        // member already rules out copying.
        auto add = [this](const QString &entry) { entries.append(entry); };
        QObject::connect(list, &ZelList::objectInsertBegin, &m_context,
                         [add](int i) { add(QStringLiteral("insertBegin %1").arg(i)); });
        QObject::connect(list, &ZelList::objectInsertEnd, &m_context, [add] { add("insertEnd"); });
        QObject::connect(list, &ZelList::objectRemoveBegin, &m_context,
                         [add](int i) { add(QStringLiteral("removeBegin %1").arg(i)); });
        QObject::connect(list, &ZelList::objectRemoveEnd, &m_context, [add] { add("removeEnd"); });
        QObject::connect(list, &ZelList::objectMoveBegin, &m_context, [add](int from, int to) {
            add(QStringLiteral("moveBegin %1 %2").arg(from).arg(to));
        });
        QObject::connect(list, &ZelList::objectMoveEnd, &m_context, [add] { add("moveEnd"); });
        QObject::connect(list, &ZelList::objectReplaced, &m_context,
                         [add](int i) { add(QStringLiteral("replaced %1").arg(i)); });
        QObject::connect(list, &ZelList::resetBegin, &m_context, [add] { add("resetBegin"); });
        QObject::connect(list, &ZelList::resetEnd, &m_context, [add] { add("resetEnd"); });
        QObject::connect(list, &ZelList::sizeChanged, &m_context, [add] { add("size"); });
        QObject::connect(list, &ZelList::objectAdded, &m_context,
                         [add](QObject *o) { add("added " + o->objectName()); });
        QObject::connect(list, &ZelList::objectRemoved, &m_context,
                         [add](QObject *o) { add("removed " + o->objectName()); });
    }
    // Hands over the entries and leaves the log empty, so the next comparison sees only signals
    // emitted since this call. Tests also call it just to drop the signals of a preparatory edit.
    QStringList take() { return std::exchange(entries, {}); }
    QStringList entries;

private:
    // Declared after the entries and so destroyed before them: the connections are cut while the
    // string list they append to still exists.
    QObject m_context; // ends the connections with the log
};

// Pass the list as parent when it does not own its members, so that the object is freed with it.
// Leave the parent out when an owning list should adopt the object or the test deletes it itself.
QObject *named(const QString &name, QObject *parent = nullptr)
{
    auto *object = new QObject(parent);
    object->setObjectName(name);
    return object;
}

// Shows a null entry as "-", which keeps it distinct from an object without a name, shown as an
// empty string.
QStringList names(const ZelList &list)
{
    QStringList result;
    for (QObject *object : list.objects())
        result.append(object ? object->objectName() : QStringLiteral("-"));
    return result;
}

// A list in a document-like setting: history, factory registry, tracked owner.
struct Fixture
{
    Fixture()
    {
        history.setFactoryRegistry(&registry);
        registry.registerDefaultFactory<ZelObject, ZelHistory *>(&history);
        list = new ZelList(nullptr, &history);
    }
    // Runs before the members are destroyed, so the list still finds its history and registry
    // while it empties itself.
    ~Fixture() { delete list; }

    // Makes a tracked object, one the history knows by id, and records its creation after the name
    // is set. It has no parent: an owning list adopts it, otherwise the test has to delete it.
    TestNode *node(const QString &name)
    {
        auto *node = new TestNode(nullptr, &history);
        node->setObjectName(name);
        node->recordObjectCreated();
        return node;
    }

    ZelHistory history;
    ObjectFactoryRegistry registry;
    ZelList *list;
};

} // namespace

// Qt Test runs each private slot as a test of its own, feeding a slot the rows of its "_data"
// partner where there is one. init() and cleanup() run around every row, so neither the clock nor
// the warning filter carries over.
class tst_ZelList : public QObject
{
    Q_OBJECT

private slots:
    // The pattern matches any text, so a test that expects silence needs no check of its own: a
    // stray warning fails it. The fixed time of 1000 makes record times repeatable.
    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        TimeBase::setTestClock([] { return 1000.0; });
    }
    void cleanup() { TimeBase::resetTestClock(); }

    void insertAndRemoveSignals();
    void setSignals();
    void moves_data();
    void moves();
    void moveNoOpsAreSilent();
    void invalidIndexes_data();
    void invalidIndexes();
    void replaceAllSameOrderDoesNothing();
    void replaceAllReordered();
    void queries();
    void elementRefs();
    void undoRedoOfEveryKind();
    void owningRemoveDeletesAndUndoRecreates();
    void nothingDeletedWhileScrolling();
    void plainMemberComesBackNull();
    void memberDestroyedElsewhere();
    void memberHeldTwiceThenDestroyed();
    void objectParentWatch();
    void destructionEmptiesTheList();
    void jsonOwning();
    void jsonOwningRefusesForeignTypes();
    void jsonReferencesResolveLater();
    void recordJsonAndDebug();
    void unknownListInRecords();
};

// Traces [] to [a] to [null, a], which is why a is then removed at index 1. Inserting null gives
// no "added" entry but still reports the size.
void tst_ZelList::insertAndRemoveSignals()
{
    Fixture f;
    f.list->setObjectOwnership(true);
    SignalLog log(f.list);
    QObject *a = named("a");
    f.list->append(a);
    f.list->insert(0, nullptr);
    QCOMPARE(log.take(),
             (QStringList { "insertBegin 0", "insertEnd", "added a", "size", "insertBegin 0",
                            "insertEnd", "size" }));
    QCOMPARE(a->parent(), f.list);
    QCOMPARE(f.list->size(), 2);
    QCOMPARE(f.list->property("length").toInt(), 2);

    // The pointer clears itself when a is deleted. No event loop runs before the check, so the
    // list must delete at once and not by deleteLater. The "removed a" entry shows that the signal
    // comes before the deletion, as the handler still reads the name.
    QPointer<QObject> alive(a);
    f.list->remove(1);
    QCOMPARE(log.take(), (QStringList { "removeBegin 1", "removeEnd", "removed a", "size" }));
    QVERIFY(!alive); // owned and released
    // Null counts as a searchable value here and matches the remaining entry. The absent object
    // below matches nothing, so neither a signal nor a warning may appear.
    f.list->removeOne(nullptr);
    QCOMPARE(log.take(), (QStringList { "removeBegin 0", "removeEnd", "size" }));
    f.list->removeOne(named("absent", f.list));
    QVERIFY(log.take().isEmpty());
}

// Replacing an entry keeps the length, so no "size" entry is expected. Setting the object that is
// already there must be silent.
void tst_ZelList::setSignals()
{
    Fixture f;
    f.list->setObjectOwnership(true);
    QObject *a = named("a");
    QObject *b = named("b");
    f.list->append(a);
    QPointer<QObject> aAlive(a);
    SignalLog log(f.list);
    f.list->set(0, b);
    QCOMPARE(log.take(), (QStringList { "replaced 0", "removed a", "added b" }));
    QVERIFY(!aAlive); // the owning list released it
    f.list->set(0, b);
    QVERIFY(log.take().isEmpty());
    // An object kept in another entry stays alive.
    f.list->append(b);
    log.take();
    // The list is [b, b] before this call. "removed b" is reported for the entry that goes,
    // although b itself is still held by entry 1 and must not be deleted.
    f.list->set(0, nullptr);
    QCOMPARE(log.take(), (QStringList { "replaced 0", "removed b" }));
    QCOMPARE(f.list->get(1), b);
}

// The target is a gap in the list as it was before the move, from 0 to the size. Moving 1 to 4 in
// a b c d e puts b in front of e, where it ends at index 3, so undo is announced as 3 to 1. Moving
// 4 to 1 puts e at index 1, and undo has to aim at gap 5, the end, not 4.
void tst_ZelList::moves_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("undoLog");
    QTest::newRow("first-to-end") << 0 << 5 << QStringList { "b", "c", "d", "e", "a" }
                                  << "moveBegin 4 0";
    QTest::newRow("4-to-1") << 4 << 1 << QStringList { "a", "e", "b", "c", "d" } << "moveBegin 1 5";
    QTest::newRow("1-to-4") << 1 << 4 << QStringList { "a", "c", "d", "b", "e" } << "moveBegin 3 1";
}

void tst_ZelList::moves()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, after);
    QFETCH(QString, undoLog);
    Fixture f;
    for (const char *name : { "a", "b", "c", "d", "e" })
        f.list->append(named(name, f.list));
    // Drops the five append records, so that the move is the only record and rewind() below cannot
    // reach into the setup.
    f.history.clear();
    SignalLog log(f.list);
    f.list->move(from, to);
    QCOMPARE(names(*f.list), after);
    QCOMPARE(log.take(),
             (QStringList { QStringLiteral("moveBegin %1 %2").arg(from).arg(to), "moveEnd" }));
    auto *rec = dynamic_cast<ZelListMove *>(f.history.records().constLast());
    QVERIFY(rec);
    QCOMPARE(rec->from, from);
    QCOMPARE(rec->to, to);

    // An announced message is also a required one: the test fails if it does not arrive. This
    // proves that the undo went through the record's revert, and the redo below through its apply.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^zel::ZelListMove::revert"));
    f.history.rewind();
    QCOMPARE(names(*f.list), (QStringList { "a", "b", "c", "d", "e" }));
    QCOMPARE(log.take(), (QStringList { undoLog, "moveEnd" }));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^zel::ZelListMove::apply"));
    f.history.forward();
    QCOMPARE(names(*f.list), after);
    // Undo and redo replay the existing record; neither may add one.
    QCOMPARE(f.history.records().size(), 1);
}

// A target equal to the source or one past it leaves the element in place, since both gaps touch
// it. The pairs 7, 7 and -3, -2 fit that rule too, so they must pass without a range warning even
// though the indexes lie outside the list.
void tst_ZelList::moveNoOpsAreSilent()
{
    Fixture f;
    f.list->append(named("a", f.list));
    f.history.clear();
    SignalLog log(f.list);
    f.list->move(0, 0);
    f.list->move(0, 1);
    f.list->move(7, 7);
    f.list->move(-3, -2);
    QVERIFY(log.take().isEmpty());
    QVERIFY(f.history.records().isEmpty());
}

// The rows apply to a list of two members. Removing and setting already fail at index 2, while the
// insert row uses 3 because 2 is the append position.
void tst_ZelList::invalidIndexes_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("warning");
    QTest::newRow("insert-past-end") << "insert" << 3 << "zel::ZelList::insert Invalid index 3";
    QTest::newRow("insert-negative") << "insert" << -1 << "zel::ZelList::insert Invalid index -1";
    QTest::newRow("remove-at-size")
        << "remove" << 2 << "zel::ZelList::remove Index out of bounds 2";
    QTest::newRow("remove-negative")
        << "remove" << -1 << "zel::ZelList::remove Index out of bounds -1";
    QTest::newRow("set-at-size") << "set" << 2 << "zel::ZelList::set Invalid index 2";
    QTest::newRow("move-from") << "moveFrom" << 5
                               << "zel::ZelList::move Invalid 'from' index: 5 -> 0 Len 2";
    QTest::newRow("move-to") << "moveTo" << 5
                             << "zel::ZelList::move Invalid 'to' index: 0 -> 5 Len 2";
    QTest::newRow("move-to-negative")
        << "moveTo" << -2 << "zel::ZelList::move Invalid 'to' index: 0 -> -2 Len 2";
}

void tst_ZelList::invalidIndexes()
{
    QFETCH(QString, operation);
    QFETCH(int, index);
    QFETCH(QString, warning);
    Fixture f;
    f.list->append(named("a", f.list));
    f.list->append(named("b", f.list));
    f.history.clear();
    SignalLog log(f.list);
    QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
    // A child of the list, so it is freed with the fixture although the refused insert or set
    // never takes it in.
    QObject *c = named("c", f.list);
    if (operation == QLatin1String("insert"))
        f.list->insert(index, c);
    else if (operation == QLatin1String("remove"))
        f.list->remove(index);
    else if (operation == QLatin1String("set"))
        f.list->set(index, c);
    else if (operation == QLatin1String("moveFrom"))
        f.list->move(index, 0);
    else
        f.list->move(0, index);
    QVERIFY(log.take().isEmpty());
    QVERIFY(f.history.records().isEmpty());
    QCOMPARE(names(*f.list), (QStringList { "a", "b" }));
    // Every index in the rows is also outside 0 to 1, so get() must answer null, and do so without
    // a second warning.
    QCOMPARE(f.list->get(index), nullptr);
}

// Equal content in equal order must leave no trace, neither a reset for views nor an undo step.
// The second call passes the list its own members.
void tst_ZelList::replaceAllSameOrderDoesNothing()
{
    Fixture f;
    QObject *a = named("a", f.list);
    QObject *b = named("b", f.list);
    f.list->replaceAll({ a, b });
    f.history.clear();
    SignalLog log(f.list);
    f.list->replaceAll({ a, b });
    f.list->replaceAll(f.list->objects());
    QVERIFY(log.take().isEmpty());
    QVERIFY(f.history.records().isEmpty());
}

// A mere reordering is reported as a full exchange: every old entry is removed, every new one
// added, and the size is reported though it stays 2. The owning list must compare old and new
// content before deleting, or a and b would be lost here.
void tst_ZelList::replaceAllReordered()
{
    Fixture f;
    f.list->setObjectOwnership(true);
    QPointer<QObject> a = named("a");
    QPointer<QObject> b = named("b");
    f.list->replaceAll({ a, b });
    f.history.clear();
    SignalLog log(f.list);
    f.list->replaceAll({ b, a });
    QCOMPARE(log.take(),
             (QStringList { "resetBegin", "resetEnd", "size", "removed a", "removed b", "added b",
                            "added a" }));
    QVERIFY(a && b);
    QCOMPARE(f.history.records().size(), 1);
    QVERIFY(dynamic_cast<ZelListSetAll *>(f.history.records().constFirst()));

    f.history.rewind();
    QCOMPARE(names(*f.list), (QStringList { "a", "b" }));
    // Now neither object is in the new content, so the owning list deletes both.
    f.list->clear();
    QVERIFY(!a && !b);
    QCOMPARE(f.list->size(), 0);
}

void tst_ZelList::queries()
{
    Fixture f;
    QObject *a = named("a", f.list);
    QObject *b = named("b", f.list);
    // Holds a twice, so that indexOf() has to pick the first match and get(2) the second entry.
    f.list->replaceAll({ a, b, a });
    QCOMPARE(f.list->indexOf(a), 0);
    QCOMPARE(f.list->indexOf(b), 1);
    QCOMPARE(f.list->indexOf(f.list), -1);
    QVERIFY(f.list->contains(b));
    QVERIFY(!f.list->contains(nullptr));
    QCOMPARE(f.list->get(2), a);
    QCOMPARE(f.list->get(-1), nullptr);
    QCOMPARE(f.list->get(3), nullptr);
    // Repeated calls must return the same model, which is a child of the list and so shares its
    // lifetime.
    QCOMPARE(f.list->model(), f.list->model());
    QCOMPARE(f.list->model()->parent(), f.list);
    QCOMPARE(f.list->property("model").value<ZelListModel *>(), f.list->model());
    QCOMPARE(f.list->objectParent(), f.list);
    QVERIFY(!f.list->objectOwnership());

    // Each setter is called twice with the same value, and only the real change may be signalled.
    QSignalSpy ownership(f.list, &ZelList::objectOwnershipChanged);
    QSignalSpy hint(f.list, &ZelList::typeHintChanged);
    f.list->setObjectOwnership(true);
    f.list->setObjectOwnership(true);
    f.list->setTypeHint("X");
    f.list->setTypeHint("X");
    QCOMPARE(ownership.count(), 1);
    QCOMPARE(hint.count(), 1);
}

// An object tracked by the given history is kept by id alone, and resolve() looks it up there, so
// the reference still works after the object was deleted and recreated. Anything else gets id 0
// and a weak pointer. An object of another history counts as foreign, since its id means nothing
// in this one.
void tst_ZelList::elementRefs()
{
    Fixture f;
    ZelHistory otherHistory;
    TestNode tracked(nullptr, &f.history);
    TestNode foreign(nullptr, &otherHistory);
    QObject plain;
    const ZelList::ElementRef byId = ZelList::ElementRef::of(&tracked, &f.history);
    QCOMPARE(byId.id, tracked.objectId());
    QCOMPARE(byId.object.data(), nullptr);
    QCOMPARE(byId.resolve(&f.history), &tracked);
    const ZelList::ElementRef weakForeign = ZelList::ElementRef::of(&foreign, &f.history);
    QCOMPARE(weakForeign.id, 0);
    QCOMPARE(weakForeign.object.data(), &foreign);
    const ZelList::ElementRef weakPlain = ZelList::ElementRef::of(&plain, &f.history);
    QCOMPARE(weakPlain.resolve(&f.history), &plain);
    const ZelList::ElementRef none = ZelList::ElementRef::of(nullptr, &f.history);
    QCOMPARE(none.id, 0);
    QCOMPARE(none.resolve(&f.history), nullptr);
}

void tst_ZelList::undoRedoOfEveryKind()
{
    // Every structural edit, then all of it undone and redone step by step; the list must show
    // the same content at every step on the way back and forth.
    Fixture f;
    // These objects are untracked, so the records hold weak pointers to them. The list does not
    // own them, so they outlive every removal and can come back on undo.
    QObject *a = named("a", f.list);
    QObject *b = named("b", f.list);
    QObject *c = named("c", f.list);
    QList<QStringList> states { names(*f.list) };
    auto step = [&](auto edit) {
        edit();
        states.append(names(*f.list));
        // Moves the clock after every edit, so that each one forms its own cluster and
        // rewindCluster() undoes exactly one. The captured value is fixed until the next step
        // replaces the clock.
        TimeBase::setTestClock([t = 1000.0 + states.size()] { return t; });
    };
    // The contents run: empty, a, ab, acb, bcb, cbb, cb, ca and null, empty. That makes nine
    // states and eight records.
    step([&] { f.list->append(a); });
    step([&] { f.list->append(b); });
    step([&] { f.list->insert(1, c); });
    step([&] { f.list->set(0, b); });
    step([&] { f.list->move(0, 3); });
    step([&] { f.list->remove(1); });
    step([&] { f.list->replaceAll({ c, a, nullptr }); });
    step([&] { f.list->clear(); });
    QCOMPARE(f.history.records().size(), states.size() - 1);

    // The single move is reverted once and applied once, and each announcement covers one message,
    // hence two of them.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^zel::ZelListMove::"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^zel::ZelListMove::"));
    for (qsizetype i = states.size() - 1; i > 0; --i) {
        f.history.rewindCluster();
        QCOMPARE(names(*f.list), states.at(i - 1));
    }
    for (qsizetype i = 1; i < states.size(); ++i) {
        f.history.forwardCluster();
        QCOMPARE(names(*f.list), states.at(i));
    }
}

void tst_ZelList::owningRemoveDeletesAndUndoRecreates()
{
    Fixture f;
    f.list->setObjectOwnership(true);
    TestNode *first = f.node("first");
    TestNode *second = f.node("second");
    f.list->append(first);
    f.list->append(second);
    second->setCount(7);
    // Kept because the removal deletes the object and leaves the pointer dangling; from then on
    // only the id identifies it.
    const int id = second->objectId();
    // Sets the removal apart from the creation, the appends and the count change, all made at
    // 1000, so that undoing the cluster brings back only the member.
    TimeBase::setTestClock([] { return 1001.0; });
    {
        // Joins the removal and the deletion it causes in one cluster, so that a single undo both
        // recreates the object and puts it back into its entry.
        ZelHistory::ClusterGuard guard(&f.history);
        f.list->remove(1);
    }
    QCOMPARE(f.history.lookup(id), nullptr);
    f.history.rewindCluster();
    auto *back = qobject_cast<TestNode *>(f.list->get(1));
    QVERIFY(back);
    QCOMPARE(back->objectId(), id);
    QCOMPARE(back->count(), 7);
    QCOMPARE(back->parent(), f.list);
    f.history.forwardCluster();
    QCOMPARE(f.list->size(), 1);
    QCOMPARE(f.history.lookup(id), nullptr);
}

// An untracked object cannot be rebuilt from records. Had undo deleted it, the weak pointer in the
// record would be null and redo would insert an empty entry.
void tst_ZelList::nothingDeletedWhileScrolling()
{
    Fixture f;
    f.list->setObjectOwnership(true);
    QPointer<QObject> plain = named("plain");
    f.list->append(plain);
    f.history.rewind(); // the insertion is undone: the list lets go without deleting
    QCOMPARE(f.list->size(), 0);
    QVERIFY(plain);
    QCOMPARE(plain->parent(), f.list);
    f.history.forward();
    QCOMPARE(f.list->get(0), plain.data());
}

// The counterpart with a real removal: the object is gone for good, yet undo must restore the
// entry as null, so that the indexes in older records still fit.
void tst_ZelList::plainMemberComesBackNull()
{
    Fixture f;
    f.list->setObjectOwnership(true);
    QPointer<QObject> plain = named("plain");
    f.list->append(plain);
    TimeBase::setTestClock([] { return 1001.0; });
    f.list->remove(0);
    QVERIFY(!plain);
    f.history.rewindCluster();
    QCOMPARE(f.list->size(), 1);
    QCOMPARE(f.list->get(0), nullptr);
}

void tst_ZelList::memberDestroyedElsewhere()
{
    Fixture f;
    TestNode *tracked = f.node("tracked");
    QObject *plain = named("plain");
    f.list->replaceAll({ tracked, plain });
    f.history.clear();
    SignalLog log(f.list);
    // The list does not own its members but must still notice that one dies. By the time the
    // record is examined its weak pointer is null, and an untracked object has no id to fall back
    // on.
    delete plain;
    QCOMPARE(log.take(), (QStringList { "removeBegin 1", "removeEnd", "removed plain", "size" }));
    auto *rec = dynamic_cast<ZelListRemove *>(f.history.records().constLast());
    QVERIFY(rec);
    QCOMPARE(rec->element.id, 0);
    QCOMPARE(rec->element.object.data(), nullptr);

    const int id = tracked->objectId();
    delete tracked;
    QCOMPARE(f.list->size(), 0);
    // Record 0 is the removal of the plain object. For the tracked one, the removal must come
    // before the destruction and share its cluster: undo runs backwards, so the object is
    // recreated first and can then be found by id for its entry.
    auto *remove = dynamic_cast<ZelListRemove *>(f.history.records().at(1));
    QVERIFY(remove);
    QCOMPARE(remove->element.id, id);
    QVERIFY(dynamic_cast<ZelObjectDestroyed *>(f.history.records().at(2)));
    QCOMPARE(f.history.records().at(2)->cluster, remove->cluster);
}

// Entries are dropped one at a time, each with its full set of signals. The second removal reports
// index 1, not 2, because the first one has already shifted the rest.
void tst_ZelList::memberHeldTwiceThenDestroyed()
{
    Fixture f;
    TestNode *node = f.node("twice");
    QObject *other = named("other", f.list);
    f.list->replaceAll({ node, other, node });
    SignalLog log(f.list);
    const int id = node->objectId();
    delete node;
    QCOMPARE(log.take(),
             (QStringList { "removeBegin 0", "removeEnd", "removed twice", "size", "removeBegin 1",
                            "removeEnd", "removed twice", "size" }));
    QCOMPARE(names(*f.list), (QStringList { "other" }));

    // One undo step brings the object back into both entries.
    f.history.rewindCluster();
    QCOMPARE(f.list->size(), 3);
    QCOMPARE(f.list->get(0), f.history.lookup(id));
    QCOMPARE(f.list->get(2), f.history.lookup(id));
    QVERIFY(f.list->get(0));
    // The recreated object lives at a new address, so it is reached by id. Deleting it must empty
    // both entries again, which shows that the list watches it like the first one.
    delete f.history.lookup(id);
    QCOMPARE(names(*f.list), (QStringList { "other" }));
}

void tst_ZelList::objectParentWatch()
{
    Fixture f;
    f.list->setObjectOwnership(true);
    auto *holder = new QObject;
    QSignalSpy changed(f.list, &ZelList::objectParentChanged);
    f.list->setObjectParent(holder);
    f.list->setObjectParent(holder);
    QCOMPARE(changed.count(), 1);
    QObject *a = named("a");
    f.list->append(a);
    QCOMPARE(a->parent(), holder);
    // Takes a out of the holder, which would otherwise delete it as a child. Only the loss of the
    // holder itself is then under test.
    a->setParent(nullptr);
    delete holder;
    QCOMPARE(changed.count(), 2);
    QCOMPARE(f.list->objectParent(), nullptr);
    // With no object parent left, an owning list clears the parent of what it takes in, so b stops
    // being a child of the list. The list still deletes a and b when it is destroyed.
    QObject *b = named("b", f.list);
    f.list->append(b);
    QCOMPARE(b->parent(), nullptr);
    f.list->setObjectParent(f.list);
    QCOMPARE(changed.count(), 3);
}

// Uses no Fixture, as its destructor would delete the list a second time. The signal is expected
// three times, once per entry, while a is held twice but must be deleted only once. The history is
// declared first and outlives the list, so the record of the emptying can still be checked.
void tst_ZelList::destructionEmptiesTheList()
{
    ZelHistory history;
    auto *list = new ZelList(nullptr, &history);
    list->setObjectOwnership(true);
    QPointer<QObject> a = named("a");
    QPointer<QObject> b = named("b");
    list->replaceAll({ a, b, a });
    history.clear();
    QSignalSpy removed(list, &ZelList::objectRemoved);
    delete list;
    QCOMPARE(removed.count(), 3);
    QVERIFY(!a && !b);
    QVERIFY(dynamic_cast<ZelListSetAll *>(history.records().constFirst()));
}

void tst_ZelList::jsonOwning()
{
    TestDocument document;
    TestNode *a = document.addNode(0);
    a->setCount(3);
    a->setLabel(QStringLiteral("pump"));
    document.addNode(1)->setColor(QColor(Qt::red));
    JsonContext context(document.registry());
    const QJsonArray array = document.nodes()->toJson(&context).toArray();
    QCOMPARE(array.size(), 2);
    QCOMPARE(array.at(0).toObject().value("@type").toString(), QStringLiteral("TestNode"));
    QCOMPARE(array.at(0).toObject().value("label").toString(), QStringLiteral("pump"));

    // Reading builds new members through the type hint and the document's factory; they
    // record their creation, and the former members leave.
    QJsonArray data = array;
    // Strips the type from the second element only, so that this one can be built through nothing
    // but the list's type hint. Its red colour, checked below, identifies it after loading.
    QJsonObject withoutType = data.at(1).toObject();
    withoutType.remove("@type");
    data.replace(1, withoutType);
    data.append(QJsonValue::Null);
    data.append(QJsonObject { { "@type", "NoSuchType" } });
    // An unknown "@type" falls back to the hint; null elements are left out.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Missing type for.*NoSuchType"));
    QPointer<TestNode> old = a;
    document.nodes()->fromJson(data, &context);
    QVERIFY(!old);
    // Four elements were read and the null one was dropped, which leaves three.
    QCOMPARE(document.nodes()->size(), 3);
    auto *second = qobject_cast<TestNode *>(document.nodes()->get(1));
    QVERIFY(second);
    QCOMPARE(second->color(), QColor(Qt::red));
    QVERIFY(second->objectCreationIsRecorded());
    QCOMPARE(second->parent(), document.nodes());
    QCOMPARE(second->objectHistory(), document.history());
}

// An owning list with an element type and no type hint (the tiles of a dashboard): a class
// outside the type is refused before it is constructed, and the other members load.
void tst_ZelList::jsonOwningRefusesForeignTypes()
{
    TestDocument document;
    ZelList *nodes = document.nodes();
    nodes->setTypeHint(QString());
    nodes->setElementType(&TestNode::staticMetaObject);
    QCOMPARE(nodes->elementType(), &TestNode::staticMetaObject);
    JsonContext context(document.registry());
    // Only the middle element fits the element type. A refused element leaves no null entry, so
    // the kept node ends up at index 0.
    const QJsonArray data { QJsonObject { { "@type", "TestDocument" } },
                            QJsonObject { { "@type", "TestNode" }, { "label", "kept" } },
                            QJsonObject { { "@type", "zel::ZelList" } } };
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Refused type.*TestDocument.*TestNode"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Refused type.*zel::ZelList.*TestNode"));
    nodes->fromJson(data, &context);
    QCOMPARE(nodes->size(), 1);
    auto *node = qobject_cast<TestNode *>(nodes->get(0));
    QVERIFY(node);
    QCOMPARE(node->label(), QStringLiteral("kept"));
    // Nothing but the document's own objects and the one node joined its history.
    QCOMPARE(document.history()->nodes().size(), 3);
}

// A list that does not own its members stores ids in JSON instead of whole objects. An id that is
// not registered yet leaves a null entry, which is filled in place once the context learns of the
// object.
void tst_ZelList::jsonReferencesResolveLater()
{
    Fixture f;
    JsonContext context(&f.registry);
    QObject *known = named("known", f.list);
    context.registerObjectId(known, 5);
    SignalLog log(f.list);
    f.list->fromJson(QJsonArray { 5, 9, QJsonValue::Null }, &context);
    QCOMPARE(names(*f.list), (QStringList { "known", "-", "-" }));
    // The outer reset spans the whole read. Inside it the list is first filled with three nulls,
    // which gives the inner reset, and then id 5, already registered, replaces entry 0 before the
    // outer reset ends.
    QCOMPARE(log.take(),
             (QStringList { "resetBegin", "resetBegin", "resetEnd", "size", "replaced 0",
                            "added known", "resetEnd" }));
    QObject *later = named("later", f.list);
    context.registerObjectId(later, 9);
    QCOMPARE(names(*f.list), (QStringList { "known", "later", "-" }));
    QCOMPARE(log.take(), (QStringList { "replaced 1", "added later" }));
    QCOMPARE(f.list->toJson(&context), QJsonValue(QJsonArray { 5, 9, QJsonValue::Null }));

    // A reference that resolves after the list is gone changes nothing.
    auto *gone = new ZelList(nullptr, nullptr);
    gone->fromJson(QJsonArray { 11 }, &context);
    delete gone;
    context.registerObjectId(named("late", f.list), 11);
}

void tst_ZelList::recordJsonAndDebug()
{
    // The arguments are the list's id 3, index 2 and the element. The JSON form leaves the element
    // out, so a record read back from it knows the place but not the member.
    ZelListInsert insert(3, 2, ZelList::ElementRef { 7, nullptr });
    insert.cluster = 1;
    QCOMPARE(insert.toJson(),
             (QJsonObject { { "@type", "zel::ZelListInsert" },
                            { "object", 3 },
                            { "cluster", 1 },
                            { "index", 2 } }));
    ZelListRemove remove;
    // An index that is not a number must read as 0.
    remove.fromJson(QJsonObject { { "object", 3 }, { "index", "x" } });
    QCOMPARE(remove.index, 0);
    ZelListMove move(3, 1, 4);
    QCOMPARE(move.toJson().value("to").toInt(), 4);
    ZelListSet set(3, {}, {}, 6);
    QCOMPARE(set.toJson().value("index").toInt(), 6);
    ZelListSetAll setAll(3, { {} }, {});
    // QJsonObject returns its keys sorted, so the order here is fixed. Neither the old nor the new
    // content is written.
    QCOMPARE(setAll.toJson().keys(), (QStringList { "@type", "cluster", "object" }));

    QString text;
    // The temporary QDebug writes its text to the string at the latest when it is destroyed at the
    // end of this statement, so the string is complete on the next one.
    QDebug(&text) << insert << move << set << setAll;
    QCOMPARE(
        text.simplified(),
        QStringLiteral("c: 1 n: 3 zel::ZelListInsert [2] Ref(7,QObject(0x0)) "
                       "c: 0 n: 3 zel::ZelListMove 1 4 "
                       "c: 0 n: 3 zel::ZelListSet [6] Ref(0,QObject(0x0)) -> Ref(0,QObject(0x0)) "
                       "c: 0 n: 3 zel::ZelListSetAll QList(Ref(0,QObject(0x0))) -> QList()"));
}

// No object has id 9, so neither record can find its list. Undoing the set must give exactly one
// warning, undoing the insertion none, and the position must still go back to 0, so that a missing
// list does not block the history.
void tst_ZelList::unknownListInRecords()
{
    ZelHistory history;
    history.record(new ZelListInsert(9, 0, {}));
    history.record(new ZelListSet(9, {}, {}, 0));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^zel::ZelListSet::set c: 0 n: 9 .* ObjId 9 "
                                            "Error: Unknown object or object is NULL$"));
    history.rewind();
    history.rewind(); // an insertion into a missing list does nothing
    QCOMPARE(history.position(), 0);
}

// The test class is declared in a source file, so its moc output has to be included below, after
// the class definition.
QTEST_MAIN(tst_ZelList)

#include "tst_zellist.moc"

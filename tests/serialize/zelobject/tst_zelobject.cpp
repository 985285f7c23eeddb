/*
 * Checks how a ZelObject gets its id from a ZelHistory, which of its changes are recorded there,
 * and how undo and redo replay them. The tests attach TestNode objects or the small helper classes
 * below to a local history, change or delete them, and then inspect the record list, the id table
 * and the object's values. Records made at the same clock time can share a cluster, the unit that
 * rewindCluster() takes back, so init() holds the clock still. Each history is declared before the
 * objects that use it and so outlives the ones on the stack.
 */
#include "../zeltestobjects.h"

#include "zel/serialize/timebase.h"
#include "zel/serialize/zelrecords.h"

#include <QJSEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace zel;

namespace {

// A tracked object whose constructor creates a tracked child, like a page creating its lists.
class TestContainer : public ZelObject
{
    Q_OBJECT

public:
    // The base class is constructed first, so the container has its id before the child asks for
    // one and the child gets the next: 7, then 8.
    Q_INVOKABLE TestContainer(QObject *parent, zel::ZelHistory *history)
        : ZelObject(parent, history)
        , child(new TestNode(this, history))
    {
    }
    TestNode *child;
};

// Changing count also changes label: a follow-up that must not be recorded again while the
// history replays the count change.
class CoupledNode : public TestNode
{
    Q_OBJECT

public:
    Q_INVOKABLE CoupledNode(QObject *parent, zel::ZelHistory *history)
        : TestNode(parent, history)
    {
        // The label is set from inside setCount(), while its signal is being emitted, so one call
        // yields two nested property changes.
        connect(this, &TestNode::countChanged, this,
                [this] { setLabel(QString::number(count())); });
    }
};

// Records into the history of the dying object, as a list does when a member goes.
class DestroyWatcher : public QObject
{
    Q_OBJECT

public:
    DestroyWatcher(ZelObject *watched, TestNode *other)
        : m_other(other)
    {
        // The slot runs while the watched object is being destroyed, and its change lands in the
        // history ahead of the destruction record. The other node is not owned and must still be
        // alive then.
        connect(watched, &ZelObject::zelObjectDestroyed, this, [this] { m_other->setCount(99); });
    }

private:
    TestNode *m_other;
};

// Counts by dynamic type, so records of a class derived from T count too.
template<typename T> int countRecords(const ZelHistory &history)
{
    int n = 0;
    for (const ZelHistory::Record *rec : history.records()) {
        if (dynamic_cast<const T *>(rec))
            ++n;
    }
    return n;
}

} // namespace

class tst_ZelObject : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Applies to one test function only and is therefore repeated here. Tests that expect a
        // warning announce it with ignoreMessage() first.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        TimeBase::setTestClock([] { return 1000.0; });
    }
    void cleanup() { TimeBase::resetTestClock(); }

    void untrackedObjectRecordsNothing();
    void idsComeFromTheHistory();
    void reusedIdsWhileScrolling();
    void detachingLeavesTheTable();
    void setterWithEqualValueDoesNothing();
    void setterRecordsBeforeStoring();
    void changesWhileScrollingAreNotRecorded();
    void recordingSwitchOff();
    void completeOnceRunsOnce();
    void creationWithMissingParentWarns();
    void destructionWithMissingParentWarns();
    void destructionWithoutCreationRecordsNothing();
    void destructionFormsOneCluster();
    void jsonContextMarksCreation();
    void debugText();
    void cppOwnership();
};

void tst_ZelObject::untrackedObjectRecordsNothing()
{
    // Without a history the id stays 0, while setters still store and notify.
    TestNode node(nullptr, nullptr);
    QCOMPARE(node.objectId(), 0);
    QCOMPARE(node.objectHistory(), nullptr);
    QVERIFY(!node.recordingHistory());
    QVERIFY(!node.historyIsScrolling());
    QSignalSpy spy(&node, &TestNode::countChanged);
    node.setCount(3);
    QCOMPARE(node.count(), 3);
    QCOMPARE(spy.count(), 1);
    // Creation is marked, and the class remembered, even though there is no history to write to.
    node.recordObjectCreated();
    QVERIFY(node.objectCreationIsRecorded());
    QCOMPARE(node.createdAs(), &TestNode::staticMetaObject);
}

void tst_ZelObject::idsComeFromTheHistory()
{
    ZelHistory history;
    QSignalSpy nodesChanged(&history, &ZelHistory::nodesChanged);
    TestNode first(nullptr, &history);
    // Both objects are on the stack although first is the QObject parent. This works because
    // second is destroyed first and leaves its parent, which then has no child left to delete.
    TestNode second(&first, &history);
    QCOMPARE(first.objectId(), 1);
    QCOMPARE(second.objectId(), 2);
    QCOMPARE(second.parentId(), 1);
    // 0 stands for no tracked parent; real ids start at 1.
    QCOMPARE(first.parentId(), 0);
    QCOMPARE(nodesChanged.count(), 2);
    QCOMPARE(history.lookup(2), &second);
    QCOMPARE(history.nodes(), (QList<ZelObject *> { &first, &second }));
    QCOMPARE(first.property("objectId").toInt(), 1);
    QCOMPARE(first.property("objectHistory").value<ZelHistory *>(), &history);

    // A later attachment takes the next id.
    TestNode late(nullptr, nullptr);
    late.setObjectHistory(&history);
    QCOMPARE(late.objectId(), 3);
    QCOMPARE(history.lookup(3), &late);
}

void tst_ZelObject::reusedIdsWhileScrolling()
{
    ZelHistory history;
    TestNode a(nullptr, &history);
    TestNode b(nullptr, &history);
    // Undoing a destruction re-creates the object under id 7; the container's own child takes
    // the id after it, and the counter for ordinary objects is not touched.
    history.record(new ZelObjectDestroyed(7, &TestContainer::staticMetaObject, 0));
    history.rewind();
    auto *container = qobject_cast<TestContainer *>(history.lookup(7));
    QVERIFY(container);
    QCOMPARE(container->objectId(), 7);
    QCOMPARE(container->child->objectId(), 8);
    QCOMPARE(container->child->parentId(), 7);
    // The re-created object counts as created. That mark matters later, because an object without
    // it leaves no record when it is destroyed.
    QVERIFY(container->objectCreationIsRecorded());
    // a and b took 1 and 2, so 3 is still next in spite of the ids 7 and 8 in use.
    QCOMPARE(history.nextObjectId(), 3);
    // The child goes with its parent, which frees both ids in the table.
    delete container;
    QCOMPARE(history.lookup(7), nullptr);
    QCOMPARE(history.lookup(8), nullptr);
}

void tst_ZelObject::detachingLeavesTheTable()
{
    ZelHistory history;
    TestNode node(nullptr, &history);
    QSignalSpy nodesChanged(&history, &ZelHistory::nodesChanged);
    // Detaching removes the id from the table with one notification, and later changes find no
    // history to record into.
    node.setObjectHistory(nullptr);
    QCOMPARE(node.objectHistory(), nullptr);
    QCOMPARE(history.lookup(1), nullptr);
    QCOMPARE(nodesChanged.count(), 1);
    node.setCount(5);
    QVERIFY(history.records().isEmpty());
}

void tst_ZelObject::setterWithEqualValueDoesNothing()
{
    ZelHistory history;
    TestNode node(nullptr, &history);
    node.setCount(4);
    const int records = int(history.records().size());
    QSignalSpy spy(&node, &TestNode::countChanged);
    node.setCount(4);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(history.records().size(), records);
}

void tst_ZelObject::setterRecordsBeforeStoring()
{
    ZelHistory history;
    TestNode node(nullptr, &history);
    node.setCount(4);
    node.setLabel(QStringLiteral("pump"));
    node.setColor(QColor(Qt::red));
    // One record per setter, in call order. The clock has not moved, so all three share a cluster
    // and the single rewindCluster() below takes them back together.
    QCOMPARE(history.records().size(), 3);

    // The record class is a template on the property's type, so the cast checks the type as well
    // as the kind of record.
    auto *count = dynamic_cast<ZelObjectChange<int> *>(history.records().at(0));
    QVERIFY(count);
    QCOMPARE(count->objectId, node.objectId());
    QCOMPARE(count->propIndex, TestNode::staticMetaObject.indexOfProperty("count"));
    // The record carries both ends of the change, 0 to 4, so undo and redo need nothing from the
    // object's current state.
    QCOMPARE(count->oldValue, 0);
    QCOMPARE(count->newValue, 4);
    QVERIFY(count->mergeable);
    auto *label = dynamic_cast<ZelObjectChange<QString> *>(history.records().at(1));
    QVERIFY(label);
    QCOMPARE(label->newValue, QStringLiteral("pump"));
    auto *color = dynamic_cast<ZelObjectChange<QColor> *>(history.records().at(2));
    QVERIFY(color);
    QCOMPARE(color->oldValue, QColor(Qt::black));
    QCOMPARE(color->newValue, QColor(Qt::red));

    history.rewindCluster();
    QCOMPARE(node.count(), 0);
    QCOMPARE(node.label(), QString());
    QCOMPARE(node.color(), QColor(Qt::black));
    // Undone records stay in the list, where forwardCluster() finds them again.
    QCOMPARE(history.records().size(), 3);
    history.forwardCluster();
    QCOMPARE(node.count(), 4);
    QCOMPARE(node.label(), QStringLiteral("pump"));
    QCOMPARE(node.color(), QColor(Qt::red));
}

void tst_ZelObject::changesWhileScrollingAreNotRecorded()
{
    ZelHistory history;
    CoupledNode node(nullptr, &history);
    node.setCount(2); // records count, then label through the follow-up
    QCOMPARE(history.records().size(), 2);
    QCOMPARE(node.label(), QStringLiteral("2"));

    history.rewind(); // label back to ""
    history.rewind(); // count back to 0, whose follow-up sets label "0" unrecorded
    QCOMPARE(node.count(), 0);
    QCOMPARE(node.label(), QStringLiteral("0"));
    // Had the follow-up been recorded during the replay, the list would not still hold just the
    // two original records at position 0.
    QCOMPARE(history.records().size(), 2);
    QCOMPARE(history.position(), 0);
}

void tst_ZelObject::recordingSwitchOff()
{
    ZelHistory history;
    {
        // The inner scope ends the node's life before the final checks, so they cover its
        // destructor too: it writes no record although creation was marked.
        TestNode node(nullptr, &history);
        node.setRecordingEnabled(false);
        QVERIFY(!node.recordingHistory());
        // Sets the creation mark only; the switch keeps the record itself out of the history.
        node.recordObjectCreated();
        QVERIFY(node.objectCreationIsRecorded());
        node.setCount(7);
        QCOMPARE(node.count(), 7);
    }
    QVERIFY(history.records().isEmpty());
    QVERIFY(history.nodes().isEmpty());
}

void tst_ZelObject::completeOnceRunsOnce()
{
    TestNode node(nullptr, nullptr);
    node.completeOnce();
    // The second call must have no effect, so the counter stays at 1.
    node.completeOnce();
    QCOMPARE(node.completedRuns, 1);
}

void tst_ZelObject::creationWithMissingParentWarns()
{
    ZelHistory history;
    TestNode parent(nullptr, &history);
    TestNode child(&parent, &history);
    parent.setObjectHistory(nullptr); // the parent's id 1 leaves the table
    // ignoreMessage() also fails the test if the text never arrives, so this proves the warning as
    // well as silencing it.
    QTest::ignoreMessage(QtWarningMsg,
                         "zel::ZelObject::recordObjectCreated TestNode(2) ObjId 2 ParId 1 Error: "
                         "parent Id does not exist!");
    child.recordObjectCreated();
    // The missing parent is reported but does not stop the creation from being recorded.
    QCOMPARE(countRecords<ZelObjectCreated>(history), 1);
    // Without a history the child's destructor has no parent id to look up, so it does not warn a
    // second time and fail the test.
    child.setObjectHistory(nullptr);
}

void tst_ZelObject::destructionWithMissingParentWarns()
{
    ZelHistory history;
    auto *parent = new TestNode(nullptr, &history);
    auto *child = new TestNode(parent, &history);
    // Makes the child's destruction worth recording. The parent's creation is not recorded, so the
    // single destruction record counted at the end is the child's.
    child->recordObjectCreated();
    // The tracked parent goes first, without taking the child along.
    child->setParent(nullptr);
    delete parent;
    // The text names zel::ZelObject rather than TestNode because the derived part is already gone
    // when the base destructor runs. The parent id is still 1 after setParent(nullptr), so it was
    // kept from before.
    QTest::ignoreMessage(QtWarningMsg,
                         "zel::ZelObject::~ZelObject zel::ZelObject(2) ObjId 2 ParId 1 Error: "
                         "parent Id does not exist! Was the parent destroyed before its children?");
    delete child;
    QCOMPARE(countRecords<ZelObjectDestroyed>(history), 1);
}

void tst_ZelObject::destructionWithoutCreationRecordsNothing()
{
    ZelHistory history;
    auto *node = new TestNode(nullptr, &history);
    QSignalSpy nodesChanged(&history, &ZelHistory::nodesChanged);
    // Listeners and the id table are still informed; just the history record is left out.
    QSignalSpy destroyed(node, &ZelObject::zelObjectDestroyed);
    delete node;
    QCOMPARE(destroyed.count(), 1);
    QCOMPARE(nodesChanged.count(), 1);
    QVERIFY(history.records().isEmpty());
    QCOMPARE(history.lookup(1), nullptr);
}

void tst_ZelObject::destructionFormsOneCluster()
{
    ZelHistory history;
    TestNode other(nullptr, &history);
    other.setLabel(QStringLiteral("before"));
    auto *node = new TestNode(nullptr, &history);
    // Joins the cluster of the label change, as both happen at the same clock time.
    node->recordObjectCreated();
    DestroyWatcher watcher(node, &other);
    delete node;
    // label, created | count by the receiver, destroyed | next
    other.setLabel(QStringLiteral("after"));
    const QList<ZelHistory::Record *> &records = history.records();
    QCOMPARE(records.size(), 5);
    QVERIFY(dynamic_cast<ZelObjectChange<int> *>(records.at(2)));
    QVERIFY(dynamic_cast<ZelObjectDestroyed *>(records.at(3)));
    // The destruction opens a new cluster that takes in the receiver's change and closes behind
    // it. Otherwise the unmoved clock would let the label changes on either side join it.
    QCOMPARE(records.at(0)->cluster, records.at(1)->cluster);
    QVERIFY(records.at(2)->cluster > records.at(1)->cluster);
    QCOMPARE(records.at(3)->cluster, records.at(2)->cluster);
    QVERIFY(records.at(4)->cluster > records.at(3)->cluster);

    // One undo step brings the object back and the receiver's change with it.
    history.rewind();
    // The single rewind() before this takes back the last label change. This step then undoes the
    // destruction, which re-creates the node under id 2, and after it the count of 99.
    history.rewindCluster();
    QCOMPARE(other.count(), 0);
    QVERIFY(history.lookup(2));
    // The original had no parent, so the test deletes its replacement itself.
    delete history.lookup(2);
}

void tst_ZelObject::jsonContextMarksCreation()
{
    ZelHistory history;
    ObjectFactoryRegistry registry;
    // The history is passed on to the constructor, so an object built from JSON is tracked before
    // its values are read.
    registry.registerDefaultFactory<ZelObject, ZelHistory *>(&history);
    history.setFactoryRegistry(&registry);
    JsonContext context(&registry);
    QObject holder;
    QObject *object = context.constructFromJson(
        QString(), QJsonObject { { "@type", "TestNode" }, { "count", 3 } }, &holder);
    auto *node = qobject_cast<TestNode *>(object);
    QVERIFY(node);
    QVERIFY(node->objectCreationIsRecorded());
    QCOMPARE(node->count(), 3);
    // The creation comes before the values read into the object.
    QCOMPARE(history.records().size(), 2);
    QVERIFY(dynamic_cast<ZelObjectCreated *>(history.records().at(0)));
    QVERIFY(dynamic_cast<ZelObjectChange<int> *>(history.records().at(1)));
    delete node;
}

void tst_ZelObject::debugText()
{
    ZelHistory history;
    // These use up ids 1 to 6. Ids of deleted objects are not handed out again, so the node below
    // gets 7.
    for (int i = 0; i < 6; ++i)
        delete new ZelObject(nullptr, &history);
    TestNode node(nullptr, &history);
    // The class name comes with the id in parentheses, and a null pointer prints as text. The
    // match is exact, so it covers the spacing between the items too.
    QTest::ignoreMessage(QtDebugMsg, "TestNode(7) <null> x");
    qDebug() << &node << static_cast<ZelObject *>(nullptr) << "x";
}

void tst_ZelObject::cppOwnership()
{
    TestNode node(nullptr, nullptr);
    // With C++ ownership the JavaScript garbage collector leaves the object alone, even though it
    // has no parent.
    QCOMPARE(QJSEngine::objectOwnership(&node), QJSEngine::CppOwnership);
}

QTEST_MAIN(tst_ZelObject)

#include "tst_zelobject.moc"

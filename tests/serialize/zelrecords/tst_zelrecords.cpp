/*
 * Exercises the undo records of zel against a real ZelHistory. Changes enter the history through
 * recording setters or as records built by hand; rewind() and forward() then replay them, and the
 * tests compare the properties, the record list and the warnings with what is expected. Records
 * name their object by id and their property by index, so a replay finds its target again even
 * after the object was deleted and re-created. A second group of tests takes records through JSON
 * and debug text without replaying them, except for the enumeration case, which loads a saved
 * history and replays it.
 */
#include "../zeltestobjects.h"

#include "zel/serialize/timebase.h"
#include "zel/serialize/zelrecords.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zel;

namespace {

// A property holding a guarded pointer, written by ZelObjectChange<QPointer<QObject>> records.
class PointerHolder : public ZelObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *target READ target WRITE setTarget)

public:
    Q_INVOKABLE PointerHolder(QObject *parent, zel::ZelHistory *history)
        : ZelObject(parent, history)
    {
    }
    QObject *target() const { return m_target; }
    void setTarget(QObject *target)
    {
        // An equal value returns before recordChange(), so setting the same target twice leaves no
        // second undo step.
        if (target == m_target)
            return;
        // Recorded before the assignment, while m_target still holds the old value. The record
        // carries QPointer<QObject> although the property type is QObject *, so a replay has to
        // convert the value before it can write it.
        recordChange<PointerHolder, "target">(QPointer<QObject>(m_target),
                                              QPointer<QObject>(target));
        m_target = target;
    }

private:
    // Turns null by itself when the target is deleted, so target() never returns a dangling
    // pointer.
    QPointer<QObject> m_target;
};

// A property of an enumeration type, the way the flowsheet and dashboard classes instantiate
// the change record for their own enumerations.
class StyledNode : public ZelObject
{
    Q_OBJECT
    Q_PROPERTY(Qt::PenStyle style READ style WRITE setStyle)

public:
    Q_INVOKABLE StyledNode(QObject *parent, zel::ZelHistory *history)
        : ZelObject(parent, history)
    {
    }
    Qt::PenStyle style() const { return m_style; }
    void setStyle(Qt::PenStyle style)
    {
        if (style == m_style)
            return;
        // m_style must still be the old value here; recording after the assignment would store the
        // new value on both sides and undo would change nothing.
        recordChange<StyledNode, "style">(m_style, style);
        m_style = style;
    }

private:
    // The default is also the value enumerationInstance() expects after its rewind.
    Qt::PenStyle m_style = Qt::SolidLine;
};

// Constructed during static initialisation, so the kind is set up before the first test runs.
// enumerationInstance() depends on it when it loads such a record from JSON by its "@type" name.
const ZelRecordRegistration<ZelObjectChange<Qt::PenStyle>> s_penStyleChange;

// Gives the absolute index, which counts inherited properties as well; "count" is the first
// property TestNode declares, yet its index is 3. An unknown name gives -1.
int propIndex(const char *name)
{
    return TestNode::staticMetaObject.indexOfProperty(name);
}

QString debugText(const ZelHistory::Record &record)
{
    QString text;
    // The temporary QDebug is destroyed at the end of this statement, which completes the text
    // before the next line reads it.
    QDebug(&text) << record;
    // QDebug puts a space after each streamed item, so the trailing one is cut to keep the
    // expected strings exact.
    return text.trimmed();
}

} // namespace

// Each slot runs between init() and cleanup(), once per row where a function of the same name with
// the suffix _data supplies a table. The tests build their own histories, so object ids start
// afresh in each of them.
class tst_ZelRecords : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Turns any unexpected warning into a failure. A test that provokes a warning must
        // announce it with QTest::ignoreMessage() before the call that emits it, and an announced
        // message that never arrives fails the test too.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        // The clock stands still at 1000.0, so no result depends on real time.
        TimeBase::setTestClock([] { return 1000.0; });
    }
    // The test clock is static state of TimeBase and would otherwise outlast the test.
    void cleanup() { TimeBase::resetTestClock(); }

    void undoWritesThroughTheSetter();
    void unknownObjectOnlyWarns();
    void mergeRules_data();
    void mergeRules();
    void refRecords();
    void extRefRecordsTurnNull();
    void refusedWritesWarn();
    void pointerChangeConvertsToObject();
    void tombstoneRestoresTheSubObject();
    void creationUndoneAndRedone();
    void destructionUndoneAndRedone();
    void jsonRoundTrip_data();
    void jsonRoundTrip();
    void typeNames();
    void enumerationInstance();
    void debugTexts();
};

void tst_ZelRecords::undoWritesThroughTheSetter()
{
    // The history is declared before the objects that point to it, here and in the other tests.
    // Locals are destroyed in reverse order, and ~TestNode() still calls recording setters, so the
    // history has to outlive the node.
    ZelHistory history;
    TestNode node(nullptr, &history);
    node.setCount(4);
    // Created after setCount(4), so it counts only the signal caused by the replay. One signal
    // shows that undo went through setCount() and did not touch the member directly.
    QSignalSpy spy(&node, &TestNode::countChanged);
    history.rewind();
    QCOMPARE(node.count(), 0);
    QCOMPARE(spy.count(), 1);
    // The setter calls recordChange() during the replay as well, but the list must stay at one
    // record: rewinding moves the position and neither adds nor removes records.
    QCOMPARE(history.records().size(), 1);
    history.forward();
    QCOMPARE(node.count(), 4);
    QCOMPARE(history.records().size(), 1);
}

void tst_ZelRecords::unknownObjectOnlyWarns()
{
    ZelHistory history;
    TestNode node(nullptr, &history);
    // The only tracked object is the node, and its id is not 42, so the lookup fails when this
    // record is undone.
    history.record(new ZelObjectChange<int>(42, propIndex("count"), 1, 2, true));
    // The text is the place of the error, then the record's own debug text (cluster 0, object 42,
    // property 3, 1 to 2, mergeable), then the reason.
    QTest::ignoreMessage(QtWarningMsg,
                         "zel::ZelObjectChange<int>::prop c: 0 n: 42 zel::ZelObjectChange<int> 3 "
                         "1 -> 2 merge: 1 ObjId 42 Error: Unknown object or object is NULL");
    history.rewind();
    // The failed undo must not fall back to another object that happens to have the property.
    QCOMPARE(node.count(), 0);
}

// Each row describes the older record; the newer one is always a ZelObjectChange<int> on object 1,
// property 3. Only the same kind on the same property may merge.
void tst_ZelRecords::mergeRules_data()
{
    QTest::addColumn<QString>("olderKind");
    QTest::addColumn<int>("olderProp");
    QTest::addColumn<bool>("merges");
    QTest::newRow("same-kind-same-property") << "int" << 3 << true;
    QTest::newRow("same-kind-other-property") << "int" << 4 << false;
    QTest::newRow("double-same-property") << "double" << 3 << false;
    // A ref record also holds ints, namely object ids, but folding a plain number change into it
    // would mix ids with numbers.
    QTest::newRow("ref-derived-from-int") << "ref" << 3 << false;
}

void tst_ZelRecords::mergeRules()
{
    QFETCH(QString, olderKind);
    QFETCH(int, olderProp);
    QFETCH(bool, merges);
    std::unique_ptr<ZelHistory::Record> older;
    if (olderKind == QLatin1String("int"))
        older.reset(new ZelObjectChange<int>(1, olderProp, 10, 11, true));
    else if (olderKind == QLatin1String("double"))
        older.reset(new ZelObjectChange<double>(1, olderProp, 10, 11, true));
    else
        older.reset(new ZelObjectChangeRef(1, olderProp, 10, 11));
    // Set on the older record only, to show below that a merge keeps the older record's cluster.
    older->cluster = 5;
    ZelObjectChange<int> newer(1, 3, 11, 12, true);
    // merge() is called on the newer record and alters the older one it is given: 10 to 11
    // followed by 11 to 12 becomes 10 to 12, so a single undo returns to 10.
    QCOMPARE(newer.merge(older.get()), merges);
    if (merges) {
        // The cast is valid because the only row with merges set to true builds the older record
        // as ZelObjectChange<int>.
        auto *absorbed = static_cast<ZelObjectChange<int> *>(older.get());
        QCOMPARE(absorbed->oldValue, 10);
        QCOMPARE(absorbed->newValue, 12);
        QCOMPARE(absorbed->cluster, 5);
    }
}

void tst_ZelRecords::refRecords()
{
    ZelHistory history;
    TestNode node(nullptr, &history);
    TestNode first(nullptr, &history);
    // On the heap, because the test deletes it halfway while records still name its id.
    auto *second = new TestNode(nullptr, &history);
    // Gives three records: 0 to first, first to second, second to 0. The one at index 1 is
    // examined below because it has a real object on both sides.
    node.setPeer(&first);
    node.setPeer(second);
    node.setPeer(nullptr);
    QCOMPARE(history.records().size(), 3);
    auto *ref = dynamic_cast<ZelObjectChangeRef *>(history.records().at(1));
    QVERIFY(ref);
    QCOMPARE(ref->oldValue, first.objectId());
    QCOMPARE(ref->newValue, second->objectId());
    // Reference changes do not merge, and the three changes of one property above are indeed still
    // three records.
    QVERIFY(!ref->mergeable);

    history.rewind(); // id of second
    QCOMPARE(node.peer(), second);
    history.rewind(); // id of first
    QCOMPARE(node.peer(), &first);
    // An id whose object is gone writes null.
    delete second;
    // Redoes first to second. The deletion added no record, since second still had its default
    // values and the setters in its destructor returned early.
    history.forward();
    QCOMPARE(node.peer(), nullptr);
    // Undoes the same record, which writes first again, before the next step reaches the initial
    // 0.
    history.rewind();
    history.rewind(); // id 0
    QCOMPARE(node.peer(), nullptr);
}

void tst_ZelRecords::extRefRecordsTurnNull()
{
    ZelHistory history;
    TestNode node(nullptr, &history);
    // A plain QObject has no id in the history, so the record has to refer to the object itself.
    auto *parameter = new QObject;
    node.setExternal(parameter);
    history.rewind();
    QCOMPARE(node.external(), nullptr);
    history.forward();
    QCOMPARE(node.external(), parameter);
    // Takes the pointer out of the node before the deletion, so the null checked at the end can't
    // come from the node's own guarded member. It shows that the record's reference has turned
    // null.
    history.rewind();
    delete parameter;
    history.forward();
    QCOMPARE(node.external(), nullptr);
}

// Applies records directly, without adding them to the history, so that each refused write can be
// seen alone: a wrong type and a property that can't be written, for both reference kinds.
void tst_ZelRecords::refusedWritesWarn()
{
    ZelHistory history;
    TestNode node(nullptr, &history);
    // Tracked and so found by its id, 2, but it is not a TestNode and the peer property can't take
    // it.
    ZelList notANode(nullptr, &history);
    QObject plain;
    const int peer = propIndex("peer");
    const int readOnly = propIndex("objectId");
    QTest::ignoreMessage(QtWarningMsg, "zel::ZelObjectChangeRef::write Failed to write 2");
    ZelObjectChangeRef(node.objectId(), peer, 0, notANode.objectId()).apply(&history);
    QTest::ignoreMessage(QtWarningMsg, "zel::ZelObjectChangeRef::write Failed to write NULL");
    // Here the value is an acceptable null and the property is what refuses it, so a null write
    // must be reported as well.
    ZelObjectChangeRef(node.objectId(), readOnly, 0, 0).apply(&history);
    // The message contains the object's address, which differs from run to run, so only its
    // beginning is matched.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression("^zel::ZelObjectChangeExtRef::write Failed to write QObject\\(0x"));
    ZelObjectChangeExtRef(node.objectId(), peer, nullptr, &plain).apply(&history);
    QTest::ignoreMessage(QtWarningMsg, "zel::ZelObjectChangeExtRef::write Failed to write NULL");
    ZelObjectChangeExtRef(node.objectId(), readOnly, nullptr, nullptr).apply(&history);
    QCOMPARE(node.peer(), nullptr);
    // apply() writes a value and must leave no record of its own.
    QVERIFY(history.records().isEmpty());
}

void tst_ZelRecords::pointerChangeConvertsToObject()
{
    ZelHistory history;
    PointerHolder holder(nullptr, &history);
    // Declared last and therefore destroyed first, while the holder still refers to it; the
    // guarded member becomes null at that moment.
    QObject target;
    holder.setTarget(&target);
    history.rewind();
    QCOMPARE(holder.target(), nullptr);
    history.forward();
    QCOMPARE(holder.target(), &target);
}

void tst_ZelRecords::tombstoneRestoresTheSubObject()
{
    ZelHistory history;
    ObjectFactoryRegistry registry;
    // The tombstone stores the sub-object as JSON, which needs the registry; the last part of this
    // test shows what happens without one.
    history.setFactoryRegistry(&registry);
    TestNode node(nullptr, &history);
    node.settings()->setText(QStringLiteral("first"));
    node.recordSettingsTombstone();
    auto *tombstone = dynamic_cast<ZelObjectJsonTombstone *>(history.records().constLast());
    QVERIFY(tombstone);
    QCOMPARE(tombstone->oldValue.toObject().value("text").toString(), QStringLiteral("first"));
    // TestSettings::toJson() returns only "text"; the type name is added around it and comes from
    // the registration in the shared header.
    QCOMPARE(tombstone->oldValue.toObject().value("@type").toString(),
             QStringLiteral("TestSettings"));
    QVERIFY(tombstone->newValue.isNull());

    // TestSettings has no history, so this change is not recorded and the tombstone stays the last
    // record, the one that rewind() undoes.
    node.settings()->setText(QStringLiteral("changed"));
    history.rewind();
    QCOMPARE(node.settings()->text(), QStringLiteral("first"));
    node.settings()->setText(QStringLiteral("changed"));
    history.forward();
    // TestSettings::fromJson() would turn a null value into an empty text. The redo must therefore
    // not hand it one, and "changed" has to remain.
    QCOMPARE(node.settings()->text(), QStringLiteral("changed"));

    // Without a factory registry nothing can be written.
    ZelHistory bare;
    TestNode other(nullptr, &bare);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("History has no factory registry$"));
    other.recordSettingsTombstone();
    // The failed attempt must leave nothing behind; an empty tombstone would become an undo step
    // with nothing to restore.
    QVERIFY(bare.records().isEmpty());
}

void tst_ZelRecords::creationUndoneAndRedone()
{
    ZelHistory history;
    auto *node = new TestNode(nullptr, &history);
    // Creation is recorded by an explicit call. A node made without it, as in the tests above, has
    // no creation step to undo.
    node->recordObjectCreated();
    node->setCount(5);
    QCOMPARE(history.records().size(), 2);

    history.rewind();
    // The first rewind has already put count back to 0, so the destructor finds default values.
    // From here the local pointer dangles until it is looked up again.
    history.rewind(); // the creation: the object goes
    QCOMPARE(history.lookup(1), nullptr);
    QCOMPARE(history.records().size(), 2);
    history.forward(); // comes back under its id, in its default state
    node = qobject_cast<TestNode *>(history.lookup(1));
    QVERIFY(node);
    // The creation record brings back the object only; its values return through the records that
    // follow, here count from 0 to 5.
    QCOMPARE(node->count(), 0);
    history.forward(); // the later change applies to the new object
    QCOMPARE(node->count(), 5);
    // The node has no parent, so the test must delete it, and do so while the history still
    // exists.
    delete node;
}

void tst_ZelRecords::destructionUndoneAndRedone()
{
    ZelHistory history;
    TestNode parent(nullptr, &history);
    auto *node = new TestNode(&parent, &history);
    node->recordObjectCreated();
    node->setLabel(QStringLiteral("x"));
    // Kept because the pointer is useless after the deletion, while the id also identifies the
    // re-created object.
    const int id = node->objectId();
    {
        // A deletion is one step: the destructor resets the label, then the destruction is
        // recorded.
        ZelHistory::ClusterGuard guard(&history);
        delete node;
    }
    // ~TestNode() runs before the base class destructor, so the label reset is recorded first and
    // the destruction last.
    QVERIFY(dynamic_cast<ZelObjectDestroyed *>(history.records().constLast()));

    // Undo runs backwards through the cluster: the destruction is undone first and creates a node
    // with the old id, then the label record writes "x" into it. In the opposite order the label
    // would have no object to go to.
    history.rewindCluster();
    node = qobject_cast<TestNode *>(history.lookup(id));
    QVERIFY(node);
    QCOMPARE(node->parent(), &parent);
    QCOMPARE(node->parentId(), parent.objectId());
    QCOMPARE(node->label(), QStringLiteral("x"));
    // Without this mark, deleting the re-created node would not be recorded and could not be
    // undone.
    QVERIFY(node->objectCreationIsRecorded());

    history.forwardCluster();
    QCOMPARE(history.lookup(id), nullptr);
    history.rewindCluster();
    node = qobject_cast<TestNode *>(history.lookup(id));
    QVERIFY(node);
    // A re-created object records its destruction again.
    delete node;
    QVERIFY(dynamic_cast<ZelObjectDestroyed *>(history.records().constLast()));
    // The rewind had left the old deletion ahead of the position. The new deletion takes its
    // place, so nothing remains to redo.
    QCOMPARE(history.position(), history.records().size());
}

// Pairs each record kind with the exact JSON it must produce. The cluster is 0 throughout because
// none is assigned, and the mergeable flag passed to the constructors does not appear in the JSON.
void tst_ZelRecords::jsonRoundTrip_data()
{
    QTest::addColumn<QSharedPointer<ZelHistory::Record>>("record");
    QTest::addColumn<QJsonObject>("json");
    using Ptr = QSharedPointer<ZelHistory::Record>;
    QTest::newRow("int") << Ptr(new ZelObjectChange<int>(3, 7, 1, 2, true))
                         << QJsonObject { { "@type", "zel::ZelObjectChange<int>" },
                                          { "object", 3 },
                                          { "cluster", 0 },
                                          { "propIndex", 7 },
                                          { "oldValue", 1 },
                                          { "newValue", 2 } };
    QTest::newRow("bool") << Ptr(new ZelObjectChange<bool>(3, 7, false, true, true))
                          << QJsonObject { { "@type", "zel::ZelObjectChange<bool>" },
                                           { "object", 3 },
                                           { "cluster", 0 },
                                           { "propIndex", 7 },
                                           { "oldValue", false },
                                           { "newValue", true } };
    QTest::newRow("double") << Ptr(new ZelObjectChange<double>(3, 7, 0.5, 1.5, true))
                            << QJsonObject { { "@type", "zel::ZelObjectChange<double>" },
                                             { "object", 3 },
                                             { "cluster", 0 },
                                             { "propIndex", 7 },
                                             { "oldValue", 0.5 },
                                             { "newValue", 1.5 } };
    QTest::newRow("string") << Ptr(new ZelObjectChange<QString>(3, 7, "a", "b", true))
                            << QJsonObject { { "@type", "zel::ZelObjectChange<QString>" },
                                             { "object", 3 },
                                             { "cluster", 0 },
                                             { "propIndex", 7 },
                                             { "oldValue", "a" },
                                             { "newValue", "b" } };
    QTest::newRow("color") << Ptr(
        new ZelObjectChange<QColor>(3, 7, QColor(Qt::red), QColor(Qt::blue), true))
                           << QJsonObject { { "@type", "zel::ZelObjectChange<QColor>" },
                                            { "object", 3 },
                                            { "cluster", 0 },
                                            { "propIndex", 7 },
                                            { "oldValue", "#ff0000" },
                                            { "newValue", "#0000ff" } };
    // Points are written as null, as are sizes in the next row, so a saved record keeps its object
    // and property but not these values.
    QTest::newRow("point") << Ptr(
        new ZelObjectChange<QPoint>(3, 7, QPoint(1, 2), QPoint(3, 4), true))
                           << QJsonObject { { "@type", "zel::ZelObjectChange<QPoint>" },
                                            { "object", 3 },
                                            { "cluster", 0 },
                                            { "propIndex", 7 },
                                            { "oldValue", QJsonValue::Null },
                                            { "newValue", QJsonValue::Null } };
    QTest::newRow("size") << Ptr(new ZelObjectChange<QSize>(3, 7, QSize(1, 2), QSize(3, 4), true))
                          << QJsonObject { { "@type", "zel::ZelObjectChange<QSize>" },
                                           { "object", 3 },
                                           { "cluster", 0 },
                                           { "propIndex", 7 },
                                           { "oldValue", QJsonValue::Null },
                                           { "newValue", QJsonValue::Null } };
    QTest::newRow("variant") << Ptr(
        new ZelObjectChange<QVariant>(3, 7, QVariant(4), QVariant("x"), true))
                             << QJsonObject { { "@type", "zel::ZelObjectChange<QVariant>" },
                                              { "object", 3 },
                                              { "cluster", 0 },
                                              { "propIndex", 7 },
                                              { "oldValue", 4 },
                                              { "newValue", "x" } };
    QTest::newRow("json") << Ptr(new ZelObjectChange<QJsonValue>(3, 7, QJsonObject { { "k", 1 } },
                                                                 QJsonArray { 1, 2 }, true))
                          << QJsonObject { { "@type", "zel::ZelObjectChange<QJsonValue>" },
                                           { "object", 3 },
                                           { "cluster", 0 },
                                           { "propIndex", 7 },
                                           { "oldValue", QJsonObject { { "k", 1 } } },
                                           { "newValue", QJsonArray { 1, 2 } } };
    QTest::newRow("pointer")
        << Ptr(new ZelObjectChange<QPointer<QObject>>(3, 7, nullptr, nullptr, true))
        << QJsonObject { { "@type", "zel::ZelObjectChange<QPointer<QObject>>" },
                         { "object", 3 },
                         { "cluster", 0 },
                         { "propIndex", 7 },
                         { "oldValue", QJsonValue::Null },
                         { "newValue", QJsonValue::Null } };
    // Stores the bare ids: 4 for the old object and 0 for no object.
    QTest::newRow("ref") << Ptr(new ZelObjectChangeRef(3, 7, 4, 0))
                         << QJsonObject { { "@type", "zel::ZelObjectChangeRef" },
                                          { "object", 3 },
                                          { "cluster", 0 },
                                          { "propIndex", 7 },
                                          { "oldValue", 4 },
                                          { "newValue", 0 } };
    QTest::newRow("ext-ref") << Ptr(new ZelObjectChangeExtRef(3, 7, nullptr, nullptr))
                             << QJsonObject { { "@type", "zel::ZelObjectChangeExtRef" },
                                              { "object", 3 },
                                              { "cluster", 0 },
                                              { "propIndex", 7 },
                                              { "oldValue", QJsonValue::Null },
                                              { "newValue", QJsonValue::Null } };
    // The constructor takes the old state only; the new value starts as null.
    QTest::newRow("tombstone") << Ptr(
        new ZelObjectJsonTombstone(3, 7, QJsonObject { { "text", "t" } }))
                               << QJsonObject { { "@type", "zel::ZelObjectJsonTombstone" },
                                                { "object", 3 },
                                                { "cluster", 0 },
                                                { "propIndex", 7 },
                                                { "oldValue", QJsonObject { { "text", "t" } } },
                                                { "newValue", QJsonValue::Null } };
    // The class is saved by name. The parent id, 2 here, is not part of the JSON.
    QTest::newRow("created") << Ptr(new ZelObjectCreated(3, &TestNode::staticMetaObject, 2))
                             << QJsonObject { { "@type", "zel::ZelObjectCreated" },
                                              { "object", 3 },
                                              { "cluster", 0 },
                                              { "class", "TestNode" } };
    QTest::newRow("destroyed") << Ptr(new ZelObjectDestroyed(3, &TestNode::staticMetaObject, 2))
                               << QJsonObject { { "@type", "zel::ZelObjectDestroyed" },
                                                { "object", 3 },
                                                { "cluster", 0 },
                                                { "class", "TestNode" } };
}

void tst_ZelRecords::jsonRoundTrip()
{
    QFETCH(QSharedPointer<ZelHistory::Record>, record);
    QFETCH(QJsonObject, json);
    QCOMPARE(record->toJson(), json);
    // Makes an empty record of the same kind from its meta type alone, the way a loader has to,
    // and fromJson() then fills it.
    std::unique_ptr<ZelHistory::Record> back(ZelHistory::createRecord(record->metaType()));
    QVERIFY(back);
    back->fromJson(json);
    QCOMPARE(back->metaType(), record->metaType());
    QCOMPARE(back->toJson(), json);
    // The flag is not saved, so a loaded record comes back as not mergeable even though most rows
    // start with true.
    QVERIFY(!back->mergeable);
    // Matches both the creation and the destruction record. The class name must lead back to the
    // same meta-object, while the unsaved parent id falls back to 0.
    if (auto *lifetime = dynamic_cast<ZelObjectLifetime *>(back.get())) {
        QCOMPARE(lifetime->createdAs, &TestNode::staticMetaObject);
        QCOMPARE(lifetime->parentId, 0);
    }
    // Checks the parsed value itself, since equal JSON alone would not show that "#0000ff" became
    // a colour again.
    if (auto *color = dynamic_cast<ZelObjectChange<QColor> *>(back.get()))
        QCOMPARE(color->newValue, QColor(Qt::blue));
}

void tst_ZelRecords::typeNames()
{
    // The registered names are the "@type" names and find the kinds again.
    for (const char *name :
         { "zel::ZelObjectChange<int>", "zel::ZelObjectChange<bool>",
           "zel::ZelObjectChange<double>", "zel::ZelObjectChange<QString>",
           "zel::ZelObjectChange<QColor>", "zel::ZelObjectChange<QPoint>",
           "zel::ZelObjectChange<QSize>", "zel::ZelObjectChange<QVariant>",
           "zel::ZelObjectChange<QJsonValue>", "zel::ZelObjectChange<QPointer<QObject>>",
           "zel::ZelObjectChangeRef", "zel::ZelObjectChangeExtRef", "zel::ZelObjectJsonTombstone",
           "zel::ZelObjectCreated", "zel::ZelObjectDestroyed" }) {
        // Works only for names known to the meta type system, so a kind missing its registration
        // fails here with its name in the message.
        const QMetaType type = QMetaType::fromName(name);
        QVERIFY2(type.isValid(), name);
        std::unique_ptr<ZelHistory::Record> rec(ZelHistory::createRecord(type));
        QVERIFY2(rec, name);
        QCOMPARE(rec->metaType(), type);
    }
    // QString is a valid meta type but no record kind, and the result must be null rather than
    // some default record.
    QCOMPARE(ZelHistory::createRecord(QMetaType::fromType<QString>()), nullptr);
}

void tst_ZelRecords::enumerationInstance()
{
    ZelHistory history;
    StyledNode node(nullptr, &history);
    node.setStyle(Qt::DashLine);
    const QJsonObject json = history.toJson();
    const QJsonObject element = json.value("history").toArray().at(0).toObject();
    QCOMPARE(element.value("@type").toString(),
             QStringLiteral("zel::ZelObjectChange<Qt::PenStyle>"));
    // Enumeration values are saved by key name, not by number.
    QCOMPARE(element.value("newValue").toString(), QStringLiteral("DashLine"));

    ZelHistory copy;
    copy.fromJson(json);
    // Records find their object by id. As the first object of its history, this node gets the same
    // id as the original, so the loaded record applies to it.
    StyledNode other(nullptr, &copy);
    QCOMPARE(other.objectId(), node.objectId());
    // The loaded history stands before its record, so the change is still to be redone and
    // forward() comes before rewind().
    copy.forward();
    QCOMPARE(other.style(), Qt::DashLine);
    copy.rewind();
    QCOMPARE(other.style(), Qt::SolidLine);
}

void tst_ZelRecords::debugTexts()
{
    ZelObjectChange<QString> change(4, 9, "a", "b", true);
    change.cluster = 2;
    // The order is cluster, object id, kind, property index, old and new value, merge flag;
    // unknownObjectOnlyWarns() relies on the same layout inside its warning.
    QCOMPARE(debugText(change),
             QStringLiteral("c: 2 n: 4 zel::ZelObjectChange<QString> 9 \"a\" -> \"b\" merge: 1"));
    ZelObjectDestroyed destroyed(4, &TestNode::staticMetaObject, 1);
    // Lifetime records show the class, the object id and, in brackets, the parent id.
    QCOMPARE(debugText(destroyed),
             QStringLiteral("c: 0 n: 4 zel::ZelObjectDestroyed TestNode 4 (1)"));
}

// The .moc include that follows is needed because Q_OBJECT classes are defined in this .cpp, and
// it has to come after them.
QTEST_MAIN(tst_ZelRecords)

#include "tst_zelrecords.moc"

/*
 * Checks how an ObjectListModel travels through a JsonContext to JSON and back. An owning list
 * writes whole objects and builds its members again on reading. A list that does not own its
 * members writes ids, and on reading it holds null for an unknown id until an object is registered
 * under it. The tests fill a list or hand it an array, then compare names, use counts and parents;
 * Recorder adds the order of the signals. Any unannounced warning fails a test, so messages are
 * part of what is checked.
 */
#include "jsonfixtures.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/objectlistmodel.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace zel;
using namespace fixtures;

namespace {

// A null entry shows as "null" instead of being skipped, so the result has one string per row and
// positions can be compared.
QStringList namesOf(const ObjectListModel &list)
{
    QStringList names;
    for (QObject *object : list.objects())
        names.append(object ? object->objectName() : QStringLiteral("null"));
    return names;
}

// Signals of a list in the order they came.
struct Recorder : QObject
{
    // One entry per signal, with the row or object name where there is one, for example "data 2"
    // or "added seven".
    QStringList events;
    // Records only what happens after construction, so tests create it once the list holds its
    // starting members. The recorder is the context object of each connection, which ends the
    // connections when it is destroyed.
    explicit Recorder(ObjectListModel *list)
    {
        connect(list, &QAbstractItemModel::modelAboutToBeReset, this,
                [this] { events.append("beginReset"); });
        connect(list, &QAbstractItemModel::modelReset, this, [this] { events.append("endReset"); });
        // Notes the first row of the changed range only; a change spanning rows 0 to 2 would
        // appear as "data 0".
        connect(list, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &index) { events.append(QStringLiteral("data %1").arg(index.row())); });
        connect(list, &ObjectListModel::lengthChanged, this, [this] { events.append("length"); });
        connect(list, &ObjectListModel::objectAdded, this, [this](QObject *o) {
            events.append("added " + (o ? o->objectName() : QStringLiteral("null")));
        });
        // The name is read while the signal is delivered, so an expected "removed old1" also shows
        // that old1 still existed at that moment.
        connect(list, &ObjectListModel::objectRemoved, this, [this](QObject *o) {
            events.append("removed " + (o ? o->objectName() : QStringLiteral("null")));
        });
    }
};

// Without a parent the caller has to see to deletion, through an owning list or a smart pointer.
Node *named(const QString &name, QObject *parent = nullptr)
{
    auto *node = new Node(parent);
    node->setObjectName(name);
    return node;
}

} // namespace

// Qt Test calls init() before each test function, and again for each row of those with a _data()
// partner.
class tst_ObjectListModelJson : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void owningListWritesFullObjects();
    void owningListReadsWithHint();
    void owningListRefusesOtherClasses_data();
    void owningListRefusesOtherClasses();
    void owningListReplacesMembers();
    void owningListOfNonArray();
    void referenceListWritesReferences_data();
    void referenceListWritesReferences();
    void referenceListResolvesInsideOneReset();
    void referenceListFillsForwardReferencesLater();
    void referenceListReplacesOldEntries();
    void unresolvedReferenceAtTeardown();
    void documentRoundTrip();
};

void tst_ObjectListModelJson::init()
{
    // Makes every warning a failure unless ignoreMessage() announced it. The setting ends with the
    // test function, which is why it is made in init().
    QTest::failOnWarning(QRegularExpression(".*"));
}

// No hint is set here, and each object carries its "@type" so that a reader can tell a Node from a
// SubNode. The null entry is written as JSON null, which keeps the SubNode at index 2.
void tst_ObjectListModelJson::owningListWritesFullObjects()
{
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    ObjectListModel list;
    list.setObjectOwnership(true);
    list.append(named("a"));
    list.append(nullptr);
    auto *sub = new SubNode;
    sub->setObjectName("s");
    list.append(sub);

    // toArray() gives an empty array for any other kind of value, so the size check also catches a
    // result that is no array.
    const QJsonArray json = context.toJson(&list).toArray();
    QCOMPARE(json.size(), 3);
    QCOMPARE(json.at(0).toObject().value("@type").toString(), QStringLiteral("fixtures::Node"));
    QCOMPARE(json.at(0).toObject().value("name").toString(), QStringLiteral("a"));
    QCOMPARE(json.at(1), QJsonValue(QJsonValue::Null));
    QCOMPARE(json.at(2).toObject().value("@type").toString(),
             QStringLiteral("fixtures::SubNode"));
}

// Five elements go in and three members come out. The first and last have no "@type" and take the
// class from the hint, the SubNode names its own. The null is dropped as well as the EnvNode,
// whereas a reference list keeps a row for null.
void tst_ObjectListModelJson::owningListReadsWithHint()
{
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    // Declared before the list and so destroyed after it, which keeps the parent valid for as long
    // as the list may use it.
    QObject owner;
    ObjectListModel list;
    list.setObjectOwnership(true);
    list.setObjectParent(&owner);
    list.setJsonType("fixtures::Node");
    // Watches the model from here on and fails the test if its signals, row counts and data
    // contradict each other.
    QAbstractItemModelTester tester(&list);

    const QJsonArray json{ QJsonObject{ { "name", "a" } },
                           QJsonValue::Null,
                           QJsonObject{ { "@type", "fixtures::EnvNode" }, { "name", "broken" } },
                           QJsonObject{ { "@type", "fixtures::SubNode" }, { "name", "s" } },
                           QJsonObject{ { "name", "b" } } };
    // Needed twice over: the warning would otherwise fail the test through init(), and the test
    // also fails if the announced warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Missing constructor: Q_INVOKABLE "
                                                          "fixtures::EnvNode"));
    list.fromJson(json, &context);

    // The element that cannot be built is dropped, the rest kept in order.
    QCOMPARE(namesOf(list), (QStringList{ "a", "s", "b" }));
    // Compares the exact class name, because a cast to Node would accept a subclass too.
    QCOMPARE(QString::fromLatin1(list.get(0)->metaObject()->className()),
             QStringLiteral("fixtures::Node"));
    QVERIFY(qobject_cast<SubNode *>(list.get(1)));
    for (QObject *object : list.objects())
        QCOMPARE(object->parent(), &owner);
}

// The allowed class comes from the hint in one row and from the element type in the other. Both
// rows read the same five elements.
void tst_ObjectListModelJson::owningListRefusesOtherClasses_data()
{
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("subNodesOnly");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("hint-names-the-class")
        << "fixtures::Node" << false << QStringList { "fixtures::Tag", "fixtures::PlainThing" }
        << QStringList { "a", "s", "b" };
    // SubNode is narrower than Node, so the two plain Nodes are refused as well and only "s" is
    // left.
    QTest::newRow("element-type-set")
        << QString() << true
        << QStringList { "fixtures::Node", "fixtures::Tag", "fixtures::PlainThing" }
        << QStringList { "s" };
}

void tst_ObjectListModelJson::owningListRefusesOtherClasses()
{
    QFETCH(QString, hint);
    QFETCH(bool, subNodesOnly);
    QFETCH(QStringList, refused);
    QFETCH(QStringList, kept);
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    QObject owner;
    ObjectListModel list;
    list.setObjectOwnership(true);
    list.setObjectParent(&owner);
    list.setJsonType(hint);
    if (subNodesOnly)
        list.setElementType(&SubNode::staticMetaObject);

    const QJsonArray json { QJsonObject { { "@type", "fixtures::Node" }, { "name", "a" } },
                            QJsonObject { { "@type", "fixtures::Tag" } },
                            QJsonObject { { "@type", "fixtures::SubNode" }, { "name", "s" } },
                            QJsonObject { { "@type", "fixtures::PlainThing" } },
                            QJsonObject { { "@type", "fixtures::Node" }, { "name", "b" } } };
    // The warning names the class the list asks for: the element type where one is set, otherwise
    // the hint.
    const char *expected = subNodesOnly ? "fixtures::SubNode" : "fixtures::Node";
    for (const QString &type : std::as_const(refused)) {
        const QByteArray warning = "zel::JsonContext::constructFromJson Refused type \""
            + type.toLatin1() + "\" where " + expected + " is expected";
        // One ignoreMessage() call covers one occurrence of the message. The data has two Node
        // elements, so that type has to be announced twice when only SubNodes are allowed.
        QTest::ignoreMessage(QtWarningMsg, warning.constData());
        if (type == QLatin1String("fixtures::Node")) // twice in the data
            QTest::ignoreMessage(QtWarningMsg, warning.constData());
    }
    list.fromJson(json, &context);
    QCOMPARE(namesOf(list), kept);
    // Nothing of a refused class was made, not even for a moment.
    QVERIFY(owner.findChildren<Tag *>().isEmpty());
    QVERIFY(owner.findChildren<PlainThing *>().isEmpty());
}

void tst_ObjectListModelJson::owningListReplacesMembers()
{
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    ObjectListModel list;
    list.setObjectOwnership(true);
    list.setJsonType("fixtures::Node");
    // A QPointer turns null when its object is destroyed, so the checks below can tell whether the
    // list deleted its old members.
    QPointer<QObject> old1 = named("old1");
    QPointer<QObject> old2 = named("old2");
    list.append(old1);
    list.append(old2);
    QAbstractItemModelTester tester(&list);
    Recorder recorder(&list);

    list.fromJson(QJsonArray{ QJsonObject{ { "name", "new" } } }, &context);
    QCOMPARE(namesOf(list), QStringList{ "new" });
    QVERIFY(!old1);
    QVERIFY(!old2);
    // The old members go in one reset, with the length reported before the "removed" signals. The
    // new member then arrives as a separate change with its own "added" and "length", so observers
    // see an empty list in between.
    QCOMPARE(recorder.events, (QStringList{ "beginReset", "endReset", "length", "removed old1",
                                           "removed old2", "added new", "length" }));
}

// An object is not read as an array even if its key "0" holds a usable element. The list ends up
// empty, the old member is deleted, and no warning is given, since init() would make it a failure.
void tst_ObjectListModelJson::owningListOfNonArray()
{
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    ObjectListModel list;
    list.setObjectOwnership(true);
    QPointer<QObject> old = named("old");
    list.append(old);
    list.fromJson(QJsonObject{ { "0", QJsonObject{ { "@type", "fixtures::Node" } } } }, &context);
    QCOMPARE(list.length(), 0);
    QVERIFY(!old);
}

void tst_ObjectListModelJson::referenceListWritesReferences_data()
{
    QTest::addColumn<bool>("stringIds");
    QTest::addColumn<QJsonArray>("expected");

    // Numbers are given in order of first appearance: pump gets 1, the unnamed node 2, and the
    // second pump repeats 1.
    QTest::newRow("numbers") << false << QJsonArray{ 1, QJsonValue::Null, 2, 1 };
    // A named object is written as name@class and uses up no number, so the unnamed node gets 1
    // here instead of 2.
    QTest::newRow("string ids") << true
                                << QJsonArray{ "pump@fixtures::Node", QJsonValue::Null, 1,
                                               "pump@fixtures::Node" };
}

void tst_ObjectListModelJson::referenceListWritesReferences()
{
    QFETCH(bool, stringIds);
    QFETCH(QJsonArray, expected);

    ObjectFactoryRegistry factories;
    NameRegistry names;
    // The last argument chooses between the two id styles; with true, objects that have a name are
    // written by it.
    JsonContext context(&factories, &names, nullptr, stringIds);
    std::unique_ptr<Node> pump(named("pump"));
    Node unnamed;
    // Ownership is left off, so the members stay with the test, and the same object may stand in
    // several rows.
    ObjectListModel list;
    list.append(pump.get());
    list.append(nullptr);
    list.append(&unnamed);
    list.append(pump.get());

    QCOMPARE(context.toJson(&list), QJsonValue(expected));
    // Writing references neither copies nor takes the members.
    QCOMPARE(pump->parent(), nullptr);
}

// Every id that can be resolved is known before reading, so the rows are filled between beginReset
// and endReset and views see one change only.
void tst_ObjectListModelJson::referenceListResolvesInsideOneReset()
{
    ObjectFactoryRegistry factories;
    NameRegistry names;
    JsonContext context(&factories, &names, nullptr, false);
    Node a, b, pump;
    a.setObjectName("a");
    b.setObjectName("b");
    // Tracked before it has a name; the reference "pump@fixtures::Node" is still found, so naming
    // an object after tracking it works.
    names.category<Node>()->trackObject(&pump);
    pump.setObjectName("pump");
    context.registerObjectId(&a, 1);
    context.registerObjectId(&b, 2);

    ObjectListModel list;
    QAbstractItemModelTester tester(&list);
    Recorder recorder(&list);
    // A bool is neither a number nor a string id. It brings this warning and leaves a null in its
    // row instead of shortening the list.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unknown ID type: QJsonValue\\(bool"));
    list.fromJson(QJsonArray{ 2, QJsonValue::Null, 1, "pump@fixtures::Node", true, 2 }, &context);

    QCOMPARE(namesOf(list), (QStringList{ "b", "null", "a", "pump", "null", "b" }));
    // Use counts go by row: id 2 stands first and last in the array, so b counts twice.
    QCOMPARE(list.useCount(&b), 2);
    QCOMPARE(list.useCount(&a), 1);
    QCOMPARE(recorder.events.first(), QStringLiteral("beginReset"));
    // Only the two ends of the recording and the number of resets are fixed here; the order of the
    // events inside the reset is left open.
    QCOMPARE(recorder.events.mid(recorder.events.size() - 2),
             (QStringList{ "endReset", "length" }));
    QCOMPARE(recorder.events.count("beginReset"), 1);
    // Not owning: members keep their parents.
    QCOMPARE(a.parent(), nullptr);
}

void tst_ObjectListModelJson::referenceListFillsForwardReferencesLater()
{
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    ObjectListModel list;
    QAbstractItemModelTester tester(&list);
    // Neither 7 nor 8 is registered yet, so each gets a null row that is filled in later. The id 7
    // stands twice, and both rows wait for the same object.
    list.fromJson(QJsonArray{ 7, 8, 7 }, &context);
    QCOMPARE(namesOf(list), (QStringList{ "null", "null", "null" }));

    Recorder recorder(&list);
    Node seven;
    seven.setObjectName("seven");
    // Reading an object with an "@id" registers it under that id, which settles every row waiting
    // for 7.
    context.fromJson(&seven, QJsonObject{ { "@id", 7 }, { "name", "seven" } });
    QCOMPARE(namesOf(list), (QStringList{ "seven", "null", "seven" }));
    // Rows 0 and 2 are filled one after the other, each with its own data change. The length stays
    // 3, so there is no "length" event and no reset.
    QCOMPARE(recorder.events,
             (QStringList{ "data 0", "added seven", "data 2", "added seven" }));
    QCOMPARE(list.useCount(&seven), 2);

    // A member destroyed later leaves the list as usual.
    {
        Node eight;
        eight.setObjectName("eight");
        // Registering the id is enough to fill row 1; no JSON has to be read for it.
        context.registerObjectId(&eight, 8);
        QCOMPARE(namesOf(list), (QStringList{ "seven", "eight", "seven" }));
    }
    // The row goes with the object: three entries become two, with no null left in the middle.
    QCOMPARE(namesOf(list), (QStringList{ "seven", "seven" }));
}

void tst_ObjectListModelJson::referenceListReplacesOldEntries()
{
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    Node keep, drop, target;
    keep.setObjectName("keep");
    drop.setObjectName("drop");
    target.setObjectName("target");
    context.registerObjectId(&target, 3);
    context.registerObjectId(&keep, 4);

    ObjectListModel list;
    list.append(&keep);
    list.append(&drop);
    // Added twice, so that replacing the entries has to give back two uses of the same object.
    list.append(&drop);
    QAbstractItemModelTester tester(&list);
    Recorder recorder(&list);
    list.fromJson(QJsonArray{ 3, 4 }, &context);

    QCOMPARE(namesOf(list), (QStringList{ "target", "keep" }));
    QCOMPARE(list.useCount(&drop), 0);
    QCOMPARE(list.useCount(&keep), 1);
    // The object "keep" is in both the old and the new content and is still removed and added
    // again, ending with one use. In contrast to an owning list, old and new entries change inside
    // a single reset, so the length is reported once, at the end.
    QCOMPARE(recorder.events,
             (QStringList{ "beginReset", "removed keep", "removed drop", "removed drop",
                           "data 0", "added target", "data 1", "added keep", "endReset",
                           "length" }));
}

// Covers both orders of destruction while ids are still waiting. Smart pointers hold the list and
// the context so that the test can pick which one goes first.
void tst_ObjectListModelJson::unresolvedReferenceAtTeardown()
{
    ObjectFactoryRegistry factories;
    auto context = std::make_unique<JsonContext>(&factories);
    auto list = std::make_unique<ObjectListModel>();
    list->fromJson(QJsonArray{ 5, 6 }, context.get());
    list.reset();
    // The list is gone before its references resolve.
    QObject five;
    // Id 5 was still waiting when the list went, so registering it must not reach into the
    // destroyed list.
    context->registerObjectId(&five, 5);

    // And the other way round: the context (and its registry) goes first.
    auto list2 = std::make_unique<ObjectListModel>();
    list2->fromJson(QJsonArray{ 9 }, context.get());
    context.reset();
    // The row for id 9 can no longer be resolved, and it stays in the list as null.
    QCOMPARE(list2->length(), 1);
    QCOMPARE(list2->get(0), nullptr);
}

// Writes a Document to a file and reads it back into new objects. The reference lists must then
// point at the new children, including one that is referred to before it has been read.
void tst_ObjectListModelJson::documentRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("lists.json");
    ObjectFactoryRegistry factories;

    {
        // An owning list of members and a reference list into it, in one document.
        Document doc;
        Node *a = doc.addChild("a", 1);
        Node *b = doc.addChild("b", 2);
        Node *c = doc.addChild("c", 3);
        doc.links()->append(c);
        doc.links()->append(a);
        doc.links()->append(nullptr);
        doc.links()->append(c);
        b->links()->append(c); // refers forward into the owning list
        JsonContext writer(&factories);
        // The destructor closes and flushes the file at the end of this block, before it is opened
        // again for reading.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(writer.toJson(&doc).toObject()).toJson());
    }

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    JsonContext reader(&factories);
    // Built without a parent, so the smart pointer is the only owner and deletes the document with
    // its children.
    std::unique_ptr<QObject> read(reader.constructFromJson(QString(), json, nullptr));
    auto *doc = qobject_cast<Document *>(read.get());
    QVERIFY(doc);
    QCOMPARE(namesOf(*doc->children()), (QStringList{ "a", "b", "c" }));
    QCOMPARE(namesOf(*doc->links()), (QStringList{ "c", "a", "null", "c" }));
    // Compares addresses, because equal names alone would not rule out that the link holds a
    // second object named "c".
    QCOMPARE(doc->links()->get(0), doc->children()->get(2));
    auto *b = static_cast<Node *>(doc->children()->get(1));
    QCOMPARE(namesOf(*b->links()), QStringList{ "c" });
    // When b is read, c has not been built yet, so this link was a null row first and was filled
    // once c came.
    QCOMPARE(b->links()->get(0), doc->children()->get(2));
    for (QObject *child : doc->children()->objects())
        QCOMPARE(child->parent(), doc);
}

// No test needs a window system, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_ObjectListModelJson)
#include "tst_objectlistmodel_json.moc"

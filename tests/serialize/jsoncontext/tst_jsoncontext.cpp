/*
 * Turns trees of QObjects into JSON and back through JsonContext and compares the results with the
 * source tree, Qt's JSON text and a script engine's JSON functions. A writing context draws ids
 * and adds "@type"; a reading one looks up the class, constructs the object, and runs the creation
 * hook and registers the "@id" before the object reads its data, so that references complete on
 * the way. Type registrations, g_onFill and the creation hook are global, so a test puts the hooks
 * back. Expected messages are announced before the call that logs them, because any other warning
 * fails the test.
 */
#include "jsonfixtures.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsonobjectregistry.h"
#include "zel/serialize/jsonwriter.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QDir>
#include <QFile>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <memory>

using namespace zel;
using namespace fixtures;

// Writes an "@type" of its own, which the context must replace.
class Liar : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
public:
    Q_INVOKABLE explicit Liar(QObject *parent = nullptr) : QObject(parent) { }
    QJsonValue toJson(JsonContext *) override
    {
        return QJsonObject{ { "@type", "somethingElse" }, { "x", 1 } };
    }
    void fromJson(const QJsonValue &, JsonContext *) override { }
};
// Runs at static initialisation, so the name is known before the first test. Without it toJson
// would log an unregistered type, and init() turns that warning into a failure.
static const JsonTypeRegistration<Liar> s_liarType(QStringLiteral("Liar"));

// A class with two invokable constructors, the one taking only the parent second.
class TwoConstructors : public Node
{
    Q_OBJECT
public:
    // Declared first, so it comes first in the meta-object: a lookup that took the first
    // constructor, without matching its parameters, would find this one.
    Q_INVOKABLE TwoConstructors(int mark, QObject *parent) : Node(parent), mark(mark) { }
    // Leaves mark at 1, by which constructorsFoundPerClass sees that this constructor ran.
    Q_INVOKABLE explicit TwoConstructors(QObject *parent = nullptr) : Node(parent), mark(1) { }
    int mark = 0;
};
static const JsonTypeRegistration<TwoConstructors> s_twoType(QStringLiteral("TwoConstructors"));

// A subclass without an invokable constructor of its own (its base's does not count).
class NoConstructorNode : public Node
{
    Q_OBJECT
public:
    // Not Q_INVOKABLE, so moc lists no constructor for this class. The lookup must report that and
    // must not reach for Node's, which would create a plain Node under the wrong name.
    explicit NoConstructorNode(QObject *parent = nullptr) : Node(parent) { }
};
static const JsonTypeRegistration<NoConstructorNode>
        s_noConstructorType(QStringLiteral("NoConstructorNode"));

// A node that writes its own JSON straight: the members out of order, its own "@type" (which the
// context replaces) and a member that comes out undefined.
class StreamNode : public Node
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit StreamNode(QObject *parent = nullptr) : Node(parent) { }

    // Registered below for StreamNode's meta-object, which is what makes the static_cast hold. The
    // text must equal the one that Node::toJson leads to, so the members have to come out sorted,
    // without "gone" and with the registered "@type".
    static void write(QObject *object, JsonWriter &writer, JsonContext *context)
    {
        auto *node = static_cast<StreamNode *>(object);
        // Ids in the order the tree road takes them: this node, its reference, its children.
        const int id = context->objectToId(node);
        writer.beginObject();
        writer.key(QStringLiteral("value"));
        writer.intValue(node->value);
        writer.key(QStringLiteral("@type"));
        writer.stringValue(QStringLiteral("somethingElse"));
        writer.key(QStringLiteral("name"));
        writer.stringValue(node->objectName());
        writer.key(QStringLiteral("ref"));
        // Draws the reference's id before the children are written. Node::toJson does the same,
        // and another order would number the objects differently: in a fresh registry the node is
        // 1 and its reference 2, whatever the children get.
        writer.value(context->objectToIdValue(node->ref));
        writer.key(QStringLiteral("gone"));
        // QJsonObject drops a member set to undefined, so the written text must leave out this key
        // as well.
        writer.undefinedValue();
        writer.key(QStringLiteral("children"));
        writeObjectJson(writer, context, node->children());
        writer.key(QStringLiteral("links"));
        writeObjectJson(writer, context, node->links());
        writer.key(QStringLiteral("@id"));
        // The id was drawn at the start but is written last; in sorted order "@id" comes first.
        writer.intValue(id);
        writer.endObject();
    }
};
static const JsonTypeRegistration<StreamNode> s_streamNodeType(QStringLiteral("StreamNode"));
// Initialising the bool runs the registration before main; the value itself is not read.
static const bool s_streamNodeWriter
        = registerJsonStreamWriter(&StreamNode::staticMetaObject, &StreamNode::write);

// A property map whose class has no registered name, for the case where "@type" is written empty.
class UnlistedPropertyMap : public QQmlPropertyMap
{
    Q_OBJECT
public:
    // Passing this to the protected constructor makes the map's dynamic meta-object build on the
    // subclass; a QQmlPropertyMap subclass needs it to be seen as its own type.
    UnlistedPropertyMap() : QQmlPropertyMap(this, nullptr) { }
};

namespace {

using Expected = QList<QPair<int, QString>>; // (message type, pattern)

// One announcement swallows one message, and QtTest fails the test when an announced message does
// not come. So the list must name a message as often as it is logged.
void expect(const Expected &messages)
{
    for (const auto &[type, pattern] : messages)
        QTest::ignoreMessage(QtMsgType(type), QRegularExpression(pattern));
}

// A chain of `depth` nodes, each the only child of the one above, named by their level.
QJsonObject nodeChain(int depth)
{
    // Works from the deepest node outwards in a loop, so a depth of 10,000 costs no recursion
    // here: depth 3 starts with "2", wraps it in "1" and then in "0". It needs a depth of at least
    // 1.
    QJsonObject node { { "@type", "fixtures::Node" }, { "name", QString::number(depth - 1) } };
    for (int level = depth - 2; level >= 0; --level) {
        node = QJsonObject { { "@type", "fixtures::Node" },
                             { "name", QString::number(level) },
                             { "children", QJsonArray { node } } };
    }
    return node;
}

// A readable picture of a tree: name(value)->refName [children] {links}.
QString describe(QObject *object)
{
    // Node a with value 1, a reference to d and a link to b reads "fixtures::Node:a(1)->d {b}".
    // Empty parts are left out, so two trees with equal pictures agree in class, name, value,
    // order and the names of their targets.
    auto *node = qobject_cast<Node *>(object);
    if (!node)
        return object ? QStringLiteral("?") : QStringLiteral("null");
    QString out = QStringLiteral("%1:%2(%3)")
                          .arg(QString::fromLatin1(node->metaObject()->className()),
                               node->objectName())
                          .arg(node->value);
    if (node->ref)
        out += QStringLiteral("->") + node->ref->objectName();
    QStringList children;
    // Children are drawn in full, while ref and links show names alone: they can point upwards or
    // at the node itself, and following them would never end.
    for (QObject *child : node->children()->objects())
        children.append(describe(child));
    if (!children.isEmpty())
        out += QStringLiteral(" [") + children.join(", ") + QLatin1Char(']');
    QStringList links;
    for (QObject *link : node->links()->objects())
        links.append(link ? link->objectName() : QStringLiteral("null"));
    if (!links.isEmpty())
        out += QStringLiteral(" {") + links.join(", ") + QLatin1Char('}');
    return out;
}

// A document with references forward, backward, to itself, to the root and a null link.
std::unique_ptr<Document> makeDocument()
{
    // The tree is root [a, b [c], d]. The children belong to their lists, so deleting the returned
    // root deletes all five nodes.
    auto doc = std::make_unique<Document>();
    doc->setObjectName("root");
    Node *a = doc->addChild("a", 1);
    Node *b = doc->addChild("b", 2);
    Node *c = b->addChild("c", 3);
    Node *d = doc->addChild("d", 4);
    a->ref = d;   // forward
    d->ref = a;   // backward
    c->ref = c;   // itself
    b->ref = doc.get();
    doc->ref = c; // into a subtree read later
    // links does not own its objects, so d and c can stand here and in a children list at once.
    doc->links()->append(d);
    doc->links()->append(nullptr);
    doc->links()->append(c);
    a->links()->append(b);
    return doc;
}

// A file that cannot be opened gives undefined, which constructFromJson turns into null without a
// message; text that does not parse gives an empty object.
QJsonValue readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonValue::Undefined;
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool writeFile(const QString &path, const QJsonValue &json)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(QJsonDocument(json.toObject()).toJson()) > 0;
}

} // namespace

// QtTest runs the private slots as tests, once per row where a matching _data slot fills a table,
// with init() before each row. A failing QCOMPARE or QVERIFY returns from the slot at once, so a
// test that changes a global hook restores it before it checks.
class tst_JsonContext : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void toJsonOfObjectsWithoutJson();
    void toJsonAddsTypeToObjectResultsOnly();
    void toJsonOfUnregisteredSerializable();
    void propertyMaps();
    void indentedTextOfObjects();
    void textWrittenStraightAsTheTreeGivesIt_data();
    void textWrittenStraightAsTheTreeGivesIt();
    void indentedTextKeepsNumbers_data();
    void indentedTextKeepsNumbers();
    void scriptTextAsStringifyWritesIt_data();
    void scriptTextAsStringifyWritesIt();
    void textReadAsJsonParseReadsIt_data();
    void textReadAsJsonParseReadsIt();
    void fromJsonTextFillsTheObject();

    void constructFromJson_data();
    void constructFromJson();
    void constructThroughFactories();
    void constructorsFoundPerClass();
    void creationHookRunsBeforeFilling();
    void constructListDropsFailedElements();
    void constructionNestingDepth_data();
    void constructionNestingDepth();
    void malformedObjectTrees_data();
    void malformedObjectTrees();

    void fromJsonRegistersIdFirst_data();
    void fromJsonRegistersIdFirst();
    void fromJsonOfOtherTypeLogsDebug();
    void fromJsonOfPlainObjectDoesNothing();

    void objectToStrIdAndIdValue_data();
    void objectToStrIdAndIdValue();
    void objectToStrIdWithoutEnvironment();
    void objectFromDynId_data();
    void objectFromDynId();

    void childContextSharesRegistry();
    void givenRegistryIsNotOwned();
    void versionProtocol();
    void settingsSignals();
    void newContext();

    void wholeDocumentRoundTrip_data();
    void wholeDocumentRoundTrip();
    void forwardReferenceCompletedWhileTargetIsRead();
    void unresolvedReferenceIsHarmless();
    void freshEnginesRoundTrip();
    void scriptCallbackAfterEngineIsGone();
};

// Set for each test anew: a warning that no ignoreMessage call announced fails the test. Debug
// messages are not covered, but an announced one still has to arrive.
void tst_JsonContext::init()
{
    QTest::failOnWarning(QRegularExpression(".*"));
}

void tst_JsonContext::toJsonOfObjectsWithoutJson()
{
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    QCOMPARE(context.toJson(nullptr), QJsonValue(QJsonValue::Null));

    PlainThing registered;
    // Registered but not JsonSerializable: null without a warning. The bare QObject below has no
    // registered name either and gives null with a warning.
    QCOMPARE(context.toJson(&registered), QJsonValue(QJsonValue::Null));

    QObject plain;
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^zel::JsonContext::toJson Unregistered type for "
                                            "QObject\\(0x[0-9a-f]+\\)$"));
    QCOMPARE(context.toJson(&plain), QJsonValue(QJsonValue::Null));
}

void tst_JsonContext::toJsonAddsTypeToObjectResultsOnly()
{
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);

    Node node;
    node.setObjectName("n");
    const QJsonObject json = context.toJson(&node).toObject();
    QCOMPARE(json.value("@type").toString(), QStringLiteral("fixtures::Node"));
    QCOMPARE(json.value("name").toString(), QStringLiteral("n"));

    Liar liar;
    QCOMPARE(context.toJson(&liar),
             QJsonValue(QJsonObject{ { "@type", "Liar" }, { "x", 1 } }));

    Tag tag;
    tag.text = "hello";
    // A string has no room for "@type", so it comes out bare, and reading it back takes a hint
    // from outside.
    QCOMPARE(context.toJson(&tag), QJsonValue("hello"));
}

void tst_JsonContext::toJsonOfUnregisteredSerializable()
{
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    Unlisted unlisted;
    unlisted.value = 7;
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("Unregistered type for fixtures::Unlisted\\("));
    const QJsonObject json = context.toJson(&unlisted).toObject();
    QVERIFY(!json.contains("@type"));
    QCOMPARE(json.value("value").toInt(), 7);

    // Readable only through a hint.
    JsonContext reader(&factories);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unable to find type information"));
    QCOMPARE(reader.constructFromJson(QString(), json, nullptr), nullptr);
    // The hint names the base class, so the data comes back as a Node: the class Unlisted is lost,
    // its value 7 is kept. With no parent given, the caller owns the result.
    std::unique_ptr<QObject> back(reader.constructFromJson("fixtures::Node", json, nullptr));
    QVERIFY(qobject_cast<Node *>(back.get()));
    QCOMPARE(static_cast<Node *>(back.get())->value, 7);
}

// Every line is indented by 2 spaces per level of nesting, and the text reads back as the
// object's JSON.
void tst_JsonContext::indentedTextOfObjects()
{
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    QCOMPARE(context.toIndentedJson(nullptr), QByteArray("null"));

    auto doc = makeDocument();
    // Brackets, quotes and a line break inside a string must not count: the break is escaped, so
    // the name stays on one line, and that line ends in a quote or comma, so the check below does
    // not take "{[" for an opening.
    doc->addChild("with \"quotes\",\n  a line break and  spaces {[", 5);
    const QByteArray text = context.toIndentedJson(doc.get());
    QJsonParseError error;
    const QJsonDocument back = QJsonDocument::fromJson(text, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(back.object(), context.toJson(doc.get()).toObject());

    int depth = 0;
    const QList<QByteArray> lines = text.split('\n');
    QVERIFY(lines.size() > 20);
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        // A closing bracket lowers the depth before the comparison and an opening one raises it
        // afterwards, so a "}" stands level with the line that opened it. At depth 2 a line must
        // start with 4 spaces.
        const QByteArray body = line.trimmed();
        if (body.startsWith('}') || body.startsWith(']'))
            --depth;
        QCOMPARE(line.size() - line.trimmed().size(), 2 * depth);
        if (body.endsWith('{') || body.endsWith('['))
            ++depth;
    }
    QCOMPARE(depth, 0);

    // Keys come out sorted, "a" before "b", whatever order they were put in, and a container ends
    // with a line break, while the null above had none.
    QCOMPARE(JsonContext::indentedJson(QJsonObject { { "b", QJsonArray { 1, "x" } },
                                                     { "a", QJsonObject { { "c", true } } } }),
             QByteArray("{\n"
                        "  \"a\": {\n"
                        "    \"c\": true\n"
                        "  },\n"
                        "  \"b\": [\n"
                        "    1,\n"
                        "    \"x\"\n"
                        "  ]\n"
                        "}\n"));
}

void tst_JsonContext::textWrittenStraightAsTheTreeGivesIt_data()
{
    QTest::addColumn<QObject *>("object");
    QTest::addColumn<int>("unregistered"); // objects in it without a type name

    // Owned by the test object, so that they outlive the rows.
    const auto keep = [this](QObject *object) {
        object->setParent(this);
        return object;
    };

    QTest::newRow("null") << static_cast<QObject *>(nullptr) << 0;
    auto *tag = new Tag;
    tag->text = QStringLiteral("a \"tag\"\n é");
    QTest::newRow("string JSON") << keep(tag) << 0;
    QTest::newRow("no JSON") << keep(new PlainThing) << 0;
    QTest::newRow("own type replaced") << keep(new Liar) << 0;
    // The child is a plain registered Node, so one object lacks a name and one warning comes per
    // writing.
    auto *unlisted = new Unlisted;
    unlisted->addChild("child", 3);
    QTest::newRow("unregistered") << keep(unlisted) << 1;
    QTest::newRow("converted tree") << keep(makeDocument().release()) << 0;

    auto *stream = new StreamNode;
    stream->setObjectName("s");
    stream->value = 9;
    QTest::newRow("self-writing alone") << keep(stream) << 0;

    // Converted and self-writing nodes inside each other, with references across both.
    auto *mixed = new Document;
    // Nests the two kinds both ways: mixed (converted) holds s1 (self-writing), which holds n1
    // (converted), which holds s2 (self-writing). Converted JSON must fit into streamed text and
    // the other way round.
    mixed->setObjectName("mixed");
    auto *s1 = new StreamNode;
    s1->setObjectName("s1");
    s1->value = 1;
    mixed->children()->append(s1);
    Node *n1 = s1->addChild("n1", 2);
    auto *s2 = new StreamNode;
    s2->setObjectName("s2");
    n1->children()->append(s2);
    auto *t = new Tag;
    t->text = "t";
    s1->children()->append(t);
    s1->children()->append(new PlainThing);
    // The references run up (s2 to mixed) and ahead (mixed to n1, n1 to s2). mixed draws id 1 and
    // n1, as its reference, id 2 before s1 has one, so both ways of writing must draw ids in the
    // same order.
    s2->ref = mixed;
    n1->ref = s2;
    mixed->ref = n1;
    mixed->links()->append(s2);
    mixed->links()->append(nullptr);
    s1->links()->append(n1);
    QTest::newRow("mixed") << keep(mixed) << 0;

    auto *map = new QQmlPropertyMap;
    map->insert("b", 2.5);
    map->insert("a", QStringLiteral("x"));
    auto *inMap = new StreamNode(map);
    inMap->setObjectName("inMap");
    map->insert("node", QVariant::fromValue<QObject *>(inMap));
    QTest::newRow("property map") << keep(map) << 0;

    auto *owning = new ObjectListModel;
    owning->setObjectOwnership(true);
    owning->append(new StreamNode);
    owning->append(new Node);
    owning->append(new Tag);
    QTest::newRow("owning list") << keep(owning) << 0;
    auto *references = new ObjectListModel;
    // This list does not own its objects: s1 and n1 remain in the tree of mixed.
    references->append(s1);
    references->append(n1);
    QTest::newRow("reference list") << keep(references) << 0;
}

// The straight writer gives the bytes of the tree road (the object's JSON, then Qt's text of
// it), compact and indented, with the same ids.
void tst_JsonContext::textWrittenStraightAsTheTreeGivesIt()
{
    QFETCH(QObject *, object);
    QFETCH(int, unregistered);

    ObjectFactoryRegistry factories;
    // The three writings of the object itself, as tree, indented and compact, log the warning once
    // each per unregistered object; the list further down announces its own.
    for (int pass = 0; pass < 3 * unregistered; ++pass)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unregistered type for"));

    // Each writing gets a fresh context, so that ids start again at 1 and the texts can be equal
    // byte for byte. A shared context would hand out the ids it already has and hide a different
    // order of drawing them.
    JsonContext treeContext(&factories);
    const QJsonValue tree = treeContext.toJson(object);
    // The tree may be a bare string or null, so it is wrapped in an array to get a document;
    // cutting the first and last byte takes the brackets off again: [null] becomes null.
    QByteArray compact = QJsonDocument(QJsonArray { tree }).toJson(QJsonDocument::Compact);
    compact = compact.mid(1, compact.size() - 2);

    JsonContext indentedContext(&factories);
    QCOMPARE(indentedContext.toIndentedJson(object), JsonContext::indentedJson(tree));
    JsonContext compactContext(&factories);
    QCOMPARE(compactObjectJson(&compactContext, object), compact);

    // A list of objects is the array of their texts.
    JsonContext listContext(&factories);
    // An indent of 4 is what QJsonDocument::toJson uses, unlike the 2 of toIndentedJson.
    JsonWriter writer(4);
    for (int pass = 0; pass < unregistered; ++pass)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unregistered type for"));
    writeObjectListJson(writer, &listContext, { object, nullptr });
    QCOMPARE(writer.text(), QJsonDocument(QJsonArray { tree, QJsonValue::Null }).toJson());
}

void tst_JsonContext::scriptTextAsStringifyWritesIt_data()
{
    QTest::addColumn<QJsonValue>("json");
    // Chosen around the points where JavaScript changes its number form: 1e-6 is written 0.000001
    // but 1e-7 as 1e-7, 1e20 in full but 1e21 as 1e+21. -0 is written 0, and NaN and the
    // infinities become null.
    const double numbers[] = { 0.0, -0.0, 1.0, -1.0, 0.1, 1.0 / 3.0, 123.456, 1e-6, 1.5e-7,
                               1e-7, 1e20, 1e21, 1.2345e21, 123456789012345680000.0,
                               9007199254740993.0, 5e-324, 1.7976931348623157e308, -2.5e-300,
                               qQNaN(), qInf(), -qInf() };
    for (const double d : numbers)
        QTest::addRow("number %.17g", d) << QJsonValue(d);
    // 2^53 + 1, which a double cannot hold: the script sees 9007199254740992, and the C++ text has
    // to show that rounding too.
    QTest::newRow("64-bit integer") << QJsonValue(qint64(9007199254740993LL));
    QTest::newRow("texts") << QJsonValue(QJsonArray {
            "", "plain", "quote \" backslash \\ slash /", "\b\f\n\r\t", QString(QChar(1)),
            QStringLiteral("\u001f \u007f \u00e4\u20ac \U0001F600"), "\u2028\u2029" });
    QTest::newRow("scalars") << QJsonValue(QJsonArray { true, false, QJsonValue::Null, 3 });
    QTest::newRow("empty containers") << QJsonValue(QJsonObject {
            { "a", QJsonArray() }, { "b", QJsonObject() }, { "c", QJsonArray { QJsonArray() } } });
    // Keys that are array indices come first, by value; "01", "-1" and 2^32-1 are no indices.
    QTest::newRow("index keys") << QJsonValue(QJsonObject {
            { "b", 1 }, { "10", 2 }, { "9", 3 }, { "01", 4 }, { "-1", 5 }, { "0", 6 },
            { "4294967294", 7 }, { "4294967295", 8 }, { "A", 9 }, { "\u00e4", 10 } });
    QTest::newRow("nested") << QJsonValue(QJsonObject {
            { "objects", QJsonArray { QJsonObject { { "@id", 1 }, { "name", "P1" },
                                                    { "value", 0.30000000000000004 } },
                                      QJsonObject { { "@id", 2 }, { "list", QJsonArray { 1, "x", QJsonObject { { "deep", QJsonArray { 1e-9 } } } } } } } },
            { "version", "1.2" } });
    QTest::newRow("lone value") << QJsonValue("text");
}

// The C++ road writes the bytes that JSON.stringify of the same JSON writes in a script, at
// indents 0 (compact) and 2, the forms the project entries use.
void tst_JsonContext::scriptTextAsStringifyWritesIt()
{
    QFETCH(QJsonValue, json);
    QJSEngine engine;
    // JSON.stringify takes a replacer before the indent; the wrapper fills it with null.
    QJSValue stringify = engine.evaluate(
            QStringLiteral("(function (value, indent) { return JSON.stringify(value, null, indent) })"));
    for (const int indent : { 0, 2 }) {
        const QJSValue text =
                stringify.call({ engine.toScriptValue(json), QJSValue(indent) });
        QCOMPARE(JsonContext::scriptJsonText(json, indent), text.toString().toUtf8());
    }
}

void tst_JsonContext::textReadAsJsonParseReadsIt_data()
{
    QTest::addColumn<QByteArray>("text");
    // false means that the text is left to the script, be it valid or not: parseScriptJsonText
    // then reports that it did not read it.
    QTest::addColumn<bool>("readInCpp");
    // Shows what the C++ reader takes: whole numbers of up to 15 digits, fractions and exponents,
    // the escapes, a surrogate pair and index-like keys. The 19 digits of the last string are
    // text, so the limit on long integers must not apply to them.
    QTest::newRow("object of every kind")
            << QByteArray("{\"@type\":\"Thing\",\"n\":[0,-0.5,0.1,1e-7,1.5e+300,1E21,123,"
                          "0.30000000000000004,999999999999999],\"s\":[\"\",\"a\\\"b\\\\c\\/\","
                          "\"\\b\\f\\n\\r\\t\\u0001\\u00e4\",\"\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\","
                          "\"\\ud83d\\ude00\",\"1234567890123456789\"],\"c\":[{},[],[[]]],"
                          "\"k\":{\"10\":1,\"9\":2,\"b\":true,\"a\":false,\"z\":null}}")
            << true;
    QTest::newRow("array at the top, whitespace around")
            << QByteArray(" \r\n\t[1, {\"x\" : 2}]\n\n") << true;
    QTest::newRow("the last of a repeated key") << QByteArray("{\"a\":1,\"a\":2}") << true;
    QTest::newRow("indented as saved")
            << QByteArray("{\n  \"list\": [\n    1.25,\n    \"x\"\n  ]\n}") << true;
    // The script rounds integers past 2^53; so does C++ only for what the script reads.
    QTest::newRow("integer of 16 digits") << QByteArray("{\"a\":9007199254740993}") << false;
    // Past 2^53 neighbouring integers fall together in a script number, so the long ones are not
    // read in C++. The minus sign must not hide the length from the check.
    QTest::newRow("negative integer of 19 digits")
            << QByteArray("[-1234567890123456789]") << false;
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf{\"a\":1}") << false;
    // JSON wants control characters in a string escaped, so the raw ones in these two rows are
    // left to the script.
    QTest::newRow("raw tab inside a string") << QByteArray("{\"a\":\"x\ty\"}") << false;
    QTest::newRow("raw line break inside a string") << QByteArray("[\"x\ny\"]") << false;
    // Valid JSON, but the C++ reader takes an object or an array at the top.
    QTest::newRow("number at the top") << QByteArray("5") << false;
    QTest::newRow("text at the top") << QByteArray("\"x\"") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("cut short") << QByteArray("{\"a\":[1,2") << false;
    QTest::newRow("bad UTF-8") << QByteArray("{\"a\":\"\xff\xfe\"}") << false;
    QTest::newRow("number too large") << QByteArray("[1e400]") << false;
    QTest::newRow("something after the end") << QByteArray("{} x") << false;
    QTest::newRow("single quotes") << QByteArray("{'a':1}") << false;
}

// The C++ road reads text into what JSON.parse gives fromJson in a script (the conversion of
// the script value a QML handler passes), or leaves it to the script.
void tst_JsonContext::textReadAsJsonParseReadsIt()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, readInCpp);
    QJsonValue cpp;
    QCOMPARE(JsonContext::parseScriptJsonText(text, &cpp), readInCpp);

    QJSEngine engine;
    QJSValue parse = engine.evaluate(QStringLiteral("(function (text) { return JSON.parse(text) })"));
    // Called for the refused texts too, where it may return an error value that is not looked at.
    const QJSValue parsed = parse.call({ QJSValue(QString::fromUtf8(text)) });
    if (!readInCpp)
        return;
    QVERIFY(!parsed.isError());
    const QJsonValue script = engine.fromScriptValue<QJsonValue>(parsed);
    QCOMPARE(cpp, script);
    QCOMPARE(cpp.toVariant(), script.toVariant());
    QCOMPARE(JsonContext::scriptJsonText(cpp, 2), JsonContext::scriptJsonText(script, 2));
}

// fromJsonText fills an object from the text of its JSON, as the saved entry is read back;
// text left to the script leaves the object as it was.
void tst_JsonContext::fromJsonTextFillsTheObject()
{
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    Node original;
    original.value = 7;
    // addChild returns the new child, so b lies below a: the tree is original [a [b], c], with two
    // direct children.
    original.addChild(QStringLiteral("a"), 1)->addChild(QStringLiteral("b"), 2);
    original.addChild(QStringLiteral("c"), 3);
    const QJsonValue json = context.toJson(&original);
    const QByteArray text = JsonContext::scriptJsonText(json, 2);

    JsonContext reading(&factories);
    Node copy;
    QVERIFY(reading.fromJsonText(&copy, text));
    QCOMPARE(copy.value, 7);
    QCOMPARE(copy.children()->rowCount(), 2);
    // A new context draws ids from 1 in the same order as the first writing, so equal trees give
    // equal JSON, ids included.
    QCOMPARE(JsonContext(&factories).toJson(&copy), json);

    Node untouched;
    untouched.value = 5;
    // The integer is 2^53 + 1, past what a script number holds exactly, and the second text is cut
    // short. Both are refused before anything is filled in, so value stays 5.
    QVERIFY(!reading.fromJsonText(&untouched, QByteArray("{\"value\":9007199254740993}")));
    QVERIFY(!reading.fromJsonText(&untouched, QByteArray("{\"value\":")));
    QCOMPARE(untouched.value, 5);

    // An entry that must be one object reads the object and leaves an array to the script.
    Node object;
    QVERIFY(reading.fromJsonObjectText(&object, text));
    QCOMPARE(JsonContext(&factories).toJson(&object), json);
    QVERIFY(!reading.fromJsonObjectText(&untouched, QByteArray("[{\"value\": 1}]")));
    QVERIFY(!reading.fromJsonObjectText(&untouched, QByteArray("{\"value\":")));
    QCOMPARE(untouched.value, 5);
}

void tst_JsonContext::indentedTextKeepsNumbers_data()
{
    QTest::addColumn<QJsonValue>("number");
    // 0.1 has no exact binary form; the text needs enough digits to lead back to the same double.
    QTest::newRow("0.1") << QJsonValue(0.1);
    QTest::newRow("1e-7") << QJsonValue(1e-7);
    QTest::newRow("1e21") << QJsonValue(1e21);
    QTest::newRow("-123.456789012345") << QJsonValue(-123.456789012345);
    // 2^53, the end of the range in which a double holds each integer.
    QTest::newRow("2^53") << QJsonValue(qint64(9007199254740992));
    QTest::newRow("large integer") << QJsonValue(qint64(1234567890123456));
    QTest::newRow("negative integer") << QJsonValue(qint64(-2147483649));
}

void tst_JsonContext::indentedTextKeepsNumbers()
{
    QFETCH(QJsonValue, number);
    const QByteArray text = JsonContext::indentedJson(
            QJsonObject { { "value", number }, { "list", QJsonArray { number } } });
    const QJsonObject back = QJsonDocument::fromJson(text).object();
    QCOMPARE(back.value("value").toDouble(), number.toDouble());
    QCOMPARE(back.value("list").toArray().at(0).toDouble(), number.toDouble());
    // toInteger() gives 0 for a number that is no whole 64-bit integer, as 0.1 or 1e21, so the
    // condition leaves those rows out.
    if (number.toDouble() == double(number.toInteger()))
        QCOMPARE(back.value("value").toInteger(), number.toInteger());
    // The script engine's reader, which loads the project's entries, reads the same numbers.
    QJSEngine engine;
    const QJSValue parsed = engine.evaluate(QStringLiteral("JSON.parse")).call(
            { QString::fromUtf8(text) });
    QCOMPARE(parsed.property("value").toNumber(), number.toDouble());
    QCOMPARE(parsed.property("list").property(0).toNumber(), number.toDouble());
}

void tst_JsonContext::propertyMaps()
{
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);

    QQmlPropertyMap map;
    map.insert("speed", 3.5);
    map.insert("label", "pump");
    Tag *tag = new Tag(&map);
    tag->text = "t";
    map.insert("tag", QVariant::fromValue<QObject *>(tag));
    const QJsonObject json = context.toJson(&map).toObject();
    QCOMPARE(json.value("@type").toString(), QStringLiteral("QQmlPropertyMap"));
    QCOMPARE(json.value("speed").toDouble(), 3.5);
    QCOMPARE(json.value("label").toString(), QStringLiteral("pump"));
    // Tag's JSON is a string, which cannot carry "@type", so the type name goes into the key after
    // an "@".
    QCOMPARE(json.value("tag@fixtures::Tag").toString(), QStringLiteral("t"));

    // Reading sets the keys of the data and keeps the others.
    QQmlPropertyMap target;
    // Two keys from before: "kept" is absent from the data and must survive, "speed" goes from 1.0
    // to 3.5.
    target.insert("kept", 1);
    target.insert("speed", 1.0);
    context.fromJson(&target, json);
    QCOMPARE(target.value("kept").toInt(), 1);
    QCOMPARE(target.value("speed").toDouble(), 3.5);
    // The key comes back without its type suffix, and the new Tag belongs to the map it was read
    // into.
    auto *readTag = qobject_cast<Tag *>(target.value("tag").value<QObject *>());
    QVERIFY(readTag);
    QCOMPARE(readTag->text, QStringLiteral("t"));
    QCOMPARE(readTag->parent(), &target);

    // Non-object JSON counts as an empty object.
    context.fromJson(&target, QJsonValue(42));
    QCOMPARE(target.value("kept").toInt(), 1);

    // A subclass without a name of its own still gets "@type", empty.
    UnlistedPropertyMap unlisted;
    unlisted.insert("a", 1);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unregistered type for"));
    // Unlike a JsonSerializable without a name, which gets no "@type" at all.
    QCOMPARE(context.toJson(&unlisted),
             QJsonValue(QJsonObject{ { "@type", "" }, { "a", 1 } }));
}

void tst_JsonContext::constructFromJson_data()
{
    // An empty expectedClass stands for a null result. The messages listed must come, and no other
    // warning may.
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QJsonValue>("json");
    QTest::addColumn<QString>("expectedClass");
    QTest::addColumn<Expected>("messages");

    const QJsonObject empty;
    QTest::newRow("hint only") << "fixtures::Node" << QJsonValue(empty) << "fixtures::Node"
                               << Expected{};
    // The more exact class from the data wins; the hint is a fallback for data without a usable
    // "@type".
    QTest::newRow("type wins over hint")
            << "fixtures::Node" << QJsonValue(QJsonObject{ { "@type", "fixtures::SubNode" } })
            << "fixtures::SubNode" << Expected{};
    QTest::newRow("type without hint")
            << "" << QJsonValue(QJsonObject{ { "@type", "fixtures::Node" }, { "value", 3 } })
            << "fixtures::Node" << Expected{};
    // An alias leads to SubNode's meta-object; the names differ, which gives the debug message but
    // no warning.
    QTest::newRow("alias")
            << "" << QJsonValue(QJsonObject{ { "@type", "OldSubNode" } }) << "fixtures::SubNode"
            << Expected{ { QtDebugMsg,
                           "^zel::JsonContext::fromJson Data of type \"OldSubNode\" is loaded as "
                           "fixtures::SubNode$" } };
    // Two messages: the name is not found, and then the data is loaded as another class than it
    // names.
    QTest::newRow("unknown type falls back to hint")
            << "fixtures::Node" << QJsonValue(QJsonObject{ { "@type", "Nope" } })
            << "fixtures::Node"
            << Expected{ { QtWarningMsg, "Missing type for.*\"Nope\"" },
                         { QtDebugMsg, "Data of type \"Nope\" is loaded as fixtures::Node" } };
    QTest::newRow("unknown type without hint")
            << "" << QJsonValue(QJsonObject{ { "@type", "Nope" } }) << ""
            << Expected{ { QtWarningMsg, "Missing type for.*\"Nope\"" },
                         { QtWarningMsg,
                           "^zel::JsonContext::constructFromJson Unable to find type information "
                           "for QJsonValue\\(object, .*Nope.*\\) with hint \"\"$" } };
    // A number as "@type" counts as none at all, so no name is looked up and the "Missing type"
    // warning stays away.
    QTest::newRow("type that is not a string")
            << "" << QJsonValue(QJsonObject{ { "@type", 5 } }) << ""
            << Expected{ { QtWarningMsg, "Unable to find type information for.*with hint \"\"" } };
    QTest::newRow("unknown hint")
            << "Nope" << QJsonValue(empty) << ""
            << Expected{ { QtWarningMsg, "Missing type for.*\"Nope\"" },
                         { QtWarningMsg, "Unable to find type information for .* with hint \"Nope\"" } };
    QTest::newRow("missing hint for plain value")
            << "" << QJsonValue(3) << ""
            << Expected{ { QtWarningMsg, "Unable to find type information for QJsonValue\\(double, "
                                         "3\\) with hint \"\"" } };
    // Null and undefined mean no object, so they yield null quietly, even with a good hint.
    QTest::newRow("null") << "fixtures::Node" << QJsonValue(QJsonValue::Null) << "" << Expected{};
    QTest::newRow("undefined") << "fixtures::Node" << QJsonValue(QJsonValue::Undefined) << ""
                               << Expected{};
    QTest::newRow("string JSON through hint") << "fixtures::Tag" << QJsonValue("hi")
                                              << "fixtures::Tag" << Expected{};
    // EnvNode's one constructor takes an Env as well, which has to come from a factory, and none
    // is registered here.
    QTest::newRow("no one-argument constructor")
            << "fixtures::EnvNode" << QJsonValue(empty) << ""
            << Expected{ { QtWarningMsg, "^zel::JsonContext::constructFromJson Missing "
                                         "constructor: Q_INVOKABLE fixtures::EnvNode "
                                         "\\(QObject\\*\\)$" } };
    // Constructed though it has no JSON to read: registration alone is enough.
    QTest::newRow("plain registered class")
            << "fixtures::PlainThing" << QJsonValue(empty) << "fixtures::PlainThing" << Expected{};
}

void tst_JsonContext::constructFromJson()
{
    QFETCH(QString, hint);
    QFETCH(QJsonValue, json);
    QFETCH(QString, expectedClass);
    QFETCH(Expected, messages);

    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    QObject parent;
    expect(messages);
    QObject *object = context.constructFromJson(hint, json, &parent);
    if (expectedClass.isEmpty()) {
        QCOMPARE(object, nullptr);
        // A failed construction must leave no half-made child behind under the parent.
        QVERIFY(parent.children().isEmpty());
        return;
    }
    QVERIFY(object);
    QCOMPARE(QString::fromLatin1(object->metaObject()->className()), expectedClass);
    QCOMPARE(object->parent(), &parent);
    if (auto *node = qobject_cast<Node *>(object))
        QCOMPARE(node->value, json.toObject().value("value").toInt());
    if (auto *tag = qobject_cast<Tag *>(object))
        QCOMPARE(tag->text, json.toString());
}

void tst_JsonContext::constructThroughFactories()
{
    Env appEnv, docEnv;
    ObjectFactoryRegistry app;
    app.registerDefaultFactory<EnvNode>(&appEnv);
    // The document registry has app as its parent, so a lookup starts in document and goes on to
    // app.
    ObjectFactoryRegistry document(nullptr, &app);
    JsonContext context(&document);
    QObject parent;

    // The base class's factory in the parent registry creates the subclass through its own
    // (parent, Env*) constructor.
    QObject *child = context.constructFromJson("fixtures::EnvNodeChild",
                                               QJsonObject{ { "value", 5 } }, &parent);
    QVERIFY(qobject_cast<EnvNodeChild *>(child));
    // The factory passes the Env it was registered with on to the subclass's constructor.
    QCOMPARE(static_cast<EnvNodeChild *>(child)->env, &appEnv);
    QCOMPARE(static_cast<EnvNodeChild *>(child)->value, 5);
    QCOMPARE(child->parent(), &parent);

    // A class served by a factory but lacking the factory's constructor.
    QTest::ignoreMessage(QtWarningMsg,
                         "zel::JsonContext::constructFromJson Missing factory constructor: "
                         "Q_INVOKABLE fixtures::EnvNodeWithoutEnvCtor (QObject*, ...)");
    QCOMPARE(context.constructFromJson("fixtures::EnvNodeWithoutEnvCtor", QJsonObject{}, &parent),
             nullptr);

    // The nearest registry wins over the class distance.
    document.registerDefaultFactory<Node>(&docEnv);
    child = context.constructFromJson("fixtures::EnvNodeChild", QJsonObject{}, &parent);
    QVERIFY(qobject_cast<EnvNodeChild *>(child));
    // app has a factory for EnvNode, the direct base, and document one for Node, two steps up.
    // document is asked first, so docEnv arrives.
    QCOMPARE(static_cast<EnvNodeChild *>(child)->env, &docEnv);
    // The factory for Node now serves Node itself, which has no (parent, Env*) constructor. There
    // is no falling back to the plain constructor, so the result is null.
    QTest::ignoreMessage(QtWarningMsg,
                         "zel::JsonContext::constructFromJson Missing factory constructor: "
                         "Q_INVOKABLE fixtures::Node (QObject*, ...)");
    QCOMPARE(context.constructFromJson("fixtures::Node", QJsonObject{}, &parent), nullptr);

    // setFactoryRegistry switches the chain used from then on.
    ObjectFactoryRegistry empty;
    context.setFactoryRegistry(&empty);
    // Without a factory in the chain the plain (parent) constructor is used, so the Node that
    // failed just now can be made.
    QVERIFY(context.constructFromJson("fixtures::Node", QJsonObject{}, &parent));
    // Two EnvNodeChild objects and this Node; the failures left nothing.
    QCOMPARE(parent.children().size(), 3);
}

// Constructors are looked up once per class and reused: classes that share a base must each
// keep their own, with and without a factory, whatever the order they come in.
void tst_JsonContext::constructorsFoundPerClass()
{
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    QObject parent;
    // Node comes first and its subclasses after it, so a constructor remembered for the base and
    // reused for a subclass would show as the wrong class name.
    const QStringList types { "fixtures::Node", "fixtures::SubNode", "TwoConstructors",
                              "NoConstructorNode", "fixtures::Document" };
    // The first round looks the constructors up; the later ones must give the same results from
    // what was remembered, the failure and its warning included.
    for (int round = 0; round < 3; ++round) {
        for (const QString &type : types) {
            if (type == "NoConstructorNode") {
                QTest::ignoreMessage(QtWarningMsg,
                                     "zel::JsonContext::constructFromJson Missing constructor: "
                                     "Q_INVOKABLE NoConstructorNode (QObject*)");
            }
            QObject *object = context.constructFromJson(
                    "fixtures::Node", QJsonObject { { "@type", type } }, &parent);
            if (type == "NoConstructorNode") {
                QCOMPARE(object, nullptr);
                continue;
            }
            QVERIFY(object);
            QCOMPARE(QString::fromLatin1(object->metaObject()->className()), type);
            QCOMPARE(object->parent(), &parent);
            if (auto *two = qobject_cast<TwoConstructors *>(object))
                QCOMPARE(two->mark, 1);
        }
    }

    // A base class's factory serves subclasses through their own (parent, Env*) constructors.
    Env env;
    // The same registry and context as before, now with a factory: what was remembered for the
    // plain constructors must not stand in its way.
    factories.registerDefaultFactory<EnvNode>(&env);
    // This time the subclasses come before the base. The factory is found through the base, but
    // the constructor must come from the class itself.
    const QStringList envTypes { "fixtures::EnvNodeChild", "fixtures::EnvNodeWithoutEnvCtor",
                                 "fixtures::EnvNode" };
    for (int round = 0; round < 3; ++round) {
        for (const QString &type : envTypes) {
            if (type == "fixtures::EnvNodeWithoutEnvCtor") {
                QTest::ignoreMessage(QtWarningMsg,
                                     "zel::JsonContext::constructFromJson Missing factory "
                                     "constructor: Q_INVOKABLE fixtures::EnvNodeWithoutEnvCtor "
                                     "(QObject*, ...)");
            }
            QObject *object = context.constructFromJson(type, QJsonObject {}, &parent);
            if (type == "fixtures::EnvNodeWithoutEnvCtor") {
                // Null, though its own (parent) constructor exists: a class served by a factory
                // must have the factory's.
                QCOMPARE(object, nullptr);
                continue;
            }
            QVERIFY(object);
            QCOMPARE(QString::fromLatin1(object->metaObject()->className()), type);
            QCOMPARE(static_cast<EnvNode *>(object)->env, &env);
        }
    }
}

void tst_JsonContext::creationHookRunsBeforeFilling()
{
    // The hook is one static for the process, so the one in place is kept and put back before the
    // checks below can leave the function.
    const JsonContext::ObjectCreatedHook previous = JsonContext::objectCreatedHook();
    JsonContext::setObjectCreatedHook(&recordHooked);
    g_hookedObjects.clear();

    ObjectFactoryRegistry factories;
    JsonContext writer(&factories);
    auto doc = makeDocument();
    const QJsonValue json = writer.toJson(doc.get());

    JsonContext reader(&factories);
    std::unique_ptr<QObject> read(reader.constructFromJson(QString(), json, nullptr));
    JsonContext::setObjectCreatedHook(previous);

    auto *root = qobject_cast<Document *>(read.get());
    QVERIFY(root);
    // root, a, b, c and d. Links and references point at objects made elsewhere and create none.
    QCOMPARE(g_hookedObjects.size(), 5);
    // A parent is created, and its hook run, before its children are read.
    QCOMPARE(g_hookedObjects.first(), root);
    QVERIFY(root->hookedBeforeFill);
    for (QObject *object : std::as_const(g_hookedObjects))
        QVERIFY(static_cast<Node *>(object)->hookedBeforeFill);

    // fromJson on an existing object does not run the hook.
    g_hookedObjects.clear();
    JsonContext::setObjectCreatedHook(&recordHooked);
    Node existing;
    reader.fromJson(&existing, QJsonObject{ { "value", 1 } });
    JsonContext::setObjectCreatedHook(previous);
    QVERIFY(g_hookedObjects.isEmpty());
}

void tst_JsonContext::constructListDropsFailedElements()
{
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    QObject parent;
    // The elements are, in order: no type, so the hint applies; null; an unknown type; a class
    // that needs a factory; and a subclass of the hint.
    const QJsonArray array{ QJsonObject{ { "name", "first" } },
                            QJsonValue::Null,
                            QJsonObject{ { "@type", "Nope" } },
                            QJsonObject{ { "@type", "fixtures::EnvNode" } },
                            QJsonObject{ { "@type", "fixtures::SubNode" }, { "name", "last" } } };
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Missing type for.*Nope"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Data of type \"Nope\""));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Missing constructor"));
    const QObjectList list = context.constructListFromJson("fixtures::Node", array, &parent);
    // "Nope" falls back to the hint; EnvNode cannot be built; null yields nothing.
    QCOMPARE(list.size(), 3);
    // The survivors move up and keep their order: "last" goes from index 4 to 2.
    QCOMPARE(list[0]->objectName(), QStringLiteral("first"));
    QCOMPARE(QString::fromLatin1(list[1]->metaObject()->className()),
             QStringLiteral("fixtures::Node"));
    QCOMPARE(list[2]->objectName(), QStringLiteral("last"));
    QVERIFY(qobject_cast<SubNode *>(list[2]));
    QCOMPARE(parent.children().size(), 3);
}

void tst_JsonContext::constructionNestingDepth_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("intoExistingNode");
    QTest::addColumn<bool>("accepted");
    // The limit lies between these two rows: 256 nested objects are read, 257 are refused as a
    // whole.
    QTest::newRow("256-levels") << 256 << false << true;
    QTest::newRow("257-levels") << 257 << false << false;
    QTest::newRow("10000-levels") << 10000 << false << false;
    QTest::newRow("10000-levels-beside-a-good-child") << 10000 << true << false;
}

void tst_JsonContext::constructionNestingDepth()
{
    QFETCH(int, depth);
    QFETCH(bool, intoExistingNode);
    QFETCH(bool, accepted);
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    QObject owner;
    // One message is announced, so the refusal has to be logged once and not again on the way out
    // through the levels.
    if (!accepted) {
        QTest::ignoreMessage(QtWarningMsg, "zel::JsonContext::constructFromJson Too deeply "
                                           "nested: more than 256 levels");
    }

    if (intoExistingNode) {
        // Reading into a node that exists: the deep child goes entirely, its sibling stays.
        Node root(&owner);
        const QJsonObject json { { "name", "root" },
                                 { "children", QJsonArray { QJsonObject { { "name", "good" } },
                                                            nodeChain(depth) } } };
        context.fromJson(&root, json);
        QCOMPARE(root.children()->length(), 1);
        QCOMPARE(root.children()->get(0)->objectName(), QStringLiteral("good"));
        // findChildren searches the whole tree below root, so it would also find remains of the
        // refused chain that no list holds.
        QCOMPARE(root.findChildren<Node *>().size(), 1);
        return;
    }

    QObject *top = context.constructFromJson(QString(), nodeChain(depth), &owner);
    if (!accepted) {
        QCOMPARE(top, nullptr);
        // The levels built before the limit was met have to be deleted with the top.
        QVERIFY(owner.findChildren<Node *>().isEmpty());
        return;
    }
    QVERIFY(top);
    const QList<Node *> nodes = owner.findChildren<Node *>();
    QCOMPARE(nodes.size(), depth);
    auto *deepest = qobject_cast<Node *>(top);
    // Walks down in a loop; the names count from 0, so with 256 levels the last is "255".
    while (deepest->children()->length() > 0)
        deepest = qobject_cast<Node *>(deepest->children()->get(0));
    QCOMPARE(deepest->objectName(), QString::number(depth - 1));
}

void tst_JsonContext::malformedObjectTrees_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("parseError");
    QTest::addColumn<Expected>("messages");
    QTest::addColumn<QString>("tree");

    // Each input with the messages reading it gives (each pattern matched once) and the tree it
    // leaves, as describe() draws it; "null": the document was refused as a whole.
    struct Expectation
    {
        QString parseError;
        Expected messages;
        QString tree;
    };
    // The value is escaped, because brackets and braces in it would otherwise be read as parts of
    // the pattern.
    const auto unknownId = [](const char *value) {
        return qMakePair(int(QtWarningMsg),
                         QStringLiteral("^zel::JsonContext::objectFromDynId Unknown ID type: "
                                        "QJsonValue\\(%1\\)$")
                             .arg(QRegularExpression::escape(QLatin1String(value))));
    };
    const auto refused = [](const char *type, const char *expected) {
        return qMakePair(int(QtWarningMsg),
                         QStringLiteral("^zel::JsonContext::constructFromJson Refused type "
                                        "\"%1\" where %2 is expected$")
                             .arg(QLatin1String(type), QLatin1String(expected)));
    };
    // Keyed by file name. The message patterns cover reading and, for huge-ids.json, writing back,
    // where the new id is drawn.
    const QHash<QString, Expectation> expectations {
        { "truncated.json", { "unterminated string", {}, "null" } },
        { "deep-nesting-text.json", { "too deeply nested document", {}, "null" } },
        { "deep-nesting.json",
          { {},
            { { QtWarningMsg, "^zel::JsonContext::constructFromJson Too deeply nested: more "
                              "than 256 levels$" } },
            "null" } },
        { "wrong-type-top.json",
          { {}, { refused("fixtures::Tag", "fixtures::Document") }, "null" } },
        { "wrong-type-child.json",
          { {},
            { refused("zel::ZelList", "fixtures::Node"),
              refused("fixtures::PlainThing", "fixtures::Node") },
            "fixtures::Document:root(0) [fixtures::Node:a(1), fixtures::Node:b(2)->a] {a, b}" } },
        // An unknown class falls back to the class the list holds.
        { "unknown-class.json",
          { {},
            { { QtWarningMsg, "^zel::JsonTypeMapper::typeMetaObject Missing type for "
                              "\"NoSuchNode\"$" } },
            "fixtures::Document:root(0) [fixtures::Node:a(1), fixtures::Node:b(2)->a]" } },
        // References that are no id resolve to nothing; a number in the list of children is
        // read with the list's class, as values of classes whose JSON is no object are.
        { "non-object-values.json",
          { {},
            { unknownId("object, QJsonObject({\"id\":2})"), unknownId("array, QJsonArray([1])"),
              unknownId("object, QJsonObject({\"x\":1})"), unknownId("bool, true") },
            "fixtures::Document:root(0) [fixtures::Node:a(1) {null, root}, "
            "fixtures::Node:(0)] {null, a}" } },
        // Ids that are no whole number in int range register nothing.
        { "id-of-wrong-type.json",
          { {},
            { unknownId("bool, false") },
            "fixtures::Document:root(0) [fixtures::Node:a(1), fixtures::Node:b(2), "
            "fixtures::Node:c(3)]" } },
        // The first registration of an id wins.
        { "duplicate-ids.json",
          { {},
            { { QtCriticalMsg, "^zel::JsonObjectRegistry::registerObjectId Id was already "
                               "registered with another object 2 " } },
            "fixtures::Document:root(0)->a [fixtures::Node:a(1), fixtures::Node:b(2)->a] "
            "{a}" } },
        // INT_MAX is an id like any other; new ids for writing back come from the lowest
        // free one, said once.
        { "huge-ids.json",
          { {},
            { { QtWarningMsg, "^zel::JsonObjectRegistry::objectToId Id range exhausted, using "
                              "the lowest free Id: 1$" } },
            "fixtures::Document:root(0) [fixtures::Node:a(1)->root, fixtures::Node:b(2)] "
            "{root}" } },
        { "negative-ids.json",
          { {}, {}, "fixtures::Document:root(0)->a [fixtures::Node:a(1)->root] {a, null}" } },
    };

    // ZEL_TEST_DATA_DIR must be defined by the build as a string literal, as it is joined with the
    // next one.
    const QDir dir(QStringLiteral(ZEL_TEST_DATA_DIR "/malformed/objecttree"));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    // With a wrong path the list would be empty and the test would have no rows to fail on.
    QVERIFY(!files.isEmpty());
    for (const QString &file : files) {
        // The rows come from the directory, so a file without an entry above gets the mark
        // "<unlisted>", on which the test fails.
        const Expectation expected
            = expectations.value(file, Expectation { QStringLiteral("<unlisted>"), {}, {} });
        QTest::newRow(qPrintable(file))
            << dir.filePath(file) << expected.parseError << expected.messages << expected.tree;
    }
}

void tst_JsonContext::malformedObjectTrees()
{
    QFETCH(QString, path);
    QFETCH(QString, parseError);
    QFETCH(Expected, messages);
    QFETCH(QString, tree);
    QVERIFY2(parseError != QLatin1String("<unlisted>"), "every input needs its expectation");

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &error);
    QCOMPARE(error.errorString(), parseError.isEmpty() ? QStringLiteral("no error occurred")
                                                       : parseError);

    // Read the way a stored document is: its top object must be a document.
    ObjectFactoryRegistry factories;
    // Declared before the context, which uses it without owning it and so must go first.
    JsonObjectRegistry objects;
    JsonContext context(&factories, nullptr, &objects);
    QObject owner;
    QObject *top = nullptr;
    expect(messages);
    // Text that does not parse is not handed on; top stays null, and describe() draws it as
    // "null".
    if (error.error == QJsonParseError::NoError) {
        // Besides the hint, the last argument names the class the top object is expected to be of;
        // wrong-type-top.json is refused by it.
        top = context.constructFromJson(QStringLiteral("fixtures::Document"), json.object(),
                                        &owner, &Document::staticMetaObject);
    }
    QCOMPARE(describe(top), tree);
    if (!top) {
        // Nothing of a refused document is left.
        QVERIFY(owner.children().isEmpty());
        return;
    }
    // What was kept is whole: written and read again, it is the same tree.
    const QJsonValue written = context.toJson(top);
    // Nothing is shared with the first reading, and no further message is announced: what that
    // reading kept has to be written without the oddities of its input, or a new warning fails the
    // test.
    ObjectFactoryRegistry otherFactories;
    JsonContext reader(&otherFactories);
    QObject otherOwner;
    QCOMPARE(describe(reader.constructFromJson(QString(), written, &otherOwner)), tree);
}

void tst_JsonContext::fromJsonRegistersIdFirst_data()
{
    QTest::addColumn<QJsonValue>("id");
    // 0 in this column means that no id is registered.
    QTest::addColumn<int>("registeredAs");

    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0;
    QTest::newRow("zero") << QJsonValue(0) << 0;
    QTest::newRow("positive") << QJsonValue(12) << 12;
    QTest::newRow("negative") << QJsonValue(-3) << -3;
    // No rounding to 2, and in the next row no reading of "5" as 5: just whole numbers in int
    // range count.
    QTest::newRow("non-integral") << QJsonValue(2.5) << 0;
    QTest::newRow("string") << QJsonValue("5") << 0;
    QTest::newRow("bool") << QJsonValue(true) << 0;
    QTest::newRow("too large") << QJsonValue(1e12) << 0;
    QTest::newRow("INT_MAX") << QJsonValue(INT_MAX) << INT_MAX;
}

void tst_JsonContext::fromJsonRegistersIdFirst()
{
    QFETCH(QJsonValue, id);
    QFETCH(int, registeredAs);

    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    QJsonObject json{ { "name", "n" } };
    if (!id.isUndefined())
        json.insert("@id", id);

    Node node;
    context.fromJson(&node, json);
    QCOMPARE(node.objectName(), QStringLiteral("n"));
    // Node::fromJson notes this flag before it reads its data, so an id registered afterwards
    // would fail here.
    QCOMPARE(node.idRegisteredBeforeFill, registeredAs != 0);
    QCOMPARE(context.objectRegistry()->idTable().size(), size_t(registeredAs != 0 ? 1 : 0));
    if (registeredAs != 0)
        QCOMPARE(context.objectFromIdDontWait(registeredAs), &node);

    Node other;
    // Past INT_MAX there is no next id, so the search goes back to the lowest free one and says
    // so.
    if (registeredAs == INT_MAX)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Id range exhausted"));
    const int next = context.objectToId(&other);
    QVERIFY(next > 0);
    QVERIFY(next != registeredAs);
}

void tst_JsonContext::fromJsonOfOtherTypeLogsDebug()
{
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    Node node;
    QTest::ignoreMessage(QtDebugMsg,
                         "zel::JsonContext::fromJson Data of type \"fixtures::SubNode\" is "
                         "loaded as fixtures::Node");
    // The object exists and keeps its class; the "@type" in the data causes the message and
    // nothing else.
    context.fromJson(&node, QJsonObject{ { "@type", "fixtures::SubNode" }, { "value", 9 } });
    QCOMPARE(node.value, 9);

    // The own type and an empty type are quiet.
    context.fromJson(&node, QJsonObject{ { "@type", "fixtures::Node" }, { "value", 10 } });
    context.fromJson(&node, QJsonObject{ { "@type", "" }, { "value", 11 } });
    QCOMPARE(node.value, 11);
}

void tst_JsonContext::fromJsonOfPlainObjectDoesNothing()
{
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    QObject plain;
    // A QObject without JSON support is left alone entirely: not even its "@id" is registered, or
    // objectFromIdDontWait(4) would find it.
    context.fromJson(&plain, QJsonObject{ { "@id", 4 }, { "objectName", "x" } });
    context.fromJson(nullptr, QJsonObject{ { "@id", 4 } });
    QCOMPARE(plain.objectName(), QString());
    QCOMPARE(context.objectFromIdDontWait(4), nullptr);
}

void tst_JsonContext::objectToStrIdAndIdValue_data()
{
    QTest::addColumn<bool>("stringIds");
    QTest::addColumn<QString>("objectKind");
    QTest::addColumn<QString>("strId");
    QTest::addColumn<QJsonValue>("idValue");

    QTest::newRow("named, string ids") << true << "named" << "pump@fixtures::Node"
                                       << QJsonValue("pump@fixtures::Node");
    // Without a name no string id can be built, so the value falls back to the number, 1 in a
    // fresh registry.
    QTest::newRow("unnamed, string ids") << true << "unnamed" << "" << QJsonValue(1);
    // The object is named "valve", but its class has no registered name, and both parts are needed
    // for name@type.
    QTest::newRow("unregistered class") << true << "unlisted" << "" << QJsonValue(1);
    QTest::newRow("null, string ids") << true << "null" << "" << QJsonValue(QJsonValue::Null);
    // The flag steers objectToIdValue; objectToStrId builds its string either way.
    QTest::newRow("named, numbers") << false << "named" << "pump@fixtures::Node" << QJsonValue(1);
    QTest::newRow("null, numbers") << false << "null" << "" << QJsonValue(QJsonValue::Null);
}

void tst_JsonContext::objectToStrIdAndIdValue()
{
    QFETCH(bool, stringIds);
    QFETCH(QString, objectKind);
    QFETCH(QString, strId);
    QFETCH(QJsonValue, idValue);

    ObjectFactoryRegistry factories;
    NameRegistry names;
    // The null registry makes the context create its own, so numbers start at 1.
    JsonContext context(&factories, &names, nullptr, stringIds);
    Node named;
    named.setObjectName("pump");
    Node unnamed;
    Unlisted unlisted;
    unlisted.setObjectName("valve");
    QObject *object = objectKind == "named" ? static_cast<QObject *>(&named)
            : objectKind == "unnamed"       ? static_cast<QObject *>(&unnamed)
            : objectKind == "unlisted"      ? static_cast<QObject *>(&unlisted)
                                            : nullptr;
    QCOMPARE(context.objectToStrId(object), strId);
    QCOMPARE(context.objectToIdValue(object), idValue);
    // A numbered object keeps its number.
    if (idValue.isDouble())
        QCOMPARE(context.objectToIdValue(object), idValue);
}

void tst_JsonContext::objectToStrIdWithoutEnvironment()
{
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    Node named;
    named.setObjectName("pump");
    QTest::ignoreMessage(QtWarningMsg, "zel::JsonContext::objectToStrId Name registry is null");
    QCOMPARE(context.objectToStrId(&named), QString());
    // The warning comes again, and also for null: the name registry is looked at before the
    // object.
    QTest::ignoreMessage(QtWarningMsg, "zel::JsonContext::objectToStrId Name registry is null");
    QCOMPARE(context.objectToStrId(nullptr), QString());
    QCOMPARE(context.objectToIdValue(&named), QJsonValue(1));
}

void tst_JsonContext::objectFromDynId_data()
{
    QTest::addColumn<QJsonValue>("id");
    QTest::addColumn<bool>("callWithNull");
    QTest::addColumn<int>("calls");      // how many times the callback ran
    QTest::addColumn<QString>("result"); // objectName of the argument, "null" for null
    QTest::addColumn<bool>("unknownType");

    // callWithNull decides whether a reference to nothing is reported to the callback or passed
    // over.
    QTest::newRow("null, call") << QJsonValue(QJsonValue::Null) << true << 1 << "null" << false;
    QTest::newRow("null, quiet") << QJsonValue(QJsonValue::Null) << false << 0 << "" << false;
    QTest::newRow("undefined, call") << QJsonValue(QJsonValue::Undefined) << true << 1 << "null"
                                     << false;
    QTest::newRow("known number") << QJsonValue(3) << false << 1 << "three" << false;
    QTest::newRow("negative number") << QJsonValue(-8) << false << 1 << "minus" << false;
    QTest::newRow("zero, call") << QJsonValue(0) << true << 1 << "null" << false;
    QTest::newRow("zero, quiet") << QJsonValue(0) << false << 0 << "" << false;
    // 3 is registered, but 3.5 is not cut down to it.
    QTest::newRow("non-integral counts as 0") << QJsonValue(3.5) << true << 1 << "null" << false;
    QTest::newRow("huge counts as 0") << QJsonValue(1e15) << true << 1 << "null" << false;
    // No call yet, in spite of callWithNull: the object may still come, so the callback waits for
    // the registration.
    QTest::newRow("unknown number waits") << QJsonValue(99) << true << 0 << "" << false;
    QTest::newRow("INT_MAX waits") << QJsonValue(INT_MAX) << true << 0 << "" << false;
    QTest::newRow("string id") << QJsonValue("pump@fixtures::Node") << false << 1 << "pump"
                               << false;
    // Two "@" signs leave no clear name and type, so the id resolves to null at once instead of
    // waiting.
    QTest::newRow("malformed string id") << QJsonValue("a@b@c") << true << 1 << "null" << false;
    QTest::newRow("bool") << QJsonValue(true) << true << 0 << "" << true;
    // An array or object is no id even when a known one, 3, is inside; the callback is not run,
    // not even with null.
    QTest::newRow("array") << QJsonValue(QJsonArray{ 3 }) << true << 0 << "" << true;
    QTest::newRow("object") << QJsonValue(QJsonObject{ { "@id", 3 } }) << true << 0 << "" << true;
}

void tst_JsonContext::objectFromDynId()
{
    QFETCH(QJsonValue, id);
    QFETCH(bool, callWithNull);
    QFETCH(int, calls);
    QFETCH(QString, result);
    QFETCH(bool, unknownType);

    ObjectFactoryRegistry factories;
    NameRegistry names;
    JsonContext context(&factories, &names, nullptr, true);
    Node three, minus, pump;
    three.setObjectName("three");
    minus.setObjectName("minus");
    // pump is tracked before it is named, so the category has to follow the name change for
    // "pump@fixtures::Node" to be found.
    names.category<Node>()->trackObject(&pump);
    pump.setObjectName("pump");
    context.registerObjectId(&three, 3);
    context.registerObjectId(&minus, -8);

    QStringList seen;
    if (unknownType) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^zel::JsonContext::objectFromDynId Unknown ID "
                                                "type: QJsonValue\\("));
    }
    context.objectFromDynId(id, [&](QObject *o) {
        seen.append(o ? o->objectName() : QStringLiteral("null"));
    }, callWithNull);
    QCOMPARE(seen.size(), calls);
    if (calls)
        QCOMPARE(seen.first(), result);
}

void tst_JsonContext::childContextSharesRegistry()
{
    ObjectFactoryRegistry factories, otherFactories;
    NameRegistry names;
    auto parent = std::make_unique<JsonContext>(&factories, &names, nullptr, true);
    parent->setJsonVersion(8);
    parent->setStableSubset(true);

    // The child copies the parent's settings as they are now and uses the same registry.
    auto child = std::make_unique<JsonContext>(parent.get());
    // QPointer turns null when the registry is deleted, which is how the lines below see its end.
    QPointer<JsonObjectRegistry> registry = child->objectRegistry();
    QCOMPARE(parent->objectRegistry(), registry.data());
    // The first context made the registry and owns it as its QObject parent.
    QCOMPARE(registry->parent(), parent.get());
    QCOMPARE(child->jsonVersion(), 8);
    QVERIFY(child->stableSubset());
    QVERIFY(child->generateStringIds());
    QCOMPARE(child->environment(), &names);
    QCOMPARE(child->factoryRegistry(), &factories);

    // Ids are shared; settings are not.
    QObject object;
    QCOMPARE(child->objectToId(&object), 1);
    QCOMPARE(parent->objectFromIdDontWait(1), &object);
    child->setJsonVersion(11);
    child->setFactoryRegistry(&otherFactories);
    child->setStableSubset(false);
    QCOMPARE(parent->jsonVersion(), 8);
    QCOMPARE(parent->factoryRegistry(), &factories);
    QVERIFY(parent->stableSubset());

    child.reset();
    QVERIFY(registry);
    QCOMPARE(parent->objectFromIdDontWait(1), &object);

    // A child that outlives the context owning the registry does not use a dangling one.
    auto orphan = std::make_unique<JsonContext>(parent.get());
    parent.reset();
    QVERIFY(!registry);
    QCOMPARE(orphan->objectFromIdDontWait(1), nullptr);
    QObject another;
    // 1 was the id of object before; getting it again shows that orphan counts in a new registry.
    QCOMPARE(orphan->objectToId(&another), 1);
}

void tst_JsonContext::givenRegistryIsNotOwned()
{
    ObjectFactoryRegistry factories;
    JsonObjectRegistry registry;
    {
        // The block ends both contexts before registry is used again; a context that deleted what
        // it was given would break the use after it.
        JsonContext context(&factories, nullptr, &registry, false);
        QCOMPARE(context.objectRegistry(), &registry);
        JsonContext child(&context);
        QCOMPARE(child.objectRegistry(), &registry);
    }
    QObject object;
    QCOMPARE(registry.objectToId(&object), 1);
}

void tst_JsonContext::versionProtocol()
{
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    // 11 is the version a new context starts with, readable in C++ and as a property.
    QCOMPARE(context.jsonVersion(), 11);
    QCOMPARE(context.jsonVersionNew(), 11);
    QCOMPARE(context.property("jsonVersionNew").toInt(), 11);

    QSignalSpy versionSpy(&context, &JsonContext::jsonVersionChanged);
    // Document::fromJson sets the context's version before Node::fromJson reads the children, so
    // the child "c" sees 9 as well.
    const QJsonObject old{ { "@type", "fixtures::Document" },
                           { "version", 9 },
                           { "children", QJsonArray{ QJsonObject{ { "name", "c" } } } } };
    std::unique_ptr<QObject> read(context.constructFromJson(QString(), old, nullptr));
    auto *doc = qobject_cast<Document *>(read.get());
    QVERIFY(doc);
    QCOMPARE(context.jsonVersion(), 9);
    QCOMPARE(versionSpy.count(), 1);
    QCOMPARE(static_cast<Node *>(doc->children()->get(0))->versionSeen, 9);

    // A context that read old data writes that number until it is reset.
    QCOMPARE(context.toJson(doc).toObject().value("version").toInt(), 9);
    // Goes from 9 back to 11 and signals; the second reset below finds 11 already there and stays
    // silent.
    context.reset();
    QCOMPARE(versionSpy.count(), 2);
    QCOMPARE(context.toJson(doc).toObject().value("version").toInt(), 11);
    context.reset();
    QCOMPARE(versionSpy.count(), 2);

    // reset keeps the ids.
    QVERIFY(context.objectToId(doc) > 0);
    const int id = context.objectToId(doc);
    context.reset();
    QCOMPARE(context.objectFromIdDontWait(id), doc);

    // Data without "version" keeps the context's version.
    context.setJsonVersion(10);
    std::unique_ptr<QObject> noVersion(
            context.constructFromJson("fixtures::Document", QJsonObject{}, nullptr));
    // Document::fromJson takes the context's own version as the default for the missing member.
    QCOMPARE(context.jsonVersion(), 10);
}

void tst_JsonContext::settingsSignals()
{
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    QSignalSpy versionSpy(&context, &JsonContext::jsonVersionChanged);
    QSignalSpy stableSpy(&context, &JsonContext::stableSubsetChanged);

    context.setJsonVersion(11);
    QCOMPARE(versionSpy.count(), 0);
    // setProperty returns true for a declared, writable property alone, so this also checks the
    // name that QML uses.
    QVERIFY(context.setProperty("jsonVersion", 7));
    QCOMPARE(context.jsonVersion(), 7);
    QCOMPARE(versionSpy.count(), 1);

    QVERIFY(!context.stableSubset());
    context.setStableSubset(false);
    QCOMPARE(stableSpy.count(), 0);
    context.setStableSubset(true);
    context.setStableSubset(true);
    QCOMPARE(stableSpy.count(), 1);
    QVERIFY(context.stableSubset());
}

void tst_JsonContext::newContext()
{
    ObjectFactoryRegistry factories;
    NameRegistry names;
    JsonContext context(&factories, &names, nullptr, false);
    context.setJsonVersion(9);
    context.setStableSubset(true);
    QObject a, b;
    context.registerObjectId(&a, 40);

    std::unique_ptr<JsonContext> plain(context.newContext());
    // Without a parent the caller owns the new context, hence the unique_ptr.
    QCOMPARE(plain->parent(), nullptr);
    QCOMPARE(plain->factoryRegistry(), &factories);
    // Of the settings changed above, neither version 9 nor the stable subset passes over; the
    // factory registry does.
    QCOMPARE(plain->jsonVersion(), 11);
    QVERIFY(!plain->stableSubset());
    QVERIFY(!plain->generateStringIds());
    QCOMPARE(plain->objectToId(&b), 1);
    // 2, since b took 1 first: the id 40 is unknown here, and the old context still has it.
    QCOMPARE(plain->objectToId(&a), 2);
    QVERIFY(plain->objectRegistry() != context.objectRegistry());
    QCOMPARE(context.objectFromIdDontWait(1), nullptr);
    QCOMPARE(context.objectToId(&a), 40);

    // Passing a name registry switches string ids on, though the context it comes from has them
    // off.
    std::unique_ptr<JsonContext> named(context.newContext(&names));
    QVERIFY(named->generateStringIds());
    QCOMPARE(named->environment(), &names);
    Node pump;
    pump.setObjectName("pump");
    // pump is not tracked by names; the string is made from its own name and class.
    QCOMPARE(named->objectToIdValue(&pump), QJsonValue("pump@fixtures::Node"));
}

void tst_JsonContext::wholeDocumentRoundTrip_data()
{
    QTest::addColumn<bool>("stringIds");
    QTest::newRow("numeric ids") << false;
    QTest::newRow("string ids") << true;
}

void tst_JsonContext::wholeDocumentRoundTrip()
{
    QFETCH(bool, stringIds);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("project.json");

    // Names are registered as they are read, the way persistent classes do it themselves.
    static NameRegistry *s_names = nullptr;
    const JsonContext::ObjectCreatedHook previous = JsonContext::objectCreatedHook();
    // The lambda captures nothing and reaches the registry through the static pointer, so it can
    // serve as a plain function; s_names is null outside the reading.
    auto track = [](QObject *object) {
        if (s_names)
            s_names->category<Node>()->trackObject(object);
    };

    QString original;
    {
        // This block ends the writing side completely: registries, tree and context are gone
        // before the file is read, so the file has to hold all that is needed.
        ObjectFactoryRegistry factories;
        NameRegistry names;
        auto doc = makeDocument();
        original = describe(doc.get());
        JsonContext writer(&factories, &names, nullptr, stringIds);
        const QJsonValue json = writer.toJson(doc.get());
        QVERIFY(writeFile(path, json));
        if (stringIds) {
            // References by name, written as name@type.
            QCOMPARE(json.toObject().value("ref"), QJsonValue("c@fixtures::Node"));
        } else {
            QVERIFY(json.toObject().value("ref").isDouble());
        }
    }

    ObjectFactoryRegistry factories;
    NameRegistry names;
    s_names = &names;
    JsonContext::setObjectCreatedHook(track);
    // The flag matters for writing: a reader without it still resolves "c@fixtures::Node".
    JsonContext reader(&factories, &names, nullptr, false);
    // root refers to c, which is read later, so a string id has to be able to wait for its object
    // too.
    std::unique_ptr<QObject> read(reader.constructFromJson(QString(), readFile(path), nullptr));
    JsonContext::setObjectCreatedHook(previous);
    s_names = nullptr;

    QVERIFY(qobject_cast<Document *>(read.get()));
    QCOMPARE(describe(read.get()), original);
    // Pins the picture itself, as two empty or null trees would also be equal to each other.
    QCOMPARE(original,
             QStringLiteral("fixtures::Document:root(0)->c [fixtures::Node:a(1)->d {b}, "
                            "fixtures::Node:b(2)->root [fixtures::Node:c(3)->c], "
                            "fixtures::Node:d(4)->a] {d, null, c}"));
}

void tst_JsonContext::forwardReferenceCompletedWhileTargetIsRead()
{
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    QJsonArray children;
    // Ids 100 to 105, of which 102 refers ahead to 105.
    for (int i = 0; i < 6; ++i) {
        QJsonObject child{ { "@id", 100 + i }, { "name", QStringLiteral("n%1").arg(i) } };
        if (i == 2)
            child.insert("ref", 105);
        children.append(child);
    }
    // Element 2's reference must be complete as soon as element 5's id is registered, before
    // element 5 reads its own data.
    QList<int> refStateAtFill;
    // Runs in the middle of Node::fromJson, with the node's id registered and its data unread. For
    // 102 to 104 the reference is still empty, for 105 it must already point at the node: 0, 0, 0,
    // 1. root has no "@id" and is not counted.
    g_onFill = [&](Node *node, const QJsonObject &data, JsonContext *ctx) {
        auto *two = qobject_cast<Node *>(ctx->objectFromIdDontWait(102));
        if (data.value("@id").toInt() >= 102)
            refStateAtFill.append(two && two->ref == node ? 1 : 0);
    };
    Node root;
    context.fromJson(&root, QJsonObject{ { "children", children } });
    // The function holds references to locals of this test, so it is cleared before a check can
    // return.
    g_onFill = nullptr;
    QCOMPARE(refStateAtFill, (QList<int>{ 0, 0, 0, 1 }));
    auto *two = static_cast<Node *>(root.children()->get(2));
    QCOMPARE(two->ref.data(), root.children()->get(5));
}

void tst_JsonContext::unresolvedReferenceIsHarmless()
{
    ObjectFactoryRegistry factories;
    auto context = std::make_unique<JsonContext>(&factories);
    auto root = std::make_unique<Node>();
    // 77 and 78 are not registered yet, so these references stay open and log nothing.
    context->fromJson(root.get(),
                      QJsonObject{ { "ref", 77 },
                                   { "links", QJsonArray{ 77, 78 } },
                                   { "children", QJsonArray{ QJsonObject{ { "ref", 78 } } } } });
    QCOMPARE(root->ref.data(), nullptr);
    // An unresolved link keeps its place as null.
    QCOMPARE(root->links()->length(), 2);
    QCOMPARE(root->links()->get(0), nullptr);

    // The readers go away first; a late registration of the id must not reach them.
    root.reset();
    QObject late;
    // Node::fromJson holds a QPointer in its callback, so the call for 77 finds no node and does
    // nothing.
    context->registerObjectId(&late, 77);
    context->registerObjectId(new QObject(context.get()), 78);
    context.reset();
}

void tst_JsonContext::freshEnginesRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("project.json");
    // QML creates the context, so it takes its registries from the engine's singletons instead of
    // from constructor arguments.
    const QByteArray qml = "import QtQml\nimport zel.serialize\nQtObject {\n"
                           "    property QtObject context: JsonContext\n}";
    Env env;

    QString original;
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(qml, QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *context = qobject_cast<JsonContext *>(root->property("context").value<QObject *>());
        QVERIFY(context);
        QCOMPARE(context->objectRegistry(),
                 engine.singletonInstance<JsonObjectRegistry *>(
                         qmlTypeId("zel.serialize", 1, 0, "JsonObjectRegistry")));
        QCOMPARE(context->environment(),
                 engine.singletonInstance<NameRegistry *>(
                         qmlTypeId("zel.serialize", 1, 0, "NameRegistry")));
        QVERIFY(!context->generateStringIds());

        auto doc = makeDocument();
        // Needs an Env, so the second half can read it only through a factory. It is appended
        // after a, b and d and thus has index 3.
        auto *special = new EnvNodeChild(nullptr, &env);
        special->setObjectName("special");
        doc->children()->append(special);
        doc->links()->append(special);
        original = describe(doc.get());
        QVERIFY(writeFile(path, context->toJson(doc.get())));
    }
    {
        // A second engine with new singletons: what is left of the first half is the file, the
        // static type registrations and env.
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(qml, QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *context = qobject_cast<JsonContext *>(root->property("context").value<QObject *>());
        QVERIFY(context);
        auto *factories = engine.singletonInstance<ObjectFactoryRegistry *>(
                qmlTypeId("zel.serialize", 1, 0, "ObjectFactoryRegistry"));
        QCOMPARE(context->factoryRegistry(), factories);
        // Has to come before the reading. The factory for the base EnvNode serves EnvNodeChild as
        // well.
        factories->registerDefaultFactory<EnvNode>(&env);

        std::unique_ptr<QObject> read(context->constructFromJson(QString(), readFile(path),
                                                                 nullptr));
        QVERIFY(read);
        QCOMPARE(describe(read.get()), original);
        auto *doc = static_cast<Document *>(read.get());
        auto *special = qobject_cast<EnvNodeChild *>(doc->children()->get(3));
        QVERIFY(special);
        QCOMPARE(special->env, &env);
        // The ids read are in the engine's registry.
        auto *registry = engine.singletonInstance<JsonObjectRegistry *>(
                qmlTypeId("zel.serialize", 1, 0, "JsonObjectRegistry"));
        // root, a, b, c, d and special.
        QCOMPARE(registry->idTable().size(), size_t(6));
    }
}

void tst_JsonContext::scriptCallbackAfterEngineIsGone()
{
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    QObject target;
    auto engine = std::make_unique<QJSEngine>();
    // Both objects live on the stack. Without CppOwnership the engine would treat a parentless
    // object as its own and delete it.
    QJSEngine::setObjectOwnership(&context, QJSEngine::CppOwnership);
    engine->globalObject().setProperty("ctx", engine->newQObject(&context));
    engine->globalObject().setProperty("target", engine->newQObject(&target));
    QJSEngine::setObjectOwnership(&target, QJSEngine::CppOwnership);
    // The function for 5 waits until registerObjectId and then runs at once; the one for 6 keeps
    // waiting; 0 stands for no object and its function is not called, so got holds just the
    // target.
    const QJSValue result = engine->evaluate(
            "var got = [];\n"
            "ctx.objectFromId(5, function(o) { got.push(o); });\n"
            "ctx.objectFromId(6, function(o) { got.push(o); });\n"
            "ctx.objectFromId(0, function(o) { got.push('zero'); });\n"
            "ctx.registerObjectId(target, 5);\n"
            "got.length === 1 && got[0] === target");
    QVERIFY2(result.toBool(), qPrintable(result.toString()));

    // The function waiting for 6 belonged to this engine, so calling it from here on would touch a
    // dead engine.
    engine.reset();
    QObject late;
    context.registerObjectId(&late, 6); // the script function is never called
    QCOMPARE(context.objectFromIdDontWait(6), &late);

    // A context no engine knows never calls back.
    JsonContext unexposed(&factories);
    // No engine was told about this context and the value is not callable; the registration of 7
    // must pass over it.
    unexposed.objectFromId(7, QJSValue());
    unexposed.registerObjectId(&target, 7);
}

// A QCoreApplication is enough: the QML and script engines used here need no window.
QTEST_GUILESS_MAIN(tst_JsonContext)
#include "tst_jsoncontext.moc"

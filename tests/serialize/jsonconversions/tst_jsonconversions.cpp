/*
 * Checks how maps, hashes, single values, date-times and colours turn into JSON and back, both
 * through a JsonContext and through free functions. Data rows feed a value or a JSON form into a
 * test body, which compares the result with the row's expectation. The map tests run twice, as
 * QVariantMap and as QVariantHash, through two helpers that pick the variant. Warnings count as
 * failures unless a test announces them before the call that emits them. Contexts here borrow an
 * ObjectFactoryRegistry declared before them, so the registry outlives them.
 */
#include "jsonfixtures.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsonconversions.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>
#include <QtTest>

#include <memory>

using namespace zel;
using namespace fixtures;

// Not registered: its string JSON is written under "key@".
class UnlistedTag : public Tag
{
    Q_OBJECT
public:
    // Q_INVOKABLE exposes the constructor to the meta-object system, so an instance can be made
    // through QMetaObject::newInstance.
    Q_INVOKABLE explicit UnlistedTag(QObject *parent = nullptr) : Tag(parent) { }
};

namespace {

using Expected = QList<QPair<int, QString>>;

// Runs the map or the hash variant of the object-aware conversions on the same data.
QJsonObject serialize(JsonContext &context, bool hash, const QVariantMap &map)
{
    // Both branches get the same entries. The hash has no fixed order, but QJsonObject sorts its
    // keys, so one expected result serves both variants.
    if (!hash)
        return context.serializeMap(map);
    QVariantHash h;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        h.insert(it.key(), it.value());
    return context.serializeHash(h);
}

// Gathers the hash result into a QVariantMap, so callers can compare keys() with a sorted list
// whichever variant ran. Objects created on the way become children of `parent`.
QVariantMap deserialize(JsonContext &context, bool hash, const QJsonObject &json, QObject *parent)
{
    if (!hash)
        return context.deserializeMap(json, parent);
    const QVariantHash h = context.deserializeHash(json, parent);
    QVariantMap out;
    for (auto it = h.cbegin(); it != h.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// `depth` arrays (or objects under the key "k", or both in turn) around the number 1.
QJsonValue nested(int depth, const QString &kind)
{
    // Built from the inside out in a loop, so a depth of 10000 needs no recursion here. In
    // "mixed", odd levels are objects and even levels arrays, which makes the outermost level an
    // array: depth 3 gives [{"k":[1]}].
    QJsonValue value(1);
    for (int level = depth - 1; level >= 0; --level) {
        const bool object = kind == QLatin1String("object")
            || (kind == QLatin1String("mixed") && level % 2 == 1);
        if (object)
            value = QJsonObject { { "k", value } };
        else
            value = QJsonArray { value };
    }
    return value;
}

// The arrays and maps around the innermost value of what nested() made, once read.
int depthOf(QVariant value)
{
    // Peels one container per round. [{"k":[1]}] passes through list, map, list and then 1, giving
    // 3. An empty list or a map without "k" yields an invalid QVariant, which ends the loop with
    // -1, as does an innermost value other than 1, so damaged content can't pass for a valid
    // depth.
    int depth = 0;
    for (;;) {
        if (value.metaType().id() == QMetaType::QVariantList)
            value = value.toList().value(0);
        else if (value.metaType().id() == QMetaType::QVariantMap)
            value = value.toMap().value("k");
        else
            return value == QVariant(1.0) ? depth : -1;
        ++depth;
    }
}

// Returns null both for a null object pointer and for a value that holds no object at all. Callers
// that must tell the two apart check the meta type as well.
QObject *objectOf(const QVariant &value)
{
    return value.value<QObject *>();
}

} // namespace

// Qt Test runs the private slots as tests. A slot named like another plus "_data" fills the table
// for it, and the test body then runs once per row.
class tst_JsonConversions : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void serializeMaps_data();
    void serializeMaps();
    void deserializeMaps_data();
    void deserializeMaps();
    void mapRoundTripWithObjects_data();
    void mapRoundTripWithObjects();

    void dateTimeForm_data();
    void dateTimeForm();
    void plainValuesRoundTrip();
    void badDates_data();
    void badDates();
    void otherTypeTagStaysPlain();
    void nestingDepth_data();
    void nestingDepth();

    void colours_data();
    void colours();
};

void tst_JsonConversions::init()
{
    // Fails the test on a warning that no ignoreMessage() call has announced. This makes an empty
    // list of expected messages a real check that the conversion stays silent. It belongs in
    // init(), which runs before each row, because the setting does not last beyond the current
    // test function.
    QTest::failOnWarning(QRegularExpression(".*"));
}

void tst_JsonConversions::serializeMaps_data()
{
    QTest::addColumn<bool>("hash");
    QTest::newRow("map") << false;
    QTest::newRow("hash") << true;
}

void tst_JsonConversions::serializeMaps()
{
    QFETCH(bool, hash);
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);

    // The map below stores bare pointers to these locals, so they must stay alive until the
    // serialization is done.
    Node node;
    node.value = 4;
    Tag tag;
    tag.text = "hello";
    UnlistedTag unlisted;
    unlisted.text = "u";
    // A fixed offset of 3600 seconds keeps the text, ending in +01:00, independent of the
    // machine's time zone.
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9, 123), QTimeZone(3600));

    QVariantMap map;
    map.insert("a", 1);
    map.insert("b", QVariant());
    // Stored as Node*, while the entries after it are stored as QObject*. Both static pointer
    // types must be recognized as objects.
    map.insert("node", QVariant::fromValue(&node));
    map.insert("tag", QVariant::fromValue<QObject *>(&tag));
    map.insert("u", QVariant::fromValue(static_cast<QObject *>(&unlisted)));
    map.insert("none", QVariant::fromValue<QObject *>(nullptr));
    map.insert("nested", QVariantMap{ { "when", when }, { "list", QVariantList{ 1, "x" } } });

    // Must come before the call that warns. It also works the other way round: the test fails if
    // the message never arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unregistered type for UnlistedTag"));
    const QJsonObject json = serialize(context, hash, map);

    // "b" is missing because an invalid QVariant is dropped, whereas the null object pointer stays
    // as a JSON null under "none". A node becomes a JSON object and can carry "@type" inside. A
    // tag becomes a string with no room for it, so the type name moves into the key; the
    // unregistered class leaves that part empty, giving "u@".
    QCOMPARE(json.keys(), (QStringList{ "a", "nested", "node", "none", "tag@fixtures::Tag", "u@" }));
    QCOMPARE(json.value("a"), QJsonValue(1));
    QCOMPARE(json.value("node").toObject().value("@type").toString(),
             QStringLiteral("fixtures::Node"));
    QCOMPARE(json.value("node").toObject().value("value").toInt(), 4);
    QCOMPARE(json.value("tag@fixtures::Tag"), QJsonValue("hello"));
    QCOMPARE(json.value("u@"), QJsonValue("u"));
    QCOMPARE(json.value("none"), QJsonValue(QJsonValue::Null));
    // One level deep only: nested values take the framework's plain conversion.
    const QJsonObject nested = json.value("nested").toObject();
    QCOMPARE(nested.value("when").toString(), when.toString(Qt::ISODateWithMs));
    QCOMPARE(nested.value("list"), QJsonValue(QJsonArray{ 1, "x" }));
}

void tst_JsonConversions::deserializeMaps_data()
{
    QTest::addColumn<bool>("hash");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("entryKey");
    QTest::addColumn<QString>("kind"); // class name of the object, "null object" or "plain"
    QTest::addColumn<QVariant>("plain");
    // Warnings the row must produce, as message type and regular expression. The type is kept as
    // an int and cast back to QtMsgType in the test body.
    QTest::addColumn<Expected>("messages");

    const QJsonValue datetimeForm(QJsonObject{ { "@type", "datetime" },
                                               { "value", "2024-03-05T14:07:09.123+01:00" } });
    for (bool hash : { false, true }) {
        const QByteArray tag = hash ? "hash: " : "map: ";
        // The prefix keeps row names of the two passes apart, as in "map: a@b is plain" and "hash:
        // a@b is plain".
        auto row = [&](const char *name) -> QTestData & { return QTest::newRow(tag + name); };

        row("plain number") << hash << "a" << QJsonValue(1) << "a" << "plain" << QVariant(1.0)
                            << Expected{};
        row("object without type") << hash << "x" << QJsonValue(QJsonObject{ { "k", 1 } }) << "x"
                                   << "plain" << QVariant(QVariantMap{ { "k", 1.0 } })
                                   << Expected{};
        row("object with type") << hash << "n"
                                << QJsonValue(QJsonObject{ { "@type", "fixtures::Node" },
                                                           { "value", 2 } })
                                << "n" << "fixtures::Node" << QVariant() << Expected{};
        // The key splits at "@" into the entry name "t" and the class to create, so the type part
        // does not show up in the resulting map.
        row("string JSON under key@type") << hash << "t@fixtures::Tag" << QJsonValue("hi") << "t"
                                          << "fixtures::Tag" << QVariant() << Expected{};
        // Splitting gives "t", "" and "fixtures::Tag". Without the empty part two remain, and the
        // key is read like "t@fixtures::Tag".
        row("empty part dropped") << hash << "t@@fixtures::Tag" << QJsonValue("hi") << "t"
                                  << "fixtures::Tag" << QVariant() << Expected{};
        // The key names Node and the value SubNode. The object is a SubNode, yet the key's type
        // part is still removed from the entry name.
        row("type in value wins over key")
                << hash << "n@fixtures::Node"
                << QJsonValue(QJsonObject{ { "@type", "fixtures::SubNode" } }) << "n"
                << "fixtures::SubNode" << QVariant() << Expected{};
        // The key's type alone decides that an object is created, even when the value is a bare
        // number.
        row("registered key type, number value")
                << hash << "a@fixtures::Node" << QJsonValue(5) << "a" << "fixtures::Node"
                << QVariant() << Expected{};
        // Null is a legitimate value for a typed key: the entry holds a null QObject pointer, and
        // no warning is given.
        row("registered key type, null value")
                << hash << "a@fixtures::Node" << QJsonValue(QJsonValue::Null) << "a"
                << "null object" << QVariant() << Expected{};
        // Not a registered type name: the entry is a plain value under the whole key.
        row("a@b is plain") << hash << "a@b" << QJsonValue(5) << "a@b" << "plain" << QVariant(5.0)
                            << Expected{};
        row("e-mail is plain") << hash << "lab@example.org" << QJsonValue("x") << "lab@example.org"
                               << "plain" << QVariant("x") << Expected{};
        // Three non-empty parts are not split into name and type, so the whole key is kept.
        row("three parts") << hash << "a@b@c" << QJsonValue(1) << "a@b@c" << "plain"
                           << QVariant(1.0) << Expected{};
        // serializeMaps() shows a key of this shape for an unregistered class. With no type to
        // look up, the "@" remains part of the entry's key.
        row("empty type") << hash << "a@" << QJsonValue(1) << "a@" << "plain" << QVariant(1.0)
                          << Expected{};
        row("empty key") << hash << "@fixtures::Tag" << QJsonValue("x") << "@fixtures::Tag"
                         << "plain" << QVariant("x") << Expected{};
        // At this level "@type" is taken as a class name, so "datetime" is looked up like an
        // unknown class and leaves a null object. The tagged date form is understood by
        // deserializeValue() instead, see dateTimeForm().
        row("date-time form is no plain value here")
                << hash << "when" << datetimeForm << "when" << "null object" << QVariant()
                << Expected{ { QtWarningMsg, "Missing type for.*\"datetime\"" },
                             { QtWarningMsg, "Unable to find type information for" } };
        // The entry is not dropped: its key survives with a null object pointer, accompanied by
        // both warnings.
        row("unknown type in value")
                << hash << "x" << QJsonValue(QJsonObject{ { "@type", "Nope" } }) << "x"
                << "null object" << QVariant()
                << Expected{ { QtWarningMsg, "Missing type for.*\"Nope\"" },
                             { QtWarningMsg, "Unable to find type information for" } };
    }
}

void tst_JsonConversions::deserializeMaps()
{
    QFETCH(bool, hash);
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, entryKey);
    QFETCH(QString, kind);
    QFETCH(QVariant, plain);
    QFETCH(Expected, messages);

    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    QObject parent;
    // Registered before the conversion runs. A listed message that does not arrive fails the row,
    // just as an unlisted warning does.
    for (const auto &[type, pattern] : messages)
        QTest::ignoreMessage(QtMsgType(type), QRegularExpression(pattern));
    const QVariantMap map = deserialize(context, hash, QJsonObject{ { key, value } }, &parent);

    QCOMPARE(map.keys(), QStringList{ entryKey });
    const QVariant entry = map.value(entryKey);
    if (kind == "plain") {
        QCOMPARE(entry, plain);
        // A plain value must not leave a stray object behind under the parent.
        QVERIFY(parent.children().isEmpty());
    } else if (kind == "null object") {
        // The type is compared first because objectOf() would also return null for a plain value.
        QCOMPARE(entry.metaType(), QMetaType::fromType<QObject *>());
        QCOMPARE(objectOf(entry), nullptr);
    } else {
        QObject *object = objectOf(entry);
        QVERIFY(object);
        // Compares the exact class name. A qobject_cast to Node would accept a SubNode too and
        // miss a wrong choice between key and value type.
        QCOMPARE(QString::fromLatin1(object->metaObject()->className()), kind);
        // The parent owns the object and deletes it at the end of the test.
        QCOMPARE(object->parent(), &parent);
    }
}

void tst_JsonConversions::mapRoundTripWithObjects_data()
{
    serializeMaps_data();
}

void tst_JsonConversions::mapRoundTripWithObjects()
{
    QFETCH(bool, hash);
    ObjectFactoryRegistry factories;
    JsonContext writer(&factories);

    Node node;
    node.setObjectName("n");
    node.value = 6;
    Tag tag;
    tag.text = "t";
    const QVariantMap map{ { "node", QVariant::fromValue(&node) },
                           { "tag", QVariant::fromValue(&tag) },
                           { "k", "v" } };
    const QJsonObject json = serialize(writer, hash, map);

    // A second context does the reading, so the result can't depend on anything the writer keeps.
    // The two share only the factories.
    JsonContext reader(&factories);
    QObject parent;
    const QVariantMap back = deserialize(reader, hash, json, &parent);
    // The tag was written under "tag@fixtures::Tag" and must come back under its original key.
    QCOMPARE(back.keys(), (QStringList{ "k", "node", "tag" }));
    auto *readNode = qobject_cast<Node *>(objectOf(back.value("node")));
    QVERIFY(readNode);
    QCOMPARE(readNode->objectName(), QStringLiteral("n"));
    QCOMPARE(readNode->value, 6);
    QCOMPARE(readNode->parent(), &parent);
    auto *readTag = qobject_cast<Tag *>(objectOf(back.value("tag")));
    QVERIFY(readTag);
    QCOMPARE(readTag->text, QStringLiteral("t"));
    QCOMPARE(back.value("k"), QVariant("v"));
}

void tst_JsonConversions::dateTimeForm_data()
{
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<QString>("text");

    // The tests run with TZ=Europe/Berlin.
    QTest::newRow("local winter") << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123))
                                  << "2024-03-05T14:07:09.123+01:00";
    // Berlin is at +02:00 in July and +01:00 in March, so this row and the one before catch an
    // offset that ignores daylight saving. Zero milliseconds are still written as three digits.
    QTest::newRow("local summer") << QDateTime(QDate(2024, 7, 1), QTime(8, 0))
                                  << "2024-07-01T08:00:00.000+02:00";
    // 5 * 3600 + 1800 is 19800 seconds, which is +05:30 and covers an offset that is not a whole
    // number of hours.
    QTest::newRow("fixed offset") << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123),
                                               QTimeZone(5 * 3600 + 1800))
                                  << "2024-03-05T14:07:09.123+05:30";
    QTest::newRow("negative offset") << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999),
                                                  QTimeZone(-3 * 3600))
                                     << "1999-12-31T23:59:59.999-03:00";
    // Only the offset valid on that date, -05:00 in January, is written. The zone's name is not
    // part of the text.
    QTest::newRow("named zone") << QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6),
                                             QTimeZone("America/New_York"))
                                << "2024-01-02T03:04:05.006-05:00";
}

void tst_JsonConversions::dateTimeForm()
{
    QFETCH(QDateTime, dateTime);
    QFETCH(QString, text);

    const QJsonValue json = serializeValue(dateTime);
    QCOMPARE(json, QJsonValue(QJsonObject{ { "@type", "datetime" }, { "value", text } }));
    const QDateTime back = deserializeValue(json).toDateTime();
    QVERIFY(back.isValid());
    // Compares the instant and the offset separately, because a named zone can't be restored from
    // the text and comes back as an offset only.
    QCOMPARE(back.toMSecsSinceEpoch(), dateTime.toMSecsSinceEpoch());
    QCOMPARE(back.offsetFromUtc(), dateTime.offsetFromUtc());
}

void tst_JsonConversions::plainValuesRoundTrip()
{
    ObjectFactoryRegistry factories;
    JsonContext context(&factories);
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9, 123));
    // Mixes containers to show that the conversion recurses through maps, hashes and lists.
    const QVariantList list{ QVariantMap{ { "when", when }, { "n", 1.5 } },
                             QVariantHash{ { "flag", true }, { "s", "text" } },
                             QVariantList{ 1, QVariant() },
                             "plain" };
    const QJsonValue json = context.serializeValue(list);
    // The date sits inside a map inside a list and still gets the tagged form. serializeMap()
    // differs: there a date in a nested map becomes a bare ISO string.
    QCOMPARE(json.toArray().at(0).toObject().value("when"),
             QJsonValue(QJsonObject{ { "@type", "datetime" },
                                     { "value", "2024-03-05T14:07:09.123+01:00" } }));
    // An invalid QVariant becomes null in an array, which keeps the position of its neighbours. As
    // a direct entry of serializeMap() it is left out.
    QCOMPARE(json.toArray().at(2), QJsonValue(QJsonArray{ 1, QJsonValue::Null }));

    const QVariantList back = context.deserializeValue(json).toList();
    QCOMPARE(back.size(), 4);
    const QVariantMap first = back.at(0).toMap();
    QCOMPARE(first.value("when").toDateTime().toMSecsSinceEpoch(), when.toMSecsSinceEpoch());
    QCOMPARE(first.value("when").toDateTime().offsetFromUtc(), 3600);
    QCOMPARE(first.value("n"), QVariant(1.5));
    // Hashes come back as maps: JSON objects have one form.
    QCOMPARE(back.at(1).toMap(), (QVariantMap{ { "flag", true }, { "s", "text" } }));
    QCOMPARE(back.at(2).toList().size(), 2);
    QCOMPARE(back.at(3), QVariant("plain"));

    // Plain values pass through unchanged.
    QCOMPARE(context.serializeValue(42), QJsonValue(42));
    QCOMPARE(context.serializeValue(QVariant()), QJsonValue(QJsonValue::Null));
    QCOMPARE(context.deserializeValue(QJsonValue(true)), QVariant(true));
    QCOMPARE(context.deserializeValue(QJsonValue("s")), QVariant("s"));
}

void tst_JsonConversions::badDates_data()
{
    QTest::addColumn<QJsonValue>("json");
    auto form = [](const QJsonValue &value) {
        return QJsonValue(QJsonObject{ { "@type", "datetime" }, { "value", value } });
    };
    QTest::newRow("garbage") << form("yesterday");
    QTest::newRow("empty") << form("");
    // Lacks the "value" key altogether, which must be handled like an unreadable text.
    QTest::newRow("missing value") << QJsonValue(QJsonObject{ { "@type", "datetime" } });
    QTest::newRow("number value") << form(5);
    QTest::newRow("month 13") << form("2024-13-05T14:07:09.123+01:00");
}

void tst_JsonConversions::badDates()
{
    QFETCH(QJsonValue, json);
    const QVariant value = deserializeValue(json);
    // Without this check the next one would prove little, since toDateTime() is also invalid for a
    // map. The tag alone fixes the result type to QDateTime, whatever the value holds, and no
    // warning is given.
    QCOMPARE(value.metaType(), QMetaType::fromType<QDateTime>());
    QVERIFY(!value.toDateTime().isValid());

    // And an invalid date-time is written with an empty text.
    QCOMPARE(serializeValue(QDateTime()),
             QJsonValue(QJsonObject{ { "@type", "datetime" }, { "value", "" } }));
}

void tst_JsonConversions::otherTypeTagStaysPlain()
{
    const QJsonObject json{ { "@type", "fixtures::Node" }, { "value", 1 } };
    const QVariant value = deserializeValue(json);
    // Only "datetime" is special to deserializeValue(). Another tag creates no object and stays in
    // the map as an ordinary "@type" entry, so no data is lost.
    QCOMPARE(value, QVariant(QVariantMap{ { "@type", "fixtures::Node" }, { "value", 1.0 } }));
}

void tst_JsonConversions::nestingDepth_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("inMap");
    QTest::addColumn<bool>("accepted");
    // 256 levels are the most that are accepted and 257 the fewest refused, so the rows pin the
    // bound from both sides. The 10000-level rows lie far beyond it.
    QTest::newRow("arrays-256") << 256 << "array" << false << true;
    QTest::newRow("objects-and-arrays-256") << 256 << "mixed" << false << true;
    QTest::newRow("arrays-257") << 257 << "array" << false << false;
    QTest::newRow("objects-257") << 257 << "object" << false << false;
    QTest::newRow("arrays-10000") << 10000 << "array" << false << false;
    QTest::newRow("objects-10000") << 10000 << "object" << false << false;
    QTest::newRow("deep-beside-plain-keys") << 10000 << "mixed" << true << false;
}

void tst_JsonConversions::nestingDepth()
{
    QFETCH(int, depth);
    QFETCH(QString, kind);
    QFETCH(bool, inMap);
    QFETCH(bool, accepted);
    QJsonValue json = nested(depth, kind);
    // Adds one more level and puts plain keys before and after the deep one, so the refusal is met
    // in the middle of an object.
    if (inMap)
        json = QJsonObject { { "a", 1 }, { "deep", json }, { "z", 2 } };
    if (!accepted) {
        // One call covers one occurrence. A warning repeated for each level on the way out would
        // therefore fail the test.
        QTest::ignoreMessage(QtWarningMsg,
                             "zel::deserializeValue Too deeply nested: more than 256 levels");
    }
    const QVariant value = deserializeValue(json);
    if (accepted) {
        // An exact match shows that no level was lost and that the innermost number survived,
        // since depthOf() returns -1 otherwise.
        QCOMPARE(depthOf(value), depth);
    } else {
        // Nothing of it: neither the levels above the bound nor the plain keys beside.
        QVERIFY(!value.isValid());
    }
}

void tst_JsonConversions::colours_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parsed"); // "" when the text does not parse

    QTest::newRow("opaque red") << QColor(255, 0, 0) << "#ff0000" << "#ff0000";
    // The name has no alpha part, so 128 is lost on writing and the colour reads back fully
    // opaque.
    QTest::newRow("half-transparent red") << QColor(255, 0, 0, 128) << "#ff0000" << "#ff0000";
    QTest::newRow("mixed") << QColor(0x12, 0xab, 0x0f) << "#12ab0f" << "#12ab0f";
    // From here on the colour is invalid, which makes the row test reading only. Upper-case digits
    // are accepted but come back in lower case.
    QTest::newRow("upper-case text") << QColor() << "#00FF80" << "#00ff80";
    QTest::newRow("svg name") << QColor() << "steelblue" << "#4682b4";
    QTest::newRow("garbage") << QColor() << "notacolour" << "";
    QTest::newRow("short hex") << QColor() << "#12" << "";
    QTest::newRow("empty") << QColor() << "" << "";
}

void tst_JsonConversions::colours()
{
    QFETCH(QColor, colour);
    QFETCH(QString, name);
    QFETCH(QString, parsed);

    // Skips the writing half for rows that carry only a text.
    if (colour.isValid())
        QCOMPARE(colorToName(colour), name);
    const QColor read = colorFromName(name);
    // An empty `parsed` stands for a text that must give an invalid colour.
    QCOMPARE(read.isValid(), !parsed.isEmpty());
    if (read.isValid()) {
        QCOMPARE(colorToName(read), parsed);
        QCOMPARE(read.alpha(), 255);
    }
}

// Runs on a QCoreApplication, so no display is needed; QColor works without a GUI application. The
// .moc include below supplies the meta-object code for the Q_OBJECT classes defined in this
// source.
QTEST_GUILESS_MAIN(tst_JsonConversions)
#include "tst_jsonconversions.moc"

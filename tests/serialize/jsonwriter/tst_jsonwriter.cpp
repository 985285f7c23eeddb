/*
 * Holds JsonWriter, which writes JSON text piece by piece, to the bytes that Qt produces from a
 * finished QJsonValue. Nearly every test makes the same data twice, once through writer calls and
 * once as a Qt value turned into text by qtText, and compares the two at each indent in Indents.
 * QJsonObject keeps its keys sorted and the last value of a repeated key, so the writer has to
 * reach that result from members arriving in any order. The "@type" member given by
 * setNextObjectType must take its sorted place as well. Random input comes from fixed seeds, so a
 * failure can be repeated.
 */
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsonwriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace zel;

namespace {

// Qt's text of a value in the layout the writer makes at `indent` spaces per level: Qt's own at
// 0 and 4, and the project's form at 2. A lone value is written as Qt writes an array element.
QByteArray qtText(const QJsonValue &value, int indent)
{
    // QJsonDocument holds only an object or an array, so a lone value is wrapped in an array and
    // the brackets are cut off again: "[0.1]" has 5 bytes, and the 3 from index 1 are "0.1".
    if (!value.isObject() && !value.isArray()) {
        const QByteArray text = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
        return text.mid(1, text.size() - 2);
    }
    // QJsonDocument has no layout with two spaces, so at this indent the reference is
    // JsonContext's text and not Qt's own.
    if (indent == 2)
        return JsonContext::indentedJson(value);
    // Qt's indented form uses four spaces and ends with a line break, the compact form has none.
    // The comparisons are exact, so the writer's text must end the same way.
    const auto format = indent == 0 ? QJsonDocument::Compact : QJsonDocument::Indented;
    return value.isObject() ? QJsonDocument(value.toObject()).toJson(format)
                            : QJsonDocument(value.toArray()).toJson(format);
}

QByteArray written(const QJsonValue &value, int indent)
{
    // Expects exactly one value per writer, since the text is taken only once the writer reports
    // itself complete. The check is a Q_ASSERT and vanishes in builds without assertions.
    JsonWriter writer(indent);
    writer.value(value);
    Q_ASSERT(writer.isComplete());
    return writer.takeText();
}

// These are the indents qtText has a reference for; it would treat any other number as four
// spaces.
const QList<int> Indents { 0, 2, 4 };

// Builds a string from raw code units, which allows lone surrogates that an ordinary literal
// cannot hold. The units are copied, so the result may outlive the list.
QString utf16(std::initializer_list<char16_t> units)
{
    return QString(reinterpret_cast<const QChar *>(units.begin()), qsizetype(units.size()));
}

// Members as written, in order; an undefined value removes its key.
using Members = QList<QPair<QString, QJsonValue>>;

// What QJsonObject makes of the same members inserted in the same order, with "@type" put in
// last when given, as the tree road adds it after the object's own JSON.
QJsonObject asQtObject(const Members &members, const QString &type)
{
    QJsonObject object;
    // insert overwrites the value of a key already present and removes the key when the value is
    // undefined, so the order of the members decides the result.
    for (const auto &[key, value] : members)
        object.insert(key, value);
    // Inserted last, so a given type wins over a member that is itself called "@type".
    if (!type.isEmpty())
        object.insert(QStringLiteral("@type"), type);
    return object;
}

// The writer's side of asQtObject: the same members and type must lead to the same text. Undefined
// values and repeated keys are passed on as they come, so the writer has to resolve them itself.
void writeMembers(JsonWriter &writer, const Members &members, const QString &type)
{
    // The type has to be set before beginObject, because it applies to the next value begun.
    if (!type.isEmpty())
        writer.setNextObjectType(type);
    writer.beginObject();
    for (const auto &[key, value] : members) {
        writer.key(key);
        writer.value(value);
    }
    writer.endObject();
}

} // namespace

// The macro specialises a Qt template and so stands outside the namespaces. The alias is needed
// because the comma inside QPair would split the macro's argument.
Q_DECLARE_METATYPE(Members)

class tst_JsonWriter : public QObject
{
    Q_OBJECT

private slots:
    void valuesAsQtWritesThem_data();
    void valuesAsQtWritesThem();
    void typedValuesAsQtWritesThem();
    void doublesDigitForDigit();
    void memberOrder_data();
    void memberOrder();
    void orderInsideNestedContainers();
    void typeOnlyForAnObject();
    void nullMembersDropped_data();
    void nullMembersDropped();
    void oneUnitAnywhereInKeysAndTexts_data();
    void oneUnitAnywhereInKeysAndTexts();
};

void tst_JsonWriter::valuesAsQtWritesThem_data()
{
    QTest::addColumn<QJsonValue>("value");

    QTest::newRow("null") << QJsonValue(QJsonValue::Null);
    // Inside the object that the test builds, this value removes its key, so that comparison sees
    // only the member "l".
    QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("true") << QJsonValue(true);
    QTest::newRow("false") << QJsonValue(false);
    QTest::newRow("zero") << QJsonValue(0.0);
    QTest::newRow("negative zero") << QJsonValue(-0.0);
    QTest::newRow("fraction") << QJsonValue(0.1);
    QTest::newRow("third") << QJsonValue(1.0 / 3);
    QTest::newRow("2^53") << QJsonValue(9007199254740992.0);
    // Above 2^53 doubles are 2 apart, so this is the next one after the row before.
    QTest::newRow("2^53+2") << QJsonValue(9007199254740994.0);
    QTest::newRow("1e16") << QJsonValue(1e16);
    QTest::newRow("1e20") << QJsonValue(1e20);
    // Too large for a qint64, so it cannot be written by way of an integer.
    QTest::newRow("2^65") << QJsonValue(36893488147419103232.0);
    QTest::newRow("1e-5") << QJsonValue(1e-5);
    QTest::newRow("1e-4") << QJsonValue(1e-4);
    QTest::newRow("smallest") << QJsonValue(5e-324);
    QTest::newRow("largest") << QJsonValue(std::numeric_limits<double>::max());
    // JSON has no form for this or for the infinity below; Qt writes null for both.
    QTest::newRow("nan") << QJsonValue(std::nan(""));
    QTest::newRow("infinity") << QJsonValue(-std::numeric_limits<double>::infinity());
    QTest::newRow("integer 2^60") << QJsonValue(qint64(1) << 60);
    // 9007199254740993 fits no double and is held as a qint64. A detour through double would print
    // a number ending in 992.
    QTest::newRow("integer 2^53+1") << QJsonValue((qint64(1) << 53) + 1);
    QTest::newRow("integer 2^60+1") << QJsonValue((qint64(1) << 60) + 1);
    QTest::newRow("integer min") << QJsonValue(std::numeric_limits<qint64>::min());
    QTest::newRow("integer max") << QJsonValue(std::numeric_limits<qint64>::max());
    QTest::newRow("empty string") << QJsonValue(QString());
    // The blank after \x7f matters: without it the "e" of "end" would be read as another hex digit
    // of the escape.
    QTest::newRow("escapes") << QJsonValue(QStringLiteral("\"\\/\b\f\n\r\t\x01\x1f\x7f end"));
    QTest::newRow("non-ASCII") << QJsonValue(QStringLiteral("é € ｡ 😀 µ"));
    QTest::newRow("lone high surrogate") << QJsonValue(utf16({ u'a', 0xd83d, u'b' }));
    QTest::newRow("lone low surrogate") << QJsonValue(utf16({ 0xde00, u'x' }));
    QTest::newRow("high surrogate last") << QJsonValue(utf16({ u'x', 0xd83d }));
    // The first high surrogate stands alone, while the second forms a pair with the low one. A
    // writer that skips two units at the first high would lose that pair.
    QTest::newRow("two highs then a low") << QJsonValue(utf16({ 0xd83d, 0xd83d, 0xde00 }));
    QTest::newRow("empty object") << QJsonValue(QJsonObject());
    QTest::newRow("empty array") << QJsonValue(QJsonArray());
    // QJsonObject has sorted these keys before the writer sees them, so this row checks layout
    // only; reordering is left to memberOrder.
    QTest::newRow("flat object") << QJsonValue(QJsonObject {
            { "b", 1 }, { "a", "x" }, { "c", QJsonValue::Null }, { "d", false } });
    QTest::newRow("nested") << QJsonValue(QJsonObject {
            { "list", QJsonArray { 1, QJsonArray {}, QJsonObject {}, QJsonArray { "x", 2.5 } } },
            { "object", QJsonObject { { "inner", QJsonObject { { "deep", QJsonArray { true } } } },
                                      { "empty", QJsonObject {} } } },
            { "é", "ü" } });
    QTest::newRow("array of objects") << QJsonValue(QJsonArray {
            QJsonObject { { "x", 1 } }, QJsonObject {}, QJsonObject { { "y", QJsonArray {} } } });
}

void tst_JsonWriter::valuesAsQtWritesThem()
{
    QFETCH(QJsonValue, value);
    for (const int indent : Indents) {
        QCOMPARE(written(value, indent), qtText(value, indent));
        // The same inside an array and as a member.
        const QJsonArray array { value, value };
        QCOMPARE(written(array, indent), qtText(array, indent));
        const QJsonObject object { { "k", value }, { "l", 1 } };
        QCOMPARE(written(object, indent), qtText(object, indent));
    }
}

void tst_JsonWriter::typedValuesAsQtWritesThem()
{
    for (const int indent : Indents) {
        JsonWriter writer(indent);
        writer.beginObject();
        // The keys come in ascending order, so nothing is reordered and a failure here points to
        // one of the typed value calls.
        writer.key(QStringLiteral("bool"));
        writer.boolValue(true);
        writer.key(QStringLiteral("double"));
        writer.doubleValue(2.5e-7);
        writer.key(QStringLiteral("int"));
        writer.intValue(-42);
        writer.key(QStringLiteral("integer"));
        // 2^62 + 3 is 4611686018427387907; passing through a double would round it to a number
        // ending in 904.
        writer.integerValue((qint64(1) << 62) + 3);
        writer.key(QLatin1StringView("latin1"));
        writer.stringValue(QLatin1StringView("plain"));
        writer.key(QStringLiteral("latin1 escaped"));
        // The byte \xe9 is "é" in Latin-1 and has to become two bytes of UTF-8. The tab and the
        // quotes need escapes, so this text cannot be copied as it stands.
        writer.stringValue(QLatin1StringView("tab\there \"q\" \xe9"));
        writer.key(QStringLiteral("null"));
        writer.nullValue();
        writer.member(QStringLiteral("string"), QStringLiteral("s"));
        writer.member(QStringLiteral("z"), 7);
        writer.endObject();

        const QJsonObject expected {
            { "bool", true },
            { "double", 2.5e-7 },
            { "int", -42 },
            { "integer", (qint64(1) << 62) + 3 },
            { "latin1", "plain" },
            { "latin1 escaped", QString(QLatin1StringView("tab\there \"q\" \xe9")) },
            { "null", QJsonValue::Null },
            { "string", "s" },
            { "z", 7 },
        };
        QCOMPARE(writer.text(), qtText(expected, indent));
    }
}

void tst_JsonWriter::doublesDigitForDigit()
{
    // Every binary exponent, with random mantissas, whole numbers near 2^53 and short decimals:
    // the places where Qt switches between its forms.
    std::mt19937_64 random(139);
    QList<double> values;
    for (int i = 0; i < 3000; ++i) {
        // Random bits read as a double spread over all exponents and both signs, and can also give
        // subnormals, infinities and NaN.
        quint64 bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        values.append(d);
    }
    // The shift by 11 leaves 53 bits, which a double holds exactly; they are then scaled by a
    // power of two from -60 to 59.
    for (int i = 0; i < 2000; ++i)
        values.append(std::ldexp(double(random() >> 11), int(random() % 120) - 60));
    for (int i = 0; i < 2000; ++i) {
        // Below 2^56 and shifted right by 0 to 55 places, this gives whole numbers of very
        // different lengths, on both sides of 2^53. Every other one is negated.
        const double whole = double(qint64(random() % (qint64(1) << 56)) >> int(random() % 56));
        values.append(i % 2 ? whole : -whole);
    }
    // Up to five digits times a power of ten from -20 to 19, for numbers with a short decimal
    // form.
    for (int i = 0; i < 2000; ++i)
        values.append(double(random() % 100000) * std::pow(10.0, int(random() % 40) - 20));

    // 3000 + 3 * 2000; a loop that stopped adding values would be noticed here.
    QCOMPARE(values.size(), 9000);
    for (const double d : values) {
        QByteArray text;
        JsonWriter::appendDouble(text, d);
        const QByteArray expected = qtText(QJsonValue(d), 0);
        // Compared by hand so that the message can show the number with 17 significant digits,
        // enough to identify a double exactly.
        if (text != expected)
            QFAIL(qPrintable(QStringLiteral("%1: %2 against Qt's %3")
                                     .arg(d, 0, 'g', 17)
                                     .arg(QString::fromLatin1(text), QString::fromLatin1(expected))));
    }
}

void tst_JsonWriter::memberOrder_data()
{
    QTest::addColumn<Members>("members");
    QTest::addColumn<QString>("type");

    const QJsonValue undefined(QJsonValue::Undefined);
    const QJsonValue nested(QJsonObject { { "z", 1 }, { "a", QJsonArray { 1, 2 } } });

    QTest::newRow("sorted") << Members { { "a", 1 }, { "b", 2 }, { "c", 3 } } << QString();
    QTest::newRow("reversed") << Members { { "c", 3 }, { "b", 2 }, { "a", 1 } } << QString();
    // A key sorts before every longer key that begins with it, and a blank before a letter: the
    // result is "", "a", "a b", "ab", "abc".
    QTest::newRow("prefixes") << Members { { "ab", 1 }, { "a", 2 }, { "abc", 3 }, { "", 4 },
                                           { "a b", 5 } }
                              << QString();
    QTest::newRow("case") << Members { { "b", 1 }, { "B", 2 }, { "a", 3 }, { "A", 4 } }
                          << QString();
    // Gives {"a":3,"b":2}: the later value replaces the earlier one and no second "a" is written.
    QTest::newRow("repeat keeps last") << Members { { "a", 1 }, { "b", 2 }, { "a", 3 } }
                                       << QString();
    // No key is smaller than the one before it, yet the object is not in final form. A check for
    // sorted input has to treat equal neighbours as out of order.
    QTest::newRow("repeat in order") << Members { { "a", 1 }, { "a", 2 } } << QString();
    QTest::newRow("repeat thrice") << Members { { "k", 1 }, { "j", nested }, { "k", 2 },
                                                { "k", "three" } }
                                   << QString();
    // Only "b" remains, although "a" was already written when the undefined value arrived.
    QTest::newRow("undefined removes earlier")
            << Members { { "a", 1 }, { "b", 2 }, { "a", undefined } } << QString();
    QTest::newRow("undefined of a new key") << Members { { "a", 1 }, { "b", undefined } }
                                            << QString();
    // The first member disappears, so no separator may be left in front of "a".
    QTest::newRow("undefined first") << Members { { "m", undefined }, { "a", 1 } } << QString();
    // Removal is not final: "b" comes back with 3, which gives {"a":2,"b":3}.
    QTest::newRow("undefined then again")
            << Members { { "b", 1 }, { "a", 2 }, { "b", undefined }, { "b", 3 } } << QString();
    // Everything is taken back, so the text has to equal that of an object without members.
    QTest::newRow("all undefined") << Members { { "b", 1 }, { "a", 2 }, { "b", undefined },
                                                { "a", undefined } }
                                   << QString();
    QTest::newRow("nested values move") << Members { { "z", nested }, { "m", QJsonArray { nested } },
                                                     { "a", nested } }
                                        << QString();
    // By UTF-16 units the order is "z", "é", the emoji (0xd83d first), then 0xff61. Sorting the
    // UTF-8 bytes would swap the last two, since the emoji starts with 0xf0 and the other with
    // 0xef.
    QTest::newRow("UTF-16 order") << Members { { utf16({ 0xff61 }), 1 },
                                               { QStringLiteral("😀"), 2 },
                                               { QStringLiteral("é"), 3 },
                                               { QStringLiteral("z"), 4 } }
                                  << QString();
    // Order follows the keys themselves, not their escaped text. "a\x01" comes before "a\""
    // although its escape, a backslash and "u0001", would sort after a backslash and a quote.
    QTest::newRow("escaped keys") << Members { { "a\"", 1 }, { "a", 2 }, { "a\\", 3 },
                                               { "\n", 4 }, { "a\x01", 5 } }
                                  << QString();
    QTest::newRow("type first") << Members { { "a", 1 }, { "b", 2 } } << "T";
    // "@type" belongs between "@typ" and "@typeX", so neither the first "@" nor a common prefix is
    // enough to find its place.
    QTest::newRow("type between") << Members { { "$", 1 }, { "9", 2 }, { "@id", 3 },
                                               { "@typ", 4 }, { "@typeX", 5 }, { "A", 6 } }
                                  << "T";
    // Both keys sort before "@", so the type can be placed only once the object ends.
    QTest::newRow("type last") << Members { { "!", 1 }, { "0", 2 } } << "T";
    QTest::newRow("type alone") << Members {} << "Type";
    QTest::newRow("type unsorted") << Members { { "z", 1 }, { "$", 2 }, { "@id", 3 } } << "T";
    // One "@type" is written, with "Given"; the member's own value is dropped even though it
    // arrived later.
    QTest::newRow("own type replaced") << Members { { "@id", 1 }, { "@type", "Own" }, { "x", 2 } }
                                       << "Given";
    QTest::newRow("own type unsorted") << Members { { "x", 2 }, { "@type", "Own" }, { "@id", 1 } }
                                       << "Given";
    // Without a given type, a member called "@type" is an ordinary one and keeps its value.
    QTest::newRow("own type without given")
            << Members { { "x", 2 }, { "@type", "Own" }, { "@id", 1 } } << QString();
    QTest::newRow("escaped type") << Members { { "a", 1 } } << "a\"b\\c\n";
}

void tst_JsonWriter::memberOrder()
{
    QFETCH(Members, members);
    QFETCH(QString, type);

    const QJsonObject expected = asQtObject(members, type);
    for (const int indent : Indents) {
        JsonWriter writer(indent);
        writeMembers(writer, members, type);
        QCOMPARE(writer.text(), qtText(expected, indent));

        // The same object as an array element and as a member of an unsorted object.
        JsonWriter outer(indent);
        // "z" is written before "m", so closing the outer object has to move text that contains
        // objects already put in order.
        outer.beginObject();
        outer.key(QStringLiteral("z"));
        outer.beginArray();
        writeMembers(outer, members, type);
        // An element after the object shows that the separator is still right once the object has
        // been reordered and perhaps become shorter.
        outer.intValue(1);
        outer.endArray();
        outer.key(QStringLiteral("m"));
        writeMembers(outer, members, type);
        outer.endObject();
        const QJsonObject expectedOuter { { "z", QJsonArray { expected, 1 } }, { "m", expected } };
        QCOMPARE(outer.text(), qtText(expectedOuter, indent));
    }
}

void tst_JsonWriter::orderInsideNestedContainers()
{
    // Objects reordered at every level, each closing inside another that is reordered later.
    for (const int indent : Indents) {
        // The keys arrive as y, x, w outside, b, a, c within, and q, p innermost. The innermost
        // object is settled first, and its text then moves along with each object around it.
        JsonWriter writer(indent);
        writer.beginArray();
        writer.beginObject();
        writer.key(QStringLiteral("y"));
        writer.beginObject();
        writer.member(QStringLiteral("b"), 1);
        writer.member(QStringLiteral("a"), 2);
        writer.key(QStringLiteral("c"));
        writer.beginArray();
        writer.beginObject();
        writer.member(QStringLiteral("q"), 3);
        writer.member(QStringLiteral("p"), QStringLiteral("x"));
        writer.endObject();
        writer.endArray();
        writer.endObject();
        writer.member(QStringLiteral("x"), true);
        writer.key(QStringLiteral("w"));
        // An empty object as the last member, which sorting brings to the front of its parent.
        writer.beginObject();
        writer.endObject();
        writer.endObject();
        writer.nullValue();
        writer.endArray();
        QVERIFY(writer.isComplete());

        const QJsonArray expected {
            QJsonObject {
                    { "y", QJsonObject { { "b", 1 }, { "a", 2 },
                                         { "c", QJsonArray { QJsonObject { { "q", 3 }, { "p", "x" } } } } } },
                    { "x", true },
                    { "w", QJsonObject {} } },
            QJsonValue::Null,
        };
        QCOMPARE(writer.text(), qtText(expected, indent));
    }
}

void tst_JsonWriter::typeOnlyForAnObject()
{
    // A type given before an array, a string or null is dropped, and does not reach the object
    // after it.
    JsonWriter writer(0);
    writer.beginArray();
    writer.setNextObjectType(QStringLiteral("T"));
    writer.beginArray();
    writer.endArray();
    writer.setNextObjectType(QStringLiteral("T"));
    writer.stringValue(QStringLiteral("s"));
    writer.setNextObjectType(QStringLiteral("T"));
    writer.nullValue();
    writer.beginObject();
    writer.endObject();
    // Only a string is a type.
    writer.setNextObjectType(QJsonValue(3));
    writer.beginObject();
    writer.endObject();
    // Applies to the outer object only; "inner" must come out as {} because the type is used up by
    // the first beginObject.
    writer.setNextObjectType(QStringLiteral("U"));
    writer.beginObject();
    writer.key(QStringLiteral("inner"));
    writer.beginObject();
    writer.endObject();
    writer.endObject();
    writer.endArray();
    QCOMPARE(writer.text(), QByteArray(R"([[],"s",null,{},{},{"@type":"U","inner":{}}])"));
}

void tst_JsonWriter::nullMembersDropped_data()
{
    QTest::addColumn<QList<QJsonValue>>("values");

    const QJsonValue null(QJsonValue::Null);
    QTest::newRow("none null") << QList<QJsonValue> { 1, "x" };
    QTest::newRow("first null") << QList<QJsonValue> { null, 1 };
    QTest::newRow("last null") << QList<QJsonValue> { 1, null };
    QTest::newRow("all null") << QList<QJsonValue> { null, null };
    // Only null counts as droppable: empty containers stay, and so do false and zero in the next
    // row.
    QTest::newRow("object and array kept") << QList<QJsonValue> { QJsonObject {}, QJsonArray {} };
    QTest::newRow("false and zero kept") << QList<QJsonValue> { false, 0 };
}

void tst_JsonWriter::nullMembersDropped()
{
    QFETCH(QList<QJsonValue>, values);

    // Members "c…" are dropped when null; "a" and "z" around them are always written, "b" is
    // null but not marked.
    for (const int indent : Indents) {
        JsonWriter writer(indent);
        // "b" stays in the expected object as null, which shows that dropping applies to a marked
        // member and not to the whole object.
        QJsonObject expected { { "a", 1 }, { "b", QJsonValue::Null }, { "z", 2 } };
        writer.beginObject();
        writer.member(QStringLiteral("a"), 1);
        writer.key(QStringLiteral("b"));
        writer.nullValue();
        for (qsizetype i = 0; i < values.size(); ++i) {
            // The keys "c0", "c1" sort between "b" and "z", so the members arrive in order and
            // only the dropping is under test.
            const QString key = QStringLiteral("c%1").arg(i);
            writer.key(key);
            // The mark is set between the key and its value, when the key has already been given
            // to the writer and may have to be taken back.
            writer.dropMemberIfNull();
            writer.value(values[i]);
            if (!values[i].isNull())
                expected.insert(key, values[i]);
        }
        // Follows directly on a dropped member in the rows that end with null. With all of them
        // null the compact text is {"a":1,"b":null,"z":2}.
        writer.member(QStringLiteral("z"), 2);
        writer.endObject();
        QCOMPARE(writer.text(), qtText(expected, indent));

        // A dropped member leaves no separator behind, also as the only one.
        JsonWriter alone(indent);
        alone.beginObject();
        alone.key(QStringLiteral("only"));
        alone.dropMemberIfNull();
        alone.nullValue();
        alone.endObject();
        QCOMPARE(alone.text(), qtText(QJsonObject {}, indent));
    }
}

void tst_JsonWriter::oneUnitAnywhereInKeysAndTexts_data()
{
    QTest::addColumn<QString>("unit");

    QTest::newRow("plain letter") << QStringLiteral("q");
    QTest::newRow("quote") << QStringLiteral("\"");
    QTest::newRow("backslash") << QStringLiteral("\\");
    QTest::newRow("line break") << QStringLiteral("\n");
    QTest::newRow("control 0x01") << utf16({ 0x01 });
    // The last control character that JSON requires to be escaped; the blank in the next row,
    // 0x20, is the first unit beyond that range.
    QTest::newRow("control 0x1f") << utf16({ 0x1f });
    QTest::newRow("space") << QStringLiteral(" ");
    QTest::newRow("tilde") << QStringLiteral("~");
    QTest::newRow("delete 0x7f") << utf16({ 0x7f });
    // The first unit that takes two bytes in UTF-8, next to 0x7f, the last that takes one.
    QTest::newRow("0x80") << utf16({ 0x80 });
    QTest::newRow("e acute") << QStringLiteral("é");
    QTest::newRow("euro") << QStringLiteral("€");
    // For this and the next three rows, code that looked only at the low byte of a unit would take
    // it for a zero, a quote, a backslash or a letter, and would escape or copy it wrongly.
    QTest::newRow("0x100 (low byte 0)") << utf16({ 0x100 });
    QTest::newRow("0x122 (low byte a quote)") << utf16({ 0x122 });
    QTest::newRow("0x15c (low byte a backslash)") << utf16({ 0x15c });
    QTest::newRow("0x161 (low byte a)") << utf16({ 0x161 });
    // This "unit" is really two code units, so putting it in place of one makes the text one unit
    // longer.
    QTest::newRow("surrogate pair") << QStringLiteral("😀");
    QTest::newRow("lone high surrogate") << utf16({ 0xd83d });
    QTest::newRow("lone low surrogate") << utf16({ 0xde00 });
}

void tst_JsonWriter::oneUnitAnywhereInKeysAndTexts()
{
    // The unit at every place of keys and texts of every length up to 40, so that a check made
    // while copying cannot miss a unit anywhere or keep the bytes copied before it. The keys
    // share long prefixes and differ in their last units or in length only, and come in a
    // shuffled order, so that the objects are reordered by their keys' UTF-16 order.
    QFETCH(QString, unit);

    // Has exactly 40 units, the largest length in the loop. A longer loop would need a longer
    // filler, because left() returns no more than there is.
    const QString filler = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN");
    Members members;
    for (int length = 0; length <= 40; ++length) {
        // max() gives length 0 one round, so that the empty key is included. In all there are 1 +
        // 820 rounds with two members each, 1642 members.
        for (int at = 0; at < std::max(length, 1); ++at) {
            QString text = filler.left(length);
            if (length > 0)
                text.replace(at, 1, unit);
            members.append({ text, text + QString::number(at) });
            // This key begins with the whole of the key before it, so the two differ only in what
            // follows their common part.
            members.append({ text + QStringLiteral("@") + QString::number(length), text });
        }
    }
    std::mt19937 random(7);
    std::shuffle(members.begin(), members.end(), random);

    // Written in three objects: shuffled, and sorted by key, with and without a type.
    Members sorted = members;
    // QString's < compares UTF-16 units, the order that the written object must have. This gives
    // the writer input that already arrives in order, beside the shuffled list.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const int indent : Indents) {
        for (const Members &order : { members, sorted }) {
            // The type contains a quote, so it needs escaping in every object that has one.
            for (const QString &type : { QString(), QStringLiteral("T\"ype") }) {
                JsonWriter writer(indent);
                writer.beginArray();
                writeMembers(writer, order, type);
                // Puts the unit at the very start and the very end of a text, directly after an
                // object that may have been reordered.
                writer.stringValue(unit + filler + unit);
                writer.endArray();
                const QJsonArray expected { asQtObject(order, type), unit + filler + unit };
                QCOMPARE(writer.text(), qtText(expected, indent));
            }
        }
    }
}

// Supplies a main function with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(tst_JsonWriter)
#include "tst_jsonwriter.moc"

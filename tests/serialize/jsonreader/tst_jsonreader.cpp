// Reading JSON straight from the text: the views give what QJsonDocument gives, the check
// leaves everything doubtful to Qt, and objects read straight (through registered readers, and
// through classes without one) come out as the tree road makes them, messages included.

#include "../jsoncontext/jsonfixtures.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsonobjectregistry.h"
#include "zel/serialize/jsonreader.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>

using namespace fixtures;
using namespace zel;

namespace {

// Node and Document read straight, as their fromJson reads them.
void readNode(QObject *object, const JsonObjectView &data, JsonContext *context)
{
    // The cast is unchecked, so this reader may be registered or called for Node and classes
    // derived from it alone. The flags are taken before a field is filled, because they record
    // what was already true when reading began.
    auto *node = static_cast<Node *>(object);
    node->hookedBeforeFill = g_hookedObjects.contains(node);
    // A missing or non-numeric "@id" becomes 0, which the next line takes as having no id:
    // "@id":"7" is a string and so gives 0 too.
    const int id = data.value(QLatin1StringView("@id")).toInt();
    node->idRegisteredBeforeFill = id != 0 && context->objectFromIdDontWait(id) == node;
    node->versionSeen = context->jsonVersion();
    node->setObjectName(data.member(QLatin1StringView("name")).toString());
    node->value = data.value(QLatin1StringView("value")).toInt();
    // The callback may run after this function has returned. The QPointer turns null if the node
    // has been deleted by then, so a late reference writes to nothing instead of to freed memory.
    const QPointer<Node> guard(node);
    context->objectFromDynId(
        data.value(QLatin1StringView("ref")),
        [guard](QObject *ref) {
            if (guard)
                guard->ref = ref;
        },
        false);
    // The lists get views of their part of the text and the same context, so ids met inside them
    // meet those met here. A missing member arrives as an undefined view.
    node->children()->fromJson(data.member(QLatin1StringView("children")), context);
    node->links()->fromJson(data.member(QLatin1StringView("links")), context);
}

void readDocument(QObject *object, const JsonObjectView &data, JsonContext *context)
{
    // The version must be set before readNode runs, since readNode stores it in versionSeen and
    // reads the children under it. A missing or non-numeric version, such as "x", leaves the
    // context's own version in place.
    context->setJsonVersion(data.value(QLatin1StringView("version")).toInt(context->jsonVersion()));
    readNode(object, data, context);
}

// Registered only while a test wants them: without them the same classes go through their
// fromJson, from the QJsonValue of their part of the text.
void setReaders(bool on)
{
    // Passing nullptr takes the reader back. Both classes are switched together, so a document and
    // the plain nodes below it go the same way.
    registerJsonStreamReader(&Node::staticMetaObject, on ? readNode : nullptr);
    registerJsonStreamReader(&Document::staticMetaObject, on ? readDocument : nullptr);
}

// Every message, pointers masked.
QStringList g_messages;
// Qt takes a plain function as message handler, with no place for user data, hence the global
// list. The type's number goes in front, so a debug message and a warning with the same words
// still compare as different.
void collect(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // The two roads build different objects at different addresses. Cutting 0x7f12ab down to 0x
    // leaves the words to be compared and not the places in memory.
    static const QRegularExpression pointer(QStringLiteral("0x[0-9a-f]+"));
    g_messages.append(QString::number(int(type)) + QLatin1Char(' ')
                      + QString(text).replace(pointer, QStringLiteral("0x")));
}

// What one reading left behind. The object read is created under the owner, so top is a borrowed
// pointer that dies with this struct; it stays null when nothing could be read.
struct Read
{
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
    QObject *top = nullptr;
    QStringList messages;
    QByteArray written; // the tree written back through the tree road
};

// Reads `text` as a stored document one way or the other, and writes back what was read.
Read readDocumentText(const QByteArray &text, bool straight)
{
    Read read;
    // Factories, registry and context are new for each call, so no id or type known from one road
    // can help the other.
    ObjectFactoryRegistry factories;
    JsonObjectRegistry objects;
    JsonContext context(&factories, nullptr, &objects);
    // The list is shared by both roads and has to be emptied first, or the second reading would
    // also report the messages of the first.
    g_messages.clear();
    // The handler is replaced for the whole process. There is no return between here and the line
    // that puts the previous one back, and a new early return would have to restore it as well.
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    if (straight) {
        read.top = context.constructFromJsonText(QStringLiteral("fixtures::Document"), text,
                                                 read.owner.get(), &Document::staticMetaObject);
    } else {
        const QJsonDocument document = QJsonDocument::fromJson(text);
        // Text that Qt cannot parse ends the tree road here: top stays null and no message comes
        // from the context. The straight road is expected to end the same way.
        if (!document.isNull()) {
            // A top-level array is handed on too, so that the context itself decides what to do
            // with it, as it must on the straight road.
            const QJsonValue json = document.isObject() ? QJsonValue(document.object())
                                                        : QJsonValue(document.array());
            read.top = context.constructFromJson(QStringLiteral("fixtures::Document"), json,
                                                 read.owner.get(), &Document::staticMetaObject);
        }
    }
    // Writing back happens while the collecting handler is still installed, so messages caused by
    // writing the tree are compared along with those from reading it.
    if (read.top) {
        ObjectFactoryRegistry writerFactories;
        JsonContext writer(&writerFactories);
        read.written = QJsonDocument(writer.toJson(read.top).toObject()).toJson();
    }
    qInstallMessageHandler(previous);
    read.messages = g_messages;
    return read;
}

// The value built member by member through the views, for comparing with Qt's.
QJsonValue throughViews(const JsonValueView &view)
{
    // Arrays and objects are rebuilt by recursion, and the views' own conversion is used just for
    // scalars. The result therefore tests the walking of members and elements, not a single
    // conversion of the whole text.
    if (view.isObject()) {
        const JsonObjectView object(view);
        QJsonObject out;
        for (qsizetype i = 0; i < object.size(); ++i) {
            // The view counts repeated keys as separate members, while QJsonObject holds the last
            // one. From {"b":[1],"b":{"c":3}} the first b is skipped and the result has b as
            // {"c":3}.
            if (object.isLastOfKey(i))
                out.insert(object.keyAt(i), throughViews(object.valueAt(i)));
        }
        return out;
    }
    if (view.isArray()) {
        QJsonArray out;
        for (const JsonValueView &element : JsonArrayView(view))
            out.append(throughViews(element));
        return out;
    }
    return view.toJsonValue();
}

// Every member found by its key at every level, as Qt's object holds it.
void compareLookups(const JsonValueView &view, const QJsonValue &expected)
{
    if (view.isObject()) {
        const JsonObjectView object(view);
        const QJsonObject qt = expected.toObject();
        QCOMPARE(object.size() >= qt.size(), true);
        for (const QString &key : qt.keys()) {
            // Names are looked up as Latin-1. A key that does not survive the round trip is left
            // out: "é" comes back as itself, but "✓" comes back as a question mark. The byte array
            // must outlive the name below, which merely points into it.
            const QByteArray latin1 = key.toLatin1();
            if (QString::fromLatin1(latin1) != key)
                continue;
            const QLatin1StringView name(latin1);
            // value() converts at once and member() gives a view to go on with. Both are asked for
            // the same key, so the two ways of looking up must agree with Qt.
            QCOMPARE(object.value(name), qt.value(key));
            compareLookups(object.member(name), qt.value(key));
        }
        // This needs test data without a key called "missing" in any object that is compared here.
        QVERIFY(object.member(QLatin1StringView("missing")).isUndefined());
    } else if (view.isArray()) {
        const JsonArrayView array(view);
        const QJsonArray qt = expected.toArray();
        QCOMPARE(array.size(), qt.size());
        for (qsizetype i = 0; i < array.size(); ++i)
            compareLookups(array.at(i), qt.at(i));
    }
}

// Number values must also keep Qt's kind (integer or double): it shows in toVariant.
QString kinds(const QJsonValue &value)
{
    // QJsonValue calls an integer and a double equal when their numbers are, so comparing values
    // alone would miss a changed kind. For {"a":[1,0.5]} the text made here is
    // {a=[qlonglong,double]}.
    if (value.isObject()) {
        QStringList parts;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            parts.append(it.key() + QLatin1Char('=') + kinds(it.value()));
        return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    if (value.isArray()) {
        QStringList parts;
        for (const QJsonValue &element : value.toArray())
            parts.append(kinds(element));
        return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    return QString::fromLatin1(value.toVariant().metaType().name());
}

// A stored document of `count` nodes: groups of children with their own children,
// references forward and backward, to the root and to nothing, link lists, nulls.
QByteArray bigDocumentText(int count)
{
    Document doc;
    doc.setObjectName(QStringLiteral("root"));
    QList<Node *> nodes;
    // A round adds a group and up to nine children, ten nodes in all, so 300 nodes make 30 groups.
    // The inner test on the size stops at exactly count; the root is not counted.
    for (int i = 0; nodes.size() < count; ++i) {
        Node *group = doc.addChild(QStringLiteral("g%1").arg(i), i);
        nodes.append(group);
        // The names contain a blank, a quote, a letter outside ASCII, a backslash and a line end,
        // so reading them back needs the handling of escapes and of UTF-8.
        for (int j = 0; j < 9 && nodes.size() < count; ++j)
            nodes.append(group->addChild(QStringLiteral("n%1_%2 \"é\\\n").arg(i).arg(j), -j));
    }
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        Node *node = nodes[i];
        // Index 0, 7, 14 and so on refer to the root, and 3, 10, 17 to nothing. The others are
        // scattered: with 50 nodes, node 1 refers to node 7932 % 50 = 32, ahead of it, and node 2
        // to 15851 % 50 = 1, behind it.
        if (i % 7 == 0)
            node->ref = &doc;
        else if (i % 7 != 3)
            node->ref = nodes[(i * 7919 + 13) % nodes.size()];
        // Every fifth node gets three links with a null in the middle. For node 0 they are node 1,
        // null and node 0 itself, so a link to the holder is covered as well.
        if (i % 5 == 0) {
            node->links()->append(nodes[(i + 1) % nodes.size()]);
            node->links()->append(nullptr);
            node->links()->append(nodes[(i * 31) % nodes.size()]);
        }
    }
    ObjectFactoryRegistry factories;
    JsonContext writer(&factories);
    return QJsonDocument(writer.toJson(&doc).toObject()).toJson(QJsonDocument::Compact);
}

// Where each object and array of `text` begins and ends (offsets, the end past the bracket), by
// matching brackets outside strings.
std::vector<std::pair<qsizetype, qsizetype>> containersOf(const QByteArray &text)
{
    // A container's slot is made when it opens and its end is filled in when it closes, so the
    // result is in order of opening. {"a":[1]} gives (0,9) and then (5,8).
    std::vector<std::pair<qsizetype, qsizetype>> found;
    std::vector<std::size_t> open;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The byte after a backslash is skipped, whatever it is, so an escaped quote does not
            // end the string and an escaped backslash does not hide the quote after it.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            open.push_back(found.size());
            found.emplace_back(i, -1);
        } else if (c == '}' || c == ']') {
            // The innermost open container is the one that closes. The text must be balanced,
            // because the stack is not checked for being empty.
            found[open.back()].second = i + 1;
            open.pop_back();
        }
    }
    return found;
}

} // namespace

// The first group of tests works on text and views alone, the second reads whole object trees
// through a context. Qt Test runs a function once for each row of the _data slot named after it.
class tst_JsonReader : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each row, also when a failed check left the test early. Readers
    // switched on by one row are therefore gone before the next.
    void cleanup() { setReaders(false); }

    void viewsGiveWhatQtParses_data();
    void viewsGiveWhatQtParses();
    void doubtfulTextIsLeftToQt_data();
    void doubtfulTextIsLeftToQt();
    void checkedCorporaAreTextQtReads();
    void stopBytesFoundAtEveryPlace_data();
    void stopBytesFoundAtEveryPlace();
    void containersFoundInAnyOrder_data();
    void containersFoundInAnyOrder();

    void bigTreesReadAsTheTreeRoadReadsThem_data();
    void bigTreesReadAsTheTreeRoadReadsThem();
    void malformedInputReadAlike_data();
    void malformedInputReadAlike();
    void fromJsonTextReadsStraight();
};

void tst_JsonReader::viewsGiveWhatQtParses_data()
{
    QTest::addColumn<QByteArray>("text");

    // Rows here must be text the check accepts, since the test first demands that. Text it refuses
    // belongs to the rows of doubtfulTextIsLeftToQt.
    QTest::newRow("empty object") << QByteArray("{}");
    QTest::newRow("empty array, spaces") << QByteArray(" \t\r\n[ ] \n");
    QTest::newRow("literals") << QByteArray(R"([true,false,null,{"a":null}])");
    // The longest integers have 15 digits. One digit more is refused, as a row of the doubtful
    // text shows.
    QTest::newRow("integers") << QByteArray(
        "[0,-0,1,-1,123456789012345,-123456789012345,2147483648]");
    // The last number is the largest finite double. 1e400, beyond that range, and the subnormal
    // 1e-310 are both refused.
    QTest::newRow("doubles") << QByteArray("[0.5,-0.0,1.0,1e5,1E2,1.5e3,0.1e1,1e20,1e-300,-2.5E-3,"
                                           "3.14159265358979323846,1.7976931348623157e308]");
    QTest::newRow("strings") << QByteArray(
        R"(["", "plain", "é ü ✓ 𝄞", "\"\\\/\b\f\n\r\t", "\u00e9\u2713\uFFFD"])");
    QTest::newRow("escaped key, repeated keys")
        << QByteArray(R"({"na\u006de":1,"b":[1],"name":2,"b":{"c":3},"é":4})");
    // A key's closing quote can't be found by looking at the byte before it: in "a\\" the
    // backslash is itself escaped and the quote ends the key, while in "\"" the middle quote
    // belongs to the key.
    QTest::newRow("keys ending in escapes")
        << QByteArray(R"({"a\\":1,"\"":true,"\\\"":false,"x\\\\":null,"\u00e9\"":"t","é\\":2})");
    QTest::newRow("keys sharing lengths and beginnings")
        << QByteArray(R"({"ab":1,"a":2,"abc":3,"ba":4,"":5,"b\u0061":6,"Ab":7})");
    // The string "true" and the numbers 1 and 0 are no booleans, so toBool must return its default
    // for them and not a converted value.
    QTest::newRow("every kind under a key")
        << QByteArray(R"({"t":true,"f":false,"n":null,"s":"true","one":1,"zero":0,"o":{},"a":[]})");
    QTest::newRow("nested, keys repeated and escaped at every level") << QByteArray(
        R"({"k":[{"k":{"k":[1,{"k\u0031":2,"k1":3}],"b\u0061":{},"ba":[]},"x":{"ba":{"ba":5}}},)"
        R"([[{"\u006b":{"k":[]}}]],{}],"k":{"k":[{},{"k":"last"}]}})");
    // The string under d holds brackets and an escaped quote, which must not count when the end of
    // a container is looked for.
    QTest::newRow("nested") << QByteArray(
        R"({"a":{"b":[{"c":[[],[{}]],"d":"]}\"{["}],"e":-1.25},"f":[1,"2",[3]]})");
}

void tst_JsonReader::viewsGiveWhatQtParses()
{
    QFETCH(QByteArray, text);
    QVERIFY(isStraightJsonText(text));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonValue expected
        = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());

    // There are two ways in: StraightJsonText, which also offers containerEnd, and
    // straightJsonRoot, which gives a root view directly. Both must match Qt. The views point into
    // text, so it has to stay alive and unchanged.
    const StraightJsonText indexed(text);
    QVERIFY(indexed.isValid());
    QCOMPARE(throughViews(indexed.root()), expected);
    QCOMPARE(kinds(throughViews(indexed.root())), kinds(expected));
    compareLookups(indexed.root(), expected);
    compareLookups(straightJsonRoot(text), expected);
    const JsonValueView root = straightJsonRoot(text);
    // Here the root is converted in one go, and below it is built member by member. The two go
    // through different calls and have to agree.
    QCOMPARE(root.toJsonValue(), expected);
    const QJsonValue built = throughViews(root);
    QCOMPARE(built, expected);
    QCOMPARE(kinds(built), kinds(expected));
    if (root.isObject()) {
        const JsonObjectView object(root);
        const QJsonObject qt = expected.toObject();
        for (const QString &key : qt.keys()) {
            const QByteArray latin1 = key.toLatin1();
            if (QString::fromLatin1(latin1) == key) {
                const QLatin1StringView name(latin1);
                QCOMPARE(object.value(name), qt.value(key));
                QCOMPARE(object.member(name).toString(), qt.value(key).toString());
                // Asking with both defaults separates a stored boolean from a fallback: for
                // "one":1 the answers are true and then false, for "t":true both are true.
                QCOMPARE(object.member(name).toBool(true), qt.value(key).toBool(true));
                QCOMPARE(object.member(name).toBool(false), qt.value(key).toBool(false));
            }
        }
        QCOMPARE(object.value(QLatin1StringView("missing")), QJsonValue(QJsonValue::Undefined));
        QVERIFY(!object.contains(QLatin1StringView("missing")));
        QVERIFY(object.member(QLatin1StringView("missing")).toBool(true));
        QVERIFY(!object.member(QLatin1StringView("missing")).toBool(false));
    }
}

void tst_JsonReader::doubtfulTextIsLeftToQt_data()
{
    QTest::addColumn<QByteArray>("text");

    // Text Qt reads, but where Qt's reading and a script's, or the views', might differ.
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf[1]");
    QTest::newRow("raw control character") << QByteArray("[\"a\x01\"]");
    QTest::newRow("16-digit integer") << QByteArray("[1234567890123456]");
    QTest::newRow("fraction without digits") << QByteArray("[1.]");
    QTest::newRow("fraction without integer") << QByteArray("[.5]");
    // This pair is the character that another row has as four raw bytes and that is accepted
    // there. Here it is the escaped spelling that is left to Qt.
    QTest::newRow("escaped surrogate") << QByteArray(R"(["\ud834\udd1e"])");
    QTest::newRow("escaped NUL") << QByteArray(R"(["a\u0000b"])");
    QTest::newRow("noncharacter") << QByteArray("[\"\xef\xbf\xbe\"]");
    QTest::newRow("subnormal number") << QByteArray("[1e-310]");
    QTest::newRow("long mantissa")
        << QByteArray("[1.00000000000000000000000000000000000000000001]");
    QTest::newRow("600 levels") << QByteArray(600, '[') + QByteArray(600, ']');
    // Text Qt refuses.
    QTest::newRow("scalar at the top") << QByteArray("1");
    QTest::newRow("trailing comma") << QByteArray("[1,]");
    QTest::newRow("leading zero") << QByteArray("[01]");
    QTest::newRow("lone minus") << QByteArray("[-]");
    QTest::newRow("infinite") << QByteArray("[1e400]");
    QTest::newRow("bad escape") << QByteArray(R"(["\x"])");
    QTest::newRow("overlong UTF-8") << QByteArray("[\"\xc0\xaf\"]");
    QTest::newRow("encoded surrogate") << QByteArray("[\"\xed\xa0\x80\"]");
    QTest::newRow("truncated UTF-8") << QByteArray("[\"\xe2\x9c\"]");
    QTest::newRow("unterminated string") << QByteArray(R"({"a":"b)");
    QTest::newRow("missing colon") << QByteArray(R"({"a" 1})");
    QTest::newRow("key not a string") << QByteArray("{a:1}");
    QTest::newRow("two documents") << QByteArray("{} {}");
    QTest::newRow("garbage after") << QByteArray("[1] x");
    QTest::newRow("bad literal") << QByteArray("[tru]");
    QTest::newRow("empty") << QByteArray();
}

void tst_JsonReader::doubtfulTextIsLeftToQt()
{
    QFETCH(QByteArray, text);
    // Refusal does not mean that the text is bad, as the first rows are read by Qt. The free
    // function and the class must refuse alike, or callers of the two would treat one text
    // differently.
    QVERIFY(!isStraightJsonText(text));
    QVERIFY(!StraightJsonText(text).isValid());
}

void tst_JsonReader::checkedCorporaAreTextQtReads()
{
    // Whatever the check lets through, Qt reads without error and the views read alike.
    int checked = 0;
    for (const char *corpus : { "json", "objecttree", "projectzip", "config", "netprotocol" }) {
        // ZEL_TEST_DATA_DIR has to be a string literal, since it is joined to the next literal at
        // compile time. A folder that does not exist would simply give no files.
        const QDir dir(QStringLiteral(ZEL_TEST_DATA_DIR "/malformed/") + QLatin1String(corpus));
        for (const QString &file : dir.entryList(QDir::Files, QDir::Name)) {
            QFile in(dir.filePath(file));
            QVERIFY(in.open(QIODevice::ReadOnly));
            const QByteArray text = in.readAll();
            // Files the check refuses say nothing about the views and are passed over.
            if (!isStraightJsonText(text))
                continue;
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(text, &error);
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(file));
            const QJsonValue expected = document.isObject() ? QJsonValue(document.object())
                                                            : QJsonValue(document.array());
            QCOMPARE(throughViews(straightJsonRoot(text)), expected);
            QCOMPARE(throughViews(StraightJsonText(text).root()), expected);
            ++checked;
        }
    }
    // Without this the test would also pass if no file was found or if the check refused them all.
    QVERIFY(checked > 0);
}

void tst_JsonReader::stopBytesFoundAtEveryPlace_data()
{
    // A piece inside a string (or between the text's tokens) that the check must stop at, or
    // must step over, wherever it falls in a run of plain bytes, and however near the text's end.
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<bool>("inString");
    QTest::addColumn<bool>("straight");

    QTest::newRow("nothing") << QByteArray() << true << true;
    QTest::newRow("escaped quote") << QByteArray(R"(\")") << true << true;
    QTest::newRow("escaped backslash") << QByteArray(R"(\\)") << true << true;
    // This is an escaped backslash followed by an escaped quote. Three backslashes stand before
    // the quote, and an odd number means that the string goes on.
    QTest::newRow("backslash before a quote") << QByteArray(R"(\\\")") << true << true;
    QTest::newRow("escaped unit") << QByteArray(R"(\u00e9)") << true << true;
    QTest::newRow("escaped letter") << QByteArray(R"(\n\/)") << true << true;
    QTest::newRow("two-byte UTF-8") << QByteArray("\xc3\xa9") << true << true;
    QTest::newRow("four-byte UTF-8") << QByteArray("\xf0\x9d\x84\x9e") << true << true;
    QTest::newRow("DEL") << QByteArray("\x7f") << true << true;
    QTest::newRow("blank and tilde") << QByteArray(" ~") << true << true;
    // These bytes lie beside the ones that stop a string: ! and # are 0x21 and 0x23 around the
    // quote 0x22, [ and ] are 0x5b and 0x5d around the backslash 0x5c. A comparison off by one
    // would stop at them.
    QTest::newRow("bytes near the stops") << QByteArray("!#[]{}") << true << true;
    QTest::newRow("raw tab") << QByteArray("\t") << true << false;
    // 0x1f is the last control character below the blank, 0x20, which is accepted, so this row and
    // "blank and tilde" hold the border from both sides.
    QTest::newRow("raw unit separator") << QByteArray("\x1f") << true << false;
    QTest::newRow("raw line end") << QByteArray("\n") << true << false;
    QTest::newRow("lone continuation byte") << QByteArray("\x80") << true << false;
    QTest::newRow("byte 0xff") << QByteArray("\xff") << true << false;
    QTest::newRow("cut UTF-8") << QByteArray("\xe2\x9c") << true << false;
    QTest::newRow("noncharacter") << QByteArray("\xef\xbf\xbf") << true << false;
    QTest::newRow("bad escape") << QByteArray(R"(\a)") << true << false;
    QTest::newRow("blanks") << QByteArray("   ") << false << true;
    QTest::newRow("indentation") << QByteArray("\n            ") << false << true;
    QTest::newRow("every kind of space") << QByteArray(" \t\r\n \n\t ") << false << true;
    QTest::newRow("form feed") << QByteArray("  \f") << false << false;
    QTest::newRow("vertical tab") << QByteArray("\n \v ") << false << false;
    // The length is given because a QByteArray made from a plain C string would end at the NUL and
    // hold just the two blanks.
    QTest::newRow("NUL") << QByteArray("  \0 ", 4) << false << false;
    // JSON knows four kinds of blank: space, tab, line feed and carriage return. Other characters
    // that look blank are refused between tokens.
    QTest::newRow("no-break space") << QByteArray("\xc2\xa0") << false << false;
}

void tst_JsonReader::stopBytesFoundAtEveryPlace()
{
    QFETCH(QByteArray, piece);
    QFETCH(bool, inString);
    QFETCH(bool, straight);

    int checked = 0;
    // 18 lengths before and 18 after make 324 combinations. A piece for strings makes two texts
    // from each, 648 in all, and every one is also cut at each place before its end.
    for (int before = 0; before <= 17; ++before) {
        for (int after = 0; after <= 17; ++after) {
            QList<QByteArray> texts;
            if (inString) {
                const QByteArray text = QByteArray(before, 'a') + piece + QByteArray(after, 'b');
                // The piece is tried in an array element, in a key, in the value straight after
                // that key and in a last value. With 2 bytes before, 1 after and an escaped quote,
                // the first text is ["aa\"b"].
                texts << "[\"" + text + "\"]"
                      << "{\"" + text + "\":\"" + text + "\",\"k\":\"" + text + "\"}";
            } else {
                const QByteArray space = QByteArray(before, ' ') + piece + QByteArray(after, ' ');
                // Every kind of value between blanks, each followed by more.
                QByteArray text = "{";
                // Without the blanks the parts spell
                // {"a":1,"b":[true,{},false,null,-0.5e3,"s"],"c":false,"d":null,"e":12}. Parts
                // such as "b":[ keep their bytes together, so no blank is tried inside them.
                for (const char *part :
                     { "\"a\"", ":", "1",      ",",     "\"b\":[", "true",  ",",      "{",
                       "}",     ",", "false",  ",",     "null",    ",",     "-0.5e3", ",",
                       "\"s\"", "]", ",",      "\"c\"", ":",       "false", ",",      "\"d\":",
                       "null",  ",", "\"e\":", "12",    "}" })
                    text += space + part;
                texts << space + text + space;
            }
            for (const QByteArray &text : texts) {
                // Percent encoding keeps control bytes and broken UTF-8 readable in the message of
                // a failed check.
                const QString where = QString::fromLatin1(text.toPercentEncoding());
                QVERIFY2(isStraightJsonText(text) == straight, qPrintable(where));
                const StraightJsonText indexed(text);
                QVERIFY2(indexed.isValid() == straight, qPrintable(where));
                // Cut anywhere before the top's closing bracket, the text is not a document:
                // the scan must not run past the end it is given.
                const qsizetype close = std::max(text.lastIndexOf('}'), text.lastIndexOf(']'));
                // left(close) leaves out the top's closing bracket, the last bracket in these
                // texts, so even the longest part is incomplete. The cut at 0 is the empty text.
                for (qsizetype cut = 0; cut <= close; ++cut) {
                    const QByteArray part = text.left(cut);
                    QVERIFY2(!isStraightJsonText(part), qPrintable(where + QString::number(cut)));
                }
                if (!straight)
                    continue;
                QJsonParseError error;
                const QJsonDocument document = QJsonDocument::fromJson(text, &error);
                QCOMPARE(error.error, QJsonParseError::NoError);
                const QJsonValue expected = document.isObject() ? QJsonValue(document.object())
                                                                : QJsonValue(document.array());
                QCOMPARE(throughViews(indexed.root()), expected);
                QCOMPARE(throughViews(straightJsonRoot(text)), expected);
                compareLookups(indexed.root(), expected);
                if (expected.isObject()) {
                    const JsonObjectView object(indexed.root());
                    for (const QString &key : expected.toObject().keys()) {
                        const QByteArray latin1 = key.toLatin1();
                        if (QString::fromLatin1(latin1) == key)
                            QCOMPARE(object.value(QLatin1StringView(latin1)),
                                     expected.toObject().value(key));
                    }
                }
                ++checked;
            }
        }
    }
    // A straight row must have compared something with Qt, and a refused row must not have come
    // that far.
    QCOMPARE(checked > 0, straight);
}

void tst_JsonReader::containersFoundInAnyOrder_data()
{
    QTest::addColumn<QString>("order");

    QTest::newRow("as they open") << "forward";
    QTest::newRow("backwards") << "backward";
    QTest::newRow("each twice") << "twice";
    QTest::newRow("every third, then the rest") << "strides";
    QTest::newRow("top-level members first, then their insides") << "levels";
    QTest::newRow("shuffled") << "shuffled";
}

// Each container's end is found whatever order the containers are asked for in, by one text.
void tst_JsonReader::containersFoundInAnyOrder()
{
    QFETCH(QString, order);

    const QByteArray text = bigDocumentText(300);
    const StraightJsonText indexed(text);
    QVERIFY(indexed.isValid());
    // containerEnd takes and returns pointers, while containersOf gives offsets. The compact text
    // starts with its opening brace, so the root begins at offset 0 and base turns the one into
    // the other.
    const char *base = indexed.root().begin();
    QCOMPARE(base, text.constData());
    const auto expected = containersOf(text);
    // Makes sure that the text has enough containers for the order to matter: more than two for
    // each of the 300 nodes.
    QVERIFY(expected.size() > 600);

    // Holds the indexes of the containers in the order they will be asked for. It starts in text
    // order, which is why "forward" has no branch below.
    std::vector<std::size_t> asked(expected.size());
    for (std::size_t i = 0; i < asked.size(); ++i)
        asked[i] = i;
    if (order == QLatin1String("backward")) {
        std::reverse(asked.begin(), asked.end());
    } else if (order == QLatin1String("twice")) {
        // Gives 0, 0, 1, 1, 2, 2 and so on: asking again right away must give the same end.
        std::vector<std::size_t> doubled;
        for (std::size_t i : asked)
            doubled.insert(doubled.end(), { i, i });
        asked = doubled;
    } else if (order == QLatin1String("strides")) {
        // The order inside both parts is kept, giving 0, 3, 6 and so on, then 1, 2, 4, 5. The
        // second part keeps going back to containers that were jumped over.
        std::stable_partition(asked.begin(), asked.end(), [](std::size_t i) { return i % 3 == 0; });
    } else if (order == QLatin1String("levels")) {
        // Nesting depth of each container: the number of containers around it.
        std::vector<int> depth(expected.size(), 0);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // Containers are listed in order of opening, so those around number i come before it.
            // An earlier one that ends after i begins must enclose it: in {"a":[1],"b":[2]} the
            // second array begins at 13, the first ended at 8 and the object ends at 17, so its
            // depth is 1.
            for (std::size_t j = 0; j < i; ++j) {
                if (expected[j].second > expected[i].first)
                    ++depth[i];
            }
        }
        std::stable_sort(asked.begin(), asked.end(),
                         [&depth](std::size_t a, std::size_t b) { return depth[a] < depth[b]; });
    } else if (order == QLatin1String("shuffled")) {
        // The seed is fixed, so a failure comes back on the next run with the same library.
        std::mt19937 random(89);
        std::shuffle(asked.begin(), asked.end(), random);
    }
    for (std::size_t i : asked) {
        const auto [begin, end] = expected[i];
        QCOMPARE(indexed.containerEnd(base + begin) - base, end);
    }
}

void tst_JsonReader::bigTreesReadAsTheTreeRoadReadsThem_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("readers");

    QTest::newRow("1,000 nodes, registered readers") << 1000 << true;
    QTest::newRow("1,000 nodes, through fromJson") << 1000 << false;
    QTest::newRow("10,000 nodes, registered readers") << 10000 << true;
}

void tst_JsonReader::bigTreesReadAsTheTreeRoadReadsThem()
{
    QFETCH(int, count);
    QFETCH(bool, readers);

    const QByteArray text = bigDocumentText(count);
    // If the check refused this text, it would be left to Qt on both roads and the comparison
    // below would prove nothing.
    QVERIFY(isStraightJsonText(text));
    // The tree road is read before the readers are registered, so its result is the same yardstick
    // for both kinds of row.
    const Read viaTree = readDocumentText(text, false);
    setReaders(readers);
    const Read straight = readDocumentText(text, true);
    // Two failed readings would agree in everything compared below, so both must have given an
    // object first.
    QVERIFY(viaTree.top && straight.top);
    QCOMPARE(straight.messages, viaTree.messages);
    // The two roads are compared byte by byte. Against the original the parsed documents are
    // compared, since that text is compact and the written one is indented.
    QCOMPARE(straight.written, viaTree.written);
    // Written back, the same document: every reference found its object.
    QCOMPARE(QJsonDocument::fromJson(straight.written), QJsonDocument::fromJson(text));
    // The search goes through the whole tree, and the document is a Node as well, hence the one on
    // top of count.
    QCOMPARE(straight.owner->findChildren<Node *>().size(), qsizetype(count) + 1);
}

void tst_JsonReader::malformedInputReadAlike_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("readers");

    QList<QPair<QString, QByteArray>> inputs;
    for (const char *corpus : { "objecttree", "json" }) {
        const QDir dir(QStringLiteral(ZEL_TEST_DATA_DIR "/malformed/") + QLatin1String(corpus));
        for (const QString &file : dir.entryList(QDir::Files, QDir::Name)) {
            QFile in(dir.filePath(file));
            // A file that can't be opened is left out and gets no row.
            if (in.open(QIODevice::ReadOnly))
                inputs.append({ QLatin1String(corpus) + QLatin1Char('/') + file, in.readAll() });
        }
    }
    // Data of the wrong kind in the places the readers look at.
    inputs.append(
        { QStringLiteral("children not a list"),
          QByteArray(R"({"@type":"fixtures::Document","name":"d","children":{"a":1}})") });
    inputs.append({ QStringLiteral("child a string"),
                    QByteArray(R"({"@type":"fixtures::Document","children":["x"]})") });
    // On the readers' road the id "7" counts as 0, the name 3 becomes empty, the value "4" becomes
    // 0 and the version "x" keeps the context's version.
    inputs.append({ QStringLiteral("values of the wrong kind"),
                    QByteArray(R"({"@type":"fixtures::Document","@id":"7","name":3,"value":"4",)"
                               R"("ref":[1],"version":"x","links":[true,null,"a@b",2.5,{}]})") });
    inputs.append(
        { QStringLiteral("repeated keys and an escaped key"),
          QByteArray(R"({"@type":"fixtures::Document","name":"a","na\u006de":"b","children":)"
                     R"([{"@id":2,"@id":3,"name":"c"}],"links":[3],"links":[2]})") });
    inputs.append({ QStringLiteral("empty containers at the top and below"),
                    QByteArray(R"({"@type":"NoSuch","a":{},"b":[],"c":[{},[]]})") });
    inputs.append({ QStringLiteral("empty top"), QByteArray("{}") });
    inputs.append({ QStringLiteral("empty top array"), QByteArray(" [ ] ") });
    inputs.append({ QStringLiteral("empty values in the readers' places"),
                    QByteArray(R"({"@type":"fixtures::Document","ref":{},"links":[[],{}],)"
                               R"("children":[{},[]]})") });
    inputs.append({ QStringLiteral("type not a string"), QByteArray(R"({"@type":5,"name":"t"})") });
    // Types named in a row alike, in other bytes alike, and apart by a byte, a length or a kind.
    inputs.append(
        { QStringLiteral("children's types alike and apart"),
          QByteArray(
              R"({"@type":"fixtures::Document","children":[)"
              R"({"@type":"fixtures::Node","name":"a"},{"@type":"fixtures::Node","name":"b"},)"
              R"({"@type":"fixtures::SubNode","name":"c"},{"@type":"fixtures::Node"},)"
              R"({"@type":"fixtures::N\u006fde","name":"d"},{"@type":"fixtures::Nod"},)"
              R"({"@type":"fixtures::Nodf"},{"@type":"fixtures::Node","name":"e"},)"
              R"({"@type":"fixtures::Nodf"},{"@type":"fixtures::SubNode","name":"e2"},)"
              R"({"@type":"","name":"f"},{"@type":"","name":"g"},{"@type":5,"name":"h"},)"
              R"({"@type":"fixtures::Tag"},{"@type":"fixtures::Unlisted"},{"name":"i"},)"
              R"({"@type":"fixtures::SubNode","name":"j"},{"@type":"fixtures::SubNode"},)"
              R"({"@type":"fixtures::Node\\"},{"@type":"fixtures::Node","name":"k"}]})") });
    // The row above is pasted from many pieces, and a slip would send it to Qt on both roads
    // unnoticed. This must stay directly after that append, as it looks at the last input.
    QVERIFY(isStraightJsonText(inputs.back().second));
    inputs.append(
        { QStringLiteral("unknown type and hint"), QByteArray(R"([{"@type":"NoSuch"}])") });
    // ref and links name the id of the very object being filled, so the id has to be known before
    // the reading of that object is done.
    inputs.append(
        { QStringLiteral("id of a node refers to itself"),
          QByteArray(R"({"@type":"fixtures::Document","@id":1,"ref":1,"links":[1,1]})") });

    // Each input gives two rows, with the readers registered and without, so both ways of reading
    // straight are held against the tree road.
    for (const auto &[name, text] : inputs) {
        QTest::newRow(qPrintable(name + QStringLiteral(", readers"))) << text << true;
        QTest::newRow(qPrintable(name + QStringLiteral(", fromJson"))) << text << false;
    }
}

void tst_JsonReader::malformedInputReadAlike()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, readers);

    const Read viaTree = readDocumentText(text, false);
    setReaders(readers);
    const Read straight = readDocumentText(text, true);
    QCOMPARE(straight.messages, viaTree.messages);
    // The objects differ between the roads, so what is compared is whether there is one. Two nulls
    // are a pass here, because many of these inputs can't be read.
    QCOMPARE(bool(straight.top), bool(viaTree.top));
    QCOMPARE(straight.written, viaTree.written);
    // Counts the direct children of both owners, so an object that one road alone created and left
    // behind shows up even when top is null.
    QCOMPARE(straight.owner->children().size(), viaTree.owner->children().size());
}

void tst_JsonReader::fromJsonTextReadsStraight()
{
    // Into an existing object, with the context's version taken from the data on both roads.
    setReaders(true);
    const QByteArray text = bigDocumentText(50);
    ObjectFactoryRegistry factories;
    Document viaTree;
    Document straight;
    // Each target has its own context, so ids registered while reading one tree can't resolve
    // references in the other. The factories are shared.
    JsonContext treeContext(&factories);
    treeContext.fromJson(&viaTree, QJsonDocument::fromJson(text).object());
    JsonContext straightContext(&factories);
    QVERIFY(straightContext.fromJsonText(&straight, text));
    QCOMPARE(straightContext.jsonVersion(), treeContext.jsonVersion());
    JsonContext writer(&factories);
    // Each tree is written by a writer of its own, so nothing a writer remembers from the first
    // tree can show in the second text.
    const QByteArray a = QJsonDocument(writer.toJson(&straight).toObject()).toJson();
    JsonContext otherWriter(&factories);
    QCOMPARE(a, QJsonDocument(otherWriter.toJson(&viaTree).toObject()).toJson());

    // An array is no object: refused, and the object is untouched.
    Document untouched;
    QVERIFY(!straightContext.fromJsonObjectText(&untouched, "[1,2]"));
    QVERIFY(untouched.children()->objects().isEmpty());
    // The same context and object are used again after the refusal, so a refused text must leave
    // both usable. The text needs no "@type", as the object already exists.
    QVERIFY(straightContext.fromJsonObjectText(&untouched, R"({"name":"u"})"));
    QCOMPARE(untouched.objectName(), QStringLiteral("u"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included after
// it because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_JsonReader)
#include "tst_jsonreader.moc"

// libFuzzer program for object trees read from JSON: each input is read as a stored document
// (its top object must be a document), as an object-aware map and as a plain value, and what
// was read is written back. The document is read a second time straight from the text, through
// the classes' registered readers: it must give the same tree and the same messages, and text
// the straight road takes must be text Qt reads. Seeds: tests/data/malformed/objecttree/.
//
// The node and document classes mirror the JSON tests' fixtures (tests/serialize/jsoncontext/
// jsonfixtures.h) under the same serialised names, "fixtures::Node" and "fixtures::Document",
// so that the corpus shared with tst_jsoncontext names them here too.

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsonconversions.h"
#include "zel/serialize/jsonobjectregistry.h"
#include "zel/serialize/jsonreader.h"
#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/objectlistmodel.h"
#include "zel/serialize/zellist.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// A tree node with an "@id", a reference, owned children, links to other nodes and an owning
// tracked list (without history) of further nodes.
class FuzzNode : public QObject, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)

public:
    Q_INVOKABLE explicit FuzzNode(QObject *parent = nullptr)
        : QObject(parent)
        , m_items(new zel::ZelList(this, nullptr))
    {
        m_children.setObjectOwnership(true);
        m_children.setObjectParent(this);
        m_children.setJsonType(QStringLiteral("fixtures::Node"));
        m_items->setObjectOwnership(true);
        m_items->setTypeHint(QStringLiteral("fixtures::Node"));
    }

    QJsonValue toJson(zel::JsonContext *context) override
    {
        QJsonObject json;
        json.insert("@id", context->objectToId(this));
        json.insert("name", objectName());
        json.insert("value", m_value);
        json.insert("ref", context->objectToIdValue(m_ref));
        json.insert("children", m_children.toJson(context));
        json.insert("links", m_links.toJson(context));
        json.insert("items", m_items->toJson(context));
        return json;
    }

    void fromJson(const QJsonValue &json, zel::JsonContext *context) override
    {
        const QJsonObject data = json.toObject();
        setObjectName(data.value("name").toString());
        m_value = data.value("value").toInt();
        const QPointer<FuzzNode> guard(this);
        context->objectFromDynId(
            data.value("ref"),
            [guard](QObject *object) {
                if (guard)
                    guard->m_ref = object;
            },
            false);
        m_children.fromJson(data.value("children"), context);
        m_links.fromJson(data.value("links"), context);
        m_items->fromJson(data.value("items"), context);
    }

    // fromJson straight from the text.
    void readJson(const zel::JsonObjectView &data, zel::JsonContext *context)
    {
        setObjectName(data.member(QLatin1StringView("name")).toString());
        m_value = data.value(QLatin1StringView("value")).toInt();
        const QPointer<FuzzNode> guard(this);
        context->objectFromDynId(
            data.value(QLatin1StringView("ref")),
            [guard](QObject *object) {
                if (guard)
                    guard->m_ref = object;
            },
            false);
        m_children.fromJson(data.member(QLatin1StringView("children")), context);
        m_links.fromJson(data.member(QLatin1StringView("links")), context);
        m_items->fromJson(data.value(QLatin1StringView("items")), context);
    }

private:
    int m_value = 0;
    QPointer<QObject> m_ref;
    zel::ObjectListModel m_children;
    zel::ObjectListModel m_links;
    zel::ZelList *m_items;
};

class FuzzDocument : public FuzzNode
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit FuzzDocument(QObject *parent = nullptr)
        : FuzzNode(parent)
    {
    }

    QJsonValue toJson(zel::JsonContext *context) override
    {
        QJsonObject json = FuzzNode::toJson(context).toObject();
        json.insert("version", context->jsonVersion());
        return json;
    }

    void fromJson(const QJsonValue &json, zel::JsonContext *context) override
    {
        context->setJsonVersion(json.toObject().value("version").toInt(context->jsonVersion()));
        FuzzNode::fromJson(json, context);
    }
};

const zel::JsonTypeRegistration<FuzzNode> s_nodeType(QStringLiteral("fixtures::Node"));
const zel::JsonTypeRegistration<FuzzDocument> s_documentType(QStringLiteral("fixtures::Document"));

void readNode(QObject *object, const zel::JsonObjectView &data, zel::JsonContext *context)
{
    static_cast<FuzzNode *>(object)->readJson(data, context);
}

void readDocument(QObject *object, const zel::JsonObjectView &data, zel::JsonContext *context)
{
    context->setJsonVersion(data.value(QLatin1StringView("version")).toInt(context->jsonVersion()));
    static_cast<FuzzNode *>(object)->readJson(data, context);
}

const bool s_nodeReader = zel::registerJsonStreamReader(&FuzzNode::staticMetaObject, readNode);
const bool s_documentReader
    = zel::registerJsonStreamReader(&FuzzDocument::staticMetaObject, readDocument);

// Aborts the run, which keeps the input, when a promise is broken.
void check(bool condition, const char *promise)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz_objecttree: broken promise: %s\n", promise);
    std::abort();
}

// While set, every message of the read, pointers masked.
QStringList *g_messages = nullptr;

void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtFatalMsg)
        std::abort();
    if (g_messages) {
        static const QRegularExpression pointer(QStringLiteral("0x[0-9a-f]+"));
        g_messages->append(QString::number(int(type)) + QLatin1Char(' ')
                           + QString(text).replace(pointer, QStringLiteral("0x")));
    }
}

// The document read one way or the other, written back by a fresh context; its messages.
QJsonValue readDocumentBack(const QJsonValue *json, const QByteArray &text, QStringList *messages)
{
    zel::ObjectFactoryRegistry factories;
    zel::JsonObjectRegistry objects;
    zel::JsonContext context(&factories, nullptr, &objects);
    QObject owner;
    g_messages = messages;
    QObject *top = json ? context.constructFromJson(QStringLiteral("fixtures::Document"), *json,
                                                    &owner, &FuzzDocument::staticMetaObject)
                        : context.constructFromJsonText(QStringLiteral("fixtures::Document"), text,
                                                        &owner, &FuzzDocument::staticMetaObject);
    g_messages = nullptr;
    if (!top)
        return QJsonValue(QJsonValue::Null);
    zel::JsonContext writer(&factories);
    return writer.toJson(top);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    qInstallMessageHandler(messageHandler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QJsonDocument json = QJsonDocument::fromJson(text);
    const bool straight = zel::isStraightJsonText(text);
    if (json.isNull()) {
        check(!straight, "text read straight is text Qt reads");
        return 0;
    }
    const QJsonValue value = json.isObject() ? QJsonValue(json.object())
                                             : QJsonValue(json.array());

    zel::ObjectFactoryRegistry factories;
    zel::JsonObjectRegistry objects;
    zel::JsonContext context(&factories, nullptr, &objects);
    QObject owner;
    if (QObject *top = context.constructFromJson(QStringLiteral("fixtures::Document"), value,
                                                 &owner, &FuzzDocument::staticMetaObject)) {
        context.toJson(top);
    }
    if (json.isObject())
        context.serializeMap(context.deserializeMap(json.object(), &owner));
    zel::serializeValue(zel::deserializeValue(value));

    if (straight) {
        QStringList treeMessages;
        QStringList straightMessages;
        const QJsonValue viaTree = readDocumentBack(&value, text, &treeMessages);
        const QJsonValue viaText = readDocumentBack(nullptr, text, &straightMessages);
        check(viaText == viaTree, "the tree read straight is the tree the tree road reads");
        check(straightMessages == treeMessages, "the straight read says what the tree road says");
    }
    return 0;
}

#include "fuzz_objecttree.moc"

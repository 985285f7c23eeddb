#pragma once

// Small persistent classes for the JSON tests: a tree node with a reference, owned children and
// a list of links; a top-level document with "version"; a subclass with an alias; a class
// whose JSON is a string; classes that need a factory. Each test executable registers them
// once (inline statics).

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/objectlistmodel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <functional>

namespace fixtures {

// Objects created by JsonContext::constructFromJson, in order, as the creation hook saw them.
inline QList<QObject *> g_hookedObjects;
inline void recordHooked(QObject *object)
{
    g_hookedObjects.append(object);
}

class Node;
// Called by Node::fromJson after the context registered the node's "@id" and before the node
// reads its own data.
inline std::function<void(Node *, const QJsonObject &, zel::JsonContext *)> g_onFill;

class Node : public QObject, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)

public:
    Q_INVOKABLE explicit Node(QObject *parent = nullptr) : QObject(parent)
    {
        m_children.setObjectOwnership(true);
        m_children.setObjectParent(this);
        m_children.setJsonType(QStringLiteral("fixtures::Node"));
    }

    int value = 0;
    QPointer<QObject> ref;
    // Set while reading: whether the creation hook had seen the object before its data was read,
    // and whether the object's "@id" was registered before its own data.
    bool hookedBeforeFill = false;
    bool idRegisteredBeforeFill = false;
    int versionSeen = 0;

    zel::ObjectListModel *children() { return &m_children; }
    zel::ObjectListModel *links() { return &m_links; }

    Node *addChild(const QString &name, int v = 0)
    {
        auto *child = new Node;
        child->setObjectName(name);
        child->value = v;
        m_children.append(child);
        return child;
    }

    QJsonValue toJson(zel::JsonContext *context) override
    {
        QJsonObject json;
        json.insert("@id", context->objectToId(this));
        json.insert("name", objectName());
        json.insert("value", value);
        json.insert("ref", context->objectToIdValue(ref));
        json.insert("children", m_children.toJson(context));
        json.insert("links", m_links.toJson(context));
        return json;
    }

    void fromJson(const QJsonValue &json, zel::JsonContext *context) override
    {
        const QJsonObject data = json.toObject();
        hookedBeforeFill = g_hookedObjects.contains(this);
        idRegisteredBeforeFill = data.value("@id").toInt() != 0
                && context->objectFromIdDontWait(data.value("@id").toInt()) == this;
        versionSeen = context->jsonVersion();
        if (g_onFill)
            g_onFill(this, data, context);
        setObjectName(data.value("name").toString());
        value = data.value("value").toInt();
        const QPointer<Node> guard(this);
        context->objectFromDynId(
                data.value("ref"),
                [guard](QObject *object) {
                    if (guard)
                        guard->ref = object;
                },
                false);
        m_children.fromJson(data.value("children"), context);
        m_links.fromJson(data.value("links"), context);
    }

private:
    zel::ObjectListModel m_children;
    zel::ObjectListModel m_links;
};

// The top object of a stored document: writes and reads "version".
class Document : public Node
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit Document(QObject *parent = nullptr) : Node(parent) { }

    QJsonValue toJson(zel::JsonContext *context) override
    {
        QJsonObject json = Node::toJson(context).toObject();
        json.insert("version", context->jsonVersion());
        return json;
    }

    void fromJson(const QJsonValue &json, zel::JsonContext *context) override
    {
        context->setJsonVersion(json.toObject().value("version").toInt(context->jsonVersion()));
        Node::fromJson(json, context);
    }
};

class SubNode : public Node
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit SubNode(QObject *parent = nullptr) : Node(parent) { }
};

// Not registered: written without "@type".
class Unlisted : public Node
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit Unlisted(QObject *parent = nullptr) : Node(parent) { }
};

// Its JSON is a string.
class Tag : public QObject, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)

public:
    Q_INVOKABLE explicit Tag(QObject *parent = nullptr) : QObject(parent) { }

    QString text;

    QJsonValue toJson(zel::JsonContext *) override { return text; }
    void fromJson(const QJsonValue &json, zel::JsonContext *) override { text = json.toString(); }
};

// A collaborator that factories hand to the classes below.
class Env : public QObject
{
    Q_OBJECT

public:
    explicit Env(QObject *parent = nullptr) : QObject(parent) { }
};

class EnvNode : public Node
{
    Q_OBJECT

public:
    Q_INVOKABLE EnvNode(QObject *parent, fixtures::Env *env) : Node(parent), env(env) { }
    Env *env = nullptr;
};

class EnvNodeChild : public EnvNode
{
    Q_OBJECT

public:
    Q_INVOKABLE EnvNodeChild(QObject *parent, fixtures::Env *env) : EnvNode(parent, env) { }
};

// Served by EnvNode's factory but lacks the (parent, Env*) constructor.
class EnvNodeWithoutEnvCtor : public EnvNode
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit EnvNodeWithoutEnvCtor(QObject *parent) : EnvNode(parent, nullptr) { }
};

// A plain QObject class with a registered name but no JSON.
class PlainThing : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit PlainThing(QObject *parent = nullptr) : QObject(parent) { }
};

inline const zel::JsonTypeRegistration<Node> s_nodeType(QStringLiteral("fixtures::Node"));
inline const zel::JsonTypeRegistration<Document> s_documentType(QStringLiteral("fixtures::Document"));
inline const zel::JsonTypeRegistration<SubNode> s_subNodeType(QStringLiteral("fixtures::SubNode"));
inline const zel::JsonTypeRegistration<SubNode> s_subNodeAlias(QStringLiteral("OldSubNode"),
                                                               &SubNode::staticMetaObject, true);
inline const zel::JsonTypeRegistration<Tag> s_tagType(QStringLiteral("fixtures::Tag"));
inline const zel::JsonTypeRegistration<EnvNode> s_envNodeType(QStringLiteral("fixtures::EnvNode"));
inline const zel::JsonTypeRegistration<EnvNodeChild>
        s_envNodeChildType(QStringLiteral("fixtures::EnvNodeChild"));
inline const zel::JsonTypeRegistration<EnvNodeWithoutEnvCtor>
        s_envNodeWithoutType(QStringLiteral("fixtures::EnvNodeWithoutEnvCtor"));
inline const zel::JsonTypeRegistration<PlainThing>
        s_plainThingType(QStringLiteral("fixtures::PlainThing"));

} // namespace fixtures

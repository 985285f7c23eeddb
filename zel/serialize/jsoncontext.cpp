#include "zel/serialize/jsoncontext.h"

#include "zel/serialize/constructorcache.h"
#include "zel/serialize/jsonconversions.h"
#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/namedobject.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/nestingdepth.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJSEngine>
#include <QQmlEngine>
#include <QQmlPropertyMap>

#include <cstring>

namespace zel {

namespace {

JsonContext::ObjectCreatedHook s_objectCreatedHook = nullptr;

// Latin-1 keys: the JSON objects keep their keys in Latin-1 where they can, and comparing
// Latin-1 with Latin-1 needs no conversion.
constexpr QLatin1StringView TypeKey("@type");
constexpr QLatin1StringView IdKey("@id");

// constructFromJson calls in progress on this thread, through any context and any object's own
// fromJson; and whether one of them went past MaxNestingDepth, which the outermost call answers
// by refusing its whole object.
thread_local int t_constructDepth = 0;
thread_local bool t_tooDeep = false;

struct ConstructDepthGuard
{
    ConstructDepthGuard() { ++t_constructDepth; }
    ~ConstructDepthGuard() { --t_constructDepth; }
    Q_DISABLE_COPY_MOVE(ConstructDepthGuard)
};

// The object a variant holds when it holds a pointer to a QObject (or a subclass).
bool variantObject(const QVariant &value, QObject **object)
{
    if (!(value.metaType().flags() & QMetaType::PointerToQObject))
        return false;
    *object = *static_cast<QObject *const *>(value.constData());
    return true;
}

} // namespace

void JsonContext::setObjectCreatedHook(ObjectCreatedHook hook)
{
    s_objectCreatedHook = hook;
}

JsonContext::ObjectCreatedHook JsonContext::objectCreatedHook()
{
    return s_objectCreatedHook;
}

JsonContext::JsonContext(ObjectFactoryRegistry *factoryRegistry, NameRegistry *environment,
                         JsonObjectRegistry *objectRegistry, bool generateStringIds)
    : m_objectRegistry(objectRegistry)
    , m_factoryRegistry(factoryRegistry)
    , m_environment(environment)
    , m_generateStringIds(generateStringIds)
{
    Q_ASSERT(factoryRegistry != nullptr);
    Q_ASSERT(generateStringIds ? (environment != nullptr) : true);
}

JsonContext::JsonContext(JsonContext *other)
    : m_jsonVersion(other->m_jsonVersion)
    , m_objectRegistry(other->objectRegistry())
    , m_factoryRegistry(other->m_factoryRegistry)
    , m_environment(other->m_environment)
    , m_generateStringIds(other->m_generateStringIds)
    , m_stableSubset(other->m_stableSubset)
{
}

JsonContext::~JsonContext()
{
    if (m_objectRegistry && m_objectRegistry->parent() == this)
        delete m_objectRegistry.data();
}

JsonContext *JsonContext::create(QQmlEngine *engine, QJSEngine *)
{
    QmlSingletonStack *stack = QmlSingletonStack::get(engine);
    auto *objects = stack->instance<JsonObjectRegistry>("zel.serialize", "JsonObjectRegistry");
    auto *names = stack->instance<NameRegistry>("zel.serialize", "NameRegistry");
    auto *factories
        = stack->instance<ObjectFactoryRegistry>("zel.serialize", "ObjectFactoryRegistry");
    auto *context = new JsonContext(factories, names, objects, false);
    stack->push(context);
    return context;
}

void JsonContext::setJsonVersion(int version)
{
    if (m_jsonVersion == version)
        return;
    m_jsonVersion = version;
    emit jsonVersionChanged();
}

void JsonContext::setStableSubset(bool stableSubset)
{
    if (m_stableSubset == stableSubset)
        return;
    m_stableSubset = stableSubset;
    emit stableSubsetChanged();
}

void JsonContext::setFactoryRegistry(ObjectFactoryRegistry *factoryRegistry)
{
    Q_ASSERT(factoryRegistry != nullptr);
    m_factoryRegistry = factoryRegistry;
}

JsonObjectRegistry *JsonContext::objectRegistry()
{
    if (!m_objectRegistry)
        m_objectRegistry = new JsonObjectRegistry(this, m_environment);
    return m_objectRegistry;
}

void JsonContext::reset()
{
    setJsonVersion(CurrentJsonVersion);
}

JsonContext *JsonContext::newContext(NameRegistry *env)
{
    return new JsonContext(m_factoryRegistry, env, nullptr, env != nullptr);
}

JsonContext *JsonContext::newContext()
{
    return newContext(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Objects

QString JsonContext::jsonType(QObject *object) const
{
    // Null gives an empty name rather than the mapper's assertion: QML may pass null here.
    const JsonTypeMapper *mapper = JsonTypeMapper::instance();
    if (!object || !mapper)
        return {};
    return mapper->typeName(object);
}

QJsonValue JsonContext::toJson(QObject *object)
{
    if (!object)
        return QJsonValue::Null;

    const JsonTypeMapper *mapper = JsonTypeMapper::instance();
    const QJsonValue type = mapper ? mapper->typeNameValue(object->metaObject())
                                   : QJsonValue(QJsonValue::Undefined);
    if (!type.isString())
        qWarning() << "zel::JsonContext::toJson"
                   << "Unregistered type for" << object;

    if (auto *serializable = qobject_cast<JsonSerializable *>(object)) {
        QJsonValue json = serializable->toJson(this);
        if (json.isObject() && type.isString()) {
            QJsonObject withType = json.toObject();
            json = QJsonValue(); // the only reference left: inserting does not copy the object
            withType.insert(TypeKey, type);
            return withType;
        }
        return json;
    }
    if (auto *map = qobject_cast<QQmlPropertyMap *>(object)) {
        QJsonObject json = serializePropertyMap(map);
        json.insert(QString(TypeKey), type.toString());
        return json;
    }
    return QJsonValue::Null;
}

void JsonContext::fromJson(QObject *object, const QJsonValue &json)
{
    if (!object)
        return;
    if (auto *serializable = qobject_cast<JsonSerializable *>(object)) {
        if (json.isObject()) {
            const QJsonObject data = json.toObject();
            fill(object, serializable, json, data, data.value(TypeKey).toString());
        } else {
            serializable->fromJson(json, this);
        }
        return;
    }
    if (auto *map = qobject_cast<QQmlPropertyMap *>(object))
        deserializeIntoPropertyMap(map, json.toObject());
}

void JsonContext::fill(QObject *object, JsonSerializable *serializable, const QJsonValue &json,
                       const QJsonObject &data, const QString &type)
{
    // Registered before the object reads its own data, so that references waiting for the id
    // (also from inside its own children) are completed now.
    const int id = data.value(IdKey).toInt(0);
    if (id != 0)
        objectRegistry()->registerObjectId(object, id);

    if (!type.isEmpty() && type != jsonType(object)) {
        qDebug() << "zel::JsonContext::fromJson"
                 << "Data of type" << type << "is loaded as" << object->metaObject()->className();
    }
    serializable->fromJson(json, this);
}

QObject *JsonContext::constructFromJson(const QString &typeHint, const QJsonValue &json,
                                        QObject *parent)
{
    return constructFromJson(typeHint, json, parent, nullptr);
}

QObject *JsonContext::constructFromJson(const QString &typeHint, const QJsonValue &json,
                                        QObject *parent, const QMetaObject *elementType)
{
    const JsonTypeMapper *mapper = JsonTypeMapper::instance();
    if (!mapper || json.isNull() || json.isUndefined())
        return nullptr;
    if (t_constructDepth >= MaxNestingDepth) {
        if (!t_tooDeep) {
            t_tooDeep = true;
            qWarning() << "zel::JsonContext::constructFromJson"
                       << "Too deeply nested: more than" << MaxNestingDepth << "levels";
        }
        return nullptr;
    }

    const QMetaObject *metaObject = nullptr;
    QString typeName;
    // The object's data and its "@type", read once here for filling the object below.
    QJsonObject data;
    QString dataType;
    if (json.isObject()) {
        data = json.toObject();
        dataType = data.value(TypeKey).toString();
        typeName = dataType;
        if (!typeName.isEmpty())
            metaObject = mapper->typeMetaObject(typeName);
    }
    if (!metaObject) {
        typeName = typeHint;
        metaObject = mapper->typeMetaObject(typeHint);
    }
    if (!metaObject) {
        qWarning() << "zel::JsonContext::constructFromJson"
                   << "Unable to find type information for" << json << "with hint" << typeHint;
        return nullptr;
    }
    // Checked before construction: constructors register objects with their context (a
    // parameter goes live as it is made), so refusing afterwards would be too late.
    if (elementType && !metaObject->inherits(elementType)) {
        qWarning() << "zel::JsonContext::constructFromJson"
                   << "Refused type" << typeName << "where" << elementType->className()
                   << "is expected";
        return nullptr;
    }

    const ConstructDepthGuard depthGuard;
    QObject *object = nullptr;
    if (ObjectFactory *factory = m_factoryRegistry->findFactory(metaObject)) {
        object = factory->create(metaObject, parent);
        if (!object) {
            qWarning() << "zel::JsonContext::constructFromJson"
                       << "Missing factory constructor: Q_INVOKABLE" << metaObject->className()
                       << "(QObject*, ...)";
            return nullptr;
        }
    } else {
        // The type-name table holds compiled classes only, whose meta-objects live for good.
        static thread_local ConstructorCache constructors { "QObject*" };
        object = constructors.construct(metaObject, parent);
        if (!object) {
            qWarning() << "zel::JsonContext::constructFromJson"
                       << "Missing constructor: Q_INVOKABLE" << metaObject->className()
                       << "(QObject*)";
            return nullptr;
        }
    }

    if (s_objectCreatedHook)
        s_objectCreatedHook(object);
    if (auto *serializable = qobject_cast<JsonSerializable *>(object); serializable && json.isObject())
        fill(object, serializable, json, data, dataType);
    else
        fromJson(object, json);
    if (t_constructDepth == 1 && t_tooDeep) {
        // Nothing of a tree that went too deep is kept, not even its upper part.
        t_tooDeep = false;
        delete object;
        return nullptr;
    }
    return object;
}

QObjectList JsonContext::constructListFromJson(const QString &typeHint, const QJsonArray &array,
                                               QObject *parent, const QMetaObject *elementType)
{
    if (!elementType) {
        const JsonTypeMapper *mapper = JsonTypeMapper::instance();
        if (mapper && mapper->hasType(typeHint))
            elementType = mapper->typeMetaObject(typeHint);
    }
    QObjectList objects;
    objects.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (QObject *object = constructFromJson(typeHint, element, parent, elementType))
            objects.append(object);
    }
    return objects;
}

// ---------------------------------------------------------------------------------------------
// Ids and references

int JsonContext::objectToId(QObject *obj)
{
    return objectRegistry()->objectToId(obj);
}

void JsonContext::registerObjectId(QObject *obj, int id)
{
    objectRegistry()->registerObjectId(obj, id);
}

void JsonContext::objectFromId(int id, Callback callback, bool callWithNull)
{
    objectRegistry()->objectFromId(id, std::move(callback), callWithNull);
}

void JsonContext::objectFromId(int id, const QJSValue &callback)
{
    const QPointer<QJSEngine> engine = qjsEngine(this);
    if (!engine)
        return;
    objectRegistry()->objectFromId(
        id,
        [engine, callback](QObject *object) {
            if (!engine)
                return;
            QJSValue function = callback;
            function.call({ engine->toScriptValue(object) });
        },
        false);
}

QObject *JsonContext::objectFromIdDontWait(int id) const
{
    // Without a registry nothing is registered yet; no need to create one for a lookup.
    return m_objectRegistry ? m_objectRegistry->objectFromIdDontWait(id) : nullptr;
}

void JsonContext::objectFromStrId(const QString &id, Callback callback, bool callWithNull)
{
    objectRegistry()->objectFromStrId(id, std::move(callback), callWithNull);
}

QString JsonContext::objectToStrId(QObject *obj)
{
    if (!m_environment) {
        qWarning() << "zel::JsonContext::objectToStrId"
                   << "Name registry is null";
        return {};
    }
    if (!obj)
        return {};
    const QString name = NamedObject::nameOf(obj);
    const QString type = jsonType(obj);
    if (name.isEmpty() || type.isEmpty())
        return {};
    return name + QLatin1Char('@') + type;
}

QJsonValue JsonContext::objectToIdValue(QObject *obj)
{
    if (!obj)
        return QJsonValue::Null;
    if (m_generateStringIds) {
        const QString strId = objectToStrId(obj);
        if (!strId.isEmpty())
            return strId;
    }
    return objectToId(obj);
}

void JsonContext::objectFromDynId(const QJsonValue &id, Callback callback, bool callWithNull)
{
    switch (id.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        if (callWithNull)
            callback(nullptr);
        return;
    case QJsonValue::Double:
        // Non-integral numbers (and numbers outside int) count as 0.
        objectRegistry()->objectFromId(id.toInt(0), std::move(callback), callWithNull);
        return;
    case QJsonValue::String:
        objectRegistry()->objectFromStrId(id.toString(), std::move(callback), callWithNull);
        return;
    default:
        qWarning() << "zel::JsonContext::objectFromDynId"
                   << "Unknown ID type:" << id;
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Object-aware maps

void JsonContext::serializeEntry(const QString &key, const QVariant &value, QJsonObject &out)
{
    if (!value.isValid())
        return;
    QObject *object = nullptr;
    if (!variantObject(value, &object) || !object) {
        out.insert(key, QJsonValue::fromVariant(value));
        return;
    }
    const QJsonValue json = toJson(object);
    if (json.isObject())
        out.insert(key, json);
    else
        out.insert(QStringLiteral("%1@%2").arg(key, jsonType(object)), json);
}

QJsonObject JsonContext::serializeMap(const QVariantMap &map)
{
    QJsonObject out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        serializeEntry(it.key(), it.value(), out);
    return out;
}

QJsonObject JsonContext::serializeHash(const QVariantHash &map)
{
    QJsonObject out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        serializeEntry(it.key(), it.value(), out);
    return out;
}

QVariant JsonContext::deserializeEntry(const QString &key, const QJsonValue &value, QObject *parent,
                                       QString *entryKey)
{
    *entryKey = key;
    const QStringList parts = key.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    if (parts.size() == 2) {
        // Only a registered type name makes "key@Type" an object entry; any other key with an
        // "@" is a plain value kept under the whole key.
        const JsonTypeMapper *mapper = JsonTypeMapper::instance();
        if (mapper && mapper->hasType(parts[1])) {
            *entryKey = parts[0];
            return QVariant::fromValue(constructFromJson(parts[1], value, parent));
        }
    }
    if (value.isObject() && value.toObject().contains(TypeKey))
        return QVariant::fromValue(constructFromJson(QString(), value, parent));
    return value.toVariant();
}

QVariantMap JsonContext::deserializeMap(const QJsonObject &map, QObject *parent)
{
    QVariantMap out;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        QString key;
        const QVariant value = deserializeEntry(it.key(), it.value(), parent, &key);
        out.insert(key, value);
    }
    return out;
}

QVariantHash JsonContext::deserializeHash(const QJsonObject &map, QObject *parent)
{
    QVariantHash out;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        QString key;
        const QVariant value = deserializeEntry(it.key(), it.value(), parent, &key);
        out.insert(key, value);
    }
    return out;
}

QJsonObject JsonContext::serializePropertyMap(QQmlPropertyMap *map)
{
    QVariantMap values;
    if (map) {
        const QStringList keys = map->keys();
        for (const QString &key : keys) {
            const QVariant value = map->value(key);
            if (value.isValid())
                values.insert(key, value);
        }
    }
    return serializeMap(values);
}

void JsonContext::deserializeIntoPropertyMap(QQmlPropertyMap *map, const QJsonObject &json)
{
    if (!map)
        return;
    const QVariantMap values = deserializeMap(json, map);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        map->insert(it.key(), it.value());
}

// ---------------------------------------------------------------------------------------------
// Indented text

QByteArray JsonContext::toIndentedJson(QObject *object)
{
    return indentedJson(toJson(object));
}

QByteArray JsonContext::indentedJson(const QJsonValue &json)
{
    if (!json.isObject() && !json.isArray()) {
        // A lone value: written as the only element of an array, without the brackets.
        const QByteArray text = QJsonDocument(QJsonArray { json }).toJson(QJsonDocument::Compact);
        return text.mid(1, text.size() - 2);
    }
    const QByteArray text = json.isObject()
            ? QJsonDocument(json.toObject()).toJson(QJsonDocument::Indented)
            : QJsonDocument(json.toArray()).toJson(QJsonDocument::Indented);
    // Qt indents by 4 spaces per level. JSON text holds no raw line break inside a string, so
    // the spaces that start a line are indentation only: keep half of them.
    QByteArray out;
    out.reserve(text.size() - text.size() / 4);
    const char *p = text.constData();
    const char *const end = p + text.size();
    while (p < end) {
        const char *spaces = p;
        while (p < end && *p == ' ')
            ++p;
        out.append(spaces, (p - spaces) / 2);
        const char *lineEnd = static_cast<const char *>(std::memchr(p, '\n', end - p));
        lineEnd = lineEnd ? lineEnd + 1 : end;
        out.append(p, lineEnd - p);
        p = lineEnd;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Plain values

QJsonValue JsonContext::serializeValue(const QVariant &v) const
{
    return zel::serializeValue(v);
}

QVariant JsonContext::deserializeValue(const QJsonValue &json) const
{
    return zel::deserializeValue(json);
}

QString JsonContext::colorToName(const QColor &color) const
{
    return zel::colorToName(color);
}

QColor JsonContext::colorFromName(const QString &name) const
{
    return zel::colorFromName(name);
}

} // namespace zel

/*
 * Converts trees of objects to JSON and back, with "@type" naming the class to construct and "@id"
 * linking references. Reading starts from a JSON value or from views of checked text; both routes
 * choose the class, construct the object, call the created hook, register the id and then let the
 * object read its data, which may re-enter here for children. The two routes mirror each other and
 * must be changed together. Ids live in an object registry that contexts can share, while nesting
 * depth is counted per thread across contexts. Separate writers give indented, compact and
 * script-style text.
 */
#include "zel/serialize/jsoncontext.h"

#include "zel/serialize/constructorcache.h"
#include "zel/serialize/jsonconversions.h"
#include "zel/serialize/jsonreader.h"
#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/jsonwriter.h"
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

#include <QJsonArray>
#include <QJsonObject>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace zel {

namespace {

// One hook for all contexts and threads, unlike the depth state below, which is per thread. Null
// means no hook is called.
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

// Counting by scope takes the level off again on each return path. Copying is disabled because a
// copy would lower the counter without having raised it.
struct ConstructDepthGuard
{
    ConstructDepthGuard() { ++t_constructDepth; }
    ~ConstructDepthGuard() { --t_constructDepth; }
    Q_DISABLE_COPY_MOVE(ConstructDepthGuard)
};

// The object a variant holds when it holds a pointer to a QObject (or a subclass).
bool variantObject(const QVariant &value, QObject **object)
{
    // Reading the storage as a QObject pointer also holds for subclasses, since moc requires
    // QObject to be the first base. The result can be true with a null object, so callers test
    // both.
    if (!(value.metaType().flags() & QMetaType::PointerToQObject))
        return false;
    *object = *static_cast<QObject *const *>(value.constData());
    return true;
}

} // namespace

void JsonContext::setObjectCreatedHook(ObjectCreatedHook hook)
{
    // Replaces the earlier hook; hooks are not chained.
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
    // String ids need names from an environment. Without one, objectToStrId would warn and return
    // an empty text for each object.
    Q_ASSERT(generateStringIds ? (environment != nullptr) : true);
}

// Shares the registry of the other context, creating it there first if need be, so that an id
// means the same object in both. The registry's parent does not change, so this context does not
// delete it. The remaining settings are copied once; later changes to the other context do not
// follow.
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
    // A registry that came from elsewhere is left alone. The context's own one is deleted here
    // because QObject would delete its children only after the members of this class are gone.
    if (m_objectRegistry && m_objectRegistry->parent() == this)
        delete m_objectRegistry.data();
}

// Has the form QML expects of a singleton factory. The registries come from the engine's stack, so
// this context works with the same instances as the engine's other users of them. String ids stay
// off, so objectToIdValue gives numbers here.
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
    // Setting the value it already has emits nothing, so bindings are not evaluated again without
    // need.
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

// Creates the registry on first use as a child of this context, which is what the destructor looks
// for. The environment, possibly null, is handed on to it.
JsonObjectRegistry *JsonContext::objectRegistry()
{
    if (!m_objectRegistry)
        m_objectRegistry = new JsonObjectRegistry(this, m_environment);
    return m_objectRegistry;
}

void JsonContext::reset()
{
    // Goes through the setter, so a version that differed is announced. Registered ids and the
    // stable-subset setting stay as they are.
    setJsonVersion(CurrentJsonVersion);
}

JsonContext *JsonContext::newContext(NameRegistry *env)
{
    // The null registry makes the new context create its own, so its ids are separate from the
    // ones here. String ids are on exactly when an environment is given, as the constructor
    // asserts. JSON version and stable subset are not carried over.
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

// An object that is neither serializable nor a property map gives JSON null. An unregistered type
// only warns: a serializable object is then written without "@type" and a property map with an
// empty one, and either makes constructFromJson use its type hint.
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
        // Inserted after the entries, so it replaces one that happens to have the same key.
        json.insert(QString(TypeKey), type.toString());
        return json;
    }
    return QJsonValue::Null;
}

// Fills an object that already exists, so the "@type" in the data cannot change its class. A
// property map given something other than an object sees an empty object and keeps its values.
void JsonContext::fromJson(QObject *object, const QJsonValue &json)
{
    if (!object)
        return;
    if (auto *serializable = qobject_cast<JsonSerializable *>(object)) {
        if (json.isObject()) {
            const QJsonObject data = json.toObject();
            fill(object, serializable, json, data, data.value(TypeKey).toString());
        } else {
            // A bare value such as a number or a list carries neither id nor type, so there is
            // nothing for fill to do.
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
    // 0 stands for no id; a missing, non-integral or string "@id" also ends up as 0.
    if (id != 0)
        objectRegistry()->registerObjectId(object, id);

    // Only reported, not refused. It happens, for instance, when constructFromJson did not know
    // the named type and took the hint instead; the object still gets the data.
    if (!type.isEmpty() && type != jsonType(object)) {
        qDebug() << "zel::JsonContext::fromJson"
                 << "Data of type" << type << "is loaded as" << object->metaObject()->className();
    }
    serializable->fromJson(json, this);
}

QObject *JsonContext::constructFromJson(const QString &typeHint, const QJsonValue &json,
                                        QObject *parent)
{
    // The null element type switches off the inheritance check of the other overload.
    return constructFromJson(typeHint, json, parent, nullptr);
}

QObject *JsonContext::constructFromJson(const QString &typeHint, const QJsonValue &json,
                                        QObject *parent, const QMetaObject *elementType)
{
    const JsonTypeMapper *mapper = JsonTypeMapper::instance();
    // Null is how toJson writes a missing object, so it gives null back without a warning.
    if (!mapper || json.isNull() || json.isUndefined())
        return nullptr;
    // Tested before the guard below raises the counter, so MaxNestingDepth calls can be in
    // progress and the next one gets null. The flag stays set until the outermost call clears it,
    // which limits the warning to one per tree.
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
        // A name the mapper does not know leaves this null, and the hint is tried next.
        if (!typeName.isEmpty())
            metaObject = mapper->typeMetaObject(typeName);
    }
    if (!metaObject) {
        // typeName follows the choice, for the refusal message below, while dataType keeps what
        // the data said, so that fill can report the difference.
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

    // Has to be a named variable: the test near the end needs this call still counted, so that the
    // outermost one sees a depth of 1.
    const ConstructDepthGuard depthGuard;
    QObject *object = construct(metaObject, parent);
    if (!object)
        return nullptr;

    // Called between construction and reading, so the hook sees the object before its data, and a
    // parent before the children that reading creates.
    if (s_objectCreatedHook)
        s_objectCreatedHook(object);
    // fill takes the data and type extracted above and so saves looking them up again. Bare values
    // and property maps go through fromJson.
    if (auto *serializable = qobject_cast<JsonSerializable *>(object);
        serializable && json.isObject())
        fill(object, serializable, json, data, dataType);
    else
        fromJson(object, json);
    // Inner calls leave the flag standing, so it reaches the outermost call from whatever depth
    // set it. Clearing it here lets the next tree on this thread start afresh.
    if (t_constructDepth == 1 && t_tooDeep) {
        // Nothing of a tree that went too deep is kept, not even its upper part.
        t_tooDeep = false;
        delete object;
        return nullptr;
    }
    return object;
}

QObject *JsonContext::construct(const QMetaObject *metaObject, QObject *parent)
{
    // A factory takes precedence over the plain constructor, and its failure is final: the
    // constructor below is not tried after it.
    if (ObjectFactory *factory = m_factoryRegistry->findFactory(metaObject)) {
        QObject *object = factory->create(metaObject, parent);
        if (!object) {
            qWarning() << "zel::JsonContext::constructFromJson"
                       << "Missing factory constructor: Q_INVOKABLE" << metaObject->className()
                       << "(QObject*, ...)";
        }
        return object;
    }
    // The type-name table holds compiled classes only, whose meta-objects live for good.
    static thread_local ConstructorCache constructors { "QObject*" };
    // The cache is not thread-safe, hence one per thread. It hands the arguments on as untyped
    // pointers, so parent must have exactly the type named in the signature.
    QObject *object = constructors.construct(metaObject, parent);
    if (!object) {
        qWarning() << "zel::JsonContext::constructFromJson"
                   << "Missing constructor: Q_INVOKABLE" << metaObject->className() << "(QObject*)";
    }
    return object;
}

// Elements that cannot be constructed are left out, so positions need not match the array: [a,
// null, b] gives two objects. With no element type given, the class registered for the hint is the
// one required; an unregistered hint leaves the elements unchecked.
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
// Objects read straight from checked text: the forms above, step for step

void JsonContext::fromJson(QObject *object, const JsonValueView &json)
{
    if (!object)
        return;
    if (auto *serializable = qobject_cast<JsonSerializable *>(object)) {
        if (json.isObject()) {
            const JsonObjectView data(json);
            fill(object, serializable, json, data, data.member(TypeKey).toString());
        } else {
            // A serializable object's own fromJson takes a QJsonValue, so the view has to be
            // converted first, as for property maps below.
            serializable->fromJson(json.toJsonValue(), this);
        }
        return;
    }
    if (auto *map = qobject_cast<QQmlPropertyMap *>(object))
        deserializeIntoPropertyMap(map, json.toJsonValue().toObject());
}

void JsonContext::fill(QObject *object, JsonSerializable *serializable, const JsonValueView &json,
                       const JsonObjectView &data, const QString &type)
{
    const int id = data.value(IdKey).toInt(0);
    if (id != 0)
        objectRegistry()->registerObjectId(object, id);

    if (!type.isEmpty() && type != jsonType(object)) {
        qDebug() << "zel::JsonContext::fromJson"
                 << "Data of type" << type << "is loaded as" << object->metaObject()->className();
    }
    // A class with a stream reader reads its members from the view. Any other pays for a
    // QJsonValue of the whole object, children included.
    if (const JsonStreamReader reader = jsonStreamReader(object->metaObject()))
        reader(object, data, this);
    else
        serializable->fromJson(json.toJsonValue(), this);
}

namespace {

// The "@type" of an object read straight. A list's elements nearly always name one type, so
// the text of the one named last is kept (per thread) and shared with the next that names it
// in the same bytes, instead of being made anew for each.
QString typeText(const JsonValueView &type)
{
    // A missing or non-string type passes by the kept name and does not replace it.
    if (!type.isString())
        return type.toString();
    struct Last
    {
        QByteArray bytes; // with the quotes: an empty name is not the empty start
        QString text;
    };
    static thread_local Last last;
    const QByteArrayView bytes(type.begin(), type.end() - type.begin());
    // Comparing the raw bytes needs no decoding: ten elements of one type in a row decode its name
    // once, and the strings returned share their text. The same name spelled with an escape
    // differs in its bytes and is simply decoded anew.
    if (bytes != QByteArrayView(last.bytes)) {
        last.text = type.toString();
        last.bytes = bytes.toByteArray();
    }
    return last.text;
}

} // namespace

QObject *JsonContext::constructFromJson(const QString &typeHint, const JsonValueView &json,
                                        QObject *parent, const QMetaObject *elementType)
{
    const JsonTypeMapper *mapper = JsonTypeMapper::instance();
    if (!mapper || json.isUndefined() || json.isNull())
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
    // Set only when the JSON is an object, which the choice between fill and fromJson below uses
    // as its test.
    std::optional<JsonObjectView> data;
    QString dataType;
    if (json.isObject()) {
        data.emplace(json);
        dataType = typeText(data->member(TypeKey));
        typeName = dataType;
        if (!typeName.isEmpty())
            metaObject = mapper->typeMetaObject(typeName);
    }
    if (!metaObject) {
        typeName = typeHint;
        metaObject = mapper->typeMetaObject(typeHint);
    }
    if (!metaObject) {
        // The conversion to a QJsonValue is paid for only in this failing case, to print the data.
        qWarning() << "zel::JsonContext::constructFromJson"
                   << "Unable to find type information for" << json.toJsonValue() << "with hint"
                   << typeHint;
        return nullptr;
    }
    if (elementType && !metaObject->inherits(elementType)) {
        qWarning() << "zel::JsonContext::constructFromJson"
                   << "Refused type" << typeName << "where" << elementType->className()
                   << "is expected";
        return nullptr;
    }

    const ConstructDepthGuard depthGuard;
    QObject *object = construct(metaObject, parent);
    if (!object)
        return nullptr;

    if (s_objectCreatedHook)
        s_objectCreatedHook(object);
    if (auto *serializable = qobject_cast<JsonSerializable *>(object); serializable && data)
        fill(object, serializable, json, *data, dataType);
    else
        fromJson(object, json);
    // Counter and flag are the ones the QJsonValue overload uses, so a tree that passes from one
    // route to the other is still counted as one.
    if (t_constructDepth == 1 && t_tooDeep) {
        t_tooDeep = false;
        delete object;
        return nullptr;
    }
    return object;
}

QObjectList JsonContext::constructListFromJson(const QString &typeHint, const JsonArrayView &array,
                                               QObject *parent, const QMetaObject *elementType)
{
    if (!elementType) {
        const JsonTypeMapper *mapper = JsonTypeMapper::instance();
        if (mapper && mapper->hasType(typeHint))
            elementType = mapper->typeMetaObject(typeHint);
    }
    QObjectList objects;
    objects.reserve(array.size());
    // Announces the elements to come to the registry in one call. Going through objectRegistry()
    // creates the registry if this context has none yet.
    objectRegistry()->reserveMore(array.size());
    for (const JsonValueView &element : array) {
        if (QObject *object = constructFromJson(typeHint, element, parent, elementType))
            objects.append(object);
    }
    return objects;
}

QObject *JsonContext::constructFromJsonText(const QString &typeHint, const QByteArray &text,
                                            QObject *parent, const QMetaObject *elementType)
{
    // The text object stays in scope until the whole tree is built, since the views taken from it
    // are in use all that time.
    if (const StraightJsonText straight(text); straight.isValid())
        return constructFromJson(typeHint, straight.root(), parent, elementType);
    // Text the straight reader does not take is parsed whole by Qt. A failed parse leaves a
    // document that is neither object nor array, which gives null without a warning.
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (document.isObject())
        return constructFromJson(typeHint, QJsonValue(document.object()), parent, elementType);
    if (document.isArray())
        return constructFromJson(typeHint, QJsonValue(document.array()), parent, elementType);
    return nullptr;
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
    // The callback may run much later, when the id is registered, so the engine is held weakly and
    // tested again inside the lambda. It is needed to wrap the object for the script; without one
    // the callback is dropped.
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

// Gives the name and the type joined by "@": an object named gain of type Ramp becomes
// "gain@Ramp". If either part is missing the result is empty.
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
    // Reached when string ids are off or the object has no string id, so one document can hold
    // both kinds. objectFromDynId tells them apart by their JSON type.
    return objectToId(obj);
}

// A null or undefined id refers to no object, so the callback runs at once with null if
// callWithNull is set and is dropped otherwise. Numbers and strings go to the registry; a bool,
// array or object only warns, and the callback is not called.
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
    // A null object pointer takes the plain path too, as there is no object to serialize.
    if (!variantObject(value, &object) || !object) {
        out.insert(key, QJsonValue::fromVariant(value));
        return;
    }
    // An object's JSON has room for its type; any other form does not, so the type moves into the
    // key. If gain of type Ramp serializes to 5, the entry is "gain@Ramp": 5, which
    // deserializeEntry takes apart again.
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
    // The arbitrary order of the hash does not show in the result, since QJsonObject keeps its
    // keys sorted.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        serializeEntry(it.key(), it.value(), out);
    return out;
}

QVariant JsonContext::deserializeEntry(const QString &key, const QJsonValue &value, QObject *parent,
                                       QString *entryKey)
{
    *entryKey = key;
    // Exactly two non-empty parts are needed: "gain@Ramp" has them, while "gain@", "@Ramp" and
    // "a@b@Ramp" stay whole.
    const QStringList parts = key.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    if (parts.size() == 2) {
        // Only a registered type name makes "key@Type" an object entry; any other key with an
        // "@" is a plain value kept under the whole key.
        const JsonTypeMapper *mapper = JsonTypeMapper::instance();
        if (mapper && mapper->hasType(parts[1])) {
            *entryKey = parts[0];
            // A failed construction still gives a valid variant, one that holds a null object
            // pointer, so the entry is not lost.
            return QVariant::fromValue(constructFromJson(parts[1], value, parent));
        }
    }
    // The key names no type here, so the class has to come from the data itself. An object without
    // "@type" becomes a plain variant map below.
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
        // "a" and "a@Ramp" can both end up under "a". The JSON keys come sorted, so the typed one
        // is second and replaces the plain one.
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
    // Collected in a sorted map first so that serializeMap can do the rest. Keys whose value was
    // cleared are left out, and a null property map gives an empty object.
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
    // The property map becomes the parent of the objects made for its entries. Keys the JSON does
    // not mention keep their values.
    const QVariantMap values = deserializeMap(json, map);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        map->insert(it.key(), it.value());
}

// ---------------------------------------------------------------------------------------------
// Indented text

QByteArray JsonContext::toIndentedJson(QObject *object)
{
    // Straight into the text: a project's trees hold many thousand objects, and building each
    // one's JSON object first costs several times the text itself.
    JsonWriter writer(2);
    writeObjectJson(writer, this, object);
    return writer.takeText();
}

QByteArray JsonContext::toCompactJson(QObject *object)
{
    return compactObjectJson(this, object);
}

QByteArray JsonContext::indentedJson(const QJsonValue &json)
{
    if (!json.isObject() && !json.isArray()) {
        // A lone value: written as the only element of an array, without the brackets.
        const QByteArray text = QJsonDocument(QJsonArray { json }).toJson(QJsonDocument::Compact);
        // Compact text puts nothing around the brackets, so cutting the first and last byte turns
        // [5] into 5.
        return text.mid(1, text.size() - 2);
    }
    const QByteArray text = json.isObject()
            ? QJsonDocument(json.toObject()).toJson(QJsonDocument::Indented)
            : QJsonDocument(json.toArray()).toJson(QJsonDocument::Indented);
    // Qt indents by 4 spaces per level. JSON text holds no raw line break inside a string, so
    // the spaces that start a line are indentation only: keep half of them.
    QByteArray out;
    // An estimate that saves reallocations; append still grows the buffer if it falls short.
    out.reserve(text.size() - text.size() / 4);
    const char *p = text.constData();
    const char *const end = p + text.size();
    while (p < end) {
        const char *spaces = p;
        while (p < end && *p == ' ')
            ++p;
        // Eight leading spaces become four. Spaces after a colon or inside a string lie beyond p
        // by now and are copied unchanged with the rest of the line.
        out.append(spaces, (p - spaces) / 2);
        const char *lineEnd = static_cast<const char *>(std::memchr(p, '\n', end - p));
        // Takes the line break along. A last line without one runs to the end of the text, so the
        // loop moves forward either way.
        lineEnd = lineEnd ? lineEnd + 1 : end;
        out.append(p, lineEnd - p);
        p = lineEnd;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Script JSON text

namespace {

// A key that a script object enumerates first, by value: a canonical array index.
bool arrayIndex(const QString &key, quint32 *index)
{
    // An index has at most 10 digits, which also keeps the sum below far from overflowing 64 bits.
    // "0" counts as an index, "007" does not, because a script would not write the number that
    // way.
    if (key.isEmpty() || key.size() > 10 || (key.size() > 1 && key.front() == QLatin1Char('0')))
        return false;
    quint64 value = 0;
    for (const QChar c : key) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + quint64(c.unicode() - '0');
    }
    // The highest array index is 4294967294, one below the largest 32-bit number.
    if (value >= 4294967295u)
        return false;
    *index = quint32(value);
    return true;
}

// Number.prototype.toString of a finite double, in the form JSON.stringify writes.
void appendScriptNumber(QByteArray &out, double value)
{
    // JSON has no form for NaN and the infinities; JSON.stringify writes null for them.
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    // Also catches -0, which a script writes without its sign.
    if (value == 0.0) {
        out.append('0');
        return;
    }
    char buffer[40];
    // Shortest digits d.ddde±x.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::scientific);
    *result.ptr = '\0';
    const char *p = buffer;
    const char *const end = result.ptr;
    if (*p == '-') {
        out.append('-');
        ++p;
    }
    char digits[24];
    int k = 0;
    // Gathers the significant digits without the point: 1500 arrives as 1.5e+03 and leaves the
    // digits 15 with k = 2. The shortest form of a double has at most 17 digits, so the array is
    // large enough.
    while (p < end && *p != 'e') {
        if (*p != '.')
            digits[k++] = *p;
        ++p;
    }
    // Skips the 'e' and reads the signed exponent; atoi stops at the zero byte written after the
    // digits above.
    const int exponent = std::atoi(p + 1);
    const int n = exponent + 1; // value = 0.digits × 10^n
    // n says where the point falls among the digits. 1500 has k = 2 and n = 4, so two zeros follow
    // 15; 12.5 has k = 3 and n = 2, so the point comes after 12; 0.00025 has n = -3, so three
    // zeros come after "0.". 1e21 (n = 22) and 1e-7 (n = -6) lie outside these ranges and take the
    // exponent form.
    if (k <= n && n <= 21) {
        out.append(digits, k);
        out.append(QByteArray(n - k, '0'));
    } else if (0 < n && n <= 21) {
        out.append(digits, n);
        out.append('.');
        out.append(digits + n, k - n);
    } else if (-6 < n && n <= 0) {
        out.append("0.");
        out.append(QByteArray(-n, '0'));
        out.append(digits, k);
    } else {
        out.append(digits[0]);
        if (k > 1) {
            out.append('.');
            out.append(digits + 1, k - 1);
        }
        out.append('e');
        // The plus sign is written out and the exponent is not padded, as in 1e+21 and 1.5e-7.
        out.append(n - 1 < 0 ? '-' : '+');
        out.append(QByteArray::number(std::abs(n - 1)));
    }
}

void appendScriptString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.append('"');
    for (const char c : utf8) {
        // char may be signed, and the bytes of a multi-byte UTF-8 character would then be negative
        // and pass for control characters in the test below.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (u < 0x20) {
                out.append("\\u00");
                out.append(hex[u >> 4]);
                out.append(hex[u & 15]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

void appendNewline(QByteArray &out, int indent, int depth)
{
    // Without an indent the text stays on one line. With an indent of 2, depth 2 starts a new line
    // with 4 spaces.
    if (indent <= 0)
        return;
    out.append('\n');
    out.append(QByteArray(qsizetype(indent) * depth, ' '));
}

// Declared ahead because objects and values write each other recursively.
void appendScriptValue(QByteArray &out, const QJsonValue &value, int indent, int depth);

void appendScriptObject(QByteArray &out, const QJsonObject &object, int indent, int depth)
{
    // A script object lists its array-index keys first, by value, then the others in the
    // order they were added (here the JSON object's sorted order); undefined members are left
    // out.
    QVarLengthArray<std::pair<quint32, QJsonObject::const_iterator>, 16> indexed;
    // Iterators are kept instead of copies; they remain valid because the object is not changed
    // while it is written.
    QVarLengthArray<QJsonObject::const_iterator, 64> named;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.value().isUndefined())
            continue;
        quint32 index;
        if (arrayIndex(it.key(), &index))
            indexed.append({ index, it });
        else
            named.append(it);
    }
    if (indexed.isEmpty() && named.isEmpty()) {
        out.append("{}");
        return;
    }
    // As text "10" sorts before "9"; by value 9 comes first, as in a script.
    std::sort(indexed.begin(), indexed.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    out.append('{');
    bool first = true;
    const auto member = [&](QJsonObject::const_iterator it) {
        if (!first)
            out.append(',');
        first = false;
        appendNewline(out, indent, depth + 1);
        // The key goes through the same escaping as a string value, and the space after the colon
        // is written only in indented text.
        appendScriptString(out, it.key());
        out.append(indent > 0 ? ": " : ":");
        appendScriptValue(out, it.value(), indent, depth + 1);
    };
    for (const auto &entry : indexed)
        member(entry.second);
    for (const auto &it : named)
        member(it);
    appendNewline(out, indent, depth);
    out.append('}');
}

void appendScriptValue(QByteArray &out, const QJsonValue &value, int indent, int depth)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out.append("null");
        return;
    case QJsonValue::Bool:
        out.append(value.toBool() ? "true" : "false");
        return;
    case QJsonValue::Double:
        appendScriptNumber(out, value.toDouble());
        return;
    case QJsonValue::String:
        appendScriptString(out, value.toString());
        return;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        // An empty array is written without a line break even when indenting, like the empty
        // object above.
        if (array.isEmpty()) {
            out.append("[]");
            return;
        }
        out.append('[');
        bool first = true;
        for (const QJsonValue &element : array) {
            if (!first)
                out.append(',');
            first = false;
            appendNewline(out, indent, depth + 1);
            appendScriptValue(out, element, indent, depth + 1);
        }
        appendNewline(out, indent, depth);
        out.append(']');
        return;
    }
    case QJsonValue::Object:
        appendScriptObject(out, value.toObject(), indent, depth);
        return;
    }
}

} // namespace

QByteArray JsonContext::toScriptJsonText(QObject *object, int indent)
{
    return scriptJsonText(toJson(object), indent);
}

QByteArray JsonContext::scriptJsonText(const QJsonValue &json, int indent)
{
    // JSON.stringify indents by at most 10 spaces.
    indent = std::clamp(indent, 0, 10);
    QByteArray out;
    appendScriptValue(out, json, indent, 0);
    return out;
}

bool JsonContext::fromJsonText(QObject *object, const QByteArray &text)
{
    // A whole tree's names enter their categories' models as one range each, before returning.
    const EnteringRowsScope enteringRows;
    // Text read straight is text the script would read alike (see isStraightJsonText).
    if (const StraightJsonText straight(text); straight.isValid()) {
        fromJson(object, straight.root());
        return true;
    }
    QJsonValue json;
    // False here means the text was left to the script, not that it is invalid. The object has not
    // been touched, so the caller can still read the text another way.
    if (!parseScriptJsonText(text, &json))
        return false;
    fromJson(object, json);
    return true;
}

bool JsonContext::fromJsonObjectText(QObject *object, const QByteArray &text)
{
    // Opened before anything is read, so it closes after the whole tree has been filled.
    const EnteringRowsScope enteringRows;
    if (const StraightJsonText straight(text); straight.isValid()) {
        const JsonValueView root = straight.root();
        // The root is checked before reading begins, so a refused text leaves the object as it
        // was.
        if (!root.isObject())
            return false;
        fromJson(object, root);
        return true;
    }
    QJsonValue json;
    if (!parseScriptJsonText(text, &json) || !json.isObject())
        return false;
    fromJson(object, json);
    return true;
}

bool JsonContext::parseScriptJsonText(const QByteArray &text, QJsonValue *json)
{
    // Qt's parser and JSON.parse disagree on a few inputs; those are left to the script, so
    // that what is read and every message about what is not stay as they are. A byte order
    // mark and raw control characters inside strings JSON.parse refuses and Qt takes;
    // integers of 16 digits or more JSON.parse rounds to a double and Qt keeps exact.
    // Everything Qt refuses (scalars at the top, infinite numbers, bad UTF-8) goes to the
    // script as well.
    const char *p = text.constData();
    const qsizetype n = text.size();
    if (n >= 3 && uchar(p[0]) == 0xef && uchar(p[1]) == 0xbb && uchar(p[2]) == 0xbf)
        return false;
    bool inString = false;
    for (qsizetype i = 0; i < n; ++i) {
        const uchar c = uchar(p[i]);
        if (inString) {
            // Steps over the escaped character, so that an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            else if (c < 0x20)
                return false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c >= '0' && c <= '9') {
            // A number's integer part (what follows '.', 'e', '+' or '-' after 'e' is not).
            const uchar before = i > 0 ? uchar(p[i - 1]) : 0;
            // Looks back at most two characters. In -12 the sign starts a number, in 1e-12 it
            // belongs to the exponent, and in 0.12 the point shows that the digits are a fraction.
            const bool integerPart = before != '.' && before != 'e' && before != 'E'
                    && !((before == '+' || before == '-') && i > 1
                         && (p[i - 2] == 'e' || p[i - 2] == 'E'));
            qsizetype end = i;
            while (end < n && p[end] >= '0' && p[end] <= '9')
                ++end;
            // 1234567890123456 has 16 digits and is refused, while 1234567890123456.5 is no
            // integer and passes.
            const bool integer = end >= n || (p[end] != '.' && p[end] != 'e' && p[end] != 'E');
            if (integerPart && integer && end - i >= 16)
                return false;
            // Stops on the last digit, so the loop's own step moves to the character after it and
            // each run of digits is judged once.
            i = end - 1;
        }
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // The caller's value is written only after this test, so a refused text leaves it unchanged.
    if (error.error != QJsonParseError::NoError)
        return false;
    *json = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Plain values

QJsonValue JsonContext::serializeValue(const QVariant &v) const
{
    // The namespace is needed: the bare name would find this member function instead of the free
    // one. The same holds for the three methods below.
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

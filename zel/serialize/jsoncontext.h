#pragma once

#include "zel_serialize_export.h"

#include "zel/serialize/jsonobjectregistry.h"
#include "zel/serialize/nameregistry.h"

#include <QColor>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QQmlPropertyMap;
QT_END_NAMESPACE

namespace zel {

class JsonArrayView;
class JsonObjectView;
class JsonSerializable;
class JsonValueView;
class ObjectFactoryRegistry;

// One serialisation or deserialisation pass over a tree of QObjects. Writes an object's own
// JSON (JsonSerializable) with its "@type"; creates objects named by "@type" or a type hint
// through the factory registry; registers "@id" and resolves references (numbers or string
// ids "name@Type") through its JsonObjectRegistry; carries the format version of the data
// being read. Also converts variant maps, property maps, plain values, date-times and colours.
//
// Code usually makes a short-lived context on the stack for one pass; the QML engine has one
// as singleton, working on the engine's JsonObjectRegistry. A context given no object registry
// creates one on first use as its QObject child; a child context shares its parent's
// registry. The factory and name registries are not owned. GUI thread only.
class ZEL_SERIALIZE_EXPORT JsonContext : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(
        int jsonVersion READ jsonVersion WRITE setJsonVersion NOTIFY jsonVersionChanged FINAL)
    Q_PROPERTY(int jsonVersionNew READ jsonVersionNew CONSTANT FINAL)

public:
    using Callback = JsonObjectRegistry::Callback;

    // The current format version, written by this system.
    static constexpr int CurrentJsonVersion = 11;

    // Called with every object constructFromJson creates, right after construction and before
    // it is filled. The undo history sets it so that tracked objects record their creation.
    using ObjectCreatedHook = void (*)(QObject *object);
    static void setObjectCreatedHook(ObjectCreatedHook hook);
    static ObjectCreatedHook objectCreatedHook();

    explicit JsonContext(ObjectFactoryRegistry *factoryRegistry,
                         NameRegistry *environment = nullptr,
                         JsonObjectRegistry *objectRegistry = nullptr,
                         bool generateStringIds = false);
    // A child context: copies the settings of `other` and shares its object registry (created
    // in `other` first when it has none).
    explicit JsonContext(JsonContext *other);
    ~JsonContext() override;

    static JsonContext *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    int jsonVersion() const { return m_jsonVersion; }
    void setJsonVersion(int version);
    int jsonVersionNew() const { return CurrentJsonVersion; }

    bool stableSubset() const { return m_stableSubset; }
    void setStableSubset(bool stableSubset);

    ObjectFactoryRegistry *factoryRegistry() const { return m_factoryRegistry; }
    void setFactoryRegistry(ObjectFactoryRegistry *factoryRegistry);
    NameRegistry *environment() const { return m_environment; }
    bool generateStringIds() const { return m_generateStringIds; }

    // Created on first use, with this context as parent and the environment as name registry.
    JsonObjectRegistry *objectRegistry();

    // Objects
    Q_INVOKABLE QJsonValue toJson(QObject *object);
    // toJson written as UTF-8 text indented by 2 spaces per level, keys sorted: the form of
    // the project's entries. Much faster than converting the JSON to a script value for
    // JSON.stringify, which matters for trees of many thousand objects.
    Q_INVOKABLE QByteArray toIndentedJson(QObject *object);
    // The same text without any whitespace outside strings, for a pass that only compares it:
    // the indentation is a large share of a tree's indented text.
    Q_INVOKABLE QByteArray toCompactJson(QObject *object);
    static QByteArray indentedJson(const QJsonValue &json);
    // toJson written as the UTF-8 of JSON.stringify(toJson(object), null, indent) in a script:
    // the same bytes, without turning the JSON into a script value first. `indent` 0 is the
    // compact form.
    Q_INVOKABLE QByteArray toScriptJsonText(QObject *object, int indent);
    static QByteArray scriptJsonText(const QJsonValue &json, int indent);
    Q_INVOKABLE void fromJson(QObject *object, const QJsonValue &json);
    // fromJson of UTF-8 JSON text, as JSON.parse would give it to fromJson in a script, without
    // building the script value. False, with the object untouched, for text that the script
    // must read (it may still parse there, or fail with the script's own message).
    Q_INVOKABLE bool fromJsonText(QObject *object, const QByteArray &text);
    // fromJsonText for entries that must hold one JSON object: false, with the object untouched,
    // for an array as well, so that the script names what is wrong with it.
    Q_INVOKABLE bool fromJsonObjectText(QObject *object, const QByteArray &text);
    static bool parseScriptJsonText(const QByteArray &text, QJsonValue *json);
    Q_INVOKABLE QObject *constructFromJson(const QString &typeHint, const QJsonValue &json,
                                           QObject *parent);
    // As above, for a place that holds only `elementType` (an owning list): a class that does
    // not inherit it is refused with a warning before anything is constructed. Null accepts
    // every class. Objects constructed inside objects being constructed nest at most
    // MaxNestingDepth deep: past it the warning "Too deeply nested", and the outermost object
    // under construction is deleted and null returned.
    QObject *constructFromJson(const QString &typeHint, const QJsonValue &json, QObject *parent,
                               const QMetaObject *elementType);
    // The entries of an owning list: each must fit `elementType`, or without one the class
    // the type hint names, if any. Entries that cannot be constructed are left out.
    QObjectList constructListFromJson(const QString &typeHint, const QJsonArray &array,
                                      QObject *parent, const QMetaObject *elementType = nullptr);
    // The same three read from a view into checked text (jsonreader.h): objects of a class
    // with a registered reader are filled straight from the text, any other object from the
    // QJsonValue of its part. What is constructed, read and warned about is what the
    // QJsonValue forms above give for the same data.
    void fromJson(QObject *object, const JsonValueView &json);
    QObject *constructFromJson(const QString &typeHint, const JsonValueView &json, QObject *parent,
                               const QMetaObject *elementType = nullptr);
    QObjectList constructListFromJson(const QString &typeHint, const JsonArrayView &array,
                                      QObject *parent, const QMetaObject *elementType = nullptr);
    // constructFromJson of the JSON document `text` holds (QJsonDocument::fromJson): straight
    // from the text when it allows, else through the document. Null for text Qt refuses.
    QObject *constructFromJsonText(const QString &typeHint, const QByteArray &text, QObject *parent,
                                   const QMetaObject *elementType = nullptr);
    Q_INVOKABLE QString jsonType(QObject *object) const;

    // Ids and references
    Q_INVOKABLE int objectToId(QObject *obj);
    Q_INVOKABLE void registerObjectId(QObject *obj, int id);
    Q_INVOKABLE void objectFromId(int id, const QJSValue &callback);
    void objectFromId(int id, Callback callback, bool callWithNull);
    Q_INVOKABLE QObject *objectFromIdDontWait(int id) const;
    void objectFromStrId(const QString &id, Callback callback, bool callWithNull);
    QString objectToStrId(QObject *obj);
    QJsonValue objectToIdValue(QObject *obj);
    void objectFromDynId(const QJsonValue &id, Callback callback, bool callWithNull = false);

    // Version and settings
    Q_INVOKABLE void reset();
    Q_INVOKABLE zel::JsonContext *newContext(zel::NameRegistry *env);
    Q_INVOKABLE zel::JsonContext *newContext();

    // Conversions
    Q_INVOKABLE virtual QJsonObject serializeMap(const QVariantMap &map);
    Q_INVOKABLE virtual QJsonObject serializeHash(const QVariantHash &map);
    Q_INVOKABLE virtual QVariantMap deserializeMap(const QJsonObject &map,
                                                   QObject *parent = nullptr);
    Q_INVOKABLE virtual QVariantHash deserializeHash(const QJsonObject &map,
                                                     QObject *parent = nullptr);
    QJsonObject serializePropertyMap(QQmlPropertyMap *map);
    void deserializeIntoPropertyMap(QQmlPropertyMap *map, const QJsonObject &json);
    Q_INVOKABLE QJsonValue serializeValue(const QVariant &v) const;
    Q_INVOKABLE QVariant deserializeValue(const QJsonValue &json) const;
    Q_INVOKABLE QString colorToName(const QColor &color) const;
    Q_INVOKABLE QColor colorFromName(const QString &name) const;

signals:
    void jsonVersionChanged();
    void stableSubsetChanged();

private:
    // Writes one map entry: an object as its JSON (under "key@Type" when that is no JSON
    // object), any other valid value as it stands; an invalid value is left out.
    void serializeEntry(const QString &key, const QVariant &value, QJsonObject &out);
    QVariant deserializeEntry(const QString &key, const QJsonValue &value, QObject *parent,
                              QString *entryKey);
    // fromJson of a serializable object given as a JSON object, whose "@type" is `type`.
    void fill(QObject *object, JsonSerializable *serializable, const QJsonValue &json,
              const QJsonObject &data, const QString &type);
    void fill(QObject *object, JsonSerializable *serializable, const JsonValueView &json,
              const JsonObjectView &data, const QString &type);
    // A new object of the class through its factory or constructor; null after the warning.
    QObject *construct(const QMetaObject *metaObject, QObject *parent);

    int m_jsonVersion = CurrentJsonVersion;
    // Guarded: a child context may outlive the context that owns the shared registry.
    QPointer<JsonObjectRegistry> m_objectRegistry;
    ObjectFactoryRegistry *m_factoryRegistry = nullptr;
    NameRegistry *m_environment = nullptr;
    bool m_generateStringIds = false;
    bool m_stableSubset = false;
};

} // namespace zel

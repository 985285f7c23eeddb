#pragma once

#include "zel_serialize_export.h"

#include <QtCore/QHash>
#include <QtCore/QJsonValue>
#include <QtCore/QMetaObject>
#include <QtCore/QMetaType>
#include <QtCore/QString>

class QObject;

namespace zel {

// The process-wide map between serialised type names ("@type", the type part of string ids)
// and classes. A name (primary, or alias kept for old files) leads to one class; a class has at
// most one primary name, the one that is written. Filled before main by JsonTypeRegistration
// statics, read-only afterwards (GUI thread). The instance is a global static created on first
// use; instance() is null once it has been destroyed at exit.
class ZEL_SERIALIZE_EXPORT JsonTypeMapper
{
public:
    JsonTypeMapper();
    JsonTypeMapper(const JsonTypeMapper &) = delete;
    JsonTypeMapper &operator=(const JsonTypeMapper &) = delete;

    static JsonTypeMapper *instance();

    // A duplicate name or a second primary name for one class is a defect of the registration
    // table and stops the program.
    void registerType(const QString &typeName, const QMetaObject *metaObject, bool alias);

    // The class registered under the name (primary or alias); null with a warning for an
    // unknown name, null silently for an empty one.
    const QMetaObject *typeMetaObject(const QString &typeName) const;
    // Whether the name is registered (primary or alias); never warns.
    bool hasType(const QString &typeName) const { return m_typeToMetaObject.contains(typeName); }

    // The primary name of the object's exact class (no base-class fallback), or empty.
    QString typeName(const QObject *object) const;
    QString typeName(const QMetaObject *metaObject) const;
    // The same name as a JSON string, made once per class (a string value made afresh holds
    // its own storage); undefined when the class has no primary name.
    QJsonValue typeNameValue(const QMetaObject *metaObject) const;

private:
    QHash<QString, const QMetaObject *> m_typeToMetaObject;
    QHash<int, QString> m_metaObjectToType;
    QHash<int, QJsonValue> m_metaObjectToTypeValue;
};

// One row of the type-name table, defined at namespace scope in the module that defines T (for
// an alias, in the module of the class it is read as):
//     static const zel::JsonTypeRegistration<zel::Foo> s_fooType("zel::Foo");
// Registers T* with the meta-type system first, then the name with the JsonTypeMapper.
template<typename T>
class JsonTypeRegistration
{
public:
    explicit JsonTypeRegistration(const QString &typeName,
                                  const QMetaObject *metaObject = &T::staticMetaObject,
                                  bool alias = false)
    {
        qRegisterMetaType<T *>();
        if (JsonTypeMapper *mapper = JsonTypeMapper::instance())
            mapper->registerType(typeName, metaObject, alias);
    }
};

} // namespace zel

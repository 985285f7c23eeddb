/*
 * Keeps a lookup from names to classes and two from class to primary name, one holding strings and
 * one holding ready JSON values. Registration fills all three, and the query methods only read
 * them. Classes are keyed by the id of their meta-type, so a query takes the id from the
 * meta-object it is given before it looks up the name.
 */
#include "zel/serialize/jsontypemapper.h"

#include <QtCore/QDebug>
#include <QtCore/QGlobalStatic>
#include <QtCore/QObject>

namespace zel {

Q_GLOBAL_STATIC(JsonTypeMapper, g_jsonTypeMapper)

JsonTypeMapper::JsonTypeMapper() = default;

JsonTypeMapper *JsonTypeMapper::instance()
{
    // Yields null once the static has been destroyed at exit, instead of creating it again.
    return g_jsonTypeMapper();
}

void JsonTypeMapper::registerType(const QString &typeName, const QMetaObject *metaObject,
                                  bool alias)
{
    // These checks stay on in release builds: a broken table must never start quietly.
    if (!metaObject || typeName.isEmpty())
        qFatal("zel::JsonTypeMapper::registerType: invalid registration of \"%s\"",
               qPrintable(typeName));

    // An alias skips this block and so is readable but never written: with primary "zel::Foo" and
    // alias "Old", both names find the class, while typeName() gives "zel::Foo". The two tables
    // must be filled together, or typeName() and typeNameValue() would disagree.
    if (!alias) {
        const int id = metaObject->metaType().id();
        if (m_metaObjectToType.contains(id))
            qFatal("zel::JsonTypeMapper::registerType: %s already has the primary name \"%s\", "
                   "cannot add \"%s\"",
                   metaObject->className(), qPrintable(m_metaObjectToType.value(id)),
                   qPrintable(typeName));
        m_metaObjectToType.insert(id, typeName);
        m_metaObjectToTypeValue.insert(id, QJsonValue(typeName));
    }

    // Primary names and aliases share one namespace, so this check covers both.
    if (m_typeToMetaObject.contains(typeName))
        qFatal("zel::JsonTypeMapper::registerType: type name \"%s\" is already registered for %s",
               qPrintable(typeName), m_typeToMetaObject.value(typeName)->className());
    m_typeToMetaObject.insert(typeName, metaObject);
}

const QMetaObject *JsonTypeMapper::typeMetaObject(const QString &typeName) const
{
    if (typeName.isEmpty())
        return nullptr;
    // Null here can only mean an unknown name, since registerType() refuses a null class.
    if (const QMetaObject *metaObject = m_typeToMetaObject.value(typeName))
        return metaObject;
    qWarning() << "zel::JsonTypeMapper::typeMetaObject"
               << "Missing type for" << typeName;
    return nullptr;
}

QString JsonTypeMapper::typeName(const QObject *object) const
{
    Q_ASSERT(object);
    if (!object)
        return {};
    return typeName(object->metaObject());
}

QString JsonTypeMapper::typeName(const QMetaObject *metaObject) const
{
    if (!metaObject)
        return {};
    const QMetaType type = metaObject->metaType();
    if (!type.isValid())
        return {};
    return m_metaObjectToType.value(type.id());
}

QJsonValue JsonTypeMapper::typeNameValue(const QMetaObject *metaObject) const
{
    if (!metaObject)
        return QJsonValue(QJsonValue::Undefined);
    const QMetaType type = metaObject->metaType();
    if (!type.isValid())
        return QJsonValue(QJsonValue::Undefined);
    // The default is spelled out because a default-constructed QJsonValue is null, not undefined.
    return m_metaObjectToTypeValue.value(type.id(), QJsonValue(QJsonValue::Undefined));
}

} // namespace zel

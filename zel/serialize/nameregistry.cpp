#include "zel/serialize/nameregistry.h"

#include <QDebug>
#include <QJSEngine>
#include <QVariantHash>

namespace zel {

namespace {

    // QQmlPropertyMap refuses these keys because they clash with its own members; its batch
    // insert then drops every key of the batch.
    bool isUsableMapKey(const QString &name)
    {
        return name != QLatin1String("keys") && name != QLatin1String("valueChanged")
            && name != QLatin1String("QObject") && name != QLatin1String("destroyed")
            && name != QLatin1String("deleteLater");
    }

    void warnUnusableKey(const QString &name)
    {
        qWarning() << "zel::DefaultNameCategory::map"
                   << "Name not usable as a map key, skipped:" << name;
    }

} // namespace

// ---------------------------------------------------------------------------------------------
// DefaultNameCategory

DefaultNameCategory::DefaultNameCategory(QObject *parent)
    : QObject(parent)
    , m_model(this)
{
}

DefaultNameCategory::~DefaultNameCategory() = default;

QObject *DefaultNameCategory::lookup(const QString &name) const
{
    // QMultiMap keeps the most recent insertion first among equal keys.
    const auto it = m_names.constFind(name);
    return it == m_names.constEnd() ? nullptr : it.value();
}

bool DefaultNameCategory::storeInMap(const QString &name)
{
    if (!m_map)
        return false;
    if (!isUsableMapKey(name)) {
        warnUnusableKey(name);
        return false;
    }
    m_map->insert(name, QVariant::fromValue<QObject *>(lookup(name)));
    return true;
}

void DefaultNameCategory::updateName(QObject *object, const QString &oldName,
                                     const QString &newName)
{
    if (!object || oldName == newName)
        return;

    if (oldName.isEmpty()) {
        m_model.append(object);
        m_names.insert(newName, object);
        m_reverse.insert(object, newName);
        if (storeInMap(newName))
            emit m_map->valueChanged(newName, m_map->value(newName));
        connect(object, &QObject::destroyed, this, &DefaultNameCategory::objectDestroyed,
                Qt::UniqueConnection);
    } else if (newName.isEmpty()) {
        m_model.removeOne(object);
        m_reverse.remove(object);
        // Only this object's own pair goes: others sharing the name stay findable.
        m_names.remove(oldName, object);
        if (storeInMap(oldName))
            emit m_map->valueChanged(oldName, m_map->value(oldName));
        disconnect(object, &QObject::destroyed, this, &DefaultNameCategory::objectDestroyed);
    } else {
        m_names.remove(oldName, object);
        m_names.insert(newName, object);
        m_reverse.insert(object, newName);
        if (m_map) {
            const bool oldStored = storeInMap(oldName);
            const bool newStored = storeInMap(newName);
            if (oldStored)
                emit m_map->valueChanged(oldName, m_map->value(oldName));
            if (newStored)
                emit m_map->valueChanged(newName, m_map->value(newName));
        }
    }
    emit objectRenamed(object, oldName, newName);
}

void DefaultNameCategory::trackObject(QObject *object)
{
    if (!object)
        return;
    connect(object, &QObject::objectNameChanged, this,
            &DefaultNameCategory::objectNameChangedHandler, Qt::UniqueConnection);
}

QQmlPropertyMap *DefaultNameCategory::map()
{
    if (m_map)
        return m_map;
    m_map = new QQmlPropertyMap(this);
    QVariantHash values;
    for (auto it = m_names.keyBegin(); it != m_names.keyEnd(); ++it) {
        const QString &name = *it;
        if (values.contains(name))
            continue;
        if (!isUsableMapKey(name)) {
            warnUnusableKey(name);
            continue;
        }
        values.insert(name, QVariant::fromValue<QObject *>(lookup(name)));
    }
    if (!values.isEmpty())
        m_map->insert(values);
    return m_map;
}

void DefaultNameCategory::objectDestroyed(QObject *object)
{
    // object is being destroyed: only its address may be used here.
    m_model.removeOne(object);
    const QString name = m_reverse.take(object);
    if (name.isEmpty())
        return;
    m_names.remove(name, object);
    storeInMap(name);
}

void DefaultNameCategory::objectNameChangedHandler(const QString &objectName)
{
    QObject *object = sender();
    if (!object)
        return;
    updateName(object, m_reverse.value(object), objectName);
}

// ---------------------------------------------------------------------------------------------
// NameRegistry

NameRegistry::NameRegistry(QObject *parent)
    : QObject(parent)
{
}

NameRegistry::~NameRegistry() = default;

DefaultNameCategory *NameRegistry::categoryForType(QMetaType type)
{
    DefaultNameCategory *&category = m_categories[type.id()];
    if (!category) {
        category = new DefaultNameCategory(this);
        connect(category, &DefaultNameCategory::objectRenamed, this, &NameRegistry::objectRenamed);
        const QString key = QString::fromLatin1(type.name());
        const QVariant value = QVariant::fromValue(category);
        m_map.insert(key, value);
        emit m_map.valueChanged(key, value);
    }
    return category;
}

DefaultNameCategory *NameRegistry::categoryForTypeName(const QString &typeName) const
{
    QString name = typeName;
    if (name.endsWith(QLatin1Char('*')))
        name.chop(1);
    const QMetaType type = QMetaType::fromName(name.toLatin1());
    return m_categories.value(type.id(), nullptr);
}

QObject *NameRegistry::lookup(const QMetaObject *metaObject, const QString &name) const
{
    for (const QMetaObject *mo = metaObject; mo; mo = mo->superClass()) {
        const auto it = m_categories.constFind(mo->metaType().id());
        if (it != m_categories.constEnd() && it.value())
            return it.value()->lookup(name);
    }
    return nullptr;
}

ObjectListModel *NameRegistry::model(const QString &typeName) const
{
    DefaultNameCategory *category = categoryForTypeName(typeName);
    if (!category) {
        qDebug() << "zel::NameRegistry::model"
                 << "Couldn't find category for" << typeName;
        return nullptr;
    }
    ObjectListModel *model = category->model();
    QJSEngine::setObjectOwnership(model, QJSEngine::CppOwnership);
    return model;
}

QObject *NameRegistry::lookup(const QString &typeName, const QString &name) const
{
    DefaultNameCategory *category = categoryForTypeName(typeName);
    return category ? category->lookup(name) : nullptr;
}

} // namespace zel

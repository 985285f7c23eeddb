#include "zel/serialize/nameregistry.h"

#include <QDebug>
#include <QJSEngine>
#include <QMetaMethod>
#include <QVariantHash>

#include <utility>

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

    // The category's property map; tells whether anything listens to valueChanged, which only
    // a subclass may ask.
    class NameMap : public QQmlPropertyMap
    {
    public:
        explicit NameMap(QObject *parent)
            : QQmlPropertyMap(parent)
        {
        }

        bool hasValueListeners() const
        {
            static const QMetaMethod signal
                = QMetaMethod::fromSignal(&QQmlPropertyMap::valueChanged);
            return isSignalConnected(signal);
        }
    };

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

void DefaultNameCategory::updateName(QObject *object, const QString &oldName,
                                     const QString &newName)
{
    if (!object || oldName == newName)
        return;

    if (oldName.isEmpty()) {
        m_model.append(object);
        m_names.insert(newName, object);
        m_reverse.insert(object, newName);
        syncMap(QString(), newName, true);
        connect(object, &QObject::destroyed, this, &DefaultNameCategory::objectDestroyed,
                Qt::UniqueConnection);
    } else if (newName.isEmpty()) {
        m_model.removeOne(object);
        m_reverse.remove(object);
        // Only this object's own pair goes: others sharing the name stay findable.
        m_names.remove(oldName, object);
        syncMap(oldName, QString(), true);
        disconnect(object, &QObject::destroyed, this, &DefaultNameCategory::objectDestroyed);
    } else {
        m_names.remove(oldName, object);
        m_names.insert(newName, object);
        m_reverse.insert(object, newName);
        syncMap(oldName, newName, true);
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
    if (m_map) {
        flushPendingNames();
        return m_map;
    }
    m_map = new NameMap(this);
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
        m_mapKeys.insert(name);
    }
    if (!values.isEmpty())
        m_map->insert(values);
    return m_map;
}

bool DefaultNameCategory::mapIsListened() const
{
    return static_cast<const NameMap *>(m_map)->hasValueListeners();
}

void DefaultNameCategory::syncMap(const QString &oldName, const QString &newName, bool announce)
{
    if (!m_map)
        return;
    // A listener learns of each key as it changes and may read the map right there: names
    // queued before go in first, and this change goes in at once.
    const bool listened = mapIsListened();
    if (listened)
        flushPendingNames();
    qsizetype freedSlot = -1;
    const bool oldWritten
        = !oldName.isEmpty() && placeInMap(oldName, true, listened, &freedSlot);
    const bool newWritten
        = !newName.isEmpty() && placeInMap(newName, false, listened, &freedSlot);
    // Nobody to tell: spare the look-ups of the values.
    if (!announce || !listened)
        return;
    // Both keys are stored before either is announced.
    if (oldWritten)
        emit m_map->valueChanged(oldName, m_map->value(oldName));
    if (newWritten)
        emit m_map->valueChanged(newName, m_map->value(newName));
}

bool DefaultNameCategory::placeInMap(const QString &name, bool wasHeld, bool writeNow,
                                     qsizetype *freedSlot)
{
    if (!isUsableMapKey(name)) {
        warnUnusableKey(name);
        return false;
    }
    QObject *object = lookup(name);
    // A name some object held is in the map unless it still waits: that spares renames and
    // removals the look-up in the key set.
    const bool held = wasHeld ? !m_pendingSlots.contains(name) : m_mapKeys.contains(name);
    if (held || writeNow) {
        m_map->insert(name, QVariant::fromValue<QObject *>(object));
        if (!held)
            m_mapKeys.insert(name);
        return true;
    }
    const auto slot = m_pendingSlots.constFind(name);
    if (object && slot == m_pendingSlots.constEnd()) {
        // A rename takes over the queue place of the name it leaves.
        if (*freedSlot >= 0) {
            m_pendingNames[*freedSlot] = name;
            m_pendingSlots.insert(name, *freedSlot);
            *freedSlot = -1;
        } else {
            m_pendingSlots.insert(name, m_pendingNames.size());
            m_pendingNames.append(name);
        }
        if (!m_flushPosted) {
            m_flushPosted = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_flushPosted = false;
                    flushPendingNames();
                },
                Qt::QueuedConnection);
        }
    } else if (!object && slot != m_pendingSlots.constEnd()) {
        // Nobody holds the name any more: it never reaches the map.
        *freedSlot = slot.value();
        m_pendingNames[slot.value()].clear();
        m_pendingSlots.erase(slot);
    }
    return false;
}

void DefaultNameCategory::flushPendingNames()
{
    if (m_pendingSlots.isEmpty()) {
        m_pendingNames.clear();
        return;
    }
    const QList<QString> names = std::exchange(m_pendingNames, {});
    m_pendingSlots.clear();
    // Keys put in through the map pointer by others are updated, not added.
    if (m_map->count() != m_mapKeys.size()) {
        const QStringList keys = m_map->keys();
        m_mapKeys = QSet<QString>(keys.cbegin(), keys.cend());
    }
    QVariantHash added;
    QStringList order;
    order.reserve(names.size());
    for (const QString &name : names) {
        if (name.isEmpty())
            continue;
        const QVariant value = QVariant::fromValue<QObject *>(lookup(name));
        if (m_mapKeys.contains(name))
            m_map->insert(name, value);
        else
            added.insert(name, value);
        m_mapKeys.insert(name);
        order << name;
    }
    if (!added.isEmpty())
        m_map->insert(added);
    if (!mapIsListened())
        return;
    for (const QString &name : std::as_const(order))
        emit m_map->valueChanged(name, m_map->value(name));
}

void DefaultNameCategory::objectDestroyed(QObject *object)
{
    // object is being destroyed: only its address may be used here.
    m_model.removeOne(object);
    const QString name = m_reverse.take(object);
    if (name.isEmpty())
        return;
    m_names.remove(name, object);
    syncMap(name, QString(), false);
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

void NameRegistry::setCategory(QMetaType type, DefaultNameCategory *category)
{
    if (!type.isValid() || !category || m_categories.value(type.id()) == category)
        return;
    m_categories.insert(type.id(), category);
    connect(category, &DefaultNameCategory::objectRenamed, this, &NameRegistry::objectRenamed,
            Qt::UniqueConnection);
    const int id = type.id();
    const QString key = QString::fromLatin1(type.name());
    connect(category, &QObject::destroyed, this, [this, id, key, category] {
        if (m_categories.value(id) != category)
            return;
        m_categories.remove(id);
        m_map.clear(key);
    });
    const QVariant value = QVariant::fromValue(category);
    m_map.insert(key, value);
    emit m_map.valueChanged(key, value);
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

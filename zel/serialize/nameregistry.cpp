#include "zel/serialize/nameregistry.h"

#include <QDebug>
#include <QJSEngine>
#include <QMetaMethod>
#include <QVariantHash>

#include <algorithm>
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

    // The open EnteringRowsScopes, and the categories whose rows wait for the outermost's end,
    // in the order their first row came.
    thread_local int t_enteringScopes = 0;
    thread_local QList<QPointer<DefaultNameCategory>> t_waitingCategories;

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
// NameTable

void NameTable::insert(const QString &name, QObject *object)
{
    Q_ASSERT(object);
    const qsizetype names = m_newest.size();
    QObject *&newest = m_newest[name];
    if (m_newest.size() != names) {
        newest = object;
    } else {
        m_older[name].prepend(newest);
        newest = object;
    }
    ++m_size;
}

qsizetype NameTable::remove(const QString &name, QObject *object)
{
    const auto newest = m_newest.find(name);
    if (newest == m_newest.end())
        return 0;
    // Only shared names have older holders: most removals never touch the second hash.
    const auto older = m_older.isEmpty() ? m_older.end() : m_older.find(name);
    qsizetype removed = older == m_older.end() ? 0 : older->removeAll(object);
    if (newest.value() == object) {
        ++removed;
        if (older == m_older.end() || older->isEmpty())
            m_newest.erase(newest);
        else
            newest.value() = older->takeFirst();
    }
    if (older != m_older.end() && older->isEmpty())
        m_older.erase(older);
    m_size -= removed;
    return removed;
}

QList<QObject *> NameTable::values(const QString &name) const
{
    const auto newest = m_newest.constFind(name);
    if (newest == m_newest.cend())
        return {};
    QList<QObject *> result { newest.value() };
    result += m_older.value(name);
    return result;
}

QStringList NameTable::namesOf(const QObject *object) const
{
    QStringList names;
    for (auto it = m_newest.cbegin(); it != m_newest.cend(); ++it) {
        if (it.value() == object)
            names << it.key();
    }
    for (auto it = m_older.cbegin(); it != m_older.cend(); ++it) {
        if (it->contains(object) && !names.contains(it.key()))
            names << it.key();
    }
    return names;
}

qsizetype NameTable::count(const QString &name) const
{
    if (!m_newest.contains(name))
        return 0;
    const auto older = m_older.constFind(name);
    return 1 + (older == m_older.cend() ? 0 : older->size());
}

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
    return m_names.value(name);
}

void DefaultNameCategory::updateName(QObject *object, const QString &oldName,
                                     const QString &newName)
{
    changeName(object, oldName, newName, true);
}

void DefaultNameCategory::updateNameOfSelfLeaving(QObject *object, const QString &oldName,
                                                  const QString &newName)
{
    changeName(object, oldName, newName, false);
}

EnteringRowsScope::EnteringRowsScope()
{
    ++t_enteringScopes;
}

EnteringRowsScope::~EnteringRowsScope()
{
    if (t_enteringScopes > 1) {
        --t_enteringScopes;
        return;
    }
    // The scope stays open while the rows go in: names that the listeners of the rows make
    // enter then wait behind the rows before them, and go in next, in their order.
    while (!t_waitingCategories.isEmpty()) {
        const QList<QPointer<DefaultNameCategory>> categories
            = std::exchange(t_waitingCategories, {});
        for (const QPointer<DefaultNameCategory> &category : categories) {
            if (category)
                category->appendWaitingRows();
        }
    }
    --t_enteringScopes;
}

void DefaultNameCategory::enterRow(QObject *object)
{
    if (t_enteringScopes == 0) {
        // The category's own watch takes the rows out as well: the list needs none.
        m_model.appendUnwatched(object);
        return;
    }
    if (m_enteringRows.isEmpty())
        t_waitingCategories.append(this);
    m_enteringRows.append(object);
}

void DefaultNameCategory::takeRow(QObject *object)
{
    // The model's rows come before the waiting ones.
    if (m_model.removeOne(object) || m_enteringRows.isEmpty())
        return;
    const qsizetype row = m_enteringRows.indexOf(object);
    if (row >= 0)
        m_enteringRows.remove(row);
}

qsizetype DefaultNameCategory::rowUses(QObject *object) const
{
    qsizetype uses = m_model.useCount(object);
    if (!m_enteringRows.isEmpty())
        uses += m_enteringRows.count(object);
    return uses;
}

void DefaultNameCategory::appendWaitingRows()
{
    m_model.appendUnwatched(std::exchange(m_enteringRows, {}));
}

void DefaultNameCategory::changeName(QObject *object, const QString &oldName,
                                     const QString &newName, bool watch)
{
    if (!object || oldName == newName)
        return;

    if (oldName.isEmpty()) {
        enterRow(object);
        m_names.insert(newName, object);
        m_reverse.insert(object, newName);
        syncMap(QString(), newName, true);
        if (watch)
            connect(object, &QObject::destroyed, this, &DefaultNameCategory::objectDestroyed,
                    Qt::UniqueConnection);
    } else if (newName.isEmpty()) {
        takeRow(object);
        m_reverse.remove(object);
        // Only this object's own pair goes: others sharing the name stay findable.
        m_names.remove(oldName, object);
        syncMap(oldName, QString(), true);
        // Registered again without leaving first: the row left behind still needs the watch.
        if (watch && rowUses(object) == 0)
            disconnect(object, &QObject::destroyed, this, &DefaultNameCategory::objectDestroyed);
    } else {
        m_names.remove(oldName, object);
        m_names.insert(newName, object);
        m_reverse.insert(object, newName);
        syncMap(oldName, newName, true);
    }
    announceRename(object, oldName, newName);
}

void DefaultNameCategory::announceRename(QObject *object, const QString &oldName,
                                         const QString &newName)
{
    const bool registryListened
        = std::any_of(m_announcers.cbegin(), m_announcers.cend(),
                      [](const QPointer<NameRegistry> &registry) {
                          return registry && registry->m_renameListened;
                      });
    if (registryListened) {
        // A listener may delete a registry or this category while it is told.
        const QPointer<DefaultNameCategory> self(this);
        const QList<QPointer<NameRegistry>> announcers = m_announcers;
        for (const QPointer<NameRegistry> &registry : announcers) {
            if (registry && registry->m_renameListened)
                emit registry->objectRenamed(object, oldName, newName);
            if (!self)
                return;
        }
    }
    if (m_renameListened)
        emit objectRenamed(object, oldName, newName);
}

void DefaultNameCategory::connectNotify(const QMetaMethod &signal)
{
    static const QMetaMethod renamed = QMetaMethod::fromSignal(&DefaultNameCategory::objectRenamed);
    if (signal == renamed)
        m_renameListened = true;
    QObject::connectNotify(signal);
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
    const QHash<QString, QObject *> &newest = m_names.newest();
    QVariantHash values;
    values.reserve(newest.size());
    m_mapKeys.reserve(newest.size());
    QStringList unusable;
    for (auto it = newest.cbegin(); it != newest.cend(); ++it) {
        if (!isUsableMapKey(it.key())) {
            unusable << it.key();
            continue;
        }
        values.insert(it.key(), QVariant::fromValue<QObject *>(it.value()));
        m_mapKeys.insert(it.key());
    }
    // In name order, as they always came: the table itself has none.
    std::sort(unusable.begin(), unusable.end());
    for (const QString &name : std::as_const(unusable))
        warnUnusableKey(name);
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
    added.reserve(names.size());
    m_mapKeys.reserve(m_mapKeys.size() + names.size());
    for (const QString &name : names) {
        if (name.isEmpty())
            continue;
        const QVariant value = QVariant::fromValue<QObject *>(lookup(name));
        const qsizetype keys = m_mapKeys.size();
        m_mapKeys.insert(name);
        if (m_mapKeys.size() == keys)
            m_map->insert(name, value);
        else
            added.insert(name, value);
    }
    if (!added.isEmpty())
        m_map->insert(added);
    if (!mapIsListened())
        return;
    for (const QString &name : names) {
        if (!name.isEmpty())
            emit m_map->valueChanged(name, m_map->value(name));
    }
}

void DefaultNameCategory::objectDestroyed(QObject *object)
{
    // object is being destroyed: only its address may be used here. The rows go before the
    // names, the order listeners saw while the list kept a watch of its own.
    qsizetype rows = m_model.useCount(object);
    for (qsizetype row = 0; row < rows; ++row)
        m_model.removeOne(object);
    if (!m_enteringRows.isEmpty())
        rows += m_enteringRows.removeAll(object);
    const QString name = m_reverse.take(object);
    if (rows == 1 && !name.isEmpty()) {
        m_names.remove(name, object);
        syncMap(name, QString(), false);
        return;
    }
    // Registered again without leaving first: the names it held before are not in the reverse
    // map, and none may keep pointing at it.
    const QStringList names = m_names.namesOf(object);
    for (const QString &held : names) {
        m_names.remove(held, object);
        syncMap(held, QString(), false);
    }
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
        announceFor(category);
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
    announceFor(category);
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

void NameRegistry::connectNotify(const QMetaMethod &signal)
{
    static const QMetaMethod renamed = QMetaMethod::fromSignal(&NameRegistry::objectRenamed);
    if (signal == renamed)
        m_renameListened = true;
    QObject::connectNotify(signal);
}

void NameRegistry::announceFor(DefaultNameCategory *category)
{
    for (const QPointer<NameRegistry> &registry : std::as_const(category->m_announcers)) {
        if (registry == this)
            return;
    }
    category->m_announcers.append(this);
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

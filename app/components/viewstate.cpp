/*
 * Keeps view state in a hash keyed by object and name, and lets each attached ViewState decide
 * which storage its calls reach. An attached object starts on the storage kept for its QML engine,
 * then follows its attached parent unless a storage was set on it explicitly. Changes of storage
 * run down the attached tree and stop at explicit nodes. Reads and writes go through whichever
 * storage is current at the time of the call.
 */
#include "viewstate.h"

#include <QDebug>
#include <QQmlEngine>

namespace {

const char globalStorageProperty[] = "zel::globalViewState";

} // namespace

ViewStateStorage::ViewStateStorage(QObject *parent)
    : QObject(parent)
{
}

ViewStateStorage::~ViewStateStorage() = default;

void ViewStateStorage::set(QObject *obj, const QString &property, const QVariant &val)
{
    auto it = m_entries.find(Key(obj, property));
    // Overwriting returns early, so the name is not appended to m_keysByObject again: setting
    // "open" twice on one object leaves one entry and one listed name.
    if (it != m_entries.end()) {
        it.value() = val;
        return;
    }
    m_entries.insert(Key(obj, property), val);
    // A null key is stored like any other but can never be destroyed.
    if (!obj)
        return;
    // The first name stored for an object also makes the `destroyed` connection; later names only
    // extend the list.
    auto keys = m_keysByObject.find(obj);
    if (keys == m_keysByObject.end()) {
        keys = m_keysByObject.insert(obj, {});
        connect(obj, &QObject::destroyed, this, &ViewStateStorage::objectDestroyed,
                Qt::UniqueConnection);
    }
    keys.value().append(property);
}

QVariant ViewStateStorage::get(QObject *obj, const QString &property) const
{
    // An unknown key gives an invalid QVariant and adds no entry.
    return m_entries.value(Key(obj, property));
}

void ViewStateStorage::dump() const
{
    qDebug() << "ViewStateStorage::dump" << this;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        qDebug() << it.key().first << it.key().second << ":" << it.value();
}

void ViewStateStorage::objectDestroyed(QObject *obj)
{
    // The object is already being torn down, so its pointer serves only as a hash key. Taking the
    // list out also lets a later object at the same address start without old entries and get its
    // own connection.
    const QList<QString> keys = m_keysByObject.take(obj);
    for (const QString &key : keys)
        m_entries.remove(Key(obj, key));
}

ViewState::ViewState(QObject *parent)
    : zel::AttachedPropagator(parent)
    , m_state(globalStorage())
{
    // m_state already holds the engine-wide storage, or null without an engine, before
    // initialize() runs.
    initialize();
}

ViewState::~ViewState() = default;

ViewState *ViewState::qmlAttachedProperties(QObject *object)
{
    return new ViewState(object);
}

ViewStateStorage *ViewState::globalStorage() const
{
    QQmlEngine *engine = qmlEngine(parent());
    if (!engine)
        return nullptr;
    auto *storage = engine->property(globalStorageProperty).value<ViewStateStorage *>();
    if (storage)
        return storage;
    // The engine is the parent and so the owner; the dynamic property lets later attached objects
    // of that engine find the same storage.
    storage = new ViewStateStorage(engine);
    engine->setProperty(globalStorageProperty, QVariant::fromValue(storage));
    return storage;
}

ViewState *ViewState::parentViewState() const
{
    return qobject_cast<ViewState *>(attachedParent());
}

void ViewState::setState(ViewStateStorage *state)
{
    // Set before the comparison, so that assigning the storage already inherited still pins it
    // against later changes from above.
    m_explicitState = true;
    if (m_state == state)
        return;
    m_state = state;
    propagateState();
    emit stateChanged();
}

void ViewState::resetState()
{
    if (!m_explicitState)
        return;
    // Must be cleared first, because inheritState() refuses to touch an explicit node.
    m_explicitState = false;
    ViewState *parentState = parentViewState();
    inheritState(parentState ? parentState->m_state.data() : globalStorage());
}

void ViewState::inheritState(ViewStateStorage *state)
{
    if (m_explicitState || m_state == state)
        return;
    m_state = state;
    propagateState();
    emit stateChanged();
}

// Each child's subtree is updated before the child announces its change, so a handler of the
// child's stateChanged already sees its descendants on the new storage.
void ViewState::propagateState()
{
    const QList<zel::AttachedPropagator *> children = attachedChildren();
    for (zel::AttachedPropagator *child : children) {
        auto *viewState = qobject_cast<ViewState *>(child);
        // An explicit child keeps its own storage, and its subtree is left alone because it
        // follows that child.
        if (!viewState || viewState->m_explicitState || viewState->m_state == m_state)
            continue;
        viewState->m_state = m_state;
        viewState->propagateState();
        emit viewState->stateChanged();
    }
}

void ViewState::attachedParentChange(zel::AttachedPropagator *newParent, zel::AttachedPropagator *)
{
    auto *parentState = qobject_cast<ViewState *>(newParent);
    // Without a ViewState parent the current storage stays in force.
    if (!parentState)
        return;
    ViewStateStorage *candidate = parentState->m_state;
    inheritState(candidate ? candidate : globalStorage());
}

void ViewState::set(QObject *obj, const QString &property, const QVariant &val)
{
    // Null when no engine was found, when null was assigned, or once the storage has been
    // destroyed and the QPointer has cleared itself.
    if (!m_state) {
        qWarning("ViewState::set Storage is null");
        return;
    }
    m_state->set(obj, property, val);
}

QVariant ViewState::get(QObject *obj, const QString &property) const
{
    if (!m_state) {
        qWarning("ViewState::get Storage is null");
        return {};
    }
    return m_state->get(obj, property);
}

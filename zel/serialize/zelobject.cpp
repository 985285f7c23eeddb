/*
 * Gives an object its id in a history and turns its changes, creation and destruction into records
 * there. The constructor or setObjectHistory enters it in the id table, the record methods add to
 * the history only while recordingHistory() holds, and the destructor records the end before
 * leaving the table. A destruction is recorded only if recordObjectCreated ran earlier, so that
 * the two lifetime records stay paired.
 */
#include "zel/serialize/zelobject.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QtQml/QJSEngine>

namespace zel {

namespace {

    // Objects that the JSON context creates record their creation before they are filled.
    void markCreatedFromJson(QObject *object)
    {
        if (auto *zelObject = qobject_cast<ZelObject *>(object))
            zelObject->recordObjectCreated();
    }

    const bool s_jsonHookInstalled = [] {
        JsonContext::setObjectCreatedHook(&markCreatedFromJson);
        return true;
    }();

} // namespace

ZelObject::ZelObject(QObject *parent, ZelHistory *history)
    : QObject(parent)
{
    // Without this the QML engine could take ownership of a parentless object returned to script
    // and garbage-collect it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    // Read once, at construction: a later setParent does not update it. It stays 0 when the parent
    // is no ZelObject or has no id yet.
    if (auto *parentObject = qobject_cast<ZelObject *>(parent))
        m_parentId = parentObject->m_objectId;
    if (history) {
        m_history = history;
        m_objectId = history->takeObjectId();
        history->addNode(m_objectId, this);
    }
}

ZelObject::~ZelObject()
{
    {
        // Everything recorded while the object goes away (by receivers of the signal, and the
        // destruction itself) forms one cluster.
        ZelHistory::ClusterGuard guard(m_history);
        // Subclass destructors have already run, so receivers may use the pointer only as a
        // ZelObject. What they record comes before the destroyed record.
        emit zelObjectDestroyed(this);
        if (m_creationRecorded)
            recordLifetime(false);
        if (m_history)
            m_history->removeNode(m_objectId, this);
    }
}

void ZelObject::setObjectHistory(ZelHistory *history)
{
    if (history == m_history)
        return;
    // A detached object must not stay in the old table, where lookup would hand out a
    // dangling pointer once it is destroyed.
    if (m_history)
        m_history->removeNode(m_objectId, this);
    // Detaching leaves the old number in m_objectId; attaching again takes a new id, so records
    // made under the old one no longer name this object.
    m_history = history;
    if (history) {
        m_objectId = history->takeObjectId();
        history->addNode(m_objectId, this);
    }
}

void ZelObject::recordRefChange(int propIndex, const ZelObject *oldValue, const ZelObject *newValue)
{
    if (!recordingHistory())
        return;
    m_history->record(new ZelObjectChangeRef(m_objectId, propIndex,
                                             oldValue ? oldValue->objectId() : 0,
                                             newValue ? newValue->objectId() : 0));
}

void ZelObject::recordExtRefChange(int propIndex, QObject *oldValue, QObject *newValue)
{
    if (!recordingHistory())
        return;
    m_history->record(new ZelObjectChangeExtRef(m_objectId, propIndex, oldValue, newValue));
}

void ZelObject::recordJsonTombstone(int propIndex, QObject *value)
{
    if (!recordingHistory())
        return;
    ObjectFactoryRegistry *registry = m_history->factoryRegistry();
    if (!registry) {
        qWarning() << "zel::ZelObject::recordJsonTombstone" << this
                   << "History has no factory registry";
        return;
    }
    JsonContext context(registry, nullptr, nullptr, false);
    m_history->record(new ZelObjectJsonTombstone(m_objectId, propIndex, context.toJson(value)));
}

void ZelObject::recordObjectCreated()
{
    if (m_creationRecorded)
        return;
    // Set even when nothing is recorded now, as for an object loaded or re-created by undo, so
    // that deleting it in a later edit is still recorded.
    m_creationRecorded = true;
    // Kept for the destructor, where metaObject() would answer ZelObject instead of the real
    // class.
    m_createdAs = metaObject();
    recordLifetime(true);
}

void ZelObject::recordLifetime(bool created)
{
    if (!recordingHistory())
        return;
    // This only warns; the record is still made. Children deleted by ~QObject get here after their
    // parent has left the id table.
    if (m_parentId != 0 && !m_history->lookup(m_parentId)) {
        QDebug warning = qWarning();
        warning << (created ? "zel::ZelObject::recordObjectCreated" : "zel::ZelObject::~ZelObject");
        debug(warning);
        warning << "ObjId" << m_objectId << "ParId" << m_parentId;
        if (created)
            warning << "Error: parent Id does not exist!";
        else
            warning << "Error: parent Id does not exist! Was the parent destroyed before its "
                       "children?";
    }
    if (created)
        m_history->record(new ZelObjectCreated(m_objectId, m_createdAs, m_parentId));
    else
        m_history->record(new ZelObjectDestroyed(m_objectId, m_createdAs, m_parentId));
}

void ZelObject::completeOnce()
{
    if (m_completed)
        return;
    // Set before the call, so that a completed() that leads back here does not run twice.
    m_completed = true;
    completed();
}

void ZelObject::completed() { }

void ZelObject::debug(QDebug debug) const
{
    QDebugStateSaver saver(debug);
    debug.nospace() << metaObject()->className() << "(" << m_objectId << ")";
}

QDebug operator<<(QDebug debug, const ZelObject *object)
{
    if (!object) {
        QDebugStateSaver saver(debug);
        debug.noquote() << "<null>";
        return debug;
    }
    object->debug(debug);
    return debug;
}

} // namespace zel

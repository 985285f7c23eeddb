#pragma once

#include "zel_serialize_export.h"

#include "zel/serialize/zelhistory.h"
#include "zel/serialize/zelrecords.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <cstddef>

namespace zel {

// A property name given as a template argument, so that each recorded property has its own
// cached index: recordChange<Tile, "width">(m_width, width).
template<std::size_t N> struct PropertyName
{
    constexpr PropertyName(const char (&name)[N]) { std::copy_n(name, N, value); }
    char value[N];
};

// Base class of every object whose edits can be undone and redone (flowsheet elements, tiles,
// programs, ZelList). Belongs to at most one ZelHistory and carries an object id unique within
// it; records its own edits into that history, naming itself by id only, so that an object
// deleted and re-created by undo keeps working records.
//
// A document that owns a history is itself a ZelObject: it attaches with setObjectHistory and
// detaches (setObjectHistory(nullptr)) in its destructor before its history goes. The program
// owns these objects (CppOwnership). GUI thread only.
class ZEL_SERIALIZE_EXPORT ZelObject : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(int objectId READ objectId FINAL)
    Q_PROPERTY(zel::ZelHistory *objectHistory READ objectHistory FINAL)

public:
    Q_INVOKABLE ZelObject(QObject *parent, zel::ZelHistory *history);
    ~ZelObject() override;

    int objectId() const { return m_objectId; }
    ZelHistory *objectHistory() const { return m_history; }
    int parentId() const { return m_parentId; }
    const QMetaObject *createdAs() const { return m_createdAs; }

    // Attaches to `history` under its next object id; null detaches. Either way the object
    // leaves the id table of the history it was attached to.
    void setObjectHistory(ZelHistory *history);

    // True when a change made now is recorded: there is a history, it is not undoing or
    // redoing, and recording is enabled for this object.
    bool recordingHistory() const
    {
        return m_history && !m_history->m_scrolling && m_recordingEnabled;
    }
    bool historyIsScrolling() const { return m_history && m_history->m_scrolling; }

    // The index of property `Name` in `Class`'s meta-object, looked up once per process.
    template<typename Class, PropertyName Name> static int propertyIndex()
    {
        static const int index = Class::staticMetaObject.indexOfProperty(Name.value);
        Q_ASSERT_X(index >= 0, "zel::ZelObject::propertyIndex", Name.value);
        return index;
    }

    // Records a change of property `Name` declared by `Class`; called by recorded setters
    // before they store the new value.
    template<typename Class, PropertyName Name, typename T>
    void recordChange(const T &oldValue, const T &newValue, bool mergeable = true)
    {
        if (!recordingHistory())
            return;
        m_history->record(new ZelObjectChange<T>(m_objectId, propertyIndex<Class, Name>(), oldValue,
                                                 newValue, mergeable));
    }
    template<typename T>
    void recordChange(int propIndex, const T &oldValue, const T &newValue, bool mergeable = true)
    {
        if (!recordingHistory())
            return;
        m_history->record(
            new ZelObjectChange<T>(m_objectId, propIndex, oldValue, newValue, mergeable));
    }

    // A property referring to another object of the same history (recorded by object id).
    void recordRefChange(int propIndex, const ZelObject *oldValue, const ZelObject *newValue);
    // A property referring to an object outside the history (recorded by guarded pointer).
    void recordExtRefChange(int propIndex, QObject *oldValue, QObject *newValue);
    // A snapshot of the sub-object held by a property; undo fills the sub-object from it.
    void recordJsonTombstone(int propIndex, QObject *value);
    // Marks the creation as recorded (and records it while recording), so that the
    // destruction is recorded too. Called right after creating a tracked object by an edit,
    // by JsonContext::constructFromJson and by ZelHistory::createObject.
    void recordObjectCreated();

    // Runs completed() the first time only.
    void completeOnce();

    Q_INVOKABLE bool objectCreationIsRecorded() const { return m_creationRecorded; }

    virtual void completed();
    virtual void debug(QDebug debug) const;

signals:
    void zelObjectDestroyed(zel::ZelObject *node);

protected:
    // Subclasses whose changes are never recorded clear it in their constructor.
    void setRecordingEnabled(bool enabled) { m_recordingEnabled = enabled; }
    bool recordingEnabled() const { return m_recordingEnabled; }

private:
    friend class ZelHistory;

    void recordLifetime(bool created);

    ZelHistory *m_history = nullptr;
    const QMetaObject *m_createdAs = nullptr;
    int m_objectId = 0;
    int m_parentId = 0;
    bool m_creationRecorded = false;
    bool m_completed = false;
    bool m_recordingEnabled = true;
};

// Prints debug() of the object, "<null>" for null.
ZEL_SERIALIZE_EXPORT QDebug operator<<(QDebug debug, const ZelObject *object);

} // namespace zel

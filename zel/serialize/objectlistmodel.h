#pragma once

#include "zel_serialize_export.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <tsl/robin_map.h>

#include <atomic>
#include <functional>

#include "zel/serialize/jsonserializable.h"

namespace zel {

class JsonValueView;

// What views and property editors need of any list of objects: one role ("object") that
// yields the object and an invokable list API. Concrete lists decide how entries are stored.
class ZEL_SERIALIZE_EXPORT AbstractObjectListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    enum Roles {
        ObjectRole = Qt::UserRole + 1,
    };

    explicit AbstractObjectListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = ObjectRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE virtual void append(QObject *value) = 0;
    Q_INVOKABLE virtual void remove(int index) = 0;
    Q_INVOKABLE virtual void move(int from, int to) = 0;
    Q_INVOKABLE virtual void moveUp(int index) = 0;
    Q_INVOKABLE virtual void moveDown(int index) = 0;
    Q_INVOKABLE virtual void appendAll(const QObjectList &list);
    Q_INVOKABLE virtual QObject *get(int row) const = 0;
    Q_INVOKABLE virtual int indexOf(QObject *value) const;
    Q_INVOKABLE virtual QObject *lookup(const QString &name) const;
    Q_INVOKABLE bool contains(QObject *value) const;
};

// The generic list of QObjects behind object lists shown in QML or stored in JSON. Null
// entries and repeated objects are allowed. Each distinct member is watched through one
// `destroyed` connection and a use count; a destroyed member is removed (or its entries become
// null when removeOnDestroy is off). Entries added by appendUnwatched count as uses but bring
// no connection: whoever adds them watches the object already and takes them out before it is
// gone. With objectOwnership on, entering members are reparented
// to objectParent and a member whose last entry leaves is deleted (take() and set() never
// delete). Owners usually embed it and switch ownership on right after construction.
// GUI thread only.
class ZEL_SERIALIZE_EXPORT ObjectListModel : public AbstractObjectListModel, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    Q_PROPERTY(int length READ length NOTIFY lengthChanged)
    Q_PROPERTY(QString jsonType READ jsonType WRITE setJsonType NOTIFY jsonTypeChanged)
    Q_PROPERTY(bool objectOwnership READ objectOwnership WRITE setObjectOwnership NOTIFY
                   objectOwnershipChanged)
    Q_PROPERTY(
        QObject *objectParent READ objectParent WRITE setObjectParent NOTIFY objectParentChanged)
    Q_PROPERTY(bool removeOnDestroy READ removeOnDestroy WRITE setRemoveOnDestroy NOTIFY
                   removeOnDestroyChanged)

public:
    explicit ObjectListModel(QObject *parent = nullptr);
    ~ObjectListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;

    void append(QObject *o) override;
    void remove(int index) override;
    void move(int from, int to) override;
    void moveUp(int index) override;
    void moveDown(int index) override;
    QObject *get(int index) const override;
    int indexOf(QObject *o) const override;

    Q_INVOKABLE void insert(int index, QObject *o);
    // append() without the list's own watch of the object's destruction, for an owner that
    // watches it anyway (a name category): one connection per object instead of two.
    void appendUnwatched(QObject *o);
    // appendUnwatched() of several at once, as one range of rows: one row insertion and one
    // lengthChanged, objectAdded for each entry in row order in between.
    void appendUnwatched(const QList<QObject *> &objects);
    Q_INVOKABLE void clear();
    Q_INVOKABLE bool removeOne(QObject *o);
    Q_INVOKABLE bool take(QObject *o);
    // Takes out every entry whose object `leaves` picks (nulls are never offered), neighbouring
    // rows as one range: the ranges from the back, each with one row removal and one
    // lengthChanged, then objectRemoved for its entries in row order. Never deletes a member
    // (as take()); a member's watch goes with its last entry. Returns how many entries left.
    int removeEvery(const std::function<bool(QObject *)> &leaves);
    Q_INVOKABLE int indexOfName(const QString &name) const;
    Q_INVOKABLE void set(int index, QObject *o);
    Q_INVOKABLE void setAll(const QObjectList &list);

    int length() const { return int(m_objects.size()); }
    const QList<QObject *> &objects() const { return m_objects; }
    // How many entries refer to the object (0 when it is not in the list).
    int useCount(QObject *o) const;

    QString jsonType() const { return m_jsonType; }
    void setJsonType(const QString &jsonType);
    // The class every member read from JSON by an owning list must inherit; entries of other
    // classes are refused before they are constructed. Null: the class jsonType names, if any.
    const QMetaObject *elementType() const { return m_elementType; }
    void setElementType(const QMetaObject *elementType) { m_elementType = elementType; }
    bool objectOwnership() const { return m_objectOwnership; }
    void setObjectOwnership(bool objectOwnership);
    QObject *objectParent() const { return m_objectParent; }
    void setObjectParent(QObject *objectParent);
    bool removeOnDestroy() const { return m_removeOnDestroy; }
    void setRemoveOnDestroy(bool removeOnDestroy);

    // JSON side: written and read as an array (full members when owning, references
    // otherwise); see objectlistmodel_json.cpp.
    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;
    // The same read straight from checked text (jsonreader.h).
    void fromJson(const JsonValueView &json, JsonContext *context);

signals:
    void lengthChanged();
    void jsonTypeChanged();
    void objectOwnershipChanged();
    void objectParentChanged();
    void removeOnDestroyChanged();
    void objectAdded(QObject *obj);
    void objectRemoved(QObject *obj);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private slots:
    void destroyedHandler(QObject *obj);

private:
    struct Use
    {
        QMetaObject::Connection connection;
        int count = 0;
    };

    // The three signals every entry entering or leaving emits, each emitted once anything
    // (QML bindings and handlers too) has connected to it: the project's lists and the name
    // categories' rows go in and out by the ten thousand with nobody listening to them.
    enum Heard : quint8 {
        HeardLength = 1,
        HeardAdded = 2,
        HeardRemoved = 4,
    };
    void announceLength()
    {
        if (m_heard & HeardLength)
            emit lengthChanged();
    }
    void announceAdded(QObject *o)
    {
        if (m_heard & HeardAdded)
            emit objectAdded(o);
    }
    void announceRemoved(QObject *o)
    {
        if (m_heard & HeardRemoved)
            emit objectRemoved(o);
    }

    void retainObjectConnection(QObject *o, bool watch = true);
    void releaseObjectConnection(QObject *o, bool deleteIfOwned);
    void insertImpl(int index, QObject *o, bool watch);
    void removeImpl(int index, bool quiet);
    // The row of an entry of o found nearest the row of the last removal, or -1: a list that
    // is emptied member by member in its own order (or the reverse) finds each in one step.
    int findForRemoval(QObject *o) const;
    void setImpl(int index, QObject *o);
    void move(int from, int to, int count);
    // A list of references read from an array of ids (QJsonArray or JsonArrayView).
    template<typename Array> void readReferences(const Array &array, JsonContext *context);

    // Pointers hashed by qHash: their low bits are all alignment, and the table masks the hash.
    struct PointerHash
    {
        std::size_t operator()(const QObject *object) const { return qHash(object); }
    };

    QList<QObject *> m_objects;
    // Open addressing: an entry is found, made or erased in one step of memory, where a
    // QHash reaches its entry through its span.
    tsl::robin_map<QObject *, Use, PointerHash> m_uses;
    QString m_jsonType;
    const QMetaObject *m_elementType = nullptr;
    bool m_objectOwnership = false;
    QObject *m_objectParent = nullptr;
    bool m_removeOnDestroy = true;
    // Set for good by connectNotify (on the thread that connects, hence atomic): disconnections
    // are not all reported.
    std::atomic<quint8> m_heard = 0;
    int m_removalHint = 0;
};

} // namespace zel

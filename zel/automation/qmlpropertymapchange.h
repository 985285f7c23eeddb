#pragma once

#include "zel_automation_export.h"

#include "zel/serialize/zelhistory.h"

#include <QtCore/QDebug>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace zel {

class ZelObject;

// A tracked object named by its object id, as a value. Undo records keep this instead of a
// pointer, so that a record still finds a nested sequence after undo or redo has deleted and
// re-created it under the same id. 0 names no object.
struct ZEL_AUTOMATION_EXPORT ZelObjectId
{
    int id = 0;

    friend bool operator==(ZelObjectId a, ZelObjectId b) { return a.id == b.id; }
    friend bool operator!=(ZelObjectId a, ZelObjectId b) { return a.id != b.id; }
};

ZEL_AUTOMATION_EXPORT QDebug operator<<(QDebug debug, ZelObjectId id);

// The undo record of one parameter edit of a Statement: the key with the value before and after.
// Object values are held as ZelObjectId and turned back into the object of the history when the
// record is applied. Edits of one key within one cluster merge into one record, except where an
// object id is involved: the object's own creation or destruction records sit between them.
// Owned by the history; GUI thread only.
class ZEL_AUTOMATION_EXPORT QmlPropertyMapChange : public ZelHistory::Record
{
public:
    QmlPropertyMapChange() = default;
    QmlPropertyMapChange(int objectId, const QString &key, const QVariant &oldValue,
                         const QVariant &newValue, bool mergeable = true);
    QmlPropertyMapChange(const QmlPropertyMapChange &) = default;
    QmlPropertyMapChange &operator=(const QmlPropertyMapChange &) = default;
    ~QmlPropertyMapChange() override;

    void apply(ZelHistory *history) override { set(history, newValue); }
    void revert(ZelHistory *history) override { set(history, oldValue); }
    bool merge(Record *older) override;
    QMetaType metaType() const override { return QMetaType::fromType<QmlPropertyMapChange>(); }
    void debug(QDebug debug) const override;

    // Writes `value` under the key of the statement the record names.
    void set(ZelHistory *history, const QVariant &value);

    // The form in which a record keeps a parameter value: a tracked object as its id, anything
    // else as it is.
    static QVariant recordValue(const QVariant &value);
    static bool holdsObjectId(const QVariant &value);

    QString key;
    QVariant oldValue;
    QVariant newValue;
};

} // namespace zel

Q_DECLARE_METATYPE(zel::ZelObjectId)

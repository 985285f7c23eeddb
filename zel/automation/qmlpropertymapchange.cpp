/*
 * Turns one parameter edit into an undo record that holds no pointer to a tracked object. The
 * constructor passes both values through recordValue, so a tracked object is reduced to its id.
 * Applying and reverting both end in set, which looks up the statement and the object by id in the
 * history at that moment. merge folds successive edits of one key together, as long as no object
 * id is involved.
 */
#include "zel/automation/qmlpropertymapchange.h"

#include "zel/automation/statement.h"
#include "zel/serialize/zelobject.h"

namespace zel {

namespace {

const bool s_objectIdRegistered = [] {
    qRegisterMetaType<ZelObjectId>();
    return true;
}();
const ZelRecordRegistration<QmlPropertyMapChange> s_propertyMapChange;

} // namespace

QDebug operator<<(QDebug debug, ZelObjectId id)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "ZelObjectId(" << id.id << ")";
    return debug;
}

QmlPropertyMapChange::QmlPropertyMapChange(int objectId, const QString &key,
                                           const QVariant &oldValue, const QVariant &newValue,
                                           bool mergeable)
    : Record(objectId, mergeable)
    , key(key)
    , oldValue(recordValue(oldValue))
    , newValue(recordValue(newValue))
{
}

QmlPropertyMapChange::~QmlPropertyMapChange() = default;

QVariant QmlPropertyMapChange::recordValue(const QVariant &value)
{
    if (!(value.metaType().flags() & QMetaType::PointerToQObject))
        return value;
    QObject *object = Statement::heldObject(value);
    // An object-typed value with no object behind it becomes id 0, which set later writes back as
    // a null object.
    if (!object)
        return QVariant::fromValue(ZelObjectId {});
    if (auto *tracked = qobject_cast<ZelObject *>(object))
        return QVariant::fromValue(ZelObjectId { tracked->objectId() });
    return value;
}

bool QmlPropertyMapChange::holdsObjectId(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<ZelObjectId>();
}

// The older record survives and keeps its oldValue: 1 -> 2 followed by 2 -> 3 becomes 1 -> 3, so
// one undo returns to 1.
bool QmlPropertyMapChange::merge(Record *older)
{
    auto *earlier = dynamic_cast<QmlPropertyMapChange *>(older);
    if (!earlier || earlier->key != key)
        return false;
    // A record naming an object is ordered against that object's creation and destruction
    // records; folding it into an earlier one would undo in the wrong order.
    if (holdsObjectId(earlier->oldValue) || holdsObjectId(earlier->newValue)
        || holdsObjectId(oldValue) || holdsObjectId(newValue)) {
        return false;
    }
    earlier->newValue = newValue;
    return true;
}

void QmlPropertyMapChange::debug(QDebug debug) const
{
    QDebugStateSaver saver(debug);
    debug.setAutoInsertSpaces(true);
    Record::debug(debug);
    debug << metaType().name() << key << oldValue << "->" << newValue << "merge:" << int(mergeable);
}

void QmlPropertyMapChange::set(ZelHistory *history, const QVariant &value)
{
    auto *statement = qobject_cast<Statement *>(history ? history->lookup(objectId) : nullptr);
    if (!statement) {
        QDebug warning = qWarning();
        warning << "zel::QmlPropertyMapChange::set";
        // The stream passed on shares its message with warning, so the record and the error text
        // come out as one log entry.
        debug(warning);
        warning << "ObjId" << objectId << "Error: Unknown object or object is NULL";
        return;
    }
    if (holdsObjectId(value)) {
        const int id = value.value<ZelObjectId>().id;
        // Id 0 skips the lookup and leaves a null pointer, so undoing to "no object" clears the
        // parameter.
        ZelObject *object = id != 0 ? history->lookup(id) : nullptr;
        statement->setParameter(key, QVariant::fromValue(object));
        return;
    }
    statement->setParameter(key, value);
}

} // namespace zel

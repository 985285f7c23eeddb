/*
 * Carries out the undo records for properties and object lifetimes. A record names its object by
 * id, and the object is looked up in the history at the moment of undo or redo. Property records
 * then act through Qt's property system, while lifetime records re-create the object under its
 * recorded id or delete it, so that other records naming that id find it again.
 */
#include "zel/serialize/zelrecords.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/zelobject.h"

#include <QtCore/QPoint>
#include <QtCore/QSize>
#include <QtGui/QColor>

namespace zel {

namespace {

    // Guarded pointers travel in variants and convert to plain QObject pointers, so that a
    // property of an object-pointer type accepts them. Qt registers that conversion with the
    // meta type; register it here only where it did not.
    const bool s_pointerTypeRegistered = [] {
        qRegisterMetaType<QPointer<QObject>>();
        if (!QMetaType::hasRegisteredConverterFunction<QPointer<QObject>, QObject *>()) {
            QMetaType::registerConverter<QPointer<QObject>, QObject *>(
                [](const QPointer<QObject> &p) { return p.data(); });
        }
        return true;
    }();

    // Each instantiation of ZelObjectChange is a type of its own, so every value type needs its
    // own line. The constants are there for their constructors, which run at static
    // initialisation.
    const ZelRecordRegistration<ZelObjectChange<int>> s_intChange;
    const ZelRecordRegistration<ZelObjectChange<bool>> s_boolChange;
    const ZelRecordRegistration<ZelObjectChange<double>> s_doubleChange;
    const ZelRecordRegistration<ZelObjectChange<QString>> s_stringChange;
    const ZelRecordRegistration<ZelObjectChange<QColor>> s_colorChange;
    const ZelRecordRegistration<ZelObjectChange<QPoint>> s_pointChange;
    const ZelRecordRegistration<ZelObjectChange<QSize>> s_sizeChange;
    const ZelRecordRegistration<ZelObjectChange<QVariant>> s_variantChange;
    const ZelRecordRegistration<ZelObjectChange<QJsonValue>> s_jsonChange;
    const ZelRecordRegistration<ZelObjectChange<QPointer<QObject>>> s_pointerChange;
    const ZelRecordRegistration<ZelObjectChangeRef> s_refChange;
    const ZelRecordRegistration<ZelObjectChangeExtRef> s_extRefChange;
    const ZelRecordRegistration<ZelObjectJsonTombstone> s_tombstone;
    const ZelRecordRegistration<ZelObjectCreated> s_created;
    const ZelRecordRegistration<ZelObjectDestroyed> s_destroyed;

} // namespace

namespace detail {

    // Returns a valid property only when both the history and the target exist, so callers test
    // isValid() before anything else. On failure the out parameter is set to null as well.
    QMetaProperty recordProperty(const ZelHistory::Record &record, ZelHistory *history,
                                 int propIndex, QObject **object)
    {
        ZelObject *target = history ? history->lookup(record.objectId) : nullptr;
        if (object)
            *object = target;
        if (!target) {
            // The warning names the concrete record type, for example
            // zel::ZelObjectChangeRef::prop.
            const QByteArray function = QByteArray(record.metaType().name()) + "::prop";
            QDebug warning = qWarning();
            warning << function.constData();
            record.debug(warning);
            warning << "ObjId" << record.objectId << "Error: Unknown object or object is NULL";
            return {};
        }
        // Qt numbers inherited properties first, so an index taken from a base class, say 4, is
        // still 4 in a subclass. An index out of range gives an invalid property.
        return target->metaObject()->property(propIndex);
    }

    QJsonValue variantToJson(const QVariant &value)
    {
        const QJsonValue json = QJsonValue::fromVariant(value);
        // Inserting an undefined value into a QJsonObject removes the key; null keeps it.
        return json.isUndefined() ? QJsonValue(QJsonValue::Null) : json;
    }

} // namespace detail

void ZelObjectChangeRef::write(ZelHistory *history, int id)
{
    QObject *object = nullptr;
    const QMetaProperty p = prop(history, &object);
    if (!p.isValid())
        return;
    // An id whose object is gone is written as null, like id 0: a null ZelObject* would not
    // convert to the property's own pointer type.
    ZelObject *value = id != 0 ? history->lookup(id) : nullptr;
    if (value) {
        // The write runs the property's setter. While the history is scrolling, recordingHistory()
        // is false, so the setter records nothing new. The write fails if the object is not of the
        // property's pointer class.
        if (!p.write(object, QVariant::fromValue(value)))
            qWarning() << "zel::ZelObjectChangeRef::write"
                       << "Failed to write" << id;
    } else if (!p.write(object, QVariant())) {
        qWarning() << "zel::ZelObjectChangeRef::write"
                   << "Failed to write NULL";
    }
}

void ZelObjectChangeExtRef::write(ZelHistory *history, const QPointer<QObject> &value)
{
    QObject *object = nullptr;
    const QMetaProperty p = prop(history, &object);
    if (!p.isValid())
        return;
    // The guarded pointer turns null when its target is destroyed, so null is written then, even
    // if a similar object has been made since.
    if (QObject *target = value.data()) {
        if (!p.write(object, QVariant::fromValue(target)))
            qWarning() << "zel::ZelObjectChangeExtRef::write"
                       << "Failed to write" << target;
    } else if (!p.write(object, QVariant())) {
        qWarning() << "zel::ZelObjectChangeExtRef::write"
                   << "Failed to write NULL";
    }
}

void ZelObjectJsonTombstone::restore(ZelHistory *history)
{
    QObject *object = nullptr;
    const QMetaProperty p = prop(history, &object);
    if (!p.isValid())
        return;
    // The snapshot fills the object the property holds now; the pointer in the property is left
    // alone.
    QObject *subObject = p.read(object).value<QObject *>();
    if (!history->factoryRegistry()) {
        qWarning() << "zel::ZelObjectJsonTombstone::restore"
                   << "History has no factory registry";
        return;
    }
    JsonContext context(history->factoryRegistry(), nullptr, nullptr, false);
    context.fromJson(subObject, oldValue);
}

void ZelObjectLifetime::debug(QDebug debug) const
{
    QDebugStateSaver saver(debug);
    debug.setAutoInsertSpaces(true);
    Record::debug(debug);
    debug << metaType().name() << (createdAs ? createdAs->className() : "<null>") << objectId;
    debug.nospace() << "(" << parentId << ")";
}

QJsonObject ZelObjectLifetime::toJson() const
{
    QJsonObject json = Record::toJson();
    json.insert(QStringLiteral("class"),
                createdAs ? QString::fromLatin1(createdAs->className()) : QString());
    return json;
}

void ZelObjectLifetime::fromJson(const QJsonObject &json)
{
    Record::fromJson(json);
    const QByteArray className = json.value(QStringLiteral("class")).toString().toLatin1();
    // For zel::ZelList this looks up "zel::ZelList*", whose meta type leads back to the class. A
    // name not registered as a pointer type leaves createdAs null, and deleteObject then refuses
    // to act.
    const QMetaType pointerType = QMetaType::fromName(className + '*');
    createdAs = pointerType.isValid() ? pointerType.metaObject() : nullptr;
    // toJson adds only the class name, so a record read back has no parent to name.
    parentId = 0;
}

void ZelObjectLifetime::createObject(ZelHistory *history)
{
    history->createObject(createdAs, objectId, parentId);
}

void ZelObjectLifetime::deleteObject(ZelHistory *history)
{
    ZelObject *object = history->lookup(objectId);
    if (!object)
        return;
    // Only what undo and redo can bring back may go: an object created by an edit, read from a
    // file or re-created, of the recorded class. The document and the members it makes itself
    // never recorded a creation; deleting them would pull the document apart under its history.
    if (!object->objectCreationIsRecorded()) {
        qWarning() << "zel::ZelObjectLifetime::deleteObject"
                   << "Refused to delete" << object << "(its creation is not recorded)";
        return;
    }
    // A subclass of the recorded class passes. An object of an unrelated class that now bears the
    // id is kept.
    if (!createdAs || !object->metaObject()->inherits(createdAs)) {
        qWarning() << "zel::ZelObjectLifetime::deleteObject"
                   << "Refused to delete" << object << "recorded as"
                   << (createdAs ? createdAs->className() : "<null>");
        return;
    }
    // The destructor takes the object out of the id table, and adds no destroyed record while the
    // history is scrolling.
    delete object;
}

} // namespace zel

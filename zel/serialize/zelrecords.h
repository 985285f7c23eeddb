#pragma once

#include "zel_serialize_export.h"

#include "zel/serialize/zelhistory.h"

#include <QtCore/QJsonValue>
#include <QtCore/QMetaProperty>
#include <QtCore/QPointer>
#include <QtCore/QVariant>

#include <typeinfo>

namespace zel {

namespace detail {

    // The object a record names and the property it writes; warns in the name of `record`'s kind
    // and yields an invalid property when the object is missing.
ZEL_SERIALIZE_EXPORT QMetaProperty recordProperty(const ZelHistory::Record &record,
                                                  ZelHistory *history, int propIndex,
                                                  QObject **object);
// The standard variant-to-JSON conversion; values it cannot convert become JSON null.
ZEL_SERIALIZE_EXPORT QJsonValue variantToJson(const QVariant &value);

template<typename T> void debugValue(QDebug &debug, const T &value)
{
    if constexpr (std::is_same_v<T, QPointer<QObject>>)
        debug << value.data();
    else if constexpr (requires(QDebug d, const T &v) { d << v; })
        debug << value;
    else
        debug << QVariant::fromValue(value);
    }

} // namespace detail

// The undo record of one property change: undo writes oldValue, redo newValue, both through
// the property's setter on the object found by id. Mergeable records of the same kind and
// property fold into one (first old value, last new value). Instantiated for int, bool,
// double, QString, QColor, QPoint, QSize, QVariant, QJsonValue and QPointer<QObject> here;
// other modules add their own value types (enumerations) with a ZelRecordRegistration.
template<typename T> class ZelObjectChange : public ZelHistory::Record
{
public:
    ZelObjectChange() = default;
    ZelObjectChange(int objectId, int propIndex, const T &oldValue, const T &newValue,
                    bool mergeable)
        : Record(objectId, mergeable)
        , oldValue(oldValue)
        , newValue(newValue)
        , propIndex(propIndex)
    {
    }

    void apply(ZelHistory *history) override { write(history, newValue); }
    void revert(ZelHistory *history) override { write(history, oldValue); }

    bool merge(Record *older) override
    {
        if (typeid(*older) != typeid(*this))
            return false;
        auto *same = static_cast<ZelObjectChange<T> *>(older);
        if (same->propIndex != propIndex)
            return false;
        same->newValue = newValue;
        return true;
    }

    QMetaType metaType() const override { return QMetaType::fromType<ZelObjectChange<T>>(); }

    void debug(QDebug debug) const override
    {
        QDebugStateSaver saver(debug);
        debug.setAutoInsertSpaces(true);
        Record::debug(debug);
        debug << metaType().name();
        debug.nospace() << propIndex << " ";
        debug.setAutoInsertSpaces(true);
        detail::debugValue(debug, oldValue);
        debug << "->";
        detail::debugValue(debug, newValue);
        debug << "merge:" << int(mergeable);
    }

    QJsonObject toJson() const override
    {
        QJsonObject json = Record::toJson();
        json.insert(QStringLiteral("oldValue"),
                    detail::variantToJson(QVariant::fromValue(oldValue)));
        json.insert(QStringLiteral("newValue"),
                    detail::variantToJson(QVariant::fromValue(newValue)));
        json.insert(QStringLiteral("propIndex"), propIndex);
        return json;
    }

    void fromJson(const QJsonObject &json) override
    {
        Record::fromJson(json);
        oldValue = fromJsonValue(json.value(QStringLiteral("oldValue")));
        newValue = fromJsonValue(json.value(QStringLiteral("newValue")));
        propIndex = json.value(QStringLiteral("propIndex")).toInt(0);
    }

    // The property this record writes, on the object found by id (invalid when missing).
    QMetaProperty prop(ZelHistory *history, QObject **object = nullptr) const
    {
        return detail::recordProperty(*this, history, propIndex, object);
    }

    T oldValue {};
    T newValue {};
    int propIndex = 0;

private:
    void write(ZelHistory *history, const T &value)
    {
        QObject *object = nullptr;
        const QMetaProperty p = prop(history, &object);
        if (p.isValid())
            p.write(object, QVariant::fromValue(value));
    }

    static T fromJsonValue(const QJsonValue &json)
    {
        if constexpr (std::is_same_v<T, QJsonValue>)
            return json;
        else if constexpr (std::is_same_v<T, QVariant>)
            return json.toVariant();
        else
            return json.toVariant().template value<T>();
    }
};

// A property that refers to another tracked object of the same history, recorded by object id
// (0 = no object). Never mergeable.
class ZEL_SERIALIZE_EXPORT ZelObjectChangeRef : public ZelObjectChange<int>
{
public:
    ZelObjectChangeRef() = default;
    ZelObjectChangeRef(int objectId, int propIndex, int oldId, int newId)
        : ZelObjectChange<int>(objectId, propIndex, oldId, newId, false)
    {
    }

    void apply(ZelHistory *history) override { write(history, newValue); }
    void revert(ZelHistory *history) override { write(history, oldValue); }
    QMetaType metaType() const override { return QMetaType::fromType<ZelObjectChangeRef>(); }

private:
    void write(ZelHistory *history, int id);
};

// A property that refers to an object outside the history, held by guarded pointers that turn
// null when the object is deleted. Never mergeable.
class ZEL_SERIALIZE_EXPORT ZelObjectChangeExtRef : public ZelObjectChange<QPointer<QObject>>
{
public:
    ZelObjectChangeExtRef() = default;
    ZelObjectChangeExtRef(int objectId, int propIndex, QObject *oldValue, QObject *newValue)
        : ZelObjectChange<QPointer<QObject>>(objectId, propIndex, oldValue, newValue, false)
    {
    }

    void apply(ZelHistory *history) override { write(history, newValue); }
    void revert(ZelHistory *history) override { write(history, oldValue); }
    QMetaType metaType() const override { return QMetaType::fromType<ZelObjectChangeExtRef>(); }

private:
    void write(ZelHistory *history, const QPointer<QObject> &value);
};

// A JSON snapshot of the sub-object held by property propIndex (a binding list, an action
// program) taken when the record was made. Undo fills the sub-object the property holds then
// from the snapshot; redo changes nothing. Never mergeable.
class ZEL_SERIALIZE_EXPORT ZelObjectJsonTombstone : public ZelObjectChange<QJsonValue>
{
public:
    ZelObjectJsonTombstone() = default;
    ZelObjectJsonTombstone(int objectId, int propIndex, const QJsonValue &json)
        : ZelObjectChange<QJsonValue>(objectId, propIndex, json, QJsonValue(QJsonValue::Null),
                                      false)
    {
    }

    void apply(ZelHistory *) override { }
    void revert(ZelHistory *history) override { restore(history); }
    QMetaType metaType() const override { return QMetaType::fromType<ZelObjectJsonTombstone>(); }

private:
    void restore(ZelHistory *history);
};

// The creation or destruction of a tracked object: its class and its parent's id, so that
// undo or redo can re-create it under its id (ZelHistory::createObject). Deleting refuses, with
// a warning, an object of another class and one whose creation was never recorded (the
// document and the members it makes itself).
class ZEL_SERIALIZE_EXPORT ZelObjectLifetime : public ZelHistory::Record
{
public:
    ZelObjectLifetime() = default;
    ZelObjectLifetime(int objectId, const QMetaObject *createdAs, int parentId)
        : Record(objectId, false)
        , createdAs(createdAs)
        , parentId(parentId)
    {
    }

    void debug(QDebug debug) const override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json) override;

    const QMetaObject *createdAs = nullptr;
    int parentId = 0;

protected:
    void createObject(ZelHistory *history);
    void deleteObject(ZelHistory *history);
};

class ZEL_SERIALIZE_EXPORT ZelObjectCreated : public ZelObjectLifetime
{
public:
    using ZelObjectLifetime::ZelObjectLifetime;
    void apply(ZelHistory *history) override { createObject(history); }
    void revert(ZelHistory *history) override { deleteObject(history); }
    QMetaType metaType() const override { return QMetaType::fromType<ZelObjectCreated>(); }
};

class ZEL_SERIALIZE_EXPORT ZelObjectDestroyed : public ZelObjectLifetime
{
public:
    using ZelObjectLifetime::ZelObjectLifetime;
    void apply(ZelHistory *history) override { deleteObject(history); }
    void revert(ZelHistory *history) override { createObject(history); }
    QMetaType metaType() const override { return QMetaType::fromType<ZelObjectDestroyed>(); }
};

} // namespace zel

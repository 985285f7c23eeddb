// JSON side of ObjectListModel: an owning list is written as its members' full JSON and read by
// constructing them; any other list is written as references and read by resolving them, some
// possibly later, when the referenced object registers its id.

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsonreader.h"
#include "zel/serialize/jsonwriter.h"
#include "zel/serialize/objectlistmodel.h"

#include <QJsonArray>
#include <QPointer>

namespace zel {

QJsonValue ObjectListModel::toJson(JsonContext *context)
{
    QJsonArray array;
    for (QObject *object : std::as_const(m_objects))
        array.append(m_objectOwnership ? context->toJson(object) : context->objectToIdValue(object));
    return array;
}

namespace {

const QJsonValue &referenceValue(const QJsonValue &value)
{
    return value;
}

QJsonValue referenceValue(const JsonValueView &value)
{
    return value.toJsonValue();
}

void writeList(QObject *object, JsonWriter &writer, JsonContext *context)
{
    const auto *list = static_cast<ObjectListModel *>(object);
    const bool owning = list->objectOwnership();
    writer.beginArray();
    for (QObject *member : list->objects()) {
        if (owning)
            writeObjectJson(writer, context, member);
        else
            writer.value(context->objectToIdValue(member));
    }
    writer.endArray();
}

const bool s_writer = registerJsonStreamWriter(&ObjectListModel::staticMetaObject, writeList);

} // namespace

void ObjectListModel::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonArray array = json.toArray();

    if (m_objectOwnership) {
        setAll(context->constructListFromJson(m_jsonType, array, objectParent(), m_elementType));
        announceLength();
        return;
    }

    readReferences(array, context);
}

void ObjectListModel::fromJson(const JsonValueView &json, JsonContext *context)
{
    if (!json.isArray()) {
        fromJson(json.toJsonValue(), context);
        return;
    }
    const JsonArrayView array(json);
    if (m_objectOwnership) {
        setAll(context->constructListFromJson(m_jsonType, array, objectParent(), m_elementType));
        announceLength();
        return;
    }
    readReferences(array, context);
}

template<typename Array>
void ObjectListModel::readReferences(const Array &array, JsonContext *context)
{
    beginResetModel();
    // Entries the model held before are dropped first: the list then holds exactly what the
    // data refers to, null where a reference is null or not resolved yet.
    const QList<QObject *> old = std::exchange(m_objects, QList<QObject *>(array.size(), nullptr));
    for (QObject *object : old) {
        if (object)
            announceRemoved(object);
    }
    for (QObject *object : old)
        releaseObjectConnection(object, true);

    // A reference may resolve long after this call (or never); the guard keeps a late
    // completion away from a model that is gone.
    const QPointer<ObjectListModel> guard(this);
    for (qsizetype i = 0; i < array.size(); ++i) {
        context->objectFromDynId(
            referenceValue(array.at(i)),
            [guard, index = int(i)](QObject *object) {
                if (guard)
                    guard->setImpl(index, object);
            },
            false);
    }
    endResetModel();
    announceLength();
}

} // namespace zel

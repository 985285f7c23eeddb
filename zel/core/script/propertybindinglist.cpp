/*
 * Keeps one entry per property name and creates, replaces, deletes and stores these entries.
 * makeBinding() and makeParameter() first remove what the name held, then build the new object
 * without putting it in the map; their callers insert it and emit updateCounterChanged. Loading
 * picks the kind of entry by its "@type" tag, inserts it and then lets the JsonContext fill it.
 * The free functions at the end tie the list to the JSON of its owner.
 */
#include "zel/core/script/propertybindinglist.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/propertybinding.h"
#include "zel/core/script/propertytoparameteradapter.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QPointer>

namespace zel {

namespace {

const JsonTypeRegistration<PropertyBindingList> s_type(QStringLiteral("zel::PropertyBindingList"));

const QLatin1String kPropertyBindingList("propertyBindingList");
const QLatin1String kParameterMap("parameterMap");

void deleteEntry(QObject *object)
{
    // A binding that is being evaluated (its expression removed it) dies once it has returned.
    auto *binding = qobject_cast<PropertyBinding *>(object);
    if (binding && binding->isUpdating())
        binding->deleteLater();
    else
        delete object;
}

} // namespace

PropertyBindingList::PropertyBindingList(QObject *owner, Context *context)
    : QObject(owner)
    , m_context(context)
{
}

PropertyBindingList::~PropertyBindingList() = default;

void PropertyBindingList::bump()
{
    ++m_updateCounter;
    emit updateCounterChanged();
}

PropertyBinding *PropertyBindingList::makeBinding(const QString &property)
{
    // Removal comes before the checks, so the old entry is gone even when this call then returns
    // null.
    remove(property);
    QObject *owner = parent();
    if (!owner || !m_context)
        return nullptr;
    const QMetaObject *meta = owner->metaObject();
    // Only a direct property of the owner can be bound: a dotted path is looked up as one single
    // name and gives null, whereas makeParameter() follows it.
    const int index = meta->indexOfProperty(property.toUtf8().constData());
    if (index < 0)
        return nullptr;
    // The parent is the owner and not this list, because PropertyBinding writes to its parent().
    return new PropertyBinding(owner, m_context->scriptEngine(), meta->property(index));
}

Parameter *PropertyBindingList::makeParameter(const QString &property)
{
    remove(property);
    QObject *owner = parent();
    if (!owner)
        return nullptr;
    Parameter *parameter = PropertyToParameterAdapter::create(this, m_context, owner, property);
    if (!parameter)
        return nullptr;
    // An owner that implements the provider interface hears of the parameter before it is in
    // m_entries, so get() does not find it yet during this call.
    if (auto *provider = qobject_cast<PropertyParameterMapProvider *>(owner))
        provider->parameterCreated(property, parameter);
    return parameter;
}

PropertyBinding *PropertyBindingList::createBinding(const QString &property)
{
    PropertyBinding *binding = makeBinding(property);
    if (!binding)
        return nullptr;
    m_entries.insert(property, binding);
    bump();
    return binding;
}

Parameter *PropertyBindingList::createParameter(const QString &property)
{
    Parameter *parameter = makeParameter(property);
    if (!parameter)
        return nullptr;
    m_entries.insert(property, parameter);
    emit updateCounterChanged();
    return parameter;
}

QObject *PropertyBindingList::get(const QString &property, int updateCounter) const
{
    Q_UNUSED(updateCounter)
    return m_entries.value(property);
}

void PropertyBindingList::remove(const QString &property)
{
    const auto it = m_entries.find(property);
    if (it == m_entries.end())
        return;
    QObject *object = it.value();
    // The entry leaves the map before the signal and the delete, so slots that look the name up
    // while bump() runs no longer get the dying object.
    m_entries.erase(it);
    // A null entry has nothing to delete; dropping it leaves the counter as it is.
    if (!object)
        return;
    bump();
    deleteEntry(object);
}

QJsonValue PropertyBindingList::toJson(JsonContext *context)
{
    QJsonObject json;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        json.insert(it.key(), context ? context->toJson(it.value()) : QJsonValue(QJsonValue::Null));
    return json;
}

void PropertyBindingList::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    // Names that the JSON does not mention keep their entries: loading merges into the map and
    // does not clear it first.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        const QJsonObject o = it.value().toObject();
        const QString type = o.value(QLatin1String("@type")).toString();
        QObject *entry = nullptr;
        if (type == QLatin1String("zel::Parameter")) {
            entry = makeParameter(key);
            if (entry) {
                // Inserted before fromJson() fills the entry, so that listeners, and whatever the
                // loading sets off, can already look it up.
                m_entries.insert(key, entry);
                emit updateCounterChanged();
            }
        } else if (type == QLatin1String("zel::PropertyBinding")) {
            entry = makeBinding(key);
            if (entry) {
                m_entries.insert(key, entry);
                bump();
            }
        } else {
            remove(key);
        }
        if (entry && context)
            context->fromJson(entry, o);
        // Where nothing could be made this keeps the name with a null entry, so the name is still
        // there at the next save.
        m_entries.insert(key, entry);
    }
    emit updateCounterChanged();
}

void writePropertyBindingList(JsonContext *context, QJsonObject &json, PropertyBindingList *list)
{
    // An empty list writes no key at all, and readPropertyBindingList() takes a missing key as
    // nothing to do.
    if (list && !list->entries().isEmpty() && context)
        json[kPropertyBindingList] = context->toJson(list);
}

void readPropertyBindingList(JsonContext *context, const QJsonValue &json,
                             PropertyBindingListTrait *owner)
{
    const QJsonValue value = json[kPropertyBindingList];
    if (!owner || !context || !value.isObject())
        return;
    // The JSON is checked first because asking the owner for its list may create one.
    context->fromJson(owner->propertyBindingList(), value);
}

void readParameterMap(JsonContext *context, const QJsonValue &json,
                      PropertyBindingListTrait *owner)
{
    const QJsonValue value = json[kParameterMap];
    // A map with one member or none is skipped; reading starts at two members.
    if (!owner || !context || !value.isObject() || value.toObject().size() <= 1)
        return;
    context->fromJson(owner->propertyBindingList(), value);
}

PropertyBindingList *newPropertyBindingList(QObject *owner, Context *context)
{
    return new PropertyBindingList(owner, context);
}

} // namespace zel

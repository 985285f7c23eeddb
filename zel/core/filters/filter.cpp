/*
 * Gives filters their pass-through defaults, their way up to chain and parameter, and their JSON
 * form. Saving and loading walk the meta-object, so a subclass gets its stored properties saved by
 * declaring them, without overriding toJson. The two helpers above the class code mirror each
 * other: what propertyToJson writes, propertyFromJson turns back into a value the property
 * accepts, or into an invalid QVariant that makes fromJson leave the property alone.
 */
#include "zel/core/filters/filter.h"

#include "zel/core/filters/filterchain.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/nameregistry.h"

#include <QJsonObject>
#include <QMetaEnum>
#include <QMetaProperty>

#include <cmath>
#include <limits>

namespace zel {

namespace {

QJsonValue propertyToJson(const QMetaProperty &property, const QVariant &value)
{
    if (property.isEnumType()) {
        const QMetaEnum e = property.enumerator();
        const int i = value.toInt();
        // Flags become their keys joined by a bar, a plain enum its single key. A value without a
        // key gives an empty array and is stored as its number instead.
        const QByteArray key = e.isFlag() ? e.valueToKeys(i) : QByteArray(e.valueToKey(i));
        if (!key.isEmpty())
            return QString::fromLatin1(key);
        return i;
    }
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // JSON has no NaN or infinity, so both are stored as null, and an infinity comes back as
        // NaN.
        return std::isfinite(d) ? QJsonValue(d) : QJsonValue(QJsonValue::Null);
    }
    default:
        return QJsonValue::fromVariant(value);
    }
}

// The value to write into the property, or an invalid QVariant when the JSON value does not
// convert to the property's type.
QVariant propertyFromJson(const QMetaProperty &property, const QJsonValue &json)
{
    if (property.isEnumType()) {
        const QMetaEnum e = property.enumerator();
        if (json.isString()) {
            bool ok = false;
            const QByteArray key = json.toString().toLatin1();
            const int i = e.isFlag() ? e.keysToValue(key.constData(), &ok)
                                     : e.keyToValue(key.constData(), &ok);
            // An unknown key gives an invalid value, so the property keeps what it had rather than
            // falling to 0.
            return ok ? QVariant(i) : QVariant();
        }
        // Accepts the number that propertyToJson writes for a value without a key.
        if (json.isDouble())
            return QVariant(json.toInt());
        return {};
    }
    const QMetaType type = property.metaType();
    // Non-finite numbers are written as null; read them back as NaN.
    if (json.isNull() && (type.id() == QMetaType::Double || type.id() == QMetaType::Float))
        return QVariant(std::numeric_limits<double>::quiet_NaN());
    QVariant value = json.toVariant();
    // Comes before the null test below, because a QVariant property takes whatever the JSON holds,
    // null included, without conversion.
    if (type.id() == QMetaType::QVariant)
        return value;
    if (json.isNull() || !value.convert(type))
        return {};
    return value;
}

} // namespace

Filter::Filter(QObject *parent, Context *context)
    : QObject(parent)
    , m_context(context)
{
    if (m_context && m_context->nameRegistry())
        m_context->nameRegistry()->category<Filter>()->trackObject(this);
}

Filter::~Filter() = default;

FilterChain *Filter::chain() const
{
    // Two steps up are needed: filter to list, list to chain. For a filter parented directly to a
    // chain, the cast would be tried on the chain's own parent and give null.
    QObject *list = parent();
    return list ? qobject_cast<FilterChain *>(list->parent()) : nullptr;
}

Parameter *Filter::parameter() const
{
    FilterChain *c = chain();
    return c ? qobject_cast<Parameter *>(c->parent()) : nullptr;
}

QVariant Filter::filterApply(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    return value;
}

QVariant Filter::filterInverse(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    return value;
}

void Filter::resetState() { }

QJsonValue Filter::toJson(JsonContext *context)
{
    QJsonObject json;
    const QMetaObject *mo = metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty property = mo->property(i);
        if (!property.isStored())
            continue;
        const QVariant value = property.read(this);
        if (!value.isValid())
            continue;
        json.insert(QString::fromLatin1(property.name()), propertyToJson(property, value));
    }
    writePropertyBindingList(context, json, m_propertyBindingList);
    return json;
}

void Filter::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    const QMetaObject *mo = metaObject();
    // Properties are written in meta-object order, base class first, whatever the order in the
    // JSON. A setter that depends on another property must allow for this.
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty property = mo->property(i);
        if (!property.isStored() || !property.isWritable())
            continue;
        // A property absent from the JSON keeps its present value, so partial documents load over
        // the defaults.
        const auto it = object.constFind(QLatin1String(property.name()));
        if (it == object.constEnd() || it->isUndefined())
            continue;
        const QVariant value = propertyFromJson(property, *it);
        if (value.isValid())
            property.write(this, value);
    }
    readPropertyBindingList(context, json, this);
    readParameterMap(context, json, this);
}

PropertyBindingList *Filter::propertyBindingList()
{
    if (!m_propertyBindingList)
        m_propertyBindingList = newPropertyBindingList(this, m_context);
    return m_propertyBindingList;
}

} // namespace zel

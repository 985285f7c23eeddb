/*
 * Turns QVariant data into JSON and back by walking nested containers recursively, and converts
 * colours to and from text. Both directions agree on a tagged object for date-times, since JSON
 * has no such type. Reading passes a depth down the recursion and a failure back up, so data
 * nested too deeply yields one warning and no partial result. The functions keep no state between
 * calls.
 */
#include "zel/serialize/jsonconversions.h"

#include "zel/serialize/nestingdepth.h"

#include <QDateTime>
#include <QDebug>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>

namespace zel {

namespace {

const QString TypeKey = QStringLiteral("@type");
const QString DateTimeType = QStringLiteral("datetime");
const QString ValueKey = QStringLiteral("value");

template<typename Map>
QJsonObject serializeMembers(const Map &map)
{
    QJsonObject out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.insert(it.key(), serializeValue(it.value()));
    return out;
}

} // namespace

QJsonValue serializeValue(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QVariantMap:
        return serializeMembers(value.toMap());
    // Reading gives a QVariantMap for any untagged object, so a hash does not come back as a hash.
    case QMetaType::QVariantHash:
        return serializeMembers(value.toHash());
    case QMetaType::QVariantList: {
        QJsonArray out;
        const QVariantList list = value.toList();
        for (const QVariant &element : list)
            out.append(serializeValue(element));
        return out;
    }
    case QMetaType::QDateTime: {
        // A fixed offset keeps the writer's local offset in the text (+01:00 rather than Z).
        const QDateTime dateTime = value.toDateTime();
        // The instant stays the same; only the time spec changes, because ISO text of a plain
        // local time carries no offset.
        const QDateTime fixed = dateTime.toOffsetFromUtc(dateTime.offsetFromUtc());
        return QJsonObject{ { TypeKey, DateTimeType },
                            { ValueKey, fixed.toString(Qt::ISODateWithMs) } };
    }
    // The id of QJSValue is assigned at run time, so it cannot be a case label and is compared
    // here.
    default:
        // Values handed over from QML arrive as script values; take their plain form.
        if (value.metaType() == QMetaType::fromType<QJSValue>())
            return serializeValue(value.value<QJSValue>().toVariant());
        // An invalid variant becomes JSON null.
        return QJsonValue::fromVariant(value);
    }
}

namespace {

// `depth` counts the arrays and objects around `json`; false (and `out` unusable) once they
// would be more than MaxNestingDepth.
bool readValue(const QJsonValue &json, int depth, QVariant &out)
{
    if (json.isArray()) {
        // Only containers are checked: in [[1]] the arrays are at depths 0 and 1, and the number
        // at depth 2 always passes.
        if (depth >= MaxNestingDepth)
            return false;
        QVariantList list;
        const QJsonArray array = json.toArray();
        list.reserve(array.size());
        for (const QJsonValue &element : array) {
            QVariant value;
            if (!readValue(element, depth + 1, value))
                return false;
            list.append(std::move(value));
        }
        out = std::move(list);
        return true;
    }
    if (json.isObject()) {
        if (depth >= MaxNestingDepth)
            return false;
        const QJsonObject object = json.toObject();
        // An object with another "@type", or none, stays a map and keeps that key. Unparsable date
        // text gives an invalid QDateTime.
        if (object.value(TypeKey).toString() == DateTimeType) {
            out = QDateTime::fromString(object.value(ValueKey).toString(), Qt::ISODateWithMs);
            return true;
        }
        QVariantMap map;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            QVariant value;
            if (!readValue(it.value(), depth + 1, value))
                return false;
            map.insert(it.key(), std::move(value));
        }
        out = std::move(map);
        return true;
    }
    out = json.toVariant();
    return true;
}

} // namespace

QVariant deserializeValue(const QJsonValue &json)
{
    QVariant value;
    if (!readValue(json, 0, value)) {
        qWarning() << "zel::deserializeValue"
                   << "Too deeply nested: more than" << MaxNestingDepth << "levels";
        return {};
    }
    return value;
}

QString colorToName(const QColor &color)
{
    return color.name(QColor::HexRgb);
}

// Also accepts names such as "red"; unknown text gives an invalid colour.
QColor colorFromName(const QString &name)
{
    return QColor(name);
}

} // namespace zel

#include "zel/serialize/jsonconversions.h"

#include <QDateTime>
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
        const QDateTime fixed = dateTime.toOffsetFromUtc(dateTime.offsetFromUtc());
        return QJsonObject{ { TypeKey, DateTimeType },
                            { ValueKey, fixed.toString(Qt::ISODateWithMs) } };
    }
    default:
        // Values handed over from QML arrive as script values; take their plain form.
        if (value.metaType() == QMetaType::fromType<QJSValue>())
            return serializeValue(value.value<QJSValue>().toVariant());
        return QJsonValue::fromVariant(value);
    }
}

QVariant deserializeValue(const QJsonValue &json)
{
    if (json.isArray()) {
        QVariantList out;
        const QJsonArray array = json.toArray();
        out.reserve(array.size());
        for (const QJsonValue &element : array)
            out.append(deserializeValue(element));
        return out;
    }
    if (json.isObject()) {
        const QJsonObject object = json.toObject();
        if (object.value(TypeKey).toString() == DateTimeType)
            return QDateTime::fromString(object.value(ValueKey).toString(), Qt::ISODateWithMs);
        QVariantMap out;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            out.insert(it.key(), deserializeValue(it.value()));
        return out;
    }
    return json.toVariant();
}

QString colorToName(const QColor &color)
{
    return color.name(QColor::HexRgb);
}

QColor colorFromName(const QString &name)
{
    return QColor(name);
}

} // namespace zel

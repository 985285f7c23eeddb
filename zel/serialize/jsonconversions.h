#pragma once

#include <QColor>
#include <QJsonValue>
#include <QString>
#include <QVariant>

namespace zel {

// Conversions of plain values that need no JsonContext state; JsonContext offers the same
// operations to QML. serializeValue/deserializeValue recurse through maps, hashes and lists
// and give date-times the tagged form {"@type": "datetime", "value": ISO 8601 with ms and
// UTC offset}. Colours are "#rrggbb" (alpha is not kept). deserializeValue follows at most
// MaxNestingDepth levels of arrays and objects; deeper data gives an invalid value and the
// warning "Too deeply nested".

QJsonValue serializeValue(const QVariant &value);
QVariant deserializeValue(const QJsonValue &json);
QString colorToName(const QColor &color);
QColor colorFromName(const QString &name);

} // namespace zel

#pragma once

#include "zel_serialize_export.h"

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

ZEL_SERIALIZE_EXPORT QJsonValue serializeValue(const QVariant &value);
ZEL_SERIALIZE_EXPORT QVariant deserializeValue(const QJsonValue &json);
ZEL_SERIALIZE_EXPORT QString colorToName(const QColor &color);
ZEL_SERIALIZE_EXPORT QColor colorFromName(const QString &name);

} // namespace zel

/*
 * Holds a named colour whose setters signal only a real change; loading goes through the same
 * setters, so views follow a load as they follow an edit.
 */
#include "app/core/project/colorentry.h"

#include "zel/serialize/jsontypemapper.h"

#include <QJsonObject>

namespace {

const zel::JsonTypeRegistration<ColorEntry> s_type(QStringLiteral("ColorEntry"));

const QString NameKey = QStringLiteral("name");
const QString ColorKey = QStringLiteral("color");

} // namespace

ColorEntry::ColorEntry(QObject *parent)
    : QObject(parent)
{
}

ColorEntry::~ColorEntry() = default;

void ColorEntry::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit nameChanged();
}

void ColorEntry::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit colorChanged();
}

QJsonValue ColorEntry::toJson(zel::JsonContext *)
{
    QJsonObject json;
    json.insert(NameKey, m_name);
    // An unset colour stays unset rather than turning black on the next load.
    json.insert(ColorKey, m_color.isValid() ? m_color.name(QColor::HexRgb) : QString());
    return json;
}

void ColorEntry::fromJson(const QJsonValue &json, zel::JsonContext *)
{
    const QJsonObject object = json.toObject();
    setName(object.value(NameKey).toString(m_name));
    // Unlike a missing name, which keeps the current one, a missing or unreadable colour makes the
    // entry's colour invalid. A half-transparent orange saved as "#ff8000" comes back opaque.
    setColor(QColor::fromString(object.value(ColorKey).toString()));
}

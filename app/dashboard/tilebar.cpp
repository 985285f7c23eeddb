/*
 * Stores the look of a bar tile. The setters return on an equal value, otherwise they hand the old
 * and new value to the history, store the new one and then emit. Loading and destruction go
 * through the same setters, so their changes take that path too.
 */
#include "app/dashboard/tilebar.h"

#include "zel/serialize/jsontypemapper.h"

namespace {

const zel::JsonTypeRegistration<TileBar> s_tileBarType(QStringLiteral("TileBar"));

} // namespace

TileBar::TileBar(QObject *parent, zel::ZelHistory *history, zel::Context *context)
    : Tile(parent, history, context)
{
}

TileBar::~TileBar()
{
    completeOnce();
    // The setters pass each value that differs from its default to the history while the fields
    // still exist. The literals must equal the member initialisers in the header, because a value
    // equal to the literal is not recorded.
    setColor(QStringLiteral("Titlebar"));
    setBorderColor(QStringLiteral("#000000"));
    setBorder(false);
}

void TileBar::setColor(const QString &color)
{
    if (m_color == color)
        return;
    recordChange<TileBar, "color">(m_color, color);
    m_color = color;
    emit colorChanged();
}

void TileBar::setBorderColor(const QString &borderColor)
{
    if (m_borderColor == borderColor)
        return;
    recordChange<TileBar, "borderColor">(m_borderColor, borderColor);
    m_borderColor = borderColor;
    emit borderColorChanged();
}

void TileBar::setBorder(bool border)
{
    if (m_border == border)
        return;
    recordChange<TileBar, "border">(m_border, border);
    m_border = border;
    emit borderChanged();
}

QJsonValue TileBar::toJson(zel::JsonContext *context)
{
    QJsonObject json = Tile::toJson(context).toObject();
    json.insert(QStringLiteral("color"), m_color);
    json.insert(QStringLiteral("borderColor"), m_borderColor);
    json.insert(QStringLiteral("border"), m_border);
    return json;
}

void TileBar::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    Tile::fromJson(json, context);
    const QJsonObject object = json.toObject();
    // The current value is the fallback, so a missing key or a wrong type changes nothing.
    setColor(object.value(QLatin1String("color")).toString(m_color));
    setBorderColor(object.value(QLatin1String("borderColor")).toString(m_borderColor));
    setBorder(object.value(QLatin1String("border")).toBool(m_border));
}

/*
 * Keeps a drop-down tile's parameter reference and its look, and passes changes of both to the
 * undo history. The parameter's value is neither read nor written here; the only signal followed
 * is the parameter's destruction, which clears the reference. On loading, the reference arrives
 * through a callback, while the colours and the radius are set directly.
 */
#include "app/dashboard/tiledropdownlist.h"

#include "zel/core/param/parameter.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QPointer>

#include <cmath>

namespace {

const zel::JsonTypeRegistration<TileDropDownList>
        s_tileDropDownListType(QStringLiteral("TileDropDownList"));

} // namespace

TileDropDownList::TileDropDownList(QObject *parent, zel::ZelHistory *history,
                                   zel::Context *context)
    : Tile(parent, history, context)
{
}

TileDropDownList::~TileDropDownList()
{
    completeOnce();
    // Hands the reference and each look value that is not at its default to the history, while the
    // fields still exist. The literals below must stay equal to the header's initialisers.
    setParameter(nullptr);
    setColor(QStringLiteral("Button"));
    setTextColor(QStringLiteral("Button Text"));
    setRadius(0);
}

void TileDropDownList::setParameter(zel::Parameter *parameter)
{
    if (m_parameter == parameter)
        return;
    recordExtRefChange(propertyIndex<TileDropDownList, "parameter">(), m_parameter, parameter);
    if (m_parameter)
        disconnect(m_parameter, &QObject::destroyed, this,
                   &TileDropDownList::parameterDestroyedHandler);
    m_parameter = parameter;
    if (m_parameter)
        connect(m_parameter, &QObject::destroyed, this,
                &TileDropDownList::parameterDestroyedHandler);
    emit parameterChanged();
}

void TileDropDownList::parameterDestroyedHandler(QObject *o)
{
    // Only the address is compared, since the Parameter part is already destroyed when this signal
    // arrives. The reference is cleared without a record, unlike in setParameter.
    if (o != m_parameter)
        return;
    m_parameter = nullptr;
    emit parameterChanged();
}

void TileDropDownList::setColor(const QString &color)
{
    if (m_color == color)
        return;
    recordChange<TileDropDownList, "color">(m_color, color);
    m_color = color;
    emit colorChanged();
}

void TileDropDownList::setTextColor(const QString &textColor)
{
    if (m_textColor == textColor)
        return;
    recordChange<TileDropDownList, "textColor">(m_textColor, textColor);
    m_textColor = textColor;
    emit textColorChanged();
}

void TileDropDownList::setRadius(double radius)
{
    if (!std::isfinite(radius) || m_radius == radius)
        return;
    recordChange<TileDropDownList, "radius">(m_radius, radius);
    m_radius = radius;
    emit radiusChanged();
}

QJsonValue TileDropDownList::toJson(zel::JsonContext *context)
{
    QJsonObject json = Tile::toJson(context).toObject();
    json.insert(QStringLiteral("parameter"),
                context ? context->objectToIdValue(m_parameter) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("color"), m_color);
    json.insert(QStringLiteral("textColor"), m_textColor);
    json.insert(QStringLiteral("radius"), m_radius);
    return json;
}

void TileDropDownList::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    Tile::fromJson(json, context);
    const QJsonObject object = json.toObject();
    if (context) {
        // The QPointer turns null if the tile is deleted before the callback runs. A resolved
        // object of another type is cast to null, which clears the reference.
        const QPointer<TileDropDownList> self(this);
        context->objectFromDynId(object.value(QLatin1String("parameter")),
                                 [self](QObject *resolved) {
                                     if (self)
                                         self->setParameter(
                                                 qobject_cast<zel::Parameter *>(resolved));
                                 });
    }
    setColor(object.value(QLatin1String("color")).toString(m_color));
    setTextColor(object.value(QLatin1String("textColor")).toString(m_textColor));
    setRadius(object.value(QLatin1String("radius")).toDouble(m_radius));
}

/*
 * Keeps the tile's parameter reference and its two label flags, and moves them to and from JSON. A
 * setter compares first, records old and new value, then stores and signals. The destructor runs
 * the same setters, so a deletion leaves records of what the tile held. On loading, the reference
 * is not read directly but arrives through a callback of the JSON context.
 */
#include "app/dashboard/tileswitch.h"

#include "zel/core/param/parameter.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QPointer>

namespace {

const zel::JsonTypeRegistration<TileSwitch> s_tileSwitchType(QStringLiteral("TileSwitch"));

} // namespace

TileSwitch::TileSwitch(QObject *parent, zel::ZelHistory *history, zel::Context *context)
    : Tile(parent, history, context)
{
}

// Setting back to the member defaults records only what differs: with showName false and
// showDescription true, just the change of showName from false to true is recorded.
TileSwitch::~TileSwitch()
{
    completeOnce();
    setParameter(nullptr);
    setShowName(true);
    setShowDescription(true);
}

void TileSwitch::setParameter(zel::Parameter *parameter)
{
    if (m_parameter == parameter)
        return;
    // Recorded while m_parameter still holds the old pointer, which is the first of the two
    // values.
    recordExtRefChange(propertyIndex<TileSwitch, "parameter">(), m_parameter, parameter);
    if (m_parameter)
        disconnect(m_parameter, &QObject::destroyed, this,
                   &TileSwitch::parameterDestroyedHandler);
    m_parameter = parameter;
    if (m_parameter)
        connect(m_parameter, &QObject::destroyed, this, &TileSwitch::parameterDestroyedHandler);
    emit parameterChanged();
}

void TileSwitch::parameterDestroyedHandler(QObject *o)
{
    // A parameter that is no longer the current one must not clear the reference.
    if (o != m_parameter)
        return;
    // Cleared directly, because setParameter() would record a change that refers to a dying
    // object.
    m_parameter = nullptr;
    emit parameterChanged();
}

void TileSwitch::setShowName(bool showName)
{
    if (m_showName == showName)
        return;
    recordChange<TileSwitch, "showName">(m_showName, showName);
    m_showName = showName;
    emit showNameChanged();
}

void TileSwitch::setShowDescription(bool showDescription)
{
    if (m_showDescription == showDescription)
        return;
    recordChange<TileSwitch, "showDescription">(m_showDescription, showDescription);
    m_showDescription = showDescription;
    emit showDescriptionChanged();
}

QJsonValue TileSwitch::toJson(zel::JsonContext *context)
{
    QJsonObject json = Tile::toJson(context).toObject();
    // Ids come from the context, so without one the reference is written as null.
    json.insert(QStringLiteral("parameter"),
                context ? context->objectToIdValue(m_parameter) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("showName"), m_showName);
    json.insert(QStringLiteral("showDescription"), m_showDescription);
    return json;
}

void TileSwitch::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    Tile::fromJson(json, context);
    const QJsonObject object = json.toObject();
    if (context) {
        // The callback may find the tile deleted; the QPointer is then null and nothing is
        // touched.
        const QPointer<TileSwitch> self(this);
        context->objectFromDynId(object.value(QLatin1String("parameter")),
                                 [self](QObject *resolved) {
                                     if (self)
                                         self->setParameter(
                                                 qobject_cast<zel::Parameter *>(resolved));
                                 });
    }
    // A missing or non-boolean entry keeps the present value.
    setShowName(object.value(QLatin1String("showName")).toBool(m_showName));
    setShowDescription(object.value(QLatin1String("showDescription")).toBool(m_showDescription));
}

/*
 * Keeps the reference to the edited parameter and the settings of the text field, all of them
 * recorded when changed. Plain settings go through one helper that compares, records and stores;
 * the parameter has its own setter because its destroyed signal must be connected and disconnected
 * as well. The destructor returns everything to the defaults by these setters, which records the
 * state for undo. Loading sets the plain values at once and leaves the parameter to a context
 * callback.
 */
#include "app/dashboard/tiletextarea.h"

#include "zel/core/param/parameter.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QPointer>

namespace {

const zel::JsonTypeRegistration<TileTextArea> s_tileTextAreaType(QStringLiteral("TileTextArea"));

// The true result means the field really changed; setters emit only then, so writing an equal
// value causes neither a record nor a signal.
template<zel::PropertyName Name, typename T>
bool recordedWrite(TileTextArea *tile, T &field, const T &value)
{
    if (field == value)
        return false;
    // The record needs the old value, which the next step overwrites.
    tile->recordChange<TileTextArea, Name>(field, value);
    field = value;
    return true;
}

} // namespace

TileTextArea::TileTextArea(QObject *parent, zel::ZelHistory *history, zel::Context *context)
    : Tile(parent, history, context)
{
}

TileTextArea::~TileTextArea()
{
    completeOnce();
    // Besides recording the reference, this disconnects the handler from the parameter. The values
    // in this and the following calls must match the member initialisers, or an untouched tile
    // would leave records.
    setParameter(nullptr);
    setBorderColor(QStringLiteral("#000000"));
    setBorder(true);
    setSingleLine(true);
    setEnabled(true);
}

void TileTextArea::setParameter(zel::Parameter *parameter)
{
    // Also prevents a second connection to the same parameter.
    if (m_parameter == parameter)
        return;
    // Uses the external reference form of recording, as the parameter is not owned by the tile.
    recordExtRefChange(propertyIndex<TileTextArea, "parameter">(), m_parameter, parameter);
    if (m_parameter)
        disconnect(m_parameter, &QObject::destroyed, this,
                   &TileTextArea::parameterDestroyedHandler);
    m_parameter = parameter;
    if (m_parameter)
        connect(m_parameter, &QObject::destroyed, this,
                &TileTextArea::parameterDestroyedHandler);
    emit parameterChanged();
}

void TileTextArea::parameterDestroyedHandler(QObject *o)
{
    // Ignores a sender that has already been replaced by another parameter.
    if (o != m_parameter)
        return;
    // No record is made here, in contrast to setParameter(): the loss is not an edit of the tile.
    m_parameter = nullptr;
    emit parameterChanged();
}

void TileTextArea::setBorderColor(const QString &borderColor)
{
    if (recordedWrite<"borderColor">(this, m_borderColor, borderColor))
        emit borderColorChanged();
}

void TileTextArea::setBorder(bool border)
{
    if (recordedWrite<"border">(this, m_border, border))
        emit borderChanged();
}

void TileTextArea::setSingleLine(bool singleLine)
{
    if (recordedWrite<"singleLine">(this, m_singleLine, singleLine))
        emit singleLineChanged();
}

void TileTextArea::setEnabled(bool enabled)
{
    if (recordedWrite<"enabled">(this, m_enabled, enabled))
        emit enabledChanged();
}

QJsonValue TileTextArea::toJson(zel::JsonContext *context)
{
    QJsonObject json = Tile::toJson(context).toObject();
    // The file holds an id of the parameter, never its value; with no context to give ids, null is
    // written.
    json.insert(QStringLiteral("parameter"),
                context ? context->objectToIdValue(m_parameter) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("borderColor"), m_borderColor);
    json.insert(QStringLiteral("border"), m_border);
    json.insert(QStringLiteral("singleLine"), m_singleLine);
    json.insert(QStringLiteral("enabled"), m_enabled);
    return json;
}

void TileTextArea::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    Tile::fromJson(json, context);
    const QJsonObject object = json.toObject();
    if (context) {
        // A plain this would dangle if the tile were deleted before the callback ran.
        const QPointer<TileTextArea> self(this);
        context->objectFromDynId(object.value(QLatin1String("parameter")),
                                 [self](QObject *resolved) {
                                     if (self)
                                         self->setParameter(
                                                 qobject_cast<zel::Parameter *>(resolved));
                                 });
    }
    // Each fallback is the present value, so entries missing from the file change nothing.
    setBorderColor(object.value(QLatin1String("borderColor")).toString(m_borderColor));
    setBorder(object.value(QLatin1String("border")).toBool(m_border));
    setSingleLine(object.value(QLatin1String("singleLine")).toBool(m_singleLine));
    setEnabled(object.value(QLatin1String("enabled")).toBool(m_enabled));
}

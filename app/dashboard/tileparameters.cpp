/*
 * Keeps the display settings of a parameter group, its list of parameter references, and their
 * reading and writing as JSON. The setters share one path: an equal value returns at once,
 * otherwise the change goes to the history, then into the field, then out as a signal; setReadOnly
 * alone leaves the history out. fromJson and the destructor use these same setters, so loading
 * notifies the views and deletion leaves undo the values to write back. The list of parameters
 * exists from construction until the end of the destructor body, and the methods between use it
 * without a null check.
 */
#include "app/dashboard/tileparameters.h"

#include "zel/core/param/parameter.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/zellist.h"

#include <QPointer>

#include <utility>

namespace {

const zel::JsonTypeRegistration<TileParameters> s_tileParametersType(
        QStringLiteral("TileParameters"));
// The single-parameter tile of old files is read as a group of one.
const zel::JsonTypeRegistration<TileParameters> s_tileParamAlias(
        QStringLiteral("TileParam"), &TileParameters::staticMetaObject, true);

// Files of version 7 and older knew no coloured labels.
constexpr int ColorLabelsVersion = 8;

} // namespace

TileParameters::TileParameters(QObject *parent, zel::ZelHistory *history, zel::Context *context)
    : Tile(parent, history, context)
    , m_parameters(new zel::ZelList(this, history))
{
}

TileParameters::~TileParameters()
{
    completeOnce();
    // These values repeat the member initialisers in the header, which a tile re-created by undo
    // starts with, so a default changed there must change here too. A setting already at its
    // default records nothing; a font size of 18 is recorded as 18 to 14, and undo writes 18 back.
    setFontSize(14);
    setBackgroundColor(QStringLiteral("Transparent"));
    setTextColor(QStringLiteral("Regular Text"));
    setTitlebarColor(QStringLiteral("Titlebar"));
    setTitleTextColor(QStringLiteral("Titlebar Text"));
    setShowDescription(false);
    setShowLabel(true);
    setColorLabels(true);
    setGridAlignRows(false);
    // readOnly has a plain setter; the tile undo re-creates starts with false, so the value it
    // had is recorded here (and left as it is) for undo to write back.
    if (m_readOnly)
        recordChange<TileParameters, "readOnly">(m_readOnly, false);
    // The member is null before the list's destructor runs, so code reached from there gets null
    // from parameters() and not a half-destroyed list.
    delete std::exchange(m_parameters, nullptr);
}

void TileParameters::setFontSize(int fontSize)
{
    if (m_fontSize == fontSize)
        return;
    // Must come before the assignment, while the field still holds the old value.
    recordChange<TileParameters, "fontSize">(m_fontSize, fontSize);
    m_fontSize = fontSize;
    emit fontSizeChanged();
}

void TileParameters::setBackgroundColor(const QString &color)
{
    // Colours are kept as plain names and compared with case: "transparent" counts as a change
    // from "Transparent".
    if (m_backgroundColor == color)
        return;
    recordChange<TileParameters, "backgroundColor">(m_backgroundColor, color);
    m_backgroundColor = color;
    emit backgroundColorChanged();
}

void TileParameters::setTextColor(const QString &color)
{
    if (m_textColor == color)
        return;
    recordChange<TileParameters, "textColor">(m_textColor, color);
    m_textColor = color;
    emit textColorChanged();
}

void TileParameters::setTitlebarColor(const QString &color)
{
    if (m_titlebarColor == color)
        return;
    recordChange<TileParameters, "titlebarColor">(m_titlebarColor, color);
    m_titlebarColor = color;
    emit titlebarColorChanged();
}

void TileParameters::setTitleTextColor(const QString &color)
{
    if (m_titleTextColor == color)
        return;
    recordChange<TileParameters, "titleTextColor">(m_titleTextColor, color);
    m_titleTextColor = color;
    emit titleTextColorChanged();
}

void TileParameters::setShowDescription(bool show)
{
    if (m_showDescription == show)
        return;
    recordChange<TileParameters, "showDescription">(m_showDescription, show);
    m_showDescription = show;
    emit showDescriptionChanged();
}

void TileParameters::setShowLabel(bool show)
{
    if (m_showLabel == show)
        return;
    recordChange<TileParameters, "showLabel">(m_showLabel, show);
    m_showLabel = show;
    emit showLabelChanged();
}

void TileParameters::setColorLabels(bool colorLabels)
{
    if (m_colorLabels == colorLabels)
        return;
    recordChange<TileParameters, "colorLabels">(m_colorLabels, colorLabels);
    m_colorLabels = colorLabels;
    emit colorLabelsChanged();
}

void TileParameters::setGridAlignRows(bool align)
{
    if (m_gridAlignRows == align)
        return;
    recordChange<TileParameters, "gridAlignRows">(m_gridAlignRows, align);
    m_gridAlignRows = align;
    emit gridAlignRowsChanged();
}

void TileParameters::setReadOnly(bool readOnly)
{
    if (m_readOnly == readOnly)
        return;
    m_readOnly = readOnly;
    emit readOnlyChanged();
}

void TileParameters::add(zel::Parameter *param)
{
    // A parameter already in the group keeps its place, and a new one goes to the end. This check
    // covers add only; fromJson fills the list directly.
    if (!param || m_parameters->contains(param))
        return;
    m_parameters->append(param);
}

bool TileParameters::contains(zel::Parameter *param) const
{
    return param && m_parameters->contains(param);
}

void TileParameters::remove(zel::Parameter *param)
{
    // Null is ignored here as in add, so a caller may pass an unset reference.
    if (param)
        m_parameters->removeOne(param);
}

QJsonValue TileParameters::toJson(zel::JsonContext *context)
{
    // The base's keys come first; inserting a key that the base also wrote would replace the
    // base's value.
    QJsonObject json = Tile::toJson(context).toObject();
    json.insert(QStringLiteral("fontSize"), m_fontSize);
    json.insert(QStringLiteral("backgroundColor"), m_backgroundColor);
    json.insert(QStringLiteral("titlebarColor"), m_titlebarColor);
    json.insert(QStringLiteral("titleTextColor"), m_titleTextColor);
    json.insert(QStringLiteral("parameters"), m_parameters->toJson(context));
    json.insert(QStringLiteral("showDescription"), m_showDescription);
    json.insert(QStringLiteral("showLabel"), m_showLabel);
    json.insert(QStringLiteral("textColor"), m_textColor);
    json.insert(QStringLiteral("colorLabels"), m_colorLabels);
    json.insert(QStringLiteral("gridAlignRows"), m_gridAlignRows);
    json.insert(QStringLiteral("readOnly"), m_readOnly);
    return json;
}

void TileParameters::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    Tile::fromJson(json, context);
    const QJsonObject object = json.toObject();
    setFontSize(wholeNumber(object.value(QLatin1String("fontSize")), m_fontSize));
    // The present value is the fallback for the text and bool keys, so a missing key or one of
    // another type changes nothing: a number under "backgroundColor" leaves "Transparent" as it
    // is, and the setter returns early.
    setBackgroundColor(object.value(QLatin1String("backgroundColor")).toString(m_backgroundColor));
    setTitleTextColor(object.value(QLatin1String("titleTextColor")).toString(m_titleTextColor));
    setTitlebarColor(object.value(QLatin1String("titlebarColor")).toString(m_titlebarColor));
    setTextColor(object.value(QLatin1String("textColor")).toString(m_textColor));
    setShowDescription(object.value(QLatin1String("showDescription")).toBool(m_showDescription));
    setShowLabel(object.value(QLatin1String("showLabel")).toBool(m_showLabel));
    // The condition groups as (context && version < 8). A version 7 file without the key gives
    // false; version 8, or no context, keeps the present value, which is true on a new tile. A
    // bool stored under the key wins in each case.
    const bool colorLabelsFallback
            = context && context->jsonVersion() < ColorLabelsVersion ? false : m_colorLabels;
    setColorLabels(object.value(QLatin1String("colorLabels")).toBool(colorLabelsFallback));
    setGridAlignRows(object.value(QLatin1String("gridAlignRows")).toBool(m_gridAlignRows));
    setReadOnly(object.value(QLatin1String("readOnly")).toBool(m_readOnly));
    const QJsonValue parameters = object.value(QLatin1String("parameters"));
    // Without a context, or when the key holds no array, the list stays as it was.
    if (parameters.isArray() && context)
        m_parameters->fromJson(parameters, context);
    // The key alone decides, not the type name: a missing key reads as undefined and the step is
    // skipped. It runs after the list has been read, so that the list's contents do not replace
    // the parameter added here.
    const QJsonValue param = object.value(QLatin1String("param"));
    if (!param.isUndefined())
        readLegacyParameter(param, context);
}

void TileParameters::readLegacyParameter(const QJsonValue &param, zel::JsonContext *context)
{
    if (!context)
        return;
    // The callback holds a guarded pointer and not `this`: should it run after the tile is
    // deleted, `self` is null and nothing is touched.
    const QPointer<TileParameters> self(this);
    context->objectFromId(
            wholeNumber(param, 0),
            [self](QObject *object) {
                // The cast gives null for a null object as well as for one of another type; the
                // group and its title bar then stay unchanged.
                auto *parameter = qobject_cast<zel::Parameter *>(object);
                if (!self || !parameter)
                    return;
                self->add(parameter);
                self->setTitlebarVisible(false);
            },
            false);
}

/*
 * Holds a push button's look, its own program and its link to a shared parameter, and passes
 * changes to the undo history. A check goes outward through setChecked, which writes the option
 * value into the parameter; the parameter's valueChanged comes back through optionValueHandler,
 * which updates only the flag. Edits inside the program do not pass through the setters, so they
 * are recorded as two JSON snapshots, one from before and one from after. The destructor hands
 * over what is needed to restore the button before its fields are gone.
 */
#include "app/dashboard/tilebutton.h"

#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/timebase.h"

#include <QDebug>
#include <QPointer>

namespace {

const zel::JsonTypeRegistration<TileButton> s_tileButtonType(QStringLiteral("TileButton"));

// An option value that stands for nothing: never written to the plant.
bool isEmptyValue(const QVariant &value)
{
    // Two kinds of empty occur: a default QVariant, and a valid one holding nullptr, which is what
    // QJsonValue::toVariant() makes of a JSON null.
    return !value.isValid() || value.metaType().id() == QMetaType::Nullptr;
}

// Returns true only when the field changed, so that the setter emits just then. The history is
// told first, while the field still holds the old value.
template<zel::PropertyName Name, typename T>
bool recordedWrite(TileButton *button, T &field, const T &value)
{
    if (field == value)
        return false;
    button->recordChange<TileButton, Name>(field, value);
    field = value;
    return true;
}

// The action program's JSON before and after edits made in it; undo and redo fill the program
// from it.
class ActionEdits : public zel::ZelObjectChange<QJsonValue>
{
public:
    ActionEdits() = default;
    ActionEdits(int objectId, int propIndex, const QJsonValue &before, const QJsonValue &after)
        : ZelObjectChange<QJsonValue>(objectId, propIndex, before, after, false)
    {
    }

    void apply(zel::ZelHistory *history) override { fill(history, newValue); }
    void revert(zel::ZelHistory *history) override { fill(history, oldValue); }
    QMetaType metaType() const override { return QMetaType::fromType<ActionEdits>(); }

private:
    void fill(zel::ZelHistory *history, const QJsonValue &json) const
    {
        // The action property is CONSTANT, so undo cannot put another pointer there. The getter
        // yields the program that the button already has, and the JSON is loaded into that object.
        QObject *object = nullptr;
        const QMetaProperty p = prop(history, &object);
        if (!p.isValid() || !history->factoryRegistry())
            return;
        zel::JsonContext context(history->factoryRegistry(), nullptr, nullptr, false);
        context.fromJson(p.read(object).value<QObject *>(), json);
    }
};

const zel::ZelRecordRegistration<ActionEdits> s_actionEdits;

} // namespace

TileButton::TileButton(QObject *parent, zel::ZelHistory *history,
                       zel::ProcessManager *processManager)
    : Tile(parent, history, processManager ? processManager->context() : nullptr)
{
    // The base class is initialised before this line, so the null test in the initialiser is what
    // lets a null manager get as far as the assertion.
    Q_ASSERT_X(processManager, "TileButton::TileButton", "processManager");
    m_action = new zel::Program(this, processManager);
    m_action->setConcurrent(true);
    m_action->setIdleOnStop(false);
}

TileButton::~TileButton()
{
    completeOnce();
    // The option value stays as it is (a re-created button must not write it anywhere); its
    // value is recorded here, so that undo of the deletion gives it back.
    if (!isEmptyValue(m_optionValue))
        recordChange(propertyIndex<TileButton, "optionValue">(), m_optionValue, QVariant());
    // Each setter hands over only a value that differs from its default: a text size of 18 goes to
    // the history as 18 to 14, a size of 14 not at all. The literals must therefore equal the
    // member initialisers in the header.
    setIcon(QStringLiteral("help"));
    setColor(QStringLiteral("Button"));
    setIconColor(QStringLiteral("Button Icon"));
    setTextColor(QStringLiteral("Button Text"));
    setCheckedColor(QStringLiteral("Highlight"));
    setTextSize(14);
    setIconSize(40);
    setRadius(0);
    setLeftToRight(false);
    setEnabled(true);
    // Writes nothing, although the option is still set: setChecked assigns the parameter only for
    // a check.
    setChecked(false);
    setCheckable(false);
    setOption(nullptr);
    recordJsonTombstone(propertyIndex<TileButton, "action">(), m_action);
}

QJsonValue TileButton::actionSnapshot() const
{
    // Without a history or a type registry the result is a JSON null, which recordActionEdits
    // takes as no snapshot.
    zel::ZelHistory *history = objectHistory();
    if (!history || !history->factoryRegistry())
        return {};
    zel::JsonContext context(history->factoryRegistry(), nullptr, nullptr, false);
    return context.toJson(m_action);
}

void TileButton::recordActionEdits(const QJsonValue &before)
{
    if (!recordingHistory() || !before.isObject())
        return;
    // Taken the same way as the first snapshot, so the two compare equal when nothing was edited,
    // and no record is made.
    const QJsonValue after = actionSnapshot();
    if (after == before)
        return;
    objectHistory()->record(
            new ActionEdits(objectId(), propertyIndex<TileButton, "action">(), before, after));
}

void TileButton::setIcon(const QString &icon)
{
    if (recordedWrite<"icon">(this, m_icon, icon))
        emit iconChanged();
}

void TileButton::setColor(const QString &color)
{
    if (recordedWrite<"color">(this, m_color, color))
        emit colorChanged();
}

void TileButton::setTextColor(const QString &textColor)
{
    if (recordedWrite<"textColor">(this, m_textColor, textColor))
        emit textColorChanged();
}

void TileButton::setIconColor(const QString &iconColor)
{
    if (recordedWrite<"iconColor">(this, m_iconColor, iconColor))
        emit iconColorChanged();
}

void TileButton::setCheckedColor(const QString &checkedColor)
{
    if (recordedWrite<"checkedColor">(this, m_checkedColor, checkedColor))
        emit checkedColorChanged();
}

void TileButton::setTextSize(int textSize)
{
    if (recordedWrite<"textSize">(this, m_textSize, textSize))
        emit textSizeChanged();
}

void TileButton::setIconSize(int iconSize)
{
    if (recordedWrite<"iconSize">(this, m_iconSize, iconSize))
        emit iconSizeChanged();
}

void TileButton::setRadius(int radius)
{
    if (recordedWrite<"radius">(this, m_radius, radius))
        emit radiusChanged();
}

void TileButton::setLeftToRight(bool leftToRight)
{
    if (recordedWrite<"leftToRight">(this, m_leftToRight, leftToRight))
        emit leftToRightChanged();
}

void TileButton::setEnabled(bool enabled)
{
    if (recordedWrite<"enabled">(this, m_enabled, enabled))
        emit enabledChanged();
}

void TileButton::setCheckable(bool checkable)
{
    if (recordedWrite<"checkable">(this, m_checkable, checkable))
        emit checkableChanged();
}

// The order matters: the write comes first and may emit valueChanged before it returns. In that
// case optionValueHandler has already set m_checked and emitted checkedChanged.
void TileButton::setChecked(bool checked)
{
    if (m_checked == checked)
        return;
    // Undo and redo replay the state the button had; only an operator's check moves the plant.
    if (checked && m_option && !historyIsScrolling() && !isEmptyValue(m_optionValue))
        m_option->assignValue(m_optionValue, zel::Parameter::WfDefault, zel::now());
    // The old value is given as !checked, not read from m_checked, which the write may have
    // flipped by now. A check is thus recorded as false to true in either case.
    recordChange<TileButton, "checked">(!checked, checked);
    // The write updates the value at once, and the button may have followed it already.
    if (m_checked == checked)
        return;
    // Reached when nothing was written, or when the write did not bring the flag along at once;
    // the button then takes the requested state by itself.
    m_checked = checked;
    emit checkedChanged();
}

void TileButton::setOption(zel::Parameter *option)
{
    // Also keeps the connections single: connecting the same parameter a second time would run
    // optionValueHandler twice for each change.
    if (m_option == option)
        return;
    recordExtRefChange(propertyIndex<TileButton, "option">(), m_option, option);
    if (m_option) {
        disconnect(m_option, &QObject::destroyed, this, &TileButton::optionDestroyedHandler);
        disconnect(m_option, &zel::Parameter::valueChanged, this,
                   &TileButton::optionValueHandler);
    }
    m_option = option;
    if (m_option) {
        connect(m_option, &QObject::destroyed, this, &TileButton::optionDestroyedHandler);
        connect(m_option, &zel::Parameter::valueChanged, this, &TileButton::optionValueHandler);
    }
    emit optionChanged();
}

void TileButton::setOptionValue(const QVariant &optionValue)
{
    // QVariant compares numbers by value, so setting 3.0 over an integer 3 is no change and the
    // stored type stays integer.
    if (m_optionValue == optionValue)
        return;
    recordChange(propertyIndex<TileButton, "optionValue">(), m_optionValue, optionValue);
    m_optionValue = optionValue;
    emit optionValueChanged();
}

void TileButton::optionValueHandler()
{
    if (!m_option)
        return;
    // Example: two buttons share the parameter, with option values 1 and 2. Checking the second
    // writes 2; the first compares 2 with its 1 and clears its flag without writing. A number
    // never equals a text here: 2 matches 2.0 but not "2".
    const QVariant value = m_option->value();
    qDebug() << "TileButton::optionValueHandler" << static_cast<const zel::ZelObject *>(this)
             << value << m_optionValue;
    // Following the parameter is neither an edit nor a write: a value read from the device
    // must not go back to it, and undo must not replay it.
    const bool checked = value == m_optionValue;
    if (m_checked == checked)
        return;
    m_checked = checked;
    emit checkedChanged();
}

void TileButton::optionDestroyedHandler(QObject *o)
{
    // The signal comes from the QObject destructor, when the Parameter part no longer exists, so
    // only the address may be compared. Nothing is disconnected, as Qt drops the connections of a
    // deleted object itself, and nothing is recorded.
    if (o != m_option)
        return;
    m_option = nullptr;
    emit optionChanged();
}

QJsonValue TileButton::toJson(zel::JsonContext *context)
{
    QJsonObject json = Tile::toJson(context).toObject();
    json.insert(QStringLiteral("icon"), m_icon);
    json.insert(QStringLiteral("color"), m_color);
    json.insert(QStringLiteral("textColor"), m_textColor);
    json.insert(QStringLiteral("iconColor"), m_iconColor);
    json.insert(QStringLiteral("iconSize"), m_iconSize);
    json.insert(QStringLiteral("textSize"), m_textSize);
    json.insert(QStringLiteral("radius"), m_radius);
    json.insert(QStringLiteral("leftToRight"), m_leftToRight);
    // Without a context the key is left out, and fromJson leaves the program alone when it is
    // missing.
    if (context)
        json.insert(QStringLiteral("action"), context->toJson(m_action));
    json.insert(QStringLiteral("enabled"), m_enabled);
    json.insert(QStringLiteral("checked"), m_checked);
    json.insert(QStringLiteral("checkedColor"), m_checkedColor);
    json.insert(QStringLiteral("checkable"), m_checkable);
    json.insert(QStringLiteral("option"),
                context ? context->objectToIdValue(m_option) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("optionValue"), QJsonValue::fromVariant(m_optionValue));
    return json;
}

void TileButton::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    Tile::fromJson(json, context);
    const QJsonObject object = json.toObject();
    // These readers take the property's current value as fallback. Without an "icon" key a new
    // button calls setIcon("help"), which returns at once and records nothing.
    const auto text = [&object](const char *key, const QString &fallback) {
        return object.value(QLatin1String(key)).toString(fallback);
    };
    const auto number = [&object](const char *key, int fallback) {
        return wholeNumber(object.value(QLatin1String(key)), fallback);
    };
    const auto flag = [&object](const char *key, bool fallback) {
        return object.value(QLatin1String(key)).toBool(fallback);
    };
    setColor(text("color", m_color));
    setTextColor(text("textColor", m_textColor));
    setIconColor(text("iconColor", m_iconColor));
    setIcon(text("icon", m_icon));
    setTextSize(number("textSize", m_textSize));
    setIconSize(number("iconSize", m_iconSize));
    setRadius(number("radius", m_radius));
    setLeftToRight(flag("leftToRight", m_leftToRight));
    // The program reads any other value as empty: refused, so that a damaged entry does not
    // wipe the button's statements.
    const QJsonValue action = object.value(QLatin1String("action"));
    if (context && action.isObject())
        context->fromJson(m_action, action);
    else if (!action.isUndefined())
        qWarning() << "TileButton::fromJson" << "\"action\" is no object, left as it was:"
                   << action;
    setEnabled(flag("enabled", m_enabled));
    // Before the option is resolved, so that a stored state writes nothing on a new button.
    setChecked(flag("checked", m_checked));
    setCheckedColor(text("checkedColor", m_checkedColor));
    setCheckable(flag("checkable", m_checkable));
    if (context) {
        // The callback may outlive the button, so it holds a QPointer, which becomes null on
        // deletion. An object that is no Parameter is cast to null and clears the option.
        const QPointer<TileButton> self(this);
        context->objectFromDynId(object.value(QLatin1String("option")), [self](QObject *resolved) {
            if (self)
                self->setOption(qobject_cast<zel::Parameter *>(resolved));
        });
    }
    // A stored null is the empty value that was written for it.
    const QJsonValue optionValue = object.value(QLatin1String("optionValue"));
    // Unlike the other keys, a missing one clears the value instead of keeping the current one.
    setOptionValue(optionValue.isNull() || optionValue.isUndefined() ? QVariant()
                                                                     : optionValue.toVariant());
}

#pragma once

#include "zel_core_export.h"

#include "zel/core/param/datatype.h"
#include "zel/core/param/paramcomponent.h"
#include "zel/math/numberformatter.h"
#include "zel/serialize/jsonserializable.h"

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <utility>

namespace zel {

class JsonObjectView;
class Parameter;
class Units;

// The display data of a parameter (component CID_Gui): its unit and the display unit the unit
// system picks for it, decimals and notation, data type, description, colour, the flags that
// views, the property editor and history logging obey, and limits for typed-in values. It turns
// the parameter's value into display text (valueToDisplay) and typed text back into a value
// (displayToValue), converting between the unit and the display unit.
//
// The display text follows the parameter's `poll` only while something listens to
// `displayChanged`; without listeners it is formatted on each read of `display`. Switching
// between the two is batched into one queued update per event-loop turn.
//
// `stale` says that the value no longer comes from the instrument: its device is not connected
// (or switched off), or no read has brought a value for longer than the device's poller allows
// (an interval plus its request timeout). It is worked out on every read; while something
// listens to `staleChanged`, a change of the device's readiness is told at once, and the age
// is looked at again by one coarse timer shared by all listened-to parameters, so nothing runs
// per value or per frame.
//
// Made on demand by the CID_Gui component factory as a child of its parameter, which must have
// a Context; survives Parameter::reset() by returning to its defaults. GUI thread only.
class ZEL_CORE_EXPORT ParamGuiData : public QObject, public JsonSerializable, public ParamComponent
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable zel::ParamComponent)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")

    // clang-format off
    Q_PROPERTY(bool log READ log WRITE setLog NOTIFY logChanged FINAL)
    Q_PROPERTY(zel::Parameter *parameter READ parameter CONSTANT FINAL)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged FINAL)
    Q_PROPERTY(QString description READ description WRITE setDescription
               NOTIFY descriptionChanged FINAL)
    Q_PROPERTY(bool locked READ locked WRITE setLocked NOTIFY lockedChanged FINAL)
    Q_PROPERTY(bool readOnly READ readOnly WRITE setReadOnly NOTIFY readOnlyChanged FINAL)
    Q_PROPERTY(int displayDecimals READ displayDecimals WRITE setDisplayDecimals
               NOTIFY displayDecimalsChanged FINAL)
    Q_PROPERTY(zel::NumberFormatter::Notation notation READ notation WRITE setNotation
               NOTIFY notationChanged FINAL)
    Q_PROPERTY(QString unit READ unit WRITE setUnit NOTIFY unitChanged FINAL)
    Q_PROPERTY(QString display READ display WRITE setDisplay NOTIFY displayChanged FINAL)
    Q_PROPERTY(bool readOnlyInAutoMode READ readOnlyInAutoMode WRITE setReadOnlyInAutoMode
               NOTIFY readOnlyInAutoModeChanged FINAL)
    Q_PROPERTY(QString displayUnit READ displayUnit NOTIFY displayUnitChanged FINAL)
    Q_PROPERTY(zel::DataType::Type type READ type WRITE setType NOTIFY typeChanged FINAL)
    Q_PROPERTY(double clampInputMin READ clampInputMin WRITE setClampInputMin
               NOTIFY clampInputMinChanged FINAL)
    Q_PROPERTY(double clampInputMax READ clampInputMax WRITE setClampInputMax
               NOTIFY clampInputMaxChanged FINAL)
    Q_PROPERTY(bool clampInput READ clampInput WRITE setClampInput NOTIFY clampInputChanged FINAL)
    Q_PROPERTY(bool clampToZero READ clampToZero WRITE setClampToZero
               NOTIFY clampToZeroChanged FINAL)
    Q_PROPERTY(bool stale READ stale NOTIFY staleChanged FINAL)
    Q_PROPERTY(QString staleReason READ staleReason NOTIFY staleChanged FINAL)
    // clang-format on

public:
    explicit ParamGuiData(QObject *parent);
    ~ParamGuiData() override;

    Parameter *parameter() const { return m_parameter; }

    bool log() const { return m_log; }
    void setLog(bool log);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    bool visible() const { return m_visible; }
    void setVisible(bool visible);
    QString description() const { return m_description; }
    void setDescription(const QString &description);
    bool locked() const { return m_locked; }
    void setLocked(bool locked);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    bool readOnlyInAutoMode() const { return m_readOnlyInAutoMode; }
    void setReadOnlyInAutoMode(bool readOnlyInAutoMode);
    int displayDecimals() const { return m_displayDecimals; }
    void setDisplayDecimals(int displayDecimals);
    NumberFormatter::Notation notation() const { return m_notation; }
    void setNotation(NumberFormatter::Notation notation);
    QString unit() const { return m_unit; }
    void setUnit(const QString &unit);
    DataType::Type type() const { return m_type; }
    void setType(DataType::Type type);
    double clampInputMin() const { return m_clampInputMin; }
    void setClampInputMin(double clampInputMin);
    double clampInputMax() const { return m_clampInputMax; }
    void setClampInputMax(double clampInputMax);
    bool clampInput() const { return m_clampInput; }
    void setClampInput(bool clampInput);
    bool clampToZero() const { return m_clampToZero; }
    void setClampToZero(bool clampToZero);

    // The display text of the parameter's `poll`; formatted afresh on every read while nobody
    // listens to displayChanged.
    QString display();
    // Writes the parameter: the value of the typed text, WfDefault, now. Text that gives no
    // value (see readInput) writes nothing and is logged as a warning.
    void setDisplay(const QString &text);
    // As setDisplay, for a field that shows the refusal beside itself: the reason nothing was
    // written, empty when the value was written.
    Q_INVOKABLE QString writeDisplay(const QString &text);
    // The display unit the unit system chooses for `unit`.
    QString displayUnit() const;
    // {factor, offset}: display value = factor * value + offset.
    std::pair<double, double> displayConversion() const;
    // The parameter's value in the display unit (numbers with a unit only).
    QVariant displayValue() const;
    QString formatCurrentValue() const;
    // The current value's text, a blank and the display unit (the blank also without a unit).
    QString displayWithUnit() const;

    // What typed text gives: the value to write, or (refusal not empty) why nothing is.
    struct Input
    {
        QVariant value;
        QString refusal;
    };

    QString valueToDisplay(const QVariant &value) const;
    // A number is read as NumberReader reads it, in the display unit; other text is evaluated
    // as an expression. Refused: empty text, a comma sequence (never evaluated), an expression
    // that gives no finite number where a number is needed, no value at all, or a text that is
    // none of an enumeration's entries.
    Input readInput(const QString &text) const;
    // The value of readInput; invalid when the text is refused.
    QVariant displayToValue(const QString &text) const;
    // A typed number: from the display unit to `unit` (rounded to 15 significant digits, so
    // that exact factors stay exact), then the input limits.
    double convertInput(double x) const;
    // Why `value` (in the unit) is none that typing could give under the input limits, empty
    // when it is one or no limits apply: for values that reach the parameter without being
    // typed.
    QString inputLimitRefusal(const QVariant &value) const;

    // Number of connections to displayChanged (QML bindings included).
    int displayListeners() const { return m_displayListeners; }

    bool stale() const;
    // Why the value is stale, with the time of the last value read; empty while it is not.
    QString staleReason() const;
    // Emits staleChanged when `stale` differs from what listeners were last told.
    Q_INVOKABLE void checkStale();
    // The seconds that may pass after a value read from `parameter`'s device before the value
    // is stale; 0 when its age says nothing (no poller reads it).
    static double staleAge(const Parameter *parameter);
    // How often the listened-to parameters are looked at, in milliseconds.
    static constexpr int StaleCheckInterval = 1000;

    Q_INVOKABLE void allocateColor();

    // Gives `target` the first non-empty display text of `unitParameter` as its unit, unless
    // it has a unit of its own by then. Follows the unit parameter while both live.
    static void linkUnitParameter(ParamGuiData *target, Parameter *unitParameter);

    // ParamComponent
    void reset() override;

    // JsonSerializable
    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;
    // fromJson read straight from checked text (the class's registered reader).
    void readJson(const JsonObjectView &data);

signals:
    void colorChanged();
    void descriptionChanged();
    void displayChanged();
    void displayDecimalsChanged();
    void displayUnitChanged();
    void lockedChanged();
    void logChanged();
    void notationChanged();
    void readOnlyChanged();
    void readOnlyInAutoModeChanged();
    void typeChanged();
    void unitChanged();
    void visibleChanged();
    void clampInputMinChanged();
    void clampInputMaxChanged();
    void clampInputChanged();
    void clampToZeroChanged();
    void staleChanged();

protected:
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private slots:
    void updateDisplay();
    void invalidateDisplayConfiguration();
    void updatePollConnection();

private:
    // What fromJson reads, from a QJsonObject or a JsonObjectView.
    template<typename Object> void readFields(const Object &object);
    void schedulePollConnectionUpdate();
    void watchStale(bool watch);
    Units *units() const;
    QVariant parse(const QString &text) const;
    // A number typed or computed, before conversion; refused when there is none.
    Input readNumber(const QString &text) const;
    // The finite number an evaluated `text` gave, or why there is none.
    static Input numberFrom(const QString &text, const QVariant &result);
    // Writes the value of `text`; a refusal is logged at `refusalLevel` and returned.
    QString write(const QString &text, QtMsgType refusalLevel);
    // The display text computed from the parameter's `poll` into the cache, without signals.
    void refreshDisplayCache();

    Parameter *const m_parameter;
    QString m_unit;
    QString m_description;
    QColor m_color;
    DataType::Type m_type = DataType::Generic;
    int m_displayDecimals = 2;
    NumberFormatter::Notation m_notation = NumberFormatter::Fixed;
    double m_clampInputMin = 0.0;
    double m_clampInputMax = 100.0;
    bool m_clampInput = false;
    bool m_clampToZero = false;
    bool m_log = false;
    bool m_visible = true;
    bool m_locked = false;
    bool m_readOnly = false;
    bool m_readOnlyInAutoMode = false;
    QString m_displayCache;
    bool m_pollConnectionUpdateQueued = false;
    QMetaObject::Connection m_pollConnection;
    int m_displayListeners = 0;
    int m_staleListeners = 0;
    bool m_staleWatched = false;
    bool m_stale = false;
    QMetaObject::Connection m_readyConnection;
    QMetaObject::Connection m_requirementConnection;
};

} // namespace zel

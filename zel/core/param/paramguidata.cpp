/*
 * Turns a parameter's value into field text and typed text back into a value. Outgoing text runs
 * from the parameter's poll through valueToDisplay into m_displayCache, and updateDisplay signals
 * when it differs. Typed text runs through readInput, which branches on the data type, then for
 * numbers through convertInput; write hands the result to the parameter or returns a reason for
 * the refusal. The listener counts kept by connectNotify and disconnectNotify decide whether the
 * cache follows poll or is filled on reading. Settings travel as JSON on two parallel paths that
 * must agree on their keys.
 */
#include "zel/core/param/paramguidata.h"

#include "zel/core/param/context.h"
#include "zel/core/param/enumcomponent.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/paramguidata_p.h"
#include "zel/core/units/units.h"
#include "zel/math/math_utils.h"
#include "zel/math/numberreader.h"
#include "zel/net/plantaccess.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsonreader.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/jsonwriter.h"
#include "zel/serialize/timebase.h"
#include "zel/time/timesubr.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator64>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace zel {

// Tells write() that an evaluation was cut off and its result must not be used. One flag per
// thread, so an evaluation running on another thread cannot make write() refuse the text it is
// reading.
thread_local bool detail::t_inputInterrupted = false;

namespace {

const JsonTypeRegistration<ParamGuiData> s_type(QStringLiteral("zel::ParamGuiData"));

// The parameter becomes the QObject parent, which both ties the lifetime of the component to it
// and gives the constructor its m_parameter.
struct GuiDataFactory final : Parameter::ComponentFactory
{
    QObject *create(Parameter *parameter, Parameter::ComponentId type) override
    {
        Q_UNUSED(type)
        return new ParamGuiData(parameter);
    }
};

GuiDataFactory s_guiDataFactory;
// The bool exists so that the registration runs during static initialization. The factory must
// stay defined above it: within one source file, objects are initialized in order of definition.
const bool s_guiDataFactoryRegistered =
        Parameter::registerComponentFactory(Parameter::CID_Gui, &s_guiDataFactory);

// Looked up once and kept, because connectNotify and disconnectNotify compare against it on each
// connection made or dropped.
const QMetaMethod &displayChangedSignal()
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&ParamGuiData::displayChanged);
    return signal;
}

const QMetaMethod &staleChangedSignal()
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&ParamGuiData::staleChanged);
    return signal;
}

// Null without a parameter and also when the parameter has no enumeration, so callers need a
// single test.
EnumComponent *enumOf(const Parameter *parameter)
{
    return parameter ? qobject_cast<EnumComponent *>(parameter->getComponent(Parameter::CID_Enum))
                     : nullptr;
}

// x rounded to `digits` significant decimal digits.
double roundToSignificantDigits(double x, int digits)
{
    // Zero and non-finite values have no significant digits to round and go back unchanged.
    if (!std::isfinite(x) || x == 0.0)
        return x;
    // With 15 digits the longest text is a sign, 15 digits, a point and an exponent such as e-308,
    // 22 characters, so 32 are enough. No terminating zero is written; the end pointer marks the
    // length.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general,
                                   digits).ptr;
    // Starts as x because from_chars leaves its target alone when it fails. Example:
    // 89.99999999999999 has 16 digits, is written with 15 as "90" and read back as exactly 90.
    double rounded = x;
    std::from_chars(buffer, end, rounded);
    return rounded;
}

} // namespace

ParamGuiData::ParamGuiData(QObject *parent)
    : QObject(parent)
    , m_parameter(qobject_cast<Parameter *>(parent))
{
    // The assertion is gone in release builds, which is why the methods below still test
    // m_parameter for null.
    Q_ASSERT_X(m_parameter && m_parameter->context(), "zel/core/paramguidata",
               "parent is a Parameter with a Context");
    // A new unit mapping can change the display unit, the factor and the number format at once, so
    // text and unit are both worked out again.
    if (Units *u = units())
        connect(u, &Units::mapInvalidated, this, &ParamGuiData::invalidateDisplayConfiguration);
}

// The end of the watch that disconnectNotify queues is dropped if this object dies first, so the
// watch is ended here whatever the listener count says.
ParamGuiData::~ParamGuiData()
{
    watchStale(false);
}

Units *ParamGuiData::units() const
{
    return m_parameter && m_parameter->context() ? m_parameter->context()->units() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Properties

void ParamGuiData::setLog(bool log)
{
    // The setters share this pattern: an equal value returns without a signal, so loading
    // unchanged settings does not stir the views, and a binding that writes back what it read
    // comes to rest.
    if (m_log == log)
        return;
    m_log = log;
    emit logChanged();
}

void ParamGuiData::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit colorChanged();
}

void ParamGuiData::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    emit visibleChanged();
}

void ParamGuiData::setDescription(const QString &description)
{
    if (m_description == description)
        return;
    m_description = description;
    emit descriptionChanged();
}

void ParamGuiData::setLocked(bool locked)
{
    if (m_locked == locked)
        return;
    m_locked = locked;
    emit lockedChanged();
}

void ParamGuiData::setReadOnly(bool readOnly)
{
    if (m_readOnly == readOnly)
        return;
    m_readOnly = readOnly;
    emit readOnlyChanged();
}

void ParamGuiData::setReadOnlyInAutoMode(bool readOnlyInAutoMode)
{
    if (m_readOnlyInAutoMode == readOnlyInAutoMode)
        return;
    m_readOnlyInAutoMode = readOnlyInAutoMode;
    emit readOnlyInAutoModeChanged();
}

void ParamGuiData::setDisplayDecimals(int displayDecimals)
{
    if (m_displayDecimals == displayDecimals)
        return;
    m_displayDecimals = displayDecimals;
    emit displayDecimalsChanged();
    // Decimals act only when text is formatted, so the text is rebuilt here; displayChanged
    // follows only if it really differs.
    updateDisplay();
}

void ParamGuiData::setNotation(NumberFormatter::Notation notation)
{
    if (m_notation == notation)
        return;
    m_notation = notation;
    emit notationChanged();
    updateDisplay();
}

void ParamGuiData::setUnit(const QString &unit)
{
    if (m_unit == unit)
        return;
    m_unit = unit;
    emit unitChanged();
    updateDisplay();
    // Sent whenever the unit changes, even if the unit system picks the same display unit as
    // before. Listeners to displayChanged have by then seen the new text.
    emit displayUnitChanged();
}

void ParamGuiData::setType(DataType::Type type)
{
    if (m_type == type)
        return;
    m_type = type;
    emit typeChanged();
    updateDisplay();
    emit displayUnitChanged();
}

// A NaN never equals, so writing NaN always stores and emits.
void ParamGuiData::setClampInputMin(double clampInputMin)
{
    if (m_clampInputMin == clampInputMin)
        return;
    m_clampInputMin = clampInputMin;
    emit clampInputMinChanged();
}

void ParamGuiData::setClampInputMax(double clampInputMax)
{
    if (m_clampInputMax == clampInputMax)
        return;
    m_clampInputMax = clampInputMax;
    emit clampInputMaxChanged();
}

void ParamGuiData::setClampInput(bool clampInput)
{
    if (m_clampInput == clampInput)
        return;
    // Limits act on text read from now on. The value the parameter already holds is left as it is;
    // inputLimitRefusal tells whether it lies outside.
    m_clampInput = clampInput;
    emit clampInputChanged();
}

void ParamGuiData::setClampToZero(bool clampToZero)
{
    if (m_clampToZero == clampToZero)
        return;
    m_clampToZero = clampToZero;
    emit clampToZeroChanged();
}

// ---------------------------------------------------------------------------------------------
// Value <-> text

QString ParamGuiData::valueToDisplay(const QVariant &value) const
{
    // The order of the cases matters: time and string types skip enumeration and units, an
    // enumeration's text comes before any number formatting, and units apply only to what is left.
    switch (m_type) {
    case DataType::Timestamp:
        return TimeSubr::formatLocal(value.toDouble());
    case DataType::String:
        return value.toString();
    default:
        break;
    }
    if (EnumComponent *e = enumOf(m_parameter))
        return e->keyToValue(value);
    if (isNumericVariant(value) && !m_unit.isEmpty()) {
        bool ok = false;
        double x = value.toDouble(&ok);
        if (ok) {
            int precision = m_displayDecimals;
            NumberFormatter::Notation notation = m_notation;
            // Without a unit system the number is still formatted, unconverted and with the
            // parameter's own decimals and notation.
            if (Units *u = units()) {
                const QString d = u->displayUnit(m_unit);
                x = u->convert(x, m_unit, d);
                const Units::NumberFormat format = u->numberFormatFor(d);
                // A precision of -1 means the display unit brings no format of its own, so the
                // parameter's settings stay. Otherwise the unit's precision and notation replace
                // both of them together.
                if (format.first != -1) {
                    precision = format.first;
                    notation = format.second;
                }
            }
            return NumberFormatter::format(x, precision, notation);
        }
    }
    // Reached by numbers without a unit and by values that are not numeric.
    return Math::format(value, m_displayDecimals, m_notation);
}

ParamGuiData::Input ParamGuiData::numberFrom(const QString &text, const QVariant &result)
{
    bool ok = false;
    // QVariant also converts texts and booleans: an expression that gives the text "12" counts as
    // 12 here, and true counts as 1.
    const double x = result.toDouble(&ok);
    if (!ok)
        return {{}, NumberReader::refusal(text)};
    // Infinity and NaN convert without an error, so they need their own test; otherwise an
    // overflowing expression would be taken for a number.
    if (!std::isfinite(x))
        return {{}, tr("\"%1\" gives no finite number").arg(text)};
    return {x, {}};
}

ParamGuiData::Input ParamGuiData::readNumber(const QString &text) const
{
    // Plain numbers are settled here and do not reach the expression evaluation.
    if (const std::optional<double> x = NumberReader::read(text))
        return {*x, {}};
    // The script engine would take a comma for its operator and give the last operand.
    if (text.trimmed().isEmpty() || NumberReader::isCommaSequence(text))
        return {{}, NumberReader::refusal(text)};
    return numberFrom(text, parse(text));
}

ParamGuiData::Input ParamGuiData::readInput(const QString &text) const
{
    switch (m_type) {
    case DataType::Timestamp: {
        // NaN means the text is no time. It may then still be a plain number or an expression,
        // which is taken as it stands, without unit conversion or limits.
        const double t = TimeSubr::parse(text);
        if (!std::isnan(t))
            return {t, {}};
        return readNumber(text);
    }
    // Taken literally: empty text is a valid value here, and nothing is evaluated or trimmed.
    case DataType::String:
        return {text, {}};
    case DataType::Number: {
        // A refused input carries no value, so conversion is skipped; converting it would turn the
        // missing value into a number.
        Input in = readNumber(text);
        if (in.refusal.isEmpty())
            in.value = convertInput(in.value.toDouble());
        return in;
    }
    default:
        break;
    }
    // Asked before numbers are tried, so an entry named "5" is found as that entry and not read as
    // the number 5. Keys are not converted or limited.
    if (EnumComponent *e = enumOf(m_parameter)) {
        const QVariant key = e->keyFromValue(text);
        if (!key.isValid())
            return {{}, tr("\"%1\" is none of the parameter's choices").arg(text)};
        return {key, {}};
    }
    if (const std::optional<double> x = NumberReader::read(text))
        return {convertInput(*x), {}};
    if (text.trimmed().isEmpty() || NumberReader::isCommaSequence(text))
        return {{}, NumberReader::refusal(text)};
    // An expression may give a text or a boolean; only numbers and limited input are converted.
    const QVariant r = parse(text);
    if (!r.isValid())
        return {{}, NumberReader::refusal(text)};
    // With limits on, any result must become a number, or a text or boolean would slip past them:
    // true is then taken as 1 and limited. With limits off, a result that is not numeric is passed
    // on unchanged.
    if (m_clampInput || isNumericVariant(r)) {
        Input in = numberFrom(text, r);
        if (in.refusal.isEmpty())
            in.value = convertInput(in.value.toDouble());
        return in;
    }
    return {r, {}};
}

QVariant ParamGuiData::displayToValue(const QString &text) const
{
    return readInput(text).value;
}

double ParamGuiData::convertInput(double x) const
{
    // Matters for direct callers, as numberFrom already refuses such results. The 0 still goes
    // through the steps below: without a unit and with limits 10 to 50 it comes out as 10, unless
    // m_clampToZero is set.
    if (!std::isfinite(x))
        x = 0;
    if (!m_unit.isEmpty()) {
        if (Units *u = units()) {
            const QString from = u->displayUnit(m_unit);
            // The factor of two units is a product of rounded factors: 1.5 ln/min would be
            // stored as 89.99999999999999 ln/h. A double holds 15 significant digits for sure.
            if (from != m_unit)
                x = roundToSignificantDigits(u->convert(x, from, m_unit), 15);
        }
    }
    // Must follow the conversion, because the limits are given in m_unit and not in the display
    // unit. With limits 10 to 50, 60 becomes 50 and 5 becomes 10; with m_clampToZero, 5 becomes 0,
    // which lets a field mean "off" below the minimum.
    if (m_clampInput) {
        if (x < m_clampInputMin)
            return m_clampToZero ? 0.0 : m_clampInputMin;
        return std::min(x, m_clampInputMax);
    }
    return x;
}

QString ParamGuiData::inputLimitRefusal(const QVariant &value) const
{
    // Where readInput applies no limits, none apply here either.
    if (!m_clampInput || m_type == DataType::String || m_type == DataType::Timestamp
        || (m_type != DataType::Number && enumOf(m_parameter)))
        return {};
    // Both limits are inclusive, and a value that does not convert to a finite number is refused.
    // Zero passes with m_clampToZero because convertInput can produce it: with limits 10 to 50, 0
    // is accepted and 5 is not.
    bool ok = false;
    const double x = value.toDouble(&ok);
    if (ok && std::isfinite(x)
        && ((x >= m_clampInputMin && x <= m_clampInputMax) || (m_clampToZero && x == 0)))
        return {};
    return tr("%1 is outside the input limits %2 to %3")
        .arg(value.toString(), QString::number(m_clampInputMin), QString::number(m_clampInputMax));
}

QString ParamGuiData::display()
{
    // With listeners the cache is kept up by the connection to pollChanged, so it is returned as
    // it is.
    if (m_displayListeners == 0)
        refreshDisplayCache();
    return m_displayCache;
}

void ParamGuiData::setDisplay(const QString &text)
{
    // A property setter cannot hand the reason back, so the log is the one place it shows, hence
    // the higher level.
    write(text, QtWarningMsg);
}

QString ParamGuiData::writeDisplay(const QString &text)
{
    // The field shows the reason; the log keeps it for the record.
    return write(text, QtInfoMsg);
}

QString ParamGuiData::write(const QString &text, QtMsgType refusalLevel)
{
    if (!m_parameter)
        return tr("No parameter");
    // Cleared first because displayToValue can also evaluate text and does not reset the flag: an
    // interruption left over from there would make this text look cut off. The flag is then tested
    // before the refusal, so that the user is told about the time limit and not about a missing
    // number.
    detail::t_inputInterrupted = false;
    const Input in = readInput(text);
    // An expression cut off by the time limit has no value: writing its stand-in (0 or empty)
    // would drive the plant to a value nobody typed.
    if (std::exchange(detail::t_inputInterrupted, false)) {
        qWarning().noquote() << QStringLiteral("[param] %1: evaluating \"%2\" took too long and "
                                               "was interrupted; nothing written")
                                        .arg(m_parameter->name(), text);
        return tr("Evaluating \"%1\" took too long and was interrupted").arg(text);
    }
    if (!in.refusal.isEmpty()) {
        const QString line = QStringLiteral("[param] %1: not written: %2")
                                     .arg(m_parameter->name(), in.refusal);
        if (refusalLevel == QtWarningMsg)
            qWarning().noquote() << line;
        else
            qInfo().noquote() << line;
        return in.refusal;
    }
    // The parameter logs a write that its device is not connected for; the field shows why.
    if (!m_parameter->assignValue(in.value, Parameter::WfDefault, TimeBase::now())
        && !m_parameter->writeError().isEmpty())
        return m_parameter->deviceWriteRefusal();
    // Also reached when assignValue returns false without leaving a write error; the caller sees
    // that as no refusal.
    return {};
}

QString ParamGuiData::displayUnit() const
{
    Units *u = units();
    return u ? u->displayUnit(m_unit) : m_unit;
}

std::pair<double, double> ParamGuiData::displayConversion() const
{
    Units *u = units();
    // The identity fits displayUnit, which without a unit system returns the unit itself.
    if (!u)
        return {1.0, 0.0};
    return u->factor(m_unit, u->displayUnit(m_unit));
}

QVariant ParamGuiData::displayValue() const
{
    if (!m_parameter)
        return {};
    const QVariant &value = m_parameter->value();
    // Values without a meaningful conversion are returned in their original type, so callers must
    // not expect a double.
    if (m_type == DataType::Timestamp || m_type == DataType::String || !isNumericVariant(value)
        || m_unit.isEmpty())
        return value;
    bool ok = false;
    const double x = value.toDouble(&ok);
    Units *u = units();
    if (!ok || !u)
        return value;
    // Full precision: the display unit's decimals and notation play no part here, unlike in
    // valueToDisplay.
    return u->convert(x, m_unit, u->displayUnit(m_unit));
}

QString ParamGuiData::formatCurrentValue() const
{
    // Formats value(), whereas display() formats poll(), so the two are not interchangeable.
    return m_parameter ? valueToDisplay(m_parameter->value()) : QString();
}

QString ParamGuiData::displayWithUnit() const
{
    return formatCurrentValue() + QLatin1Char(' ') + displayUnit();
}

// ---------------------------------------------------------------------------------------------
// Display upkeep

void ParamGuiData::refreshDisplayCache()
{
    // Sends no signal because it serves reads: display() calls it when there is no listener to
    // tell.
    if (m_parameter)
        m_displayCache = valueToDisplay(m_parameter->poll());
}

void ParamGuiData::updateDisplay()
{
    if (!m_parameter)
        return;
    QString text = valueToDisplay(m_parameter->poll());
    // Compares the text, not the number: with two decimals a poll going from 1.001 to 1.002 stays
    // "1.00" and views are not disturbed.
    if (text == m_displayCache)
        return;
    // Stored before the signal, so a slot that reads display() gets the new text.
    m_displayCache = std::move(text);
    emit displayChanged();
}

void ParamGuiData::invalidateDisplayConfiguration()
{
    updateDisplay();
    // Sent regardless of the text, since a value of 0 can read "0.00" in the old and the new
    // display unit alike.
    emit displayUnitChanged();
}

void ParamGuiData::connectNotify(const QMetaMethod &signal)
{
    if (signal == staleChangedSignal()) {
        // Each connection counts, and the watch is requested each time, not just for the first
        // listener.
        ++m_staleListeners;
        watchStale(true);
        return;
    }
    if (signal != displayChangedSignal())
        return;
    // The counters are plain integers without a lock, and the queued update runs in this object's
    // thread.
    Q_ASSERT_X(QThread::currentThread() == thread(), "zel::ParamGuiData::connectNotify",
               "displayChanged connected from another thread");
    // Only the step from none to one changes anything; further listeners share the same connection
    // to the parameter.
    if (m_displayListeners++ == 0)
        schedulePollConnectionUpdate();
}

void ParamGuiData::disconnectNotify(const QMetaMethod &signal)
{
    // An invalid signal stands for a disconnect from all signals at once, so both counters have to
    // be brought up to date.
    if (!signal.isValid() || signal == staleChangedSignal()) {
        const int before = m_staleListeners;
        m_staleListeners = signal.isValid() ? std::max(0, m_staleListeners - 1)
                                            : receivers(SIGNAL(staleChanged()));
        // A listener destroyed calls this while Qt holds its connection lock, which it may share
        // with the device or this object: ending the watch disconnects from both, so it waits.
        if (before > 0 && m_staleListeners == 0)
            QTimer::singleShot(0, this, [this] {
                // Asked again because a listener may have connected between queuing and running;
                // ending the watch then would leave it without news.
                if (m_staleListeners == 0)
                    watchStale(false);
            });
        // A disconnect that named staleChanged is finished; a wildcard one goes on to the display
        // count.
        if (signal.isValid())
            return;
    }
    if (signal.isValid() && signal != displayChangedSignal())
        return;
    Q_ASSERT_X(QThread::currentThread() == thread(), "zel::ParamGuiData::disconnectNotify",
               "displayChanged disconnected from another thread");
    const int before = m_displayListeners;
    if (signal.isValid()) {
        m_displayListeners = std::max(0, m_displayListeners - 1);
    } else {
        // A wildcard disconnect reports once for any number of connections: count what is left.
        m_displayListeners = receivers(SIGNAL(displayChanged()));
    }
    if (before > 0 && m_displayListeners == 0)
        schedulePollConnectionUpdate();
}

void ParamGuiData::schedulePollConnectionUpdate()
{
    if (m_pollConnectionUpdateQueued)
        return;
    // Views often drop and make connections in the same turn. The flag folds them into one update,
    // which looks at the count as it stands then.
    m_pollConnectionUpdateQueued = true;
    QTimer::singleShot(0, this, &ParamGuiData::updatePollConnection);
}

void ParamGuiData::updatePollConnection()
{
    // Cleared before the work, because updateDisplay below can signal. If a slot drops the last
    // connection there, a new update must be queued to undo the connection made at the end of this
    // run.
    m_pollConnectionUpdateQueued = false;
    if (m_displayListeners == 0) {
        disconnect(m_pollConnection);
        m_pollConnection = {};
        return;
    }
    if (!m_parameter)
        return;
    // Poll was not followed while nobody listened, so the cache may be old. Listeners that have
    // read the older text are told now.
    updateDisplay();
    // An earlier connection can still be alive when the count went 1, 0, 1 within one turn.
    // Without this, updateDisplay would run twice per change of poll.
    disconnect(m_pollConnection);
    m_pollConnection = connect(m_parameter, &Parameter::pollChanged, this,
                               &ParamGuiData::updateDisplay);
}

// ---------------------------------------------------------------------------------------------
// Colour, unit link, reset

void ParamGuiData::allocateColor()
{
    // A colour already chosen or loaded is kept. After reset() the colour is invalid, and the next
    // call draws a new one.
    if (m_color.isValid())
        return;
    // 53 random bits scaled to [0, 1): every representable step of a double's mantissa.
    const double hue = double(QRandomGenerator64::global()->generate() >> 11) * 0x1p-53;
    // Only the hue varies; full saturation and fixed brightness keep the colours equally strong.
    setColor(QColor::fromHsvF(float(hue), 1.0f, 0.9f, 1.0f));
}

void ParamGuiData::linkUnitParameter(ParamGuiData *target, Parameter *unitParameter)
{
    if (!target || !unitParameter)
        return;
    ParamGuiData *sourceData = unitParameter->guiData();
    if (!sourceData)
        return;
    // The step holds the source through a guarded pointer. The target needs none: it is the
    // context of the connection below, which ends with it.
    QPointer<ParamGuiData> source(sourceData);
    auto step = [target, source] {
        if (!source)
            return;
        // On the first run nothing may be listening yet, so the cache has to be filled by hand.
        // Later runs come from displayChanged, with the cache just updated.
        if (source->m_displayListeners == 0)
            source->refreshDisplayCache();
        const QString text = source->m_displayCache.trimmed();
        // A unit once set is not replaced when the source text changes. If the target's unit is
        // cleared later, the next change of the source fills it again.
        if (target->unit().isEmpty() && !text.isEmpty())
            target->setUnit(text);
    };
    step();
    // This connection counts as a display listener, so the source follows its poll from now on
    // even when no view shows it.
    connect(sourceData, &ParamGuiData::displayChanged, target, step);
}

void ParamGuiData::reset()
{
    // Goes through the setters so that views hear of each property that changes.
    setColor(QColor());
    setLog(false);
    setVisible(true);
    setDescription(QString());
    setLocked(false);
    setReadOnly(false);
    setReadOnlyInAutoMode(false);
    setDisplayDecimals(2);
    setNotation(NumberFormatter::Fixed);
    setUnit(QString());
}

// ---------------------------------------------------------------------------------------------
// JSON

namespace {

// The members in their sorted order, which the writer then keeps as they come.
void writeGuiData(QObject *object, JsonWriter &writer, JsonContext *context)
{
    const auto *gui = static_cast<ParamGuiData *>(object);
    // Without a context everything is written. The stable subset leaves out locking, read-only
    // flags, decimals and notation.
    const bool full = !context || !context->stableSubset();
    writer.beginObject();
    writer.key(QStringLiteral("clampInput"));
    writer.boolValue(gui->clampInput());
    writer.key(QStringLiteral("clampInputMax"));
    writer.doubleValue(gui->clampInputMax());
    writer.key(QStringLiteral("clampInputMin"));
    writer.doubleValue(gui->clampInputMin());
    writer.key(QStringLiteral("clampToZero"));
    writer.boolValue(gui->clampToZero());
    const QColor color = gui->color();
    // No key is written for an unset colour; on reading, a missing key leaves the colour alone.
    if (color.isValid()) {
        writer.key(QStringLiteral("color"));
        writer.stringValue(color.name());
    }
    writer.key(QStringLiteral("description"));
    writer.stringValue(gui->description());
    if (full) {
        writer.key(QStringLiteral("displayDecimals"));
        writer.intValue(gui->displayDecimals());
        writer.key(QStringLiteral("locked"));
        writer.boolValue(gui->locked());
    }
    writer.key(QStringLiteral("log"));
    writer.boolValue(gui->log());
    if (full) {
        writer.key(QStringLiteral("notation"));
        writer.intValue(int(gui->notation()));
        writer.key(QStringLiteral("readOnly"));
        writer.boolValue(gui->readOnly());
        writer.key(QStringLiteral("readOnlyInAutoMode"));
        writer.boolValue(gui->readOnlyInAutoMode());
    }
    writer.key(QStringLiteral("type"));
    writer.intValue(int(gui->type()));
    writer.key(QStringLiteral("unit"));
    writer.stringValue(gui->unit());
    writer.key(QStringLiteral("visible"));
    writer.boolValue(gui->visible());
    writer.endObject();
}

// Binds the writer to this class's meta object, which is what makes the static_cast in
// writeGuiData valid.
const bool s_writer = registerJsonStreamWriter(&ParamGuiData::staticMetaObject, writeGuiData);

} // namespace

QJsonValue ParamGuiData::toJson(JsonContext *context)
{
    // Must hold the same keys under the same conditions as writeGuiData, so a new property belongs
    // in both and in readFields. The order is free here because QJsonObject sorts its keys.
    QJsonObject json;
    json.insert(QStringLiteral("log"), m_log);
    if (m_color.isValid())
        json.insert(QStringLiteral("color"), m_color.name());
    json.insert(QStringLiteral("visible"), m_visible);
    json.insert(QStringLiteral("description"), m_description);
    json.insert(QStringLiteral("unit"), m_unit);
    // Stored as a number, like the notation below: renumbering the enumerators would change the
    // meaning of saved files.
    json.insert(QStringLiteral("type"), int(m_type));
    json.insert(QStringLiteral("clampInputMin"), m_clampInputMin);
    json.insert(QStringLiteral("clampInputMax"), m_clampInputMax);
    json.insert(QStringLiteral("clampInput"), m_clampInput);
    json.insert(QStringLiteral("clampToZero"), m_clampToZero);
    if (!context || !context->stableSubset()) {
        json.insert(QStringLiteral("locked"), m_locked);
        json.insert(QStringLiteral("readOnly"), m_readOnly);
        json.insert(QStringLiteral("readOnlyInAutoMode"), m_readOnlyInAutoMode);
        json.insert(QStringLiteral("displayDecimals"), m_displayDecimals);
        json.insert(QStringLiteral("notation"), int(m_notation));
    }
    return json;
}

void ParamGuiData::fromJson(const QJsonValue &json, JsonContext *context)
{
    Q_UNUSED(context)
    readFields(json.toObject());
}

void ParamGuiData::readJson(const JsonObjectView &data)
{
    readFields(data);
}

namespace {

void readGuiData(QObject *object, const JsonObjectView &data, JsonContext *)
{
    static_cast<ParamGuiData *>(object)->readJson(data);
}

const bool s_reader = registerJsonStreamReader(&ParamGuiData::staticMetaObject, readGuiData);

} // namespace

// One body serves both input forms, so fromJson and readJson cannot drift apart. Object needs a
// value() whose result offers the QJsonValue conversions.
template<typename Object> void ParamGuiData::readFields(const Object &object)
{
    // A key of the wrong kind is treated like a missing one: the property keeps its value.
    auto readBool = [&object](const char *key, bool current) {
        return object.value(QLatin1String(key)).toBool(current);
    };

    const QJsonValue color = object.value(QLatin1String("color"));
    if (color.isString()) {
        const QColor parsed = QColor::fromString(color.toString());
        if (parsed.isValid())
            setColor(parsed);
        else
            qWarning() << "zel::ParamGuiData::fromJson" << "Invalid color" << color.toString();
    }
    // The exception to the rule above: without the key, log becomes false instead of keeping its
    // value.
    setLog(readBool("log", false));
    setVisible(readBool("visible", m_visible));
    const QJsonValue description = object.value(QLatin1String("description"));
    if (description.isString())
        setDescription(description.toString());
    // These keys are absent from a stable subset, so reading one back leaves the current settings
    // in place.
    setLocked(readBool("locked", m_locked));
    setReadOnly(readBool("readOnly", m_readOnly));
    setReadOnlyInAutoMode(readBool("readOnlyInAutoMode", m_readOnlyInAutoMode));
    setDisplayDecimals(object.value(QLatin1String("displayDecimals")).toInt(m_displayDecimals));
    setNotation(NumberFormatter::Notation(
            object.value(QLatin1String("notation")).toInt(int(m_notation))));
    const QJsonValue unit = object.value(QLatin1String("unit"));
    if (unit.isString())
        setUnit(unit.toString());
    const QJsonValue type = object.value(QLatin1String("type"));
    // A missing type is passed over silently, while one of the wrong kind reads as -1. The range
    // test relies on Generic and Number being the lowest and highest enumerators; one added
    // outside them would be rejected.
    if (!type.isUndefined()) {
        const int t = type.toInt(-1);
        if (t >= DataType::Generic && t <= DataType::Number)
            setType(DataType::Type(t));
        else
            qWarning() << "zel::ParamGuiData::fromJson" << "Unknown type" << type;
    }
    const QJsonValue clampInputMin = object.value(QLatin1String("clampInputMin"));
    if (clampInputMin.isDouble())
        setClampInputMin(clampInputMin.toDouble());
    const QJsonValue clampInputMax = object.value(QLatin1String("clampInputMax"));
    if (clampInputMax.isDouble())
        setClampInputMax(clampInputMax.toDouble());
    // Switched after the limits are loaded, so a slot on clampInputChanged already sees the new
    // range.
    setClampInput(readBool("clampInput", m_clampInput));
    setClampToZero(readBool("clampToZero", m_clampToZero));
}

} // namespace zel

/*
 * Computes a control output from a setpoint, a measurement and tuning values, one step() at a
 * time. The setters store a value and notify; step() reads what they stored, shapes the setpoint,
 * forms the error, derivative and integral, and limits the output. The integral, the effective
 * setpoint and the last measurement carry over from step to step, so the steps must follow each
 * other in time order. A setpoint change can also act between steps, through a slot that forces
 * the output to 0. Loading from JSON replaces the tuning and then clears the computed state.
 */
#include "zel/core/filters/pidcontroller.h"

#include "zel/core/param/context.h"
#include "zel/serialize/jsontypemapper.h"

#include <QDebug>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel {

namespace {

const JsonTypeRegistration<PIDController> s_type(QStringLiteral("zel::PIDController"));

// Stores and notifies on a difference; NaN always counts as one.
template<typename T>
void assign(PIDController *object, T &member, T value, void (PIDController::*changed)())
{
    if (member == value)
        return;
    // Stored before the signal, so a slot that reads the property sees the new value.
    member = value;
    emit(object->*changed)();
}

bool isFinite(double value)
{
    return std::isfinite(value);
}

// A number written as null stood for a non-finite value; anything else that is no number is
// not read.
bool readDouble(const QJsonObject &json, const char *key, double *value)
{
    // A missing key gives an undefined value, which is neither a double nor null, so the function
    // returns false and leaves *value alone.
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isDouble()) {
        *value = v.toDouble();
        return true;
    }
    if (v.isNull()) {
        *value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    return false;
}

// JSON has no NaN or infinity, so both are written as null, and readDouble() brings both back as
// NaN.
QJsonValue writeDouble(double value)
{
    return isFinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

} // namespace

PIDController::PIDController(QObject *parent, Context *context)
    : QObject(parent)
    , m_kdFilter(this)
    , m_context(context)
{
    // Connected to the signals rather than called from the setters; fromJson() assigns m_ki
    // directly and therefore does not run onKiChanged().
    connect(this, &PIDController::setpointChanged, this, &PIDController::onSetpointChanged);
    connect(this, &PIDController::kiChanged, this, &PIDController::onKiChanged);
}

PIDController::~PIDController() = default;

// ---------------------------------------------------------------------------------------------
// Properties

void PIDController::setMeasurement(double v)
{
    assign(this, m_measurement, v, &PIDController::measurementChanged);
}
void PIDController::setInvert(bool v)
{
    assign(this, m_invert, v, &PIDController::invertChanged);
}
void PIDController::setSetpoint(double v)
{
    assign(this, m_setpoint, v, &PIDController::setpointChanged);
}
void PIDController::setSetpointFilterRcTime(double v)
{
    assign(this, m_setpointFilterRcTime, v, &PIDController::setpointFilterRcTimeChanged);
}
void PIDController::setSetpointSlewRate(double v)
{
    assign(this, m_setpointSlewRate, v, &PIDController::setpointSlewRateChanged);
}
void PIDController::setSetpointThresholdEnabled(bool v)
{
    assign(this, m_setpointThresholdEnabled, v, &PIDController::setpointThresholdEnabledChanged);
}
void PIDController::setSetpointThreshold(double v)
{
    assign(this, m_setpointThreshold, v, &PIDController::setpointThresholdChanged);
}
void PIDController::setControl(double v)
{
    // The limits are not applied here, and step() does not compute from the old output, so a value
    // written from outside lasts only until a step or a reset assigns the next one.
    assign(this, m_control, v, &PIDController::controlChanged);
}
void PIDController::setControlMaximum(double v)
{
    assign(this, m_controlMaximum, v, &PIDController::controlMaximumChanged);
}
void PIDController::setControlMinimum(double v)
{
    assign(this, m_controlMinimum, v, &PIDController::controlMinimumChanged);
}
void PIDController::setKp(double v)
{
    assign(this, m_kp, v, &PIDController::kpChanged);
}
void PIDController::setKi(double v)
{
    assign(this, m_ki, v, &PIDController::kiChanged);
}
void PIDController::setKd(double v)
{
    assign(this, m_kd, v, &PIDController::kdChanged);
}
void PIDController::setFfA(double v)
{
    assign(this, m_ffA, v, &PIDController::ffAChanged);
}
void PIDController::setFfB(double v)
{
    assign(this, m_ffB, v, &PIDController::ffBChanged);
}
void PIDController::setFfC(double v)
{
    assign(this, m_ffC, v, &PIDController::ffCChanged);
}
void PIDController::setStableGain(double v)
{
    assign(this, m_stableGain, v, &PIDController::stableGainChanged);
}
void PIDController::setStableMaximumDeviation(double v)
{
    assign(this, m_stableMaximumDeviation, v, &PIDController::stableMaximumDeviationChanged);
}
void PIDController::setStableMinimumTime(double v)
{
    assign(this, m_stableMinimumTime, v, &PIDController::stableMinimumTimeChanged);
}
void PIDController::setSetpointEffective(double v)
{
    assign(this, m_setpointEffective, v, &PIDController::setpointEffectiveChanged);
}
void PIDController::setIntegral(double v)
{
    assign(this, m_integral, v, &PIDController::integralChanged);
}
void PIDController::setDerivative(double v)
{
    assign(this, m_derivative, v, &PIDController::derivativeChanged);
}
void PIDController::setError(double v)
{
    assign(this, m_error, v, &PIDController::errorChanged);
}

// Equality counts in both directions: with a threshold of 0, a setpoint of 0 holds whether
// inverted or not. A NaN setpoint or threshold fails the comparison, so the threshold does not
// hold.
bool PIDController::thresholdHolds() const
{
    if (!m_setpointThresholdEnabled)
        return false;
    return m_invert ? m_setpoint >= m_setpointThreshold : m_setpoint <= m_setpointThreshold;
}

void PIDController::onSetpointChanged()
{
    // The output drops at once, not at the next step.
    if (!thresholdHolds())
        return;
    // Skips the setpoint filter and the slew rate; step() does the same for as long as the
    // threshold holds.
    setSetpointEffective(m_setpoint);
    setControl(0);
    setIntegral(0);
}

void PIDController::onKiChanged()
{
    // With a zero gain step() adds nothing more to the integral, so what had accumulated would
    // stay in the output as a constant offset.
    if (m_ki == 0)
        setIntegral(0);
}

// ---------------------------------------------------------------------------------------------
// Algorithm

void PIDController::step(double dt)
{
    // The old values are kept so that the signals for these five can wait until the end of the
    // step and go out only for real changes.
    const double oldError = m_error;
    const double oldDerivative = m_derivative;
    const double oldIntegral = m_integral;
    const double oldControl = m_control;
    const double oldSetpointEffective = m_setpointEffective;
    const double sign = m_invert ? -1.0 : 1.0;

    // dt is a divisor in the derivative and a factor in the integral and the slew limit, so zero,
    // negative and non-finite durations are turned away before any state changes.
    if (!isFinite(dt) || dt <= 0) {
        qDebug() << this << "zel::PIDController::step"
                 << "Invalid step duration";
        return;
    }

    // A bad setpoint sample would become the filtered setpoint, and every later step would
    // filter from it: the step is skipped and the state stays as it was.
    if (!isFinite(m_setpoint)) {
        qDebug() << this << "zel::PIDController::step"
                 << "Setpoint is not finite, skip control step";
        return;
    }
    // An effective setpoint that is not finite (a reset to one) starts again at the setpoint.
    const double previous = isFinite(m_setpointEffective) ? m_setpointEffective : m_setpoint;
    double sp = m_setpoint;
    // A time constant of 0 or one that is not finite switches the filter off; the slew rate below
    // follows the same rule.
    if (isFinite(m_setpointFilterRcTime) && m_setpointFilterRcTime != 0)
        sp = singlePoleLowPass(previous, m_setpoint, dt, m_setpointFilterRcTime);
    if (isFinite(m_setpointSlewRate) && m_setpointSlewRate != 0) {
        // The largest move allowed in this step: a rate of 10 and dt 0.1 give 1, so from 20
        // towards 50 the effective setpoint becomes 21. It is measured from the previous effective
        // setpoint, after the filter.
        const double s = m_setpointSlewRate * dt;
        if (sp > previous)
            sp = std::min(sp, previous + s);
        else
            sp = std::max(sp, previous - s);
    }
    m_setpointEffective = sp;
    // A positive error always asks for more output. Inverted, a setpoint of 20 and a measurement
    // of 25 give (20 - 25) * -1 = 5.
    m_error = (sp - m_measurement) * sign;
    // Leaving here keeps the control output and the integral of the previous step, so a bad
    // measurement does not reach either.
    if (!isFinite(m_error)) {
        qDebug() << this << "zel::PIDController::step"
                 << "Input is NaN, skip control step";
        return;
    }

    // The time is tested before dt is added: with dt 0.5 and a minimum time of 2, the fifth step
    // in a row inside the band is the first stable one. A single step outside the band starts the
    // count again.
    if (m_stableMaximumDeviation >= std::abs(m_error)) {
        if (m_stableTime >= m_stableMinimumTime && !m_stable) {
            m_stable = true;
            // Sent in the middle of the step: a slot sees the new error, but still the control
            // output of the previous step.
            emit stableChanged();
        }
        m_stableTime += dt;
    } else {
        m_stableTime = 0;
        if (m_stable) {
            m_stable = false;
            emit stableChanged();
        }
    }
    // Scales the proportional, integral and derivative terms below, but not the feed-forward.
    const double g = m_stable ? m_stableGain : 1.0;

    if (m_hasLastMeasurement) {
        // The derivative follows the measurement, not the error, so a jump of the setpoint causes
        // no spike. The operands are swapped to match the sign of the error: a rise from 20 to 21
        // in 0.5 s gives -2.
        const double d = ((m_lastMeasurement - m_measurement) * sign) / dt;
        m_kdFilter.setInput(d);
        m_kdFilter.step(dt);
    } else {
        // The first step after a reset has no earlier measurement to compare with. Setting the
        // filter to 0 also drops what it held from before the reset.
        m_kdFilter.setInputAndOutput(0);
    }
    m_derivative = m_kdFilter.output();

    // Gains are applied as the integral grows, not when it is used, so a change of m_ki or of the
    // stable gain does not rescale what has accumulated. With gains of 1, error 2, dt 0.5 and 3
    // accumulated, the result is 4.
    const double integral = g * m_ki * m_error * dt + m_integral;
    const double ff
        = (m_ffA + m_ffB * m_setpointEffective) + m_ffC * m_setpointEffective * m_setpointEffective;
    double u = ff + ((g * m_kp * m_error + integral) + g * m_kd * m_derivative);

    // Integrate only away from a limit the output sits at.
    double newIntegral = integral;
    // With an upper limit of 100, u = 110 and 38 accumulated, a new integral of 40 is dropped and
    // 38 stays, while 36 is taken because it leads back inside. A NaN u fails both comparisons and
    // is caught by the finite check further down.
    if (u < m_controlMinimum) {
        u = m_controlMinimum;
        newIntegral = integral > m_integral ? integral : m_integral;
    } else if (u > m_controlMaximum) {
        u = m_controlMaximum;
        newIntegral = integral < m_integral ? integral : m_integral;
    }

    // Tested after the limits and therefore stronger than them: the output is 0 even when
    // m_controlMinimum is above 0.
    if (thresholdHolds()) {
        m_setpointEffective = m_setpoint;
        m_integral = 0;
        m_control = 0;
    } else if (isFinite(u)) {
        m_integral = newIntegral;
        m_control = u;
    } else {
        // A non-finite output (from non-finite tuning or feed-forward) would reach the actuator;
        // the last good output stays.
        qDebug() << this << "zel::PIDController::step"
                 << "Output is not finite, keep control";
    }

    // Updated even when the output was rejected or forced to 0, so the next derivative covers
    // exactly one step.
    m_lastMeasurement = m_measurement;
    m_hasLastMeasurement = true;

    // Sent once all members are final, so a slot on any of these signals reads values that belong
    // to the same step.
    if (m_error != oldError)
        emit errorChanged();
    if (m_derivative != oldDerivative)
        emit derivativeChanged();
    if (m_integral != oldIntegral)
        emit integralChanged();
    if (m_control != oldControl)
        emit controlChanged();
    if (m_setpointEffective != oldSetpointEffective)
        emit setpointEffectiveChanged();
}

// Tuning, setpoint and measurement are kept. The derivative filter is not touched here; the
// cleared flag makes the next step() set it to 0.
void PIDController::clearComputedState(double setpointEffective)
{
    m_hasLastMeasurement = false;
    setControl(0);
    setDerivative(0);
    setError(0);
    setIntegral(0);
    setSetpointEffective(setpointEffective);
}

void PIDController::reset(double input, double output)
{
    Q_UNUSED(output)
    clearComputedState(input);
}

void PIDController::reset(double input)
{
    reset(input, 0);
}

void PIDController::reset()
{
    // With a slew rate or a setpoint filter, the effective setpoint then moves from 0 towards the
    // setpoint.
    reset(0, 0);
}

// Scales the first point's equation by k so that the ffC terms cancel, solves for ffB, then puts
// it into the second equation. Points (1, 3) and (2, 8) give k = 4, ffB = (8 - 12) / (2 - 4) = 2
// and ffC = (8 - 4) / 4 = 1. x1 and x2 must be non-zero and different, or a divisor is 0. ffA is
// left as it is, and step() adds it on top.
void PIDController::ffCurveFit(double x1, double y1, double x2, double y2)
{
    const double k = (x2 * x2) / (x1 * x1);
    m_ffB = (y2 - k * y1) / (x2 - k * x1);
    m_ffC = (y2 - m_ffB * x2) / (x2 * x2);
    emit ffBChanged();
    emit ffCChanged();
}

void PIDController::ffCurveFit(double x1, double y1)
{
    // A line through the origin, so x1 must not be 0; the square term is cleared, or an earlier
    // fit would still bend the curve.
    m_ffB = y1 / x1;
    m_ffC = 0;
    emit ffBChanged();
    emit ffCChanged();
}

// ---------------------------------------------------------------------------------------------
// JSON

PropertyBindingList *PIDController::propertyBindingList()
{
    if (!m_propertyBindingList)
        m_propertyBindingList = newPropertyBindingList(this, m_context);
    return m_propertyBindingList;
}

// Stores tuning only: setpoint, measurement and computed values are left out, which is why
// fromJson() ends by clearing the computed state.
QJsonValue PIDController::toJson(JsonContext *context)
{
    QJsonObject json;
    json.insert(QStringLiteral("kp"), writeDouble(m_kp));
    json.insert(QStringLiteral("ki"), writeDouble(m_ki));
    json.insert(QStringLiteral("kd"), writeDouble(m_kd));
    json.insert(QStringLiteral("setpointFilterRcTime"), writeDouble(m_setpointFilterRcTime));
    json.insert(QStringLiteral("setpointSlewRate"), writeDouble(m_setpointSlewRate));
    // The key differs from the property name; fromJson() reads the same key, so the two must
    // change together.
    json.insert(QStringLiteral("setpointZeroControlZero"), m_setpointThresholdEnabled);
    json.insert(QStringLiteral("setpointThreshold"), writeDouble(m_setpointThreshold));
    json.insert(QStringLiteral("controlMinimum"), writeDouble(m_controlMinimum));
    json.insert(QStringLiteral("controlMaximum"), writeDouble(m_controlMaximum));
    json.insert(QStringLiteral("ffA"), writeDouble(m_ffA));
    json.insert(QStringLiteral("ffB"), writeDouble(m_ffB));
    json.insert(QStringLiteral("ffC"), writeDouble(m_ffC));
    json.insert(QStringLiteral("stableMinimumTime"), writeDouble(m_stableMinimumTime));
    json.insert(QStringLiteral("stableMaximumDeviation"), writeDouble(m_stableMaximumDeviation));
    json.insert(QStringLiteral("stableGain"), writeDouble(m_stableGain));
    json.insert(QStringLiteral("invert"), m_invert);
    json.insert(QStringLiteral("kdRcTimeConstant"), writeDouble(m_kdFilter.rcTimeConstant()));
    // Passes the member rather than calling propertyBindingList(), so saving does not create a
    // list.
    writePropertyBindingList(context, json, m_propertyBindingList);
    return json;
}

void PIDController::fromJson(const QJsonValue &value, JsonContext *context)
{
    // A value that is no object becomes an empty one: the numbers and flags read here then keep
    // their current values, except m_kd, which becomes 0.
    const QJsonObject json = value.toObject();
    double d = 0;
    // The gains are taken silently; files from before the derivative term have no "kd".
    if (readDouble(json, "kp", &d))
        m_kp = d;
    if (readDouble(json, "ki", &d))
        m_ki = d;
    m_kd = readDouble(json, "kd", &d) ? d : 0.0;

    // A missing key keeps the current value, while null reaches the setter as NaN.
    const auto readInto = [&](const char *key, void (PIDController::*setter)(double)) {
        double v = 0;
        if (readDouble(json, key, &v))
            (this->*setter)(v);
    };
    readInto("setpointSlewRate", &PIDController::setSetpointSlewRate);
    readInto("setpointFilterRcTime", &PIDController::setSetpointFilterRcTime);
    const QJsonValue thresholdEnabled = json.value(QLatin1String("setpointZeroControlZero"));
    if (thresholdEnabled.isBool())
        setSetpointThresholdEnabled(thresholdEnabled.toBool());
    readInto("setpointThreshold", &PIDController::setSetpointThreshold);
    // A NaN limit fails its comparison in step() and so does not limit. An infinite limit, saved
    // as null, therefore still means no limit after loading.
    readInto("controlMinimum", &PIDController::setControlMinimum);
    readInto("controlMaximum", &PIDController::setControlMaximum);
    readInto("ffA", &PIDController::setFfA);
    readInto("ffB", &PIDController::setFfB);
    readInto("ffC", &PIDController::setFfC);
    readInto("stableMinimumTime", &PIDController::setStableMinimumTime);
    readInto("stableMaximumDeviation", &PIDController::setStableMaximumDeviation);
    readInto("stableGain", &PIDController::setStableGain);
    const QJsonValue invert = json.value(QLatin1String("invert"));
    if (invert.isBool())
        setInvert(invert.toBool());
    if (readDouble(json, "kdRcTimeConstant", &d))
        m_kdFilter.setRcTimeConstant(d);
    readPropertyBindingList(context, json, this);

    // Comes last because the old integral and output were computed with the previous tuning. It
    // also zeroes the integral where a loaded m_ki of 0 did not trigger onKiChanged().
    clearComputedState(0);
}

} // namespace zel

/*
 * Turns a duty cycle into on and off edges with two timers: a repeating one starts each cycle, and
 * a single-shot one ends the on-time within it. Both devices share runCycle for this. SoftPwm2
 * takes its output and state from a controller and reads the duty cycle in percent; SoftPwm has no
 * controller, cycles from construction on while its interval is positive, and reads the duty cycle
 * as a fraction. In both, startCycle checks that the output can be driven, and finishCycle writes
 * the off edge.
 */
#include "zel/drivers/soft/softpwm.h"

#include "zel/core/param/context.h"
#include "zel/core/param/paramguidata.h"
#include "zel/net/plantaccess.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/timebase.h"

#include <QJSEngine>
#include <QJsonObject>
#include <QPointer>

#include <cmath>

namespace zel {

namespace {

// The two types have different layouts: "interval" is a plain number in SoftPwm2 and a whole
// parameter object in SoftPwm, so neither restores the other's interval.
const JsonTypeRegistration<SoftPwm2> s_type2(QStringLiteral("zel::SoftPwm2"));
const JsonTypeRegistration<SoftPwm> s_type(QStringLiteral("zel::SoftPwm"));

void setUpParameter(Parameter *p, const QString &name, const QString &unit)
{
    p->setObjectName(name);
    p->setPolled(false);
    if (auto *gui = qobject_cast<ParamGuiData *>(p->getOrCreateComponent(Parameter::CID_Gui)))
        gui->setUnit(unit);
    QJSEngine::setObjectOwnership(p, QJSEngine::CppOwnership);
}

// Switches the output on for the on-time of one cycle of `period` ms at the duty fraction, and
// arms `offTimer` when the output has to go off within the cycle. A duty cycle that is not a
// positive number (0, negative, NaN) keeps the output off.
void runCycle(Parameter *out, QTimer *offTimer, int period, double duty)
{
    // Written as a negation because comparisons with NaN are false; NaN thus takes the off path
    // too.
    if (!(duty > 0)) {
        out->assignValue(false, Parameter::WfSync, now());
        return;
    }
    out->assignValue(true, Parameter::WfSync, now());
    // With a period of 1000, a duty of 0.25 switches on now and arms the off timer for 250 ms. A
    // duty of 1 or more arms nothing, so the output stays on into the next cycle without a gap.
    const double onTime = period * duty;
    if (!std::isfinite(onTime) || onTime >= period)
        return;
    // Rounding can reach the period: 999.6 of 1000 becomes 1000, and the output stays on. At the
    // other end 0.4 becomes 0, and the off edge follows from the event loop right after the on
    // edge.
    const int t = int(std::lround(onTime));
    if (t < period)
        offTimer->start(t);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// SoftPwm2

SoftPwm2::SoftPwm2(QObject *parent, Context *context)
    : DeviceBase(parent, context)
    , m_controller(this, Controller::StoreOutput, context)
    , m_dutyCycle(this, context)
{
    m_cycleTimer.setTimerType(Qt::PreciseTimer);
    m_cycleTimer.setSingleShot(false);
    m_offTimer.setTimerType(Qt::PreciseTimer);
    m_offTimer.setSingleShot(true);

    connect(&m_controller, &Controller::stateChanged, this, &SoftPwm2::stateChangedHandler);
    connect(&m_cycleTimer, &QTimer::timeout, this, &SoftPwm2::startCycle);
    connect(&m_offTimer, &QTimer::timeout, this, &SoftPwm2::finishCycle);

    setUpParameter(&m_dutyCycle, QStringLiteral("Duty Cycle"), QStringLiteral("%"));
    m_dutyCycle.setRaw(0.0);
    m_controller.setSetpoint(&m_dutyCycle);
}

SoftPwm2::~SoftPwm2()
{
    m_cycleTimer.stop();
    m_offTimer.stop();
}

void SoftPwm2::setInterval(int interval)
{
    if (m_interval == interval)
        return;
    m_interval = interval;
    emit intervalChanged();
    // Starting a running timer restarts it, so the new period counts from now. This happens in any
    // state; outside Setpoint startCycle ignores the ticks.
    if (interval <= 0)
        m_cycleTimer.stop();
    else
        m_cycleTimer.start(interval);
}

void SoftPwm2::stateChangedHandler()
{
    switch (m_controller.state()) {
    case Controller::Idle:
        // The output stays as it is: an edge switched on in this cycle stays on.
        m_cycleTimer.stop();
        m_offTimer.stop();
        break;
    case Controller::Setpoint:
        // The first cycle begins one full interval after the switch to Setpoint, not at once.
        if (m_interval > 0)
            m_cycleTimer.start(m_interval);
        else
            m_cycleTimer.stop();
        break;
    case Controller::Safe:
        // Both timers stop before the write, so neither a new cycle nor a leftover off edge
        // follows it.
        m_cycleTimer.stop();
        m_offTimer.stop();
        if (Parameter *out = m_controller.output())
            out->assignValue(false, Parameter::WfUpdateValue, now());
        break;
    }
}

void SoftPwm2::startCycle()
{
    if (m_controller.state() != Controller::Setpoint || !PlantAccess::allowed())
        return;
    Parameter *out = m_controller.output();
    if (!out || !out->isDeviceReady())
        return;
    // Percent becomes a fraction here, a raw 25 giving 0.25. The value is read once per cycle, so
    // a change takes effect at the next cycle start.
    runCycle(out, &m_offTimer, m_interval, m_dutyCycle.raw().toDouble() * 0.01);
}

// Plant access is not asked for here, so a cycle already begun still gets its off edge when access
// is withdrawn meanwhile.
void SoftPwm2::finishCycle()
{
    Parameter *out = m_controller.output();
    if (out && out->isDeviceReady())
        out->assignValue(false, Parameter::WfSync, now());
}

QJsonValue SoftPwm2::toJson(JsonContext *context)
{
    QJsonObject json = DeviceBase::toJson(context).toObject();
    json.insert(QStringLiteral("dutycycle"), context->toJson(&m_dutyCycle));
    json.insert(QStringLiteral("interval"), m_interval);
    json.insert(QStringLiteral("controller"), context->toJson(&m_controller));
    return json;
}

void SoftPwm2::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    DeviceBase::fromJson(json, context);
    const QJsonValue duty = object.value(QStringLiteral("dutycycle"));
    if (duty.isObject())
        context->fromJson(&m_dutyCycle, duty);
    // Set before the controller is loaded, so that a change to Setpoint during loading starts the
    // timer with the loaded period.
    setInterval(object.value(QStringLiteral("interval")).toInt(m_interval));
    const QJsonValue controller = object.value(QStringLiteral("controller"));
    if (controller.isObject())
        context->fromJson(&m_controller, controller);
    // Older files name the output at the top level.
    const QJsonValue output = object.value(QStringLiteral("output"));
    if (!output.isUndefined() && !output.isNull()) {
        const QPointer<SoftPwm2> self(this);
        context->objectFromDynId(output, [self](QObject *o) {
            if (self)
                self->m_controller.setOutput(qobject_cast<Parameter *>(o));
        });
    }
}

// ---------------------------------------------------------------------------------------------
// SoftPwm

SoftPwm::SoftPwm(QObject *parent, Context *context)
    : Device(parent, context)
    , m_dutyCycle(this, context)
    , m_interval(this, context)
{
    m_cycleTimer.setTimerType(Qt::PreciseTimer);
    m_cycleTimer.setSingleShot(false);
    m_offTimer.setTimerType(Qt::PreciseTimer);
    m_offTimer.setSingleShot(true);
    connect(&m_cycleTimer, &QTimer::timeout, this, &SoftPwm::startCycle);
    connect(&m_offTimer, &QTimer::timeout, this, &SoftPwm::finishCycle);

    setUpParameter(&m_dutyCycle, QStringLiteral("Duty Cycle"), QString());
    m_dutyCycle.setRaw(0.0);
    setUpParameter(&m_interval, QStringLiteral("Interval"), QStringLiteral("ms"));
    // Assigned before rawChanged is connected, so the direct call to followInterval below is what
    // first starts the timer, at 1000 ms.
    m_interval.assignRaw(1000, Parameter::WfDefault);

    // The period of the cycle is the parameter's, also after a project sets it.
    connect(&m_interval, &Parameter::rawChanged, this, &SoftPwm::followInterval);
    followInterval();
}

SoftPwm::~SoftPwm()
{
    m_cycleTimer.stop();
    m_offTimer.stop();
}

void SoftPwm::followInterval()
{
    bool ok = false;
    const int period = m_interval.raw().toInt(&ok);
    // A value that is not a number, or is 0 or less, stops new cycles. The off timer is left
    // alone, so a pulse already begun still ends.
    if (!ok || period <= 0) {
        m_cycleTimer.stop();
        return;
    }
    // An unchanged period leaves the running timer alone; starting it again would push the next
    // cycle back by up to a full period.
    if (!m_cycleTimer.isActive() || m_cycleTimer.interval() != period)
        m_cycleTimer.start(period);
}

void SoftPwm::setOutput(Parameter *output)
{
    if (m_output == output)
        return;
    // Left connected, the old output's destruction would later clear the new output.
    if (m_output)
        disconnect(m_output, &QObject::destroyed, this, &SoftPwm::outputDestroyedHandler);
    m_output = output;
    if (m_output)
        connect(m_output, &QObject::destroyed, this, &SoftPwm::outputDestroyedHandler);
    emit outputChanged();
}

// When destroyed() is emitted the Parameter part is already gone, so the output is only forgotten,
// and Qt drops the connection itself. The cycle timer runs on, and startCycle returns early until
// setOutput provides a new output.
void SoftPwm::outputDestroyedHandler(QObject *)
{
    m_output = nullptr;
    emit outputChanged();
}

void SoftPwm::startCycle()
{
    if (!m_output || !m_output->isDeviceReady() || !PlantAccess::allowed())
        return;
    // The raw duty cycle is already a fraction, 0.25 for a quarter of the period, so it is not
    // scaled as in SoftPwm2.
    runCycle(m_output, &m_offTimer, m_interval.raw().toInt(), m_dutyCycle.raw().toDouble());
}

void SoftPwm::finishCycle()
{
    if (m_output && m_output->isDeviceReady())
        m_output->assignValue(false, Parameter::WfSync, now());
}

QJsonValue SoftPwm::toJson(JsonContext *context)
{
    QJsonObject json = Device::toJson(context).toObject();
    json.insert(QStringLiteral("dutycycle"), context->toJson(&m_dutyCycle));
    json.insert(QStringLiteral("interval"), context->toJson(&m_interval));
    json.insert(QStringLiteral("output"), context->objectToId(m_output));
    return json;
}

void SoftPwm::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    Device::fromJson(json, context);
    const QJsonValue duty = object.value(QStringLiteral("dutycycle"));
    if (duty.isObject())
        context->fromJson(&m_dutyCycle, duty);
    // A raw value changed by loading reaches the timer through rawChanged and followInterval, so
    // nothing is restarted here.
    const QJsonValue interval = object.value(QStringLiteral("interval"));
    if (interval.isObject())
        context->fromJson(&m_interval, interval);
    const QPointer<SoftPwm> self(this);
    // A missing output is looked up as id 0 instead of being skipped. The guarded pointer covers a
    // device destroyed before the callback runs.
    context->objectFromId(
        object.value(QStringLiteral("output")).toInt(0),
        [self](QObject *o) {
            if (self)
                self->setOutput(qobject_cast<Parameter *>(o));
        },
        true);
}

} // namespace zel

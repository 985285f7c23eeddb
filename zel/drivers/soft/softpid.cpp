/*
 * Closes a PID loop from a repeating timer. A tick only starts a read of the input; the PID step,
 * the output write and the drift check run when that read completes, so state and roles are
 * checked again there. The controller's state drives the timer: stateChangedHandler starts it on
 * Setpoint and stops it on Idle and Safe. A read error or a lasting deviation sets the alarm
 * parameter, whose change leads, with safeOnAlarm set, through alarmValueChangedHandler to Safe
 * and so back to stateChangedHandler. Loading accepts the present layout and older ones.
 */
#include "zel/drivers/soft/softpid.h"

#include "zel/core/io/iocollector.h"
#include "zel/core/param/context.h"
#include "zel/core/script/propertybindinglist.h"
#include "zel/net/plantaccess.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/timebase.h"

#include <QDebug>
#include <QJSEngine>
#include <QJsonObject>
#include <QPointer>

#include <cmath>

namespace zel {

namespace {

// Nothing else here refers to this object: its construction during static initialisation is what
// ties the type name to the class.
const JsonTypeRegistration<SoftPIDController> s_type(QStringLiteral("zel::SoftPIDController"));

// The device as the loop's log lines name it: class name and quoted object name.
struct LogName
{
    const QObject *object;
};

QDebug operator<<(QDebug debug, LogName name)
{
    // The saver puts the stream's spacing back on return; without it nospace() would also glue
    // together the log text after the name. A device named Oven prints as
    // zel::SoftPIDController("Oven").
    QDebugStateSaver saver(debug);
    debug.nospace();
    if (!name.object)
        debug << "DeviceBase(null)";
    else
        debug << name.object->metaObject()->className() << '(' << name.object->objectName() << ')';
    return debug;
}

// Setters emit on any change; a NaN is never equal to what was stored.
bool differs(double a, double b)
{
    return !(a == b);
}

} // namespace

SoftPIDController::SoftPIDController(QObject *parent, Context *context)
    : DeviceBase(parent, context)
    , m_pid(this, context)
    , m_alarm(this, context)
    , m_setpoint(this, context)
    , m_controller(this, Controller::StoreInput | Controller::StoreOutput, context)
{
    // Qt's default coarse timer may be off by about 5 percent, 10 ms at 200 ms, while controlStep
    // takes the nominal interval as its time step.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(false);
    m_timer.setInterval(m_interval);

    connect(&m_alarm, &Parameter::valueChanged, this, &SoftPIDController::alarmValueChangedHandler);
    connect(&m_controller, &Controller::stateChanged, this,
            &SoftPIDController::stateChangedHandler);
    connect(&m_timer, &QTimer::timeout, this, &SoftPIDController::tick);

    m_alarm.setObjectName(QStringLiteral("Alarm"));
    m_alarm.setRaw(false);
    m_alarm.setPolled(false);
    // The parameter is a member of the device, so the script engine must never delete it.
    QJSEngine::setObjectOwnership(&m_alarm, QJSEngine::CppOwnership);
    m_setpoint.setObjectName(QStringLiteral("Setpoint"));
    m_setpoint.setRaw(0.0);
    m_setpoint.setPolled(false);
    QJSEngine::setObjectOwnership(&m_setpoint, QJSEngine::CppOwnership);

    // The controller is created with the flags for storing input and output only, so the setpoint
    // link is made here, and toJson saves the parameter itself.
    m_controller.setSetpoint(&m_setpoint);
}

SoftPIDController::~SoftPIDController()
{
    // The members go in reverse order; the loop must not fire into a half-destroyed device.
    m_timer.stop();
}

void SoftPIDController::setSetpointTimeout(double setpointTimeout)
{
    if (!differs(m_setpointTimeout, setpointTimeout))
        return;
    m_setpointTimeout = setpointTimeout;
    emit setpointTimeoutChanged();
}

void SoftPIDController::setSetpointDeviationMax(double setpointDeviationMax)
{
    if (!differs(m_setpointDeviationMax, setpointDeviationMax))
        return;
    m_setpointDeviationMax = setpointDeviationMax;
    emit setpointDeviationMaxChanged();
}

void SoftPIDController::setSafeOutput(double safeOutput)
{
    if (!differs(m_safeOutput, safeOutput))
        return;
    m_safeOutput = safeOutput;
    emit safeOutputChanged();
}

void SoftPIDController::setSafeOnAlarm(bool safeOnAlarm)
{
    if (m_safeOnAlarm == safeOnAlarm)
        return;
    m_safeOnAlarm = safeOnAlarm;
    emit safeOnAlarmChanged();
}

void SoftPIDController::setAutoResetAlarm(bool autoResetAlarm)
{
    if (m_autoResetAlarm == autoResetAlarm)
        return;
    m_autoResetAlarm = autoResetAlarm;
    emit autoResetAlarmChanged();
}

void SoftPIDController::setInterval(int interval)
{
    if (m_interval == interval)
        return;
    m_interval = interval;
    // On a running timer this replaces the period at once. For a non-positive value the timer
    // keeps its old period and is only stopped.
    if (interval > 0)
        m_timer.setInterval(interval);
    // Going from 0 back to 200 restarts the loop only in Setpoint; in Idle or Safe the new period
    // waits for startLoop.
    if (interval <= 0)
        m_timer.stop();
    else if (m_controller.state() == Controller::Setpoint && !m_timer.isActive())
        m_timer.start();
    emit intervalChanged();
}

void SoftPIDController::setResetOnStart(bool resetOnStart)
{
    if (m_resetOnStart == resetOnStart)
        return;
    m_resetOnStart = resetOnStart;
    emit resetOnStartChanged();
}

void SoftPIDController::startLoop()
{
    // start() uses the period already set on the timer, and the first tick comes one full period
    // later. Entering Setpoint with an interval of 0 leaves the loop stopped until setInterval
    // gets a positive value.
    if (m_interval > 0)
        m_timer.start();
    else
        m_timer.stop();
}

void SoftPIDController::stateChangedHandler()
{
    switch (m_controller.state()) {
    case Controller::Idle:
        m_timer.stop();
        break;
    case Controller::Setpoint:
        // The PID is handed the present input and output values before the first tick, so that it
        // does not carry on from an earlier run. A role that is not set counts as 0.
        if (m_resetOnStart) {
            Parameter *out = m_controller.output();
            Parameter *in = m_controller.input();
            const double outValue = out ? out->value().toDouble() : 0.0;
            const double inValue = in ? in->value().toDouble() : 0.0;
            m_pid.reset(inValue, outValue);
        }
        startLoop();
        break;
    case Controller::Safe:
        // Stopped before the write, so that no further tick follows the safe value; a read still
        // under way is dropped by the state check in controlStep.
        m_timer.stop();
        if (Parameter *out = m_controller.output())
            out->assignValue(m_safeOutput, Parameter::WfUpdateValue, now());
        break;
    }
}

// A tick that cannot run is dropped, not queued: without plant access, while simEnabled() holds or
// with an input that is not ready, no read starts, nothing is written and no alarm is raised. The
// next timeout tries again.
void SoftPIDController::tick()
{
    if (!PlantAccess::allowed())
        return;
    if (m_controller.simEnabled())
        return;
    Parameter *in = m_controller.input();
    if (!in || !in->isDeviceReady())
        return;
    in->read(IoContinuation::create(this, [this](const IoResult &result) { controlStep(result); }),
             Zel::IoFlags());
}

void SoftPIDController::controlStep(const IoResult &result)
{
    // Between the tick and this completion the state may have changed or a role been cleared; a
    // late result must not overwrite the safe output.
    Parameter *in = m_controller.input();
    Parameter *out = m_controller.output();
    if (m_controller.state() != Controller::Setpoint || !in || !out)
        return;
    double t = now();

    // A failed read leaves the PID and the output as they are, and raises the alarm at once,
    // without waiting for setpointTimeout.
    if (!result.error.isEmpty()) {
        qWarning() << "PID" << LogName { this } << in->name() << result.error;
        m_alarm.assignRaw(true, Parameter::WfDefault, t);
        return;
    }

    m_pid.setMeasurement(in->value().toDouble());
    m_pid.setSetpoint(m_setpoint.value().toDouble());
    // The time step is the nominal interval in seconds, 200 ms giving 0.2, not the time measured
    // since the last step.
    m_pid.step(m_interval * 0.001);
    t = now();
    out->assignValue(m_pid.control(), Parameter::WfUpdateValue, t);

    // A NaN difference is not "outside": a sensor that has no reading does not count as drift.
    // The unstable period is timed on the monotonic clock: setting the wall clock neither
    // holds the alarm back nor raises it early.
    const bool outside = std::abs(m_pid.measurement() - m_pid.setpoint()) > m_setpointDeviationMax;
    // m_unstableSince is 0 while no deviation is being timed, otherwise the clock value at which
    // it began. With a limit of 5 and a timeout of 60, a difference of 6 at clock 100 stores 100;
    // samples before 160 are not judged, and from 160 on the current one decides between ending
    // the period and raising the alarm.
    const double clock = TimeBase::monotonic();
    const bool elapsed = clock >= m_unstableSince + m_setpointTimeout;
    if (m_unstableSince > 0) {
        if (!elapsed)
            return;
        if (!outside) {
            qDebug() << "PID" << LogName { this } << "Stable";
            m_unstableSince = 0;
            if (m_autoResetAlarm)
                m_alarm.assignRaw(false, Parameter::WfDefault, t);
        } else if (!m_alarm.raw().toBool()) {
            // Reached once per alarm: while the alarm stays set, later samples outside the limit
            // skip this branch although m_unstableSince is still set.
            qDebug() << "PID" << LogName { this } << "Still unstable after timeout, alarm raised";
            m_alarm.assignRaw(true, Parameter::WfDefault, t);
        }
    } else if (outside) {
        qDebug() << "PID" << LogName { this } << "Destabilized due to external factors";
        m_unstableSince = clock;
    }
}

// The signal comes for both directions, but only a change to true acts. Clearing the alarm does
// not bring the controller back from Safe.
void SoftPIDController::alarmValueChangedHandler()
{
    if (!m_alarm.value().toBool() || !m_safeOnAlarm)
        return;
    qInfo() << "PID" << LogName { this } << "Alarm triggered, going to safe mode";
    m_controller.setState(Controller::Safe);
}

QJsonValue SoftPIDController::toJson(JsonContext *context)
{
    QJsonObject json = DeviceBase::toJson(context).toObject();
    json.insert(QStringLiteral("alarm"), context->toJson(&m_alarm));
    json.insert(QStringLiteral("setpoint"), context->toJson(&m_setpoint));
    json.insert(QStringLiteral("pid"), context->toJson(&m_pid));
    json.insert(QStringLiteral("setpointTimeout"), m_setpointTimeout);
    json.insert(QStringLiteral("safeOutput"), m_safeOutput);
    json.insert(QStringLiteral("autoResetAlarm"), m_autoResetAlarm);
    json.insert(QStringLiteral("safeOnAlarm"), m_safeOnAlarm);
    json.insert(QStringLiteral("controller"), context->toJson(&m_controller));
    // Kept so that a tuned loop comes back as it was saved.
    json.insert(QStringLiteral("interval"), m_interval);
    json.insert(QStringLiteral("resetOnStart"), m_resetOnStart);
    json.insert(QStringLiteral("setpointDeviationMax"), m_setpointDeviationMax);
    return json;
}

void SoftPIDController::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    DeviceBase::fromJson(json, context);

    // Older files name the roles at the top level.
    const QPointer<SoftPIDController> self(this);
    const QJsonValue input = object.value(QStringLiteral("input"));
    if (!input.isUndefined()) {
        context->objectFromId(
            input.toInt(0),
            [self](QObject *o) {
                // The callback may run after the device is gone, hence the guarded pointer. An
                // object that is not a Parameter casts to null and clears the role.
                if (self)
                    self->m_controller.setInput(qobject_cast<Parameter *>(o));
            },
            false);
    }
    const QJsonValue output = object.value(QStringLiteral("output"));
    if (!output.isUndefined()) {
        context->objectFromId(
            output.toInt(0),
            [self](QObject *o) {
                if (self)
                    self->m_controller.setOutput(qobject_cast<Parameter *>(o));
            },
            false);
    }

    const QJsonValue controller = object.value(QStringLiteral("controller"));
    if (controller.isObject())
        context->fromJson(&m_controller, controller);
    const QJsonValue alarm = object.value(QStringLiteral("alarm"));
    if (alarm.isObject())
        context->fromJson(&m_alarm, alarm);
    const QJsonValue setpoint = object.value(QStringLiteral("setpoint"));
    if (setpoint.isObject())
        context->fromJson(&m_setpoint, setpoint);
    const QJsonValue pid = object.value(QStringLiteral("pid"));
    if (pid.isObject())
        context->fromJson(&m_pid, pid);
    // The present value is the fallback, so a missing key or one of the wrong type changes
    // nothing. That includes an interval of 200.5, since toInt() accepts whole numbers only.
    setSetpointTimeout(object.value(QStringLiteral("setpointTimeout")).toDouble(m_setpointTimeout));
    setAutoResetAlarm(object.value(QStringLiteral("autoResetAlarm")).toBool(m_autoResetAlarm));
    setSafeOutput(object.value(QStringLiteral("safeOutput")).toDouble(m_safeOutput));
    setSafeOnAlarm(object.value(QStringLiteral("safeOnAlarm")).toBool(m_safeOnAlarm));
    setInterval(object.value(QStringLiteral("interval")).toInt(m_interval));
    setResetOnStart(object.value(QStringLiteral("resetOnStart")).toBool(m_resetOnStart));
    setSetpointDeviationMax(
        object.value(QStringLiteral("setpointDeviationMax")).toDouble(m_setpointDeviationMax));

    // Older files keep the PID's property parameters as "pid.<property>" members.
    const QJsonObject parameters = object.value(QStringLiteral("parameters")).toObject();
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        // A key such as "pid.x" splits into "pid" and "x". Other prefixes are ignored, and a name
        // for which no parameter comes back is skipped.
        const QStringList parts = it.key().split(QLatin1Char('.'));
        if (parts.value(0) != QLatin1String("pid"))
            continue;
        qDebug() << "zel::SoftPIDController::fromJson"
                 << "Upgrading" << parts;
        if (Parameter *p = m_pid.propertyBindingList()->createParameter(parts.value(1)))
            context->fromJson(p, it.value());
    }
}

} // namespace zel

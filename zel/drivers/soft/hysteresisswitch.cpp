#include "zel/drivers/soft/hysteresisswitch.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/net/plantaccess.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/timebase.h"
#include "zel/serialize/timebase.h"

#include <QJsonObject>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

const JsonTypeRegistration<HysteresisSwitch> s_type(QStringLiteral("zel::HysteresisSwitch"));

} // namespace

HysteresisSwitch::HysteresisSwitch(QObject *parent, Context *context)
    : DeviceBase(parent, context)
    , m_outputs(this)
    , m_controller(this, Controller::StoreSetpoint | Controller::StoreInput, context)
{
    m_outputs.setObjectOwnership(true);
    m_outputs.setJsonType(QStringLiteral("zel::HysteresisSwitchOutput"));
    m_outputs.setElementType(&HysteresisSwitchOutput::staticMetaObject);

    connect(&m_updateTimer, &QTimer::timeout, this, &HysteresisSwitch::updateOutput);
    m_updateTimer.setSingleShot(false);
    m_updateTimer.setTimerType(Qt::CoarseTimer);
    m_updateTimer.start(1000);
    connect(&m_controller, &Controller::stateChanged, this, &HysteresisSwitch::stateChangedHandler);
    connect(&m_controller, &Controller::setpointChanged, this,
            &HysteresisSwitch::setpointChangedHandler);
    connect(&m_outputs, &ObjectListModel::objectAdded, this, [this](QObject *o) {
        if (auto *range = qobject_cast<HysteresisSwitchOutput *>(o))
            connect(range, &HysteresisSwitchOutput::configChanged, this,
                    &HysteresisSwitch::markConfigDirty, Qt::UniqueConnection);
        markConfigDirty();
    });
    connect(&m_outputs, &ObjectListModel::objectRemoved, this, [this](QObject *o) {
        if (auto *range = qobject_cast<HysteresisSwitchOutput *>(o))
            disconnect(range, &HysteresisSwitchOutput::configChanged, this,
                       &HysteresisSwitch::markConfigDirty);
        markConfigDirty();
    });
}

HysteresisSwitch::~HysteresisSwitch()
{
    // The members go one by one: nothing they emit on the way may reach this half-gone switch.
    m_updateTimer.stop();
    disconnect(&m_outputs, nullptr, this, nullptr);
    if (m_activeOutput)
        disconnect(m_activeOutput, nullptr, this, nullptr);
    if (m_setpoint)
        disconnect(m_setpoint, nullptr, this, nullptr);
    disconnect(&m_controller, nullptr, this, nullptr);
}

void HysteresisSwitch::setHoldTime(double holdTime)
{
    if (m_holdTime == holdTime)
        return;
    m_holdTime = holdTime;
    emit holdTimeChanged();
}

void HysteresisSwitch::setCrossFade(bool crossFade)
{
    if (m_crossFade == crossFade)
        return;
    m_crossFade = crossFade;
    emit crossFadeChanged();
    markConfigDirty();
}

void HysteresisSwitch::markConfigDirty()
{
    if (m_configDirty)
        return;
    m_configDirty = true;
    QTimer::singleShot(0, this, [this] {
        m_configDirty = false;
        emit configChanged();
    });
}

void HysteresisSwitch::setpointChangedHandler()
{
    Parameter *s = m_controller.setpoint();
    if (s == m_setpoint)
        return;
    if (m_setpoint) {
        disconnect(m_setpoint, &Parameter::valueChanged, this, &HysteresisSwitch::updateOutput);
        disconnect(m_setpoint, &QObject::destroyed, this, &HysteresisSwitch::inputDestroyedHandler);
    }
    m_setpoint = s;
    if (m_setpoint) {
        connect(m_setpoint, &QObject::destroyed, this, &HysteresisSwitch::inputDestroyedHandler);
        connect(m_setpoint, &Parameter::valueChanged, this, &HysteresisSwitch::updateOutput);
    }
    emit inputChanged();
}

void HysteresisSwitch::inputDestroyedHandler(QObject *)
{
    m_setpoint = nullptr;
    emit inputChanged();
}

void HysteresisSwitch::activeOutputDestroyedHandler(QObject *)
{
    m_activeOutput = nullptr;
    emit activeOutputChanged();
}

QList<HysteresisSwitchOutput *> HysteresisSwitch::sortedOutputs()
{
    QList<HysteresisSwitchOutput *> ranges;
    for (QObject *object : m_outputs.objects()) {
        auto *range = qobject_cast<HysteresisSwitchOutput *>(object);
        // A NaN bound fails the comparison and leaves the range out.
        if (range && range->output() && range->max() - range->min() > 0)
            ranges.append(range);
    }
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const HysteresisSwitchOutput *a, const HysteresisSwitchOutput *b) {
                         return a->min() < b->min();
                     });
    return ranges;
}

void HysteresisSwitch::stateChangedHandler()
{
    const Controller::State state = m_controller.state();
    for (QObject *object : m_outputs.objects()) {
        auto *range = qobject_cast<HysteresisSwitchOutput *>(object);
        Parameter *p = range ? range->output() : nullptr;
        if (!p)
            continue;
        if (state == Controller::Idle)
            p->releaseValueSource(&m_controller);
        else
            p->switchValueSource(&m_controller);
    }
    updateOutput();
}

void HysteresisSwitch::updateOutput()
{
    if (!m_setpoint || !PlantAccess::allowed())
        return;
    double x = 0;
    switch (m_controller.state()) {
    case Controller::Idle:
        return;
    case Controller::Setpoint: {
        bool ok = false;
        x = m_setpoint->value().toDouble(&ok);
        if (!ok)
            return;
        break;
    }
    case Controller::Safe:
        x = 0;
        break;
    }
    if (!std::isfinite(x))
        return;

    const QList<HysteresisSwitchOutput *> ranges = sortedOutputs();
    if (m_crossFade)
        crossFadeRanges(ranges, x);
    else
        switchRanges(ranges, x);
    writeRanges(ranges);
}

void HysteresisSwitch::switchRanges(const QList<HysteresisSwitchOutput *> &ranges, double x)
{
    HysteresisSwitchOutput *a = m_activeOutput;
    // The hold time runs on the monotonic clock, so a wall clock set back does not stretch it.
    const double t = TimeBase::monotonic();
    // The chosen range keeps the value inside its band and, while the hold time runs, outside
    // it too. A range that is no longer usable is not kept.
    if (a && ranges.contains(a)
        && ((a->min() <= x && x <= a->max()) || t <= m_lastSwitchTime + m_holdTime)) {
        a->setTarget(x);
        return;
    }

    HysteresisSwitchOutput *chosen = nullptr;
    for (HysteresisSwitchOutput *r : ranges) {
        if (!chosen && r->min() <= x && x <= r->max()) {
            chosen = r;
            r->setActive(true);
            r->setTarget(x);
        } else {
            r->setActive(false);
            r->setTarget(0);
        }
    }
    m_lastSwitchTime = t;
    setActiveOutput(chosen);
}

void HysteresisSwitch::setActiveOutput(HysteresisSwitchOutput *output)
{
    if (output == m_activeOutput)
        return;
    if (m_activeOutput)
        disconnect(m_activeOutput, &QObject::destroyed, this,
                   &HysteresisSwitch::activeOutputDestroyedHandler);
    m_activeOutput = output;
    if (m_activeOutput)
        connect(m_activeOutput, &QObject::destroyed, this,
                &HysteresisSwitch::activeOutputDestroyedHandler);
    emit activeOutputChanged();
}

void HysteresisSwitch::crossFadeRanges(const QList<HysteresisSwitchOutput *> &ranges, double x)
{
    const qsizetype n = ranges.size();
    if (n < 2)
        return;
    for (qsizetype i = 0; i + 1 < n; ++i) {
        HysteresisSwitchOutput *lo = ranges[i];
        HysteresisSwitchOutput *hi = ranges[i + 1];
        double l = 0;
        double h = 0;
        if (lo->crossLoMax() <= x && x <= lo->crossHiMin()) {
            l = x;
        } else if (hi->crossLoMax() <= x && x <= hi->crossHiMin()) {
            h = x;
        } else if (lo->crossHiMin() <= x && x <= hi->crossLoMax()) {
            if (x < lo->crossHiMax()) {
                if (hi->active()) {
                    h = hi->min();
                    l = x - hi->min();
                } else {
                    l = x;
                }
            } else if (x > hi->crossLoMin()) {
                if (lo->active()) {
                    l = lo->min();
                    h = x - lo->min();
                } else {
                    h = x;
                }
            } else {
                const double span = hi->crossLoMin() - lo->crossHiMax();
                if (span > 0) {
                    h = hi->min()
                        + (x - lo->crossHiMax()) * (hi->crossLoMin() - lo->min() - hi->min())
                            / span;
                    l = x - h;
                } else if (hi->active() && !lo->active()) {
                    // Bounds that leave no room for a fade: no share is computed from them,
                    // the value stays whole with the range that carries it.
                    h = x;
                } else {
                    l = x;
                }
            }
        } else {
            continue;
        }
        lo->setTarget(l);
        lo->setActive(l != 0);
        hi->setTarget(h);
        hi->setActive(h != 0);
        for (HysteresisSwitchOutput *other : ranges) {
            if (other != lo && other != hi) {
                other->setActive(false);
                other->setTarget(0);
            }
        }
        return;
    }
}

void HysteresisSwitch::writeRanges(const QList<HysteresisSwitchOutput *> &ranges)
{
    const double t = now();
    QSet<Parameter *> all;
    QSet<Parameter *> on;
    for (HysteresisSwitchOutput *r : ranges) {
        if (Parameter *p = r->output()) {
            if (!sameValue(p->value(), QVariant(r->target())))
                p->assignValue(r->target(), Parameter::WfUpdateValue, t);
        }
    }
    for (HysteresisSwitchOutput *r : ranges) {
        for (QObject *object : r->activeParameters()->objects()) {
            if (auto *p = qobject_cast<Parameter *>(object)) {
                all.insert(p);
                if (r->active())
                    on.insert(p);
            }
        }
    }
    for (Parameter *p : std::as_const(all)) {
        const bool d = on.contains(p);
        if (!sameValue(p->value(), QVariant(d)))
            p->assignValue(d, Parameter::WfDefault, t);
    }
}

QJsonValue HysteresisSwitch::toJson(JsonContext *context)
{
    QJsonObject json = DeviceBase::toJson(context).toObject();
    json.insert(QStringLiteral("objectName"), objectName());
    json.insert(QStringLiteral("outputs"), m_outputs.toJson(context));
    json.insert(QStringLiteral("controller"), context->toJson(&m_controller));
    json.insert(QStringLiteral("holdTime"), m_holdTime);
    json.insert(QStringLiteral("crossFade"), m_crossFade);
    return json;
}

void HysteresisSwitch::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    DeviceBase::fromJson(json, context);
    setObjectName(object.value(QStringLiteral("objectName")).toString());

    m_outputs.fromJson(object.value(QStringLiteral("outputs")), context);

    // Older files keep the switch's "enabled" in its own parameter map; it is the controller's
    // "state" now.
    QJsonObject controller = object.value(QStringLiteral("controller")).toObject();
    const QJsonObject ownMap = object.value(QStringLiteral("parameterMap")).toObject();
    if (ownMap.contains(QLatin1String("enabled"))) {
        QJsonObject map = controller.value(QStringLiteral("parameterMap")).toObject();
        map.insert(QStringLiteral("state"), ownMap.value(QLatin1String("enabled")));
        controller.insert(QStringLiteral("parameterMap"), map);
    }
    context->fromJson(&m_controller, controller);

    // Older files name the demanded value at the top level.
    const QJsonValue input = object.value(QStringLiteral("input"));
    if (!input.isUndefined()) {
        const QPointer<HysteresisSwitch> self(this);
        context->objectFromId(
            input.toInt(0),
            [self](QObject *o) {
                if (self)
                    self->m_controller.setSetpoint(qobject_cast<Parameter *>(o));
            },
            false);
    }

    setHoldTime(object.value(QStringLiteral("holdTime")).toDouble(m_holdTime));
    setCrossFade(object.value(QStringLiteral("crossFade")).toBool(m_crossFade));
    readParameterMap(context, json, this);
}

} // namespace zel

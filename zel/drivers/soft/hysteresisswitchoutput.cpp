#include "zel/drivers/soft/hysteresisswitchoutput.h"

#include "zel/core/param/parameter.h"
#include "zel/drivers/soft/hysteresisswitch.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonObject>
#include <QPointer>

namespace zel {

namespace {

const JsonTypeRegistration<HysteresisSwitchOutput>
    s_type(QStringLiteral("zel::HysteresisSwitchOutput"));

} // namespace

HysteresisSwitchOutput::HysteresisSwitchOutput(QObject *parent)
    : QObject(parent)
    , m_activeParameters(this)
{
}

HysteresisSwitchOutput::~HysteresisSwitchOutput() = default;

HysteresisSwitch *HysteresisSwitchOutput::owningSwitch() const
{
    QObject *list = parent();
    return list ? qobject_cast<HysteresisSwitch *>(list->parent()) : nullptr;
}

void HysteresisSwitchOutput::setOutput(Parameter *output)
{
    if (m_output == output)
        return;
    HysteresisSwitch *owner = owningSwitch();
    if (m_output) {
        disconnect(m_output, &QObject::destroyed, this,
                   &HysteresisSwitchOutput::outputDestroyedHandler);
        if (owner)
            m_output->removeValueSource(owner->controller());
    }
    m_output = output;
    if (m_output) {
        connect(m_output, &QObject::destroyed, this,
                &HysteresisSwitchOutput::outputDestroyedHandler);
        if (owner)
            m_output->addValueSource(owner->controller());
    }
    emit outputChanged();
}

void HysteresisSwitchOutput::outputDestroyedHandler(QObject *)
{
    m_output = nullptr;
    emit outputChanged();
}

void HysteresisSwitchOutput::setBound(double &member, double value,
                                      void (HysteresisSwitchOutput::*changed)())
{
    // Any difference counts, and a NaN is never equal to anything.
    if (member == value)
        return;
    member = value;
    emit(this->*changed)();
    emit configChanged();
}

void HysteresisSwitchOutput::setMin(double min)
{
    setBound(m_min, min, &HysteresisSwitchOutput::minChanged);
}

void HysteresisSwitchOutput::setMax(double max)
{
    setBound(m_max, max, &HysteresisSwitchOutput::maxChanged);
}

void HysteresisSwitchOutput::setCrossLoMin(double value)
{
    setBound(m_crossLoMin, value, &HysteresisSwitchOutput::crossLoMinChanged);
}

void HysteresisSwitchOutput::setCrossLoMax(double value)
{
    setBound(m_crossLoMax, value, &HysteresisSwitchOutput::crossLoMaxChanged);
}

void HysteresisSwitchOutput::setCrossHiMin(double value)
{
    setBound(m_crossHiMin, value, &HysteresisSwitchOutput::crossHiMinChanged);
}

void HysteresisSwitchOutput::setCrossHiMax(double value)
{
    setBound(m_crossHiMax, value, &HysteresisSwitchOutput::crossHiMaxChanged);
}

void HysteresisSwitchOutput::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
}

void HysteresisSwitchOutput::setTarget(double target)
{
    if (m_target == target)
        return;
    m_target = target;
    emit targetChanged();
}

QJsonValue HysteresisSwitchOutput::toJson(JsonContext *context)
{
    return QJsonObject {
        { QStringLiteral("objectName"), objectName() },
        { QStringLiteral("output"), context->objectToId(m_output) },
        { QStringLiteral("activeParameters"), m_activeParameters.toJson(context) },
        { QStringLiteral("min"), m_min },
        { QStringLiteral("max"), m_max },
        { QStringLiteral("crossLoMin"), m_crossLoMin },
        { QStringLiteral("crossLoMax"), m_crossLoMax },
        { QStringLiteral("crossHiMin"), m_crossHiMin },
        { QStringLiteral("crossHiMax"), m_crossHiMax },
    };
}

void HysteresisSwitchOutput::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    setObjectName(object.value(QStringLiteral("objectName")).toString());

    const QPointer<HysteresisSwitchOutput> self(this);
    context->objectFromId(
        object.value(QStringLiteral("output")).toInt(0),
        [self](QObject *o) {
            if (self)
                self->setOutput(qobject_cast<Parameter *>(o));
        },
        false);

    // Older files name a single valve under "active".
    const QJsonValue active = object.value(QStringLiteral("active"));
    if (!active.isUndefined()) {
        context->objectFromId(
            active.toInt(0),
            [self](QObject *o) {
                if (self)
                    self->m_activeParameters.append(qobject_cast<Parameter *>(o));
            },
            false);
    } else {
        m_activeParameters.fromJson(object.value(QStringLiteral("activeParameters")), context);
    }

    setMin(object.value(QStringLiteral("min")).toDouble(m_min));
    setMax(object.value(QStringLiteral("max")).toDouble(m_max));
    setCrossLoMin(object.value(QStringLiteral("crossLoMin")).toDouble(m_crossLoMin));
    setCrossLoMax(object.value(QStringLiteral("crossLoMax")).toDouble(m_crossLoMax));
    setCrossHiMin(object.value(QStringLiteral("crossHiMin")).toDouble(m_crossHiMin));
    setCrossHiMax(object.value(QStringLiteral("crossHiMax")).toDouble(m_crossHiMax));
}

} // namespace zel

/*
 * Supplies the default behaviour that drivers inherit: registration with the context, fallback raw
 * I/O, parameter listing and JSON state. Construction enters the device in its context, and
 * destruction first completes the calls still open and then takes it out. A readyChanged signal
 * that finds the device ready sends its constructed parameters back to the poller. Saving and
 * loading both go through parm() and its keys, but only loading lets it construct parameters.
 */
#include "zel/core/devices/device.h"

#include "zel/core/devices/autopoller.h"
#include "zel/core/io/bulkiotrait.h"
#include "zel/core/io/iocollector.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QDebug>
#include <QJsonObject>

namespace zel {

namespace {

    const JsonTypeRegistration<Device> s_type(QStringLiteral("zel::Device"));

} // namespace

Device::Device(QObject *parent, Context *context)
    : DeviceBase(parent, context)
{
    Q_ASSERT(context);
    // Connected before addDevice() adds the context's connection; Qt runs slots in connection
    // order, so parameters are resynced before the context hears of the change.
    connect(this, &Device::readyChanged, this, &Device::deviceReadyHandler);
    m_handle = context->addDevice(this);
}

Device::~Device()
{
    // Must come before removal and while the members still live: a bulk request's collector reads
    // this device's name as its call fails. The driver's part is already gone, so virtual calls
    // made from here reach Device's versions.
    m_calls.failAll(QStringLiteral("Device removed"));
    context()->removeDevice(this);
}

void Device::setReadyRequirement(ReadyRequirement requirement)
{
    if (m_readyRequirement == requirement)
        return;
    m_readyRequirement = requirement;
    emit readyRequirementChanged();
}

bool Device::ready() const
{
    return true;
}

QString Device::toString() const
{
    return objectName();
}

void Device::readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags)
{
    if (auto *bulk = qobject_cast<BulkIoTrait *>(this)) {
        // The span covers this function's own `param` variable, so it is valid only until
        // readRawBulk() returns. A null parameter is passed on as a span of one null, in group 0.
        bulk->readRawBulk(std::span<Parameter *const>(&param, 1), param ? param->groupId() : 0,
                          collector, flags);
        return;
    }
    collector->complete(IoResult(QStringLiteral("read not implemented")));
}

void Device::writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                      Zel::IoFlags flags)
{
    Q_UNUSED(param)
    Q_UNUSED(raw)
    Q_UNUSED(flags)
    collector->complete(IoResult(QStringLiteral("write not implemented")));
}

void Device::resetRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags)
{
    Q_UNUSED(param)
    Q_UNUSED(flags)
    collector->complete(IoResult(QStringLiteral("reset not implemented")));
}

Parameter *Device::parm(const QString &key, bool create)
{
    Q_UNUSED(key)
    Q_UNUSED(create)
    return nullptr;
}

void Device::destroyParameter(Parameter *param)
{
    if (param)
        param->reset();
}

QStringList Device::parmKeys() const
{
    return {};
}

QList<Parameter *> Device::constructedParameters() const
{
    // parm() is not const for drivers that construct on demand; with create false it only looks.
    auto *self = const_cast<Device *>(this);
    QList<Parameter *> list;
    const QStringList keys = parmKeys();
    for (const QString &key : keys) {
        // Keys whose parameter does not exist yet give null and are left out.
        if (Parameter *p = self->parm(key, false))
            list.append(p);
    }
    return list;
}

QStringList Device::defaultParameters() const
{
    return {};
}

void Device::resyncParameters()
{
    AutoPoller *poller = autoPoller();
    const QList<Parameter *> parameters = constructedParameters();
    for (Parameter *p : parameters) {
        // A bulk read clears the polled flag of a polled-once parameter once it has a valid raw
        // value; setting it again gets one more read after a reconnect. This happens even without
        // a poller.
        if (p->polledOnce())
            p->setPolled(true);
        if (poller)
            poller->addPolled(p);
    }
}

void Device::deliverRead(Parameter *param, IoCollector *collector, const QVariant &raw,
                         const QString &error)
{
    if (!param) {
        collector->complete(IoResult(QStringLiteral("Parameter disappeared")));
        return;
    }
    // Stored before completing, because completing the last call of a bulk request refreshes the
    // values from the raw ones at once. The raw value is stored even when `error` is set.
    param->setRawRead(raw);
    collector->complete(IoResult(error));
}

void Device::deviceReadyHandler()
{
    // The signal also fires when readiness is lost; nothing is registered then.
    if (ready())
        resyncParameters();
}

QJsonValue Device::toJson(JsonContext *context)
{
    QJsonObject json = DeviceBase::toJson(context).toObject();
    json.insert(QStringLiteral("readyRequirement"), int(m_readyRequirement));
    QJsonObject parameters;
    const QList<Parameter *> list = constructedParameters();
    for (Parameter *p : list) {
        // Unnamed parameters are skipped. The key is the objectName, which fromJson() hands to
        // parm() to find the parameter again.
        if (!p->name().isEmpty())
            parameters.insert(p->objectName(), context->toJson(p));
    }
    json.insert(QStringLiteral("parameters"), parameters);
    return json;
}

void Device::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    setObjectName(object.value(QLatin1String("objectName")).toString());

    const QJsonValue requirement = object.value(QLatin1String("readyRequirement"));
    if (!requirement.isUndefined()) {
        // Anything but a whole number becomes -1 and fails the range check: 2 gives Optional,
        // while "2", 1.5 and 4 are warned about and leave the current requirement.
        const int value = requirement.toInt(-1);
        if (value < DontCare || value > Disabled)
            qWarning() << "zel::Device::fromJson"
                       << "Invalid" << QStringLiteral("readyRequirement") << requirement;
        else
            setReadyRequirement(ReadyRequirement(value));
    }

    const QJsonValue parameters = object.value(QLatin1String("parameters"));
    if (parameters.isObject()) {
        const QJsonObject map = parameters.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            // Creation is allowed here, so a saved parameter that does not exist yet can be
            // constructed; a key for which parm() returns null is skipped.
            if (Parameter *p = parm(it.key(), true))
                context->fromJson(p, it.value());
        }
    } else if (!parameters.isUndefined()) {
        qWarning() << "zel::Device::fromJson"
                   << "Invalid" << QStringLiteral("parameters") << parameters;
    }

    readPropertyBindingList(context, json, this);
}

} // namespace zel

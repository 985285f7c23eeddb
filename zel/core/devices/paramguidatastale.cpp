#include "zel/core/devices/autopoller.h"
#include "zel/core/devices/device.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"
#include "zel/net/plantaccess.h"
#include "zel/serialize/timebase.h"
#include "zel/time/timesubr.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

// The display data's stale mark, defined with the devices it watches.

namespace zel {

namespace {

// The display data that something listens to for `stale`, and the one timer that looks at
// their age while there are any.
struct StaleWatch
{
    std::vector<ParamGuiData *> watched;
    // Goes with the application.
    QPointer<QTimer> timer;

    void add(ParamGuiData *data)
    {
        watched.push_back(data);
        if (!timer) {
            timer = new QTimer(QCoreApplication::instance());
            timer->setTimerType(Qt::CoarseTimer);
            timer->setInterval(ParamGuiData::StaleCheckInterval);
            QObject::connect(timer, &QTimer::timeout, timer, [this] { check(); });
        }
        if (!timer->isActive())
            timer->start();
    }

    void remove(ParamGuiData *data)
    {
        const auto it = std::find(watched.begin(), watched.end(), data);
        if (it == watched.end())
            return;
        *it = watched.back();
        watched.pop_back();
        if (watched.empty() && timer)
            timer->stop();
    }

    void check()
    {
        // A listener told of a change may let go of this or another parameter meanwhile.
        const std::vector<ParamGuiData *> now = watched;
        for (ParamGuiData *data : now) {
            if (std::find(watched.begin(), watched.end(), data) != watched.end())
                data->checkStale();
        }
    }
};

StaleWatch &staleWatch()
{
    static StaleWatch watch;
    return watch;
}

QString deviceName(const Device *device)
{
    return device->objectName().isEmpty() ? device->toString() : device->objectName();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Stale values

double ParamGuiData::staleAge(const Parameter *parameter)
{
    const Device *device = parameter ? parameter->device() : nullptr;
    const AutoPoller *poller = device ? device->autoPoller() : nullptr;
    // Only what this instance's poller reads ages; a mirror's values come from its server.
    if (!poller || !parameter->polled() || (parameter->name().isEmpty() && !parameter->driverFlag())
        || !PlantAccess::allowed())
        return 0;
    if (QObject *binding = parameter->getComponent(Parameter::CID_Binding)) {
        if (binding->property("valid").toBool())
            return 0;
    }
    // A slow device may take up to its request timeout to answer the read of one interval.
    return (poller->interval() + poller->effectiveRequestTimeout()) * 0.001;
}

bool ParamGuiData::stale() const
{
    const Device *device = m_parameter ? m_parameter->device() : nullptr;
    if (!device)
        return false;
    if (device->readyRequirement() == Device::Disabled || !device->ready())
        return true;
    const double read = m_parameter->lastReadClock();
    if (read == 0)
        return false;
    const double allowed = staleAge(m_parameter);
    return allowed > 0 && TimeBase::monotonic() - read > allowed;
}

QString ParamGuiData::staleReason() const
{
    if (!stale())
        return {};
    const Device *device = m_parameter->device();
    const double read = m_parameter->lastReadTime();
    const QString since = read > 0 ? TimeSubr::formatLocal(read) : QString();
    if (device->readyRequirement() == Device::Disabled || !device->ready()) {
        const QString state = device->readyRequirement() == Device::Disabled
                ? tr("%1 switched off").arg(deviceName(device))
                : tr("%1 not connected").arg(deviceName(device));
        return since.isEmpty() ? state : tr("%1; last value read %2").arg(state, since);
    }
    return tr("No value from %1 since %2").arg(deviceName(device), since);
}

void ParamGuiData::checkStale()
{
    const bool now = stale();
    if (now == m_stale)
        return;
    m_stale = now;
    emit staleChanged();
}

void ParamGuiData::watchStale(bool watch)
{
    // Letting go touches only this object: it may happen while the parameter is destroyed.
    if (watch == m_staleWatched)
        return;
    m_staleWatched = watch;
    if (!watch) {
        disconnect(m_readyConnection);
        disconnect(m_requirementConnection);
        staleWatch().remove(this);
        return;
    }
    Device *device = m_parameter ? m_parameter->device() : nullptr;
    m_stale = stale();
    // Without a device nothing can make the value stale.
    if (!device)
        return;
    m_readyConnection = connect(device, &Device::readyChanged, this, &ParamGuiData::checkStale);
    m_requirementConnection = connect(device, &Device::readyRequirementChanged, this,
                                      &ParamGuiData::checkStale);
    staleWatch().add(this);
}

} // namespace zel

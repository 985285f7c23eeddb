#pragma once

// The auto-detection runs of the Eurotherm and Emotron tests: the simulator answers all probes,
// none, or only the k-th; the driver's client times silent probes out after 0.3 s.

#include "instrumenttestsupport.h"

#include <QSignalSpy>

namespace itest {

// "all", "never" or the number of the only probe answered.
inline void setProbeAnswers(ModbusPeer &peer, const QString &answers)
{
    peer.setAnswerOnlyRequest(0);
    peer.setSilentRequests(0);
    if (answers == QLatin1String("never"))
        peer.setSilentRequests(1000);
    else if (answers != QLatin1String("all"))
        peer.setAnswerOnlyRequest(answers.toInt());
}

// Runs one auto-detection and returns its results (one per autoDetectedChanged).
template<typename Driver> QList<bool> runAutoDetect(Rig<Driver> &rig)
{
    rig.link.client.setTimeoutDelay(0.3);
    QSignalSpy spy(&rig.device, &Driver::autoDetectedChanged);
    rig.device.startAutoDetect();
    if (!spy.wait(20000))
        return {};
    QList<bool> results;
    for (const QList<QVariant> &args : spy)
        results.append(args.first().toBool());
    return results;
}

} // namespace itest

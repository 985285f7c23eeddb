#pragma once

// A dummy device that counts its poller's reads: tests show by it that a view enlists its
// parameters for polling, or stops reading them. A test takes its link away and gives it back
// with `connected`; while it is away its parameters take no writes.

#include "zel/drivers/soft/dummydevice.h"

#include <QHash>

class CountingDevice : public zel::DummyDevice
{
    Q_OBJECT
    Q_PROPERTY(bool connected MEMBER m_connected NOTIFY readyChanged)

public:
    CountingDevice(QObject *parent, zel::Context *context)
        : zel::DummyDevice(parent, context)
    {
    }

    bool ready() const override { return m_connected && zel::DummyDevice::ready(); }

    void readRaw(zel::Parameter *param, zel::IoCollector *collector,
                 zel::Zel::IoFlags flags) override
    {
        ++m_reads[param];
        zel::DummyDevice::readRaw(param, collector, flags);
    }

    // The reads of `param` made so far.
    Q_INVOKABLE int reads(zel::Parameter *param) const { return m_reads.value(param); }

private:
    QHash<const zel::Parameter *, int> m_reads;
    bool m_connected = true;
};

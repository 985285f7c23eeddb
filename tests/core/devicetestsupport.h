#pragma once

// Shared fixtures of the device, bulk-read and poller tests: a context with its collaborators, a
// test clock, and fake devices that complete their I/O inside the call, from the event loop, or
// when the test says so; one of them reads groups in bulk, any of them can toggle `ready` and
// fail writes a number of times.

#include "zel/serialize/jsoncontext.h"
#include "zel/zelconfig/corefactories.h"
#include "zel/core/devices/autopoller.h"
#include "zel/core/devices/device.h"
#include "zel/core/devices/simpledevice.h"
#include "zel/core/io/bulkiotrait.h"
#include "zel/core/io/iocollector.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/timebase.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>

namespace dtest {

// The time base reads `seconds` from now on; the cached value is dropped at once.
inline void setTime(double seconds)
{
    zel::TimeBase::setTestClock([seconds] { return seconds; });
}

// The wall clock reads `wall` and the monotonic clock `monotonic`: a test that sets the wall
// clock back or forward moves only the first.
inline void setClocks(double wall, double monotonic)
{
    zel::TimeBase::setTestClock([wall] { return wall; }, [monotonic] { return monotonic; });
}

// Lets queued single shots (time base, scheduled cycles, event-loop completions) run.
inline void settle(int passes = 5)
{
    for (int i = 0; i < passes; ++i)
        QCoreApplication::processEvents();
}

// A context with its collaborators, built without a QML engine, and a poller that a test starts
// by hand: its timer is left running at 500 ms, which never fires within a test.
struct Fixture
{
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::PersistenceManager persistence;
    zel::Net net;
    zel::Context context { nullptr, &names, &factories, nullptr, &persistence, &net };
    // Objects are read from JSON with the program's factories.
    const bool factoriesRegistered = [this] {
        zel::JsonContext json(&factories, &names);
        zel::registerCoreObjectFactories(&json, &context, nullptr, &names, nullptr);
        return true;
    }();
    zel::AutoPoller poller { nullptr, &context };
};

// Runs one read cycle now, as a tick of the poll timer would.
inline void tick(zel::AutoPoller &poller)
{
    QMetaObject::invokeMethod(&poller, "issueReadIo", Qt::DirectConnection);
}

// A device with a name map. Reads and writes complete in one of three ways:
//  - Manual: the request is recorded and completes when the test calls complete*();
//  - Sync: it completes inside readRaw/writeRaw;
//  - EventLoop: it completes from a zero-delay single shot.
// Read values come from `values` (by key; `defaultValue` otherwise); `failWrites` makes the next
// writes fail with "busy".
class FakeDevice : public zel::SimpleDevice
{
    Q_OBJECT

public:
    enum Mode { Manual, Sync, EventLoop };

    struct Request
    {
        QPointer<zel::Parameter> param;
        QVariant raw;
        zel::IoCollector *collector = nullptr;
        zel::Zel::IoFlags flags;
    };

    Q_INVOKABLE FakeDevice(QObject *parent, zel::Context *context)
        : zel::SimpleDevice(parent, context)
    {
    }

    zel::Parameter *addParam(const QString &key, int paramId = 0, int groupId = 0)
    {
        auto *p = new zel::Parameter(this, paramId, groupId, key);
        m_parameters.insert(key, p);
        return p;
    }

    // Takes the parameter out of the name map and deletes it, as a driver that drops one does.
    void deleteParam(zel::Parameter *param)
    {
        m_parameters.remove(param->objectName());
        delete param;
    }

    void setPoller(zel::AutoPoller *poller) { m_poller = poller; }
    zel::AutoPoller *autoPoller() const override { return m_poller; }

    bool ready() const override { return m_ready; }
    void setReady(bool ready)
    {
        if (m_ready == ready)
            return;
        m_ready = ready;
        emit readyChanged();
    }

    void readRaw(zel::Parameter *param, zel::IoCollector *collector,
                 zel::Zel::IoFlags flags) override
    {
        ++readCalls;
        finishRead(param, collector, flags);
    }

    void writeRaw(zel::Parameter *param, const QVariant &raw, zel::IoCollector *collector,
                  zel::Zel::IoFlags flags) override
    {
        writtenValues.append(raw);
        QString error;
        if (failWrites > 0) {
            --failWrites;
            error = QStringLiteral("busy");
        }
        switch (writeMode) {
        case Manual:
            writes.append({ param, raw, collector, flags });
            break;
        case Sync:
            collector->complete(zel::IoResult(error));
            break;
        case EventLoop:
            QTimer::singleShot(0, this,
                               [collector, error] { collector->complete(zel::IoResult(error)); });
            break;
        }
    }

    void completeRead(int i, const QVariant &raw, const QString &error = QString())
    {
        const Request r = reads.takeAt(i);
        zel::Device::deliverRead(r.param, r.collector, raw, error);
    }
    void completeWrite(int i, const QString &error = QString())
    {
        const Request r = writes.takeAt(i);
        r.collector->complete(zel::IoResult(error));
    }

    QVariant valueFor(const zel::Parameter *param) const
    {
        return param ? values.value(param->objectName(), defaultValue) : QVariant();
    }

    Mode readMode = Sync;
    Mode writeMode = Manual;
    QHash<QString, QVariant> values;
    QVariant defaultValue = 1.5;
    QString readError;
    int failWrites = 0;
    int readCalls = 0;
    QList<Request> reads;
    QList<Request> writes;
    QVariantList writtenValues;

protected:
    void finishRead(zel::Parameter *param, zel::IoCollector *collector, zel::Zel::IoFlags flags)
    {
        switch (readMode) {
        case Manual:
            reads.append({ param, QVariant(), collector, flags });
            break;
        case Sync:
            zel::Device::deliverRead(param, collector, valueFor(param), readError);
            break;
        case EventLoop:
            QTimer::singleShot(0, this, [this, guard = QPointer<zel::Parameter>(param), collector] {
                zel::Device::deliverRead(guard, collector, valueFor(guard), readError);
            });
            break;
        }
    }

private:
    zel::AutoPoller *m_poller = nullptr;
    bool m_ready = true;
};

// Reads every group with one request; single reads go through the base class's default, which
// turns them into a bulk read of one parameter.
class FakeBulkDevice : public FakeDevice, public zel::BulkIoTrait
{
    Q_OBJECT
    Q_INTERFACES(zel::BulkIoTrait)

public:
    struct BulkRequest
    {
        QList<QPointer<zel::Parameter>> params;
        int groupId = 0;
        zel::IoCollector *collector = nullptr;
        zel::Zel::IoFlags flags;
    };

    Q_INVOKABLE FakeBulkDevice(QObject *parent, zel::Context *context)
        : FakeDevice(parent, context)
    {
    }

    void readRaw(zel::Parameter *param, zel::IoCollector *collector,
                 zel::Zel::IoFlags flags) override
    {
        zel::Device::readRaw(param, collector, flags);
    }

    void readRawBulk(std::span<zel::Parameter *const> params, int groupId,
                     zel::IoCollector *collector, zel::Zel::IoFlags flags) override
    {
        BulkRequest request;
        for (zel::Parameter *p : params)
            request.params.append(p);
        request.groupId = groupId;
        request.collector = collector;
        request.flags = flags;
        bulkCalls.append(request);
        switch (readMode) {
        case Manual:
            pending.append(request);
            break;
        case Sync:
            finishBulk(request);
            break;
        case EventLoop:
            QTimer::singleShot(0, this, [this, request] { finishBulk(request); });
            break;
        }
    }

    void completeBulk(int i) { finishBulk(pending.takeAt(i)); }

    // Errors answered per group number.
    QHash<int, QString> groupErrors;
    QList<BulkRequest> bulkCalls;
    QList<BulkRequest> pending;

private:
    void finishBulk(const BulkRequest &request)
    {
        for (const QPointer<zel::Parameter> &p : request.params) {
            if (p)
                p->setRawRead(valueFor(p));
        }
        request.collector->complete(zel::IoResult(groupErrors.value(request.groupId)));
    }
};

// Records the results it receives.
struct RecordingCollector : zel::IoCollector
{
    void complete(const zel::IoResult &result) override { errors.append(result.error); }
    QStringList errors;
};

} // namespace dtest

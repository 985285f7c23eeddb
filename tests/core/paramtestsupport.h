#pragma once

// Shared test fixtures of the parameter tests: a context with its collaborators, a test clock,
// a device whose reads and writes complete when the test says so, a Net that records what it
// is told, and a persistence provider whose loads the test finishes.

#include "zel/serialize/jsoncontext.h"
#include "zel/zelconfig/corefactories.h"
#include "zel/core/devices/autopoller.h"
#include "zel/core/devices/device.h"
#include "zel/core/io/iocollector.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/core/param/persistenceprovider.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/timebase.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QPromise>
#include <QStringList>

#include <memory>

namespace ztest {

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

// Lets queued single shots (time base, coalescing, write cycles) run.
inline void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class RecordingNet : public zel::Net
{
public:
    using zel::Net::Net;
    void send(const QJsonObject &message) override { sent.append(message); }
    void objectChanged(QObject *object) override { changed.append(object); }

    QList<QJsonObject> sent;
    QList<QObject *> changed;
};

// A device whose I/O completes only when the test calls complete*().
class TestDevice : public zel::Device
{
public:
    struct Request
    {
        QPointer<zel::Parameter> param;
        QVariant raw;
        zel::IoCollector *collector = nullptr;
    };

    TestDevice(zel::Context *context, zel::AutoPoller *poller, QObject *parent = nullptr)
        : zel::Device(parent, context)
        , m_poller(poller)
    {
    }

    bool ready() const override { return m_ready; }
    void setReady(bool ready)
    {
        if (m_ready == ready)
            return;
        m_ready = ready;
        emit readyChanged();
    }
    zel::AutoPoller *autoPoller() const override { return m_poller; }

    void readRaw(zel::Parameter *param, zel::IoCollector *collector, zel::Zel::IoFlags) override
    {
        reads.append({param, QVariant(), collector});
    }
    void writeRaw(zel::Parameter *param, const QVariant &raw, zel::IoCollector *collector,
                  zel::Zel::IoFlags) override
    {
        writes.append({param, raw, collector});
    }
    void resetRaw(zel::Parameter *param, zel::IoCollector *collector, zel::Zel::IoFlags) override
    {
        resets.append({param, QVariant(), collector});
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

    QList<Request> reads;
    QList<Request> writes;
    QList<Request> resets;

private:
    zel::AutoPoller *m_poller;
    bool m_ready = true;
};

// Stores in memory; loads are finished by the test (or at once with `immediate`).
class TestProvider : public zel::PersistenceProvider
{
public:
    explicit TestProvider(QObject *parent = nullptr)
        : zel::PersistenceProvider(parent, nullptr)
    {
    }

    void storeParameter(const QString &name, const QVariant &value) override
    {
        stores.append({name, value});
    }
    QFuture<QVariant> loadParameter(const QString &name) override
    {
        loadNames.append(name);
        auto promise = std::make_shared<QPromise<QVariant>>();
        promise->start();
        loads.append(promise);
        return promise->future();
    }
    void finishLoad(int i, const QVariant &value)
    {
        loads[i]->addResult(value);
        loads[i]->finish();
    }
    void cancelLoad(int i)
    {
        loads[i]->future().cancel();
        loads[i]->finish();
    }

    QJsonValue toJson(zel::JsonContext *) override { return QJsonObject(); }
    void fromJson(const QJsonValue &, zel::JsonContext *) override { }

    QList<std::pair<QString, QVariant>> stores;
    QStringList loadNames;
    QList<std::shared_ptr<QPromise<QVariant>>> loads;
};

// A context with its collaborators, built without a QML engine.
struct CoreFixture
{
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::PersistenceManager persistence;
    RecordingNet net;
    zel::Context context {nullptr, &names, &factories, nullptr, &persistence, &net};
    // Objects are read from JSON with the program's factories.
    const bool factoriesRegistered = [this] {
        zel::JsonContext json(&factories, &names);
        zel::registerCoreObjectFactories(&json, &context, nullptr, &names, nullptr);
        return true;
    }();
    zel::AutoPoller poller {nullptr, &context};
    TestDevice device {&context, &poller};
};

} // namespace ztest

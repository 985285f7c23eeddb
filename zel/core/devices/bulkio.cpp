#include "zel/core/devices/bulkio.h"

#include "zel/core/devices/autopoller.h"
#include "zel/core/devices/device.h"
#include "zel/core/io/allocationcache.h"
#include "zel/core/io/async.h"
#include "zel/core/io/bulkiotrait.h"
#include "zel/core/io/iocollector.h"
#include "zel/core/io/iodeadline.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/timebase.h"

#include <QQmlEngine>

#include <boost/container/small_vector.hpp>
#include <tsl/robin_map.h>

#include <algorithm>
#include <vector>

namespace zel {

namespace {

    using HandleList = boost::container::small_vector<HandleTable::Handle, 12>;

    struct BulkIoCollector;

    // The collector of a request's calls to one device: one bulk read of a group, or one single
    // read. Lives in its request, which stays until each call has come back or its device has
    // gone. Knows what it read, so that a failure can name the device and its parameters.
    struct BulkCall final : IoCall
    {
        BulkCall(BulkIoCollector *request, Device *device, int groupId,
                 HandleTable::Handle single)
            : request(request)
            , device(device)
            , groupId(groupId)
            , single(single)
        {
        }
        // For the container only: collectors move while none of their calls is in flight.
        BulkCall(BulkCall &&other) noexcept
            : request(other.request)
            , device(other.device)
            , failed(other.failed)
            , groupId(other.groupId)
            , single(other.single)
        {
            Q_ASSERT(other.inFlight() == 0);
        }
        BulkCall &operator=(BulkCall &&other) noexcept
        {
            Q_ASSERT(inFlight() == 0 && other.inFlight() == 0);
            request = other.request;
            device = other.device;
            failed = other.failed;
            groupId = other.groupId;
            single = other.single;
            return *this;
        }

        void finish(const IoResult &result) override;

        BulkIoCollector *request;
        // Alive while a call is in flight: a device finishes its open calls when it goes.
        Device *device;
        // A call came back with an error: the values of this device were not read this time.
        bool failed = false;
        int groupId;
        // The parameter of a single read; null for a bulk read of the group.
        HandleTable::Handle single;
    };

    using CallList = boost::container::small_vector<BulkCall, 2>;

    // The collector of one request. Counts the device calls outstanding plus one for the issuing
    // pass, so that calls completing inside read() do not end the request early; when the last
    // call is back it refreshes the parameters and tells the caller.
    //
    // A request still waiting once the issuing pass is over is armed with a deadline: the
    // longest request timeout of the pollers of the devices it waits for. When that passes
    // first, the caller hears "Timed out" and every parameter is released (and refreshed, unless
    // its device still owes the answer), so the poller finds them due again. The request itself
    // stays until each call has come back or its device has gone, so a late answer finds it and
    // changes nothing.
    //
    // Recycled through the allocation cache, and a handle or call list that outgrew its inline
    // room is kept for the next request, so a steady poll cycle allocates nothing.
    struct BulkIoCollector final : BulkIoResult, IoDeadline
    {
        BulkIoCollector(Context *context, IoCollector *outer)
            : outer(outer)
            , context(context)
        {
            if (s_spareHandles.capacity() > handles.capacity()) {
                handles = std::move(s_spareHandles);
                handles.clear();
            }
            if (s_spareCalls.capacity() > calls.capacity()) {
                calls = std::move(s_spareCalls);
                calls.clear();
            }
        }

        ~BulkIoCollector() override
        {
            if (handles.capacity() > s_spareHandles.capacity())
                s_spareHandles = std::move(handles);
            calls.clear();
            if (calls.capacity() > s_spareCalls.capacity())
                s_spareCalls = std::move(calls);
        }

        static void *operator new(std::size_t size)
        {
            return AllocationCache<BulkIoCollector>::allocate(size / sizeof(BulkIoCollector));
        }
        static void operator delete(void *p) { AllocationCache<BulkIoCollector>::deallocate(p); }

        // A new collector for calls to `device`. The list must have room (reserved before the
        // first): collectors with calls in flight never move.
        BulkCall *callsTo(Device *device, int groupId, HandleTable::Handle single)
        {
            Q_ASSERT(calls.size() < calls.capacity());
            return &calls.emplace_back(this, device, groupId, single);
        }

        // Counts a call on `call` that is about to be issued.
        void counting(BulkCall *call)
        {
            ++pending;
            call->device->trackCall(call);
        }

        // Ends the issuing pass. A request that its devices answered inside the calls needs no
        // deadline; otherwise it takes the longest request timeout of the devices that owe.
        void issued()
        {
            if (pending > 1) {
                int timeout = 0;
                for (const BulkCall &call : calls) {
                    if (call.inFlight() != 0)
                        timeout = std::max(timeout, AutoPoller::requestTimeoutFor(call.device));
                }
                arm(TimeBase::monotonic() + timeout * 0.001);
            }
            release();
        }

        void callFinished(const BulkCall &call, const IoResult &result)
        {
            if (!timedOut && !result.error.isEmpty()) {
                addError(result.error);
                failures.append(describe(call, result.error));
            }
            release();
        }

        // `error` of `call`, with the device and the parameters it read. A device that goes
        // away may have taken its parameters first; then only the device is named.
        QString describe(const BulkCall &call, const QString &error) const
        {
            QStringList names;
            auto add = [&names](const Parameter *p) {
                names.append(QLatin1Char('"') + p->fullName() + QLatin1Char('"'));
            };
            if (call.single) {
                if (const Parameter *p = context->parameterByHandle(call.single))
                    add(p);
            } else {
                for (HandleTable::Handle handle : handles) {
                    const Parameter *p = context->parameterByHandle(handle);
                    if (p && p->device() == call.device && p->groupId() == call.groupId)
                        add(p);
                }
            }
            const QString device = call.device->objectName();
            QString text = QStringLiteral("device \"%1\"")
                               .arg(device.isEmpty()
                                        ? QLatin1String(call.device->metaObject()->className())
                                        : device);
            if (!names.isEmpty())
                text += QStringLiteral(", ") + names.join(QStringLiteral(", "));
            return text + QStringLiteral(": \"") + error + QLatin1Char('"');
        }

        void release()
        {
            if (--pending > 0)
                return;
            if (!timedOut) {
                disarm();
                settle(false);
                if (outer)
                    outer->complete(*this);
            }
            delete this;
        }

        void expire() override
        {
            // Held while values change and the caller hears: either may remove a device, whose
            // open calls then come back into this request.
            ++pending;
            timedOut = true;
            const QString error = QStringLiteral("Timed out");
            addError(error);
            for (const BulkCall &call : calls) {
                if (call.inFlight() != 0)
                    failures.append(describe(call, error));
            }
            settle(true);
            if (outer)
                outer->complete(*this);
            release();
        }

        // Releases the parameters still there and refreshes their values from their raw values,
        // with one time stamp; with `skipSilent`, not those of devices that still owe an answer.
        // A valid raw value of a device whose calls all succeeded counts as read from it.
        void settle(bool skipSilent)
        {
            boost::container::small_vector<const Device *, 4> failed;
            for (const BulkCall &call : calls) {
                if (call.failed
                    && std::find(failed.begin(), failed.end(), call.device) == failed.end())
                    failed.push_back(call.device);
            }
            boost::container::small_vector<const Device *, 4> silent;
            if (skipSilent) {
                for (const BulkCall &call : calls) {
                    if (call.inFlight() != 0 && std::find(silent.begin(), silent.end(), call.device)
                            == silent.end())
                        silent.push_back(call.device);
                }
            }
            const double t = TimeBase::now();
            for (HandleTable::Handle handle : handles) {
                Parameter *p = context->parameterByHandle(handle);
                if (!p)
                    continue;
                p->removeReadInFlight();
                if (!silent.empty()
                    && std::find(silent.begin(), silent.end(), p->device()) != silent.end())
                    continue;
                p->updateValueFromRaw(t);
                if (p->raw().isValid()) {
                    if (failed.empty()
                        || std::find(failed.begin(), failed.end(), p->device()) == failed.end())
                        p->markRead();
                    if (p->polledOnce())
                        p->setPolled(false);
                }
            }
        }

        HandleList handles;
        CallList calls;
        IoCollector *const outer;
        Context *const context;
        qint32 pending = 1;
        bool timedOut = false;

        static inline HandleList s_spareHandles;
        static inline CallList s_spareCalls;
    };

    void BulkCall::finish(const IoResult &result)
    {
        if (!result.error.isEmpty())
            failed = true;
        request->callFinished(*this, result);
    }

    // One (device, group) of a request: where its parameters start in the grouped order and how
    // many there are. Found through GroupIndex, except when a parameter shares the group of the one
    // before it.
    struct Group
    {
        Device *device;
        int groupId;
        qsizetype start;
        qsizetype count;
        BulkIoTrait *bulk;
    };

    struct GroupKey
    {
        Device *device;
        int groupId;
        bool operator==(const GroupKey &other) const
        {
            return device == other.device && groupId == other.groupId;
        }
    };

    struct GroupKeyHash
    {
        size_t operator()(const GroupKey &key) const noexcept
        {
            return std::hash<const void *>()(key.device)
                ^ (size_t(unsigned(key.groupId)) * 0x9e3779b97f4a7c15ull);
        }
    };

    using GroupIndex = tsl::robin_map<GroupKey, qsizetype, GroupKeyHash>;

    // Scratch of the grouping, kept between requests. A request issued from inside another (a
    // driver completing synchronously into a caller that reads again) finds it taken and makes
    // its own.
    std::vector<Group> s_groups;
    GroupIndex s_groupIndex;
    std::vector<qsizetype> s_groupOf;
    std::vector<Parameter *> s_grouped;

} // namespace

BulkIo::BulkIo(QObject *parent, Context *context)
    : QObject(parent)
    , m_context(context)
{
}

BulkIo::~BulkIo() = default;

BulkIo *BulkIo::create(QQmlEngine *engine, QJSEngine *scriptEngine)
{
    Q_UNUSED(scriptEngine)
    QmlSingletonStack *stack = QmlSingletonStack::get(engine);
    auto *context = stack->instance<Context>("zel.core", "Context");
    auto *bulkIo = new BulkIo(nullptr, context);
    stack->push(bulkIo);
    return bulkIo;
}

void BulkIo::read(Context *context, std::span<Parameter *const> params, IoCollector *collector,
                  Zel::IoFlags flags)
{
    auto *bulk = new BulkIoCollector(context, collector);
    bulk->handles.reserve(params.size());

    if (params.size() == 1) {
        Parameter *p = params.front();
        bulk->handles.push_back(p->handle());
        p->addReadInFlight();
        if (Device *device = p->device()) {
            bulk->calls.reserve(1);
            BulkCall *call = bulk->callsTo(device, p->groupId(), p->handle());
            bulk->counting(call);
            device->readRaw(p, call, flags);
        }
        bulk->issued();
        return;
    }

    std::vector<Group> groups = std::exchange(s_groups, {});
    GroupIndex groupIndex = std::exchange(s_groupIndex, {});
    std::vector<qsizetype> groupOf = std::exchange(s_groupOf, {});
    std::vector<Parameter *> grouped = std::exchange(s_grouped, {});
    groups.clear();
    groupIndex.clear();
    groupOf.clear();

    // Groups in the order of their first members; consecutive parameters mostly share one.
    qsizetype last = -1;
    for (Parameter *p : params) {
        bulk->handles.push_back(p->handle());
        p->addReadInFlight();
        Device *device = p->device();
        if (!device) {
            groupOf.push_back(-1);
            continue;
        }
        const int groupId = p->groupId();
        if (last < 0 || groups[last].device != device || groups[last].groupId != groupId) {
            const auto [it, added] = groupIndex.insert({ GroupKey { device, groupId }, 0 });
            if (added) {
                it.value() = qsizetype(groups.size());
                groups.push_back({ device, groupId, 0, 0, qobject_cast<BulkIoTrait *>(device) });
            }
            last = it->second;
        }
        ++groups[last].count;
        groupOf.push_back(last);
    }

    // Each group's parameters side by side, in request order.
    qsizetype offset = 0;
    for (Group &group : groups) {
        group.start = offset;
        offset += group.count;
        group.count = 0;
    }
    grouped.resize(size_t(offset));
    for (size_t i = 0; i < params.size(); ++i) {
        if (groupOf[i] < 0)
            continue;
        Group &group = groups[size_t(groupOf[i])];
        grouped[size_t(group.start + group.count++)] = params[i];
    }

    // The scratch must not move while drivers hold spans into it: a nested request makes its
    // own (see above).
    qsizetype callCount = 0;
    for (const Group &group : groups)
        callCount += group.bulk ? 1 : group.count;
    bulk->calls.reserve(size_t(callCount));
    for (const Group &group : groups) {
        const std::span<Parameter *const> members(grouped.data() + group.start,
                                                  size_t(group.count));
        if (group.bulk) {
            BulkCall *call = bulk->callsTo(group.device, group.groupId, 0);
            bulk->counting(call);
            group.bulk->readRawBulk(members, group.groupId, call, flags);
        } else {
            for (Parameter *p : members) {
                BulkCall *call = bulk->callsTo(group.device, group.groupId, p->handle());
                bulk->counting(call);
                group.device->readRaw(p, call, flags);
            }
        }
    }

    if (groups.capacity() > s_groups.capacity())
        s_groups = std::move(groups);
    if (groupIndex.bucket_count() > s_groupIndex.bucket_count())
        s_groupIndex = std::move(groupIndex);
    if (groupOf.capacity() > s_groupOf.capacity())
        s_groupOf = std::move(groupOf);
    if (grouped.capacity() > s_grouped.capacity())
        s_grouped = std::move(grouped);

    bulk->issued();
}

void BulkIo::readList(const QList<QObject *> &params, Async *async, const QVariant &userData,
                      Zel::IoFlags ioFlags)
{
    QList<Parameter *> list;
    list.reserve(params.size());
    for (QObject *object : params) {
        if (auto *p = qobject_cast<Parameter *>(object))
            list.append(p);
    }
    auto *continuation = IoContinuation::create(async, [async, userData](const IoResult &result) {
        emit async->finished(QVariant(), userData, result.error);
    });
    read(m_context, std::span<Parameter *const>(list.data(), size_t(list.size())), continuation,
         ioFlags);
}

} // namespace zel

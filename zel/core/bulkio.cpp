/*
 * Turns a list of parameters into one request with a shared, self-deleting collector. read marks
 * the parameters in flight and starts the device reads; completions gather errors and count down,
 * and the last one refreshes the values and then informs the caller's collector.
 */
#include "zel/core/bulkio.h"

#include "zel/core/context.h"
#include "zel/core/device.h"
#include "zel/core/iocollector.h"
#include "zel/core/parameter.h"
#include "zel/serialize/timebase.h"

#include <vector>

namespace zel {

namespace {

// The shared collector of one bulk request: counts the outstanding reads plus one for the
// issuing pass, so that reads completing inside the issuing call do not end the request early.
class BulkIoCollector final : public IoResult, public IoCollector
{
public:
    BulkIoCollector(Context *context, IoCollector *outer)
        : m_outer(outer)
        , m_context(context)
    {
    }

    void complete(const IoResult &result) override
    {
        addError(result.error);
        release();
    }

    void release()
    {
        // Two reads that complete at once move the count 1, 2, 1, 2, 1; the closing release() in
        // read brings it to 0.
        if (--m_pending > 0)
            return;
        const double t = TimeBase::now();
        for (HandleTable::Handle handle : m_handles) {
            Parameter *p = m_context->parameterByHandle(handle);
            if (!p)
                continue;
            p->removeReadInFlight();
            p->updateValueFromRaw(t);
            // A one-off poll stays active until a valid raw value has arrived.
            if (p->polledOnce() && p->raw().isValid())
                p->setPolled(false);
        }
        // Runs after the loop so the caller sees refreshed values, and before the delete because
        // this object is the result passed on.
        if (m_outer)
            m_outer->complete(*this);
        delete this;
    }

    std::vector<HandleTable::Handle> m_handles;
    IoCollector *const m_outer;
    Context *const m_context;
    int m_pending = 1;
};

} // namespace

void BulkIo::read(Context *context, std::span<Parameter *const> params, IoCollector *collector,
                  Zel::IoFlags flags)
{
    auto *bulk = new BulkIoCollector(context, collector);
    bulk->m_handles.reserve(params.size());
    // Parameters without a device are marked too, since the completion loop lowers the count for
    // all handles alike.
    for (Parameter *p : params) {
        bulk->m_handles.push_back(p->handle());
        p->addReadInFlight();
    }
    for (Parameter *p : params) {
        if (Device *device = p->device()) {
            ++bulk->m_pending;
            device->readRaw(p, bulk, flags);
        }
    }
    bulk->release();
}

} // namespace zel

#include "zel/core/io/iocollector.h"

#include <utility>

namespace zel {

IoResult::~IoResult() = default;

void IoResult::addError(const QString &text)
{
    if (text.isEmpty())
        return;
    if (error.isEmpty())
        error = text;
    else
        error += QLatin1String(" / ") + text;
}

IoCollector::~IoCollector() = default;

IoCallList::~IoCallList()
{
    while (IoCall *call = m_first) {
        call->m_inFlight = 0;
        call->unlink();
    }
}

qsizetype IoCallList::count() const
{
    qsizetype n = 0;
    for (const IoCall *call = m_first; call; call = call->m_next)
        n += call->m_inFlight;
    return n;
}

void IoCallList::failAll(const QString &error)
{
    // One collector at a time from the front: finishing may delete it once its last call is
    // finished, or count calls on and off others.
    while (IoCall *call = m_first) {
        int calls = std::exchange(call->m_inFlight, 0);
        call->unlink();
        call->m_orphaned = true;
        const IoResult result(error);
        while (calls-- > 0)
            call->finish(result);
    }
}

IoContinuation::IoContinuation(QObject *context, Callback callback)
    : m_context(context)
    , m_callback(std::move(callback))
{
}

IoContinuation *IoContinuation::create(QObject *context, Callback &&callback)
{
    return new IoContinuation(context, std::move(callback));
}

IoContinuation *IoContinuation::create(QObject *context, const Callback &callback)
{
    return new IoContinuation(context, callback);
}

void IoContinuation::complete(const IoResult &result)
{
    if (m_context && m_callback)
        m_callback(result);
    delete this;
}

IoDontCare *IoDontCare::instance()
{
    // Never deleted: drivers may still complete requests while static objects are torn down.
    static IoDontCare *const dontCare = new IoDontCare;
    return dontCare;
}

void IoDontCare::complete(const IoResult &result)
{
    Q_UNUSED(result)
}

} // namespace zel

#include "zel/core/io/iocollector.h"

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

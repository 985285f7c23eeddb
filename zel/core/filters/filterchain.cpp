/*
 * Carries a parameter's raw reading through an ordered list of filters to its value, and back. The
 * direction says which of the two conversions runs the list forwards with filterApply(); the other
 * runs it backwards with filterInverse(). Filters request a recomputation by signal, and two
 * timers defer it to the event loop, where the parameter is updated. The apply timer also re-runs
 * the chain after a quiet interval. Each run walks its own snapshot of the list, so filters may
 * leave while it is under way.
 */
#include "zel/core/filters/filterchain.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/net/net.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/timebase.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimerEvent>
#include <QVarLengthArray>

#include <chrono>

namespace zel {

namespace {

const JsonTypeRegistration<FilterChain> s_type(QStringLiteral("zel::FilterChain"));

// The parameter becomes the chain's parent, which is where parameter() looks for it later.
struct FilterChainFactory final : Parameter::ComponentFactory
{
    QObject *create(Parameter *parameter, Parameter::ComponentId type) override
    {
        Q_UNUSED(type)
        return new FilterChain(parameter);
    }
};

FilterChainFactory s_filterChainFactory;
// Initialised after the factory above, as statics of one source file are set up in order. The
// factory is registered by address and therefore has to be a static too.
const bool s_filterChainRegistered
    = Parameter::registerComponentFactory(Parameter::CID_FilterChain, &s_filterChainFactory);

// The clock QTimer counts on.
qint64 steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Reports only: the caller skips the setter, so the property keeps the value it had.
void warnInvalid(const char *key, const QJsonValue &value)
{
    qWarning() << "zel::FilterChain::fromJson"
               << "Invalid value for" << QString::fromLatin1(key) << value;
}

} // namespace

// The filters a running pass goes through, taken from the list when it starts; the chain
// clears the entry of a filter that leaves the list meanwhile. Passes nest (a filter's script
// may write a parameter of the same chain), so they form a stack through m_outer.
struct FilterChain::Pass
{
    // An object that is no Filter gives a null entry, which the loops skip like one that has been
    // forgotten. The pass is linked in last, once its list is complete.
    explicit Pass(FilterChain *chain)
        : m_chain(chain)
        , m_outer(chain->m_pass)
    {
        const QList<QObject *> &objects = chain->m_filters.objects();
        m_filters.reserve(objects.size());
        for (QObject *object : objects)
            m_filters.append(qobject_cast<Filter *>(object));
        chain->m_pass = this;
    }
    // Restores the enclosing pass, so passes must end in the reverse order of their creation.
    // Keeping them as local variables guarantees that, and a copy would unlink twice.
    ~Pass() { m_chain->m_pass = m_outer; }
    Pass(const Pass &) = delete;
    Pass &operator=(const Pass &) = delete;

    // Entries are nulled rather than removed, so the index of a loop in progress stays right.
    // There is no early exit because one filter may be listed twice.
    void forget(const QObject *object)
    {
        for (Filter *&filter : m_filters) {
            if (filter == object)
                filter = nullptr;
        }
    }

    FilterChain *const m_chain;
    Pass *const m_outer;
    QVarLengthArray<Filter *, 8> m_filters;
};

// A deadline of 0 means that nothing was postponed and the next timer event counts as it comes.
void FilterChain::ApplyTimer::restart(int interval)
{
    m_deadline = 0;
    start(interval);
}

// Runs after every forward pass, so it avoids re-arming the timer each time: if the timer already
// runs with this interval, just the deadline moves. Started at 0 ms with 100 ms and postponed at
// 60 ms, it still fires at 100 ms, finds 60 ms left, restarts for those and times out at 160 ms.
void FilterChain::ApplyTimer::postpone(int interval)
{
    if (isActive() && QTimer::interval() == interval) {
        m_deadline = steadyNanoseconds() + qint64(interval) * 1000000;
        return;
    }
    restart(interval);
}

void FilterChain::ApplyTimer::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == timerId() && m_deadline != 0) {
        // Whole milliseconds, rounded down: a remainder below one millisecond counts as due.
        // Returning before the base class handler is what keeps timeout() from being emitted
        // early.
        const qint64 rest = (m_deadline - steadyNanoseconds()) / 1000000;
        if (rest > 0) {
            restart(int(rest));
            return;
        }
        m_deadline = 0;
    }
    QTimer::timerEvent(event);
}

FilterChain::FilterChain(QObject *parent)
    : QObject(parent)
    , m_filters(this)
    , m_applyTimer(this)
    , m_inverseTimer(this)
{
    m_filters.setObjectOwnership(true);
    m_filters.setElementType(&Filter::staticMetaObject);
    m_applyTimer.setObjectName(QStringLiteral("applyTimer"));
    // Single shot, because each forward pass arms the next run itself; a repeating timer would
    // also fire without one.
    m_applyTimer.setSingleShot(true);
    m_inverseTimer.setObjectName(QStringLiteral("inverseTimer"));
    m_inverseTimer.setSingleShot(true);
    connect(&m_applyTimer, &QTimer::timeout, this, &FilterChain::updateApplyNow);
    connect(&m_inverseTimer, &QTimer::timeout, this, &FilterChain::updateInverseNow);
    connect(&m_filters, &ObjectListModel::objectAdded, this, &FilterChain::connectFilter);
    connect(&m_filters, &ObjectListModel::objectRemoved, this, &FilterChain::disconnectFilter);
}

FilterChain::~FilterChain()
{
    // The filters go first, while the chain they may ask for is still whole.
    disconnect(&m_filters, nullptr, this, nullptr);
    m_filters.clear();
}

void FilterChain::setDirection(Filter::Direction direction)
{
    if (m_direction == direction)
        return;
    m_direction = direction;
    emit directionChanged();
}

void FilterChain::setApplyInterval(int applyInterval)
{
    if (m_applyInterval == applyInterval)
        return;
    m_applyInterval = applyInterval;
    emit applyIntervalChanged();
    // A pending request has already armed the timer with 0, and restarting it here would delay
    // that request. The forward pass that it leads to picks up the new interval.
    if (m_applyInterval != 0 && !m_applyPending)
        m_applyTimer.restart(m_applyInterval);
}

Parameter *FilterChain::parameter() const
{
    return qobject_cast<Parameter *>(parent());
}

// ---------------------------------------------------------------------------------------------
// Conversions

QVariant FilterChain::forwardPass(const QVariant &value, Filter::Direction stage)
{
    QVariant v = value;
    Pass pass(this);
    for (qsizetype i = 0; i < pass.m_filters.size(); ++i) {
        // The entry is read afresh at each step, since an earlier filter may have caused this one
        // to be removed.
        if (Filter *filter = pass.m_filters[i])
            v = filter->filterApply(v, stage);
    }
    // Counted from the latest forward pass, so a chain that is fed more often than the interval is
    // not re-run on top of that.
    if (m_applyInterval != 0)
        m_applyTimer.postpone(m_applyInterval);
    return v;
}

QVariant FilterChain::backwardPass(const QVariant &value, Filter::Direction stage)
{
    QVariant v = value;
    Pass pass(this);
    for (qsizetype i = pass.m_filters.size() - 1; i >= 0; --i) {
        if (Filter *filter = pass.m_filters[i])
            v = filter->filterInverse(v, stage);
    }
    return v;
}

// With filters A, B and direction RawToValue, raw goes through A then B by filterApply(), and
// filterValueToRaw() goes through B then A by filterInverse(). The stage names the conversion
// being made, not the order of the walk.
QVariant FilterChain::filterRawToValue(const QVariant &input)
{
    if (m_direction == Filter::RawToValue)
        return forwardPass(input, Filter::RawToValue);
    return backwardPass(input, Filter::RawToValue);
}

QVariant FilterChain::filterValueToRaw(const QVariant &output)
{
    if (m_direction == Filter::RawToValue)
        return backwardPass(output, Filter::ValueToRaw);
    return forwardPass(output, Filter::ValueToRaw);
}

void FilterChain::resetState()
{
    Pass pass(this);
    for (qsizetype i = 0; i < pass.m_filters.size(); ++i) {
        if (Filter *filter = pass.m_filters[i])
            filter->resetState();
    }
}

// ---------------------------------------------------------------------------------------------
// Deferred updates

void FilterChain::updateApply()
{
    // Any number of requests before the event loop comes round lead to one run. The flag is needed
    // because an active timer may just be waiting for the apply interval.
    if (m_applyPending)
        return;
    m_applyPending = true;
    m_applyTimer.restart(0);
}

void FilterChain::updateInverse()
{
    if (m_inversePending)
        return;
    m_inversePending = true;
    m_inverseTimer.start(0);
}

// Null means that deferred updates do nothing: the chain has no Parameter as parent, or its
// context's net is a client. A parameter without context or net counts as active.
Parameter *FilterChain::activeParameter() const
{
    Parameter *p = parameter();
    if (!p)
        return nullptr;
    // A mirroring instance takes its values from the serving one.
    Context *context = p->context();
    Net *net = context ? context->net() : nullptr;
    if (net && net->role() == Net::Client)
        return nullptr;
    return p;
}

void FilterChain::storeComputedRaw(Parameter *p, const QVariant &raw)
{
    // A filter that refuses the value (a safety check) leaves raw alone, and nothing is written.
    const bool valid = raw.isValid();
    const bool changed = valid && p->setRaw(raw);
    const double t = now();
    // The value is recomputed from the raw that the parameter now holds, not from the one passed
    // in. After a refusal that is the old raw, so the value falls back in line with it.
    p->setValueInternal(filterRawToValue(p->raw()), t);
    if (valid)
        p->sync(Parameter::WfDefault, changed);
}

void FilterChain::updateApplyNow()
{
    // Cleared first, so that later requests are not swallowed when nothing is done here.
    m_applyPending = false;
    Parameter *p = activeParameter();
    if (!p)
        return;
    // Forwards means raw to value here, so raw is the source and stays untouched. In the other
    // direction the value is the source and a new raw has to be stored.
    if (m_direction == Filter::RawToValue) {
        const double t = now();
        p->setValueInternal(forwardPass(p->raw(), Filter::RawToValue), t);
        return;
    }
    storeComputedRaw(p, forwardPass(p->value(), Filter::ValueToRaw));
}

void FilterChain::updateInverseNow()
{
    m_inversePending = false;
    Parameter *p = activeParameter();
    if (!p)
        return;
    // The mirror image of updateApplyNow(): backwards gives a value when the direction is
    // ValueToRaw, and a raw otherwise.
    if (m_direction == Filter::ValueToRaw) {
        const double t = now();
        p->setValueInternal(backwardPass(p->raw(), Filter::RawToValue), t);
        return;
    }
    storeComputedRaw(p, backwardPass(p->value(), Filter::ValueToRaw));
}

void FilterChain::connectFilter(QObject *object)
{
    if (auto *filter = qobject_cast<Filter *>(object)) {
        // Unique, because a filter listed twice arrives here twice and would otherwise deliver
        // each request twice.
        connect(filter, &Filter::triggerApplyFilter, this, &FilterChain::updateApply,
                Qt::UniqueConnection);
        connect(filter, &Filter::triggerInverseFilter, this, &FilterChain::updateInverse,
                Qt::UniqueConnection);
    }
}

void FilterChain::disconnectFilter(QObject *object)
{
    // Only the address is used: the object may be in its destructor. An object listed twice
    // stays in the passes until its last entry goes.
    if (m_pass && !m_filters.contains(object)) {
        // Enclosing passes hold the same pointer and resume after the inner one ends, so the whole
        // stack is searched.
        for (Pass *pass = m_pass; pass; pass = pass->m_outer)
            pass->forget(object);
    }
    // For an object already down to its QObject base the cast gives null, and Qt drops its
    // connections itself.
    if (auto *filter = qobject_cast<Filter *>(object)) {
        disconnect(filter, &Filter::triggerApplyFilter, this, &FilterChain::updateApply);
        disconnect(filter, &Filter::triggerInverseFilter, this, &FilterChain::updateInverse);
    }
}

// ---------------------------------------------------------------------------------------------
// JSON

QJsonValue FilterChain::toJson(JsonContext *context)
{
    QJsonObject json;
    json.insert(QStringLiteral("filters"), context->toJson(&m_filters));
    json.insert(QStringLiteral("direction"), int(m_direction));
    json.insert(QStringLiteral("applyInterval"), m_applyInterval);
    return json;
}

void FilterChain::fromJson(const QJsonValue &json, JsonContext *context)
{
    if (json.isArray()) {
        // The older form: the filters alone.
        QObjectList kept;
        const QJsonArray array = json.toArray();
        for (const QJsonValue &element : array) {
            // The new filters are all built before the old ones are cleared. Elements that yield
            // no Filter are dropped, and direction and interval stay as they are.
            QObject *object = context->constructFromJson(QString(), element, &m_filters,
                                                         &Filter::staticMetaObject);
            if (qobject_cast<Filter *>(object))
                kept.append(object);
            else
                delete object;
        }
        m_filters.clear();
        for (QObject *filter : std::as_const(kept))
            m_filters.append(filter);
        return;
    }
    if (!json.isObject()) {
        qWarning() << "zel::FilterChain::fromJson"
                   << "Expected an object or an array:" << json;
        return;
    }

    const QJsonObject object = json.toObject();
    const QJsonValue filters = object.value(QLatin1String("filters"));
    if (filters.isArray())
        context->fromJson(&m_filters, filters);
    else if (!filters.isUndefined())
        warnInvalid("filters", filters);

    // 0 turns the re-run off; a negative interval would make every forward pass warn.
    const QJsonValue interval = object.value(QLatin1String("applyInterval"));
    // toInt() returns its default for a number that is not whole, so 2.5 becomes -1 and is
    // rejected like a negative one. A missing key is skipped silently.
    if (interval.isDouble() && interval.toInt(-1) >= 0)
        setApplyInterval(interval.toInt());
    else if (!interval.isUndefined())
        warnInvalid("applyInterval", interval);

    const QJsonValue direction = object.value(QLatin1String("direction"));
    const int d = direction.toInt(-1);
    if (direction.isDouble() && (d == Filter::RawToValue || d == Filter::ValueToRaw))
        setDirection(Filter::Direction(d));
    else if (!direction.isUndefined())
        warnInvalid("direction", direction);
}

} // namespace zel

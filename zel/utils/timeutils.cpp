#include "zel/utils/timeutils.h"

#include "zel/math/math_utils.h"
#include "zel/serialize/timebase.h"

#include <QTimeZone>
#include <QTimerEvent>

#include <cmath>
#include <limits>

namespace zel {

namespace {

QDateTime withLocalOffset(double time)
{
    const QDateTime local = localDateTimeFromSeconds(time);
    return local.toOffsetFromUtc(local.offsetFromUtc());
}

} // namespace

QDateTime localDateTimeFromSeconds(double seconds)
{
    // Rounded, not cut: k / 1000.0 is often a hair below k milliseconds (268848248.150 is
    // 268848248.14999997...), and truncating would print it a millisecond early.
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::LocalTime);
}

Time::Time(QObject *parent)
    : QObject(parent)
{
    startTime();
}

Time::~Time() = default;

QVariantMap Time::expand(double time)
{
    const QDateTime dt = localDateTimeFromSeconds(time);
    const QDate date = dt.date();
    const QTime clock = dt.time();
    return {
        { QStringLiteral("year"), date.year() },     { QStringLiteral("month"), date.month() },
        { QStringLiteral("day"), date.day() },       { QStringLiteral("hour"), clock.hour() },
        { QStringLiteral("minute"), clock.minute() }, { QStringLiteral("second"), clock.second() },
        { QStringLiteral("msec"), clock.msec() },
    };
}

double Time::now()
{
    return TimeBase::now();
}

QString Time::toString(double time)
{
    return withLocalOffset(time).toString(Qt::ISODate);
}

QString Time::toStringMillis(double time)
{
    return withLocalOffset(time).toString(Qt::ISODateWithMs);
}

QString Time::toStringFmt(const QString &format, double time)
{
    return localDateTimeFromSeconds(time).toString(format);
}

QString Time::toStringForFilename(double time)
{
    return localDateTimeFromSeconds(time).toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

void Time::setDateTime(int, int, int, int, int, int) { }

QString Time::secondsToString(int seconds)
{
    return formatDuration(seconds);
}

double Time::localTimeOffset(double at_time)
{
    return localDateTimeFromSeconds(at_time).offsetFromUtc();
}

double Time::startTime()
{
    static const double start = TimeBase::now();
    return start;
}

double Time::sinceStart(double timestamp)
{
    return timestamp - startTime();
}

double Time::sinceStart()
{
    return now() - startTime();
}

double Time::parseTime(const QString &time)
{
    const QDateTime dt = QDateTime::fromString(time, Qt::ISODateWithMs);
    if (!dt.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    return dt.toMSecsSinceEpoch() * 0.001;
}

int Time::setTimeout(const QJSValue &function, int millis)
{
    const int id = startTimer(millis, Qt::PreciseTimer);
    if (id != 0)
        m_callbacks.insert(id, function);
    return id;
}

void Time::clearTimeout(int id)
{
    killTimer(id);
    m_callbacks.remove(id);
}

void Time::timerEvent(QTimerEvent *event)
{
    const auto it = m_callbacks.constFind(event->timerId());
    if (it == m_callbacks.cend())
        return;
    // Removed before the call: the callback may start new delayed calls, even under this id.
    QJSValue callback = *it;
    killTimer(event->timerId());
    m_callbacks.erase(it);
    if (callback.isCallable())
        callback.call();
}

} // namespace zel

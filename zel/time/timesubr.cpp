/*
 * Turns seconds held as a double into date-times and ISO text, and back. Stamps pass through
 * toLocalDateTime or toUtcDateTime to the one range check in fromTimestamp, and a refused stamp is
 * formatted as an empty string. The NaN that parse returns for bad text is refused there too.
 */
#include "zel/time/timesubr.h"

#include "zel/math/math_utils.h"

#include <cmath>
#include <limits>

namespace zel {

namespace {

    // QDateTime covers a few hundred million years; stamps beyond this bound (and NaN or
    // infinities, whose conversion to an integer is undefined) give an invalid date-time.
    constexpr double kMaxAbsMilliseconds = 9.0e18;

    QDateTime fromTimestamp(double timestamp, Qt::TimeSpec spec)
    {
        const double ms = timestamp * 1000.0;
        // Negated on purpose: a comparison with NaN is false, so a plain >= test would let NaN
        // reach the cast.
        if (!(std::fabs(ms) < kMaxAbsMilliseconds))
            return QDateTime();
        return QDateTime::fromMSecsSinceEpoch(qint64(ms), spec);
    }

} // namespace

TimeSubr::TimeSubr(QObject *parent)
    : QObject(parent)
{
}

QString TimeSubr::format(double timestamp)
{
    const QDateTime local = toLocalDateTime(timestamp);
    if (!local.isValid())
        return QString();
    // ISODate text of a local-time value carries no offset; converting to a fixed-offset value
    // makes toString append it.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

QString TimeSubr::formatLocal(double timestamp)
{
    return toLocalDateTime(timestamp).toString(Qt::ISODate);
}

QString TimeSubr::formatUTC(double timestamp)
{
    return toUtcDateTime(timestamp).toString(Qt::ISODate);
}

QString TimeSubr::formatInterval(int seconds)
{
    return formatDuration(seconds, 0);
}

double TimeSubr::parse(const QString &time)
{
    const QDateTime dt = QDateTime::fromString(time, Qt::ISODateWithMs);
    if (!dt.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    return double(dt.toMSecsSinceEpoch()) * 0.001;
}

QDateTime toLocalDateTime(double timestamp)
{
    return fromTimestamp(timestamp, Qt::LocalTime);
}

QDateTime toUtcDateTime(double timestamp)
{
    return fromTimestamp(timestamp, Qt::UTC);
}

} // namespace zel

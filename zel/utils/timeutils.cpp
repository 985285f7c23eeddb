#include "zel/utils/timeutils.h"

#include "zel/math/math_utils.h"
#include "zel/serialize/timebase.h"

#include <QTimeZone>
#include <QTimerEvent>

#include <cmath>
#include <cstdlib>
#include <cstring>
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

namespace {

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

int offsetOf(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime).offsetFromUtc();
}

// Writes `value` as `width` digits at `out`; returns the end.
char *putDigits(char *out, qint64 value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

} // namespace

int LocalTimeText::offsetAt(qint64 msecs)
{
    const qint64 second = floorDiv(msecs, 1000);
    if (second != m_second) {
        m_second = second;
        // Zone transitions fall on whole seconds: the second's start speaks for all of it.
        m_offset = offsetOf(second * 1000);
    }
    return m_offset;
}

void LocalTimeText::append(qint64 msecs, QByteArray &out)
{
    // Years 1 to 9999 only: QDateTime writes the others its own way.
    constexpr qint64 First = -62135596800000 + 86400000;
    constexpr qint64 Last = 253402300799999 - 86400000;
    const int offset = offsetAt(msecs);
    if (msecs < First || msecs > Last) {
        out.append(QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime)
                           .toString(Qt::ISODateWithMs)
                           .toUtf8());
        appendOffset(offset, out);
        return;
    }
    const qint64 local = msecs + qint64(offset) * 1000;
    const qint64 days = floorDiv(local, 86400000);
    const qint64 inDay = local - days * 86400000;
    // Civil date of a day count (days since 1970-01-01), proleptic Gregorian.
    const qint64 z = days + 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const qint64 day = doy - (153 * mp + 2) / 5 + 1;
    const qint64 month = mp < 10 ? mp + 3 : mp - 9;
    const qint64 year = yoe + era * 400 + (month <= 2);
    // Into a buffer first: the text reaches `out` in one copy, not in fourteen appends.
    char text[24];
    char *p = putDigits(text, year, 4);
    *p++ = '-';
    p = putDigits(p, month, 2);
    *p++ = '-';
    p = putDigits(p, day, 2);
    *p++ = 'T';
    p = putDigits(p, inDay / 3600000, 2);
    *p++ = ':';
    p = putDigits(p, inDay / 60000 % 60, 2);
    *p++ = ':';
    p = putDigits(p, inDay / 1000 % 60, 2);
    *p++ = '.';
    p = putDigits(p, inDay % 1000, 3);
    const qsizetype at = out.size();
    out.resize(at + (p - text));
    std::memcpy(out.data() + at, text, size_t(p - text));
    appendOffset(offset, out);
}

void LocalTimeText::appendOffset(int seconds, QByteArray &out)
{
    char text[6];
    text[0] = seconds < 0 ? '-' : '+';
    // Offsets of whole minutes, as every zone has had since 1972.
    const int minutes = std::abs(seconds) / 60;
    char *p = putDigits(text + 1, minutes / 60, 2);
    *p++ = ':';
    putDigits(p, minutes % 60, 2);
    out.append(text, 6);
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
    // Qt reads an offset as one, and a text without one as local time.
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

#pragma once

#include "zel_utils_export.h"

#include <QDateTime>
#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QVariantMap>
#include <QByteArray>
#include <QtQml/qqmlregistration.h>

#include <limits>

class QQmlEngine;
class QJSEngine;

namespace zel {

// The local date-time of `seconds` since the epoch, rounded to the nearest whole millisecond.
// Cannot fail.
ZEL_UTILS_EXPORT QDateTime localDateTimeFromSeconds(double seconds);

// The local date-time of many instants as ISO 8601 text with milliseconds and the UTC offset
// ("yyyy-MM-ddTHH:mm:ss.zzz+hh:mm", "+00:00" at offset 0), for log rows: with the offset, the
// hour that the end of daylight saving repeats is told apart. Asking the zone data per
// instant costs a look at the zone file each time; here the offset found for one second of UTC
// holds for the whole of that second, and an instant in another second looks it up again. A
// change of the zone (file or TZ) or of the offset (daylight saving) therefore shows from the
// next second on. One per user, one thread.
class ZEL_UTILS_EXPORT LocalTimeText
{
public:
    // Appends the text of `msecs` since the epoch to `out`.
    void append(qint64 msecs, QByteArray &out);
    // The offset from UTC in seconds that holds at `msecs`.
    int offsetAt(qint64 msecs);
    // Appends an offset in seconds as "+hh:mm" or "-hh:mm".
    static void appendOffset(int seconds, QByteArray &out);

private:
    qint64 m_second = std::numeric_limits<qint64>::min();
    int m_offset = 0;
};

// Time for QML screens: the time base, conversions between seconds since the epoch (a double)
// and texts or calendar fields, and one-shot script callbacks. One per QML engine, no parent;
// GUI thread. Apart from setTimeout and clearTimeout the operations are static, for native
// callers too.
class ZEL_UTILS_EXPORT Time : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Time(QObject *parent = nullptr);
    ~Time() override;

    Q_INVOKABLE static QVariantMap expand(double time);
    Q_INVOKABLE static double now();
    // ISO 8601 with the local UTC offset ("Z" at offset 0), whole seconds / with milliseconds.
    Q_INVOKABLE static QString toString(double time);
    Q_INVOKABLE static QString toStringMillis(double time);
    Q_INVOKABLE static QString toStringFmt(const QString &format, double time);
    Q_INVOKABLE static QString toStringForFilename(double time);
    // Does nothing: the system clock is not the program's to set.
    Q_INVOKABLE static void setDateTime(int year, int month, int day, int hour, int minute,
                                        int second);
    Q_INVOKABLE static QString secondsToString(int seconds);
    Q_INVOKABLE static double localTimeOffset(double at_time);
    Q_INVOKABLE static double startTime();
    Q_INVOKABLE static double sinceStart(double timestamp);
    Q_INVOKABLE static double sinceStart();
    // The instant of an ISO 8601 date-time text, with a UTC offset ("+01:00", "Z") or without
    // one (then local time); NaN for text that is not one.
    Q_INVOKABLE static double parseTime(const QString &time);
    // Calls `function` once, `millis` from now; the id for clearTimeout, 0 when refused.
    Q_INVOKABLE int setTimeout(const QJSValue &function, int millis);
    Q_INVOKABLE void clearTimeout(int id);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    QHash<int, QJSValue> m_callbacks;
};

} // namespace zel

#pragma once

#include "zel_time_export.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zel {

// Conversions between time stamps (double seconds since the epoch, UTC) and ISO 8601 text:
// the QML singleton TimeSubr and the script global "Time". Stateless: other code calls the
// static functions directly. Any thread.
class ZEL_TIME_EXPORT TimeSubr : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit TimeSubr(QObject *parent = nullptr);

    // Local time with its UTC offset, e.g. "2024-03-01T13:00:00+01:00"; whole seconds.
    Q_INVOKABLE static QString format(double timestamp);
    // Local time without an offset.
    Q_INVOKABLE static QString formatLocal(double timestamp);
    // UTC, ending in "Z".
    Q_INVOKABLE static QString formatUTC(double timestamp);
    // [-]HH:MM:SS
    Q_INVOKABLE static QString formatInterval(int seconds);
    // Seconds since the epoch of an ISO 8601 text (local time when it names no zone), or NaN.
    Q_INVOKABLE static double parse(const QString &time);
};

// The date-time of a time stamp, truncated to whole milliseconds; invalid for NaN, infinite
// or out-of-range stamps.
ZEL_TIME_EXPORT QDateTime toLocalDateTime(double timestamp);
ZEL_TIME_EXPORT QDateTime toUtcDateTime(double timestamp);

} // namespace zel

#pragma once

#include <QDateTime>
#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zel {

// The local date-time of `seconds` since the epoch, rounded to the nearest whole millisecond.
// Cannot fail.
QDateTime localDateTimeFromSeconds(double seconds);

// Time for QML screens: the time base, conversions between seconds since the epoch (a double)
// and texts or calendar fields, and one-shot script callbacks. One per QML engine, no parent;
// GUI thread. Apart from setTimeout and clearTimeout the operations are static, for native
// callers too.
class Time : public QObject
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
    // The instant of an ISO 8601 date-time text (local time without an offset); NaN for text
    // that is not one.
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

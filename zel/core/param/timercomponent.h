#pragma once

#include "zel_core_export.h"

#include "zel/core/param/valuesource.h"
#include "zel/serialize/jsonserializable.h"

#include <QObject>
#include <QTimer>

namespace zel {

class Parameter;

// The parameter component (CID_Timer) that turns a parameter into a stopwatch: while running
// it writes the elapsed seconds to the parameter's raw value or value on every tick. It is a
// value source of its parameter: it registers when created (through TimerComponentFactory, with
// the parameter as QObject parent) and unregisters when destroyed; becoming the active source
// starts it, losing that role stops it. Stored with its parameter's components (interval,
// target). Without a parameter as parent it runs but writes nothing. GUI thread only.
class ZEL_CORE_EXPORT TimerComponent : public QObject, public ValueSource, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::ValueSource zel::JsonSerializable)
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(Target target READ target WRITE setTarget NOTIFY targetChanged)

public:
    enum Target { Value = 0, Raw = 1 };
    Q_ENUM(Target)

    explicit TimerComponent(QObject *parent = nullptr);
    ~TimerComponent() override;

    int interval() const { return m_timer.interval(); }
    void setInterval(int interval);
    Target target() const { return m_target; }
    void setTarget(Target target);

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

    void activate() override;
    void deactivate() override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void intervalChanged();
    void targetChanged();

private slots:
    void update();

private:
    Parameter *parameter() const;
    void writeElapsed();

    QTimer m_timer;
    // On the time base's monotonic clock.
    double m_startTime = 0;
    double m_stopTime = 0;
    bool m_started = false;
    bool m_stopped = false;
    Target m_target = Raw;
};

} // namespace zel

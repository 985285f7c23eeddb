#pragma once

#include "zel_core_export.h"

#include "zel/core/filters/filter.h"
#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/objectlistmodel.h"

#include <QObject>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zel {

class Parameter;

// The parameter component (CID_FilterChain) that converts between a parameter's raw value and
// its engineering value through an ordered list of filters. `direction` says which way the
// filters' forward operation goes: RawToValue runs raw → value first to last through
// filterApply and value → raw last to first through filterInverse; ValueToRaw the other way
// round. Every forward pass (re)starts a single-shot timer of `applyInterval` ms that re-runs
// the conversion from the parameter's current values, so filters with state over time keep
// the values moving; filters ask for an early re-run through their trigger signals, coalesced
// to one run per event-loop pass.
//
// A pass (and resetState) runs over the filters listed when it starts. A filter may run script
// that changes the list: one removed meanwhile is skipped, one added waits for the next pass.
//
// Made through FilterChainFactory with the owning parameter as QObject parent; owns its filter
// list, which owns the filters. Works without a parameter too (conversions only). GUI thread
// only.
class ZEL_CORE_EXPORT FilterChain : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    Q_MOC_INCLUDE("zel/serialize/jsoncontext.h")
    Q_PROPERTY(zel::ObjectListModel *filters READ filters CONSTANT)
    Q_PROPERTY(
        zel::Filter::Direction direction READ direction WRITE setDirection NOTIFY directionChanged)
    Q_PROPERTY(
        int applyInterval READ applyInterval WRITE setApplyInterval NOTIFY applyIntervalChanged)

public:
    Q_INVOKABLE explicit FilterChain(QObject *parent = nullptr);
    ~FilterChain() override;

    ObjectListModel *filters() { return &m_filters; }
    Filter::Direction direction() const { return m_direction; }
    void setDirection(Filter::Direction direction);
    int applyInterval() const { return m_applyInterval; }
    void setApplyInterval(int applyInterval);

    // The owning parameter (the QObject parent), or null.
    Parameter *parameter() const;
    bool applyPending() const { return m_applyPending; }
    bool inversePending() const { return m_inversePending; }

    // The engineering value for a raw value.
    Q_INVOKABLE virtual QVariant filterRawToValue(const QVariant &input);
    // The raw value for an engineering value; invalid when a filter refuses the value.
    Q_INVOKABLE virtual QVariant filterValueToRaw(const QVariant &output);
    Q_INVOKABLE void resetState();

    Q_INVOKABLE QJsonValue toJson(zel::JsonContext *context) override;
    Q_INVOKABLE void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

public slots:
    // Re-run the forward (apply) or inverse conversion in the next event-loop pass, once.
    void updateApply();
    void updateApplyNow();
    void updateInverse();
    void updateInverseNow();

signals:
    void directionChanged();
    void applyIntervalChanged();

private:
    struct Pass;

    // The re-run timer. Starting a timer costs more than a short filtered write, so a forward
    // pass only moves the deadline of a timer already running for the re-run interval; when
    // the timer expires before the deadline it re-arms itself for the rest instead of
    // expiring. Seen from outside it expires as if every pass had restarted it.
    class ApplyTimer : public QTimer
    {
    public:
        using QTimer::QTimer;
        // Starts the timer for `interval` ms, forgetting a moved deadline.
        void restart(int interval);
        // The same as restart(interval), cheaply where the timer already runs for `interval`.
        void postpone(int interval);

    protected:
        void timerEvent(QTimerEvent *event) override;

    private:
        // Steady-clock nanoseconds of the moved deadline, or 0 when the timer expires as
        // started.
        qint64 m_deadline = 0;
    };

    QVariant forwardPass(const QVariant &value, Filter::Direction stage);
    QVariant backwardPass(const QVariant &value, Filter::Direction stage);
    // The parameter to refresh, or null when there is none or this instance mirrors another.
    Parameter *activeParameter() const;
    // Stores a raw value computed from the engineering value, refreshes the engineering value
    // from raw and syncs the device.
    void storeComputedRaw(Parameter *parameter, const QVariant &raw);
    void connectFilter(QObject *object);
    void disconnectFilter(QObject *object);

    ObjectListModel m_filters;
    // The innermost pass running over the filters, or null.
    Pass *m_pass = nullptr;
    Filter::Direction m_direction = Filter::RawToValue;
    ApplyTimer m_applyTimer;
    QTimer m_inverseTimer;
    bool m_applyPending = false;
    bool m_inversePending = false;
    int m_applyInterval = 1000;
};

} // namespace zel

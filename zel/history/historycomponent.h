#pragma once

#include "zel_history_export.h"

#include "zel/sampleplot/sampledata.h"
#include "zel/serialize/jsonserializable.h"

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace zel {

class Parameter;

// The parameter component (CID_History) that keeps the history of a parameter's engineering
// value as a series: one sample per value update, and a repeat of the unchanged value every
// 1.5 s while no update arrives, so that a steady value still draws up to the present. A step
// of the wall clock (told from the time base's monotonic clock) loses no sample: the series
// breaks with a gap, and after a step back the samples recorded so far move back with the
// clock, so that they stay before the new ones and the line runs on up to the present. Values
// that are not numbers are recorded as NaN (a gap). Plots read it in display units through
// label, lineStyle and valueTransform, taken from the parameter's display data. Its series
// settings are stored with the parameter ("zel::HistoryComponent"); the samples are kept in
// memory only. Created on demand through the CID_History factory, always with the parameter
// as QObject parent, and destroyed with it. GUI thread only.
class ZEL_HISTORY_EXPORT HistoryComponent : public SampleData, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(zel::Parameter *parameter READ parameter CONSTANT)
    Q_MOC_INCLUDE("zel/core/param/parameter.h")

public:
    // How long an unchanged value waits for its repeat sample.
    static constexpr int RepeatInterval = 1500;

    explicit HistoryComponent(Parameter *parameter);
    ~HistoryComponent() override;

    Parameter *parameter() const;

    QString label() const override;
    LineStyle lineStyle() const override;
    ValueTransform valueTransform() const override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

private slots:
    void valueUpdateTimeChangedHandler();
    void forceUpdate();
    void pollCompleteHandler(double timestamp);

private:
    void appendCurrentValue(double time);
    void followClockStep();

    Parameter *const m_parameter;
    QTimer m_updateTimer;
    bool m_recentlyAppended = false;
    // The wall and monotonic clocks at the last sample, to tell a step of the wall clock.
    bool m_clocksSeen = false;
    double m_lastWallClock = 0;
    double m_lastMonotonic = 0;
};

} // namespace zel

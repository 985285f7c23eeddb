#pragma once

#include "zel_core_export.h"

#include "zel/core/script/bindingengine.h"
#include "zel/serialize/jsonserializable.h"

#include <QTimer>

namespace zel {

// The update policy of expression bindings: re-evaluate on every change of something the
// expression read (Change), on a fixed period (Interval), both (Adaptive: a timer tick is
// skipped when the last update lies less than half an interval back), or only after compiles
// and parameter-map changes (Never). Compiles are coalesced into one deferred update in a
// later pass of the event loop; an update that re-enters itself is cut off with a warning. An
// interval of 0 ms or below read from JSON is refused with a warning.
// Subclasses evaluate and deliver the value in valueUpdated(). GUI thread only.
class ZEL_CORE_EXPORT AdaptiveBinding : public BindingEngine, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    // The enumeration, so that editors offer the modes by name; the numbers stay the
    // interface of C++ callers and of the stored JSON.
    Q_PROPERTY(zel::AdaptiveBinding::UpdateMode updateMode READ mode WRITE setMode
                       NOTIFY updateModeChanged)
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)

public:
    // Bit 0: update when a dependency changes; bit 1: the timer runs.
    enum UpdateMode { Never = 0, Change = 1, Interval = 2, Adaptive = 3 };
    Q_ENUM(UpdateMode)

    AdaptiveBinding(QObject *parent, ScriptEngine *engine);
    ~AdaptiveBinding() override;

    void bindingChanged() override;
    void dependencyValueChanged() override;
    // Evaluates the expression and delivers the value.
    virtual void valueUpdated() = 0;

    int updateMode() const { return m_updateMode; }
    void setUpdateMode(int mode);
    UpdateMode mode() const { return UpdateMode(m_updateMode); }
    void setMode(UpdateMode mode) { setUpdateMode(mode); }
    int interval() const { return m_timer.interval(); }
    void setInterval(int milliseconds);

    bool isTimerActive() const { return m_timer.isActive(); }
    // On the time base's monotonic clock.
    double lastUpdate() const { return m_lastUpdate; }

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void updateModeChanged();
    void intervalChanged();

private slots:
    void updatePeriodic();
    void updateNow();

private:
    QTimer m_timer;
    int m_updateMode = Adaptive;
    bool m_pending = false;
    double m_lastUpdate = 0;
};

} // namespace zel

#pragma once

#include "zel_drivers_export.h"

#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/objectlistmodel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zel {

class HysteresisSwitch;
class Parameter;

// One range of a hysteresis switch: the parameter that receives the range's share of the
// demanded value, the band [min, max] in which the switch chooses it, the four cross-fade bounds
// and the parameters (typically valves) that are on while the range is active. `active` and
// `target` are the switch's results for it. A range with max ≤ min or without an output takes
// no part. Owned by the switch's outputs list; while it sits there, the switch's controller is
// among its output's value sources. GUI thread only.
class ZEL_DRIVERS_EXPORT HysteresisSwitchOutput : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")
    Q_PROPERTY(double min READ min WRITE setMin NOTIFY minChanged)
    Q_PROPERTY(double max READ max WRITE setMax NOTIFY maxChanged)
    Q_PROPERTY(zel::Parameter *output READ output WRITE setOutput NOTIFY outputChanged)
    Q_PROPERTY(zel::ObjectListModel *activeParameters READ activeParameters CONSTANT)
    Q_PROPERTY(double crossLoMin READ crossLoMin WRITE setCrossLoMin NOTIFY crossLoMinChanged)
    Q_PROPERTY(double crossLoMax READ crossLoMax WRITE setCrossLoMax NOTIFY crossLoMaxChanged)
    Q_PROPERTY(double crossHiMin READ crossHiMin WRITE setCrossHiMin NOTIFY crossHiMinChanged)
    Q_PROPERTY(double crossHiMax READ crossHiMax WRITE setCrossHiMax NOTIFY crossHiMaxChanged)
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(double target READ target NOTIFY targetChanged)

public:
    Q_INVOKABLE explicit HysteresisSwitchOutput(QObject *parent = nullptr);
    ~HysteresisSwitchOutput() override;

    Parameter *output() const { return m_output; }
    void setOutput(Parameter *output);
    double min() const { return m_min; }
    void setMin(double min);
    double max() const { return m_max; }
    void setMax(double max);
    double crossLoMin() const { return m_crossLoMin; }
    void setCrossLoMin(double value);
    double crossLoMax() const { return m_crossLoMax; }
    void setCrossLoMax(double value);
    double crossHiMin() const { return m_crossHiMin; }
    void setCrossHiMin(double value);
    double crossHiMax() const { return m_crossHiMax; }
    void setCrossHiMax(double value);
    ObjectListModel *activeParameters() { return &m_activeParameters; }

    bool active() const { return m_active; }
    double target() const { return m_target; }
    // Written by the switch only; each emits on a real change.
    void setActive(bool active);
    void setTarget(double target);

    // The switch whose outputs list holds this range, or null.
    HysteresisSwitch *owningSwitch() const;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void outputChanged();
    void minChanged();
    void maxChanged();
    void crossLoMinChanged();
    void crossLoMaxChanged();
    void crossHiMinChanged();
    void crossHiMaxChanged();
    void activeChanged();
    void targetChanged();
    void configChanged();

private slots:
    void outputDestroyedHandler(QObject *object);

private:
    void setBound(double &member, double value, void (HysteresisSwitchOutput::*changed)());

    Parameter *m_output = nullptr;
    double m_min = 0;
    double m_max = 0;
    double m_crossLoMin = 0;
    double m_crossLoMax = 0;
    double m_crossHiMin = 0;
    double m_crossHiMax = 0;
    bool m_active = false;
    double m_target = 0;
    ObjectListModel m_activeParameters;
};

} // namespace zel

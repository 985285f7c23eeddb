#pragma once

#include "zel_core_export.h"

#include "zel/serialize/jsonserializable.h"

#include <QObject>

namespace zel {

class Parameter;

// Reads the unit that older project files kept as a component of its own (the plain string of
// the "CID_Unit" entry of a parameter's components) and moves it into the parameter's display
// data. It writes nothing back, so the old entry is gone after the next save. Component
// CID_Unit, a child of its parameter; Parameter::reset() deletes it. GUI thread only.
class ZEL_CORE_EXPORT UnitCompatComponent : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)

public:
    explicit UnitCompatComponent(QObject *parent);
    ~UnitCompatComponent() override;

    Parameter *parameter() const { return m_parameter; }

    // Always null: the unit lives in the display data now.
    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

private:
    Parameter *const m_parameter;
};

} // namespace zel

#pragma once

#include "zel_automation_export.h"

#include "zel/core/param/parameter.h"
#include "zel/core/param/scriptable.h"
#include "zel/core/script/binding.h"
#include "zel/serialize/namedobject.h"

#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zel {

class ProcessManager;
class Program;

// Watches a condition expression and starts its own action program when the condition meets
// its type: a level (high or low), an edge (rising or falling) or any change of value. The
// condition is a Binding without a parameter on the Context's script engine, evaluated on
// every change of what it reads and on the adaptive one-second cycle. Nothing starts while the
// trigger or the process manager's triggers are disabled, on a network client, while the
// condition does not compile or has not been evaluated, or while the action still runs.
// Owned by the process manager's trigger list; made through its factory. GUI thread only.
class ZEL_AUTOMATION_EXPORT Trigger : public Binding, public NamedObject, public Scriptable
{
    Q_OBJECT
    Q_INTERFACES(zel::NamedObject zel::Scriptable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/automation/program.h")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(zel::Program *action READ action CONSTANT)
    Q_PROPERTY(Type type READ type WRITE setType NOTIFY typeChanged)

public:
    enum Type { LevelHigh = 0, LevelLow = 1, EdgeRising = 2, EdgeFalling = 3, ValueChange = 4 };
    Q_ENUM(Type)

    Q_INVOKABLE Trigger(QObject *parent, zel::ProcessManager *processManager);
    ~Trigger() override;

    QString name() const override { return m_name; }
    void setName(const QString &name);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    Program *action() const { return m_action; }
    Type type() const { return m_type; }
    // A type outside the five is refused with a warning.
    void setType(Type type);
    // The condition's value when the last decision was taken; invalid before the first.
    QVariant previousValue() const { return m_previous; }

    void valueUpdated() override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    QJSValue toScriptValue(ScriptEngine *engine) override;
    QMetaType scriptType() const override;

signals:
    void nameChanged();
    void enabledChanged();
    void typeChanged();
    void programChanged();
    void triggered(zel::Trigger *trigger);

private:
    static bool validType(int type) { return type >= LevelHigh && type <= ValueChange; }
    bool fires(const QVariant &current) const;

    ProcessManager *m_processManager;
    QString m_name;
    bool m_enabled = true;
    Program *m_action = nullptr;
    Type m_type = LevelHigh;
    QVariant m_previous;
};

// What scripts hold of a trigger (through $triggers): its condition's value and its switch.
// A guarded pointer: once the trigger is gone the value is invalid, `enabled` false and
// writing it does nothing.
class ZEL_AUTOMATION_EXPORT STrigger
{
    Q_GADGET
    Q_PROPERTY(QVariant value READ value)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled)

public:
    STrigger() = default;
    explicit STrigger(Trigger *trigger);

    QVariant value() const;
    bool enabled() const;
    void setEnabled(bool enabled);

private:
    QPointer<Trigger> m_trigger;
};

} // namespace zel

Q_DECLARE_METATYPE(zel::STrigger)

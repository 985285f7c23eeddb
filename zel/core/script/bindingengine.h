#pragma once

#include "zel_core_export.h"

#include "zel/core/script/scriptengine.h"
#include "zel/core/script/sparameter.h"

#include <QHash>
#include <QJSValue>
#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace zel {

class Parameter;

// Turns an expression text into a compiled script function, calls it, and keeps itself
// connected to exactly the parameters (and other watched object signals) that the last call
// read, so that it hears when any of them changes. It decides nothing about when to evaluate:
// compiles and parameter-map changes call bindingChanged(), changes of dependencies call
// dependencyValueChanged(), and subclasses (AdaptiveBinding and its family, the expression
// filter) decide. Errors never escape: they become the `error` text and a "Binding:" warning.
// Every compile and call runs under the engine's callTimeLimit; a call that the limit cuts off
// gives undefined and the error "<owner> interrupted after <n> ms in <code>".
// Uses the ScriptEngine it is given (never null). GUI thread only.
class ZEL_CORE_EXPORT BindingEngine : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)

public:
    BindingEngine(QObject *parent, ScriptEngine *engine);
    ~BindingEngine() override;

    // Compiles "((names) => ValueOf(text))"; calls bindingChanged().
    void compile(const QString &text, const QStringList &parameterNames);
    // Calls the compiled function with dependency tracking; undefined on error or when there is
    // no callable function. *ok (when given) tells whether a function ran without error.
    QJSValue evaluate(const QJSValueList &arguments = {}, bool *ok = nullptr);

    Q_INVOKABLE void setFunction(const QJSValue &func);
    Q_INVOKABLE bool valid() const { return m_valid; }

    QString error() const { return m_error; }
    void setError(const QString &error);

    ScriptEngine *scriptEngine() const { return m_engine; }
    QString code() const { return m_code; }
    QJSValue function() const { return m_function; }

    // Dependency records, fed by ScriptEngine::trackDependency and watchProperty.
    void trackParameter(ParamHandle handle, Parameter *parameter);
    void trackSignal(QObject *object, const QMetaMethod &signal);

    // The slot dependencyValueChanged() as a QMetaMethod, looked up once at start-up; watched
    // signals are connected to it.
    static const QMetaMethod &dependencySlot();

    // What the last evaluation read, for inspection.
    QList<ParamHandle> parameterDependencies() const;
    int connectedDependencyCount() const;
    int signalDependencyCount() const { return int(m_signalRecords.size()); }

    // Who the expression belongs to, for messages about it (an interrupted call, a refused
    // audit entry): the objectName, else "Expression"; the binding kinds name their parameter,
    // property or filter.
    virtual QString ownerName() const;

public slots:
    // After every compile and setFunction, and when the Context's parameter map changes.
    virtual void bindingChanged() = 0;
    // When a recorded dependency signals a change.
    virtual void dependencyValueChanged() = 0;

signals:
    void errorChanged();

protected:
    // Re-entrancy counter of the update policy; 0 at rest.
    int m_depth = 0;
    bool m_valid = false;

private:
    struct Record
    {
        QMetaObject::Connection connection;
        // The number of the evaluation that last read it; 0 (never) for a new one.
        quint64 evaluation = 0;
    };
    struct SignalKey
    {
        QObject *object;
        int method;
        friend bool operator==(const SignalKey &a, const SignalKey &b)
        {
            return a.object == b.object && a.method == b.method;
        }
        friend size_t qHash(const SignalKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.object, key.method);
        }
    };

    void markRead(Record &record);
    template<typename Map>
    void dropStale(Map &records);
    void setInterruptedError(int milliseconds);

    QJSValue m_function;
    QString m_code;
    // Guarded: a binding may outlive the engine at shutdown; it then does nothing.
    QPointer<ScriptEngine> m_engine;
    QString m_error;
    QHash<SignalKey, Record> m_signalRecords;
    QHash<quint32, Record> m_parameterRecords;
    // The number of the current (or last) evaluation, and how many records it has read so far:
    // when that is all of them, none went stale and nothing needs to be swept. A nested
    // evaluation of the same binding takes over both, so the outer one ends on its count.
    quint64 m_evaluation = 1;
    qsizetype m_recordsRead = 0;
};

} // namespace zel

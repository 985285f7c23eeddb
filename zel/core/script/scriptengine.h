#pragma once

#include "zel_core_export.h"

#include "zel/core/script/sparameter.h"

#include <QJSEngine>
#include <QJSValue>
#include <QMetaMethod>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <type_traits>

namespace zel {

class BindingEngine;
class Context;
class EventWaiter;
class NameRegistry;
class SCore;
class UserThread;

// A JavaScript engine filled with the program's script vocabulary, in which expressions of
// bindings, filters and controllers, typed-in values and automation programs run: "Core",
// `$global`, the name-keyed proxies (`$parameters`, `$devices`, ...), one global per parameter,
// `ON`, `OFF`, `NOW`, `ValueOf`, "ScriptEngine", "Controller", and whatever the registered
// extensions install, which every new engine runs in registration order after its own set-up.
// The Context owns one, created on first use; every program run makes its own. The engine is
// complete when the constructor returns.
//
// While a binding evaluates, the engine's tracker points at it and tracked reads (parameters
// through trackDependency, other objects through watchProperty) become its dependencies.
// Every call into an expression is bounded in time with TimeLimit: a watchdog thread interrupts
// the JavaScript engine when the limit passes. Otherwise GUI thread only.
class ZEL_CORE_EXPORT ScriptEngine : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    using Extension = std::function<void(ScriptEngine *)>;

    ScriptEngine(Context *context, NameRegistry *nameRegistry, UserThread *thread);
    ~ScriptEngine() override;

    // Appends an extension to the process-wide list; engines made later run it.
    static void registerExtension(Extension extension);

    SCore *core() const { return m_core; }
    Context *context() const { return m_context; }
    NameRegistry *nameRegistry() const { return m_nameRegistry; }
    UserThread *thread() const { return m_thread; }
    // How the program run of this engine waits; null outside a run.
    EventWaiter *eventWaiter() const { return m_eventWaiter; }
    void setEventWaiter(EventWaiter *waiter) { m_eventWaiter = waiter; }
    QJSEngine *jsEngine() { return &m_engine; }

    // Evaluates a program; on failure logs "[eval]" lines, leaves the error value (with
    // "straceLine" and "straceColumn" when there is a stack trace) in *result and returns false.
    bool evaluate(const QString &code, QJSValue *result, const QString &fileName);
    // The value of an expression, invalid on failure; the first turns parameter references
    // into their values, the second keeps them.
    Q_INVOKABLE QVariant evalValue(const QString &code);
    Q_INVOKABLE QVariant evalValueOrRef(const QString &code);

    // Defines a property through Object.defineProperty without a configurable attribute: a new
    // property is not configurable, a redefined configurable one stays so. Logs failures.
    void defineProperty(QJSValue object, QJSValue name, QJSValue value, bool writable,
                        bool enumerable);

    // Dependency tracking. The tracker is the binding under evaluation (null otherwise);
    // setTracker returns the previous one so that it can be restored.
    BindingEngine *tracker() const { return m_tracker; }
    BindingEngine *setTracker(BindingEngine *tracker)
    {
        BindingEngine *previous = m_tracker;
        m_tracker = tracker;
        return previous;
    }
    // Records a read of the parameter under `handle` in the tracker.
    void trackDependency(ParamHandle handle);
    // Records a read of a property of `object` whose change `signal` announces.
    template<typename T, typename Func>
    void watchProperty(T *object, Func signal)
    {
        if (m_tracker && object)
            watchSignal(const_cast<std::remove_const_t<T> *>(object),
                        QMetaMethod::fromSignal(signal));
    }
    void watchSignal(QObject *object, const QMetaMethod &signal);

    // How long one call into an expression of a binding, a filter, a safety check or a
    // controller may run before it is interrupted (typed-in text has the context's
    // parseTimeLimit instead).
    int callTimeLimit() const { return m_callTimeLimit; }
    void setCallTimeLimit(int milliseconds) { m_callTimeLimit = milliseconds; }

    // While an instance lives, evaluations in the engine are interrupted once its limit has
    // passed; the engine accepts evaluations again afterwards. Instances nest: the earliest
    // deadline holds, and leaving an inner one gives the outer deadline back. Making and
    // leaving one costs two atomic stores: the watchdog thread, started by the first
    // instance, watches the armed deadline until the engine goes.
    class TimeLimit
    {
    public:
        // Limited to the engine's callTimeLimit.
        explicit TimeLimit(ScriptEngine *engine);
        TimeLimit(ScriptEngine *engine, int milliseconds);
        ~TimeLimit();
        TimeLimit(const TimeLimit &) = delete;
        TimeLimit &operator=(const TimeLimit &) = delete;

        int milliseconds() const { return m_milliseconds; }
        // Whether the engine stands interrupted: right after a call that failed, that the
        // limit cut the call off.
        bool interrupted() const;

    private:
        ScriptEngine *const m_engine;
        qint64 m_previous;
        const int m_milliseconds;
    };

private slots:
    void paramRenamed(const QString &oldName, const QString &newName);

private:
    class Watchdog;

    void setUpGlobals();
    void defineNameProxy(const QString &jsName, const QString &typeName);

    QJSEngine m_engine;
    QJSValue m_definePropertyFunction;
    QJSValue m_parameterAccessorFunction;
    SCore *m_core = nullptr;
    BindingEngine *m_tracker = nullptr;
    Context *const m_context;
    NameRegistry *const m_nameRegistry;
    UserThread *const m_thread;
    EventWaiter *m_eventWaiter = nullptr;
    int m_callTimeLimit = 3000;
    // Last, so that it stops before the JavaScript engine it interrupts goes.
    std::unique_ptr<Watchdog> m_watchdog;
};

} // namespace zel

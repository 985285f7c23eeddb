#pragma once

#include <QJSEngine>
#include <QJSValue>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace zel {

class Context;
class NameRegistry;
class UserThread;

// A JavaScript engine filled with the program's script vocabulary, in which expressions of
// bindings, filters and controllers, typed-in values and automation programs run. The Context
// owns one, created on first use; every program run makes its own. Every new engine runs the
// registered extensions, in registration order, after its own set-up.
// An evaluation can be bounded in time with TimeLimit: a watchdog thread interrupts the
// JavaScript engine when the limit passes. Otherwise GUI thread only.
class ScriptEngine : public QObject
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

    Context *context() const { return m_context; }
    NameRegistry *nameRegistry() const { return m_nameRegistry; }
    QJSEngine *jsEngine() { return &m_engine; }

    // Evaluates a program; on failure logs "[eval]" lines and returns false.
    bool evaluate(const QString &code, QJSValue *result, const QString &fileName);
    // The value of an expression, invalid on failure.
    Q_INVOKABLE QVariant evalValue(const QString &code);
    Q_INVOKABLE QVariant evalValueOrRef(const QString &code);

    // Defines a non-configurable property through Object.defineProperty.
    void defineProperty(QJSValue object, QJSValue name, QJSValue value, bool writable,
                        bool enumerable);

    // While an instance lives, evaluations in the engine are interrupted once `milliseconds`
    // have passed; the engine accepts evaluations again afterwards.
    class TimeLimit
    {
    public:
        TimeLimit(ScriptEngine *engine, int milliseconds);
        ~TimeLimit();
        TimeLimit(const TimeLimit &) = delete;
        TimeLimit &operator=(const TimeLimit &) = delete;

    private:
        ScriptEngine *m_engine;
    };

private:
    class Watchdog;

    QJSEngine m_engine;
    QJSValue m_definePropertyFunction;
    Context *const m_context;
    NameRegistry *const m_nameRegistry;
    UserThread *const m_thread;
    std::unique_ptr<Watchdog> m_watchdog;
};

} // namespace zel

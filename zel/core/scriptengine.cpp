/*
 * Sets up a JavaScript engine, runs code in it and can cut an evaluation short. The constructor
 * prepares the property helper and then runs the registered extensions, so these can already call
 * defineProperty() and evaluate(). evalValue() and evalValueOrRef() go through evaluate(), which
 * logs failures. A TimeLimit arms a watchdog thread that shares its deadline with the calling
 * thread under a mutex.
 */
#include "zel/core/scriptengine.h"

#include <QDebug>
#include <QList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zel {

namespace {

// Built on first use, so registration works even during the static initialisation of another file.
// Appending takes no lock.
QList<ScriptEngine::Extension> &extensions()
{
    static QList<ScriptEngine::Extension> list;
    return list;
}

} // namespace

// Interrupts the JavaScript engine when an armed deadline passes. One thread per engine,
// started on first use; arming and disarming only take the mutex.
class ScriptEngine::Watchdog
{
public:
    explicit Watchdog(QJSEngine *engine)
        : m_engine(engine)
        , m_thread([this] { run(); })
    {
    }

    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void arm(int milliseconds)
    {
        {
            std::lock_guard lock(m_mutex);
            m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            m_armed = true;
        }
        m_wake.notify_one();
    }

    void disarm()
    {
        std::lock_guard lock(m_mutex);
        m_armed = false;
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            if (!m_armed) {
                // The wait releases the mutex, so arm() and the destructor can get in; both notify
                // after changing the state.
                m_wake.wait(lock);
                continue;
            }
            // The state is checked again because disarm() does not wake the thread and arm() may
            // have moved the deadline. Armed for 500 ms at 0, disarmed at 100 and armed again at
            // 200, it fires at 700, not 500.
            if (m_wake.wait_until(lock, m_deadline) == std::cv_status::timeout && m_armed
                && std::chrono::steady_clock::now() >= m_deadline) {
                m_armed = false;
                m_engine->setInterrupted(true);
            }
        }
    }

    QJSEngine *const m_engine;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_armed = false;
    bool m_quit = false;
    // Declared last so that the mutex, condition and flags exist before the thread starts to use
    // them.
    std::thread m_thread;
};

ScriptEngine::ScriptEngine(Context *context, NameRegistry *nameRegistry, UserThread *thread)
    : m_context(context)
    , m_nameRegistry(nameRegistry)
    , m_thread(thread)
{
    // Keeps the JavaScript engine from deleting this object when a script value wraps it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    m_engine.installExtensions(QJSEngine::ConsoleExtension);
    // Must come before the first defineProperty() call, which runs this stored function.
    evaluate(QStringLiteral("(function (object, name, value, writable, enumerable) { "
                            "Object.defineProperty(object, name, { 'value': value, "
                            "'writable': writable, 'enumerable': enumerable }); })"),
             &m_definePropertyFunction, QString());
    defineProperty(m_engine.globalObject(), QStringLiteral("$global"), m_engine.globalObject(),
                   false, false);
    // A copy, so an extension that registers another one does not disturb the loop; the new one
    // runs only in later engines.
    const QList<Extension> list = extensions();
    for (const Extension &extension : list)
        extension(this);
}

ScriptEngine::~ScriptEngine() = default;

void ScriptEngine::registerExtension(Extension extension)
{
    extensions().append(std::move(extension));
}

bool ScriptEngine::evaluate(const QString &code, QJSValue *result, const QString &fileName)
{
    QStringList trace;
    QJSValue value = m_engine.evaluate(code, fileName, 1, &trace);
    // The trace reveals an uncaught throw even of a plain value such as 42; isError() also catches
    // an Error object that was merely returned.
    if (trace.isEmpty() && !value.isError()) {
        if (result)
            *result = value;
        return true;
    }
    qDebug().noquote() << "[eval]" << value.toString();
    qDebug().noquote() << "[eval] Code:" << code;
    if (!trace.isEmpty()) {
        qDebug().noquote() << "[eval] Stacktrace:";
        for (const QString &line : std::as_const(trace))
            qDebug().noquote() << "[eval]\t" + line;
        // Trace entries have the form function:line:column:file, so "f:3:7:prog.js" gives the
        // strings "3" and "7". A thrown plain value cannot carry these properties.
        const QStringList parts = trace.first().split(QLatin1Char(':'));
        if (value.isObject()) {
            value.setProperty(QStringLiteral("straceLine"), parts.value(1));
            value.setProperty(QStringLiteral("straceColumn"), parts.value(2));
        }
    }
    if (result)
        *result = value;
    return false;
}

QVariant ScriptEngine::evalValue(const QString &code)
{
    QJSValue result;
    if (!evaluate(code, &result, QString()))
        return {};
    return result.toVariant();
}

QVariant ScriptEngine::evalValueOrRef(const QString &code)
{
    QJSValue result;
    if (!evaluate(code, &result, QString()))
        return {};
    return result.toVariant();
}

void ScriptEngine::defineProperty(QJSValue object, QJSValue name, QJSValue value, bool writable,
                                  bool enumerable)
{
    const QJSValue result = m_definePropertyFunction.call(
            {object, name, value, QJSValue(writable), QJSValue(enumerable)});
    if (result.isError())
        qWarning() << "zel::ScriptEngine::defineProperty" << name.toString()
                   << "Exception: " << result.toString();
}

ScriptEngine::TimeLimit::TimeLimit(ScriptEngine *engine, int milliseconds)
    : m_engine(engine)
{
    if (!m_engine->m_watchdog)
        m_engine->m_watchdog = std::make_unique<Watchdog>(&m_engine->m_engine);
    // An engine has one deadline, so a second TimeLimit replaces that of the first.
    m_engine->m_watchdog->arm(milliseconds);
}

ScriptEngine::TimeLimit::~TimeLimit()
{
    // Disarming comes first: the watchdog sets the flag under the same mutex, so it cannot set it
    // again after the clearing below.
    m_engine->m_watchdog->disarm();
    // A deadline that passed as the evaluation ended may have set the flag; clear it so that
    // the next evaluation runs.
    m_engine->m_engine.setInterrupted(false);
}

} // namespace zel

#include "zel/core/script/scriptengine.h"

#include "zel/core/control/controller.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/bindingengine.h"
#include "zel/core/script/score.h"

#include <QDebug>
#include <QList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zel {

namespace {

QList<ScriptEngine::Extension> &extensions()
{
    static QList<ScriptEngine::Extension> list;
    return list;
}

// A proxy whose properties are looked up by name at the moment they are read.
const char *const kNameProxy = R"JS(
{
    let __wrap = Core.wrap;
    $global['@jsName@'] = new Proxy({}, {
        get(target, prop, receiver) {
            return __wrap('@typeName@', prop);
        }
    });
}
)JS";

const char *const kDefinePropertyHelper =
        "(function (object, name, value, writable, enumerable) { "
        "Object.defineProperty(object, name, { 'value': value, "
        "'writable': writable, 'enumerable': enumerable }); })";

const char *const kParameterAccessorHelper = R"JS(
(function (par) {
    Object.defineProperty($global, par.name, {
        get() { return par; },
        set(value) { par.value = value },
        enumerable: true,
        configurable: true
    });
})
)JS";

const char *const kTimeAndValueOf = R"JS(
{
    let __now = Core.timeBase;
    Object.defineProperty($global, 'NOW', {
        get: function () { return __now(); },
        enumerable: false,
        configurable: false
    });
    let __unwrap = Core.unwrap;
    Object.defineProperty($global, 'ValueOf', {
        value: (v) => (typeof v == 'object' ? __unwrap(v) : v),
        writable: false,
        enumerable: false,
        configurable: false
    });
}
)JS";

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
                m_wake.wait(lock);
                continue;
            }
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
    std::thread m_thread;
};

ScriptEngine::ScriptEngine(Context *context, NameRegistry *nameRegistry, UserThread *thread)
    : m_context(context)
    , m_nameRegistry(nameRegistry)
    , m_thread(thread)
{
    registerScriptValueConversions();
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    m_core = new SCore(this, context, nameRegistry, thread);
    setUpGlobals();
}

ScriptEngine::~ScriptEngine() = default;

void ScriptEngine::setUpGlobals()
{
    QJSValue global = m_engine.globalObject();
    m_engine.installExtensions(QJSEngine::ConsoleExtension);
    global.setProperty(QStringLiteral("Core"), m_engine.newQObject(m_core));
    evaluate(QString::fromLatin1(kDefinePropertyHelper), &m_definePropertyFunction, QString());
    defineProperty(global, QStringLiteral("$global"), global, false, false);

    defineNameProxy(QStringLiteral("$graphs"), QStringLiteral("TileGraph"));
    defineNameProxy(QStringLiteral("$tables"), QStringLiteral("zel::Table"));
    defineNameProxy(QStringLiteral("$parameters"), QStringLiteral("zel::Parameter"));
    defineNameProxy(QStringLiteral("$devices"), QStringLiteral("zel::DeviceBase"));
    defineNameProxy(QStringLiteral("$connections"), QStringLiteral("zel::HttpClient"));
    defineNameProxy(QStringLiteral("$groups"), QStringLiteral("zel::ContextGroup"));
    defineNameProxy(QStringLiteral("$triggers"), QStringLiteral("zel::Trigger"));
    defineNameProxy(QStringLiteral("$filters"), QStringLiteral("zel::Filter"));

    evaluate(QString::fromLatin1(kParameterAccessorHelper), &m_parameterAccessorFunction,
             QString());
    defineProperty(global, QStringLiteral("ScriptEngine"), m_engine.newQObject(this), false, false);
    defineProperty(global, QStringLiteral("Controller"),
                   m_engine.newQMetaObject(&Controller::staticMetaObject), false, false);
    defineProperty(global, QStringLiteral("ON"), QJSValue(true), false, false);
    defineProperty(global, QStringLiteral("OFF"), QJSValue(false), false, false);
    QJSValue ignored;
    evaluate(QString::fromLatin1(kTimeAndValueOf), &ignored, QString());

    if (m_context) {
        // A parameter named like a non-configurable global gets no accessor; the failed
        // definition is not worth a message here (paramRenamed reports it).
        const auto &objects = m_context->reverse();
        for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
            if (auto *parameter = qobject_cast<Parameter *>(it.key())) {
                m_parameterAccessorFunction.call(
                        {m_engine.toScriptValue(m_core->getParameter(parameter->handle()))});
            }
        }
        connect(m_context, &Context::paramRenamed, this, &ScriptEngine::paramRenamed);
    }

    const QList<Extension> list = extensions();
    for (const Extension &extension : list)
        extension(this);
}

void ScriptEngine::defineNameProxy(const QString &jsName, const QString &typeName)
{
    QString code = QString::fromLatin1(kNameProxy);
    code.replace(QLatin1String("@jsName@"), jsName);
    code.replace(QLatin1String("@typeName@"), typeName);
    QJSValue ignored;
    evaluate(code, &ignored, QString());
}

void ScriptEngine::registerExtension(Extension extension)
{
    extensions().append(std::move(extension));
}

bool ScriptEngine::evaluate(const QString &code, QJSValue *result, const QString &fileName)
{
    QStringList trace;
    QJSValue value = m_engine.evaluate(code, fileName, 1, &trace);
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
    return scriptValueToVariant(result.toVariant());
}

QVariant ScriptEngine::evalValueOrRef(const QString &code)
{
    QJSValue result;
    if (!evaluate(code, &result, QString()))
        return {};
    return scriptValueToVariantOrRef(result.toVariant());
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

void ScriptEngine::trackDependency(ParamHandle handle)
{
    if (!m_tracker)
        return;
    m_tracker->trackParameter(handle, m_context ? m_context->parameterByHandle(handle) : nullptr);
}

void ScriptEngine::watchSignal(QObject *object, const QMetaMethod &signal)
{
    if (!m_tracker || !object)
        return;
    m_tracker->trackSignal(object, signal);
}

void ScriptEngine::paramRenamed(const QString &oldName, const QString &newName)
{
    Q_UNUSED(oldName)
    if (newName.isEmpty())
        return;
    const QJSValue result = m_parameterAccessorFunction.call(
            {m_engine.toScriptValue(m_core->getParameterByName(newName))});
    if (result.isError())
        qWarning() << "zel::ScriptEngine::paramRenamed" << result.toString()
                   << result.property(QStringLiteral("lineNumber")).toInt();
}

ScriptEngine::TimeLimit::TimeLimit(ScriptEngine *engine, int milliseconds)
    : m_engine(engine)
{
    if (!m_engine->m_watchdog)
        m_engine->m_watchdog = std::make_unique<Watchdog>(&m_engine->m_engine);
    m_engine->m_watchdog->arm(milliseconds);
}

ScriptEngine::TimeLimit::~TimeLimit()
{
    m_engine->m_watchdog->disarm();
    // A deadline that passed as the evaluation ended may have set the flag; clear it so that
    // the next evaluation runs.
    m_engine->m_engine.setInterrupted(false);
}

QJSEngine *jsEngineOf(ScriptEngine *engine)
{
    return engine->jsEngine();
}

} // namespace zel

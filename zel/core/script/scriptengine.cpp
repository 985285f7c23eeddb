#include "zel/core/script/scriptengine.h"

#include "zel/core/control/controller.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/bindingengine.h"
#include "zel/core/script/parameterreader.h"
#include "zel/core/script/score.h"
#include "zel/serialize/secretproperties.h"

#include <QDebug>
#include <QList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <time.h>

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

// Interrupts the JavaScript engine when the armed deadline passes. One thread per engine,
// started by the first TimeLimit. The deadline is one atomic (nanoseconds of now(),
// 0 when nothing is armed) that the GUI thread stores and the watchdog reads: no lock and no
// wake-up per call. The thread looks at the deadline at least every kTick while one is armed
// (an inner TimeLimit may arm an earlier one) and sleeps on the condition variable while none
// is; only the first arming after such a sleep takes the mutex to wake it.
class ScriptEngine::Watchdog
{
public:
    // Nanoseconds of a monotonic clock. The coarse clock is read in a fraction of the time of
    // the precise one, and its few milliseconds of resolution do not matter for limits of
    // tens of milliseconds and more.
    static qint64 now()
    {
#ifdef CLOCK_MONOTONIC_COARSE
        timespec t;
        clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
#else
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
#endif
    }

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

    // The armed deadline; only the engine's thread changes it.
    qint64 deadline() const
    {
        return m_deadline.load(std::memory_order_relaxed);
    }

    void arm(qint64 deadline)
    {
        // Sequentially consistent with the sleeping flag: either the thread sees this deadline
        // before it sleeps, or this sees that it sleeps.
        m_deadline.store(deadline, std::memory_order_seq_cst);
        if (m_sleeping.load(std::memory_order_seq_cst) && m_sleeping.exchange(false)) {
            {
                std::lock_guard lock(m_mutex);
            }
            m_wake.notify_one();
        }
    }

    // Puts back the deadline an inner TimeLimit found (0: none). While one was armed the
    // thread was not asleep, so nothing needs waking.
    void restore(qint64 deadline)
    {
        m_deadline.store(deadline, std::memory_order_release);
    }

private:
    static constexpr qint64 kTick = 20'000'000;

    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            const qint64 deadline = m_deadline.load(std::memory_order_seq_cst);
            if (deadline == 0) {
                m_sleeping.store(true, std::memory_order_seq_cst);
                if (m_deadline.load(std::memory_order_seq_cst) == 0)
                    m_wake.wait(lock, [this] { return m_quit || !m_sleeping.load(); });
                m_sleeping.store(false);
                continue;
            }
            const qint64 t = now();
            if (t >= deadline) {
                interrupt(deadline);
                // Give the call a tick to unwind before looking again.
                m_wake.wait_for(lock, std::chrono::nanoseconds(kTick));
            } else {
                m_wake.wait_for(lock, std::chrono::nanoseconds(std::min(deadline - t, kTick)));
            }
        }
    }

    void interrupt(qint64 deadline)
    {
        m_engine->setInterrupted(true);
        // The guarded call may have ended between the look at the deadline and the flag;
        // then nothing that runs now has passed its deadline, and the flag goes again.
        const qint64 current = m_deadline.load(std::memory_order_seq_cst);
        if (current != deadline && (current == 0 || now() < current))
            m_engine->setInterrupted(false);
    }

    QJSEngine *const m_engine;
    std::atomic<qint64> m_deadline { 0 };
    std::atomic<bool> m_sleeping { false };
    std::mutex m_mutex;
    std::condition_variable m_wake;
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

    // A module, not evaluate(): the engine compiles a module's property reads into cached
    // look-ups, where it looks every name in evaluated code up anew, and these run on every read
    // of a parameter global.
    const QJSValue globals =
            m_engine.importModule(QStringLiteral(":/zel/core/script/parameterglobals.mjs"));
    const QJSValue readers = m_engine.newQObject(new ParameterReaders(this));
    m_parameterAccessorFunction =
            globals.property(QStringLiteral("publisher")).call({global, readers});
    if (!m_parameterAccessorFunction.isCallable()) {
        qWarning() << "zel::ScriptEngine: no parameter globals:"
                   << m_parameterAccessorFunction.toString();
    }
    defineProperty(global, QStringLiteral("ScriptEngine"), m_engine.newQObject(this), false, false);
    defineProperty(global, QStringLiteral("Controller"),
                   m_engine.newQMetaObject(&Controller::staticMetaObject), false, false);
    defineProperty(global, QStringLiteral("ON"), QJSValue(true), false, false);
    defineProperty(global, QStringLiteral("OFF"), QJSValue(false), false, false);
    QJSValue ignored;
    evaluate(QString::fromLatin1(kTimeAndValueOf), &ignored, QString());

    if (m_context) {
        // A parameter named like a non-configurable global gets no accessor; the failed
        // definition is not worth a message here (paramRenamed reports it). One definition per
        // name, for the holder the name resolves to (the newest), as paramRenamed defines it
        // later: no walk order decides which of several sharing a name the global reads.
        const auto &holders = m_context->names().newest();
        for (auto it = holders.cbegin(); it != holders.cend(); ++it) {
            if (auto *parameter = qobject_cast<Parameter *>(it.value())) {
                const ParamHandle handle(parameter->handle());
                m_parameterAccessorFunction.call(
                        {m_engine.toScriptValue(m_core->getParameter(handle)),
                         QJSValue(handle.id())});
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
    // The code may quote a password or a token the person wrote into a binding.
    qDebug().noquote() << "[eval]" << withoutSecretTexts(value.toString());
    qDebug().noquote() << "[eval] Code:" << withoutSecretTexts(code);
    if (!trace.isEmpty()) {
        qDebug().noquote() << "[eval] Stacktrace:";
        for (const QString &line : std::as_const(trace))
            qDebug().noquote() << "[eval]\t" + withoutSecretTexts(line);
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
    const SParameter parameter = m_core->getParameterByName(newName);
    const QJSValue result = m_parameterAccessorFunction.call(
            {m_engine.toScriptValue(parameter), QJSValue(parameter.handle().id())});
    if (result.isError())
        qWarning() << "zel::ScriptEngine::paramRenamed" << result.toString()
                   << result.property(QStringLiteral("lineNumber")).toInt();
}

ScriptEngine::TimeLimit::TimeLimit(ScriptEngine *engine)
    : TimeLimit(engine, engine->m_callTimeLimit)
{
}

ScriptEngine::TimeLimit::TimeLimit(ScriptEngine *engine, int milliseconds)
    : m_engine(engine)
    , m_milliseconds(milliseconds)
{
    if (!m_engine->m_watchdog)
        m_engine->m_watchdog = std::make_unique<Watchdog>(&m_engine->m_engine);
    Watchdog *watchdog = m_engine->m_watchdog.get();
    m_previous = watchdog->deadline();
    qint64 deadline = Watchdog::now() + qint64(milliseconds) * 1'000'000;
    if (m_previous != 0 && m_previous < deadline)
        deadline = m_previous;
    watchdog->arm(deadline);
}

ScriptEngine::TimeLimit::~TimeLimit()
{
    m_engine->m_watchdog->restore(m_previous);
    // A deadline that passed as the evaluation ended may have set the flag; clear it so that
    // the next evaluation runs, unless the outer deadline has passed too: the outer call is
    // then to stop as well.
    QJSEngine &js = m_engine->m_engine;
    if (js.isInterrupted() && (m_previous == 0 || Watchdog::now() < m_previous))
        js.setInterrupted(false);
}

bool ScriptEngine::TimeLimit::interrupted() const
{
    return m_engine->m_engine.isInterrupted();
}

QJSEngine *jsEngineOf(ScriptEngine *engine)
{
    return engine->jsEngine();
}

} // namespace zel

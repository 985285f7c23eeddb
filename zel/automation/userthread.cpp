#include "zel/automation/userthread.h"

#include "zel/automation/assembler.h"
#include "zel/automation/coroutine.h"
#include "zel/automation/processmanager.h"
#include "zel/automation/sautomation.h"
#include "zel/automation/statement.h"
#include "zel/core/param/context.h"
#include "zel/core/script/scriptengine.h"
#include "zel/serialize/timebase.h"

#include <QDebug>
#include <QJSEngine>
#include <QJSManagedValue>

namespace zel {

namespace {

int s_liveThreads = 0;
Watchdog *s_watchdog = nullptr;

} // namespace

int UserThread::liveThreads()
{
    return s_liveThreads;
}

Watchdog *UserThread::watchdog()
{
    return s_watchdog;
}

UserThread::UserThread(Program *program, NameRegistry *names, ProgramHandle instigator,
                       const QVariantMap &environment, const QVariantList &arguments)
    : QObject(program)
    , m_program(program)
    , m_instigator(instigator)
    , m_engine(std::make_unique<ScriptEngine>(program->processManager()->context(), names, this))
    , m_arguments(arguments)
    , m_environment(environment)
{
    if (s_liveThreads == 0)
        s_watchdog = new Watchdog;
    ++s_liveThreads;

    Assembler assembler(nullptr, program->processManager());
    assembler.assemble(program);
    for (const QPointer<Statement> &statement : assembler.lineStatements()) {
        if (statement)
            statement->setError(QString());
        m_lineStatements.append(statement);
    }
    m_source = assembler.source();

    m_resumeTimer.setInterval(0);
    m_resumeTimer.setSingleShot(true);
    connect(&m_resumeTimer, &QTimer::timeout, this, &UserThread::resume);

    mco_desc desc = mco_desc_init(&UserThread::coroutineEntry, StackSize);
    desc.user_data = this;
    if (mco_create(&m_coroutine, &desc) != MCO_SUCCESS)
        m_coroutine = nullptr; // the first slice ends the run with its reason

    m_automation = new SAutomation(this);
    QJSEngine *js = m_engine->jsEngine();
    QJSEngine::setObjectOwnership(m_automation, QJSEngine::CppOwnership);
    js->globalObject().setProperty(QStringLiteral("Automation"), js->newQObject(m_automation));

    // Compiled here, on the GUI thread's stack: deeply nested generated code may need more stack
    // to compile than a run's stack has. Only the call happens inside the coroutine.
    QStringList trace;
    m_function = js->evaluate(m_source, program->name(), 1, &trace);
    if (m_function.isError() || !m_function.isCallable()) {
        m_compileError = m_function.toString();
        // A syntax error names its line; the line table names the statement that wrote it.
        markStatement(m_function.property(QStringLiteral("lineNumber")).toInt(), m_compileError,
                      false);
        m_function = QJSValue();
    }
}

UserThread::~UserThread()
{
    m_resumeTimer.stop();
    if (m_coroutine) {
        if (mco_status(m_coroutine) == MCO_SUSPENDED || mco_status(m_coroutine) == MCO_DEAD)
            mco_destroy(m_coroutine);
        m_coroutine = nullptr;
    }
    m_function = QJSValue();
    m_engine.reset();
    if (--s_liveThreads == 0) {
        delete s_watchdog;
        s_watchdog = nullptr;
    }
}

ProcessManager *UserThread::processManager() const
{
    return m_program->processManager();
}

Context *UserThread::context() const
{
    return processManager()->context();
}

bool UserThread::finished() const
{
    return !m_coroutine || mco_status(m_coroutine) == MCO_DEAD;
}

void UserThread::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    emit pausedChanged();
    if (!m_paused)
        m_resumeTimer.start();
}

void UserThread::resumeLater()
{
    m_resumeTimer.start();
}

void UserThread::resume()
{
    if (m_reported)
        return;
    if (!m_coroutine) {
        m_reason = QStringLiteral("Could not create coroutine");
    } else if (mco_status(m_coroutine) == MCO_SUSPENDED) {
        mco_resume(m_coroutine);
    }
    if (finished()) {
        m_reported = true;
        // Destroys this run; nothing may touch it afterwards.
        m_program->stop(m_reason);
    }
}

void UserThread::coroutineEntry(mco_coro *co)
{
    static_cast<UserThread *>(mco_get_user_data(co))->run();
}

void UserThread::run()
{
    QJSEngine *js = m_engine->jsEngine();
    const QByteArray name = m_program->name().toUtf8();
    s_watchdog->push(this, m_program->timeout());
    QJSValue value;
    QJSValue error;
    bool failed = false;
    if (!m_compileError.isEmpty()) {
        failed = true;
    } else if (!js->isInterrupted()) {
        QJSValueList arguments;
        for (const QVariant &argument : std::as_const(m_arguments))
            arguments.append(toEngineValue(argument));
        QJSManagedValue function(m_function, js);
        value = function.call(arguments);
        if (js->hasError()) {
            error = js->catchError();
            failed = true;
        } else if (value.isError()) {
            error = value;
            failed = true;
        }
    }
    s_watchdog->pop(this);

    if (js->isInterrupted()) {
        if (m_cpuTimeExceeded)
            m_reason = QStringLiteral("Used too much CPU time");
        updateCurrentStatement();
        qInfo() << name.constData() << ": Stopped:" << m_reason.toUtf8().constData();
    } else if (failed) {
        const QString text = m_compileError.isEmpty() ? error.toString() : m_compileError;
        qWarning() << name.constData() << ": An error occured during execution:" << text;
        if (m_compileError.isEmpty()) {
            const int line = error.property(QStringLiteral("lineNumber")).toInt();
            markStatement(line, text, false);
            qDebug() << "The error occurred at line:" << line;
            qDebug() << m_source.toUtf8().constData();
        }
        m_reason = text;
    } else {
        m_result = value.toVariant();
    }
}

void UserThread::markStatement(int line, const QString &text, bool onlyWhenClear)
{
    if (line < 1 || line > m_lineStatements.size())
        return;
    Statement *statement = m_lineStatements.at(line - 1);
    if (statement && (!onlyWhenClear || statement->error().isEmpty()))
        statement->setError(text);
}

void UserThread::yieldSlice()
{
    Q_ASSERT_X(mco_running() != nullptr, "UserThread::yieldSlice", "mco_running() != nullptr");
    updateCurrentStatement();
    s_watchdog->pop(this);
    [[maybe_unused]] const mco_result result = mco_yield(m_coroutine);
    Q_ASSERT_X(result == MCO_SUCCESS, "UserThread::yieldSlice", "result == MCO_SUCCESS");
    s_watchdog->push(this, m_program->timeout());
}

void UserThread::yield()
{
    if (!m_coroutine || mco_running() != m_coroutine)
        return;
    if (!m_paused)
        m_resumeTimer.start();
    yieldSlice();
}

void UserThread::stop(const QString &reason)
{
    if (finished())
        return;
    m_reason = reason;
    updateCurrentStatement();
    m_engine->jsEngine()->setInterrupted(true);
    m_interrupted = true;
    // From inside this run's own call chain the script unwinds when control returns to it.
    while (mco_status(m_coroutine) == MCO_SUSPENDED)
        mco_resume(m_coroutine);
}

void UserThread::interrupt()
{
    m_engine->jsEngine()->setInterrupted(true);
    m_cpuTimeExceeded = true;
    m_interrupted = true;
}

void UserThread::updateCurrentStatement()
{
    QJSEngine *js = m_engine->jsEngine();
    js->throwError(QStringLiteral("probe"));
    const QJSValue probe = js->catchError();
    m_currentLine = probe.property(QStringLiteral("lineNumber")).toInt();
}

Statement *UserThread::currentStatement() const
{
    if (m_currentLine < 1 || m_currentLine > m_lineStatements.size())
        return nullptr;
    return m_lineStatements.at(m_currentLine - 1);
}

void UserThread::setStateText(const QString &text)
{
    m_stateText = text;
    emit stateInfoChanged();
}

void UserThread::beginTimedState(double seconds)
{
    m_timedStateDuration = seconds;
    m_timedStateStart = TimeBase::now();
    emit stateInfoChanged();
}

QVariant UserThread::environmentValue(const QString &key, const QVariant &fallback) const
{
    return m_environment.value(key, fallback);
}

QJSValue UserThread::toEngineValue(const QVariant &value)
{
    return m_engine->jsEngine()->toScriptValue(value);
}

} // namespace zel

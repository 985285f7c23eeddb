/*
 * Runs one program's generated script as a coroutine on the caller's thread. The constructor
 * assembles and compiles the source, resume() enters or continues the coroutine, and run() calls
 * the compiled function and sorts its end into result, error or stop. Waits go through a table of
 * events keyed by id: signalling sets a flag and starts the resume timer, and the waiting loop
 * then looks at the flags again and either returns or yields. Line numbers of the source lead back
 * to statements through a table filled at assembly, which is how errors and the current position
 * find their statement.
 */
#include "zel/automation/userthread.h"

#include "zel/automation/assembler.h"
#include "zel/automation/asyncprocedurecall.h"
#include "zel/automation/coroutine.h"
#include "zel/automation/events.h"
#include "zel/automation/processmanager.h"
#include "zel/automation/sautomation.h"
#include "zel/automation/scriptcallbudget.h"
#include "zel/automation/statement.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/binding.h"
#include "zel/core/script/scriptengine.h"
#include "zel/serialize/timebase.h"

#include <QDebug>
#include <QJSEngine>
#include <QJSManagedValue>
#include <QUrl>

#include <private/qv4engine_p.h>

#include <algorithm>

namespace zel {

namespace {

// A plain counter without locking, so runs have to be created and destroyed on one thread.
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

// Rounds up to whole MiB. With 4700 bytes per call, a budget of 600 needs 5,640,000 bytes, which
// rounds to 6 MiB, so the 8 MiB minimum wins; a budget of 1000 needs 9,400,000 bytes and gets 9
// MiB.
std::size_t UserThread::stackSize()
{
    constexpr std::size_t mib = 1024 * 1024;
    const std::size_t needed = std::size_t(scriptCallBudget()) * NativeBytesPerScriptCall * 2;
    return std::max(StackSize, (needed + mib - 1) / mib * mib);
}

// The run starts out paused and no script code of the program's function executes here;
// setPaused(false) starts the timer that leads to the first slice. A failure on the way is kept in
// m_compileError or as a null coroutine and reported by that slice, not by the constructor.
UserThread::UserThread(Program *program, NameRegistry *names, ProgramHandle instigator,
                       const QVariantMap &environment, const QVariantList &arguments)
    : QObject(program)
    , m_program(program)
    , m_instigator(instigator)
    , m_engine(std::make_unique<ScriptEngine>(program->processManager()->context(), names, this))
    , m_arguments(arguments)
    , m_environment(environment)
{
    m_engine->setEventWaiter(this);
    // run() and yieldSlice() use the watchdog without a null check, so it must exist before the
    // first slice.
    if (s_liveThreads == 0)
        s_watchdog = new Watchdog;
    ++s_liveThreads;

    Assembler assembler(nullptr, program->processManager());
    assembler.assemble(program);
    // Entry n - 1 belongs to source line n, so null statements are appended too; leaving one out
    // would shift the lines after it. Errors left on the statements by an earlier run are cleared
    // in the same pass.
    for (const QPointer<Statement> &statement : assembler.lineStatements()) {
        if (statement)
            statement->setError(QString());
        m_lineStatements.append(statement);
    }
    m_source = assembler.source();
    m_loggableSource = assembler.loggableSource();
    // The first refusal alone becomes the compile error. Once that is set, the source is not
    // evaluated and run() goes straight to reporting.
    if (!assembler.refusals().isEmpty()) {
        const Assembler::Refusal &refusal = assembler.refusals().first();
        m_compileError = refusal.reason;
        if (refusal.statement)
            refusal.statement->setError(refusal.reason);
    }

    // Starting a single-shot timer that is already running merely restarts it, so several signals
    // in one pass of the event loop lead to one slice.
    m_resumeTimer.setInterval(0);
    m_resumeTimer.setSingleShot(true);
    connect(&m_resumeTimer, &QTimer::timeout, this, &UserThread::resume);

    // mco_create copies the description, so the user data has to be set before the call.
    mco_desc desc = mco_desc_init(&UserThread::coroutineEntry, stackSize());
    desc.user_data = this;
    if (mco_create(&m_coroutine, &desc) != MCO_SUCCESS)
        m_coroutine = nullptr; // the first slice ends the run with its reason

    m_automation = new SAutomation(this);
    QJSEngine *js = m_engine->jsEngine();
    // Without explicit C++ ownership the script engine's garbage collector could claim the object.
    QJSEngine::setObjectOwnership(m_automation, QJSEngine::CppOwnership);
    js->globalObject().setProperty(QStringLiteral("Automation"), js->newQObject(m_automation));

    // Compiled here, on the GUI thread's stack: deeply nested generated code may need more stack
    // to compile than a run's stack has. Only the call happens inside the coroutine.
    QStringList trace;
    // The program's name serves as the file name that thrownAtLines() later looks for, and the
    // first line counts as 1 to agree with the line table.
    if (m_compileError.isEmpty())
        m_function = js->evaluate(m_source, program->name(), 1, &trace);
    // The source must evaluate to a function. A result that is neither an error nor callable has
    // no line number, which reads as 0 and marks no statement.
    if (m_compileError.isEmpty() && (m_function.isError() || !m_function.isCallable())) {
        m_compileError = m_function.toString();
        // A syntax error names its line; the line table names the statement that wrote it.
        markStatement(m_function.property(QStringLiteral("lineNumber")).toInt(), m_compileError,
                      false);
        m_function = QJSValue();
    }
}

// The order matters: trigger events hold bindings on the script engine and m_function is a value
// of it, so both go before the engine does.
UserThread::~UserThread()
{
    m_resumeTimer.stop();
    destroyAllEvents();
    if (m_coroutine) {
        // minicoro destroys a coroutine only when it is suspended or dead, never while it is
        // executing.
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

// Unpausing starts the timer unconditionally, since a yield() during the pause did not start it
// and a wait ignored its events meanwhile.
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

// Reports the end to the program once, whether the script finished in this slice, was driven to
// its end by stop(), or never had a coroutine.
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

// Body of the coroutine, from the first slice to the last. An empty m_reason at the end means the
// script ended normally.
void UserThread::run()
{
    QJSEngine *js = m_engine->jsEngine();
    const QByteArray name = m_program->name().toUtf8();
    // Pushes and pops must pair up: yieldSlice() pops before it leaves the slice and pushes again
    // on return, so this push is matched by the pop after the call.
    s_watchdog->push(this, m_program->timeout());
    QJSValue value;
    QJSValue error;
    QList<int> errorLines;
    bool failed = false;
    if (!m_compileError.isEmpty()) {
        failed = true;
    } else if (!js->isInterrupted()) {
        // A run stopped before its first slice still gets here, because a fresh coroutine counts
        // as suspended. The interrupt flag then keeps the function from being called.
        QJSValueList arguments;
        for (const QVariant &argument : std::as_const(m_arguments))
            arguments.append(toEngineValue(argument));
        // Unlike QJSValue::call, a managed value leaves a thrown exception pending in the engine,
        // and thrownAtLines() depends on that.
        QJSManagedValue function(m_function, js);
        value = function.call(arguments);
        if (js->hasError()) {
            // Must come before catchError(), which clears the pending exception and with it the
            // recorded stack.
            errorLines = thrownAtLines();
            error = js->catchError();
            // An error object that the script returned without throwing counts as a failure too.
            failed = true;
        } else if (value.isError()) {
            error = value;
            failed = true;
        }
    }
    s_watchdog->pop(this);

    // Tested before the failure, because an interrupted call can leave an error behind that is no
    // fault of the script.
    if (js->isInterrupted()) {
        if (m_cpuTimeExceeded)
            m_reason = QStringLiteral("Used too much CPU time");
        updateCurrentStatement();
        qInfo() << name.constData() << ": Stopped:" << m_reason.toUtf8().constData();
    } else if (failed) {
        QString text = m_compileError.isEmpty() ? error.toString() : m_compileError;
        // A thrown empty text would read as a normal end.
        if (text.isEmpty())
            text = QStringLiteral("Unknown error");
        qWarning() << name.constData() << ": An error occurred during execution:" << text;
        if (m_compileError.isEmpty()) {
            // An error object names its line; a thrown value that is none (a text, a number,
            // a plain object), or an error whose line names no statement (the engine's own
            // RangeError of the call budget), is laid on the innermost line of the program
            // the engine was at when it was thrown, and failing that on the statement the
            // run last stood at.
            QList<int> lines;
            if (error.isError())
                lines.append(error.property(QStringLiteral("lineNumber")).toInt());
            lines += errorLines;
            lines.append(m_currentLine);
            int line = 0;
            for (int candidate : std::as_const(lines)) {
                if (statementAtLine(candidate)) {
                    line = candidate;
                    break;
                }
            }
            markStatement(line, text, false);
            qDebug() << "The error occurred at line:" << line;
            qDebug() << m_loggableSource.toUtf8().constData();
        }
        m_reason = text;
    } else {
        m_result = value.toVariant();
    }
    destroyAllEvents();
}

QList<int> UserThread::thrownAtLines() const
{
    // The engine keeps where the pending exception was thrown until it is caught; only its
    // private interface shows it. Innermost frame first, frames of the program's source only.
    QList<int> lines;
    QV4::ExecutionEngine *v4 = m_engine->jsEngine()->handle();
    if (!v4 || !v4->hasException)
        return lines;
    // The engine names the source by the URL it made of the program's name.
    const QString name = m_program->name();
    // The second comparison is for names the URL form changes: a source of "Heat%20up" has the
    // decoded path "Heat up" and so matches a program of that name.
    for (const QV4::StackFrame &frame : std::as_const(v4->exceptionStackTrace)) {
        if (frame.line > 0
            && (frame.source == name || QUrl(frame.source).path(QUrl::FullyDecoded) == name))
            lines.append(frame.line);
    }
    return lines;
}

void UserThread::destroyAllEvents()
{
    // One at a time and out of the table first: a called program stopped by its event's end
    // reports back into this table.
    while (!m_events.isEmpty()) {
        auto it = m_events.begin();
        Event *event = it.value();
        m_events.erase(it);
        delete event;
    }
}

// Null for a line outside the table, for a line without a statement, and for a statement deleted
// since assembly.
Statement *UserThread::statementAtLine(int line) const
{
    if (line < 1 || line > m_lineStatements.size())
        return nullptr;
    return m_lineStatements.at(line - 1);
}

// With onlyWhenClear an error already on the statement is kept; otherwise the new text replaces
// it. A line that names no statement is ignored.
void UserThread::markStatement(int line, const QString &text, bool onlyWhenClear)
{
    Statement *statement = statementAtLine(line);
    if (statement && (!onlyWhenClear || statement->error().isEmpty()))
        statement->setError(text);
}

// Ends the slice without arranging the next one, so the caller needs a started timer or a later
// signal to come back. The position is recorded first, so currentStatement() can tell where the
// script stands while suspended. Time spent suspended is not watched, and the next slice gets the
// full timeout again.
void UserThread::yieldSlice()
{
    Q_ASSERT_X(mco_running() != nullptr, "UserThread::yieldSlice", "mco_running() != nullptr");
    updateCurrentStatement();
    s_watchdog->pop(this);
    [[maybe_unused]] const mco_result result = mco_yield(m_coroutine);
    Q_ASSERT_X(result == MCO_SUCCESS, "UserThread::yieldSlice", "result == MCO_SUCCESS");
    s_watchdog->push(this, m_program->timeout());
}

// Gives up the slice once, without waiting for an event. Outside this run's own coroutine, for
// example on the event loop or inside another run, it does nothing.
void UserThread::yield()
{
    if (!m_coroutine || mco_running() != m_coroutine)
        return;
    if (!m_paused)
        m_resumeTimer.start();
    yieldSlice();
}

// Ends the run synchronously when it is suspended: the loop resumes it until the script has
// unwound, with waits returning WaitInterrupted on the way. The interrupt flags must be set before
// that loop, or a wait would simply yield again and the loop would not end.
void UserThread::stop(const QString &reason)
{
    if (finished())
        return;
    // A stop under way keeps its reason: a popup that it closed reports itself rejected while
    // the run unwinds, and that is no reason of its own.
    if (m_interrupted && !m_reason.isEmpty())
        return;
    m_reason = reason;
    updateCurrentStatement();
    m_engine->jsEngine()->setInterrupted(true);
    m_interrupted = true;
    // From inside this run's own call chain the script unwinds when control returns to it.
    while (mco_status(m_coroutine) == MCO_SUSPENDED)
        mco_resume(m_coroutine);
}

// Leaves the reason text alone and sets flags; run() turns m_cpuTimeExceeded into the text once
// the script has unwound.
void UserThread::interrupt()
{
    m_engine->jsEngine()->setInterrupted(true);
    m_cpuTimeExceeded = true;
    m_interrupted = true;
}

// Finds the script's position by throwing an error and catching it at once, because the error
// object carries the line the engine is at. catchError() leaves nothing pending for the script to
// see.
void UserThread::updateCurrentStatement()
{
    QJSEngine *js = m_engine->jsEngine();
    js->throwError(QStringLiteral("probe"));
    const QJSValue probe = js->catchError();
    m_currentLine = probe.property(QStringLiteral("lineNumber")).toInt();
}

// The position of the latest probe, not a live one: it moves when a slice yields, on a stop, or
// when updateCurrentStatement() is called.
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
    m_timedStateStart = TimeBase::monotonic();
    emit stateInfoChanged();
}

void UserThread::setStateInfo(const QString &text, double seconds)
{
    m_stateText = text;
    m_timedStateDuration = seconds;
    m_timedStateStart = TimeBase::monotonic();
    emit stateInfoChanged();
}

void UserThread::setPrintedText(const QString &text)
{
    m_printedText = text;
    m_stateText.clear();
    emit stateInfoChanged();
}

QVariant UserThread::environmentValue(const QString &key, const QVariant &fallback) const
{
    return m_environment.value(key, fallback);
}

// A QJSValue holding an object belongs to one engine, so values for the script have to be made by
// this run's own.
QJSValue UserThread::toEngineValue(const QVariant &value)
{
    return m_engine->jsEngine()->toScriptValue(value);
}

} // namespace zel

namespace zel {

// ---------------------------------------------------------------------------------------------
// Events

int UserThread::addEvent(Event *event)
{
    const int id = m_nextEventId++;
    m_events.insert(id, event);
    return id;
}

int UserThread::createEvent()
{
    return addEvent(new GenericEvent);
}

void UserThread::destroyEvent(int event_handle)
{
    Event *event = m_events.take(event_handle);
    delete event;
}

// The lambda may hold the bare pointer because the timer is a member of the event and its
// connection ends with it. The signal goes by id.
int UserThread::createTimerEvent(double seconds)
{
    auto *event = new TimerEvent;
    const int id = addEvent(event);
    connect(&event->timer, &QTimer::timeout, this, [event] { event->elapsed(); });
    event->start(seconds, [this, id] { signalEvent(id); });
    return id;
}

int UserThread::createTriggerEvent(const QJSValue &func)
{
    auto *event = new TriggerEvent;
    // A condition's binding drives no parameter and is the event's alone: it dies with the
    // event (or the run), and would go by itself if it were ever deactivated.
    event->binding = new Binding(this, m_engine.get(), nullptr, 1);
    const int id = addEvent(event);
    Binding *binding = event->binding.data();
    // Connected before the function is set, so a value that arrives while setting it is not
    // missed. A false value does not take back a signal already given.
    connect(binding, &Binding::valueChanged, this, [this, binding, id] {
        if (binding->value().toBool())
            signalEvent(id);
    });
    binding->setFunction(func);
    return id;
}

// Follows the instigators upwards. If A calls B and B calls C, each synchronously, then C calling
// A starts at B, goes on to A and returns true. An instigator of 0 ends the chain, and the guard
// ends a ring that does not contain the callee.
bool UserThread::callCycle(ProgramHandle callee) const
{
    // The callee already waits, through its chain of synchronous callers, for this run.
    ProcessManager *pm = processManager();
    ProgramHandle next = m_instigator;
    for (int guard = 0; next && guard < 10000; ++guard) {
        if (next == callee)
            return true;
        Program *caller = pm->programByHandle(next);
        if (!caller || !caller->userThread())
            return false;
        next = caller->userThread()->instigator();
    }
    return false;
}

// Returns 0 for an unknown program and for a call to itself. Since an id without an event counts
// as signalled, waiting on that 0 does not block.
int UserThread::createCallEvent(const QString &program, bool synchronous,
                                const QVariantList &arguments)
{
    ProcessManager *pm = processManager();
    Program *callee = pm->getProgram(program);
    if (!callee || callee == m_program) {
        qWarning() << "Program not found:" << program;
        return 0;
    }
    const ProgramHandle handle = callee->handle();
    if (synchronous && callCycle(handle))
        qWarning().noquote() << "[automation] Call cycle:" << m_program->name() << "calls"
                             << callee->name() << "which waits for it; both wait until stopped";
    const int id = addEvent(new CallEvent(handle, synchronous, pm));
    if (synchronous)
        m_syncCallee = handle;
    // Connected before the start, so a callee that ends while starting is still heard. The result
    // is stored before the event is signalled, so the woken script finds it; the event is looked
    // up by id because it may have been destroyed meanwhile.
    connect(callee, &Program::stopped, this, [this, id, handle](const ProgramResult &result) {
        Event *event = m_events.value(id);
        if (event && event->type() == Event::Call) {
            auto *call = static_cast<CallEvent *>(event);
            call->exception = result.exception;
            call->result = result.result;
        }
        signalEvent(id);
        // A later synchronous call may have replaced the callee, and its handle must stay.
        if (m_syncCallee == handle)
            m_syncCallee = 0;
    }, Qt::SingleShotConnection);
    // An asynchronous callee gets 0 as instigator because nobody waits for it, which also ends the
    // chain callCycle() follows.
    callee->start(synchronous ? m_program->handle() : 0, m_environment, arguments);
    return id;
}

int UserThread::createAsyncProcedureCallEvent(const QJsonValue &arguments)
{
    auto *event = new AsyncProcedureCallEvent;
    const int id = addEvent(event);
    // A handler that finishes twice is heard once.
    connect(event->call, &AsyncProcedureCall::finished, this, [this, id] { signalEvent(id); },
            Qt::SingleShotConnection);
    event->call->setProgramHandle(m_program->handle());
    event->call->setArguments(arguments);
    emit processManager()->runAsyncProcedureCall(event->call);
    return id;
}

QJsonValue UserThread::asyncProcedureCallResults(int apcEvent) const
{
    Event *event = m_events.value(apcEvent);
    if (!event || event->type() != Event::AsyncProcedureCall)
        return QJsonValue::Null;
    return static_cast<AsyncProcedureCallEvent *>(event)->call->result();
}

// The flag stays set until a wait consumes it, so a signal given before the wait is not lost and
// repeated ones merge into one. During a wait the timer starts for events outside the awaited list
// too; the loop then finds nothing new and yields again.
void UserThread::signalEvent(int event)
{
    Event *e = m_events.value(event);
    if (!e || e->signaled)
        return;
    e->signaled = true;
    if (!m_waitEvents.isEmpty())
        m_resumeTimer.start();
}

bool UserThread::eventIsSignaled(int event) const
{
    Event *e = m_events.value(event);
    return e && e->signaled;
}

// Filled once the callee has stopped and readable until the event is destroyed; an id that is not
// a call event gives an empty result.
ProgramResult UserThread::getCallResult(int event) const
{
    Event *e = m_events.value(event);
    if (!e || e->type() != Event::Call)
        return {};
    auto *call = static_cast<CallEvent *>(e);
    return {call->exception, call->result};
}

UserThread::WaitResult UserThread::waitForMultipleEvents(const QList<int> &events, bool waitAll,
                                                         double seconds)
{
    if (!m_coroutine || mco_running() != m_coroutine) {
        qWarning() << "[automation] A wait outside the slices of its program is refused:"
                   << m_program->name();
        return WaitInterrupted;
    }
    // Kept for waiting(), signalEvent() and cancelWaits(); the time-out is added so that
    // cancelling reaches it as well.
    m_waitEvents = events;
    int timeout = 0;
    if (seconds != DBL_MAX) {
        timeout = createTimerEvent(seconds);
        m_waitEvents.append(timeout);
    }
    WaitResult result = WaitInterrupted;
    for (;;) {
        // Checked ahead of the pause, so that a stop also ends the wait of a paused run.
        if (m_interrupted) {
            result = WaitInterrupted;
            break;
        }
        if (!m_paused) {
            // An id that names no event counts as signalled. Waiting for all, nothing is
            // consumed until all are there, so no signal is lost to a pass that falls short.
            int count = 0;
            for (int id : events) {
                Event *event = m_events.value(id);
                if (!event) {
                    ++count;
                } else if (event->signaled) {
                    ++count;
                    if (!waitAll)
                        event->signaled = false;
                }
            }
            // Waiting for all of 3 and 4 with only 3 signalled gives a count of 1, so 3 keeps its
            // flag and the loop yields; once 4 follows, the count is 2 and both are cleared. An
            // empty list never gets past a count of 0 and ends by time-out or stop.
            if (count > 0 && (!waitAll || count == events.size())) {
                if (waitAll) {
                    for (int id : events) {
                        if (Event *event = m_events.value(id))
                            event->signaled = false;
                    }
                }
                result = WaitOk;
                break;
            }
            // Looked at after the events, so an event signalled in the same pass as the time-out
            // wins.
            if (timeout && eventIsSignaled(timeout)) {
                result = WaitTimeout;
                break;
            }
        }
        yieldSlice();
    }
    if (timeout)
        destroyEvent(timeout);
    m_waitEvents.clear();
    return result;
}

// The flag stops a cancellation that leads back to this run. The ids are copied and each is looked
// up again, because cancelling one event may change the list or remove another.
void UserThread::cancelWaits()
{
    if (m_cancelling)
        return;
    m_cancelling = true;
    const QList<int> ids = m_waitEvents;
    for (int id : ids) {
        if (Event *event = m_events.value(id))
            event->cancel(this, id);
    }
    m_cancelling = false;
}

} // namespace zel

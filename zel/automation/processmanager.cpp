/*
 * Keeps the programs and triggers of a project, hands out program handles, and decides what runs
 * when the plant starts up, goes idle, aborts or loses its connection. Start and stop signals of
 * programs feed run counters, and the end of the last idle-on-stop run leads into the idle path.
 * Idle and abort share one busy flag, so that a step that stops programs is not re-entered by the
 * signals it causes. On a network client these paths are forwarded to the server or do nothing,
 * because the plant belongs to the server. Triggers stay off until init() or the end of the init
 * program enables them.
 */
#include "zel/automation/processmanager.h"

#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/automation/trigger.h"
#include "zel/automation/userthread.h"
#include "zel/core/control/controller.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/scriptable.h"
#include "zel/core/script/binding.h"
#include "zel/core/units/units.h"
#include "zel/history/historymanager.h"
#include "zel/net/net.h"
#include "zel/net/plantaccess.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/utils/zelqml.h"

#include <QDebug>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQmlPropertyMap>

// Declared at global scope on purpose: inside the namespace they would name other functions and
// fail to link.
void qml_register_types_zel_serialize();
void qml_register_types_zel_history();
void qml_register_types_zel_core();

namespace zel {

namespace {

const JsonTypeRegistration<ProcessManager> s_type(QStringLiteral("zel::ProcessManager"));

// Indexed by ProgramRole, so the order must follow the enumeration. toJson() and fromJson() both
// use these keys, and a changed key would no longer find the role in stored projects.
const char *const roleKeys[] = {nullptr, "startupProgram", "idleProgram", "abortProgram",
                                "initProgram"};

// The key a plant command stands for, as people call it.
QString keyName(const QString &command)
{
    // Every command other than "abort" reads as STOP, so "idle" does too.
    return command == QLatin1String("abort") ? QStringLiteral("ABORT") : QStringLiteral("STOP");
}

} // namespace

ProcessManager::ProcessManager(QObject *parent, Context *context, HistoryManager *historyManager,
                               NameRegistry *nameRegistry)
    : QObject(parent)
    , m_context(context)
    , m_historyManager(historyManager)
    , m_nameRegistry(nameRegistry)
{
    // Both lists own their elements, so clearing a list in clear() or the destructor also disposes
    // of what it holds.
    for (ObjectListModel *list : {&m_triggers, &m_programs}) {
        list->setObjectOwnership(true);
        list->setObjectParent(this);
    }
    m_programs.setJsonType(QStringLiteral("zel::Program"));
    m_programs.setElementType(&Program::staticMetaObject);
    m_triggers.setJsonType(QStringLiteral("zel::Trigger"));
    m_triggers.setElementType(&Trigger::staticMetaObject);
    Q_ASSERT_X(m_context, "ProcessManager", "m_context");
    Q_ASSERT_X(m_historyManager, "ProcessManager", "m_historyManager");
    setObjectName(QStringLiteral("Programs"));
    connect(m_context, &Context::readyChanged, this, &ProcessManager::contextReadyHandler);
    // Without a Net there is nothing to report, and isNetClient() then stays false, so all
    // commands are carried out locally.
    if (Net *net = m_context->net()) {
        connect(net, &Net::roleChanged, this, &ProcessManager::netRoleChanged);
        connect(net, &Net::plantCommandNotTaken, this, [this, net](const QString &command) {
            setLastMessage(QStringLiteral("%1 was not taken by the server %2")
                                   .arg(keyName(command), net->mirroredServer()));
            qWarning().noquote() << "[automation]" << m_lastMessage;
        });
        connect(net, &Net::plantCommandTaken, this, [this, net](const QString &command) {
            setLastMessage(QStringLiteral("%1 sent to the server %2")
                                   .arg(keyName(command), net->mirroredServer()));
        });
    }
    // The popup statement's editor lists the button choices by the enumeration's type name,
    // which only a registered enumeration has, also before any program has run.
    qRegisterMetaType<Statement::PopupMode>();
}

ProcessManager::~ProcessManager()
{
    // Runs are told to stop while their programs and the manager still exist; only then are the
    // lists emptied.
    emit stopAllProcesses(nullptr, QStringLiteral("Unload all programs"));
    m_triggers.clear();
    m_programs.clear();
    // Programs made with the manager as parent but never listed (a program file being read)
    // still release their handles here, while the manager is whole.
    qDeleteAll(findChildren<Program *>(Qt::FindDirectChildrenOnly));
    setTriggersEnabled(false);
}

ProcessManager *ProcessManager::create(QQmlEngine *engine, QJSEngine *scriptEngine)
{
    Q_UNUSED(scriptEngine)
    QmlSingletonStack::importModule(engine, "zel.serialize", "NameRegistry",
                                    &qml_register_types_zel_serialize);
    // All three modules are imported before their singletons are looked up below, as the
    // constructor needs the objects themselves.
    QmlSingletonStack::importModule(engine, "zel.history", "HistoryManager",
                                    &qml_register_types_zel_history);
    QmlSingletonStack::importModule(engine, "zel.core", "Context", &qml_register_types_zel_core);
    QmlSingletonStack *stack = QmlSingletonStack::get(engine);
    auto *names = stack->instance<NameRegistry>("zel.serialize", "NameRegistry");
    auto *history = stack->instance<HistoryManager>("zel.history", "HistoryManager");
    auto *context = stack->instance<Context>("zel.core", "Context");
    auto *manager = new ProcessManager(nullptr, context, history, names);
    stack->push(manager);
    return manager;
}

void ProcessManager::setTriggerStartupOnConnect(bool on)
{
    if (m_triggerStartupOnConnect == on)
        return;
    m_triggerStartupOnConnect = on;
    emit triggerStartupOnConnectChanged();
}

void ProcessManager::setTriggerAbortOnDisconnect(bool on)
{
    if (m_triggerAbortOnDisconnect == on)
        return;
    m_triggerAbortOnDisconnect = on;
    emit triggerAbortOnDisconnectChanged();
}

void ProcessManager::setLastMessage(const QString &message)
{
    // Repeating the same text emits no signal, so a listener sees a message again only after a
    // different one.
    if (m_lastMessage == message)
        return;
    m_lastMessage = message;
    emit lastMessageChanged();
}

// ---------------------------------------------------------------------------------------------
// Handles and roles

ProgramHandle ProcessManager::registerProgram(Program *program)
{
    return ProgramHandle(m_handles.add(program));
}

void ProcessManager::releaseProgram(Program *program)
{
    // The entry is removed only while it still points to this program. A late or repeated release
    // therefore cannot take away a handle that now stands for another program.
    if (program && m_handles.at(HandleTable::Handle(program->handle())) == program)
        m_handles.remove(HandleTable::Handle(program->handle()));
}

Program *ProcessManager::programByHandle(int handle) const
{
    // Handles in use are positive, so 0 can stand for "no program" and gives null, as negative
    // values do. The cast below relies on the table holding nothing but programs.
    if (handle <= 0)
        return nullptr;
    return static_cast<Program *>(m_handles.at(HandleTable::Handle(handle)));
}

void ProcessManager::emitRoleChanged(ProgramRole role)
{
    switch (role) {
    case PrAbort:
        emit abortProgramChanged();
        break;
    case PrIdle:
        emit idleProgramChanged();
        break;
    case PrStartup:
        emit startupProgramChanged();
        break;
    case PrInit:
        emit initProgramChanged();
        break;
    case PrRegular:
        break;
    }
}

// Gives a role to a program, or clears it when the program is null. Each role has at most one
// holder and each program at most one role, and both the role slot and the program's own record of
// it are updated here.
void ProcessManager::setSpecialProgram(ProgramRole role, Program *program)
{
    if (role == PrRegular || m_special[role] == program)
        return;
    // Making the idle program the abort program first empties the idle slot, with its own change
    // signal, and then fills the abort slot. The nested call passes null and so skips this block,
    // which ends the recursion.
    if (program) {
        const ProgramRole held = roleOf(program);
        if (held != PrRegular)
            setSpecialProgram(held, nullptr);
    }
    if (Program *old = m_special[role]) {
        old->setProgramRoleInternal(PrRegular);
        // Without this, the later destruction of the old holder would clear the slot of its
        // successor.
        disconnect(m_specialWatch[role]);
    }
    m_special[role] = program;
    if (program) {
        // By the time destroyed is emitted only the QObject part of the program is left, so the
        // slot is cleared directly instead of through setSpecialProgram(), which would call into
        // the program.
        m_specialWatch[role] = connect(program, &QObject::destroyed, this, [this, role] {
            m_special[role] = nullptr;
            emitRoleChanged(role);
        });
        program->setProgramRoleInternal(role);
    }
    emitRoleChanged(role);
}

// Moves a program to a role. PrRegular only takes the held role away, since setSpecialProgram()
// ignores it, and a null program empties the given role.
void ProcessManager::assignRole(Program *program, ProgramRole role)
{
    const ProgramRole held = roleOf(program);
    if (held == role)
        return;
    if (held != PrRegular)
        setSpecialProgram(held, nullptr);
    setSpecialProgram(role, program);
}

ProgramRole ProcessManager::roleOf(Program *program) const
{
    // A null program yields PrRegular; otherwise it would match the first unassigned role.
    for (int role = PrStartup; role <= PrInit; ++role) {
        if (program && m_special[role] == program)
            return ProgramRole(role);
    }
    return PrRegular;
}

// ---------------------------------------------------------------------------------------------
// Counters and the special programs

void ProcessManager::startedHandler()
{
    // The program is known only as the sender of the signal, so a direct call of this slot has no
    // effect. The same holds for stoppedHandler().
    auto *program = qobject_cast<Program *>(sender());
    if (!program)
        return;
    if (!program->concurrent()) {
        m_exclusivePrograms = std::max(0, m_exclusivePrograms + 1);
        emit exclusiveProgramsChanged();
    }
    if (program->idleOnStop())
        ++m_idleOnStopPrograms;
    ++m_runningPrograms;
    emit runningProgramsChanged();
}

void ProcessManager::stoppedHandler(const ProgramResult &result)
{
    auto *program = qobject_cast<Program *>(sender());
    if (!program)
        return;
    if (!program->concurrent()) {
        m_exclusivePrograms = std::max(0, m_exclusivePrograms - 1);
        emit exclusiveProgramsChanged();
    }
    bool last = false;
    if (program->idleOnStop()) {
        // Must be read before the decrement. With two idle-on-stop runs the first end sees 2 and
        // does nothing, the second sees 1 and leads to idle().
        last = m_idleOnStopPrograms == 1;
        m_idleOnStopPrograms = std::max(0, m_idleOnStopPrograms - 1);
    }
    m_runningPrograms = std::max(0, m_runningPrograms - 1);
    emit runningProgramsChanged();
    if (m_runningPrograms == 0) {
        m_exclusivePrograms = 0;
        m_idleOnStopPrograms = 0;
    }
    // A client's own runs end when it connects; that puts nothing into the idle state. The idle
    // and abort programs are what the idle step starts or waits for: their own end starting it
    // again would run the idle program in a loop.
    const ProgramRole role = roleOf(program);
    // The reason handed on is the exception text if the run failed, else for example "Heating
    // Stopped" for a program named Heating.
    if (last && !isNetClient() && role != PrIdle && role != PrAbort)
        idle(result.exception.isEmpty() ? QStringLiteral("%1 Stopped").arg(program->name())
                                        : result.exception);
}

// Returns true when the command is dealt with and the caller must do nothing locally. That
// includes a failed send and a closed plant connection, where acting here could not reach the
// plant; false means this instance carries out the command itself.
bool ProcessManager::forwardPlantCommand(const QString &command, const QString &reason)
{
    // May be null; isNetClient() checks for that before the pointer is used.
    Net *net = m_context->net();
    if (isNetClient()) {
        // The server runs its own abort or idle path; nothing here is the plant.
        if (!net->sendPlantCommand(command, reason))
            setLastMessage(QStringLiteral("%1 not sent: no connection to the server")
                                   .arg(keyName(command)));
        return true;
    }
    if (PlantAccess::state() == PlantAccess::Closed) {
        setLastMessage(QStringLiteral("%1 not sent: the connection to %2 is lost, the plant "
                                      "cannot be commanded from here")
                               .arg(keyName(command), PlantAccess::server()));
        qWarning().noquote() << "[automation]" << m_lastMessage;
        return true;
    }
    return false;
}

void ProcessManager::idle(const QString &reason)
{
    if (forwardPlantCommand(QStringLiteral("idle"), reason))
        return;
    // Programs that end during a running idle or abort step can call idle() again through
    // stoppedHandler(). The request is dropped, as the step in progress already brings the plant
    // down.
    if (m_busy)
        return;
    m_busy = true;
    idleStep(reason);
    m_busy = false;
    // Comes after the flag is lowered, otherwise the waiting abort would find the manager busy and
    // only queue itself again.
    runPendingAbort();
}

// A running abort program has precedence and is left undisturbed. Without an idle program, all
// runs are stopped and the controllers made safe; with one, it is started unless it already runs,
// and it is then up to that program what gets stopped.
void ProcessManager::idleStep(const QString &reason)
{
    Program *abortProgram = m_special[PrAbort];
    if (abortProgram && abortProgram->running())
        return;
    Program *idleProgram = m_special[PrIdle];
    if (!idleProgram) {
        stopAll(nullptr);
        makeControllersSafe();
    } else if (!idleProgram->running()) {
        // The reason travels as the only argument of the run, so the idle program can tell why it
        // was started.
        idleProgram->start(0, {}, {reason});
    }
}

void ProcessManager::abort(const QString &reason)
{
    if (forwardPlantCommand(QStringLiteral("abort"), reason))
        return;
    if (m_busy) {
        // An abort must not get lost because the idle step is busy: it runs right after.
        m_abortPending = true;
        // One flag and one text hold the request: several aborts during a step become a single
        // abort with the last reason.
        m_pendingAbortReason = reason;
        return;
    }
    m_busy = true;
    abortStep(reason);
    m_busy = false;
    runPendingAbort();
}

// Built like idleStep(), but nothing outranks it: a running idle program does not hold it back.
void ProcessManager::abortStep(const QString &reason)
{
    Program *abortProgram = m_special[PrAbort];
    if (!abortProgram) {
        stopAll(nullptr);
        makeControllersSafe();
    } else if (!abortProgram->running()) {
        abortProgram->start(0, {}, {reason});
    }
}

void ProcessManager::runPendingAbort()
{
    if (!m_abortPending)
        return;
    // Cleared before the call, because abort() ends by calling this method again and would
    // otherwise repeat without end. The exchange empties the stored reason in the same step.
    m_abortPending = false;
    abort(std::exchange(m_pendingAbortReason, QString()));
}

void ProcessManager::makeControllersSafe()
{
    for (QObject *object : m_context->controllers()->objects()) {
        auto *controller = qobject_cast<Controller *>(object);
        // Only enabled controllers that are holding a setpoint are switched; disabled ones and
        // those in any other state stay as they are.
        if (controller && controller->enabled() && controller->state() == Controller::Setpoint)
            controller->setState(Controller::Safe);
    }
}

void ProcessManager::stopAll(Program *instigator)
{
    const QString reason = instigator ? instigator->name() : QStringLiteral("System Stop");
    // The runs are told to stop before the bindings are switched back on, so that a parameter is
    // not handed back to its binding ahead of the stop request.
    emit stopAllProcesses(instigator, reason);
    for (QObject *object : m_context->namedParameters()->objects()) {
        auto *parameter = qobject_cast<Parameter *>(object);
        if (!parameter)
            continue;
        auto *binding
                = qobject_cast<Binding *>(parameter->getComponent(Parameter::CID_Binding));
        // A parameter without a binding gives null here and is skipped. An invalid binding stays
        // inactive.
        if (binding && binding->valid() && !binding->active()) {
            qInfo() << "Binding for" << parameter->name() << "restored";
            binding->setActive(true);
        }
    }
}

bool ProcessManager::isNetClient() const
{
    return m_context->net() && m_context->net()->role() == Net::Client;
}

void ProcessManager::netRoleChanged()
{
    if (!isNetClient())
        return;
    // Runs of this instance's own project would go on writing to a plant that is now the
    // server's, and their ends would reach the server under ids that name other programs
    // there: they stop here, before the server's project arrives.
    bool any = false;
    // Goes through the handle table and not the program list, so that registered programs outside
    // the list count as well.
    m_handles.forEach([&any](HandleTable::Handle, QObject *object) {
        any = any || static_cast<Program *>(object)->hasLocalRun();
    });
    if (!any)
        return;
    const QString message = QStringLiteral("Connected to a server: the programs of this "
                                           "instance that were running are stopped");
    qInfo().noquote() << "[automation]" << message;
    emit stopAllProcesses(nullptr, message);
    // Set after the stop signal, so a message set by a run that ends on it does not replace this
    // one.
    setLastMessage(message);
}

void ProcessManager::startup()
{
    // A client's start-up is the server's business.
    if (isNetClient())
        return;
    Program *program = m_special[PrStartup];
    if (program && !program->running())
        program->start(0, {}, {});
}

void ProcessManager::init()
{
    // A mirrored project starts nothing: no init program, no triggers, no start-up or abort
    // on readiness. The server runs all of that on its own.
    if (isNetClient())
        return;
    // Without an init program the triggers go on at once. With one they stay off until its end
    // reaches initProgramStopped(), so no trigger acts on a plant that is still being initialised.
    Program *program = m_special[PrInit];
    if (!program) {
        setTriggersEnabled(true);
        contextReadyHandler();
    } else if (!program->running()) {
        program->start(0, {}, {});
    }
}

void ProcessManager::initProgramStopped(Program *program)
{
    Q_UNUSED(program)
    setTriggersEnabled(true);
    // Readiness changes were ignored while the triggers were off, so the current state is looked
    // at once now.
    contextReadyHandler();
}

void ProcessManager::setTriggersEnabled(bool enabled)
{
    if (m_triggersEnabled == enabled)
        return;
    m_triggersEnabled = enabled;
    emit triggersEnabledChanged();
    qInfo() << (enabled ? "[automation] Triggers enabled" : "[automation] Triggers disabled");
}

// Acts on changes of readiness, not on the state itself: becoming ready may start the start-up
// program, and losing readiness may abort.
void ProcessManager::contextReadyHandler()
{
    if (!m_triggersEnabled || isNetClient())
        return;
    const bool ready = m_context->ready();
    // The last state is recorded only past the check above. If the context becomes ready while the
    // init program runs, m_lastReady keeps its old value, and the call from initProgramStopped()
    // still sees the change and can start the start-up program.
    if (ready == m_lastReady)
        return;
    // Recorded even when the matching option is off, so switching an option on later does not act
    // on an old change.
    m_lastReady = ready;
    if (ready) {
        Program *program = m_special[PrStartup];
        if (m_triggerStartupOnConnect && program && !program->running())
            program->start(0, {}, {});
    } else if (m_triggerAbortOnDisconnect) {
        abort(QStringLiteral("Connection lost."));
    }
}

// ---------------------------------------------------------------------------------------------
// The program list

Program *ProcessManager::newProgram()
{
    auto *program = new Program(this, this);
    program->setName(QStringLiteral("Program%1").arg(m_programs.length() + 1));
    m_programs.append(program);
    return program;
}

Program *ProcessManager::duplicateProgram(Program *program)
{
    if (!program)
        return nullptr;
    // The copy is made by writing the program to JSON and reading it back, so it has what toJson()
    // writes and nothing of a current run. Writer and reader are separate contexts, which keeps
    // the object ids of the original apart from those of the copy. No role is assigned to the
    // copy.
    JsonContext writer(m_context->objectFactoryRegistry());
    const QJsonValue json = program->toJson(&writer);
    auto *copy = new Program(this, this);
    JsonContext reader(m_context->objectFactoryRegistry());
    reader.fromJson(copy, json);
    m_programs.append(copy);
    return copy;
}

void ProcessManager::removeProgram(Program *program)
{
    if (!program)
        return;
    // Removing a mirrored program from a client's view stops nothing on the server.
    if (!isNetClient() || program->hasLocalRun())
        program->stop(QStringLiteral("Program removed"));
    // The run is stopped before the list, which owns its programs, lets go of this one.
    m_programs.removeOne(program);
}

Program *ProcessManager::getProgram(const QString &name) const
{
    // Looks in the name registry, not in m_programs. An unknown name gives null.
    return qobject_cast<Program *>(m_nameRegistry->lookup(&Program::staticMetaObject, name));
}

void ProcessManager::clear()
{
    emit stopAllProcesses(nullptr, QStringLiteral("Unload all programs"));
    m_triggers.clear();
    m_programs.clear();
    // The options return to the values fromJson() assumes for missing keys, and the triggers go
    // off until init() runs for the next project.
    setTriggerAbortOnDisconnect(true);
    setTriggerStartupOnConnect(true);
    setTriggersEnabled(false);
}

Sequence *ProcessManager::newSequence(QObject *parent)
{
    // The sequence joins the undo history of its parent if that is a ZelObject; with any other
    // parent, or none, it starts without one.
    auto *owner = qobject_cast<ZelObject *>(parent);
    auto *sequence = new Sequence(parent, owner ? owner->objectHistory() : nullptr);
    sequence->recordObjectCreated();
    return sequence;
}

Sequence *ProcessManager::newSequence()
{
    return newSequence(nullptr);
}

QVariantList ProcessManager::scriptMethodsFor(QObject *object)
{
    auto *scriptable = qobject_cast<Scriptable *>(object);
    if (!scriptable)
        return {};
    // A type without a meta object gives null here and leads to an empty list.
    const QMetaObject *metaObject = QMetaType(scriptable->scriptType()).metaObject();
    return metaObject ? Qml::metaObjectMethods(metaObject) : QVariantList();
}

// Replaces matching property values in the statements of every registered program. An empty
// command list means all commands. The result counts replaced values, not statements: one
// statement that matches in two properties adds 2.
int ProcessManager::searchAndReplace(const QStringList &commands, const QStringList &properties,
                                     const QVariant &search, const QVariant &replace)
{
    // Collected first, so the handle table is not being walked while statements change. The map
    // also sorts by handle, which makes the order of the replacements repeatable.
    QMap<ProgramHandle, Program *> programs;
    m_handles.forEach([&programs](HandleTable::Handle handle, QObject *object) {
        programs.insert(ProgramHandle(handle), static_cast<Program *>(object));
    });
    int count = 0;
    for (Program *program : std::as_const(programs)) {
        program->sequence()->visit([&](Statement *statement) {
            if (!commands.isEmpty() && !commands.contains(statement->command()))
                return;
            for (const QString &property : properties) {
                // The presence check keeps a search for an empty value from matching, and then
                // creating, a property the statement does not have.
                if (statement->parameters()->contains(property)
                    && statement->parameter(property) == search) {
                    statement->setParameter(property, replace);
                    ++count;
                }
            }
        });
    }
    return count;
}

Program *ProcessManager::findRootProgram(QObject *object)
{
    // Starts with the object itself, so a program returns itself; otherwise the nearest program up
    // the parent chain is found.
    for (; object; object = object->parent()) {
        if (auto *program = qobject_cast<Program *>(object))
            return program;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// JSON

QJsonValue ProcessManager::toJson(JsonContext *context)
{
    QJsonObject json;
    // Triggers first, so that their programs take the first object ids.
    json[QStringLiteral("triggers")] = m_triggers.toJson(context);
    // Written before the roles below, which refer to programs by object id and do not contain
    // them.
    json[QStringLiteral("programs")] = m_programs.toJson(context);
    json[QStringLiteral("version")] = context->jsonVersion();
    for (int role = PrStartup; role <= PrInit; ++role)
        json[QLatin1String(roleKeys[role])] = m_special[role]
                                                      ? context->objectToIdValue(m_special[role])
                                                      : QJsonValue(QJsonValue::Null);
    json[QStringLiteral("triggerStartupOnConnect")] = m_triggerStartupOnConnect;
    json[QStringLiteral("triggerAbortOnDisconnect")] = m_triggerAbortOnDisconnect;
    return json;
}

void ProcessManager::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    // Without a stored version the context keeps its own. This comes before the lists are read, so
    // that their elements see the version of the data.
    context->setJsonVersion(object.value(QStringLiteral("version")).toInt(context->jsonVersion()));
    m_triggers.fromJson(object.value(QStringLiteral("triggers")), context);
    m_programs.fromJson(object.value(QStringLiteral("programs")), context);
    // The callbacks below may run after this method has returned, so they hold a guarded pointer
    // and do nothing once the manager is gone.
    const QPointer<ProcessManager> guard(this);
    for (int role = PrStartup; role <= PrInit; ++role) {
        const QJsonValue id = object.value(QLatin1String(roleKeys[role]));
        if (id.isNull() || id.isUndefined())
            continue;
        context->objectFromDynId(id, [guard, role](QObject *found) {
            // An id that resolves to something other than a program casts to null and leaves the
            // role empty.
            if (guard)
                guard->setSpecialProgram(ProgramRole(role), qobject_cast<Program *>(found));
        });
    }
    // Up to version 8 the roles go by fixed program names. This needs the programs loaded above,
    // and a name that is not found leaves its role empty.
    if (context->jsonVersion() <= 8) {
        setSpecialProgram(PrAbort, getProgram(QStringLiteral("Abort")));
        setSpecialProgram(PrIdle, getProgram(QStringLiteral("Idle")));
        setSpecialProgram(PrStartup, getProgram(QStringLiteral("Startup")));
    }
    // Both options count as on when the key is missing, as after clear().
    setTriggerStartupOnConnect(
            object.value(QStringLiteral("triggerStartupOnConnect")).toBool(true));
    setTriggerAbortOnDisconnect(
            object.value(QStringLiteral("triggerAbortOnDisconnect")).toBool(true));
}

} // namespace zel

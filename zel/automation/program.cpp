#include "zel/automation/program.h"

#include "zel/automation/assembler.h"
#include "zel/automation/processmanager.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/automation/userthread.h"
#include "zel/core/param/context.h"
#include "zel/net/net.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/timebase.h"
#include "zel/utils/timeutils.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace zel {

namespace {

const JsonTypeRegistration<Program> s_programType(QStringLiteral("zel::Program"));
const JsonTypeRegistration<ProgramArgument>
        s_argumentType(QStringLiteral("zel::ProgramArgument"));

} // namespace

// ---------------------------------------------------------------------------------------------
// ProgramArgument

ProgramArgument::ProgramArgument(QObject *parent, Units *units)
    : QObject(parent)
    , m_units(units)
{
}

#define ZEL_SET(member, value, signal)                                                          \
    if (member == value)                                                                        \
        return;                                                                                 \
    member = value;                                                                             \
    emit signal();

void ProgramArgument::setName(const QString &name)
{
    ZEL_SET(m_name, name, nameChanged)
}

void ProgramArgument::setDescription(const QString &description)
{
    ZEL_SET(m_description, description, descriptionChanged)
}

void ProgramArgument::setDefaultValue(const QString &defaultValue)
{
    ZEL_SET(m_defaultValue, defaultValue, defaultValueChanged)
}

void ProgramArgument::setUnit(const QString &unit)
{
    ZEL_SET(m_unit, unit, unitChanged)
}

void ProgramArgument::setPassByReference(bool passByReference)
{
    ZEL_SET(m_passByReference, passByReference, passByReferenceChanged)
}

QJsonValue ProgramArgument::toJson(JsonContext *context)
{
    Q_UNUSED(context)
    QJsonObject json;
    json[QStringLiteral("name")] = m_name;
    json[QStringLiteral("description")] = m_description;
    json[QStringLiteral("defaultValue")] = m_defaultValue;
    json[QStringLiteral("unit")] = m_unit;
    json[QStringLiteral("passByReference")] = m_passByReference;
    return json;
}

void ProgramArgument::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    setName(object.value(QStringLiteral("name")).toString());
    setDescription(object.value(QStringLiteral("description")).toString());
    setDefaultValue(object.value(QStringLiteral("defaultValue")).toString());
    setUnit(object.value(QStringLiteral("unit")).toString());
    // Before version 7 every argument was handed over by reference.
    const bool fallback = context->jsonVersion() < 7 ? true : m_passByReference;
    setPassByReference(object.value(QStringLiteral("passByReference")).toBool(fallback));
}

// ---------------------------------------------------------------------------------------------
// Program

Program::Program(QObject *parent, ProcessManager *pm)
    : ZelObject(parent, nullptr)
    , m_objectFactoryRegistry(nullptr,
                              pm && pm->context() ? pm->context()->objectFactoryRegistry()
                                                  : nullptr)
    , m_sequence(new Sequence(this, &m_history))
    , m_processManager(pm)
{
    m_arguments.setObjectOwnership(true);
    m_arguments.setObjectParent(this);
    m_arguments.setElementType(&ProgramArgument::staticMetaObject);
    Q_ASSERT_X(m_processManager, "Program", "m_processManager");
    m_handle = m_processManager->registerProgram(this);
    m_stateTimer.setInterval(250);
    m_stateTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_stateTimer, &QTimer::timeout, this, &Program::updateState);
    connect(this, &Program::started, m_processManager, &ProcessManager::startedHandler);
    connect(this, &Program::stopped, m_processManager, &ProcessManager::stoppedHandler);
    m_objectFactoryRegistry.registerDefaultFactory<Sequence, ZelHistory *>(&m_history);
    m_objectFactoryRegistry.registerDefaultFactory<Statement, ZelHistory *>(&m_history);
    m_history.setFactoryRegistry(&m_objectFactoryRegistry);
    setObjectHistory(&m_history);
}

Program::~Program()
{
    setObjectHistory(nullptr);
    // Only a run of this instance's own ends here: a client's view of a program that runs on
    // the server goes without a word to the server.
    if (m_thread) {
        // A program removed while it runs must not put the system into the idle state.
        m_idleOnStop = false;
        stop(QStringLiteral("Program destroyed"));
    }
    if (!m_name.isEmpty())
        m_processManager->nameRegistry()->category<Program>()->updateName(this, m_name, QString());
    m_processManager->releaseProgram(this);
    setCurrentStatement(nullptr);
    m_arguments.clear();
    delete m_sequence;
    m_sequence = nullptr;
}

void Program::setName(const QString &name)
{
    if (m_name == name)
        return;
    const QString oldName = std::exchange(m_name, name);
    emit nameChanged();
    m_processManager->nameRegistry()->category<Program>()->updateName(this, oldName, name);
}

void Program::setSection(const QString &section)
{
    ZEL_SET(m_section, section, sectionChanged)
}

void Program::setHardwareRoleRequired(bool required)
{
    ZEL_SET(m_hardwareRoleRequired, required, hardwareRoleRequiredChanged)
}

void Program::setDescription(const QString &description)
{
    ZEL_SET(m_description, description, descriptionChanged)
}

void Program::setIdleOnStop(bool idleOnStop)
{
    ZEL_SET(m_idleOnStop, idleOnStop, idleOnStopChanged)
}

void Program::setConcurrent(bool concurrent)
{
    ZEL_SET(m_concurrent, concurrent, concurrentChanged)
}

void Program::setTimeout(int milliseconds)
{
    ZEL_SET(m_timeout, milliseconds, timeoutChanged)
}

void Program::setViewPositionY(double y)
{
    if (m_viewPositionY == y)
        return;
    m_viewPositionY = y;
    emit viewPositionYChanged();
}

void Program::setProgramRole(int role)
{
    if (role == m_programRole || role < PrRegular || role > PrInit)
        return;
    m_processManager->assignRole(this, ProgramRole(role));
}

void Program::setProgramRoleInternal(ProgramRole role)
{
    if (m_programRole == role)
        return;
    m_programRole = role;
    emit programRoleChanged();
}

bool Program::isNetClient() const
{
    Context *context = m_processManager->context();
    return context && context->net() && context->net()->role() == Net::Client;
}

void Program::sendCommand(const QString &command, const QJsonObject &data)
{
    m_processManager->context()->net()->sendCommand(this, command, data);
}

void Program::reportChanged()
{
    Context *context = m_processManager->context();
    if (context && context->net())
        context->net()->objectChanged(this);
}

// ---------------------------------------------------------------------------------------------
// Run control

void Program::start(int instigator, const QVariantMap &environment, const QVariantList &arguments)
{
    if (isNetClient()) {
        sendCommand(QStringLiteral("start"),
                    {{QStringLiteral("arguments"), QJsonArray::fromVariantList(arguments)}});
        return;
    }
    if (m_thread)
        return;
    m_thread = new UserThread(this, m_processManager->nameRegistry(), instigator, environment,
                              arguments);
    connect(m_processManager, &ProcessManager::stopAllProcesses, this,
            &Program::stopAllProcessesHandler);
    connect(m_thread, &UserThread::stateInfoChanged, this, &Program::updateState);
    m_thread->setPaused(false);
    emit started();
    m_stateTimer.start();
    updateState();
    if (m_programRole == PrAbort || m_programRole == PrIdle)
        m_processManager->stopAll(this);
}

int Program::callerHandle() const
{
    return m_thread ? m_thread->instigator() : 0;
}

void Program::start(int instigator, const QVariantMap &environment)
{
    start(instigator, environment, {});
}

void Program::start(int instigator)
{
    start(instigator, {}, {});
}

void Program::start()
{
    start(0, {}, {});
}

void Program::unpause()
{
    if (isNetClient() && !m_thread) {
        sendCommand(QStringLiteral("unpause"), {});
        return;
    }
    if (!m_thread)
        return;
    m_thread->setPaused(false);
    updateState();
}

void Program::pause()
{
    if (isNetClient() && !m_thread) {
        sendCommand(QStringLiteral("pause"), {});
        return;
    }
    if (!m_thread)
        return;
    m_thread->setPaused(true);
    updateState();
}

void Program::skip()
{
    if (isNetClient() && !m_thread) {
        sendCommand(QStringLiteral("skip"), {});
        return;
    }
    if (m_thread)
        m_thread->cancelWaits();
}

void Program::stop(const QString &reason)
{
    // A run that began before the instance connected ends here, not on the server.
    if (isNetClient() && !m_thread) {
        sendCommand(QStringLiteral("stop"), {{QStringLiteral("reason"), reason}});
        return;
    }
    if (m_stopping || !m_thread)
        return;
    m_stopping = true;
    UserThread *thread = std::exchange(m_thread, nullptr);
    thread->stop(reason);
    ProgramResult result{thread->reason(), thread->result()};
    disconnect(thread, nullptr, this, nullptr);
    if (thread->finished())
        delete thread;
    else
        thread->deleteLater();
    m_stateTimer.stop();
    updateState();
    emit stopped(result);
    disconnect(m_processManager, &ProcessManager::stopAllProcesses, this,
               &Program::stopAllProcessesHandler);
    m_stopping = false;
    if (m_programRole == PrInit)
        m_processManager->initProgramStopped(this);
}

void Program::stopAllProcessesHandler(Program *exception, const QString &reason)
{
    // This program stays when it is the exception or waits for it through a chain of calls.
    QSet<Program *> seen;
    for (Program *walk = exception; walk && !seen.contains(walk);) {
        if (walk == this)
            return;
        seen.insert(walk);
        UserThread *thread = walk->m_thread;
        walk = thread && thread->instigator()
                       ? m_processManager->programByHandle(thread->instigator())
                       : nullptr;
    }
    stop(reason.isEmpty() ? QStringLiteral("Unknown") : reason);
}

void Program::setCurrentStatement(Statement *statement)
{
    if (m_currentStatement == statement)
        return;
    if (m_currentStatement)
        disconnect(m_currentStatement, &QObject::destroyed, this,
                   &Program::currentStatementDestroyedHandler);
    m_currentStatement = statement;
    if (m_currentStatement)
        connect(m_currentStatement, &QObject::destroyed, this,
                &Program::currentStatementDestroyedHandler);
    emit currentStatementChanged();
}

void Program::currentStatementDestroyedHandler(QObject *o)
{
    Q_ASSERT_X(m_currentStatement == o, "Program", "m_currentStatement == o");
    Q_UNUSED(o)
    m_currentStatement = nullptr;
    emit currentStatementChanged();
}

void Program::updateState()
{
    const bool running = m_thread != nullptr;
    if (m_running != running) {
        m_running = running;
        emit runningChanged();
        reportChanged();
    }
    const bool paused = m_thread && m_thread->paused();
    if (m_paused != paused) {
        m_paused = paused;
        emit pausedChanged();
        reportChanged();
    }
    QString state;
    if (m_thread) {
        setCurrentStatement(m_thread->currentStatement());
        const QString text = m_thread->stateText();
        Program *callee = m_processManager->programByHandle(m_thread->syncCallee());
        const double remaining = m_thread->timedStateStart() + m_thread->timedStateDuration()
                                 - TimeBase::monotonic();
        if (callee && callee->running())
            state = callee->state().isEmpty() ? text
                                              : QStringLiteral("%1: %2").arg(text, callee->state());
        // A wait without time-out (the largest double) has no remaining time to show.
        else if (remaining > 0 && remaining < double(std::numeric_limits<int>::max()))
            state = QStringLiteral("%1 (%2)").arg(
                    text, Time::secondsToString(int(std::trunc(remaining))));
        else
            state = text;
    } else {
        setCurrentStatement(nullptr);
    }
    if (m_state != state) {
        m_state = state;
        emit stateChanged();
    }
}

void Program::verify()
{
    Assembler assembler(nullptr, m_processManager);
    assembler.assemble(this);
    // The source quotes every parameter; the secret ones do not go to the log.
    qDebug().noquote() << assembler.loggableSource();
}

QVariantList Program::defaultArguments()
{
    QStringList values;
    for (QObject *object : m_arguments.objects()) {
        auto *argument = qobject_cast<ProgramArgument *>(object);
        const QString value = argument ? argument->defaultValue() : QString();
        values.append(value.isEmpty() ? QStringLiteral("undefined")
                                      : QStringLiteral("(%1)").arg(value));
    }
    if (values.isEmpty())
        return {};
    return m_processManager->context()
            ->parseRef(QStringLiteral("[%1]").arg(values.join(QLatin1Char(','))))
            .toList();
}

void Program::sequenceFromJson(const QJsonValue &seq)
{
    JsonContext context(&m_objectFactoryRegistry);
    context.fromJson(m_sequence, seq);
}

// ---------------------------------------------------------------------------------------------
// Network mirroring

QString Program::receiveMessage(Net *net, NetConnection *connection, const QJsonObject &message)
{
    Q_UNUSED(net)
    Q_UNUSED(connection)
    const QString command = message.value(QStringLiteral("@c")).toString();
    if (command == QLatin1String("start"))
        start(0, {}, message.value(QStringLiteral("arguments")).toArray().toVariantList());
    else if (command == QLatin1String("stop"))
        stop(message.value(QStringLiteral("reason")).toString());
    else if (command == QLatin1String("pause"))
        pause();
    else if (command == QLatin1String("unpause"))
        unpause();
    else if (command == QLatin1String("skip"))
        skip();
    return {};
}

QJsonObject Program::stateMessage()
{
    return {{QStringLiteral("running"), m_running}, {QStringLiteral("paused"), m_paused}};
}

void Program::applyStateMessage(const QJsonObject &state)
{
    const bool running = state.value(QStringLiteral("running")).toBool(m_running);
    const bool paused = state.value(QStringLiteral("paused")).toBool(m_paused);
    if (running != m_running) {
        m_running = running;
        emit runningChanged();
        reportChanged();
    }
    if (paused != m_paused) {
        m_paused = paused;
        emit pausedChanged();
        reportChanged();
    }
}

// ---------------------------------------------------------------------------------------------
// JSON

QJsonValue Program::toJson(JsonContext *context)
{
    QJsonObject json;
    json[QStringLiteral("@id")] = context->objectToId(this);
    json[QStringLiteral("name")] = m_name;
    json[QStringLiteral("section")] = m_section;
    json[QStringLiteral("description")] = m_description;
    json[QStringLiteral("arguments")] = m_arguments.toJson(context);
    if (!context->stableSubset()) {
        json[QStringLiteral("sequence")] = context->toJson(m_sequence);
        json[QStringLiteral("idleOnStop")] = m_idleOnStop;
        json[QStringLiteral("concurrent")] = m_concurrent;
        json[QStringLiteral("timeout")] = m_timeout;
        json[QStringLiteral("hardwareRoleRequired")] = m_hardwareRoleRequired;
        json[QStringLiteral("version")] = context->jsonVersion();
    }
    return json;
}

void Program::fromJson(const QJsonValue &json, JsonContext *context)
{
    JsonContext child(context);
    child.setFactoryRegistry(&m_objectFactoryRegistry);
    {
        ZelHistory::ClusterGuard cluster(&m_history);
        const QJsonObject object = json.toObject();
        const int version
                = object.value(QStringLiteral("version")).toInt(context->jsonVersion());
        if (version != JsonContext::CurrentJsonVersion)
            qInfo() << "Upgrading program data from version" << version << "to"
                    << JsonContext::CurrentJsonVersion;
        child.setJsonVersion(version);
        setName(object.value(QStringLiteral("name")).toString());
        setSection(object.value(QStringLiteral("section")).toString());
        child.fromJson(m_sequence, object.value(QStringLiteral("sequence")));
        setIdleOnStop(object.value(QStringLiteral("idleOnStop")).toBool(m_idleOnStop));
        setConcurrent(object.value(QStringLiteral("concurrent")).toBool(true));
        setTimeout(object.value(QStringLiteral("timeout")).toInt(m_timeout));
        setHardwareRoleRequired(object.value(QStringLiteral("hardwareRoleRequired"))
                                        .toBool(m_hardwareRoleRequired));
        setDescription(object.value(QStringLiteral("description")).toString());
        m_arguments.fromJson(object.value(QStringLiteral("arguments")), &child);
    }
    // What was read cannot be undone.
    m_history.clear();
}

QDebug operator<<(QDebug debug, const Program *program)
{
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "Program(" << (program ? program->name() : QStringLiteral("null")) << ")";
    return debug;
}

} // namespace zel

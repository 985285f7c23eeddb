/*
 * Condenses three sources, the running programs, the flowsheet mode and the readiness of the
 * context, into a few flags and a status text, and mirrors these into parameters. A signal of a
 * source runs updateState, which stores each flag through setFlag; the change signal then runs a
 * lambda of SystemState that pushes the new value into the matching parameter. Only the status
 * also travels the other way, from the parameter to the provider. Both directions end at an
 * equality test, so a change settles after one round.
 */
#include "app/systemstate/systemstate.h"

#include "app/flowsheet/flowsheet.h"
#include "zel/automation/processmanager.h"
#include "zel/core/param/context.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/timebase.h"

#include <QJsonObject>
#include <QQmlEngine>

// Declared at global scope because the generated definitions live there; inside a namespace these
// lines would name other functions. create() passes their addresses on.
void qml_register_types_app_flowsheet();
void qml_register_types_zel_automation();
void qml_register_types_zel_core();

namespace {

// Nothing refers to this object by name: its constructor does the registering, during static
// initialization.
const zel::JsonTypeRegistration<SystemState> s_type(QStringLiteral("SystemState"));

// Written by toJson and looked up by fromJson. With a changed text, stored projects would load
// with an empty object name and leave the flag as it was.
const QLatin1String kPrintToStatusKey("printToStatus");
const QLatin1String kObjectNameKey("objectName");

// Lets the initializer list check the pointer before the constructor body connects to it. Q_ASSERT
// is compiled out of release builds, so passing a non-null provider is the caller's duty.
SystemStateProvider *checkedProvider(SystemStateProvider *provider)
{
    Q_ASSERT(provider != nullptr);
    return provider;
}

// Wrapped around the first use only: m_automatic is declared before the other parameters, so it is
// initialized first and the check covers them too.
zel::Context *checkedContext(zel::Context *context)
{
    Q_ASSERT(context != nullptr);
    return context;
}

// The time stamp is that of the push, so a value repeated by pushAll gets a new time although the
// state did not change.
void push(zel::Parameter &parameter, const QVariant &value)
{
    parameter.assignRaw(value, zel::Parameter::WfDefault, zel::TimeBase::now());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// SystemStateProvider

SystemStateProvider::SystemStateProvider(QObject *parent, zel::Context *context,
                                         zel::ProcessManager *processManager,
                                         FlowSheet *flowSheet)
    : QObject(parent)
    , m_processManager(processManager)
    , m_context(context)
    , m_flowSheet(flowSheet)
{
    // Any of the four signals leads to the same full recomputation, so their order does not
    // matter.
    connect(m_processManager, &zel::ProcessManager::runningProgramsChanged, this,
            &SystemStateProvider::updateState);
    connect(m_flowSheet, &FlowSheet::currentModeChanged, this, &SystemStateProvider::updateState);
    connect(m_context, &zel::Context::readyChanged, this, &SystemStateProvider::updateState);
    connect(m_processManager, &zel::ProcessManager::lastMessageChanged, this,
            &SystemStateProvider::updateState);
    // The sources signal changes only, so the state they already have is read once here. With no
    // program running and the flowsheet outside control mode, idle turns from its initial false to
    // true.
    updateState();
}

SystemStateProvider::~SystemStateProvider() = default;

SystemStateProvider *SystemStateProvider::create(QQmlEngine *engine, QJSEngine *)
{
    // The sources live in modules that the importing QML need not have loaded.
    zel::QmlSingletonStack::importModule(engine, "app.flowsheet", "FlowSheet",
                                         &qml_register_types_app_flowsheet);
    zel::QmlSingletonStack::importModule(engine, "zel.automation", "Programs",
                                         &qml_register_types_zel_automation);
    zel::QmlSingletonStack::importModule(engine, "zel.core", "Context",
                                         &qml_register_types_zel_core);
    // The sources come from the stack of this engine, so the provider watches the same instances
    // that the engine's QML uses.
    zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(engine);
    auto *flowSheet = stack->instance<FlowSheet>("app.flowsheet", "FlowSheet");
    auto *processManager = stack->instance<zel::ProcessManager>("zel.automation", "Programs");
    auto *context = stack->instance<zel::Context>("zel.core", "Context");
    auto *provider = new SystemStateProvider(nullptr, context, processManager, flowSheet);
    // Created without a parent and handed to the stack, which owns it.
    stack->push(provider);
    return provider;
}

// While printToStatus is set, a text set here lasts until the next updateState, which puts the
// last program message back, whichever source triggered it.
void SystemStateProvider::setStatus(const QString &status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

// Holds until the next updateState, which derives the flag from the context again; the error flag
// is not touched.
void SystemStateProvider::setConnected(bool connected)
{
    setFlag(m_connected, connected, &SystemStateProvider::connectedChanged);
}

// Switching the flag on does not fetch the last message at once; the status follows with the next
// updateState.
void SystemStateProvider::setPrintToStatus(bool printToStatus)
{
    setFlag(m_printToStatus, printToStatus, &SystemStateProvider::printToStatusChanged);
}

// The flag is written before its signal goes out, so a handler that calls the getter reads the new
// value. The flag and the signal passed must belong together.
void SystemStateProvider::setFlag(bool &flag, bool value, void (SystemStateProvider::*changed)())
{
    if (flag == value)
        return;
    flag = value;
    emit(this->*changed)();
}

void SystemStateProvider::updateState()
{
    // Each flag is announced as soon as it is set, so a handler of an early signal still sees
    // the later flags at their old values.
    setFlag(m_automatic, m_processManager->runningPrograms() > 0,
            &SystemStateProvider::automaticChanged);
    setFlag(m_manual, m_flowSheet->currentMode() == FlowSheet::Control,
            &SystemStateProvider::manualChanged);
    // Has to follow the two flags it is derived from. When a program starts outside control mode,
    // automatic becomes true first and idle false after it.
    setFlag(m_idle, !m_automatic && !m_manual, &SystemStateProvider::idleChanged);
    // Read once, so that error and connected are set from the same answer even if a handler of
    // errorChanged affects the context.
    const bool ready = m_context->ready();
    setFlag(m_error, !ready, &SystemStateProvider::errorChanged);
    setFlag(m_connected, ready, &SystemStateProvider::connectedChanged);
    if (m_printToStatus)
        setStatus(m_processManager->lastMessage());
}

// ---------------------------------------------------------------------------------------------
// SystemState

SystemState::SystemState(QObject *parent, SystemStateProvider *systemStateProvider,
                         zel::Context *context)
    : QObject(parent)
    , m_provider(checkedProvider(systemStateProvider))
    , m_automatic(this, checkedContext(context), nullptr, 0, 0, QString())
    , m_connected(this, context, nullptr, 0, 0, QString())
    , m_error(this, context, nullptr, 0, 0, QString())
    , m_idle(this, context, nullptr, 0, 0, QString())
    , m_manual(this, context, nullptr, 0, 0, QString())
    , m_status(this, context, nullptr, 0, 0, QString())
{
    // One row ties a parameter to its name, its change signal and a getter. The lambdas capture
    // nothing, which is what lets them convert to plain function pointers.
    struct Row
    {
        zel::Parameter *parameter;
        const char *name;
        void (SystemStateProvider::*changed)();
        QVariant (*value)(const SystemStateProvider *);
    };
    const Row rows[] = {
        { &m_automatic, "SYS_AUTO", &SystemStateProvider::automaticChanged,
          [](const SystemStateProvider *p) { return QVariant(p->automatic()); } },
        { &m_connected, "SYS_CONNECTED", &SystemStateProvider::connectedChanged,
          [](const SystemStateProvider *p) { return QVariant(p->connected()); } },
        { &m_error, "SYS_ERROR", &SystemStateProvider::errorChanged,
          [](const SystemStateProvider *p) { return QVariant(p->error()); } },
        { &m_idle, "SYS_IDLE", &SystemStateProvider::idleChanged,
          [](const SystemStateProvider *p) { return QVariant(p->idle()); } },
        { &m_manual, "SYS_MANUAL", &SystemStateProvider::manualChanged,
          [](const SystemStateProvider *p) { return QVariant(p->manual()); } },
        { &m_status, "SYS_STATUS", &SystemStateProvider::statusChanged,
          [](const SystemStateProvider *p) { return QVariant(p->status()); } },
    };
    for (const Row &row : rows) {
        // True for SYS_STATUS alone; the flags are results and take no input.
        row.parameter->setWritable(row.parameter == &m_status);
        row.parameter->setPolled(false);
        row.parameter->setSection(QStringLiteral("System State"));
        row.parameter->setName(QLatin1String(row.name));
        // Copied out of the row because the table ends with the constructor, while the lambda
        // below runs later.
        zel::Parameter *parameter = row.parameter;
        const auto value = row.value;
        // With this object as the context, the connection ends when it is destroyed, though the
        // provider lives on. Connecting pushes nothing by itself.
        connect(m_provider, row.changed, this,
                [this, parameter, value] { push(*parameter, value(m_provider)); });
    }
    // A program or a user writing SYS_STATUS sets the status line. The provider's push back
    // assigns the same text, which ends the exchange (a number written is replaced once by
    // its text).
    connect(&m_status, &zel::Parameter::rawChanged, this, [this] {
        // For a written 5 the text "5" differs from the status and is set. The provider stores it
        // before it signals, so the nested call caused by the push back already finds both equal.
        const QString text = m_status.raw().toString();
        if (text != m_provider->status())
            m_provider->setStatus(text);
    });
    // Forwarded from the provider, so every SystemState object announces a change made through any
    // one of them.
    connect(m_provider, &SystemStateProvider::printToStatusChanged, this,
            &SystemState::printToStatusChanged);
}

SystemState::~SystemState() = default;

bool SystemState::printToStatus() const
{
    return m_provider->printToStatus();
}

void SystemState::setPrintToStatus(bool printToStatus)
{
    m_provider->setPrintToStatus(printToStatus);
}

// Pushes without comparing. The provider signals only its own changes, so parameters overwritten
// by loading would otherwise keep the stored values.
void SystemState::pushAll()
{
    push(m_automatic, m_provider->automatic());
    push(m_connected, m_provider->connected());
    push(m_error, m_provider->error());
    push(m_idle, m_provider->idle());
    push(m_manual, m_provider->manual());
    push(m_status, m_provider->status());
}

QJsonValue SystemState::toJson(zel::JsonContext *context)
{
    QJsonObject json;
    json.insert(QLatin1String("automatic"), context->toJson(&m_automatic));
    json.insert(QLatin1String("connected"), context->toJson(&m_connected));
    json.insert(QLatin1String("error"), context->toJson(&m_error));
    json.insert(QLatin1String("idle"), context->toJson(&m_idle));
    json.insert(QLatin1String("manual"), context->toJson(&m_manual));
    json.insert(QLatin1String("status"), context->toJson(&m_status));
    json.insert(kObjectNameKey, objectName());
    // The flag belongs to the shared provider, so each stored object carries the same value.
    json.insert(kPrintToStatusKey, m_provider->printToStatus());
    return json;
}

void SystemState::fromJson(const QJsonValue &value, zel::JsonContext *context)
{
    // A value that is not an object gives an empty one: the loop then finds no key, the flag stays
    // and the object name is cleared.
    const QJsonObject json = value.toObject();
    const std::pair<const char *, zel::Parameter *> parameters[] = {
        { "automatic", &m_automatic }, { "connected", &m_connected }, { "error", &m_error },
        { "idle", &m_idle },           { "manual", &m_manual },       { "status", &m_status },
    };
    for (const auto &[key, parameter] : parameters) {
        const auto it = json.constFind(QLatin1String(key));
        // A missing key leaves its parameter as it is.
        if (it != json.constEnd())
            context->fromJson(parameter, *it);
    }
    // The default is the current flag, so a project without the key changes nothing. With several
    // stored objects, the last one loaded decides.
    m_provider->setPrintToStatus(json.value(kPrintToStatusKey).toBool(m_provider->printToStatus()));
    setObjectName(json.value(kObjectNameKey).toString());
    // Whatever the project stored, the parameters show the state of now.
    pushAll();
}

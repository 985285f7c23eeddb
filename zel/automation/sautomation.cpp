/*
 * Carries out the automation commands of one running program, on behalf of its UserThread. Most
 * calls turn a script argument into a parameter or a named object, act on it, and do nothing or
 * only warn if it can't be found. Whatever takes time goes through events of the thread: create
 * the event, wait, read the result, destroy the event. Popups are built on a stack of scopes:
 * entering pushes one, the text and input commands fill it, leaving sends it to the user interface
 * and runs the callbacks on the answer. Parameters for logging are likewise collected first and
 * used up when the log starts.
 */
#include "zel/automation/sautomation.h"

#include "zel/automation/processmanager.h"
#include "zel/automation/trigger.h"
#include "zel/automation/userthread.h"
#include "zel/core/control/controller.h"
#include "zel/core/filters/filtercalibration.h"
#include "zel/core/filters/filterchain.h"
#include "zel/core/param/context.h"
#include "zel/core/param/enumcomponent.h"
#include "zel/core/param/keyvaluemodel.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/paramguidata.h"
#include "zel/math/numberreader.h"
#include "zel/core/param/timercomponent.h"
#include "zel/core/script/binding.h"
#include "zel/core/script/scontroller.h"
#include "zel/core/script/scriptengine.h"
#include "zel/core/units/units.h"
#include "zel/drivers/net/httpclient.h"
#include "zel/history/historycomponent.h"
#include "zel/history/historymanager.h"
#include "zel/history/report.h"
#include "zel/history/reportobjects.h"
#include "zel/math/math_utils.h"
#include "zel/sampleplot/sampleannotation.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/timebase.h"

#include <QDateTime>
#include <QDebug>
#include <QJSEngine>
#include <QJSManagedValue>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <cfloat>
#include <climits>
#include <cmath>

namespace zel {

// Holds just what the user interface needs to draw the popup. The input and result handlers stay
// behind in the scope, since callbacks can't travel as JSON; answers find their way back through
// the key in each input item.
QJsonObject PopupScope::description() const
{
    return QJsonObject { { QStringLiteral("@type"), QStringLiteral("popup") },
                         { QStringLiteral("title"), title },
                         { QStringLiteral("popupMode"), mode },
                         { QStringLiteral("items"), items },
                         { QStringLiteral("severity"), severity } };
}

// The thread is the QObject parent, so this object goes away with it at the latest. That end
// matters to enableTriggerUntilProgramEnd, which hangs on the destroyed signal.
SAutomation::SAutomation(UserThread *thread)
    : QObject(thread)
    , m_thread(thread)
    , m_names(thread->processManager()->nameRegistry())
{
    // The static initializer runs the registrations once, when the first instance is built; later
    // instances skip them.
    static const bool registered = [] {
        qRegisterMetaType<PopupScope>();
        qRegisterMetaType<SReportObject>();
        // Scripts pass these as numbers; the engine converts only to registered enumerations.
        qRegisterMetaType<Statement::PopupMode>();
        qRegisterMetaType<Controller::State>();
        return true;
    }();
    Q_UNUSED(registered)
}

SAutomation::~SAutomation() = default;

// The type must match exactly: no conversion is tried, so a number that happens to equal a handle
// is not taken for a parameter. Callers get an empty SParameter instead and test its handle.
SParameter SAutomation::toParameter(const QVariant &value)
{
    // Qt 6.4 refuses a script value it cannot convert to a declared gadget argument with a
    // TypeError; taking a variant lets undefined, numbers and texts mean "no parameter".
    return value.metaType() == QMetaType::fromType<SParameter>() ? value.value<SParameter>()
                                                                 : SParameter();
}

// Returns null for anything that is not a parameter or has no handle, so each caller has to check
// before use.
Parameter *SAutomation::resolve(const QVariant &param) const
{
    const SParameter p = toParameter(param);
    return p.handle() ? p.parameter() : nullptr;
}

// Warns about an unknown name here, so callers simply return on null without a message of their
// own.
Trigger *SAutomation::findTrigger(const QString &name) const
{
    auto *trigger = qobject_cast<Trigger *>(m_names->lookup(&Trigger::staticMetaObject, name));
    if (!trigger)
        qWarning() << "Trigger" << name << "not found";
    return trigger;
}

// Stays silent when the name is unknown; http() records the failure for the script instead.
HttpClient *SAutomation::findHttpClient(const QString &name) const
{
    return qobject_cast<HttpClient *>(m_names->lookup(&HttpClient::staticMetaObject, name));
}

// ---------------------------------------------------------------------------------------------
// Waits, calls and stops

void SAutomation::yield()
{
    m_thread->yield();
}

// With no events to wait for, only the timeout or an interruption ends the wait.
void SAutomation::wait(double timeout)
{
    m_thread->setStateInfo(QStringLiteral("WAIT"), timeout);
    m_thread->waitForMultipleEvents({}, true, timeout);
}

// The condition becomes a trigger event of the thread, which is waited for like any other event.
// False means the timeout was reached and nothing else: an interrupted wait also returns true, so
// the result alone doesn't prove that the condition held.
bool SAutomation::waitUntil(const QJSValue &condition, double timeout)
{
    if (!condition.isCallable()) {
        qWarning() << "Condition isn't callable" << condition.toString();
        return true;
    }
    m_thread->setStateInfo(QStringLiteral("WAIT UNTIL"), timeout);
    const int event = m_thread->createTriggerEvent(condition);
    const UserThread::WaitResult result = m_thread->waitForMultipleEvents({ event }, true, timeout);
    // The event is destroyed before the result is looked at, so that the timeout path doesn't
    // leave it behind.
    m_thread->destroyEvent(event);
    if (result == UserThread::WaitTimeout) {
        qWarning() << "Wait until timeout reached";
        return false;
    }
    return true;
}

// Calls another program by name. With waitForCompletion the calling program is held until the call
// event fires, with no time limit; otherwise the result is read straight after the call is
// created.
ProgramResult SAutomation::run(const QJSValue &name, bool waitForCompletion,
                               const QVariantList &arguments)
{
    QJSEngine *js = m_thread->engine()->jsEngine();
    const QString programName = QJSManagedValue(name, js).toString();
    // Converting an object to text can run its own toString. If that throws, no program is called
    // and the pending error reaches the calling script.
    if (js->hasError())
        return {};
    const int event = m_thread->createCallEvent(programName, waitForCompletion, arguments);
    // An event of 0 gives nothing to wait for; waiting on it with DBL_MAX as the timeout is
    // therefore skipped.
    if (waitForCompletion && event) {
        m_thread->setStateInfo(programName, 0);
        m_thread->waitForMultipleEvents({ event }, true, DBL_MAX);
    }
    // The result is fetched through the event, so it has to be read before the event is destroyed.
    const ProgramResult result = m_thread->getCallResult(event);
    m_thread->destroyEvent(event);
    return result;
}

void SAutomation::stop(const QString &result)
{
    m_thread->program()->stop(result);
}

// Stops the running program and then each caller up the chain: if A called B and B called C, a
// call from C stops C, B and A in that order. The chain ends where no program is found for the
// caller handle, and the counter bounds the walk should handles ever form a loop.
void SAutomation::stopCallers(const QString &reason)
{
    ProcessManager *pm = m_thread->processManager();
    Program *program = m_thread->program();
    // The handles are read before each stop: a stopped program no longer has a caller.
    for (int guard = 0; program && guard < 10000; ++guard) {
        Program *caller = pm->programByHandle(program->callerHandle());
        program->stop(reason);
        program = caller;
    }
}

// Emits the same signal as stopAllPrograms; the two differ only in the first argument, which is
// the running program here and null there.
void SAutomation::stopOtherPrograms(const QString &result)
{
    emit m_thread->processManager()->stopAllProcesses(m_thread->program(), result);
}

void SAutomation::stopAllPrograms(const QString &result)
{
    emit m_thread->processManager()->stopAllProcesses(nullptr, result);
}

// ---------------------------------------------------------------------------------------------
// Triggers and timers

void SAutomation::enableTriggerTimeout(const QString &name, double timeout)
{
    Trigger *trigger = findTrigger(name);
    if (!trigger)
        return;
    // A negative or unreadable time counts as none; the largest interval the timer takes caps
    // the rest.
    double ms = std::isfinite(timeout) ? std::trunc(timeout * 1000.0) : (timeout > 0 ? INT_MAX : 0);
    // The bounds keep the conversion to int defined. A timeout of 1.5 gives 1500 ms, -2 gives 0,
    // NaN gives 0 and positive infinity gives INT_MAX.
    ms = std::clamp(ms, 0.0, double(INT_MAX));
    QPointer<Trigger> guard(trigger);
    // The trigger is the context object of the timer, so the callback is dropped if the trigger is
    // deleted first. Even at 0 ms it runs from the event loop, which is after the setEnabled(true)
    // below.
    QTimer::singleShot(int(ms), trigger, [guard] {
        if (guard)
            guard->setEnabled(false);
    });
    trigger->setEnabled(true);
}

void SAutomation::enableTriggerUntilProgramEnd(const QString &name)
{
    Trigger *trigger = findTrigger(name);
    if (!trigger)
        return;
    // The destruction of this object stands for the end of the program. With the trigger as the
    // context the connection vanishes if the trigger dies first, so the captured pointer is not
    // used after that.
    connect(this, &QObject::destroyed, trigger, [trigger] { trigger->setEnabled(false); });
    trigger->setEnabled(true);
}

void SAutomation::enableTrigger(const QString &name)
{
    if (Trigger *trigger = findTrigger(name))
        trigger->setEnabled(true);
}

void SAutomation::disableTrigger(const QString &name)
{
    if (Trigger *trigger = findTrigger(name))
        trigger->setEnabled(false);
}

// The parameter is looked up again by handle in the thread's context; a handle the context doesn't
// know ends the call silently. The timer component is created on first use, so a script needs no
// setup before starting it.
void SAutomation::startTimer(const QVariant &param)
{
    Parameter *p = m_thread->context()->parameterByHandle(toParameter(param).handle());
    if (!p)
        return;
    if (auto *timer = qobject_cast<TimerComponent *>(p->getOrCreateComponent(Parameter::CID_Timer)))
        timer->start();
}

void SAutomation::stopTimer(const QVariant &param)
{
    Parameter *p = m_thread->context()->parameterByHandle(toParameter(param).handle());
    if (!p)
        return;
    if (auto *timer = qobject_cast<TimerComponent *>(p->getOrCreateComponent(Parameter::CID_Timer)))
        timer->stop();
}

// ---------------------------------------------------------------------------------------------
// Messages

void SAutomation::print(const QJSValue &val, const QVariantMap &options)
{
    // A value's own toString runs script; what it throws goes on up through this call, as it
    // would through a plain script call, instead of being printed as text.
    QJSEngine *js = m_thread->engine()->jsEngine();
    const QString text = QJSManagedValue(val, js).toString();
    if (js->hasError())
        return;
    // With the option event_param the text is also placed as an annotation in the history of that
    // parameter, which gets a history component if it has none. Without the option, or if it names
    // no parameter, the text is only printed.
    const auto eventParam = options.constFind(QStringLiteral("event_param"));
    if (eventParam != options.constEnd()) {
        const QVariant value = scriptValueToVariantOrRef(*eventParam);
        if (Parameter *p = resolve(value)) {
            if (auto *history = qobject_cast<HistoryComponent *>(
                    p->getOrCreateComponent(Parameter::CID_History))) {
                // One time stamp serves as start and end of the bar, so the mark stands at a
                // single moment and not over a range.
                const double t = TimeBase::now();
                LineStyle style;
                style.color = QColor();
                style.lineWidth = 1.0f;
                history->annotations()->add(
                    std::make_unique<SampleAnnotationVerticalBar>(t, t, 0, style, t, text));
            }
        }
    }
    m_thread->setPrintedText(text);
    m_thread->processManager()->setLastMessage(text);
    qInfo().noquote().nospace() << m_thread->program()->name() << ": " << text;
}

// Logs how the engine classifies a value, as an aid when a script argument isn't taken for what it
// seems to be.
void SAutomation::dump(const QJSValue &val)
{
    qInfo() << "IsObject:" << val.isObject() << "\nIsQObject:" << val.isQObject()
            << "\nIsQMetaObject:" << val.isQMetaObject() << "\nIsVariant:" << val.isVariant()
            << "\nToVariant:" << val.toVariant() << "\nToString:" << val.toString();
}

// ---------------------------------------------------------------------------------------------
// Popups and dashboards

QJsonValue SAutomation::callUserInterface(const QJsonObject &description)
{
    // Blocks the program until the user interface has answered; there is no timeout. The
    // description goes out as an asynchronous call event, and its id stays in m_popupEvent for as
    // long as the wait lasts.
    const int event = m_thread->createAsyncProcedureCallEvent(description);
    m_popupEvent = event;
    m_thread->waitForMultipleEvents({ event }, true, DBL_MAX);
    // The answer is copied out first, because destroying the event ends access to its results.
    const QJsonValue answer = m_thread->asyncProcedureCallResults(event);
    m_thread->destroyEvent(event);
    m_popupEvent = 0;
    return answer;
}

// Returns a copy: changing it has no effect on the popup being built, which is what the popupSet
// methods are for. Outside a popup it asserts in debug builds and gives an empty scope in release
// builds.
PopupScope SAutomation::popupData()
{
    Q_ASSERT(!m_popupScope.isEmpty());
    return m_popupScope.isEmpty() ? PopupScope() : m_popupScope.last();
}

// An empty title is ignored, so the program name set by cmdPopupEnter stays. Outside a popup this
// does nothing, as with the other setters.
void SAutomation::popupSetTitle(const QString &title)
{
    if (!m_popupScope.isEmpty() && !title.isEmpty())
        m_popupScope.last().title = title;
}

void SAutomation::popupSetMode(int mode)
{
    if (!m_popupScope.isEmpty())
        m_popupScope.last().mode = mode;
}

void SAutomation::popupSetSeverity(const QString &severity)
{
    if (!m_popupScope.isEmpty())
        m_popupScope.last().severity = severity;
}

// Setting a handler also changes what a rejection does: cmdPopupLeave then calls the handler with
// false and no longer stops the program.
void SAutomation::popupSetResultHandler(const QJSValue &callback)
{
    if (!m_popupScope.isEmpty())
        m_popupScope.last().resultHandler = callback;
}

// Pushes a scope and shows nothing yet; the popup appears when cmdPopupLeave runs. Each enter
// needs a matching leave, or later text and input commands would go on filling this scope.
void SAutomation::cmdPopupEnter()
{
    PopupScope scope;
    scope.title = m_thread->program()->name();
    m_popupScope.append(scope);
}

// Shows the innermost popup, waits for the answer and then distributes it: first the input
// handlers, then the result handler. The scope stays on the stack until all of them have run.
void SAutomation::cmdPopupLeave()
{
    Q_ASSERT(!m_popupScope.isEmpty());
    if (m_popupScope.isEmpty())
        return;
    m_thread->setStateInfo(QStringLiteral("POPUP"), 0);
    // An answer that is not an object turns into an empty one, whose missing "result" reads as
    // false, so it counts as a rejection.
    const QJsonObject answer = callUserInterface(m_popupScope.last().description()).toObject();
    const bool accepted = answer.value(QStringLiteral("result")).toBool();
    // A handler may run script that opens popups of its own; the scope is read afresh.
    const PopupScope scope = m_popupScope.last();
    // After a rejection no input callback runs, so whatever the user had typed is dropped. Entries
    // without a handler, such as "result" itself, are passed over.
    if (accepted) {
        for (auto it = answer.constBegin(); it != answer.constEnd(); ++it) {
            const auto handler = scope.inputHandlers.constFind(it.key());
            if (handler != scope.inputHandlers.constEnd())
                (*handler)(it.value());
        }
    }
    // A rejected popup stops the program unless the script has taken over the decision with a
    // result handler. The handler is called for both outcomes, after the inputs have been
    // delivered.
    if (scope.resultHandler.isCallable())
        QJSValue(scope.resultHandler).call({ QJSValue(accepted) });
    else if (!accepted)
        m_thread->stop(QStringLiteral("Popup Rejected"));
    m_popupScope.removeLast();
    m_popupEvent = 0;
}

void SAutomation::cmdPopupText(const QString &string)
{
    // Outside a popup the text gets one of its own, opened and closed around it; the call then
    // blocks until the user answers. Inside a popup the text is only appended and the call returns
    // at once.
    const bool opened = m_popupScope.isEmpty();
    if (opened)
        cmdPopupEnter();
    m_popupScope.last().items.append(QJsonObject {
        { QStringLiteral("@type"), QStringLiteral("text") }, { QStringLiteral("value"), string } });
    if (opened)
        cmdPopupLeave();
}

void SAutomation::cmdPopupSeparator()
{
    if (!m_popupScope.isEmpty())
        m_popupScope.last().items.append(
            QJsonObject { { QStringLiteral("@type"), QStringLiteral("separator") } });
}

// Adds one input field and the handler that will take its answer. The field is described by the
// parameter's GUI data where there is a parameter, and by the options otherwise. Like cmdPopupText
// it opens and closes a popup of its own when none is open.
void SAutomation::cmdPopupInput(const QVariant &param, const QVariantMap &options,
                                const QJSValue &callback)
{
    const bool opened = m_popupScope.isEmpty();
    if (opened)
        cmdPopupEnter();
    PopupScope &scope = m_popupScope.last();

    QString unit = options.value(QStringLiteral("unit")).toString().trimmed();
    bool clampInput = options.value(QStringLiteral("clampInput")).toBool();
    double clampMin = options.value(QStringLiteral("clampInputMin")).toDouble();
    double clampMax = options.value(QStringLiteral("clampInputMax")).toDouble();
    double clampToZero = options.value(QStringLiteral("clampToZero")).toDouble();
    const QVariant expr = options.value(QStringLiteral("expr"));
    const bool exprIsDefault = options.value(QStringLiteral("expr_is_default")).toBool();
    const QString desc = options.value(QStringLiteral("desc")).toString();
    const bool readonly = options.value(QStringLiteral("readonly")).toBool();

    // The key joins the item sent out with the handler stored below. Counting starts at "1" in
    // each scope, so keys are unique within one popup and nested popups don't interfere.
    const QString key = QString::number(++scope.inputCounter);

    Parameter *parameter = nullptr;
    if (param.metaType() == QMetaType::fromType<SParameter>())
        parameter = resolve(param);
    // From here on gui and enumComponent are null when no parameter was given, and each later use
    // has to allow for that.
    ParamGuiData *gui = parameter ? parameter->guiData() : nullptr;
    auto *enumComponent = parameter
        ? qobject_cast<EnumComponent *>(parameter->getComponent(Parameter::CID_Enum))
        : nullptr;
    Units *units = m_thread->context()->units();

    // The parameter's own unit wins over the option, which only fills in when the parameter has
    // none.
    if (gui && !gui->unit().isEmpty())
        unit = gui->unit();
    // Limits set on the parameter replace those in the options. If the parameter doesn't clamp,
    // limits from the options still apply.
    if (gui && gui->clampInput()) {
        clampMin = gui->clampInputMin();
        clampMax = gui->clampInputMax();
        clampToZero = gui->clampToZero() ? 1 : 0;
    }
    clampInput = clampInput || (gui && gui->clampInput());
    const QString displayUnit = gui ? gui->displayUnit() : units->displayUnit(unit);
    const QVariant value = scriptValueToVariant(expr);

    // Gives the text shown in the field. Without GUI data the value is converted from its own unit
    // to the display unit first: with unit Pa and display unit mbar, 150 is shown as 1.5. A value
    // that is no number is formatted without conversion.
    const auto format = [&](const QVariant &v) -> QString {
        if (gui)
            return gui->valueToDisplay(v);
        const Units::NumberFormat numberFormat = units->numberFormatFor(displayUnit);
        QVariant shown = v;
        bool isNumber = false;
        const double number = v.toDouble(&isNumber);
        if (isNumber && unit != displayUnit)
            shown = units->convert(number, unit, displayUnit);
        return Math::format(shown, numberFormat.first, numberFormat.second);
    };

    // "display" is the formatted text in the display unit, whereas "value" is the raw value in its
    // original unit; the two numbers differ whenever the units do.
    QJsonObject item { { QStringLiteral("@type"), QStringLiteral("input") },
                       { QStringLiteral("key"), key },
                       { QStringLiteral("label"), desc },
                       { QStringLiteral("display"), format(value) },
                       { QStringLiteral("value"), QJsonValue::fromVariant(value) },
                       { QStringLiteral("valueIsDefault"), exprIsDefault },
                       { QStringLiteral("unit"), displayUnit },
                       { QStringLiteral("readonly"), readonly },
                       { QStringLiteral("clampInput"), clampInput } };
    // The limits are sent as display texts, through the same formatting as the value, so that they
    // are in the unit the user types in.
    if (clampInput) {
        item.insert(QStringLiteral("clampInputMin"), format(clampMin));
        item.insert(QStringLiteral("clampInputMax"), format(clampMax));
        item.insert(QStringLiteral("clampToZero"), clampToZero);
        if (clampToZero != 0)
            item.insert(QStringLiteral("clampInputZero"), format(0.0));
    }
    if (enumComponent) {
        QJsonArray entries;
        const KeyValueModel *model = enumComponent->keyValueModel();
        // Keys and values are parallel lists paired by row. value(row) yields an invalid variant
        // where the value list is shorter, so a missing label doesn't run past the end.
        for (qsizetype row = 0; row < model->keys().size(); ++row) {
            entries.append(QJsonObject {
                { QStringLiteral("key"), QJsonValue::fromVariant(model->keys().at(row)) },
                { QStringLiteral("value"), QJsonValue::fromVariant(model->values().value(row)) } });
        }
        item.insert(QStringLiteral("enum"), entries);
    }
    scope.items.append(item);

    // The handlers run only after the user has answered, which may take any length of time. They
    // therefore hold the thread, parameter, context and units by QPointer and capture the rest by
    // value; a reference to a local would be dangling by then.
    QPointer<UserThread> run(m_thread);
    if (parameter) {
        QPointer<Parameter> target(parameter);
        const bool isEnum = enumComponent != nullptr;
        scope.inputHandlers.insert(key, [run, target, isEnum, callback](const QJsonValue &answer) {
            if (!run || !target)
                return;
            QVariant v = answer.toVariant();
            // An enumeration answers with the chosen key, which is passed on as it came.
            // Everything else arrives as text and has to be read by the parameter's GUI data
            // first.
            if (!isEnum) {
                const ParamGuiData::Input in = target->guiData()->readInput(answer.toString());
                // Nothing is written for an answer that gives no value ("1,5" in the C locale).
                if (!in.refusal.isEmpty()) {
                    qWarning().noquote()
                            << QStringLiteral("[automation] %1: not written: %2")
                                       .arg(target->name(), in.refusal);
                    return;
                }
                v = in.value;
            }
            // The handler writes nothing to the parameter itself; the value goes to the script
            // callback.
            QJSValue(callback).call({ run->toEngineValue(v) });
        });
    } else {
        QPointer<Context> context(m_thread->context());
        QPointer<Units> unitSystem(units);
        scope.inputHandlers.insert(
            key, [run, context, unitSystem, unit, displayUnit, callback](const QJsonValue &answer) {
                if (!run || !context)
                    return;
                const QString text = answer.toVariant().toString();
                QVariant v;
                // Three cases in order: a plain number such as "2.5" is taken directly, a comma
                // sequence is refused, and anything else is evaluated as an expression in the
                // context. The refusal has to come before the evaluation.
                if (const std::optional<double> x = NumberReader::read(text)) {
                    v = *x;
                } else if (NumberReader::isCommaSequence(text)) {
                    // Evaluated, "1,5" would be 5.
                    qWarning().noquote() << QStringLiteral("[automation] Input not taken: %1")
                                                    .arg(NumberReader::refusal(text));
                    return;
                } else {
                    v = context->parse(text);
                }
                // Reverses the conversion made for display: with unit Pa and display unit mbar, an
                // input of 1.5 reaches the callback as 150.
                if (unit != displayUnit && unitSystem)
                    v = unitSystem->convert(v.toDouble(), displayUnit, unit);
                QJSValue(callback).call({ run->toEngineValue(v) });
            });
    }

    if (opened)
        cmdPopupLeave();
}

// Shows a dashboard as a popup and waits for the answer, which is returned to the script in full
// so that it can read more than the result.
QJsonValue SAutomation::popupDashboard(const QString &name, int mode)
{
    m_thread->setStateInfo(QStringLiteral("POPUP"), 0);
    const QJsonValue answer = callUserInterface(
        QJsonObject { { QStringLiteral("@type"), QStringLiteral("popupDashboard") },
                      { QStringLiteral("name"), name },
                      { QStringLiteral("popupMode"), mode } });
    qInfo() << answer;
    // Only a JSON true counts as accepted; a missing result, a number or the text "true" stops the
    // program.
    if (answer.toObject().value(QStringLiteral("result")) != QJsonValue(true))
        m_thread->stop(QStringLiteral("Dashboard Popup Rejected"));
    return answer;
}

// Waits until the user interface has answered but ignores what it says, so unlike popupDashboard
// nothing here can reject and stop the program.
void SAutomation::showDashboard(const QString &name)
{
    const double handle
        = m_thread->environmentValue(QStringLiteral("dashboardViewHandle"), 0).toDouble();
    callUserInterface(QJsonObject { { QStringLiteral("@type"), QStringLiteral("showDashboard") },
                                    { QStringLiteral("name"), name },
                                    { QStringLiteral("dashboardViewHandle"), handle } });
}

// ---------------------------------------------------------------------------------------------
// Plant actions

void SAutomation::control(const QVariant &input, Controller::State state,
                          const QJSValue &setpointValue)
{
    const SController controller = toParameter(input).controller();
    if (!controller.controller())
        return;
    // The setpoint is written before the state changes, so the controller doesn't start regulating
    // towards the previous target. Leaving out the value keeps the setpoint it has.
    if (state == Controller::Setpoint && !setpointValue.isUndefined())
        controller.setpoint().setValue(setpointValue.toNumber());
    controller.setState(state);
}

// Moves a value from one level to another in equal time slices, holding the program meanwhile. The
// sign of step is ignored, as the direction follows from the two end points. From 0 to 10 with
// step 3 over 9 writes 0, 3 and 6, waiting 3 after each, and then 10.
void SAutomation::controlRamp(const QVariant &input, double from, double to, double step,
                              double duration)
{
    if (!resolve(input))
        return;
    const SParameter parameter = toParameter(input);
    const SParameter setpoint = parameter.controller().setpoint();
    // A parameter with a controller is ramped through its setpoint; one without is written
    // directly.
    const SParameter target = setpoint.handle() ? setpoint : parameter;
    const double quotient = std::abs(to - from) / std::abs(step);
    // A step of 0 makes the quotient infinite or NaN, and a step larger than the distance makes it
    // less than 1. In these cases n is 0, the loop is skipped and the end value is written at
    // once, without waiting for the duration.
    const int n = std::isfinite(quotient) && quotient < double(INT_MAX) ? int(quotient) : 0;
    if (n > 0) {
        const double stepTime = duration / n;
        for (int i = 0; i < n; ++i) {
            // Each value is computed from the start and not added to the previous one, so rounding
            // errors don't build up over many steps.
            const double v = to >= from ? from + i * std::abs(step) : from - i * std::abs(step);
            m_thread->setStateInfo(QStringLiteral("RAMP %1/%2").arg(v).arg(to),
                                   duration - i * stepTime);
            target.setValue(v);
            // An interrupted ramp stays at the last value written; the end value must not be set
            // then.
            if (m_thread->waitForMultipleEvents({}, true, stepTime) == UserThread::WaitInterrupted)
                return;
        }
    }
    // The loop stops short of the end point, so this write is what makes the ramp arrive exactly,
    // even if the step doesn't divide the distance.
    target.setValue(to);
}

void SAutomation::bind(const QVariant &param, const QJSValue &function, double frequency_Hz)
{
    Parameter *p = resolve(param);
    if (!p)
        return;
    const double interval = 1000.0 / frequency_Hz;
    // The interval has to be a whole number of milliseconds from 1 to INT_MAX, which limits the
    // frequency to 1000 Hz. The comparisons are negated so that NaN is refused as well. 3 Hz gives
    // 333 ms, with the fraction cut off.
    if (!(frequency_Hz > 0) || !std::isfinite(frequency_Hz) || !(interval >= 1.0)
        || interval > double(INT_MAX)) {
        qWarning() << "[automation] No binding for" << p->name() << "with the update frequency"
                   << frequency_Hz << "Hz";
        return;
    }
    auto *binding = new Binding(m_thread, m_thread->engine(), p, 1);
    binding->setInterval(int(interval));
    binding->setFunction(function);
}

void SAutomation::resetFilter(const QVariant &param)
{
    Parameter *p = resolve(param);
    if (!p)
        return;
    if (auto *chain = qobject_cast<FilterChain *>(p->getComponent(Parameter::CID_FilterChain)))
        chain->resetState();
}

void SAutomation::resetBinding(const QVariant &param)
{
    Parameter *p = resolve(param);
    if (!p)
        return;
    // A binding that is a component of the parameter is switched on again. If there is none but a
    // binding currently supplies the value, that value source is cleared instead; other kinds of
    // source are left alone.
    if (auto *binding = qobject_cast<Binding *>(p->getComponent(Parameter::CID_Binding)))
        binding->setActive(true);
    else if (qobject_cast<Binding *>(p->valueSource()))
        p->vsClear();
}

void SAutomation::resetValue(const QVariant &param)
{
    Parameter *p = resolve(param);
    if (!p)
        return;
    if (p->resettable())
        p->resetValue();
    else
        qWarning().noquote() << "Cannot reset the value of" << p->name();
}

// The three parts are independent: if the value can't be reset there is a warning, but filters and
// binding have been reset by then.
void SAutomation::resetAll(const QVariant &param)
{
    resetFilter(param);
    resetBinding(param);
    resetValue(param);
}

void SAutomation::resetAccumulator(const QVariant &input)
{
    toParameter(input).controller().resetAccumulator();
}

// Finds the first calibration in the parameter's filter chain; further ones are out of reach for
// the calibration commands. Null means no parameter, no chain or no calibration, and those
// commands then do nothing.
FilterCalibration *SAutomation::calibration(const QVariant &param) const
{
    Parameter *p = resolve(param);
    auto *chain
        = p ? qobject_cast<FilterChain *>(p->getComponent(Parameter::CID_FilterChain)) : nullptr;
    if (!chain)
        return nullptr;
    ObjectListModel *filters = chain->filters();
    for (int row = 0; row < filters->rowCount(); ++row) {
        if (auto *calibration = qobject_cast<FilterCalibration *>(filters->get(row)))
            return calibration;
    }
    return nullptr;
}

void SAutomation::calibrationReset(const QVariant &param)
{
    if (FilterCalibration *c = calibration(param))
        c->reset();
}

void SAutomation::calibrationAdd(const QVariant &param, double xdata, double ydata)
{
    if (FilterCalibration *c = calibration(param))
        c->add(xdata, ydata);
}

void SAutomation::calibrationFit(const QVariant &param)
{
    if (FilterCalibration *c = calibration(param))
        c->fit();
}

// ---------------------------------------------------------------------------------------------
// Logging and reports

void SAutomation::cmdLogParameter(const QVariant &param)
{
    // Collects handles until cmdLogStart uses them. Arguments that are no parameter are left out
    // silently, and naming a parameter twice adds it twice.
    if (const ParamHandle handle = toParameter(param).handle())
        m_logParameters.append(handle);
}

// Starts a log with the parameters collected so far. The name is checked with its time stamp
// already attached, since that is the name the file will get.
void SAutomation::cmdLogStart(const QString &filename, bool appendTimeStamp, bool includeDefaults,
                              double interval)
{
    HistoryManager *history = m_thread->processManager()->historyManager();
    QString name = filename;
    if (appendTimeStamp)
        name += HistoryManager::logFileTimeStamp(TimeBase::now());
    // Refused before anything changes: the running log goes on.
    const QString refusal = HistoryManager::fileNameRefusal(name, QStringLiteral("log"));
    if (!refusal.isEmpty()) {
        // throwError only marks the error in the engine and doesn't leave this function, hence the
        // return. The collected parameters are kept, so a script that catches the error can try
        // again with another name.
        m_thread->engine()->jsEngine()->throwError(refusal);
        return;
    }
    // Zero, negative, infinite and NaN intervals all fall back to the default of the history
    // manager.
    if (!std::isfinite(interval) || interval <= 0)
        interval = history->defaultLogInterval();
    history->setLogging(false);
    history->startLogging(includeDefaults, m_logParameters, name, interval);
    // Emptied so that the next log doesn't inherit the parameters of this one.
    m_logParameters.clear();
}

void SAutomation::cmdLogStop()
{
    m_thread->processManager()->historyManager()->setLogging(false);
}

void SAutomation::reportClear()
{
    m_thread->processManager()->historyManager()->report()->clear();
}

void SAutomation::reportTitle(const QString &title)
{
    m_thread->processManager()->historyManager()->report()->content().title = title;
}

// Adds one row to the report. A parameter is entered with its display text and unit as they are
// now, so later changes don't alter the row; any other value is entered as plain text without a
// unit.
void SAutomation::reportData(const QString &name, const QJSValue &value, const QString &description,
                             const QString &table)
{
    QJSEngine *js = m_thread->engine()->jsEngine();
    SParameter param = js->fromScriptValue<SParameter>(value);
    // If the direct conversion gives no handle, the value is tried once more as a variant, which
    // may hold a parameter in a form the engine didn't unwrap.
    if (!param.handle()) {
        const QVariant variant = value.toVariant();
        if (variant.canConvert<SParameter>())
            param = variant.value<SParameter>();
    }
    ReportDataItem item;
    item.name = name;
    item.description = description;
    item.table = table;
    if (param.handle()) {
        item.value = param.display();
        item.unit = param.displayUnit();
    } else {
        item.value = value.toString();
    }
    m_thread->processManager()->historyManager()->report()->content().addData(item);
}

std::shared_ptr<ReportObject>
SAutomation::namedReportObject(const QString &type, const QString &name, const QVariantMap &options)
{
    // Classes known to QML are registered as pointers only.
    const QByteArray typeName = type.toLatin1();
    const QMetaObject *metaObject = QMetaType::fromName(typeName).metaObject();
    // For the type "Foo" the second attempt looks for "Foo*". A name that already ends in '*' is
    // not tried again.
    if (!metaObject && !typeName.isEmpty() && !typeName.endsWith('*'))
        metaObject = QMetaType::fromName(typeName + '*').metaObject();
    if (!metaObject) {
        qWarning() << "[automation] Meta Object for" << type << "not found.";
        return {};
    }
    QObject *object = m_names->lookup(metaObject, name);
    auto *reportable = object ? qobject_cast<Reportable *>(object) : nullptr;
    // Covers both an unknown name and an object without the Reportable interface. The empty
    // pointer returned is what reportNamedObject tests before it adds anything.
    if (!reportable) {
        qWarning() << "[automation] Object" << name << "not found, or is not reportable";
        return {};
    }
    return reportable->createReportObject(options, *m_thread->engine()->jsEngine());
}

void SAutomation::reportNamedObject(const QString &type, const QString &name,
                                    const QVariantMap &options)
{
    if (std::shared_ptr<ReportObject> object = namedReportObject(type, name, options))
        m_thread->processManager()->historyManager()->report()->content().addObject(object);
}

// Builds the object without adding it to the report, unlike reportNamedObject; the script receives
// it and decides where it goes.
SReportObject SAutomation::createReportObject(const QString &type, const QString &name,
                                              const QVariantMap &options)
{
    return SReportObject(namedReportObject(type, name, options));
}

SReportObject SAutomation::report(const QJSValue &thing, const QVariantMap &options)
{
    // Retaining JS objects keeps a plain script object from being converted into a map on the way.
    // If the variant yields no QObject, the value itself is asked for one below.
    const QVariant variant = thing.toVariant(QJSValue::RetainJSObjects);
    QObject *object = variant.canConvert<QObject *>() ? variant.value<QObject *>() : nullptr;
    if (!object)
        object = thing.toQObject();
    if (auto *reportable = object ? qobject_cast<Reportable *>(object) : nullptr)
        return SReportObject(
            reportable->createReportObject(options, *m_thread->engine()->jsEngine()));
    return {};
}

// Applies the options to the report and saves it under the given name. All checks come first, so a
// refused name leaves file name, content and settings untouched.
QString SAutomation::reportSave(const QString &filename, const QJSValue &options)
{
    HistoryManager *history = m_thread->processManager()->historyManager();
    Report *report = history->report();
    QJSEngine *js = m_thread->engine()->jsEngine();
    QString name = filename;
    // The ending is removed before the path is built: "run.pdf" and "run" lead to the same report.
    // The comparison is case-sensitive, so "run.PDF" keeps its ending.
    if (name.endsWith(QLatin1String(".pdf")))
        name.chop(4);
    QString refusal = HistoryManager::fileNameRefusal(filename, QStringLiteral("report"));
    // A filename of just ".pdf" is not empty when first checked but is empty once the ending is
    // gone, so the empty name is put to the check as well.
    if (refusal.isEmpty() && name.isEmpty())
        refusal = HistoryManager::fileNameRefusal(name, QStringLiteral("report"));
    if (!refusal.isEmpty()) {
        js->throwError(refusal);
        return QString();
    }
    report->setFileName(history->makeReportPath(name, QString()));
    // Only options that are present are applied. The report object is shared through the history
    // manager, so a setting left out keeps the value it had, including one from an earlier save.
    if (options.isObject()) {
        const auto content = [&](const QString &key) {
            return reportValueFromVariant(options.property(key).toVariant(), *js);
        };
        if (options.hasProperty(QStringLiteral("footer")))
            report->content().setFooter(content(QStringLiteral("footer")));
        if (options.hasProperty(QStringLiteral("header")))
            report->content().setHeader(content(QStringLiteral("header")));
        if (options.hasProperty(QStringLiteral("clearOnSave")))
            report->clearOnSave = options.property(QStringLiteral("clearOnSave")).toBool();
        if (options.hasProperty(QStringLiteral("formatPdf")))
            report->formatPdf = options.property(QStringLiteral("formatPdf")).toBool();
        if (options.hasProperty(QStringLiteral("formatJson")))
            report->formatJson = options.property(QStringLiteral("formatJson")).toBool();
    }
    return report->save(js);
}

// ---------------------------------------------------------------------------------------------
// HTTP

QByteArray SAutomation::http(const QString &name,
                             const std::function<QByteArray(HttpClient *, HttpOutcome *)> &send)
{
    HttpOutcome outcome;
    QByteArray body;
    // The client is looked up on each request, and send runs before this function returns. That is
    // why the callers' lambdas may capture their arguments by reference.
    if (HttpClient *client = findHttpClient(name)) {
        body = send(client, &outcome);
    } else {
        // No message, as before; the response script still learns why nothing came.
        outcome.error = QStringLiteral("Request failed: no HTTP client \"%1\"").arg(name);
    }
    // Both fields are overwritten on each request, also when no client was found, so they describe
    // the latest request and not an earlier failure. A script has to read them before it sends the
    // next one.
    m_httpStatus = outcome.status;
    m_httpError = outcome.error;
    return body;
}

// Takes the header as a separate name and value; the overload below takes it as one piece. Both
// pass the thread to the client and share the bookkeeping in http().
QByteArray SAutomation::httpPost(const QString &name, const QString &url,
                                 const QByteArray &headerName, const QByteArray &headerValue,
                                 const QByteArray &body)
{
    return http(name, [&](HttpClient *client, HttpOutcome *outcome) {
        return client->post(m_thread, url, headerName, headerValue, body, outcome);
    });
}

QByteArray SAutomation::httpPost(const QString &name, const QString &url,
                                 const QByteArray &fullHeader, const QByteArray &body)
{
    return http(name, [&](HttpClient *client, HttpOutcome *outcome) {
        return client->post(m_thread, url, fullHeader, body, outcome);
    });
}

QByteArray SAutomation::httpGet(const QString &name, const QString &url,
                                const QByteArray &headerName, const QByteArray &headerValue,
                                const QByteArray &body)
{
    return http(name, [&](HttpClient *client, HttpOutcome *outcome) {
        return client->get(m_thread, url, headerName, headerValue, body, outcome);
    });
}

QByteArray SAutomation::httpGet(const QString &name, const QString &url,
                                const QByteArray &fullHeader, const QByteArray &body)
{
    return http(name, [&](HttpClient *client, HttpOutcome *outcome) {
        return client->get(m_thread, url, fullHeader, body, outcome);
    });
}

} // namespace zel

/*
 * Compiles expression text into a script function and runs it while recording what it reads.
 * During evaluate() this object is the engine's tracker, and trackParameter() and trackSignal()
 * add or refresh a record for each reported read. Each record holds one connection to
 * dependencyValueChanged() and the number of the evaluation that last read it. After the call,
 * records with an older number are disconnected and dropped, so the dependencies follow the branch
 * the expression took.
 */
#include "zel/core/script/bindingengine.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/scriptengine.h"
#include "zel/serialize/secretproperties.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>

namespace zel {

namespace {

// Looked up before main, so that a class without the slot stops the program at start-up.
const QMetaMethod &s_dependencySlotAtStartup = BindingEngine::dependencySlot();

} // namespace

const QMetaMethod &BindingEngine::dependencySlot()
{
    static const QMetaMethod slot = [] {
        const int index =
                BindingEngine::staticMetaObject.indexOfSlot("dependencyValueChanged()");
        Q_ASSERT(index != -1);
        // The slot is virtual, so a connection made through this base-class method still reaches
        // the subclass's override.
        return BindingEngine::staticMetaObject.method(index);
    }();
    return slot;
}

BindingEngine::BindingEngine(QObject *parent, ScriptEngine *engine)
    : QObject(parent)
    , m_engine(engine)
{
    Q_ASSERT(engine);
    if (Context *context = engine->context())
        connect(context, &Context::paramMapChanged, this, &BindingEngine::bindingChanged);
}

BindingEngine::~BindingEngine()
{
    // A binding destroyed while it evaluates (its expression deleted it) must not stay the
    // engine's tracker.
    if (m_engine && m_engine->tracker() == this)
        m_engine->setTracker(nullptr);
}

void BindingEngine::compile(const QString &text, const QStringList &parameterNames)
{
    if (!m_engine)
        return;
    const QString t = text.trimmed();
    // Names {"value"} and text " value * 2 " give "((value) => ValueOf(value * 2))". Both places
    // are filled by one arg() call, so a "%1" typed in the text stays as it is.
    const QString code = QStringLiteral("((%1) => ValueOf(%2))")
                                 .arg(parameterNames.join(QLatin1Char(',')), t);
    m_code = code;
    bool compiled = false;
    bool interrupted = false;
    int limit = 0;
    {
        // Compiling runs the text too: "0), (function(){while(true){}})(), (0" would loop here.
        ScriptEngine::TimeLimit timeLimit(m_engine);
        compiled = m_engine->evaluate(code, &m_function, QString());
        interrupted = !compiled && timeLimit.interrupted();
        limit = timeLimit.milliseconds();
    }
    if (interrupted) {
        setInterruptedError(limit);
    } else if (!compiled) {
        // After a failed compile m_function holds the error object, which supplies the message and
        // the column.
        setError(QStringLiteral("%1 at %2 in %3")
                         .arg(m_function.toString(),
                              m_function.property(QStringLiteral("straceColumn")).toString(),
                              code));
    }
    // The text is tested as well because an empty one compiles to "(() => ValueOf())", which is
    // callable but not a valid expression.
    m_valid = !t.isEmpty() && m_function.isCallable();
    bindingChanged();
}

void BindingEngine::markRead(Record &record)
{
    // Counts a record once per evaluation, however often it is read. A new record has number 0 and
    // evaluations start at 2, so its first read always counts.
    if (record.evaluation == m_evaluation)
        return;
    record.evaluation = m_evaluation;
    ++m_recordsRead;
}

template<typename Map>
void BindingEngine::dropStale(Map &records)
{
    for (auto it = records.begin(); it != records.end();) {
        if (it->evaluation != m_evaluation) {
            // Erasing the record only drops the connection handle; without this call the signal
            // would go on arriving.
            QObject::disconnect(it->connection);
            it = records.erase(it);
        } else {
            ++it;
        }
    }
}

QJSValue BindingEngine::evaluate(const QJSValueList &arguments, bool *ok)
{
    if (ok)
        *ok = false;
    if (!m_function.isCallable() || !m_engine)
        return QJSValue();
    // An evaluation that starts inside another one (a write that triggers a change-mode
    // binding) hands the tracker back when it ends, so the outer one goes on recording.
    BindingEngine *previous = m_engine->setTracker(this);
    ++m_evaluation;
    m_recordsRead = 0;

    // The call may delete this binding. The local engine pointer lets the tracker be restored
    // without touching members, and `alive` must be tested before any member is used again.
    ScriptEngine *const engine = m_engine;
    const QPointer<BindingEngine> alive(this);
    QJSValue result;
    bool interrupted = false;
    int limit = 0;
    {
        ScriptEngine::TimeLimit timeLimit(engine);
        result = m_function.call(arguments);
        interrupted = result.isError() && timeLimit.interrupted();
        limit = timeLimit.milliseconds();
    }
    engine->setTracker(previous);
    if (!alive)
        return QJSValue();

    if (interrupted) {
        setInterruptedError(limit);
        result = QJSValue();
    } else if (result.isError()) {
        // The multi-argument arg() fills places in the order of their numbers, so %3 takes the
        // second value.
        setError(QStringLiteral("%1 in %3").arg(result.toString(), m_code));
        result = QJSValue();
    } else {
        setError(QString());
        if (ok)
            *ok = true;
    }
    // Walking a QHash visits every bucket, empty or not: only worth it when something went.
    if (m_recordsRead != m_signalRecords.size() + m_parameterRecords.size()) {
        // If the last call read A and B and this one reads A and C, there are three records but
        // only two were read, so B is dropped. A failed call is swept too and keeps just what it
        // read before failing.
        dropStale(m_signalRecords);
        dropStale(m_parameterRecords);
    }
    return result;
}

void BindingEngine::setFunction(const QJSValue &func)
{
    m_code = func.toString();
    m_valid = true;
    m_function = func;
    bindingChanged();
}

void BindingEngine::setError(const QString &error)
{
    // An expression that fails the same way on every update is therefore logged once, until the
    // error changes or is cleared.
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
    if (!error.isEmpty())
        qWarning().noquote() << "Binding:" << withoutSecretTexts(error);
}

QString BindingEngine::ownerName() const
{
    return objectName().isEmpty() ? QStringLiteral("Expression") : objectName();
}

void BindingEngine::setInterruptedError(int milliseconds)
{
    setError(QStringLiteral("%1 interrupted after %2 ms in %3")
                 .arg(ownerName(), QString::number(milliseconds), m_code));
}

void BindingEngine::trackParameter(ParamHandle handle, Parameter *parameter)
{
    Record &record = m_parameterRecords[handle];
    // A handle without a parameter still gets a record, only unconnected. It counts as read, and a
    // later read that brings a parameter makes the connection.
    if (!record.connection && parameter) {
        record.connection = connect(parameter, &Parameter::valueChanged, this,
                                    &BindingEngine::dependencyValueChanged);
    }
    markRead(record);
}

void BindingEngine::trackSignal(QObject *object, const QMetaMethod &signal)
{
    Record &record = m_signalRecords[SignalKey {object, signal.methodIndex()}];
    if (!record.connection)
        record.connection = connect(object, signal, this, dependencySlot());
    markRead(record);
}

QList<ParamHandle> BindingEngine::parameterDependencies() const
{
    QList<ParamHandle> handles;
    for (auto it = m_parameterRecords.cbegin(); it != m_parameterRecords.cend(); ++it)
        handles.append(ParamHandle(it.key()));
    // QHash has no fixed order; sorting gives the same list for the same set of handles.
    std::sort(handles.begin(), handles.end());
    return handles;
}

int BindingEngine::connectedDependencyCount() const
{
    int count = 0;
    for (const Record &record : m_signalRecords)
        count += record.connection ? 1 : 0;
    for (const Record &record : m_parameterRecords)
        count += record.connection ? 1 : 0;
    return count;
}

} // namespace zel

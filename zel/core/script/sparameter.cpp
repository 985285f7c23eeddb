/*
 * Resolves a parameter handle anew on each access and passes the read or write on to the live
 * Parameter or its ParamGuiData. The path runs from the SCore to its Context to the parameter;
 * where a step is missing, reads return empty values and writes are dropped. Reads of values and
 * display texts first report the handle to the engine, which ties a binding to the parameter. The
 * free functions turn script values into plain variants, and process-wide converters let numbers
 * and SParameter values pass where another script type is expected.
 */
#include "zel/core/script/sparameter.h"

#include "zel/core/control/controllerlist.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/script/scontroller.h"
#include "zel/core/script/score.h"
#include "zel/core/script/scriptengine.h"
#include "zel/serialize/timebase.h"

#include <QJSValue>
#include <mutex>

namespace zel {

namespace {

// Accepts null so that callers can pass parameter() straight in; a null result covers both a dead
// handle and a parameter without GUI data.
ParamGuiData *guiDataOf(Parameter *parameter)
{
    return parameter ? parameter->guiData() : nullptr;
}

} // namespace

Parameter *ParamHandle::parameter(const SParameter &param)
{
    return param.parameter();
}

Parameter *ParamHandle::parameterPointer(const SParameter &param)
{
    return param.parameter();
}

bool ParamHandle::isValid(const SParameter &param)
{
    return param.isValid();
}

void ParamHandle::trackDependency(const SParameter &param)
{
    param.trackDependency();
}

SParameter::SParameter(ParamHandle handle, SCore *core)
    : m_handle(handle)
    , m_core(core)
{
}

// Handle and SCore must both match, so the same handle under two SCores compares unequal. Nothing
// is resolved here: two values of a deleted parameter still compare equal.
bool operator==(const SParameter &a, const SParameter &b)
{
    return a.m_handle == b.m_handle && a.m_core.data() == b.m_core.data();
}

SCore *SParameter::core() const
{
    return m_core.data();
}

Parameter *SParameter::parameter() const
{
    SCore *core = m_core.data();
    Context *context = core ? core->context() : nullptr;
    return context ? context->parameterByHandle(m_handle) : nullptr;
}

void SParameter::trackDependency() const
{
    if (SCore *core = m_core.data())
        core->engine()->trackDependency(m_handle);
}

QVariant SParameter::value() const
{
    Parameter *p = parameter();
    if (!p)
        return {};
    // Reported only once the handle has resolved, so a read that finds no parameter leaves no
    // dependency behind.
    trackDependency();
    return p->value();
}

// A write that the device is not connected for ends the script with an error on its line,
// so that a program does not go on as if the plant held the value.
void SParameter::refused(Parameter *p) const
{
    const QString error = p->writeError();
    SCore *core = m_core.data();
    // Without an error text, or once the SCore or its engine is gone, nothing is thrown and the
    // script goes on.
    if (error.isEmpty() || !core || !core->engine())
        return;
    core->engine()->jsEngine()->throwError(QStringLiteral("%1: %2").arg(p->name(), error));
}

void SParameter::setValue(const QVariant &value) const
{
    if (Parameter *p = parameter()) {
        // The conversion runs first, so assigning another SParameter copies its current value and
        // also records a tracked read of that source.
        if (!p->assignValue(scriptValueToVariant(value), Parameter::WfDefault, now()))
            refused(p);
    }
}

QVariant SParameter::raw() const
{
    Parameter *p = parameter();
    if (!p)
        return {};
    trackDependency();
    return p->raw();
}

void SParameter::setRaw(const QVariant &raw) const
{
    if (Parameter *p = parameter()) {
        p->assignRaw(scriptValueToVariant(raw), Parameter::WfDefault, now());
        // The outcome is read from the parameter's refusal text after the assignment, whereas
        // setValue() goes by the returned flag.
        if (!p->deviceWriteRefusal().isEmpty())
            refused(p);
    }
}

QString SParameter::display() const
{
    Parameter *p = parameter();
    if (!p)
        return {};
    trackDependency();
    ParamGuiData *gui = guiDataOf(p);
    return gui ? gui->formatCurrentValue() : QString();
}

void SParameter::setDisplay(const QString &text) const
{
    if (ParamGuiData *gui = guiDataOf(parameter()))
        gui->setDisplay(text);
}

QVariant SParameter::displayValue() const
{
    Parameter *p = parameter();
    if (!p)
        return {};
    trackDependency();
    ParamGuiData *gui = guiDataOf(p);
    return gui ? gui->displayValue() : QVariant();
}

SController SParameter::controller() const
{
    Parameter *p = parameter();
    if (!p)
        return {};
    // The cast also yields null for a null component, so a parameter without a controller list
    // ends in the same empty result as a list without a controller.
    auto *list = qobject_cast<ControllerList *>(p->getComponent(Parameter::CID_ControllerList));
    Controller *controller = list ? list->controller() : nullptr;
    if (!controller)
        return {};
    return SController(controller, m_core.data());
}

QString SParameter::name() const
{
    Parameter *p = parameter();
    return p ? p->name() : QString();
}

// Like name(), displayUnit() and description(), this reports no dependency, so reading it does not
// by itself tie a binding to the parameter.
QString SParameter::unit() const
{
    ParamGuiData *gui = guiDataOf(parameter());
    return gui ? gui->unit() : QString();
}

QString SParameter::displayUnit() const
{
    ParamGuiData *gui = guiDataOf(parameter());
    return gui ? gui->displayUnit() : QString();
}

QString SParameter::description() const
{
    ParamGuiData *gui = guiDataOf(parameter());
    return gui ? gui->description() : QString();
}

QString SParameter::displayWithUnit() const
{
    Parameter *p = parameter();
    if (!p)
        return {};
    trackDependency();
    ParamGuiData *gui = guiDataOf(p);
    return gui ? gui->displayWithUnit() : QString();
}

QString SParameter::toString() const
{
    Parameter *p = parameter();
    if (!p)
        return QStringLiteral("Invalid");
    trackDependency();
    // Both arguments are filled in at once, so a "%2" inside the name is not replaced. A parameter
    // named T1 with the value 20.5 gives "T1(20.5)".
    return QStringLiteral("%1(%2)").arg(p->name(), p->value().toString());
}

void registerScriptValueConversions()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<ParamHandle>();
        qRegisterMetaType<SParameter>();
        qRegisterMetaType<SProxy>();
        qRegisterMetaType<SController>();
        qRegisterMetaType<SNameRegistry>();
        // Script numbers may arrive as double or int, so each type needs its own converter. The
        // cast drops a fraction: 7.9 becomes handle 7.
        QMetaType::registerConverter<double, ParamHandle>(
                [](double v) { return ParamHandle(quint32(v)); });
        QMetaType::registerConverter<int, ParamHandle>(
                [](int v) { return ParamHandle(quint32(v)); });
        QMetaType::registerConverter<uint, ParamHandle>([](uint v) { return ParamHandle(v); });
        QMetaType::registerConverter<ParamHandle, double>([](ParamHandle h) { return double(h); });
        QMetaType::registerConverter<ParamHandle, uint>([](ParamHandle h) { return uint(h); });
        // The handle is resolved at the moment of conversion. The SProxy then holds a bare
        // pointer, null for a deleted parameter, that does not follow the parameter's later life.
        QMetaType::registerConverter<SParameter, SProxy>(
                [](const SParameter &p) { return SProxy(p.parameter()); });
    });
}

QVariant scriptValueToVariant(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<SParameter>())
        return value.value<SParameter>().value();
    // ConvertJSObjects turns a script object into a map and an array into a list, so the result no
    // longer depends on the JavaScript engine.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant(QJSValue::ConvertJSObjects);
    return value;
}

// Leaves out the SParameter branch of scriptValueToVariant(), so a reference keeps its handle and
// no read is tracked.
QVariant scriptValueToVariantOrRef(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant(QJSValue::ConvertJSObjects);
    return value;
}

QJSValue Parameter::toScriptValue(ScriptEngine *engine)
{
    // Once per process; lets an SParameter go where scripts hand over any object (SProxy).
    registerScriptValueConversions();
    return engine->jsEngine()->toScriptValue(SParameter(ParamHandle(m_handle), engine->core()));
}

QMetaType Parameter::scriptType() const
{
    return QMetaType::fromType<SParameter>();
}

} // namespace zel

#include "zel/drivers/soft/modularcontroller.h"

#include "zel/core/io/iocollector.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/scriptengine.h"
#include "zel/net/plantaccess.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/timebase.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>

#include <limits>

namespace zel {

namespace {

const JsonTypeRegistration<ModularController> s_type(QStringLiteral("zel::ModularController"));
const JsonTypeRegistration<ModularController> s_alias(QStringLiteral("zel::FeedForwardController"),
                                                      &ModularController::staticMetaObject, true);
const JsonTypeRegistration<ControlStagePID> s_pidType(QStringLiteral("zel::ControlStagePID"));
const JsonTypeRegistration<ControlStageFeedForward>
    s_feedForwardType(QStringLiteral("zel::ControlStageFeedForward"));

double valueOf(const Parameter *p)
{
    return p ? p->value().toDouble() : 0.0;
}

// Whether a "@type" names one of the stage classes.
bool isStageType(const QString &typeName)
{
    const JsonTypeMapper *mapper = JsonTypeMapper::instance();
    if (!mapper || !mapper->hasType(typeName))
        return false;
    const QMetaObject *meta = mapper->typeMetaObject(typeName);
    return meta->inherits(&ControlStagePID::staticMetaObject)
        || meta->inherits(&ControlStageFeedForward::staticMetaObject);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Stages

ControlStagePID::ControlStagePID(QObject *parent, Context *context)
    : PIDController(parent, context)
{
}

double ControlStagePID::compute(const ControlStageInput &input)
{
    setMeasurement(input.input);
    setSetpoint(input.setpoint);
    step(input.dt);
    return control();
}

ControlStageFeedForward::ControlStageFeedForward(QObject *parent)
    : QObject(parent)
{
}

ModularController *ControlStageFeedForward::modularController() const
{
    QObject *list = parent();
    return list ? qobject_cast<ModularController *>(list->parent()) : nullptr;
}

void ControlStageFeedForward::setExpression(const QString &expression)
{
    if (m_expression == expression)
        return;
    m_expression = expression;
    m_compiledFor = nullptr;
    m_compiled = QJSValue();
    emit expressionChanged();
    compile();
}

void ControlStageFeedForward::compile()
{
    const ModularController *controller = modularController();
    if (!controller || controller == m_compiledFor)
        return;
    m_compiledFor = controller;
    m_compiled = QJSValue();
    // No text: no term, and nothing for the engine to complain about.
    if (m_expression.trimmed().isEmpty())
        return;
    ScriptEngine *engine = controller->context()->scriptEngine();
    ScriptEngine::TimeLimit limit(engine);
    QJSValue function;
    // The engine reports a text that does not compile; the stage then contributes 0.
    if (engine->evaluate(QStringLiteral("() => (%1)").arg(m_expression), &function, QString()))
        m_compiled = function;
}

double ControlStageFeedForward::compute(const ControlStageInput &)
{
    // A stage moved into another controller since its last compile follows it.
    if (modularController() != m_compiledFor)
        compile();
    if (!m_compiled.isCallable())
        return 0.0;
    const ModularController *controller = modularController();
    ScriptEngine::TimeLimit limit(controller->context()->scriptEngine());
    const QJSValue result = m_compiled.call();
    if (result.isError() && limit.interrupted()) {
        qWarning().noquote().nospace()
            << "Warning: Feed-forward expression interrupted after " << limit.milliseconds()
            << " ms: " << controller->objectName();
        return std::numeric_limits<double>::quiet_NaN();
    }
    return result.toNumber();
}

QJsonValue ControlStageFeedForward::toJson(JsonContext *)
{
    return QJsonObject { { QStringLiteral("expression"), m_expression } };
}

void ControlStageFeedForward::fromJson(const QJsonValue &json, JsonContext *)
{
    setExpression(json.toObject().value(QStringLiteral("expression")).toString(m_expression));
}

// ---------------------------------------------------------------------------------------------
// Controller

ModularController::ModularController(QObject *parent, Context *context)
    : Controller(parent, StoreAll, context)
    , m_stages(this)
{
    m_stages.setObjectOwnership(true);
    // A feed-forward stage compiles in the engine of the controller it is placed in.
    connect(&m_stages, &ObjectListModel::objectAdded, this, [](QObject *o) {
        if (auto *stage = qobject_cast<ControlStageFeedForward *>(o))
            stage->compile();
    });
    m_timer.setTimerType(Qt::CoarseTimer);
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &ModularController::tick);
    m_timer.start(m_interval);
}

ModularController::~ModularController()
{
    m_timer.stop();
}

void ModularController::setInterval(int interval)
{
    if (m_interval == interval)
        return;
    m_interval = interval;
    if (interval > 0)
        m_timer.start(interval);
    else
        m_timer.stop();
    emit intervalChanged();
}

void ModularController::tick()
{
    if (!PlantAccess::allowed())
        return;
    switch (state()) {
    case Setpoint:
        if (Parameter *in = input()) {
            // A failed read still runs the stages, on the input's last value.
            in->read(IoContinuation::create(this, [this](const IoResult &) { evaluateStages(); }),
                     Zel::IoFlags());
        } else {
            evaluateStages();
        }
        break;
    case Safe:
        if (Parameter *out = output())
            out->assignValue(0, Parameter::WfUpdateValue, now());
        break;
    case Idle:
        break;
    }
}

void ModularController::evaluateStages()
{
    ControlStageInput in;
    in.input = valueOf(input());
    in.output = valueOf(output());
    in.setpoint = valueOf(setpoint());
    in.dt = m_interval * 0.001;
    double sum = 0.0;
    // The list is copied: a script may change the stage list while it runs.
    const QList<QObject *> stages = m_stages.objects();
    for (QObject *object : stages) {
        if (auto *stage = qobject_cast<ControlStage *>(object))
            sum += stage->compute(in);
    }
    if (Parameter *out = output())
        out->assignValue(sum, Parameter::WfUpdateValue, now());
}

QJsonValue ModularController::toJson(JsonContext *context)
{
    QJsonObject json = Controller::toJson(context).toObject();
    json.insert(QStringLiteral("interval"), m_interval);
    json.insert(QStringLiteral("stages"), m_stages.toJson(context));
    return json;
}

void ModularController::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    Controller::fromJson(json, context);
    setInterval(object.value(QStringLiteral("interval")).toInt(m_interval));

    // Only control stages may enter the list: anything else is refused before it is made.
    const QJsonValue stagesValue = object.value(QStringLiteral("stages"));
    if (stagesValue.isArray()) {
        QJsonArray stages;
        const QJsonArray array = stagesValue.toArray();
        for (const QJsonValue &element : array) {
            const QString type = element.toObject().value(QStringLiteral("@type")).toString();
            if (isStageType(type))
                stages.append(element);
            else
                qWarning() << "zel::ModularController::fromJson"
                           << "Refused stage of type" << type;
        }
        m_stages.fromJson(stages, context);
    }

    if (object.value(QStringLiteral("@type")).toString()
        == QLatin1String("zel::FeedForwardController")) {
        auto *stage = new ControlStageFeedForward(&m_stages);
        m_stages.append(stage);
        stage->setExpression(object.value(QStringLiteral("expression")).toString());
    }
}

} // namespace zel

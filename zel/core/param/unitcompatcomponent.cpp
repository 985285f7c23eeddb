#include "zel/core/param/unitcompatcomponent.h"

#include "zel/core/param/parameter.h"
#include "zel/core/param/paramguidata.h"
#include "zel/serialize/jsontypemapper.h"

#include <QDebug>

namespace zel {

namespace {

const JsonTypeRegistration<UnitCompatComponent> s_type(QStringLiteral("zel::UnitCompatComponent"));

struct UnitCompatFactory final : Parameter::ComponentFactory
{
    QObject *create(Parameter *parameter, Parameter::ComponentId type) override
    {
        Q_UNUSED(type)
        return new UnitCompatComponent(parameter);
    }
};

UnitCompatFactory s_unitCompatFactory;
const bool s_unitCompatFactoryRegistered =
        Parameter::registerComponentFactory(Parameter::CID_Unit, &s_unitCompatFactory);

} // namespace

UnitCompatComponent::UnitCompatComponent(QObject *parent)
    : QObject(parent)
    , m_parameter(qobject_cast<Parameter *>(parent))
{
}

UnitCompatComponent::~UnitCompatComponent() = default;

QJsonValue UnitCompatComponent::toJson(JsonContext *context)
{
    Q_UNUSED(context)
    return QJsonValue(QJsonValue::Null);
}

void UnitCompatComponent::fromJson(const QJsonValue &json, JsonContext *context)
{
    Q_UNUSED(context)
    const QString text = json.toString();
    if (text.isEmpty() || !m_parameter)
        return;
    qDebug() << "zel::UnitCompatComponent::fromJson" << "Upgrading unit for" << m_parameter->name()
             << "to" << text;
    if (ParamGuiData *gui = m_parameter->guiData())
        gui->setUnit(text);
}

} // namespace zel

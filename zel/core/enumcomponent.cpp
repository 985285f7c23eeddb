/*
 * Registers a factory under CID_Enum during static initialisation; the factory makes an
 * EnumComponent as a child of the parameter it is given.
 */
#include "zel/core/enumcomponent.h"

#include "zel/core/parameter.h"

namespace zel {

namespace {

struct EnumComponentFactory final : Parameter::ComponentFactory
{
    QObject *create(Parameter *parameter, Parameter::ComponentId type) override
    {
        Q_UNUSED(type)
        return new EnumComponent(parameter);
    }
};

// Has static storage because registration receives its address, which must stay valid after the
// call returns.
EnumComponentFactory s_enumComponentFactory;
const bool s_enumComponentRegistered =
        Parameter::registerComponentFactory(Parameter::CID_Enum, &s_enumComponentFactory);

} // namespace

EnumComponent::EnumComponent(QObject *parent)
    : QObject(parent)
{
}

EnumComponent::~EnumComponent() = default;

QString EnumComponent::keyToValue(const QVariant &key) const
{
    return key.toString();
}

QVariant EnumComponent::keyFromValue(const QString &value) const
{
    Q_UNUSED(value)
    return {};
}

} // namespace zel

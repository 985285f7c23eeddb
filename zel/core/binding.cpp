/*
 * Offers Binding as a parameter component: a factory registered during static initialisation
 * creates it as a child of the parameter, and the constructor adds it to that parameter's value
 * sources.
 */
#include "zel/core/binding.h"

#include "zel/core/parameter.h"

namespace zel {

namespace {

struct BindingFactory final : Parameter::ComponentFactory
{
    QObject *create(Parameter *parameter, Parameter::ComponentId type) override
    {
        Q_UNUSED(type)
        return new Binding(parameter);
    }
};

BindingFactory s_bindingFactory;
const bool s_bindingRegistered =
        Parameter::registerComponentFactory(Parameter::CID_Binding, &s_bindingFactory);

} // namespace

Binding::Binding(QObject *parent)
    : QObject(parent)
{
    // With no parent, or one that is not a Parameter, the binding registers nowhere.
    if (Parameter *p = parameter())
        p->addValueSource(this);
}

Binding::~Binding() = default;

Parameter *Binding::parameter() const
{
    return qobject_cast<Parameter *>(parent());
}

void Binding::activate()
{
}

void Binding::deactivate()
{
}

} // namespace zel

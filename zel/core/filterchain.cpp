/*
 * Registers a factory under CID_FilterChain during static initialisation; the chains it makes pass
 * values through unchanged in both directions.
 */
#include "zel/core/filterchain.h"

#include "zel/core/parameter.h"

namespace zel {

namespace {

struct FilterChainFactory final : Parameter::ComponentFactory
{
    QObject *create(Parameter *parameter, Parameter::ComponentId type) override
    {
        Q_UNUSED(type)
        return new FilterChain(parameter);
    }
};

FilterChainFactory s_filterChainFactory;
// The variable gives the registration call a place to run at namespace scope, with no explicit
// setup call.
const bool s_filterChainRegistered =
        Parameter::registerComponentFactory(Parameter::CID_FilterChain, &s_filterChainFactory);

} // namespace

FilterChain::FilterChain(QObject *parent)
    : QObject(parent)
{
}

FilterChain::~FilterChain() = default;

QVariant FilterChain::filterRawToValue(const QVariant &input)
{
    return input;
}

QVariant FilterChain::filterValueToRaw(const QVariant &output)
{
    return output;
}

} // namespace zel

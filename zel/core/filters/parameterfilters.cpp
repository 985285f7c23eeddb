// The parts of Parameter that run its filter chain, defined with the filters, which sit above
// parameters.
#include "zel/core/param/parameter.h"

#include "zel/core/filters/filterchain.h"

namespace zel {

void Parameter::updateValueFromRaw(double currentTime)
{
    if (auto *chain = qobject_cast<FilterChain *>(m_components[CID_FilterChain]))
        setValueInternal(chain->filterRawToValue(m_raw), currentTime);
    else
        setValueInternal(m_raw, currentTime);
}

bool Parameter::setRawFromValue(const QVariant &value, bool *refused)
{
    if (auto *chain = qobject_cast<FilterChain *>(m_components[CID_FilterChain])) {
        const QVariant raw = chain->filterValueToRaw(value);
        if (!raw.isValid()) {
            if (refused)
                *refused = true;
            return false;
        }
        return setRaw(raw);
    }
    return setRaw(value);
}

FilterChain *Parameter::filterChain()
{
    return qobject_cast<FilterChain *>(getOrCreateComponent(CID_FilterChain, true));
}

} // namespace zel

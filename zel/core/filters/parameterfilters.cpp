// The parts of Parameter that run its filter chain, defined with the filters, which sit above
// parameters.
#include "zel/core/param/parameter.h"

#include "zel/core/filters/filterchain.h"
#include "zel/core/param/paramguidata.h"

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

QString Parameter::storedValueRefusal(const QVariant &stored)
{
    // The chain is asked only when there are limits: its filters may keep state.
    auto *gui = qobject_cast<ParamGuiData *>(m_components[CID_Gui]);
    if (!gui || !gui->clampInput())
        return {};
    auto *chain = qobject_cast<FilterChain *>(m_components[CID_FilterChain]);
    const QString refusal
        = gui->inputLimitRefusal(chain ? chain->filterRawToValue(stored) : stored);
    if (refusal.isEmpty())
        return {};
    return tr("stored value %1").arg(refusal);
}

FilterChain *Parameter::filterChain()
{
    return qobject_cast<FilterChain *>(getOrCreateComponent(CID_FilterChain, true));
}

} // namespace zel

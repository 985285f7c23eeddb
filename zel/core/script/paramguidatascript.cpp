// The part of ParamGuiData that evaluates typed text, defined with the script engine, which
// sits above the display data.
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/paramguidata_p.h"

#include "zel/core/script/scriptengine.h"

namespace zel {

QVariant ParamGuiData::parse(const QString &text) const
{
    Context *context = m_parameter ? m_parameter->context() : nullptr;
    // Empty text evaluates to nothing; no script engine is made for it.
    if (!context || text.isEmpty())
        return {};
    // A limit as long as the context's own and armed first: its deadline is the earlier one, so
    // the engine still stands interrupted when the context's evaluation returns. That tells a
    // cut-off evaluation from one that failed.
    ScriptEngine::TimeLimit limit(context->scriptEngine(), context->parseTimeLimit());
    QVariant result = context->parse(text);
    if (limit.interrupted())
        detail::t_inputInterrupted = true;
    return result;
}

} // namespace zel

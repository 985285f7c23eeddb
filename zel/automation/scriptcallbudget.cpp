#include "scriptcallbudget.h"

#include <QByteArray>
#include <QtGlobal>

namespace zel {

namespace {

// Runs when the library is loaded, before main and so before any script engine exists.
[[maybe_unused]] const bool s_budgetInstalled = [] {
    if (!qEnvironmentVariableIsSet("QV4_MAX_CALL_DEPTH"))
        qputenv("QV4_MAX_CALL_DEPTH", QByteArray::number(scriptCallBudgetDefault));
    return true;
}();

} // namespace

int scriptCallBudget()
{
    bool ok = false;
    const int budget = qEnvironmentVariableIntValue("QV4_MAX_CALL_DEPTH", &ok);
    // The engine falls back to its own default for a value it cannot use.
    return ok && budget > 0 ? budget : 1234;
}

} // namespace zel

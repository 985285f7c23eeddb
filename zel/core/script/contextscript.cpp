// The parts of Context that evaluate script, defined with the script engine, which sits above the
// context.
#include "zel/core/param/context.h"

#include "zel/core/script/scriptengine.h"

namespace zel {

Context::~Context()
{
    delete m_scriptEngine;
    m_scriptEngine = nullptr;
}

ScriptEngine *Context::scriptEngine()
{
    if (!m_scriptEngine)
        m_scriptEngine = new ScriptEngine(this, m_nameRegistry, nullptr);
    return m_scriptEngine;
}

QVariant Context::evalScript(const QString &code)
{
    // Typed into the debug console: an endless loop would freeze the window and stop polling.
    ScriptEngine *engine = scriptEngine();
    ScriptEngine::TimeLimit limit(engine, m_parseTimeLimit);
    return engine->evalValue(code);
}

QVariant Context::parse(const QString &value)
{
    return evaluateBounded(value, false);
}

QVariant Context::parseRef(const QString &value)
{
    return evaluateBounded(value, true);
}

QVariant Context::evaluateBounded(const QString &value, bool keepReferences)
{
    if (value.isEmpty())
        return {};
    ScriptEngine *engine = scriptEngine();
    const QString code = QStringLiteral("(() => (%1))()").arg(value);
    // Typed-in text must not hang the program: a loop is interrupted after the time limit.
    ScriptEngine::TimeLimit limit(engine, m_parseTimeLimit);
    return keepReferences ? engine->evalValueOrRef(code) : engine->evalValue(code);
}

} // namespace zel

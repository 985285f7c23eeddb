/*
 * Keeps a running/paused state that can be mirrored through a Net. Each operation first asks
 * isClient(): a client sends the command and leaves its own state alone, while any other role acts
 * at once. Received commands enter the same operations through receiveMessage(), and a received
 * state enters through applyStateMessage(). Both ways of changing the state end in setState(),
 * which notifies local listeners and then the Net.
 */
#include "nettestprogram.h"

#include "zel/net/net.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

namespace ztest {

namespace {
const zel::JsonTypeRegistration<NetTestProgram> s_type(QStringLiteral("ztest::NetTestProgram"));
}

NetTestProgram::NetTestProgram(QObject *parent, zel::Net *net, const QString &name)
    : QObject(parent)
    , m_net(net)
{
    setObjectName(name);
}

// Without a Net the object counts as no client, so its operations act locally.
bool NetTestProgram::isClient() const
{
    return m_net && m_net->role() == zel::Net::Client;
}

// An unchanged pair ends here without signal or report: start() on a program already running
// unpaused replaces only the arguments. The fields are set before the signal, so handlers read the
// new state.
void NetTestProgram::setState(bool running, bool paused)
{
    if (running == m_running && paused == m_paused)
        return;
    m_running = running;
    m_paused = paused;
    emit stateChanged();
    if (m_net)
        m_net->objectChanged(this);
}

void NetTestProgram::start(const QJsonArray &arguments)
{
    if (isClient()) {
        m_net->sendCommand(this, QStringLiteral("start"), {{QStringLiteral("arguments"), arguments}});
        return;
    }
    // Stored before the state changes, so that a stateChanged() handler already sees the arguments
    // of this start.
    m_arguments = arguments;
    setState(true, false);
}

void NetTestProgram::stop(const QString &reason)
{
    if (isClient()) {
        m_net->sendCommand(this, QStringLiteral("stop"), {{QStringLiteral("reason"), reason}});
        return;
    }
    m_reason = reason;
    setState(false, false);
}

void NetTestProgram::pause()
{
    if (isClient()) {
        m_net->sendCommand(this, QStringLiteral("pause"), {});
        return;
    }
    // A stopped program ignores this, so the operations never produce paused without running.
    if (m_running)
        setState(true, true);
}

void NetTestProgram::unpause()
{
    if (isClient()) {
        m_net->sendCommand(this, QStringLiteral("unpause"), {});
        return;
    }
    if (m_running)
        setState(true, false);
}

void NetTestProgram::skip()
{
    if (isClient()) {
        m_net->sendCommand(this, QStringLiteral("skip"), {});
        return;
    }
    // Counts while paused too, and changes neither flag, so nothing is reported.
    if (m_running)
        ++m_skips;
}

// An unknown command is ignored, and a missing field reads as empty: "start" without "arguments"
// starts with an empty array.
void NetTestProgram::receiveMessage(zel::Net *, zel::NetConnection *, const QJsonObject &message)
{
    const QString command = message.value(QLatin1String("@c")).toString();
    if (command == QLatin1String("start"))
        start(message.value(QLatin1String("arguments")).toArray());
    else if (command == QLatin1String("stop"))
        stop(message.value(QLatin1String("reason")).toString());
    else if (command == QLatin1String("pause"))
        pause();
    else if (command == QLatin1String("unpause"))
        unpause();
    else if (command == QLatin1String("skip"))
        skip();
}

QJsonObject NetTestProgram::stateMessage()
{
    return {{QStringLiteral("running"), m_running}, {QStringLiteral("paused"), m_paused}};
}

// A missing or non-boolean key keeps the current value: {"paused": true} on a running program
// gives running and paused.
void NetTestProgram::applyStateMessage(const QJsonObject &state)
{
    setState(state.value(QLatin1String("running")).toBool(m_running),
             state.value(QLatin1String("paused")).toBool(m_paused));
}

QJsonValue NetTestProgram::toJson(zel::JsonContext *context)
{
    return QJsonObject {{QStringLiteral("@id"), context->objectToId(this)},
                        {QStringLiteral("name"), objectName()}};
}

void NetTestProgram::fromJson(const QJsonValue &json, zel::JsonContext *)
{
    setObjectName(json.toObject().value(QLatin1String("name")).toString());
}

} // namespace ztest

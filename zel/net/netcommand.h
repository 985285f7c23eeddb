#pragma once

#include "zel_net_export.h"

#include <QString>
#include <QStringView>

namespace zel {

// The protocol commands of the instance network. Only the name travels (in "@c"); the number
// is internal. Object commands (messages with a non-zero "@id") are not listed here: their "@c"
// belongs to the addressed object.
enum class NetCommand {
    Invalid = 0,
    Identify,
    ModelReq,
    ModelUpdate,
    Subscribe,
    Unsubscribe,
    Update,
    Poll,
    ModelFlatReq,
    ModelFlatUpdate,
    // To the serving instance's process manager, as its ABORT and STOP keys do: "reason" (text)
    // and "user" (who is logged in at the sending instance).
    Abort,
    Idle,
    // The serving instance's answer to Abort and Idle once carried out: "command" names it.
    CommandTaken,
    // A station's sign of life while it has nothing else to send; the first one announces that
    // more follow. Never answered.
    Ping,
    // A station's login: "user" and "password" (text), "provider" (optional: the server's login
    // provider of that name, else its first). Answered with LoginResult.
    Login,
    // "ok"; with true "user", "role" and "rights" (each right by name, a boolean), with false
    // "reason".
    LoginResult,
    // The station's user logs out; answered with LoggedOut.
    Logout,
    // The server ended the connection's login: "reason" ("logout", "idle", "role", "account").
    LoggedOut,
    // Pushed by the server when the role of the connection's user changed: "role", "rights".
    Rights,
    // The server did not carry out an object command: "id", "command", "right" (the one that
    // is missing, "login" without one) and "reason" (text for the person).
    Refused,
};

// The command named `name` (case-sensitive); Invalid for an empty or unknown name.
ZEL_NET_EXPORT NetCommand commandFromName(QStringView name);
// The wire name of the command; empty for Invalid and for numbers outside the table.
ZEL_NET_EXPORT QString commandName(NetCommand command);

} // namespace zel

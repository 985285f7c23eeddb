#pragma once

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
};

// The command named `name` (case-sensitive); Invalid for an empty or unknown name.
NetCommand commandFromName(QStringView name);
// The wire name of the command; empty for Invalid and for numbers outside the table.
QString commandName(NetCommand command);

} // namespace zel

/*
 * Translates between commands and wire names by position in one table.
 */
#include "zel/net/netcommand.h"

#include <array>

namespace zel {

namespace {

// The order must follow NetCommand: "subscribe" sits at index 4, the value of
// NetCommand::Subscribe.
constexpr std::array<const char16_t *, 20> Names = {
    u"",
    u"identify",
    u"model_req",
    u"model_update",
    u"subscribe",
    u"unsubscribe",
    u"update",
    u"poll",
    u"model_flat_req",
    u"model_flat_update",
    u"abort",
    u"idle",
    u"command_taken",
    u"ping",
    u"login",
    u"login_result",
    u"logout",
    u"logged_out",
    u"rights",
    u"refused",
};

} // namespace

NetCommand commandFromName(QStringView name)
{
    if (name.isEmpty())
        return NetCommand::Invalid;
    for (size_t i = 1; i < Names.size(); ++i) {
        if (name == QStringView(Names[i]))
            return NetCommand(i);
    }
    return NetCommand::Invalid;
}

QString commandName(NetCommand command)
{
    // A negative number turns into a huge index here, so the single bound check below covers both
    // ends.
    const auto index = size_t(command);
    if (index >= Names.size())
        return {};
    return QString::fromUtf16(Names[index]);
}

} // namespace zel

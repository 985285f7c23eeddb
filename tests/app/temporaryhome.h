#pragma once

#include <QString>
#include <QtGlobal>

namespace ztest {

// Points HOME and the XDG configuration and data folders into `home`: the program's settings,
// users, logs and the installation's configuration are read and written there, never in the
// real ones.
inline void useTemporaryHome(const QString &home)
{
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", (home + QStringLiteral("/etc")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toUtf8());
}

} // namespace ztest

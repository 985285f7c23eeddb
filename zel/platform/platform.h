#pragma once

#include "zel_platform_export.h"

#include <QFuture>
#include <QString>

class QWindow;

namespace zel {

// The system's one seam to operating-system services that Qt does not offer: the console of the
// parent process, thread names, keeping the machine awake, the user's idle time, the
// administrator check and starting a program with administrator rights. Stateless interface;
// one process-wide object behind instance(), created on first use and never owned by callers.
// Every operation may be called from any thread unless its own comment says otherwise.
class ZEL_PLATFORM_EXPORT Platform
{
public:
    virtual ~Platform();

    virtual void shutdown() = 0;
    virtual void reboot() = 0;
    virtual void setDisplayBrightness(double brightness) = 0;
    virtual double displayBrightness() = 0;
    // Withdraws the keep-awake request of disableSleep.
    virtual void enableSleep() = 0;
    // Keeps the machine running (not the display); each call replaces the previous request.
    virtual void disableSleep() = 0;
    // Seconds since the user's last keyboard or mouse input.
    virtual double idleTime() = 0;
    // Starts `binaryName` with administrator rights. The future completes on the calling thread,
    // which must run an event loop: true once the program has ended (whatever its exit code),
    // false when it could not be started or the user refused the elevation; a launch that cannot
    // start at all gives an already finished future.
    virtual QFuture<bool> runToolAsAdmin(const QString &binaryName, QWindow *window) = 0;
    // Why the latest runToolAsAdmin that gave false did not run the program, in the words its
    // warning logged; empty before any such failure.
    virtual QString launchError() const { return QString(); }
    virtual bool isUserAdmin() = 0;
    // Names the calling thread.
    virtual void setThreadName(const QString &name) = 0;
    virtual bool attachConsole() = 0;
    virtual bool detachConsole() = 0;

    // The process-wide platform object (the test platform while one is installed).
    static Platform *instance();
    // Test seam: instance() returns `platform` until it is called again with null. The caller
    // keeps ownership.
    static void setTestInstance(Platform *platform);
};

} // namespace zel

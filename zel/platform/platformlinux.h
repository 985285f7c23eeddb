#pragma once

#include "zel_platform_export.h"

#include "zel/platform/platform.h"

#include <QMutex>

namespace zel {

// The Linux implementation of the platform interface. Keep-awake takes a logind "sleep"
// inhibitor over DBus and holds its descriptor until enableSleep; the elevated launch runs the
// configured launcher (pkexec by default) with the program as its one argument; the idle time
// counts from the last key or mouse event the application saw. Two settings, both safe to change
// from any thread: the launcher and the address of the bus that offers logind (the system bus
// when empty). Platform::instance() owns the program's object; tests may make their own.
class ZEL_PLATFORM_EXPORT PlatformLinux : public Platform
{
public:
    PlatformLinux();
    ~PlatformLinux() override;

    void shutdown() override;
    void reboot() override;
    void setDisplayBrightness(double brightness) override;
    double displayBrightness() override;
    void enableSleep() override;
    void disableSleep() override;
    double idleTime() override;
    QFuture<bool> runToolAsAdmin(const QString &binaryName, QWindow *window) override;
    QString launchError() const override;
    bool isUserAdmin() override;
    void setThreadName(const QString &name) override;
    bool attachConsole() override;
    bool detachConsole() override;

    // The program that starts another one with administrator rights, given that program's path
    // as its one argument ("pkexec" by default). Exit codes 126 and 127 of the launcher mean
    // that the user dismissed the prompt or was not authorised; a launcher ended by a signal
    // counts as a failed launch too.
    QString adminLauncher() const;
    void setAdminLauncher(const QString &launcher);
    // A DBus address ("unix:path=…"); empty means the system bus.
    QString busAddress() const;
    void setBusAddress(const QString &address);

    // The reason given to logind while the machine is kept awake.
    static QString keepAwakeReason();

    // For a program that pkexec started as root: points HOME at the invoking user's home (from
    // PKEXEC_UID) and drops the XDG base folders pkexec left behind, so that per-user settings
    // and documents are the user's own. Call first thing in main, before anything reads a
    // per-user folder. False (and nothing changed) when not running as root under pkexec.
    static bool adoptInvokingUserFolders();
    // Under pkexec as root: the invoking user's id (PKEXEC_UID) and that user's group. False when
    // not elevated or when PKEXEC_UID names no user. What the elevated program makes in that
    // user's folders is made through UserFiles, which hands it to these ids.
    static bool invokingUserIds(uint *uid, uint *gid);

private:
    QFuture<bool> failedLaunch(const QString &reason);
    void setLaunchError(const QString &reason);

    mutable QMutex m_mutex;
    QString m_adminLauncher;
    QString m_launchError;
    QString m_busAddress;
    int m_inhibitor = -1;
};

} // namespace zel

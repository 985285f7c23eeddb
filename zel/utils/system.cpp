#include "zel/utils/system.h"

#include "zel/platform/platform.h"

#include <QDesktopServices>
#include <QNetworkInterface>
#include <QWindow>

#include <csignal>
#include <cstdlib>

namespace zel {

System::System(QObject *parent)
    : QObject(parent)
{
}

void System::shutdown()
{
    Platform::instance()->shutdown();
}

void System::reboot()
{
    Platform::instance()->reboot();
}

void System::setDisplayBrightness(double brightness)
{
    Platform::instance()->setDisplayBrightness(brightness);
}

double System::displayBrightness()
{
    return Platform::instance()->displayBrightness();
}

QStringList System::ipAddresses()
{
    return globalIPv4Addresses(QNetworkInterface::allAddresses());
}

void System::openUrl(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

void System::enableSleep()
{
    Platform::instance()->enableSleep();
}

void System::disableSleep()
{
    Platform::instance()->disableSleep();
}

double System::idleTime()
{
    return Platform::instance()->idleTime();
}

void System::crash()
{
    // An integer division by zero is undefined behaviour and may be optimised away; the signal
    // it would raise is raised explicitly, for the crash guard to report.
    std::raise(SIGFPE);
    // Ignored, or handled by a handler that came back: end the process all the same.
    std::signal(SIGFPE, SIG_DFL);
    std::raise(SIGFPE);
    std::abort();
}

void System::runToolAsAdmin(const QString &binaryName, QWindow *window, const QJSValue &callback)
{
    // Without an executor the continuation runs where the future completes: at once when the
    // launch failed, else on this thread once the program has ended.
    Platform *platform = Platform::instance();
    platform->runToolAsAdmin(binaryName, window).then([callback, platform](bool ran) {
        if (callback.isCallable())
            callback.call({ QJSValue(ran), QJSValue(ran ? QString() : platform->launchError()) });
    });
}

bool System::isUserAdmin()
{
    return Platform::instance()->isUserAdmin();
}

bool System::attachConsole()
{
    return Platform::instance()->attachConsole();
}

bool System::detachConsole()
{
    return Platform::instance()->detachConsole();
}

void System::setThreadName(const QString &name)
{
    Platform::instance()->setThreadName(name);
}

QStringList System::globalIPv4Addresses(const QList<QHostAddress> &addresses)
{
    QStringList texts;
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && address.isGlobal())
            texts.append(address.toString());
    }
    return texts;
}

} // namespace zel

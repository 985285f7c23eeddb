#pragma once

#include "zel_utils_export.h"

#include <QHostAddress>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QWindow;

namespace zel {

// Machine-level services for QML and scripts: idle time, keeping the machine awake, the
// administrator check, starting a program with administrator rights with a script callback when
// it ends, the machine's IP addresses, opening a URL with the desktop's handler, and a crash for
// testing the crash guard. Most operations forward to Platform::instance(); the static functions
// serve native code on any thread. One per QML engine, no parent; its QML operations run on the
// GUI thread.
class ZEL_UTILS_EXPORT System : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_MOC_INCLUDE(<QWindow>)

public:
    explicit System(QObject *parent = nullptr);

    Q_INVOKABLE void shutdown();
    Q_INVOKABLE void reboot();
    Q_INVOKABLE void setDisplayBrightness(double brightness);
    Q_INVOKABLE double displayBrightness();
    // The machine's global IPv4 addresses (private ranges included; loopback, link-local and
    // multicast not), in the order the interfaces list them.
    Q_INVOKABLE QStringList ipAddresses();
    Q_INVOKABLE void openUrl(const QUrl &url);
    Q_INVOKABLE void enableSleep();
    Q_INVOKABLE void disableSleep();
    Q_INVOKABLE double idleTime();
    // Ends the process with SIGFPE; never returns.
    Q_INVOKABLE void crash();
    // Starts `binaryName` with administrator rights and calls `callback` with a boolean on this
    // (the GUI) thread: true once the program has ended, whatever its exit code; false when it
    // could not start or the user refused, then before this call returns when it could not start
    // at all. The second argument of the callback is then the reason the warning logged. A
    // callback that is not a function is not called; its result and errors are ignored.
    Q_INVOKABLE void runToolAsAdmin(const QString &binaryName, QWindow *window,
                                    const QJSValue &callback);
    Q_INVOKABLE bool isUserAdmin();

    static bool attachConsole();
    static bool detachConsole();
    // Names the calling thread.
    static void setThreadName(const QString &name);

    // The global IPv4 addresses among `addresses`, as text, in their order.
    static QStringList globalIPv4Addresses(const QList<QHostAddress> &addresses);

signals:
    // Never emitted: no platform here reports brightness changes.
    void displayBrightnessChanged();
};

} // namespace zel

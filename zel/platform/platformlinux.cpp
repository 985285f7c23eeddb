#include "zel/platform/platformlinux.h"

#include "zel/serialize/timebase.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFutureInterface>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <unistd.h>

namespace zel {

namespace {

void warnUnsupported(const char *operation)
{
    qWarning("zel::PlatformLinux::%s Unsupported on this platform", operation);
}

// Time of the last keyboard or mouse event, in milliseconds of the time base's monotonic clock:
// a wall clock that is set neither logs the user out nor keeps them in.
std::atomic<qint64> s_lastInputMs { 0 };

qint64 clockMs()
{
    return std::llround(TimeBase::readMonotonic() * 1000.0);
}

// Sees every event of the application's thread; records when the user last used the keyboard
// or a pointing device.
class InputTracker : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
            s_lastInputMs.store(clockMs(), std::memory_order_relaxed);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Runs whenever an application object is created, or when this library is loaded into a running
// application (the QML engine may do that on its loader thread): idle time counts from then
// until the first input.
void installInputTracker()
{
    s_lastInputMs.store(clockMs(), std::memory_order_relaxed);
    QCoreApplication *app = QCoreApplication::instance();
    const auto install = [app] { app->installEventFilter(new InputTracker(app)); };
    if (QThread::currentThread() == app->thread())
        install();
    else
        QMetaObject::invokeMethod(app, install, Qt::QueuedConnection);
}

bool writableDescriptor(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
}

const char *const login1Service = "org.freedesktop.login1";
const char *const login1Path = "/org/freedesktop/login1";
const char *const login1Manager = "org.freedesktop.login1.Manager";
// logind answers at once; a bus that hangs must not freeze the caller for Qt's 25 s default.
constexpr int inhibitTimeoutMs = 5000;

} // namespace

} // namespace zel

static void zelInstallInputTracker()
{
    zel::installInputTracker();
}
Q_COREAPP_STARTUP_FUNCTION(zelInstallInputTracker)

namespace zel {

PlatformLinux::PlatformLinux()
    : m_adminLauncher(QStringLiteral("pkexec"))
{
}

PlatformLinux::~PlatformLinux()
{
    if (m_inhibitor >= 0)
        ::close(m_inhibitor);
}

void PlatformLinux::shutdown()
{
    warnUnsupported("shutdown");
}

void PlatformLinux::reboot()
{
    warnUnsupported("reboot");
}

void PlatformLinux::setDisplayBrightness(double brightness)
{
    Q_UNUSED(brightness);
    warnUnsupported("setDisplayBrightness");
}

double PlatformLinux::displayBrightness()
{
    warnUnsupported("displayBrightness");
    return 0.0;
}

void PlatformLinux::enableSleep()
{
    int released = -1;
    {
        QMutexLocker lock(&m_mutex);
        std::swap(released, m_inhibitor);
    }
    // Closing the last copy of the descriptor ends logind's inhibitor.
    if (released >= 0)
        ::close(released);
}

void PlatformLinux::disableSleep()
{
    const QString address = busAddress();
    const QString name = address.isEmpty() ? QStringLiteral("zel.platform.systembus")
                                           : QStringLiteral("zel.platform.bus:") + address;
    const auto connect = [&] {
        return address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, name)
                                 : QDBusConnection::connectToBus(address, name);
    };
    QDBusConnection bus = connect();
    if (!bus.isConnected()) {
        // A named connection keeps its failure; drop it so that the bus can come back later.
        QDBusConnection::disconnectFromBus(name);
        bus = connect();
    }
    if (!bus.isConnected()) {
        qDebug().noquote() << "[platform] keep-awake: no bus:" << bus.lastError().message();
        QDBusConnection::disconnectFromBus(name);
        warnUnsupported("disableSleep");
        return;
    }

    QString who = QCoreApplication::applicationName();
    if (who.isEmpty())
        who = QStringLiteral("ZEL");
    QDBusMessage call
        = QDBusMessage::createMethodCall(QLatin1String(login1Service), QLatin1String(login1Path),
                                         QLatin1String(login1Manager), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << who << keepAwakeReason() << QStringLiteral("block");
    const QDBusMessage reply = bus.call(call, QDBus::Block, inhibitTimeoutMs);
    int held = -1;
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
        const auto descriptor = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().first());
        if (descriptor.isValid())
            held = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    }
    if (held < 0) {
        qDebug().noquote() << "[platform] keep-awake: no inhibitor:"
                           << (reply.type() == QDBusMessage::ErrorMessage
                                   ? reply.errorName() + QStringLiteral(": ") + reply.errorMessage()
                                   : QStringLiteral("unexpected reply"));
        warnUnsupported("disableSleep");
        return;
    }

    // The new inhibitor is in place before the previous one ends, so there is no gap.
    int previous = held;
    {
        QMutexLocker lock(&m_mutex);
        std::swap(previous, m_inhibitor);
    }
    if (previous >= 0)
        ::close(previous);
}

double PlatformLinux::idleTime()
{
    const qint64 idleMs = clockMs() - s_lastInputMs.load(std::memory_order_relaxed);
    // Before the first input under a test's clock: "just used", never a negative time.
    return idleMs > 0 ? double(idleMs) * 0.001 : 0.0;
}

QFuture<bool> PlatformLinux::failedLaunch(const QString &reason)
{
    qWarning().noquote() << "Failed to launch process:" << reason;
    setLaunchError(reason);
    return QtFuture::makeReadyFuture(false);
}

void PlatformLinux::setLaunchError(const QString &reason)
{
    QMutexLocker lock(&m_mutex);
    m_launchError = reason;
}

QString PlatformLinux::launchError() const
{
    QMutexLocker lock(&m_mutex);
    return m_launchError;
}

QFuture<bool> PlatformLinux::runToolAsAdmin(const QString &binaryName, QWindow *window)
{
    Q_UNUSED(window); // pkexec's prompt belongs to the polkit agent, not to our window.
    const QString launcher = adminLauncher();

    // The launcher would report a missing program only after it started; the caller must hear
    // at once.
    const QString resolved = binaryName.contains(QLatin1Char('/'))
        ? binaryName
        : QStandardPaths::findExecutable(binaryName);
    const QFileInfo binary(resolved);
    if (resolved.isEmpty() || !binary.exists())
        return failedLaunch(binaryName + QStringLiteral(": ") + qt_error_string(ENOENT));
    if (!binary.isFile() || !binary.isExecutable())
        return failedLaunch(binaryName + QStringLiteral(": ") + qt_error_string(EACCES));

    auto *process = new QProcess;
    process->setProgram(launcher);
    process->setArguments({ binary.absoluteFilePath() });
    // The launcher's prompts and the program's output go where ours go; nothing fills a pipe.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    process->start();
    if (!process->waitForStarted(-1)) {
        const QString reason = launcher + QStringLiteral(": ") + process->errorString();
        delete process;
        return failedLaunch(reason);
    }

    QFutureInterface<bool> promise;
    promise.reportStarted();
    QObject::connect(
        process, &QProcess::finished, process,
        [this, promise, process, launcher](int exitCode, QProcess::ExitStatus status) mutable {
            bool ran = true;
            if (status == QProcess::CrashExit) {
                // Killed before it could say whether it started the program.
                const QString reason = QStringLiteral("%1 ended by a signal").arg(launcher);
                qWarning().noquote() << "Failed to launch process:" << reason;
                setLaunchError(reason);
                ran = false;
            } else if (exitCode == 126 || exitCode == 127) {
                const QString reason = QStringLiteral("%1 ended with exit code %2 (prompt "
                                                      "dismissed or not authorised)")
                                               .arg(launcher)
                                               .arg(exitCode);
                qWarning().noquote() << "Failed to launch process:" << reason;
                setLaunchError(reason);
                ran = false;
            }
            promise.reportResult(ran);
            promise.reportFinished();
            process->deleteLater();
        });
    return promise.future();
}

bool PlatformLinux::isUserAdmin()
{
    // Only root can write the machine-wide configuration.
    return ::geteuid() == 0;
}

void PlatformLinux::setThreadName(const QString &name)
{
    // The kernel keeps 15 bytes; cut before a character that would not fit whole.
    QByteArray bytes = name.toUtf8();
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    if (bytes.size() > 15) {
        qsizetype cut = 15;
        while (cut > 0 && (uchar(bytes.at(cut)) & 0xC0) == 0x80)
            --cut;
        bytes.truncate(cut);
    }
    ::pthread_setname_np(::pthread_self(), bytes.constData());
}

bool PlatformLinux::attachConsole()
{
    // A Linux process inherits its parent's terminal (or whatever its standard streams were
    // bound to); there is nothing to attach, only whether output has somewhere to go.
    return writableDescriptor(STDOUT_FILENO) && writableDescriptor(STDERR_FILENO);
}

bool PlatformLinux::detachConsole()
{
    bool released = writableDescriptor(STDOUT_FILENO) && writableDescriptor(STDERR_FILENO);
    if (std::fflush(stdout) != 0)
        released = false;
    if (std::fflush(stderr) != 0)
        released = false;
    return released;
}

QString PlatformLinux::adminLauncher() const
{
    QMutexLocker lock(&m_mutex);
    return m_adminLauncher;
}

void PlatformLinux::setAdminLauncher(const QString &launcher)
{
    QMutexLocker lock(&m_mutex);
    m_adminLauncher = launcher;
}

QString PlatformLinux::busAddress() const
{
    QMutexLocker lock(&m_mutex);
    return m_busAddress;
}

void PlatformLinux::setBusAddress(const QString &address)
{
    QMutexLocker lock(&m_mutex);
    m_busAddress = address;
}

QString PlatformLinux::keepAwakeReason()
{
    return QStringLiteral("Keeps the set-up's measurements and automation running");
}

namespace {

// The user pkexec was invoked by, when this program runs as root under pkexec.
bool lookUpInvokingUser(passwd *entry, QByteArray *buffer)
{
    if (::geteuid() != 0)
        return false;
    bool ok = false;
    const uint uid = qEnvironmentVariable("PKEXEC_UID").toUInt(&ok);
    if (!ok || uid == 0)
        return false;
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    *buffer = QByteArray(size > 0 ? size : 16384, Qt::Uninitialized);
    passwd *found = nullptr;
    return ::getpwuid_r(uid, entry, buffer->data(), size_t(buffer->size()), &found) == 0 && found;
}

} // namespace

bool PlatformLinux::invokingUserIds(uint *uid, uint *gid)
{
    passwd entry {};
    QByteArray buffer;
    if (!lookUpInvokingUser(&entry, &buffer))
        return false;
    *uid = entry.pw_uid;
    *gid = entry.pw_gid;
    return true;
}

bool PlatformLinux::adoptInvokingUserFolders()
{
    passwd entry {};
    QByteArray buffer;
    if (!lookUpInvokingUser(&entry, &buffer) || !entry.pw_dir || !*entry.pw_dir)
        return false;
    const passwd *found = &entry;
    qputenv("HOME", found->pw_dir);
    for (const char *variable :
         { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" }) {
        qunsetenv(variable);
    }
    return true;
}

} // namespace zel

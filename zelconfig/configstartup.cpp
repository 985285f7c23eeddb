#include "zelconfig/configstartup.h"

#include "app/core/accounts/accountmanager.h"
#include "app/core/accounts/auditlogprovider.h"
#include "app/core/accounts/loginprovider.h"
#include "app/core/project/projectmanager.h"
#include "app/core/settings/config.h"
#include "app/main/startup.h"
#include "zel/core/param/persistenceprovider.h"
#include "zel/core/script/scriptextensions.h"
#include "zel/platform/platformlinux.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/version.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace {

QStringList joinedList(const char *joined)
{
    return QString::fromLatin1(joined).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Qt 6.4 gives a type id only once its module is imported; the singletons are fetched by id.
void registerConfigQmlModules(QQmlEngine &engine)
{
    const QStringList built = joinedList(ZEL_BUILT_QML_MODULES);
    for (const QString &uri : joinedList(ZELCONFIG_QML_MODULES)) {
        if (!built.contains(uri))
            continue;
        QQmlComponent importer(&engine);
        importer.setData(QStringLiteral("import QtQml\nimport %1\nQtObject {}\n").arg(uri).toUtf8(),
                         QUrl());
        if (!importer.isReady()) {
            qWarning().noquote() << "[zelconfig] Could not register module" << uri << ":"
                                 << importer.errorString().trimmed();
            continue;
        }
        delete importer.create();
    }
}

QString statProblem(const QString &path, const char *what)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(what), path,
                                               qt_error_string(errno));
    if (info.st_uid != 0)
        return QStringLiteral("%1 %2 is not owned by root").arg(QString::fromLatin1(what), path);
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("%1 %2 is writable by group or others")
                .arg(QString::fromLatin1(what), path);
    return QString();
}

// Both roles make a GUI application, which without a display would end the process from deep
// inside the platform plugin; an elevated instance that pkexec started without allow_gui lands
// here.
bool hasDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return true;
    if (platform.startsWith("wayland"))
        return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int runLauncher(zel::PlatformLinux &platform, const ConfigStartupOptions &options)
{
    // The path the kernel ran, not argv[0], which the caller chooses.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString launcher = options.adminLauncher.isEmpty()
            ? QString::fromLatin1(kDefaultAdminLauncher)
            : options.adminLauncher;
    QString refusal = relaunchRefusal(executable);
    if (refusal.isEmpty() && !QFileInfo(launcher).isAbsolute())
        refusal = QStringLiteral("the launcher %1 is not an absolute path").arg(launcher);
    if (!refusal.isEmpty()) {
        qWarning().noquote() << "Failed to launch process:" << refusal;
        return 1;
    }
    platform.setAdminLauncher(launcher);
    QFuture<bool> future = platform.runToolAsAdmin(executable, nullptr);
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<bool> watcher;
        QObject::connect(&watcher, &QFutureWatcher<bool>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
    }
    // runToolAsAdmin has logged "Failed to launch process:" with the reason.
    return future.result() ? 0 : 1;
}

int runElevated(const ConfigStartupOptions &options)
{
    qDebug() << "User is admin!";
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QIcon icon;
    for (const int size : { 16, 32, 64 })
        icon.addFile(QStringLiteral(":/zelconfig/images/icon-%1.png").arg(size), QSize(size, size));
    QGuiApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(QStringLiteral("com.orvane-tessel.zelconfig"));

    QQmlApplicationEngine engine;
    prepareConfigEngine(engine, options);

    engine.addImportPath(QStringLiteral(":/"));
    const QUrl mainUrl = options.mainUrl.isEmpty() ? QUrl(QString::fromLatin1(kConfigMainQmlUrl))
                                                   : options.mainUrl;
    // Queued, so that the loop is ended from inside the loop even when the load fails at once.
    QObject::connect(
            &engine, &QQmlApplicationEngine::objectCreated, QCoreApplication::instance(),
            [mainUrl](QObject *object, const QUrl &objectUrl) {
                if (!object && objectUrl == mainUrl)
                    QCoreApplication::exit(-1);
            },
            Qt::QueuedConnection);
    engine.load(mainUrl);
    if (options.afterLoad)
        options.afterLoad(engine);
    return QGuiApplication::exec();
}

} // namespace

void prepareConfigEngine(QQmlEngine &engine, const ConfigStartupOptions &options)
{
    // The modules sit beside the program in the build tree and in an installation.
    const QString modules = QCoreApplication::applicationDirPath() + QStringLiteral("/../qml");
    if (QFileInfo(modules).isDir())
        engine.addImportPath(QDir::cleanPath(modules));
    registerConfigQmlModules(engine);
    zel::registerScriptExtensions();

    zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(&engine);
    auto *config = stack->instance<Config>("app.core", "Config");
    auto *factories =
            stack->instance<zel::ObjectFactoryRegistry>("zel.serialize", "ObjectFactoryRegistry");
    auto *accounts = stack->instance<AccountManager>("app.core", options.accountManagerType);

    // Reading "config.json" makes its providers by "@type": these must be in place before the
    // window loads it.
    factories->registerDefaultFactory<LoginProvider, AccountManager *>(accounts);
    // Audit logs made here register no name category.
    factories->registerDefaultFactory<AuditLogProvider, zel::SystemIdProvider *,
                                      zel::NameRegistry *>(config, nullptr);
    factories->registerDefaultFactory<zel::PersistenceProvider, zel::SystemIdProvider *>(config);
    qDebug() << "[zelconfig] Provider factories registered";

    // No project is open here: the backup timer the project manager starts has nothing to keep.
    stack->instance<ProjectManager>("app.core", "ProjectManager")->setBackupPeriod(0);
}

QString relaunchRefusal(const QString &executable)
{
    if (executable.isEmpty())
        return QStringLiteral("the running executable cannot be found");
    const QString fileProblem = statProblem(executable, "executable");
    if (!fileProblem.isEmpty())
        return fileProblem;
    return statProblem(QFileInfo(executable).absolutePath(), "folder");
}

int runConfigProgram(int argc, char **argv, const ConfigStartupOptions &options)
{
    // Under pkexec HOME is root's: the per-user files (database, users) must be the invoking
    // user's.
    zel::PlatformLinux::adoptInvokingUserFolders();
    zel::PlatformLinux platform;
    const bool admin = platform.isUserAdmin();
    if (!hasDisplay()) {
        std::fprintf(stderr, "zelconfig: no display to show the configuration window on "
                             "(DISPLAY is not set)\n");
        return 1;
    }
    QGuiApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(kOrganizationDomain));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(zel::kProductVersion));
    QCoreApplication::setApplicationName(QString::fromLatin1(kConfigApplicationName));
    if (!admin)
        return runLauncher(platform, options);
    return runElevated(options);
}

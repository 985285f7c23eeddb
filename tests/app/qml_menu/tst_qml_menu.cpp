#include "../../support/desktopurls.h"
#include "../shellenginesupport.h"
#include "../temporaryhome.h"

#include "app/main/startup.h"
#include "zel/utils/debuglogmodel.h"
#include "../../support/smalldisk.h"

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQuickTest>

#include <memory>

// The popups open on a window, dialogs made by ZelDialogs and the file choosers among them; an
// open popup keeps its item in the overlay only for a while after it closes.
class Popups : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE QObjectList openOn(QQuickWindow *window) const
    {
        QObjectList open;
        const QList<QObject *> objects = window->findChildren<QObject *>();
        for (QObject *object : objects) {
            if (object->inherits("QQuickPopup") && !object->inherits("QQuickMenu")
                && object->property("visible").toBool())
                open.append(object);
        }
        return open;
    }
};

// The project backup folder on a small file system of the test's own (a link in its place),
// which can turn read-only.
class BackupDisk : public QObject
{
    Q_OBJECT

public:
    // Empty once the folder is on the small disk, else why not.
    Q_INVOKABLE QString take(const QString &backupFolder)
    {
        if (!m_disk)
            m_disk = std::make_unique<ztest::SmallDisk>(256 * 1024);
        if (!m_disk->isValid())
            return m_disk->errorString();
        release(backupFolder);
        QDir().mkpath(QFileInfo(backupFolder).absolutePath());
        return QFile::link(m_disk->path(), backupFolder)
                ? QString()
                : QStringLiteral("cannot link %1").arg(backupFolder);
    }
    Q_INVOKABLE bool setReadOnly(bool readOnly)
    {
        return m_disk && m_disk->setReadOnly(readOnly);
    }
    // The folder is an ordinary one again (made by the next backup); what was in it goes.
    Q_INVOKABLE void release(const QString &backupFolder)
    {
        if (!m_disk)
            return;
        m_disk->setReadOnly(false);
        if (QFileInfo(backupFolder).isSymLink())
            QFile::remove(backupFolder);
        else
            QDir(backupFolder).removeRecursively();
    }

private:
    std::unique_ptr<ztest::SmallDisk> m_disk;
};

// The process as the main program sets it up, with HOME and the configuration folders in a
// temporary folder (named to QML as homePath): identity, style, modules and the singletons in
// the program's order, its object factories and image providers.
class Setup : public QObject
{
    Q_OBJECT

public:
    Setup()
    {
        ztest::useTemporaryHome(m_home.path());
        setUpProcess();
    }

public slots:
    void applicationAvailable()
    {
        configureStyle(*qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "open");
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        ztest::prepareEngineAsTheProgram(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("homePath"), m_home.path());
        engine->rootContext()->setContextProperty(QStringLiteral("desktopUrls"), &m_urls);
        engine->rootContext()->setContextProperty(QStringLiteral("popupFinder"), &m_popups);
        engine->rootContext()->setContextProperty(QStringLiteral("backupDisk"), &m_backupDisk);
    }

    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

private:
    QTemporaryDir m_home;
    DesktopUrls m_urls;
    Popups m_popups;
    BackupDisk m_backupDisk;
};

QUICK_TEST_MAIN_WITH_SETUP(qml_menu, Setup)

#include "tst_qml_menu.moc"

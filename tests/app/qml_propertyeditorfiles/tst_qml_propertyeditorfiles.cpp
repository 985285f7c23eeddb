#include "../shellenginesupport.h"
#include "../temporaryhome.h"

#include "zel/crypto/scrambler.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQuickTest>
#include <qqml.h>

// The paths and the password the editors edit, and one property they may not write.
class Paths : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString file MEMBER m_file NOTIFY fileChanged)
    Q_PROPERTY(QString folder MEMBER m_folder NOTIFY folderChanged)
    Q_PROPERTY(QString password MEMBER m_password NOTIFY passwordChanged)
    Q_PROPERTY(QString fixedFile READ fixedFile CONSTANT)

public:
    using QObject::QObject;

    QString fixedFile() const { return QStringLiteral("/etc/hostname"); }

signals:
    void fileChanged();
    void folderChanged();
    void passwordChanged();

private:
    QString m_file;
    QString m_folder;
    QString m_password;
};

// What the QML tests cannot do themselves: folders and files in a temporary folder, the popups
// open on a window and the dialogs an editor made, the file manager's stand-in on the private
// bus and the URLs handed to the desktop.
class Seams : public QObject
{
    Q_OBJECT

public:
    explicit Seams(const QString &root)
        : m_root(root)
    {
    }

    ~Seams() override
    {
        if (m_manager.state() != QProcess::NotRunning) {
            m_manager.closeWriteChannel();
            m_manager.waitForFinished();
        }
    }

    Q_INVOKABLE QString path(const QString &name) const { return m_root + QLatin1Char('/') + name; }

    Q_INVOKABLE bool makeFolder(const QString &path) const { return QDir().mkpath(path); }

    Q_INVOKABLE bool makeFile(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
    }

    Q_INVOKABLE bool removeFolder(const QString &path) const
    {
        return QDir(path).removeRecursively();
    }

    Q_INVOKABLE QObjectList openPopups(QQuickWindow *window) const
    {
        QObjectList open;
        if (!window)
            return open;
        for (QObject *object : window->findChildren<QObject *>()) {
            if (object->inherits("QQuickPopup") && object->property("visible").toBool())
                open.append(object);
        }
        return open;
    }

    // The platform dialogs (file and folder choosers) that `owner` made and that are still alive.
    Q_INVOKABLE QObjectList dialogsOf(QObject *owner) const
    {
        QObjectList found;
        if (!owner)
            return found;
        for (QObject *object : owner->findChildren<QObject *>()) {
            if (object->inherits("QQuickAbstractDialog"))
                found.append(object);
        }
        return found;
    }

    // Starts the file manager's stand-in; true once it owns its name on the bus.
    Q_INVOKABLE bool startFileManager()
    {
        m_manager.start(QStringLiteral(FILEMANAGER1_STANDIN), QStringList());
        if (!m_manager.waitForStarted())
            return false;
        while (!m_manager.canReadLine()) {
            if (!m_manager.waitForReadyRead(10000))
                return false;
        }
        return m_manager.readLine() == "ready\n";
    }

    // The calls the stand-in has recorded so far, one line each.
    Q_INVOKABLE QStringList fileManagerCalls()
    {
        while (m_manager.canReadLine())
            m_calls.append(QString::fromUtf8(m_manager.readLine()).trimmed());
        return m_calls;
    }

    Q_INVOKABLE QStringList openedUrls() const { return m_urls; }

    // `plain` scrambled under another installation's key, as a project made elsewhere holds it.
    Q_INVOKABLE QString scrambleWithOtherKey(const QString &plain) const
    {
        const QString keyPath = m_root + QStringLiteral("/other.key");
        QFile key(keyPath);
        if (!key.open(QIODevice::WriteOnly) || key.write(QByteArray(32, 'k')) != 32)
            return QString();
        key.close();
        zel::Scrambler::setKeyFile(keyPath);
        const QString scrambled = zel::Scrambler::scramble(plain);
        zel::Scrambler::setKeyFile(QString());
        return scrambled;
    }

public slots:
    void open(const QUrl &url) { m_urls.append(url.toString()); }

private:
    QString m_root;
    QProcess m_manager;
    QStringList m_calls;
    QStringList m_urls;
};

class Setup : public QObject
{
    Q_OBJECT

public:
    Setup()
        : m_seams(m_files.path())
    {
    }

public slots:
    void applicationAvailable()
    {
        ztest::useTemporaryHome(m_home.path());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Folders opened with the desktop are recorded, not shown.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_seams, "open");
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        qmlRegisterType<Paths>("propertyeditorfilestest", 1, 0, "Paths");
        ztest::prepareEngineAsTheProgram(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("seams"), &m_seams);
    }

    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

private:
    QTemporaryDir m_home;
    QTemporaryDir m_files;
    Seams m_seams;
};

QUICK_TEST_MAIN_WITH_SETUP(qml_propertyeditorfiles, Setup)

#include "tst_qml_propertyeditorfiles.moc"

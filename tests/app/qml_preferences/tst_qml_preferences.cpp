#include "../infolinerecorder.h"
#include "../shellenginesupport.h"
#include "../temporaryhome.h"

#include "app/icons/iconimageprovider.h"
#include "zel/platform/platformlinux.h"
#include "zel/serialize/objectlistmodel.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QFile>
#include <QLocale>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

void qml_register_types_app_core();

// What the QML cases need beyond the singletons: the info lines logged so far, and the launcher
// through which the platform starts programs with administrator rights.
class TestSeams : public QObject
{
    Q_OBJECT

public:
    explicit TestSeams(zel::PlatformLinux *platform)
        : m_platform(platform)
    {
    }

    Q_INVOKABLE QStringList infoLines() const { return ztest::InfoLineRecorder::lines(); }
    // Records info lines from now on; starts afresh.
    Q_INVOKABLE void recordInfoLines() { ztest::InfoLineRecorder::start(); }
    Q_INVOKABLE void stopRecording() { ztest::InfoLineRecorder::stop(); }
    Q_INVOKABLE void setLauncher(const QString &launcher) { m_platform->setAdminLauncher(launcher); }
    // A launcher that ends as pkexec does when the user dismisses its prompt.
    Q_INVOKABLE QString refusingLauncher() const { return m_refusingLauncher; }

    QString m_refusingLauncher;

private:
    zel::PlatformLinux *m_platform;
};

namespace {

void writeScript(const QString &path, const QByteArray &script)
{
    QFile tool(path);
    if (!tool.open(QIODevice::WriteOnly) || tool.write(script) < 0)
        qFatal("Cannot write %s", qPrintable(path));
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// HOME and the configuration folders lie in a temporary folder; a stand-in configuration
// program that only ends lies there too, and a launcher that refuses. The account manager knows two memory login providers,
// "Local" and "Plant DB", in this order.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        ztest::useTemporaryHome(m_home.path());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        zel::Platform::setTestInstance(&m_platform);

        writeScript(m_home.filePath(QStringLiteral("zelconfig")), "#!/bin/sh\nexit 0\n");
        m_seams.m_refusingLauncher = m_home.filePath(QStringLiteral("refusing-launcher"));
        writeScript(m_seams.m_refusingLauncher, "#!/bin/sh\nexit 126\n");
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImageProvider(QStringLiteral("icons"), new IconImageProvider);
        zel::QmlSingletonStack::importModule(engine, "app.core", "AccountManager",
                                             &qml_register_types_app_core);
        auto *accounts = zel::QmlSingletonStack::get(engine)->instance<AccountManager>(
                "app.core", "AccountManager");
        ztest::useMemoryLoginProviders(accounts,
                                       { QStringLiteral("Local"), QStringLiteral("Plant DB") });
        engine->rootContext()->setContextProperty(QStringLiteral("seams"), &m_seams);
        engine->rootContext()->setContextProperty(
                QStringLiteral("configurationProgram"), m_home.filePath(QStringLiteral("zelconfig")));
    }

    void cleanupTestCase()
    {
        zel::Platform::setTestInstance(nullptr);
    }

private:
    QTemporaryDir m_home;
    zel::PlatformLinux m_platform;
    TestSeams m_seams { &m_platform };
};

QUICK_TEST_MAIN_WITH_SETUP(qml_preferences, Setup)

#include "tst_qml_preferences.moc"

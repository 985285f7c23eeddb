#include "../../support/desktopurls.h"
#include "../parameterpanelsupport.h"

#include "app/core/settings/osusersettings.h"
#include "zel/core/control/controller.h"
#include "zel/utils/debuglogmodel.h"

#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWindow>
#include <QtQuickTest>

// Messages logged as the program's code logs them (context property `log`), the settings file
// as it stands (`settingsFile`) and the count of top-level windows (`windows`).
class PanelPeers : public QObject
{
    Q_OBJECT

public:
    explicit PanelPeers(zel::Context *context)
        : m_context(context)
    {
    }

    // A controller over three new parameters named after `name`.
    Q_INVOKABLE QObject *controller(const QString &name)
    {
        auto *controller = new zel::Controller(this, zel::Controller::StoreNone, m_context);
        const auto make = [&](const char *role) {
            auto *parameter = new zel::Parameter(controller, m_context);
            parameter->setName(name + QLatin1String(role));
            return parameter;
        };
        controller->setInput(make("In"));
        controller->setOutput(make("Out"));
        controller->setSetpoint(make("Sp"));
        return controller;
    }
    Q_INVOKABLE void clearControllers() { qDeleteAll(findChildren<zel::Controller *>(Qt::FindDirectChildrenOnly)); }

    Q_INVOKABLE void warning(const QString &text, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            qWarning().noquote() << text;
    }
    // The test library puts its own handler in place as each test case starts, and it does
    // not pass messages on: the log's handler goes in front of it again.
    Q_INVOKABLE void routeMessagesToLog()
    {
        zel::DebugLogModel::instance();
        qInstallMessageHandler(&zel::DebugLogModel::messageHandler);
    }

    // Outside the script category: no counter counts it.
    Q_INVOKABLE void info(const QString &text)
    {
        QMessageLogger(nullptr, 0, nullptr, "test").info().noquote() << text;
    }
    Q_INVOKABLE void critical(const QString &text) { qCritical().noquote() << text; }
    // A file written for a person, told as the savers tell it.
    Q_INVOKABLE void saved(const QString &text, const QString &path)
    {
        zel::DebugLogModel::logSavedFile(text, path);
    }
    Q_INVOKABLE void script(const QString &text)
    {
        QMessageLogger(nullptr, 0, nullptr, "js").debug().noquote() << text;
    }
    // The stored tab, or -100 while the file or the key is missing.
    Q_INVOKABLE int storedTab() const { return PanelPeers::readStoredTab(); }
    Q_INVOKABLE int windowCount() const
    {
        int count = 0;
        for (QWindow *window : QGuiApplication::topLevelWindows())
            count += window->isVisible() ? 1 : 0;
        return count;
    }
    Q_INVOKABLE int allWindows() const { return int(QGuiApplication::topLevelWindows().size()); }

    static int readStoredTab()
    {
        QFile file(OsUserSettings::filePath());
        if (!file.open(QIODevice::ReadOnly))
            return -100;
        const QJsonValue value = QJsonDocument::fromJson(file.readAll())
                                         .object()
                                         .value(QStringLiteral("bottomPanelTabIndex"));
        return value.isDouble() ? value.toInt() : -100;
    }

private:
    zel::Context *m_context;
};

class BottomPanelSetup : public PanelSetup
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        PanelSetup::qmlEngineAvailable(engine);
        auto *peers = new PanelPeers(
                zel::QmlSingletonStack::get(engine)->instance<zel::Context>("zel.core", "Context"));
        peers->setParent(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("peers"), peers);
        engine->rootContext()->setContextProperty(QStringLiteral("desktopUrls"), &m_urls);
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "open");
    }

    // The engine and its singletons are gone: the file holds the tab the tests left current.
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        const int stored = PanelPeers::readStoredTab();
        if (stored != 1)
            qFatal("settings.json holds bottomPanelTabIndex %d after exit, not 1", stored);
    }

private:
    DesktopUrls m_urls;
};

QUICK_TEST_MAIN_WITH_SETUP(qml_bottompanel, BottomPanelSetup)

#include "tst_qml_bottompanel.moc"

#include "../dbpersistencesupport.h"

#include "app/core/accounts/accountmanager.h"
#include "app/core/accounts/auditlogprovider.h"
#include "app/core/settings/config.h"
#include "app/core/settings/dbpersistenceprovider.h"
#include "app/core/accounts/fileloginprovider.h"
#include "app/core/accounts/loginprovider.h"
#include "zel/core/param/context.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/core/script/scriptengine.h"
#include "zel/core/units/units.h"
#include "zel/crypto/scrambler.h"
#include "zel/net/netallowlist.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/utils/file.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <csignal>
#include <memory>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

using ztest::ConnectionLines;
using ztest::SwallowLog;

namespace {

// Both programs' engine: the singletons made through Config's factory, and the object factories
// the programs register at start-up.
struct ConfigEngine
{
    ConfigEngine()
    {
        QQmlComponent importer(&engine);
        importer.setData("import QtQml\nimport app.core\nQtObject {}", QUrl());
        delete importer.create();
        stack = zel::QmlSingletonStack::get(&engine);
        config = stack->instance<Config>("app.core", "Config");
        factories = stack->instance<zel::ObjectFactoryRegistry>("zel.serialize",
                                                                "ObjectFactoryRegistry");
        factories->registerDefaultFactory<zel::PersistenceProvider, zel::SystemIdProvider *>(
                config);
        factories->registerDefaultFactory<LoginProvider>(config->accounts());
        factories->registerDefaultFactory<AuditLogProvider, zel::SystemIdProvider *,
                                          zel::NameRegistry *>(config, &names);
    }

    zel::PersistenceProvider *provider() const
    {
        return config->persistence()->persistenceProvider();
    }

    zel::NameRegistry names;
    QQmlEngine engine;
    zel::QmlSingletonStack *stack = nullptr;
    Config *config = nullptr;
    zel::ObjectFactoryRegistry *factories = nullptr;
};

void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), text.size());
}

QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

// The installation's configuration in private XDG folders: the machine folder's config.json, the
// per-user defaults, bad files, a save that fails, and `$config` in scripts.
class tst_Config : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void singletonAndConstruction();
    void missingFileGivesTheDefaults();
    void defaultsAreMadeForTheInvokingUser();
    void badFilesChangeNothing_data();
    void badFilesChangeNothing();
    void keysAndWrongTypes_data();
    void keysAndWrongTypes();
    void providerTypesAreChecked_data();
    void providerTypesAreChecked();
    void saveThenLoadReproducesEverything();
    void failedSaveKeepsTheOldFile();
    void saveWritesOnlyWhatChanged_data();
    void saveWritesOnlyWhatChanged();
    void passwordHashCost_data();
    void passwordHashCost();
    void importAndExport();
    void scriptsSeeConfig();

private:
    QTemporaryDir m_root;
    QString m_machine; // the machine folder: <XDG_CONFIG_DIRS>/ZEL
    QString m_user;    // the per-user folder: <XDG_CONFIG_HOME>/ZEL
};

void tst_Config::initTestCase()
{
    QVERIFY(m_root.isValid());
    qputenv("HOME", QFile::encodeName(m_root.filePath("home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root.filePath("home/.config")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_root.filePath("etc/xdg") + ":"
                                                 + m_root.filePath("usr/xdg")));
    QCoreApplication::setApplicationName("ZelConfigTest");
    m_machine = m_root.filePath("etc/xdg/ZEL");
    m_user = m_root.filePath("home/.config/ZEL");
}

void tst_Config::init()
{
    QDir(m_machine).removeRecursively();
    QDir(m_user).removeRecursively();
    QTest::failOnWarning(QRegularExpression(".*"));
}

void tst_Config::cleanup()
{
    QDir(m_machine).removeRecursively();
}

void tst_Config::singletonAndConstruction()
{
    ConfigEngine e;
    Config *c = e.config;
    QCOMPARE(c->accounts(), e.stack->instance<AccountManager>("app.core", "AccountManager"));
    QCOMPARE(c->persistence(),
             e.stack->instance<zel::PersistenceManager>("zel.core", "PersistenceManager"));
    QCOMPARE(qobject_cast<zel::SystemIdProvider *>(c), static_cast<zel::SystemIdProvider *>(c));
    QVERIFY(qobject_cast<zel::Scriptable *>(c));
    QVERIFY(qobject_cast<zel::JsonSerializable *>(c));

    QCOMPARE(c->systemId(), QStringLiteral("default"));
    QCOMPARE(c->backupPeriod(), 10);
    QCOMPARE(c->debug(), false);
    QCOMPARE(c->projectLocked(), false);
    for (const QString &text : { c->logDirectory(), c->reportDirectory(), c->projectPath(),
                                 c->systemDisplayUnitMap() })
        QVERIFY(text.isEmpty());
    QCOMPARE(c->allowedNetClients(), zel::NetAllowList::defaultEntries());
    QCOMPARE(Config::configFilePath(), QDir::toNativeSeparators(m_machine + "/config.json"));
    QCOMPARE(c->property("configPath").toString(), Config::configFilePath());

    QStringList properties;
    const QMetaObject *mo = c->metaObject();
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i)
        properties << mo->property(i).name();
    QCOMPARE(properties,
             QStringList({ "logDirectory", "reportDirectory", "systemId", "systemDisplayUnitMap",
                           "projectPath", "projectLocked", "projectSizeLimit", "configPath",
                           "backupPeriod", "debug", "passwordHashCost", "accounts", "persistence",
                           "allowedNetClients", "maxNetMessageSize", "maxNetUnsentBytes",
                           "maxNetConnectionsPerPeer", "maxNetConnections",
                           "netTlsOnLoopback", "netTlsCertificate", "netTlsKey",
                           "maxNetBufferedBytes", "netReconnect",
                           "fieldbusCouplerHost", "configFileGroup" }));
    QCOMPARE(c->fieldbusCouplerHost(), QStringLiteral("192.168.1.100"));

    QSignalSpy changed(c, &Config::backupPeriodChanged);
    c->setBackupPeriod(10);
    QCOMPARE(changed.count(), 0);
    c->setBackupPeriod(15);
    QCOMPARE(changed.count(), 1);
}

// Under pkexec (PKEXEC_UID, running as root) the per-user folder and the default database that
// the configuration program makes belong to the user it runs for.
void tst_Config::defaultsAreMadeForTheInvokingUser()
{
    if (::geteuid() != 0)
        QSKIP("only root hands files to another user");
    const struct passwd *nobody = ::getpwnam("nobody");
    QVERIFY(nobody);
    SwallowLog quiet(ConnectionLines + "|^FileLoginProvider::|^\\[fileloginprovider\\]|^\\[config\\] load ");
    qputenv("PKEXEC_UID", QByteArray::number(nobody->pw_uid));
    const auto restore = qScopeGuard([] { qunsetenv("PKEXEC_UID"); });
    ConfigEngine e;
    QVERIFY(!e.config->load());
    for (const QString &path : { m_user, m_user + "/persistent_data.sqlite" }) {
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QCOMPARE(QFileInfo(path).ownerId(), uint(nobody->pw_uid));
    }
    QCOMPARE(QFileInfo(m_user).permissions() & 0x0077, QFile::Permissions());
}

void tst_Config::missingFileGivesTheDefaults()
{
    SwallowLog quiet(ConnectionLines + "|^FileLoginProvider::|^\\[fileloginprovider\\]");
    ConfigEngine e;
    e.config->setProjectPath("/somewhere/p.zelp");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[config\\] load "
                                                        + QRegularExpression::escape(
                                                                Config::configFilePath())
                                                        + " : "));
    QVERIFY(!e.config->load());
    QVERIFY(e.config->projectPath().isEmpty());
    zel::ObjectListModel *logins = e.config->accounts()->loginProviders();
    QCOMPARE(logins->rowCount(), 1);
    QVERIFY(qobject_cast<FileLoginProvider *>(logins->get(0)));
    QCOMPARE(logins->get(0)->objectName(), QStringLiteral("Local"));
    QPointer<DBPersistenceProvider> first = qobject_cast<DBPersistenceProvider *>(e.provider());
    QVERIFY(first);
    QCOMPARE(first->parent(), e.config->persistence());
    QCOMPARE(first->db()->type(), QStringLiteral("QSQLITE"));
    QCOMPARE(first->db()->databaseName(), m_user + "/persistent_data.sqlite");
    QCOMPARE(QFileInfo(m_user).permissions() & 0x0077, QFile::Permissions());

    // The default database works, under the installation's system id.
    e.config->setSystemId("plant-1");
    e.config->persistence()->storeParameter("p", 2.5);
    QVariant loaded;
    ZTEST_LOAD(*first, "p", loaded);
    QCOMPARE(loaded, QVariant(2.5));
    e.config->setSystemId("plant-2");
    ZTEST_LOAD(*first, "p", loaded);
    QVERIFY(!loaded.isValid());

    // Defaults again: a new provider, the replaced default one is gone.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[config\\] load "));
    QVERIFY(!e.config->load());
    QVERIFY(!first);
    QVERIFY(qobject_cast<DBPersistenceProvider *>(e.provider()));
    QCOMPARE(e.config->persistence()->findChildren<DBPersistenceProvider *>().size(), 1);
}

void tst_Config::badFilesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("problem");
    QTest::newRow("not json") << QByteArray("{\"systemId\": ") << "";
    QTest::newRow("array") << QByteArray("[{\"systemId\": \"x\"}]") << "not a JSON object";
    QTest::newRow("string") << QByteArray("\"x\"") << "";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("folder") << QByteArray() << "";
}

void tst_Config::badFilesChangeNothing()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, problem);
    ConfigEngine e;
    e.config->setProjectPath("/p.zelp");
    e.config->setSystemId("kept");
    auto *provider = new DBPersistenceProvider(e.config->persistence(), e.config);
    e.config->persistence()->setPersistenceProvider(provider);
    if (QByteArray(QTest::currentDataTag()) == "folder")
        QVERIFY(QDir().mkpath(Config::configFilePath()));
    else
        writeFile(Config::configFilePath(), text);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[config\\] load "
                                            + QRegularExpression::escape(Config::configFilePath())
                                            + " : " + problem));
    QVERIFY(!e.config->load());
    QCOMPARE(e.config->projectPath(), QStringLiteral("/p.zelp"));
    QCOMPARE(e.config->systemId(), QStringLiteral("kept"));
    QCOMPARE(e.provider(), provider);
    QCOMPARE(e.config->accounts()->loginProviders()->rowCount(), 0);
}

void tst_Config::keysAndWrongTypes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QVariantMap>("expected");
    const QVariantMap start { { "backupPeriod", 10 },
                              { "projectPath", QString() },
                              { "projectLocked", false },
                              { "projectSizeLimit", 256 },
                              { "systemId", "default" },
                              { "debug", false },
                              { "allowedNetClients", zel::NetAllowList::defaultEntries() },
                              { "maxNetMessageSize", qint64(256) << 20 },
                              { "maxNetUnsentBytes", qint64(64) << 20 },
                              { "maxNetConnectionsPerPeer", 8 },
                              { "maxNetConnections", 64 },
                              { "netTlsOnLoopback", false },
                              { "netTlsCertificate", QString() },
                              { "netTlsKey", QString() },
                              { "maxNetBufferedBytes", qint64(16) << 20 },
                              { "netReconnect", false } };
    auto with = [&start](const QVariantMap &changes) {
        QVariantMap m = start;
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            m.insert(it.key(), it.value());
        return m;
    };
    QTest::newRow("only systemId") << QByteArray(R"({"systemId": "plant-9"})") << QStringList()
                                   << with({ { "systemId", "plant-9" } });
    QTest::newRow("fractional backupPeriod")
            << QByteArray(R"({"backupPeriod": 2.5})") << QStringList() << start;
    QTest::newRow("text backupPeriod")
            << QByteArray(R"({"backupPeriod": "15"})") << QStringList() << start;
    QTest::newRow("whole backupPeriod")
            << QByteArray(R"({"backupPeriod": 30.0, "debug": true})") << QStringList()
            << with({ { "backupPeriod", 30 }, { "debug", true } });
    QTest::newRow("number projectPath")
            << QByteArray(R"({"projectPath": 12, "projectLocked": "yes", "systemId": 4})")
            << QStringList() << start;
    QTest::newRow("project size limit")
            << QByteArray(R"({"projectSizeLimit": 512})") << QStringList()
            << with({ { "projectSizeLimit", 512 } });
    QTest::newRow("project size limit below 1 MiB")
            << QByteArray(R"({"projectSizeLimit": 0})") << QStringList() << start;
    QTest::newRow("net clients")
            << QByteArray(R"({"allowedNetClients": ["10.1.0.0/16", "::1"]})") << QStringList()
            << with({ { "allowedNetClients", QStringList({ "10.1.0.0/16", "::1" }) } });
    QTest::newRow("net clients empty")
            << QByteArray(R"({"allowedNetClients": []})") << QStringList()
            << with({ { "allowedNetClients", QStringList() } });
    QTest::newRow("net clients text")
            << QByteArray(R"({"allowedNetClients": "0.0.0.0/0"})")
            << QStringList({ "^\\[config\\] allowedNetClients is not a list of addresses" })
            << start;
    QTest::newRow("net clients numbers")
            << QByteArray(R"({"allowedNetClients": ["10.0.0.1", 7]})")
            << QStringList({ "^\\[config\\] allowedNetClients is not a list of addresses" })
            << start;
    QTest::newRow("net clients nonsense")
            << QByteArray(R"({"allowedNetClients": ["nonsense", "192.168.2.7"]})")
            << QStringList({ "^\\[config\\] allowedNetClients is neither an address nor a range, "
                             "left out: nonsense" })
            << with({ { "allowedNetClients", QStringList({ "192.168.2.7" }) } });
    QTest::newRow("net bounds")
            << QByteArray(R"({"maxNetMessageSize": 1048576, "maxNetUnsentBytes": 4294967296})")
            << QStringList()
            << with({ { "maxNetMessageSize", qint64(1) << 20 },
                      { "maxNetUnsentBytes", qint64(4) << 30 } });
    QTest::newRow("net connection limits")
            << QByteArray(R"({"maxNetConnectionsPerPeer": 2, "maxNetConnections": 500})")
            << QStringList()
            << with({ { "maxNetConnectionsPerPeer", 2 }, { "maxNetConnections", 500 } });
    QTest::newRow("net tls")
            << QByteArray(R"({"netTlsOnLoopback": true, "netTlsCertificate": "/etc/zel/net.pem", )"
                          R"("netTlsKey": "/etc/zel/net.key"})")
            << QStringList()
            << with({ { "netTlsOnLoopback", true }, { "netTlsCertificate", "/etc/zel/net.pem" },
                      { "netTlsKey", "/etc/zel/net.key" } });
    QTest::newRow("net reconnect")
            << QByteArray(R"({"netReconnect": true})") << QStringList()
            << with({ { "netReconnect", true } });
    for (const char *bad : { "1", "\"yes\"", "null" }) {
        QTest::newRow(qPrintable(QStringLiteral("net reconnect %1").arg(bad)))
                << QByteArray(R"({"netReconnect": )") + bad + "}"
                << QStringList({ "^\\[config\\] netReconnect is not true or false: false$" })
                << start;
    }
    QTest::newRow("net buffered bytes")
            << QByteArray(R"({"maxNetBufferedBytes": 1048576})")
            << QStringList()
            << with({ { "maxNetBufferedBytes", qint64(1) << 20 } });
    for (const char *bad : { "0", "-1", "\"1048576\"" }) {
        QTest::newRow(qPrintable(QStringLiteral("net buffered bytes %1").arg(bad)))
                << QByteArray(R"({"maxNetBufferedBytes": )") + bad + "}"
                << QStringList({ "^\\[config\\] maxNetBufferedBytes is not a positive number of "
                                 "bytes: 16777216 bytes$" })
                << start;
    }
    for (const char *bad : { "0", "2.5", "\"4\"" }) {
        QTest::newRow(qPrintable(QStringLiteral("net connections per peer %1").arg(bad)))
                << QByteArray(R"({"maxNetConnectionsPerPeer": )") + bad + "}"
                << QStringList({ "^\\[config\\] maxNetConnectionsPerPeer is not a positive "
                                 "whole number: 8$" })
                << start;
    }
    for (const char *bad : { "0", "-5", "1.5", "\"1048576\"", "null", "1e300" }) {
        QTest::newRow(qPrintable(QStringLiteral("net message size %1").arg(bad)))
                << QByteArray(R"({"maxNetMessageSize": )") + bad + "}"
                << QStringList({ "^\\[config\\] maxNetMessageSize is not a positive number of "
                                 "bytes: 268435456 bytes$" })
                << start;
    }
}

void tst_Config::keysAndWrongTypes()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, warnings);
    QFETCH(QVariantMap, expected);
    ConfigEngine e;
    e.config->setProjectPath("/before.zelp");
    e.config->setProjectLocked(true);
    e.config->persistence()->setPersistenceProvider(
            new DBPersistenceProvider(e.config->persistence(), e.config));
    writeFile(Config::configFilePath(), json);
    QSignalSpy systemIdChanged(e.config, &Config::systemIdChanged);
    for (const QString &warning : std::as_const(warnings))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    QVERIFY(e.config->load());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(e.config->property(qPrintable(it.key())), it.value());
    QCOMPARE(systemIdChanged.count(), expected.value("systemId") == "default" ? 0 : 1);
    QCOMPARE(e.provider(), nullptr);
}

void tst_Config::providerTypesAreChecked_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("warning");
    QTest::newRow("unknown persistence type")
            << QByteArray(R"({"persistenceManager": {"persistenceProvider": {"@type": "Nope"}}})")
            << "Missing type for \"Nope\"|Unable to find type information for";
    QTest::newRow("login provider as persistence")
            << QByteArray(R"({"persistenceManager": {"persistenceProvider":
                              {"@type": "FileLoginProvider"}}})")
            << "Refused type \"FileLoginProvider\" where zel::PersistenceProvider is expected";
    QTest::newRow("persistence provider as login")
            << QByteArray(R"({"accountManager": {"loginProviders":
                              [{"@type": "DBPersistenceProvider"}]}})")
            << "Refused type \"DBPersistenceProvider\" where LoginProvider is expected";
    QTest::newRow("persistence provider as audit log")
            << QByteArray(R"({"accountManager": {"auditLogProviders":
                              [{"@type": "DBPersistenceProvider"}]}})")
            << "Refused type \"DBPersistenceProvider\" where AuditLogProvider is expected";
}

void tst_Config::providerTypesAreChecked()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, warning);
    ConfigEngine e;
    writeFile(Config::configFilePath(), json);
    for (const QString &each : warning.split(QLatin1Char('|')))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(each)));
    QVERIFY(e.config->load());
    QCOMPARE(e.provider(), nullptr);
    QCOMPARE(e.config->accounts()->loginProviders()->rowCount(), 0);
    QCOMPARE(e.config->accounts()->auditLogProviders()->rowCount(), 0);
    QCOMPARE(e.config->persistence()->findChildren<QObject *>().size(), 0);
}

void tst_Config::saveThenLoadReproducesEverything()
{
    SwallowLog quiet(ConnectionLines + "|^FileLoginProvider::|^\\[fileloginprovider\\]");
    const QString plain = QStringLiteral("password");
    {
        ConfigEngine e;
        Config *c = e.config;
        c->setProjectPath("/plant/p.zelp");
        c->setProjectLocked(true);
        c->setSystemId("plant-3");
        c->setBackupPeriod(25);
        c->setDebug(true);
        c->setSystemDisplayUnitMap("bar: mbar");
        c->setLogDirectory("/logs");
        c->setReportDirectory("/reports");
        c->setAllowedNetClients({ "10.0.0.0/8" });
        c->setFieldbusCouplerHost("10.0.0.20");
        auto *provider = new DBPersistenceProvider(c->persistence(), c);
        provider->db()->setDatabase("Driver={PostgreSQL Unicode};Server=127.0.0.1;");
        provider->db()->setUser("zel");
        provider->db()->setPassword(zel::Scrambler::scramble(plain));
        c->persistence()->setPersistenceProvider(provider);
        c->accounts()->setPwMinimumLength(9);
        c->setPasswordHashCost(10);
        QVERIFY(c->save());
        LoginProvider::setHashCost(LoginProvider::DefaultHashCost);
    }
    const QJsonObject file = readObject(Config::configFilePath());
    QStringList keys = file.keys();
    QCOMPARE(keys, QStringList({ "accountManager", "allowedNetClients", "backupPeriod",
                                 "configFileGroup", "debug", "fieldbusCouplerHost",
                                 "logDirectory", "maxNetBufferedBytes", "maxNetConnections",
                                 "maxNetConnectionsPerPeer", "maxNetMessageSize",
                                 "maxNetUnsentBytes", "netReconnect", "netTlsCertificate",
                                 "netTlsKey", "netTlsOnLoopback", "passwordHashCost",
                                 "persistenceManager", "projectLocked",
                                 "projectPath", "projectSizeLimit", "reportDirectory",
                                 "systemDisplayUnitMap",
                                 "systemId", "version" }));
    QCOMPARE(file.value("version").toInt(), 11);
    const QJsonObject provider =
            file.value("persistenceManager").toObject().value("persistenceProvider").toObject();
    QCOMPARE(provider.value("@type").toString(), QStringLiteral("DBPersistenceProvider"));
    const QString stored = provider.value("db").toObject().value("password").toString();
    QVERIFY(!stored.isEmpty());
    QVERIFY(stored != plain);
    QVERIFY(!QJsonDocument(file).toJson().contains(": \"" + plain.toUtf8() + "\""));
    QCOMPARE(zel::Scrambler::unscramble(stored), plain);

    ConfigEngine e;
    QVERIFY(e.config->load());
    Config *c = e.config;
    QCOMPARE(c->projectPath(), QStringLiteral("/plant/p.zelp"));
    QCOMPARE(c->projectLocked(), true);
    QCOMPARE(c->systemId(), QStringLiteral("plant-3"));
    QCOMPARE(c->backupPeriod(), 25);
    QCOMPARE(c->debug(), true);
    QCOMPARE(c->systemDisplayUnitMap(), QStringLiteral("bar: mbar"));
    QCOMPARE(c->logDirectory(), QStringLiteral("/logs"));
    QCOMPARE(c->reportDirectory(), QStringLiteral("/reports"));
    QCOMPARE(c->allowedNetClients(), QStringList({ "10.0.0.0/8" }));
    QCOMPARE(c->fieldbusCouplerHost(), QStringLiteral("10.0.0.20"));
    QCOMPARE(c->accounts()->pwMinimumLength(), 9);
    QCOMPARE(file.value("passwordHashCost").toInt(), 10);
    QCOMPARE(c->passwordHashCost(), 10);
    // New hashes take the setting; the login providers hash through it.
    QVERIFY(LoginProvider::hashPassword(QStringLiteral("x")).startsWith("$2b$10$"));
    LoginProvider::setHashCost(LoginProvider::DefaultHashCost);
    auto *loaded = qobject_cast<DBPersistenceProvider *>(e.provider());
    QVERIFY(loaded);
    QCOMPARE(loaded->systemIdProvider(), static_cast<zel::SystemIdProvider *>(c));
    QCOMPARE(loaded->db()->user(), QStringLiteral("zel"));
    QCOMPARE(loaded->db()->password(), stored);
}

void tst_Config::passwordHashCost_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("cost");
    QTest::addColumn<bool>("warned");
    QTest::newRow("missing") << QByteArray("{}") << 12 << false;
    QTest::newRow("lowest") << QByteArray(R"({"passwordHashCost": 4})") << 4 << false;
    QTest::newRow("highest") << QByteArray(R"({"passwordHashCost": 16})") << 16 << false;
    QTest::newRow("below") << QByteArray(R"({"passwordHashCost": 3})") << 12 << true;
    QTest::newRow("above") << QByteArray(R"({"passwordHashCost": 31})") << 12 << true;
    QTest::newRow("fraction") << QByteArray(R"({"passwordHashCost": 8.5})") << 12 << false;
    QTest::newRow("text") << QByteArray(R"({"passwordHashCost": "8"})") << 12 << false;
}

// bcrypt's cost is an installation setting: a cost in range is taken, anything else keeps the
// current one (out of range with a warning).
void tst_Config::passwordHashCost()
{
    QFETCH(QByteArray, json);
    QFETCH(int, cost);
    QFETCH(bool, warned);
    SwallowLog quiet(ConnectionLines + "|^FileLoginProvider::|^\\[fileloginprovider\\]");
    ConfigEngine e;
    writeFile(Config::configFilePath(), json);
    if (warned)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^\\[config\\] passwordHashCost \\d+ is outside "
                                                "4 to 16; it stays 12$"));
    QSignalSpy changed(e.config, &Config::passwordHashCostChanged);
    QVERIFY(e.config->load());
    QCOMPARE(e.config->passwordHashCost(), cost);
    QCOMPARE(LoginProvider::hashCost(), cost);
    QCOMPARE(changed.size(), cost == 12 ? 0 : 1);
    LoginProvider::setHashCost(LoginProvider::DefaultHashCost);
}

void tst_Config::failedSaveKeepsTheOldFile()
{
    ConfigEngine e;
    e.config->setSystemId("first");
    QVERIFY(e.config->save());
    const QByteArray before = [] {
        QFile f(Config::configFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(before.contains("first"));

    e.config->setSystemId("second");
    // Files may not grow past 64 bytes: the write fails (with EFBIG instead of the signal).
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limit {}, old {};
    getrlimit(RLIMIT_FSIZE, &old);
    limit = old;
    limit.rlim_cur = 64;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[config\\] save "
                                            + QRegularExpression::escape(Config::configFilePath())
                                            + " : "));
    const bool saved = e.config->save();
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);
    QVERIFY(!saved);
    QFile after(Config::configFilePath());
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
    QCOMPARE(QDir(m_machine).entryList(QDir::Files | QDir::Hidden),
             QStringList({ "config.json" }));
}

void tst_Config::saveWritesOnlyWhatChanged_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("whole");
    QTest::newRow("current format: the changes") << int(zel::JsonContext::CurrentJsonVersion)
                                                  << false;
    QTest::newRow("older format: all of it") << int(zel::JsonContext::CurrentJsonVersion) - 1
                                             << true;
}

// A setting saved over a file that was read keeps every other line of it as it was, keys this
// program does not know among them, and adds no default nobody set; a file of an older format is
// written whole in the current one.
void tst_Config::saveWritesOnlyWhatChanged()
{
    QFETCH(int, version);
    QFETCH(bool, whole);
    const QJsonObject original { { "version", version },
                                 { "systemId", "plant-1" },
                                 { "backupPeriod", 3 },
                                 { "comment", "kept by hand" } };
    writeFile(Config::configFilePath(), QJsonDocument(original).toJson());
    ConfigEngine e;
    QVERIFY(e.config->load());

    e.config->setBackupPeriod(0);
    QVERIFY(e.config->save());
    QJsonObject expected = original;
    expected.insert("backupPeriod", 0);
    const QJsonObject first = readObject(Config::configFilePath());
    if (whole) {
        QCOMPARE(first.value("version").toInt(), int(zel::JsonContext::CurrentJsonVersion));
        QCOMPARE(first.value("fieldbusCouplerHost").toString(), e.config->fieldbusCouplerHost());
        QCOMPARE(first.value("backupPeriod").toInt(), 0);
        QCOMPARE(first.value("systemId").toString(), QStringLiteral("plant-1"));
        return;
    }
    QCOMPARE(first, expected);

    // The next save compares with what the last one wrote; a setting set back to what the file
    // says leaves it.
    e.config->setFieldbusCouplerHost("127.0.0.5");
    e.config->setSystemId("plant-2");
    e.config->setSystemId("plant-1");
    QVERIFY(e.config->save());
    expected.insert("fieldbusCouplerHost", "127.0.0.5");
    QCOMPARE(readObject(Config::configFilePath()), expected);

    ConfigEngine again;
    QVERIFY(again.config->load());
    QCOMPARE(again.config->backupPeriod(), 0);
    QCOMPARE(again.config->fieldbusCouplerHost(), QStringLiteral("127.0.0.5"));
}

void tst_Config::importAndExport()
{
    ConfigEngine e;
    const QString exported = m_root.filePath("export/c.json");
    QDir().mkpath(QFileInfo(exported).absolutePath());
    e.config->setSystemId("exported");
    e.config->setBackupPeriod(42);
    QVERIFY(e.config->saveToFile(exported));
    QVERIFY(!QFileInfo::exists(Config::configFilePath()));

    ConfigEngine other;
    QVERIFY(other.config->loadFromFile(exported));
    QCOMPARE(other.config->systemId(), QStringLiteral("exported"));
    QCOMPARE(other.config->backupPeriod(), 42);

    // An import that is no configuration changes nothing.
    const QString array = m_root.filePath("export/array.json");
    writeFile(array, "[1, 2]");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[config\\] import "));
    QVERIFY(!other.config->loadFromFile(array));
    QCOMPARE(other.config->systemId(), QStringLiteral("exported"));
}

void tst_Config::scriptsSeeConfig()
{
    zel::Units units { nullptr };
    zel::Context context { nullptr, nullptr, nullptr, &units, nullptr, nullptr };
    std::unique_ptr<zel::ScriptEngine> script;
    {
        ConfigEngine e;
        e.config->setSystemId("plant-s");
        script = std::make_unique<zel::ScriptEngine>(&context, nullptr, nullptr);
        QJSEngine *js = script->jsEngine();
        QCOMPARE(js->evaluate("$config.systemId").toString(), QStringLiteral("plant-s"));
        QCOMPARE(js->evaluate("$config.productVersion").toString(), QStringLiteral("1.14.21"));
        QCOMPARE(js->evaluate("$config.user").toString(), QString());
        QCOMPARE(e.config->scriptType(), QMetaType::fromType<SConfig *>());
    }
    // The Config is gone: the old engine's object answers empty, new engines get none.
    QCOMPARE(script->jsEngine()->evaluate("$config.systemId").toString(), QString());
    zel::ScriptEngine later(&context, nullptr, nullptr);
    QVERIFY(later.jsEngine()->evaluate("typeof $config").toString() == "undefined");
}

QTEST_MAIN(tst_Config)
#include "tst_config.moc"

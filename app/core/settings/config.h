#pragma once

#include "app_core_export.h"

#include "app/core/accounts/saccountmanager.h"
#include "zel/core/param/scriptable.h"
#include "zel/core/param/systemidprovider.h"
#include "zel/serialize/jsonserializable.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

namespace zel {
class ObjectFactoryRegistry;
class PersistenceManager;
} // namespace zel

class AccountManager;

Q_MOC_INCLUDE("app/core/accounts/accountmanager.h")
Q_MOC_INCLUDE("zel/core/param/persistencemanager.h")

// The installation's system configuration, "config.json" in the machine-wide configuration
// folder: the project the installation runs, its system id, backup period, debug mode, display
// unit map, log and report folders, the peers the instance network accepts, and (through the
// persistence and account managers it fills) the persistence provider, login providers, audit
// logs and account settings. The main program loads it once at start; the configuration program
// edits and saves it. It is the SystemIdProvider of the persistence and audit-log providers, and
// scripts see it as `$config`. QML singleton of app.core made on the singleton stack after the
// object factory registry, the persistence manager and the account manager (not owned).
// GUI thread only.
class APP_CORE_EXPORT Config : public QObject,
                               public zel::JsonSerializable,
                               public zel::SystemIdProvider,
                               public zel::Scriptable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable zel::SystemIdProvider zel::Scriptable)
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString logDirectory READ logDirectory WRITE setLogDirectory NOTIFY
                       logDirectoryChanged)
    Q_PROPERTY(QString reportDirectory READ reportDirectory WRITE setReportDirectory NOTIFY
                       reportDirectoryChanged)
    Q_PROPERTY(QString systemId READ systemId WRITE setSystemId NOTIFY systemIdChanged)
    Q_PROPERTY(QString systemDisplayUnitMap READ systemDisplayUnitMap WRITE
                       setSystemDisplayUnitMap NOTIFY systemDisplayUnitMapChanged)
    Q_PROPERTY(QString projectPath READ projectPath WRITE setProjectPath NOTIFY projectPathChanged)
    Q_PROPERTY(bool projectLocked READ projectLocked WRITE setProjectLocked NOTIFY
                       projectLockedChanged)
    Q_PROPERTY(int projectSizeLimit READ projectSizeLimit WRITE setProjectSizeLimit NOTIFY
                       projectSizeLimitChanged)
    Q_PROPERTY(QString configPath READ configFilePath CONSTANT)
    Q_PROPERTY(int backupPeriod READ backupPeriod WRITE setBackupPeriod NOTIFY backupPeriodChanged)
    Q_PROPERTY(bool debug READ debug WRITE setDebug NOTIFY debugChanged)
    Q_PROPERTY(int passwordHashCost READ passwordHashCost WRITE setPasswordHashCost NOTIFY
                       passwordHashCostChanged)
    Q_PROPERTY(AccountManager *accounts READ accounts CONSTANT)
    Q_PROPERTY(zel::PersistenceManager *persistence READ persistence CONSTANT)
    Q_PROPERTY(QStringList allowedNetClients READ allowedNetClients WRITE setAllowedNetClients
                       NOTIFY allowedNetClientsChanged)
    Q_PROPERTY(qint64 maxNetMessageSize READ maxNetMessageSize WRITE setMaxNetMessageSize
                       NOTIFY maxNetMessageSizeChanged)
    Q_PROPERTY(qint64 maxNetUnsentBytes READ maxNetUnsentBytes WRITE setMaxNetUnsentBytes
                       NOTIFY maxNetUnsentBytesChanged)
    Q_PROPERTY(int maxNetConnectionsPerPeer READ maxNetConnectionsPerPeer
                       WRITE setMaxNetConnectionsPerPeer NOTIFY maxNetConnectionsChanged)
    Q_PROPERTY(int maxNetConnections READ maxNetConnections WRITE setMaxNetConnections
                       NOTIFY maxNetConnectionsChanged)
    Q_PROPERTY(bool netTlsOnLoopback READ netTlsOnLoopback WRITE setNetTlsOnLoopback
                       NOTIFY netTlsChanged)
    Q_PROPERTY(QString netTlsCertificate READ netTlsCertificate WRITE setNetTlsCertificate
                       NOTIFY netTlsChanged)
    Q_PROPERTY(QString netTlsKey READ netTlsKey WRITE setNetTlsKey NOTIFY netTlsChanged)
    Q_PROPERTY(qint64 maxNetBufferedBytes READ maxNetBufferedBytes WRITE setMaxNetBufferedBytes
                       NOTIFY maxNetBufferedBytesChanged)
    Q_PROPERTY(bool netReconnect READ netReconnect WRITE setNetReconnect
                       NOTIFY netReconnectChanged)
    Q_PROPERTY(QString fieldbusCouplerHost READ fieldbusCouplerHost WRITE setFieldbusCouplerHost
                       NOTIFY fieldbusCouplerHostChanged)
    Q_PROPERTY(QString configFileGroup READ configFileGroup WRITE setConfigFileGroup NOTIFY
                       configFileGroupChanged)

public:
    static constexpr int DefaultProjectSizeLimit = 256;
    static const QString DefaultFieldbusCouplerHost;

    Config(QObject *parent, AccountManager *accountManager,
           zel::PersistenceManager *persistenceManager,
           zel::ObjectFactoryRegistry *factoryRegistry);
    ~Config() override;

    static Config *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    QString logDirectory() const { return m_logDirectory; }
    void setLogDirectory(const QString &value);
    QString reportDirectory() const { return m_reportDirectory; }
    void setReportDirectory(const QString &value);
    QString systemId() const override { return m_systemId; }
    void setSystemId(const QString &value);
    QString systemDisplayUnitMap() const { return m_systemDisplayUnitMap; }
    void setSystemDisplayUnitMap(const QString &value);
    QString projectPath() const { return m_projectPath; }
    void setProjectPath(const QString &value);
    bool projectLocked() const { return m_projectLocked; }
    void setProjectLocked(bool value);
    // MiB that opening a project file may take in memory, its entries inflated; 256 by default.
    int projectSizeLimit() const { return m_projectSizeLimit; }
    void setProjectSizeLimit(int mebibytes);
    int backupPeriod() const { return m_backupPeriod; }
    void setBackupPeriod(int minutes);
    bool debug() const { return m_debug; }
    void setDebug(bool value);
    // bcrypt's cost for the password hashes made from now on (key "passwordHashCost"), 4 to 16,
    // 12 by default; the process-wide LoginProvider::hashCost(). A value out of range is
    // refused with a warning and changes nothing.
    int passwordHashCost() const;
    void setPasswordHashCost(int cost);
    AccountManager *accounts() const { return m_accountManager; }
    zel::PersistenceManager *persistence() const { return m_persistenceManager; }
    // Addresses and CIDR ranges the instance network server accepts; loopback only by default.
    // A list holding anything else is refused with a warning and the list stays as it was.
    QStringList allowedNetClients() const { return m_allowedNetClients; }
    void setAllowedNetClients(const QStringList &entries);
    // The longest message (bytes) the instance network takes from a peer, 256 MiB by default.
    qint64 maxNetMessageSize() const { return m_maxNetMessageSize; }
    void setMaxNetMessageSize(qint64 bytes);
    // The bytes a peer may leave unread before it is dropped (at least twice the last model
    // sent), 64 MiB by default.
    qint64 maxNetUnsentBytes() const { return m_maxNetUnsentBytes; }
    void setMaxNetUnsentBytes(qint64 bytes);
    // The connections the instance network server keeps open from one peer address (8 by
    // default) and from all peers together (64 by default).
    int maxNetConnectionsPerPeer() const { return m_maxNetConnectionsPerPeer; }
    void setMaxNetConnectionsPerPeer(int count);
    int maxNetConnections() const { return m_maxNetConnections; }
    void setMaxNetConnections(int count);
    // The instance network runs TLS once the server admits a peer beyond loopback; with
    // netTlsOnLoopback on loopback too (server and client). netTlsCertificate and netTlsKey name
    // the server's certificate and key (PEM files, both or neither); empty, the server makes a
    // self-signed pair in the per-user folder at its first listen.
    bool netTlsOnLoopback() const { return m_netTlsOnLoopback; }
    void setNetTlsOnLoopback(bool on);
    QString netTlsCertificate() const { return m_netTlsCertificate; }
    void setNetTlsCertificate(const QString &path);
    QString netTlsKey() const { return m_netTlsKey; }
    void setNetTlsKey(const QString &path);
    // The bytes of unfinished messages the server's connections may hold together (16 MiB by
    // default); the connection that would pass it is closed.
    qint64 maxNetBufferedBytes() const { return m_maxNetBufferedBytes; }
    void setMaxNetBufferedBytes(qint64 bytes);
    // Whether a client that lost its server connects again by itself, waiting 1, 2, 4 ... up
    // to 30 s between attempts; off by default (the window then offers Reconnect).
    bool netReconnect() const { return m_netReconnect; }
    void setNetReconnect(bool reconnect);
    // The address a fieldbus coupler added to the hardware starts with, "192.168.1.100" by
    // default; the program hands it to the class descriptions' template.
    QString fieldbusCouplerHost() const { return m_fieldbusCouplerHost; }
    void setFieldbusCouplerHost(const QString &host);
    // The group whose members may read "config.json": with one, save() writes it 0640 and of
    // that group, for the bcrypt hash and scrambled passwords it holds; empty (the default),
    // the file keeps the mode it has, or the umask's for a new one, readable by every account.
    QString configFileGroup() const { return m_configFileGroup; }
    void setConfigFileGroup(const QString &group);

    // The machine-wide folder that holds "config.json" (shared by both programs).
    static QString machineConfigFolder();
    // Its "config.json", in native separators.
    static QString configFilePath();
    // The per-user folder of both programs, which holds the default parameter database.
    static QString userDataFolder();

    // Reads "config.json". Without the file: the built-in defaults (an SQLite parameter
    // database in the per-user folder, one users-file login provider "Local") and false. A file
    // that exists but cannot be read or is not a JSON object: a warning, false, and nothing
    // changed.
    Q_INVOKABLE bool load();
    // Writes "config.json" (a crash leaves the old or the new file), mode and group set before
    // it takes the old one's place. Over a file that load() read in the current format only
    // what changed since is written, down into nested objects, so that a setting nobody touched
    // stays as the file had it (or absent); otherwise the whole configuration. False false with a warning when that fails or the
    // configFileGroup does not exist, the old file untouched.
    Q_INVOKABLE bool save();
    // Applies the configuration in `path`; false with a warning, and nothing changed, when the
    // file has a fileProblem.
    Q_INVOKABLE bool loadFromFile(const QString &path);
    // False when the file cannot be written (a critical line says why). Elevated for a user, the
    // file becomes that user's and no link is followed on the way (zel::UserFiles).
    Q_INVOKABLE bool saveToFile(const QString &path);
    // Why the last saveToFile wrote nothing, when it could tell (such as "… is a symbolic link;
    // not written"); empty after one that succeeded.
    Q_INVOKABLE QString exportProblem() const { return m_exportProblem; }
    // Why the file at `path` ("config.json" when empty) cannot replace the configuration in use,
    // naming the file and the error: missing, unreadable, not a JSON object, or naming a type
    // ("@type") this program does not know. Empty when it can.
    Q_INVOKABLE QString fileProblem(const QString &path) const;
    // Copies "config.json" to "config.json.unreadable-<UTC time>" before a save replaces a file
    // that could not be read; the copy's path, or empty (with a warning) when it failed.
    Q_INVOKABLE QString keepUnreadable();

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

    QJSValue toScriptValue(zel::ScriptEngine *engine) override;
    QMetaType scriptType() const override;

signals:
    void projectPathChanged();
    void projectLockedChanged();
    void projectSizeLimitChanged();
    void systemIdChanged();
    void backupPeriodChanged();
    void debugChanged();
    void passwordHashCostChanged();
    void systemDisplayUnitMapChanged();
    void logDirectoryChanged();
    void reportDirectoryChanged();
    void allowedNetClientsChanged();
    void maxNetMessageSizeChanged();
    void maxNetUnsentBytesChanged();
    void maxNetConnectionsChanged();
    void netTlsChanged();
    void maxNetBufferedBytesChanged();
    void netReconnectChanged();
    void fieldbusCouplerHostChanged();
    void configFileGroupChanged();

private:
    void installDefaults(const QString &reason);
    void readAllowedNetClients(const QJsonValue &value);
    // A positive whole number of bytes, else the default with a warning; absent: the default.
    static qint64 readByteCount(const QJsonValue &value, const QString &key, qint64 fallback);
    static int readCount(const QJsonValue &value, const QString &key, int fallback);

    QString m_logDirectory;
    QString m_reportDirectory;
    QString m_projectPath;
    bool m_projectLocked = false;
    int m_projectSizeLimit = DefaultProjectSizeLimit;
    AccountManager *const m_accountManager;
    zel::PersistenceManager *const m_persistenceManager;
    zel::ObjectFactoryRegistry *const m_factoryRegistry;
    QString m_systemId = QStringLiteral("default");
    int m_backupPeriod = 10;
    bool m_debug = false;
    QString m_systemDisplayUnitMap;
    QStringList m_allowedNetClients;
    qint64 m_maxNetMessageSize;
    qint64 m_maxNetUnsentBytes;
    int m_maxNetConnectionsPerPeer;
    int m_maxNetConnections;
    bool m_netTlsOnLoopback = false;
    QString m_netTlsCertificate;
    QString m_netTlsKey;
    qint64 m_maxNetBufferedBytes;
    bool m_netReconnect = false;
    QString m_fieldbusCouplerHost = DefaultFieldbusCouplerHost;
    QString m_configFileGroup;
    // The provider the defaults installed, deleted when the defaults are installed again.
    QPointer<QObject> m_defaultProvider;
    QString m_exportProblem;
    // "config.json" as load() read it or save() last wrote it, and the configuration then; both
    // empty when the file on disk is not known (none, unreadable, an older format).
    QJsonObject m_fileText;
    QJsonObject m_fileState;
};

// `$config` in scripts: read-only facts of the installation. Refers to the Config without owning
// it (empty texts once it is gone); owned by the script engine that made it.
class APP_CORE_EXPORT SConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString systemId READ systemId CONSTANT)
    Q_PROPERTY(SAccountManager accounts READ accounts CONSTANT)
    Q_PROPERTY(QString user READ user CONSTANT)
    Q_PROPERTY(QString role READ role CONSTANT)
    Q_PROPERTY(QString productVersion READ productVersion CONSTANT)

public:
    // `engine` is the one whose scripts see this object: audit entries through `accounts`
    // name their program from it.
    SConfig(Config *config, zel::ScriptEngine *engine);

    QString systemId() const;
    // Asks for no signature.
    SAccountManager accounts() const;
    QString user() const;
    QString role() const;
    QString productVersion() const;

private:
    QPointer<Config> m_config;
    QPointer<zel::ScriptEngine> m_engine;
};

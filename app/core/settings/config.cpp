/*
 * Keeps the program's settings, reads them from and writes them to the machine's config.json, and
 * shows some of them to scripts. Loading and importing go through fromJson(), which checks the
 * values and hands them to setters that emit only on a real change; saving and exporting go
 * through toJson(). load() and save() also keep a pair, the file's text and the state it produced,
 * so that a save changes only those parts of the file whose settings changed since. The account
 * and persistence managers are stored in the same document but belong to others, and must exist
 * before a Config is made.
 */
#include "app/core/settings/config.h"

#include "app/core/accounts/accountmanager.h"
#include "app/core/settings/dbpersistenceprovider.h"
#include "app/core/accounts/loginprovider.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/core/script/scriptengine.h"
#include "zel/net/net.h"
#include "zel/net/netallowlist.h"
#include "zel/platform/userfiles.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/utils/file.h"
#include "zel/version.h"

#include <QDebug>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Qt's type registration generates these functions for the two QML modules. They are declared by
// hand because create() passes their addresses to importModule().
void qml_register_types_zel_serialize();
void qml_register_types_zel_core();

namespace {

// These texts are the file format: after renaming one, the value in existing files counts as
// absent.
const QString VersionKey = QStringLiteral("version");
const QString ProjectPathKey = QStringLiteral("projectPath");
const QString ProjectLockedKey = QStringLiteral("projectLocked");
const QString ProjectSizeLimitKey = QStringLiteral("projectSizeLimit");
const QString SystemIdKey = QStringLiteral("systemId");
const QString PersistenceManagerKey = QStringLiteral("persistenceManager");
const QString AccountManagerKey = QStringLiteral("accountManager");
const QString BackupPeriodKey = QStringLiteral("backupPeriod");
const QString DebugKey = QStringLiteral("debug");
const QString PasswordHashCostKey = QStringLiteral("passwordHashCost");
const QString SystemDisplayUnitMapKey = QStringLiteral("systemDisplayUnitMap");
const QString LogDirectoryKey = QStringLiteral("logDirectory");
const QString ReportDirectoryKey = QStringLiteral("reportDirectory");
const QString AllowedNetClientsKey = QStringLiteral("allowedNetClients");
const QString MaxNetMessageSizeKey = QStringLiteral("maxNetMessageSize");
const QString MaxNetUnsentBytesKey = QStringLiteral("maxNetUnsentBytes");
const QString MaxNetConnectionsPerPeerKey = QStringLiteral("maxNetConnectionsPerPeer");
const QString MaxNetConnectionsKey = QStringLiteral("maxNetConnections");
const QString NetTlsOnLoopbackKey = QStringLiteral("netTlsOnLoopback");
const QString NetTlsCertificateKey = QStringLiteral("netTlsCertificate");
const QString NetTlsKeyKey = QStringLiteral("netTlsKey");
const QString MaxNetBufferedBytesKey = QStringLiteral("maxNetBufferedBytes");
const QString NetReconnectKey = QStringLiteral("netReconnect");
const QString FieldbusCouplerHostKey = QStringLiteral("fieldbusCouplerHost");
const QString ConfigFileGroupKey = QStringLiteral("configFileGroup");

// Gives the open file `fd` to `group` and makes it readable by that group alone (0640); why not,
// or an empty text.
QString restrictToGroup(int fd, const QString &group)
{
    const QByteArray name = group.toLocal8Bit();
    // sysconf() gives -1 when the system names no size. The size is only a hint in any case, so
    // the buffer doubles for as long as the lookup answers ERANGE.
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    struct group entry = {};
    struct group *found = nullptr;
    int error = 0;
    while ((error = ::getgrnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found))
           == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    // getgrnam_r() returns its error instead of setting errno. No entry together with error 0
    // means that the lookup worked and the group does not exist.
    if (!found) {
        return error ? QStringLiteral("the group %1 cannot be looked up: %2")
                               .arg(group, QString::fromLocal8Bit(std::strerror(error)))
                     : QStringLiteral("there is no group %1").arg(group);
    }
    // An owner of -1 leaves the owner unchanged. The group is set before the mode, so that the
    // read permission never goes to the group the file had before.
    if (::fchown(fd, uid_t(-1), found->gr_gid) != 0 || ::fchmod(fd, 0640) != 0) {
        return QStringLiteral("cannot give it to the group %1: %2")
                .arg(group, QString::fromLocal8Bit(std::strerror(errno)));
    }
    return QString();
}

// A whole number that fits an int; fractions and other types count as absent.
bool readInt(const QJsonValue &value, int *out)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // Checked before the conversion, because converting a double outside the int range is
    // undefined. 5.0 passes as 5; 5.5 and 3000000000 are refused, and *out then keeps its value.
    if (std::trunc(number) != number || number < INT_MIN || number > INT_MAX)
        return false;
    *out = int(number);
    return true;
}

// Tells whether the member really changed. The setters emit only then, so writing back an equal
// value sets off no further round of updates.
template<typename T> bool assign(T &member, const T &value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

} // namespace

const QString Config::DefaultFieldbusCouplerHost = QStringLiteral("192.168.1.100");

Config::Config(QObject *parent, AccountManager *accountManager,
               zel::PersistenceManager *persistenceManager,
               zel::ObjectFactoryRegistry *factoryRegistry)
    : QObject(parent)
    , m_accountManager(accountManager)
    , m_persistenceManager(persistenceManager)
    , m_factoryRegistry(factoryRegistry)
    , m_allowedNetClients(zel::NetAllowList::defaultEntries())
    , m_maxNetMessageSize(zel::Net::DefaultMaxMessageSize)
    , m_maxNetUnsentBytes(zel::Net::DefaultMaxUnsentBytes)
    , m_maxNetConnectionsPerPeer(zel::Net::DefaultMaxConnectionsPerPeer)
    , m_maxNetConnections(zel::Net::DefaultMaxConnections)
    , m_maxNetBufferedBytes(zel::Net::DefaultMaxBufferedBytes)
{
    // These checks exist only in builds with assertions. The pointers are used later without a
    // test, so all three must be valid.
    Q_ASSERT_X(persistenceManager, "Config", "persistenceManager");
    Q_ASSERT_X(factoryRegistry, "Config", "factoryRegistry");
    Q_ASSERT_X(accountManager, "Config", "accountManager");
    // The registration is not undone when this object goes, hence the guarded pointer: a script
    // engine set up after that simply gets no $config.
    zel::ScriptEngine::registerExtension([config = QPointer<Config>(this)](zel::ScriptEngine *e) {
        if (!config)
            return;
        e->jsEngine()->globalObject().setProperty(QStringLiteral("$config"),
                                                  config->toScriptValue(e));
    });
}

Config::~Config() = default;

Config *Config::create(QQmlEngine *engine, QJSEngine *)
{
    // The modules must be imported before their singletons can be asked for below.
    zel::QmlSingletonStack::importModule(engine, "zel.serialize", "ObjectFactoryRegistry",
                                         &qml_register_types_zel_serialize);
    zel::QmlSingletonStack::importModule(engine, "zel.core", "PersistenceManager",
                                         &qml_register_types_zel_core);
    zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(engine);
    auto *factories =
            stack->instance<zel::ObjectFactoryRegistry>("zel.serialize", "ObjectFactoryRegistry");
    auto *persistence = stack->instance<zel::PersistenceManager>("zel.core", "PersistenceManager");
    auto *accounts = stack->instance<AccountManager>("app.core", "AccountManager");
    // Made only after the three objects it works with have been obtained, and given no parent.
    auto *config = new Config(nullptr, accounts, persistence, factories);
    stack->push(config);
    return config;
}

// Like most setters here it takes any value and stays silent when nothing changes. Where a setting
// has a range, the check is in the setter itself or in fromJson().
void Config::setLogDirectory(const QString &value)
{
    if (assign(m_logDirectory, value))
        emit logDirectoryChanged();
}

void Config::setReportDirectory(const QString &value)
{
    if (assign(m_reportDirectory, value))
        emit reportDirectoryChanged();
}

void Config::setSystemId(const QString &value)
{
    if (assign(m_systemId, value))
        emit systemIdChanged();
}

void Config::setSystemDisplayUnitMap(const QString &value)
{
    if (assign(m_systemDisplayUnitMap, value))
        emit systemDisplayUnitMapChanged();
}

void Config::setProjectPath(const QString &value)
{
    if (assign(m_projectPath, value))
        emit projectPathChanged();
}

void Config::setProjectLocked(bool value)
{
    if (assign(m_projectLocked, value))
        emit projectLockedChanged();
}

// In MiB. The lower limit of 1 is applied by fromJson(), not here.
void Config::setProjectSizeLimit(int mebibytes)
{
    if (assign(m_projectSizeLimit, mebibytes))
        emit projectSizeLimitChanged();
}

void Config::setBackupPeriod(int minutes)
{
    if (assign(m_backupPeriod, minutes))
        emit backupPeriodChanged();
}

int Config::passwordHashCost() const
{
    // There is no member for it: LoginProvider holds the value, and toJson() reads it from there
    // too.
    return LoginProvider::hashCost();
}

void Config::setPasswordHashCost(int cost)
{
    if (cost == LoginProvider::hashCost())
        return;
    // A refused cost leaves the old one in force. The warning names the setting, the refused
    // number, the allowed range and the cost that stays.
    if (!LoginProvider::setHashCost(cost)) {
        qWarning().noquote() << QStringLiteral("[config] %1 %2 is outside %3 to %4; it stays %5")
                                        .arg(PasswordHashCostKey)
                                        .arg(cost)
                                        .arg(LoginProvider::MinimumHashCost)
                                        .arg(LoginProvider::MaximumHashCost)
                                        .arg(LoginProvider::hashCost());
        return;
    }
    emit passwordHashCostChanged();
}

void Config::setDebug(bool value)
{
    if (assign(m_debug, value))
        emit debugChanged();
}

void Config::setAllowedNetClients(const QStringList &entries)
{
    QStringList invalid;
    // The temporary list is built only to have the entries parsed; what it cannot take ends up in
    // `invalid`. One such entry refuses the whole new list, while readAllowedNetClients() drops
    // single entries before it calls this.
    zel::NetAllowList(entries, &invalid);
    if (!invalid.isEmpty()) {
        qWarning().noquote() << "[config]" << AllowedNetClientsKey
                             << "takes addresses and networks only, not" << invalid.join(", ")
                             << "; the list is unchanged";
        return;
    }
    if (assign(m_allowedNetClients, entries))
        emit allowedNetClientsChanged();
}

void Config::setMaxNetMessageSize(qint64 bytes)
{
    // Zero or a negative size is ignored without a message and the current limit stays; the other
    // network limits do the same.
    if (bytes > 0 && assign(m_maxNetMessageSize, bytes))
        emit maxNetMessageSizeChanged();
}

void Config::setFieldbusCouplerHost(const QString &host)
{
    if (assign(m_fieldbusCouplerHost, host))
        emit fieldbusCouplerHostChanged();
}

void Config::setConfigFileGroup(const QString &group)
{
    // Trimmed before the comparison, so surrounding blanks are no change. A name of blanks only
    // becomes empty, and save() then leaves the file's group and mode alone.
    if (assign(m_configFileGroup, group.trimmed()))
        emit configFileGroupChanged();
}

void Config::setMaxNetUnsentBytes(qint64 bytes)
{
    if (bytes > 0 && assign(m_maxNetUnsentBytes, bytes))
        emit maxNetUnsentBytesChanged();
}

void Config::setMaxNetConnectionsPerPeer(int count)
{
    if (count > 0 && assign(m_maxNetConnectionsPerPeer, count))
        emit maxNetConnectionsChanged();
}

void Config::setMaxNetConnections(int count)
{
    if (count > 0 && assign(m_maxNetConnections, count))
        emit maxNetConnectionsChanged();
}

void Config::setNetTlsOnLoopback(bool on)
{
    if (assign(m_netTlsOnLoopback, on))
        emit netTlsChanged();
}

void Config::setNetTlsCertificate(const QString &path)
{
    if (assign(m_netTlsCertificate, path))
        emit netTlsChanged();
}

void Config::setNetTlsKey(const QString &path)
{
    if (assign(m_netTlsKey, path))
        emit netTlsChanged();
}

void Config::setNetReconnect(bool reconnect)
{
    if (assign(m_netReconnect, reconnect))
        emit netReconnectChanged();
}

void Config::setMaxNetBufferedBytes(qint64 bytes)
{
    if (bytes > 0 && assign(m_maxNetBufferedBytes, bytes))
        emit maxNetBufferedBytesChanged();
}

QString Config::machineConfigFolder()
{
    // The writable entry is the user's own; the next one is the machine's (XDG_CONFIG_DIRS).
    const QString writable = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    const QStringList locations =
            QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation);
    for (const QString &location : locations) {
        // The first location that is not the user's own wins. "/.." takes off the application's
        // folder, so "/etc/xdg/App" gives "/etc/xdg/ZEL".
        if (location != writable)
            return QDir::cleanPath(location + QStringLiteral("/../ZEL"));
    }
    // Reached only when the platform lists no location besides the user's own.
    return QDir::cleanPath(zel::File::readOnlyConfigLocation() + QStringLiteral("/ZEL"));
}

QString Config::configFilePath()
{
    return QDir::toNativeSeparators(machineConfigFolder() + QStringLiteral("/config.json"));
}

QString Config::userDataFolder()
{
    // A sibling of the application's own folder, formed as in machineConfigFolder() but for the
    // user: the users file and the database live here.
    return QDir::cleanPath(zel::File::appConfigPath() + QStringLiteral("/../ZEL"));
}

// True only when a file was read and applied. A missing file also returns false, but has put the
// defaults in place; after an unreadable one the settings are as before.
bool Config::load()
{
    // Cleared first: if this load fails, the next save() has nothing to merge with and writes the
    // whole state instead of patching the text of an earlier load.
    m_fileText = QJsonObject();
    m_fileState = QJsonObject();
    const QString path = configFilePath();
    QFile file(path);
    if (!file.exists()) {
        installDefaults(path);
        return false;
    }
    QString problem;
    QJsonDocument document;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        const QByteArray text = file.readAll();
        QJsonParseError parseError;
        document = QJsonDocument::fromJson(text, &parseError);
        // The read error comes first, because a text cut short by it would usually show up as a
        // parse error and hide the real cause.
        if (file.error() != QFileDevice::NoError)
            problem = file.errorString();
        else if (parseError.error != QJsonParseError::NoError)
            problem = parseError.errorString();
        else if (!document.isObject())
            problem = QStringLiteral("not a JSON object");
    }
    if (!problem.isEmpty()) {
        // The configuration in use stays as it is: nothing half-read replaces it.
        qWarning().noquote() << "[config] load" << path << ":" << problem;
        return false;
    }
    zel::JsonContext context(m_factoryRegistry);
    fromJson(document.object(), &context);
    // What a save compares with. A file of an older format is not merged into: its untouched
    // parts would be read as the current format.
    int version = 0;
    if (readInt(document.object().value(VersionKey), &version)
        && version == zel::JsonContext::CurrentJsonVersion) {
        m_fileText = document.object();
        zel::JsonContext state(m_factoryRegistry);
        // Taken from the settings after loading, not from the file, so that a value fromJson()
        // replaced does not look like a change. With a projectSizeLimit of 0 in the file, the
        // snapshot and a later save both hold the default, and the file keeps its 0 until the
        // setting is changed.
        m_fileState = toJson(&state).toObject();
    }
    return true;
}

// Used when there is no configuration file: empty project path, default accounts and a local
// SQLite database. A folder or database that cannot be made is only logged, and the provider is
// set all the same.
void Config::installDefaults(const QString &path)
{
    setProjectPath(QString());
    m_accountManager->setDefaults(m_factoryRegistry);

    // Under the elevated configuration program what is made here must stay the invoking
    // user's, or the main program could not write it afterwards; nothing the user planted there
    // is followed.
    const QString folder = userDataFolder();
    QString problem;
    // The users file lives here too: owner only.
    if (!zel::UserFiles::makeFolder(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner,
                                    &problem)) {
        qWarning().noquote() << "[config]" << problem;
    }
    const QString database = folder + QStringLiteral("/persistent_data.sqlite");
    // SQLite takes an empty file as a new database: made here, it is made for its owner, and
    // for no one else, since it holds the plant's values.
    if (!zel::UserFiles::createEmpty(database, QFile::ReadOwner | QFile::WriteOwner, &problem)) {
        qWarning().noquote() << "[config]" << problem;
    }
    auto *provider = new DBPersistenceProvider(m_persistenceManager, this);
    provider->db()->setType(QStringLiteral("QSQLITE"));
    provider->db()->setDatabase(database);
    // The new provider is in place before the old one is deleted, so the manager never holds a
    // deleted one. The guarded pointer turns null if the old one has already gone by then, and
    // deleting null does nothing.
    QPointer<QObject> previous = m_defaultProvider;
    m_defaultProvider = provider;
    m_persistenceManager->setPersistenceProvider(provider);
    delete previous.data();
    qDebug().noquote() << "[config] load" << path << ":" << "No such file";
}

namespace {

// `file` with what changed from `before` to `after` written into it: an object that is one in
// all three (of the same "@type") key by key, anything else whole. Undefined for a key that
// stays absent.
QJsonValue mergeChanges(const QJsonValue &file, const QJsonValue &before, const QJsonValue &after)
{
    // Nothing changed here, so the file's own value stays, even where it differs from both. With
    // {a:1, b:2, x:9} in the file, {a:1, b:2} before and {a:1, b:3} after, the result is {a:1,
    // b:3, x:9}.
    if (after == before)
        return file;
    // Arrays come this way as well: one changed element replaces the whole array.
    if (!file.isObject() || !before.isObject() || !after.isObject())
        return after;
    const QString typeKey = QStringLiteral("@type");
    QJsonObject merged = file.toObject();
    const QJsonObject from = before.toObject();
    const QJsonObject to = after.toObject();
    // Another "@type" means another class. Merging key by key would leave keys of the old class in
    // the new object. Objects without the key count as the same type.
    if (from.value(typeKey) != to.value(typeKey) || merged.value(typeKey) != to.value(typeKey))
        return after;
    for (auto it = to.constBegin(); it != to.constEnd(); ++it) {
        const QJsonValue value = mergeChanges(merged.value(it.key()), from.value(it.key()),
                                              it.value());
        // An unchanged value that the file never had: it stays out of the file.
        if (value.isUndefined())
            merged.remove(it.key());
        else
            merged.insert(it.key(), value);
    }
    // Removes only keys the program itself had before and has no longer; keys found in the file
    // alone are left.
    for (auto it = from.constBegin(); it != from.constEnd(); ++it) {
        if (!to.contains(it.key()))
            merged.remove(it.key());
    }
    return merged;
}

} // namespace

// On any failure the file in place stays as it was and false is returned.
bool Config::save()
{
    QDir().mkpath(machineConfigFolder());
    const QString path = configFilePath();
    zel::JsonContext context(m_factoryRegistry);
    const QJsonObject state = toJson(&context).toObject();
    QJsonObject written = state;
    // An empty snapshot marks that there is nothing to merge with: no file, a failed load or
    // another format version. The whole state is then written. It cannot be mistaken for a real
    // state, because toJson() always writes its keys.
    if (!m_fileState.isEmpty()) {
        written = m_fileText;
        // Starting from the file's text keeps keys this program does not know. Removals need no
        // care at this level, since toJson() writes the same set of keys each time.
        for (auto it = state.constBegin(); it != state.constEnd(); ++it) {
            const QJsonValue before = m_fileState.value(it.key());
            if (it.value() != before)
                written.insert(it.key(), mergeChanges(m_fileText.value(it.key()), before,
                                                      it.value()));
        }
    }
    const QByteArray text = QJsonDocument(written).toJson(QJsonDocument::Indented);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "[config] save" << path << ":" << file.errorString();
        return false;
    }
    // On the temporary file, so that the file in place is never readable by more than the group.
    if (!m_configFileGroup.isEmpty()) {
        const QString problem = restrictToGroup(file.handle(), m_configFileGroup);
        if (!problem.isEmpty()) {
            qWarning().noquote() << "[config] save" << path << ":" << problem
                                 << "; the file is unchanged";
            // Drops the temporary file, so the new text is not left behind with the wrong group.
            file.cancelWriting();
            return false;
        }
    }
    // commit() syncs the new file to disk before it takes the old one's place.
    const bool ok = file.write(text) == text.size() && file.flush() && file.commit();
    if (!ok) {
        qWarning().noquote() << "[config] save" << path << ":" << file.errorString();
        file.cancelWriting();
        return false;
    }
    // Only after the commit: when a save fails, the changes still differ from the snapshot and the
    // next save writes them.
    m_fileText = written;
    m_fileState = state;
    return true;
}

bool Config::loadFromFile(const QString &path)
{
    // The whole file is checked, unknown types included, before fromJson() touches the first
    // setting, so a bad file cannot be applied in part.
    const QString problem = fileProblem(path);
    if (!problem.isEmpty()) {
        qWarning().noquote() << "[config] import"
                             << problem + QStringLiteral("; the configuration is unchanged");
        return false;
    }
    zel::JsonContext context(m_factoryRegistry);
    // The snapshot of the machine's file is not touched. The next save() therefore sees the
    // imported values as changes and merges them into config.json.
    fromJson(zel::File::loadJson(path), &context);
    return true;
}

bool Config::saveToFile(const QString &path)
{
    // Keeps the reason of the last guarded export that failed. The plain way below does not fill
    // it.
    m_exportProblem.clear();
    zel::JsonContext context(m_factoryRegistry);
    if (!zel::UserFiles::guarded())
        return zel::File::saveJson(path, toJson(&context));
    // The elevated program exports for the user who asked, into folders that user may change.
    const QByteArray text =
            QJsonDocument(toJson(&context).toObject()).toJson(QJsonDocument::Indented);
    // Readable by everyone, writable by the owner (0644). The configured file group is not applied
    // to exports.
    if (zel::UserFiles::write(path, text,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                      | QFile::ReadOther,
                              &m_exportProblem)) {
        return true;
    }
    qWarning().noquote() << "[config] export" << m_exportProblem;
    return false;
}

namespace {

// The first "@type" in `value` that names no known class; empty when every one is known.
QString unknownType(const QJsonValue &value)
{
    // Goes through the value depth first, testing an object's own type before its members, and
    // stops at the first unknown one. Without a mapper every named type counts as unknown.
    const zel::JsonTypeMapper *mapper = zel::JsonTypeMapper::instance();
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (const QJsonValue &element : array) {
            const QString unknown = unknownType(element);
            if (!unknown.isEmpty())
                return unknown;
        }
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        const QJsonValue type = object.value(QStringLiteral("@type"));
        // Only a text is looked up; a "@type" of another kind is passed over.
        if (type.isString() && (!mapper || !mapper->typeMetaObject(type.toString())))
            return type.toString();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const QString unknown = unknownType(it.value());
            if (!unknown.isEmpty())
                return unknown;
        }
    }
    return QString();
}

} // namespace

// Returns the first thing that stops the file from being used, or an empty text. Nothing is
// changed, so it can be asked before an import; an empty path means the machine's config.json.
QString Config::fileProblem(const QString &path) const
{
    const QString file = path.isEmpty() ? configFilePath() : path;
    QFile input(file);
    if (!input.exists())
        return QStringLiteral("%1: No such file").arg(file);
    if (!input.open(QIODevice::ReadOnly))
        return QStringLiteral("%1: %2").arg(file, input.errorString());
    const QByteArray text = input.readAll();
    if (input.error() != QFileDevice::NoError)
        return QStringLiteral("%1: %2").arg(file, input.errorString());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        const QByteArray before = text.left(parseError.offset);
        return QStringLiteral("%1: %2 at line %3 (offset %4)")
                .arg(file, parseError.errorString())
                .arg(before.count('\n') + 1)
                .arg(parseError.offset);
    }
    if (!document.isObject())
        return QStringLiteral("%1: not a JSON object").arg(file);
    const QString unknown = unknownType(document.object());
    if (!unknown.isEmpty())
        return QStringLiteral("%1: unknown type \"%2\"").arg(file, unknown);
    return QString();
}

// Sets a copy of the file aside and leaves the original where it is. Returns the copy's path, or
// an empty text when copying failed.
QString Config::keepUnreadable()
{
    const QString path = configFilePath();
    // UTC to the millisecond keeps the names apart and in order of time. QFile::copy() does not
    // overwrite, so should a name exist already, the copy fails and the earlier one stays.
    const QString copy = path + QStringLiteral(".unreadable-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzzZ"));
    if (!QFile::copy(path, copy)) {
        qWarning().noquote() << "[config] Could not keep the unreadable" << path << "as" << copy;
        return QString();
    }
    qWarning().noquote() << "[config] Kept the unreadable" << path << "as" << copy;
    return copy;
}

QJsonValue Config::toJson(zel::JsonContext *context)
{
    // Without a context a temporary one serves for this call only.
    if (!context) {
        zel::JsonContext local(m_factoryRegistry);
        return toJson(&local);
    }
    // The keys must stay the same from call to call, because save() compares them one by one with
    // the snapshot. A new setting has to be added here and in fromJson(). Byte counts go out as
    // doubles, which are exact up to 2^53, the limit readByteCount() sets.
    return QJsonObject {
        { VersionKey, zel::JsonContext::CurrentJsonVersion },
        { ProjectPathKey, m_projectPath },
        { ProjectLockedKey, m_projectLocked },
        { ProjectSizeLimitKey, m_projectSizeLimit },
        { AccountManagerKey, context->toJson(m_accountManager) },
        { PersistenceManagerKey, context->toJson(m_persistenceManager) },
        { SystemIdKey, m_systemId },
        { BackupPeriodKey, m_backupPeriod },
        { DebugKey, m_debug },
        { PasswordHashCostKey, LoginProvider::hashCost() },
        { SystemDisplayUnitMapKey, m_systemDisplayUnitMap },
        { LogDirectoryKey, m_logDirectory },
        { ReportDirectoryKey, m_reportDirectory },
        { AllowedNetClientsKey, QJsonArray::fromStringList(m_allowedNetClients) },
        { MaxNetMessageSizeKey, double(m_maxNetMessageSize) },
        { MaxNetUnsentBytesKey, double(m_maxNetUnsentBytes) },
        { MaxNetConnectionsPerPeerKey, m_maxNetConnectionsPerPeer },
        { MaxNetConnectionsKey, m_maxNetConnections },
        { NetTlsOnLoopbackKey, m_netTlsOnLoopback },
        { NetTlsCertificateKey, m_netTlsCertificate },
        { NetTlsKeyKey, m_netTlsKey },
        { MaxNetBufferedBytesKey, double(m_maxNetBufferedBytes) },
        { NetReconnectKey, m_netReconnect },
        { FieldbusCouplerHostKey, m_fieldbusCouplerHost },
        { ConfigFileGroupKey, m_configFileGroup },
    };
}

// An absent key is handled in one of two ways: some settings go back to a default, others, such as
// the system id, the folders and the debug switch, keep their current value. A value that is not
// an object reads as one with no keys.
void Config::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    if (!context) {
        zel::JsonContext local(m_factoryRegistry);
        fromJson(json, &local);
        return;
    }
    const QJsonObject object = json.toObject();
    int number = 0;
    // Set before the managers below read their parts through the same context. A missing or
    // fractional version counts as 0.
    context->setJsonVersion(readInt(object.value(VersionKey), &number) ? number : 0);
    setProjectPath(object.value(ProjectPathKey).toString());
    setProjectLocked(object.value(ProjectLockedKey).toBool(false));
    // Absent, not a whole number or below 1 MiB: the default.
    setProjectSizeLimit(readInt(object.value(ProjectSizeLimitKey), &number) && number >= 1
                                ? number
                                : DefaultProjectSizeLimit);
    setSystemId(object.value(SystemIdKey).toString(m_systemId));
    context->fromJson(m_persistenceManager, object.value(PersistenceManagerKey));
    // The file may have brought a persistence provider of its own; the one from installDefaults()
    // is then no longer in use and is deleted. If the manager still holds it, it stays.
    if (m_defaultProvider && m_defaultProvider != m_persistenceManager->persistenceProvider())
        delete m_defaultProvider.data();
    context->fromJson(m_accountManager, object.value(AccountManagerKey));
    // `number` is used for several keys, so it may be read only where readInt() has returned true;
    // otherwise it still holds an earlier key's value.
    if (readInt(object.value(BackupPeriodKey), &number))
        setBackupPeriod(number);
    setDebug(object.value(DebugKey).toBool(m_debug));
    if (readInt(object.value(PasswordHashCostKey), &number))
        setPasswordHashCost(number);
    setSystemDisplayUnitMap(object.value(SystemDisplayUnitMapKey).toString(m_systemDisplayUnitMap));
    setLogDirectory(object.value(LogDirectoryKey).toString(m_logDirectory));
    setReportDirectory(object.value(ReportDirectoryKey).toString(m_reportDirectory));
    readAllowedNetClients(object.value(AllowedNetClientsKey));
    // The limits go back to their defaults when the key is absent, so taking a line out of the
    // file undoes it at the next load.
    setMaxNetMessageSize(readByteCount(object.value(MaxNetMessageSizeKey), MaxNetMessageSizeKey,
                                       zel::Net::DefaultMaxMessageSize));
    setMaxNetUnsentBytes(readByteCount(object.value(MaxNetUnsentBytesKey), MaxNetUnsentBytesKey,
                                       zel::Net::DefaultMaxUnsentBytes));
    setMaxNetConnectionsPerPeer(readCount(object.value(MaxNetConnectionsPerPeerKey),
                                          MaxNetConnectionsPerPeerKey,
                                          zel::Net::DefaultMaxConnectionsPerPeer));
    setMaxNetConnections(readCount(object.value(MaxNetConnectionsKey), MaxNetConnectionsKey,
                                   zel::Net::DefaultMaxConnections));
    setNetTlsOnLoopback(object.value(NetTlsOnLoopbackKey).toBool(false));
    setNetTlsCertificate(object.value(NetTlsCertificateKey).toString());
    setNetTlsKey(object.value(NetTlsKeyKey).toString());
    setMaxNetBufferedBytes(readByteCount(object.value(MaxNetBufferedBytesKey),
                                         MaxNetBufferedBytesKey,
                                         zel::Net::DefaultMaxBufferedBytes));
    {
        // Absent: off, as it is by default; anything but true or false is a mistake.
        const QJsonValue reconnect = object.value(NetReconnectKey);
        if (!reconnect.isUndefined() && !reconnect.isBool())
            qWarning().noquote() << "[config]" << NetReconnectKey << "is not true or false: false";
        setNetReconnect(reconnect.toBool(false));
    }
    // Absent or not a text: the default.
    setFieldbusCouplerHost(object.value(FieldbusCouplerHostKey).toString(DefaultFieldbusCouplerHost));
    // Absent means empty, and save() then sets neither group nor mode.
    setConfigFileGroup(object.value(ConfigFileGroupKey).toString());
}

// An absent key gives the fallback silently, an unusable value gives it with a warning that names
// the key.
qint64 Config::readByteCount(const QJsonValue &value, const QString &key, qint64 fallback)
{
    if (value.isUndefined())
        return fallback;
    // Written as !(number >= 1) so that NaN would be refused too. 1048576 passes; 0, 0.5 and the
    // text "1000" give the fallback.
    const double number = value.toDouble(-1);
    // Whole bytes, at most 2^53 (beyond it a double no longer counts single bytes).
    if (!value.isDouble() || !(number >= 1) || number > 9007199254740992.0
        || std::trunc(number) != number) {
        qWarning().noquote() << "[config]" << key << "is not a positive number of bytes:"
                             << fallback << "bytes";
        return fallback;
    }
    return qint64(number);
}

// Like readByteCount(), but bounded by the int range: 8 and 8.0 give 8, while 0, 2.5 and
// 3000000000 give the fallback.
int Config::readCount(const QJsonValue &value, const QString &key, int fallback)
{
    if (value.isUndefined())
        return fallback;
    int number = 0;
    if (!readInt(value, &number) || number < 1) {
        qWarning().noquote() << "[config]" << key << "is not a positive whole number:" << fallback;
        return fallback;
    }
    return number;
}

// Tells three cases apart: no key gives the default list silently, a value of the wrong type gives
// it with a warning, and a list of texts loses only its unusable entries. An empty list is well
// typed and stays empty.
void Config::readAllowedNetClients(const QJsonValue &value)
{
    if (value.isUndefined()) {
        setAllowedNetClients(zel::NetAllowList::defaultEntries());
        return;
    }
    QStringList entries;
    bool wellTyped = value.isArray();
    const QJsonArray array = value.toArray();
    for (const QJsonValue &entry : array) {
        wellTyped = wellTyped && entry.isString();
        // An element that is not a text adds an empty entry here, but the whole list is then
        // dropped below.
        entries.append(entry.toString());
    }
    if (!wellTyped) {
        qWarning().noquote() << "[config]" << AllowedNetClientsKey
                             << "is not a list of addresses: loopback only";
        setAllowedNetClients(zel::NetAllowList::defaultEntries());
        return;
    }
    QStringList invalid;
    zel::NetAllowList(entries, &invalid);
    for (const QString &entry : std::as_const(invalid)) {
        qWarning().noquote() << "[config]" << AllowedNetClientsKey
                             << "is neither an address nor a range, left out:" << entry;
        // Takes out every copy of the entry, so a duplicate that is reported again finds nothing
        // left to remove. Of three entries with one bad one, the other two stay.
        entries.removeAll(entry);
    }
    // The bad entries are gone by now, so the setter's own check does not refuse the list.
    setAllowedNetClients(entries);
}

QJSValue Config::toScriptValue(zel::ScriptEngine *engine)
{
    // Each call makes a new wrapper. It has no parent, so the script engine owns it and frees it
    // once no script refers to it.
    return zel::jsEngineOf(engine)->newQObject(new SConfig(this, engine));
}

QMetaType Config::scriptType() const
{
    // Must name the same class that toScriptValue() wraps.
    return QMetaType::fromType<SConfig *>();
}

SConfig::SConfig(Config *config, zel::ScriptEngine *engine)
    : m_config(config)
    , m_engine(engine)
{
}

QString SConfig::systemId() const
{
    // Without a configuration scripts get an empty text instead of an error.
    return m_config ? m_config->systemId() : QString();
}

QString SConfig::productVersion() const
{
    return QString::fromLatin1(zel::kProductVersion);
}

SAccountManager SConfig::accounts() const
{
    // Built anew at each call and handed out by value, in the NoSigning mode. Without a
    // configuration it wraps a null account manager.
    return SAccountManager(m_config ? m_config->accounts() : nullptr, m_engine,
                           SAccountManager::NoSigning);
}

QString SConfig::user() const
{
    // Asked through accounts() at each call, as in role(), so nothing is remembered here between
    // calls.
    return accounts().user();
}

QString SConfig::role() const
{
    return accounts().role();
}

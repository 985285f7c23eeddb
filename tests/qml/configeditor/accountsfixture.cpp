/*
 * Builds the accounts that the editor tests work on and reads them back for comparison. A reset
 * swaps one kind of login provider in the account manager's list for a new one, empties it and
 * fills it with the same roles and users. The providers answer through futures, which are awaited
 * here with a running event loop, so QML gets plain values. The setup class redirects the home
 * folder first and then installs a fixture on the test engine.
 */
#include "accountsfixture.h"

#include "app/core/accounts/dbloginprovider.h"
#include "app/core/accounts/fileloginprovider.h"
#include "app/core/accounts/memoryloginprovider.h"

#include <QDir>
#include <QLocale>
#include <QTest>

namespace ztest {

namespace {

// The providers' answers are awaited with the event loop running: the SQL provider's connection
// reports to the GUI thread.
template<typename T> bool await(QFuture<T> future)
{
    // False after 30 seconds without an answer; the future's result must not be read then.
    return QTest::qWaitFor([&] { return future.isFinished(); }, 30000);
}

bool ok(const QFuture<LoginOutcome> &future)
{
    // Reading the result of an unfinished future would block this thread, and with it the event
    // loop that the SQL answers need, so the wait comes first.
    if (!await(future))
        return false;
    if (!future.result().ok)
        qWarning() << "fixture operation failed:" << future.result().error;
    return future.result().ok;
}

// An empty password is not set at all, so the user keeps what a new proxy has. The object is on
// the heap and is handed on to the provider by the caller.
UserProxy *newUser(const QString &name, const QString &password, const QString &role, bool locked)
{
    auto *user = new UserProxy;
    user->setName(name);
    if (!password.isEmpty())
        user->setPassword(password);
    user->setRole(role);
    user->setLocked(locked);
    return user;
}

} // namespace

Accounts::Accounts(QQmlEngine *engine)
    : QObject(engine)
    , m_engine(engine)
{
    // The component is only made to import app.core on this engine before the singleton is looked
    // up; the object itself is dropped at once.
    QQmlComponent importer(engine);
    importer.setData("import QtQml\nimport app.core\nQtObject {}", QUrl());
    delete importer.create();
    m_accounts = zel::QmlSingletonStack::get(engine)->instance<AccountManager>("app.core",
                                                                              "AccountManager");
    m_accounts->setAdministratorMode(true);
    // The users file's default users need a hash of an initial password to be made.
    m_accounts->setInitialPasswordHash(LoginProvider::hashPassword(QStringLiteral("initial"), 4));
    m_audit = new SignallingAuditLog(&m_systemId);
    m_accounts->auditLogProviders()->append(m_audit);
    connect(m_audit, &SignallingAuditLog::logged, this, &Accounts::audited);
}

Accounts::~Accounts() = default;

// The engine is the fixture's parent, so the fixture lives as long as the engine. The registration
// must come before QML that imports accountstest is loaded.
Accounts *Accounts::install(QQmlEngine *engine)
{
    auto *accounts = new Accounts(engine);
    qmlRegisterSingletonInstance("accountstest", 1, 0, "Accounts", accounts);
    return accounts;
}

LoginProvider *Accounts::reset(const QString &kind)
{
    // Only the provider of the same kind is replaced, found by the object name that an earlier
    // reset gave it; the other kinds stay in the list. The loop ends with the first match, as the
    // list has changed by then.
    zel::ObjectListModel *list = m_accounts->loginProviders();
    for (QObject *object : list->objects()) {
        if (object->objectName() == kind) {
            list->removeOne(object);
            break;
        }
    }
    LoginProvider *provider = nullptr;
    // The counter goes up with each reset of whatever kind, so an SQL provider gets a new file:
    // after a first reset of "memory", one of "sql" opens accounts-2.sqlite.
    const QString database = m_dir.filePath(QStringLiteral("accounts-%1.sqlite").arg(++m_databases));
    if (kind == QLatin1String("memory")) {
        provider = new MemoryLoginProvider(nullptr, m_accounts);
    } else if (kind == QLatin1String("file")) {
        // The file goes before the provider is made, so that accounts of an earlier reset are not
        // read again.
        QFile::remove(FileLoginProvider::jsonPath());
        provider = new FileLoginProvider(nullptr, m_accounts);
    } else if (kind == QLatin1String("sql") || kind == QLatin1String("unreachable")) {
        // Installed before the connection is tried, so that the first failure is caught too, and
        // kept for later resets.
        if (kind == QLatin1String("unreachable") && !m_quiet)
            m_quiet = std::make_unique<SwallowLog>(
                    QStringLiteral("^\\[db\\] Connection failure"));
        auto *db = new DbLoginProvider(nullptr, m_accounts);
        db->db()->setType(QStringLiteral("QSQLITE"));
        // SQLite creates a missing file but not a missing folder, so opening a database below
        // "missing" fails.
        db->db()->setDatabase(kind == QLatin1String("sql")
                                      ? database
                                      : m_dir.filePath(QStringLiteral("missing/accounts.sqlite")));
        db->db()->reconnect();
        provider = db;
    } else {
        qWarning() << "no such provider kind:" << kind;
        return nullptr;
    }
    provider->setObjectName(kind);
    list->append(provider);
    // Without this, the QML engine could take over a parentless object returned to a script and
    // collect it while the list still refers to it.
    m_engine->setObjectOwnership(provider, QQmlEngine::CppOwnership);
    // This one can't be filled; it is returned as it is instead of waiting 30 seconds for a
    // connection.
    if (kind == QLatin1String("unreachable"))
        return provider;
    if (auto *db = qobject_cast<DbLoginProvider *>(provider)) {
        // The tables can be made only over an open connection, and they must exist before the
        // provider is filled.
        if (!QTest::qWaitFor([db] { return db->ready(); }, 30000))
            return nullptr;
        db->createTables();
    }
    return fill(provider) ? provider : nullptr;
}

// Empties the provider and gives it the two roles and three users. It stops at the first operation
// that fails.
bool Accounts::fill(LoginProvider *provider)
{
    // The users file starts with its default accounts.
    const auto users = provider->fetchUserNames(true);
    if (!await(users))
        return false;
    // Locked users were asked for as well, so none is left over. Users go before roles, so that no
    // user is left with a role that is being removed.
    for (const QString &name : users.result()) {
        if (!ok(provider->removeUser(name)))
            return false;
    }
    const auto roles = provider->fetchRoleNames();
    if (!await(roles))
        return false;
    for (const QString &name : roles.result()) {
        if (!ok(provider->removeRole(name)))
            return false;
    }
    auto *admin = new RoleProxy;
    admin->setName(QStringLiteral("admin"));
    admin->makeAdmin();
    auto *op = new RoleProxy;
    op->setName(QStringLiteral("operator"));
    op->setEditUserProfile(true);
    const QString none;
    // The accounts are made as before any policy of the test (bob and root have the empty
    // password, which a policy may refuse).
    const int minimum = m_accounts->pwMinimumLength();
    const AccountManager::EntropyMode entropy = m_accounts->pwEntropyMode();
    m_accounts->setPwMinimumLength(0);
    m_accounts->setPwEntropyMode(AccountManager::EntropyDontCare);
    // A new role starts without rights; storing sets them.
    const bool filled = ok(provider->addRole(admin->clone())) && ok(provider->storeRole(admin))
            && ok(provider->addRole(op->clone())) && ok(provider->storeRole(op))
            && ok(provider->addUser(newUser("alice", "Secret1!", "operator", false)))
            && ok(provider->addUser(newUser("bob", none, "operator", true)))
            && ok(provider->addUser(newUser("root", none, "admin", false)));
    // Reached after a failure too, because the chain above stores its outcome instead of
    // returning. A test's policy, such as a minimum of 8, is therefore in force again in either
    // case.
    m_accounts->setPwMinimumLength(minimum);
    m_accounts->setPwEntropyMode(entropy);
    // Filling leaves audit entries of its own; a test should see only those that it causes.
    clearAudit();
    return filled;
}

QStringList Accounts::userNames(LoginProvider *provider, bool includeLocked)
{
    const auto future = provider->fetchUserNames(includeLocked);
    // The placeholder makes a timeout differ from a provider that has no users.
    return await(future) ? future.result() : QStringList { QStringLiteral("<no answer>") };
}

QStringList Accounts::roleNames(LoginProvider *provider)
{
    const auto future = provider->fetchRoleNames();
    return await(future) ? future.result() : QStringList { QStringLiteral("<no answer>") };
}

QVariantMap Accounts::user(LoginProvider *provider, const QString &name)
{
    const auto future = provider->fetchUser(name);
    if (!await(future) || !future.result())
        return {};
    // The fetched proxy belongs to the caller, so it is freed once its fields are copied into the
    // map. A timeout gives the same empty map as an unknown user.
    const std::unique_ptr<UserProxy> user(future.result());
    return { { "name", user->name() },
             { "role", user->role() },
             { "locked", user->locked() },
             { "forcePwChange", user->forcePwChange() },
             { "pwExpires", user->pwExpires() },
             { "password", user->password() } };
}

QVariantMap Accounts::role(LoginProvider *provider, const QString &name)
{
    const auto future = provider->fetchRole(name);
    if (!await(future) || !future.result())
        return {};
    // Owned and freed here, like the user above.
    const std::unique_ptr<RoleProxy> role(future.result());
    return { { "grantPrivileges", role->grantPrivileges() },
             { "hardwareConfiguration", role->hardwareConfiguration() },
             { "manualControl", role->manualControl() },
             { "editPrograms", role->editPrograms() },
             { "editDashboard", role->editDashboard() },
             { "editUserProfile", role->editUserProfile() } };
}

bool Accounts::login(LoginProvider *provider, const QString &name, const QString &password)
{
    const auto future = provider->loginUser(name, password);
    if (!await(future))
        return false;
    // A refused login answers with null. The proxy of a successful one is only tested and then
    // freed; a timeout also counts as no login.
    const std::unique_ptr<UserProxy> user(future.result());
    return user != nullptr;
}

void Accounts::setAdministration(bool allowed)
{
    m_accounts->setAdministratorMode(allowed);
}

void Accounts::clearAudit()
{
    m_audit->entries.clear();
}

// Quick Test calls this before it makes an engine, so the paths are in place when the fixture
// first touches the users file.
void AccountsSetup::applicationAvailable()
{
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(m_home.path()).filePath(QStringLiteral("config")).toUtf8());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Called before the test's QML is loaded, so its import of accountstest can be resolved.
void AccountsSetup::qmlEngineAvailable(QQmlEngine *engine)
{
    Accounts::install(engine);
}

} // namespace ztest

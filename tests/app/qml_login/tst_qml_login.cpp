// The login popup and the credentials dialog of the main program over its real singletons: the
// engine of the Quick Test runner is set up by the start-up functions the program calls before
// loading its window. What the QML cases cannot reach themselves comes from `seams`.

#include "../accountstestsupport.h"
#include "../dbauditlogsupport.h"
#include "../dbpersistencesupport.h"
#include "../infolinerecorder.h"
#include "../shellenginesupport.h"
#include "../steppedmonotonicclock.h"
#include "../temporaryhome.h"

#include "app/core/settings/config.h"
#include "app/core/accounts/dbauditlogprovider.h"
#include "app/core/accounts/fileloginprovider.h"
#include "app/core/accounts/memoryloginprovider.h"
#include "app/main/startup.h"
#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/serialize/objectlistmodel.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/timebase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQuickTest>

namespace {

template<typename T> bool await(const QFuture<T> &future)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, 30000);
}

// The password state that the in-memory records have no place for (they always read "set now,
// never expires"), given to the users it names as they log in or are verified. The check of the
// credentials stays the memory provider's own.
class PolicyMemoryLoginProvider : public MemoryLoginProvider
{
    Q_OBJECT

public:
    struct PasswordState
    {
        double passwordTime = 0;
        bool pwExpires = false;
        bool forcePwChange = false;
    };

    PolicyMemoryLoginProvider(QObject *parent, AccountManager *accountManager)
        : MemoryLoginProvider(parent, accountManager)
    {
    }

    QFuture<UserProxy *> loginUser(const QString &userName, const QString &password) override
    {
        UserProxy *user = MemoryLoginProvider::loginUser(userName, password).result();
        const auto it = states.constFind(userName);
        if (user && it != states.cend()) {
            user->setPasswordTime(it->passwordTime);
            user->setPwExpires(it->pwExpires);
            user->setForcePwChange(it->forcePwChange);
        }
        return ztest::finished(user);
    }

    QHash<QString, PasswordState> states;
};

} // namespace

class TestSeams : public QObject
{
    Q_OBJECT
    // The end of the last program of startSigning: the JSON text it returned, "exception: "
    // and the text it ended with, or "<running>".
    Q_PROPERTY(QString programResult READ programResult NOTIFY programResultChanged)

public:
    TestSeams(QQmlEngine *engine, const StartupSingletons &singletons, const QString &home)
        : m_singletons(singletons)
        , m_home(home)
    {
        Q_UNUSED(engine);
    }


    // Fresh providers in the account manager's list, in the given order: "memory" and "second"
    // (memory providers; never ready), "policy" (a memory provider whose users carry a password
    // state), "file" (the users file in the temporary configuration folder, ready), "later" (a
    // memory store that answers only when answerLater() says so, ready). Each memory kind holds
    // the roles "admin" (every right), "operator" (manual control) and "guest" (none), with the
    // users "ada" ("Admin-1"), "otto" ("Oper-2") and "gus" ("Guest-3"), one per role; the users
    // file holds its default users "admin", "user" and "guest" (password "first-start") and
    // "kiosk" (no password, role "user"); "lost" is the file provider over a users file that
    // cannot be read.
    Q_INVOKABLE bool useProviders(const QStringList &kinds)
    {
        AccountManager *accounts = m_singletons.accountManager;
        accounts->logout();
        // The memory providers are filled once (their hashes take time) and kept between cases.
        for (LoginProvider *kept : std::as_const(m_kept))
            accounts->loginProviders()->take(kept);
        accounts->loginProviders()->clear();
        m_later = nullptr;
        for (const QString &kind : kinds) {
            LoginProvider *provider = m_kept.value(kind);
            if (provider) {
                accounts->loginProviders()->append(provider);
                continue;
            }
            if (kind == QLatin1String("memory") || kind == QLatin1String("second")) {
                provider = new MemoryLoginProvider(nullptr, accounts);
            } else if (kind == QLatin1String("policy")) {
                provider = m_policy = new PolicyMemoryLoginProvider(nullptr, accounts);
            } else if (kind == QLatin1String("later")) {
                auto *later = new ztest::LaterLoginProvider(nullptr, accounts);
                later->putRole(QStringLiteral("admin"), true);
                later->putRole(QStringLiteral("operator"), false);
                later->putUser(QStringLiteral("ada"), QStringLiteral("Admin-1"),
                               QStringLiteral("admin"));
                later->putUser(QStringLiteral("otto"), QStringLiteral("Oper-2"),
                               QStringLiteral("operator"));
                provider = m_later = later;
            } else if (kind == QLatin1String("file")) {
                QFile::remove(FileLoginProvider::jsonPath());
                accounts->setInitialPasswordHash(
                        LoginProvider::hashPassword(QStringLiteral("first-start"), 4));
                provider = new FileLoginProvider(nullptr, accounts);
                if (!addUser(provider, QStringLiteral("kiosk"), QString(), QStringLiteral("user")))
                    return false;
            } else if (kind == QLatin1String("lost")) {
                // A users file cut short: its default users come back.
                QDir().mkpath(QFileInfo(FileLoginProvider::jsonPath()).absolutePath());
                QFile file(FileLoginProvider::jsonPath());
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                    || file.write("{\"roles\": [{\"@id\": 1, \"@type\": \"Ro") < 0)
                    return false;
                file.close();
                accounts->setInitialPasswordHash(
                        LoginProvider::hashPassword(QStringLiteral("first-start"), 4));
                provider = new FileLoginProvider(nullptr, accounts);
            } else {
                qWarning() << "no such provider kind:" << kind;
                return false;
            }
            provider->setObjectName(kind);
            if (qobject_cast<MemoryLoginProvider *>(provider)
                && !qobject_cast<FileLoginProvider *>(provider)) {
                if (!fillMemory(provider))
                    return false;
                m_kept.insert(kind, provider);
            }
            accounts->loginProviders()->append(provider);
        }
        return true;
    }

    // The password state of a user of the "policy" provider: changed `ageDays` ago by the wall
    // clock, which stands still from now on.
    Q_INVOKABLE void setPasswordState(const QString &user, double ageDays, bool pwExpires,
                                      bool forcePwChange)
    {
        const double now = 1'800'000'000.0;
        m_clock.holdWall(now);
        if (m_policy)
            m_policy->states[user] = { now - ageDays * 86400.0, pwExpires, forcePwChange };
    }
    // The wall clock follows the system's again.
    Q_INVOKABLE void resetClock() { m_clock.releaseWall(); }
    // Moves the monotonic clock on, as the wait after failed logins runs on it.
    Q_INVOKABLE void passMonotonic(double seconds) { m_clock.pass(seconds); }
    // The account manager is shared by every case and keeps the failed logins of each: waiting
    // out the longest delay lets the next case start unhindered.
    Q_INVOKABLE void waitOutFailedLogins() { m_clock.pass(AccountManager::LastLoginDelay); }

    Q_INVOKABLE void answerLater()
    {
        if (m_later)
            m_later->answer();
    }
    Q_INVOKABLE int pendingLater() const { return m_later ? m_later->pending() : 0; }

    Q_INVOKABLE void setProviderReady(int index, bool ready)
    {
        auto *later = qobject_cast<ztest::InstantLoginProvider *>(
                m_singletons.accountManager->loginProviders()->get(index));
        if (later)
            later->makeReady(ready);
    }

    // An SQLite audit log in the temporary folder, as the only audit-log provider.
    Q_INVOKABLE bool useSqliteAuditLog()
    {
        auto *accounts = m_singletons.accountManager;
        // The entries of the previous case (its logout) are written before that log goes.
        if (m_audit && !QTest::qWaitFor([this] { return m_audit->pendingCount() == 0; }, 30000))
            return false;
        accounts->auditLogProviders()->clear();
        auto *db = new DbAuditLogProvider(nullptr, m_singletons.config, nullptr);
        db->setObjectName(QStringLiteral("audit"));
        db->db()->setType(QStringLiteral("QSQLITE"));
        db->db()->setDatabase(m_home + QStringLiteral("/audit-%1.sqlite").arg(++m_audits));
        db->createTables();
        accounts->auditLogProviders()->append(db);
        m_audit = db;
        return true;
    }

    // The descriptions of the audit log's last `count` entries, oldest first, once everything
    // logged so far is written.
    Q_INVOKABLE QStringList auditLines(int count)
    {
        if (!m_audit || !QTest::qWaitFor([this] { return m_audit->pendingCount() == 0; }, 30000))
            return { QStringLiteral("<not written>") };
        const QFuture<zel::LogReadResult> read = m_audit->browseLast(count);
        if (!await(read))
            return { QStringLiteral("<no answer>") };
        const zel::LogReadResult result = read.result();
        if (const QString *error = std::get_if<QString>(&result))
            return { *error };
        QStringList lines;
        for (const auto &row : std::get<zel::LogRows>(result))
            lines.append(row[4].toString());
        return lines;
    }

    Q_INVOKABLE QStringList infoLines() const { return ztest::InfoLineRecorder::lines(); }
    // Records info lines from now on; starts afresh.
    Q_INVOKABLE void recordInfoLines() { ztest::InfoLineRecorder::start(); }
    Q_INVOKABLE void stopRecording() { ztest::InfoLineRecorder::stop(); }

    // The dialogs open on the window of `item`.
    Q_INVOKABLE QList<QObject *> openDialogs(QQuickItem *item) const
    {
        QList<QObject *> dialogs;
        if (!item || !item->window())
            return dialogs;
        const QList<QObject *> objects = item->window()->findChildren<QObject *>();
        for (QObject *object : objects) {
            if (object->inherits("QQuickDialog") && object->property("opened").toBool())
                dialogs.append(object);
        }
        return dialogs;
    }

    // Starts a program whose script asks for a signature with `call` (the script's text after
    // "$accountManager.") and returns the answer as JSON text; its end sets `programResult`.
    Q_INVOKABLE zel::Program *startSigning(const QString &call)
    {
        zel::ProcessManager *manager = m_singletons.processManager;
        zel::Program *program = manager->newProgram();
        program->setName(QStringLiteral("Sign%1").arg(++m_programs));
        auto *statement = new zel::Statement(program->sequence(), program->history());
        statement->setCommand(QStringLiteral("EVAL"));
        statement->setParameter(QStringLiteral("script"),
                                QStringLiteral("return JSON.stringify($accountManager.%1)")
                                        .arg(call));
        program->sequence()->append(statement);
        setProgramResult(QStringLiteral("<running>"));
        connect(program, &zel::Program::stopped, this, [this](const zel::ProgramResult &result) {
            setProgramResult(result.exception.isEmpty()
                                     ? result.result.toString()
                                     : QStringLiteral("exception: ") + result.exception);
        });
        program->start(0, {}, {});
        return program;
    }
    QString programResult() const { return m_programResult; }

signals:
    void programResultChanged();

private:
    void setProgramResult(const QString &result)
    {
        m_programResult = result;
        emit programResultChanged();
    }

    static bool addUser(LoginProvider *provider, const QString &name, const QString &password,
                        const QString &role)
    {
        auto *user = new UserProxy;
        user->setName(name);
        if (!password.isEmpty())
            user->setPassword(password);
        user->setRole(role);
        const auto added = provider->addUser(user);
        return await(added) && added.result().ok;
    }

    static bool fillMemory(LoginProvider *provider)
    {
        const auto addRole = [provider](const QString &name, void (RoleProxy::*grant)(bool)) {
            auto *role = new RoleProxy;
            role->setName(name);
            if (grant)
                (role->*grant)(true);
            else if (name == QLatin1String("admin"))
                role->makeAdmin();
            const auto added = provider->addRole(role->clone());
            const auto stored = provider->storeRole(role);
            return await(added) && added.result().ok && await(stored) && stored.result().ok;
        };
        return addRole(QStringLiteral("admin"), nullptr)
                && addRole(QStringLiteral("operator"), &RoleProxy::setManualControl)
                && addRole(QStringLiteral("guest"), nullptr)
                && addUser(provider, QStringLiteral("ada"), QStringLiteral("Admin-1"),
                           QStringLiteral("admin"))
                && addUser(provider, QStringLiteral("otto"), QStringLiteral("Oper-2"),
                           QStringLiteral("operator"))
                && addUser(provider, QStringLiteral("gus"), QStringLiteral("Guest-3"),
                           QStringLiteral("guest"));
    }

    StartupSingletons m_singletons;
    QString m_home;
    ztest::SteppedMonotonicClock m_clock;
    QHash<QString, LoginProvider *> m_kept;
    ztest::LaterLoginProvider *m_later = nullptr;
    PolicyMemoryLoginProvider *m_policy = nullptr;
    QPointer<DbAuditLogProvider> m_audit;
    int m_audits = 0;
    int m_programs = 0;
    QString m_programResult;
};

// HOME and the configuration folders lie in a temporary folder. The engine gets what the main
// program's start-up gives its own before the window loads: every module, the script
// extensions, the singletons in their order, the object factories and the image providers.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        ztest::useTemporaryHome(m_home.path());
        QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
        QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        StartupSingletons singletons = ztest::prepareEngineAsTheProgram(*engine);
        m_seams = std::make_unique<TestSeams>(engine, singletons, m_home.path());
        engine->rootContext()->setContextProperty(QStringLiteral("seams"), m_seams.get());
    }

    void cleanupTestCase()
    {
        if (m_seams)
            m_seams->stopRecording();
        zel::TimeBase::resetTestClock();
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<TestSeams> m_seams;
};

QUICK_TEST_MAIN_WITH_SETUP(qml_login, Setup)

#include "tst_qml_login.moc"

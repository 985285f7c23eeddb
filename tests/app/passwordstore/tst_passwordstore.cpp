// The password rules where passwords are stored: every real provider (memory, users file,
// SQLite) refuses what the policy refuses, with the editors' words and an audit line ending in
// " FAIL", whichever way the password arrives (adding a user, storing a changed one, a password
// change, a script through the provider); an empty stored hash opens nothing.

#include "../accountstestsupport.h"
#include "../temporaryhome.h"

#include "app/core/accounts/dbloginprovider.h"
#include "app/core/accounts/fileloginprovider.h"
#include "app/core/accounts/memoryloginprovider.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString TooLong = QStringLiteral("Password too long (at most 72 bytes)");
const QString NotMet = QStringLiteral("Password requirements not met");

template<typename T> T await(const QFuture<T> &future)
{
    QFuture<T> f = future;
    if (!QTest::qWaitFor([&] { return f.isFinished(); }, 60000))
        return T();
    return f.result();
}

UserProxy *proxy(const QString &name, const QString *password)
{
    auto *user = new UserProxy;
    user->setName(name);
    user->setRole(QStringLiteral("op"));
    if (password)
        user->setPassword(*password);
    return user;
}

} // namespace

class tst_PasswordStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void passwordsWhereTheyAreStored_data();
    void passwordsWhereTheyAreStored();
    void emptyStoredHashOpensNothing_data();
    void emptyStoredHashOpensNothing();
    void scriptGetsTheSameRefusal();

private:
    std::unique_ptr<LoginProvider> provider(const QString &kind);

    QTemporaryDir m_home;
    std::unique_ptr<ztest::AccountEngine> m_engine;
};

void tst_PasswordStore::initTestCase()
{
    QVERIFY(m_home.isValid());
    ztest::useTemporaryHome(m_home.path());
}

void tst_PasswordStore::init()
{
    QFile::remove(FileLoginProvider::jsonPath());
    QFile::remove(m_home.filePath("accounts.sqlite"));
    m_engine = std::make_unique<ztest::AccountEngine>();
    m_engine->accounts->setAdministratorMode(true);
    // The users file's default users get it; they play no part here.
    m_engine->accounts->setInitialPasswordHash(LoginProvider::hashPassword(QStringLiteral("init")));
}

void tst_PasswordStore::cleanup()
{
    m_engine.reset();
}

// A provider with the role "op" and the user "bob" whose password is "Start-1x".
std::unique_ptr<LoginProvider> tst_PasswordStore::provider(const QString &kind)
{
    std::unique_ptr<LoginProvider> p;
    if (kind == QLatin1String("sqlite")) {
        auto *db = new DbLoginProvider(nullptr, m_engine->accounts);
        db->db()->setType(QStringLiteral("QSQLITE"));
        db->db()->setDatabase(m_home.filePath("accounts.sqlite"));
        db->db()->reconnect();
        p.reset(db);
        if (!QTest::qWaitFor([&] { return db->ready(); }, 30000))
            return nullptr;
        QTest::ignoreMessage(QtInfoMsg, "[dbloginprovider] initialized DB");
        db->createTables();
    } else if (kind == QLatin1String("file")) {
        p = std::make_unique<FileLoginProvider>(nullptr, m_engine->accounts);
    } else {
        p = std::make_unique<MemoryLoginProvider>(nullptr, m_engine->accounts);
    }
    p->setObjectName(kind);
    auto *role = new RoleProxy;
    role->setName(QStringLiteral("op"));
    await(p->addRole(role));
    const QString start = QStringLiteral("Start-1x");
    await(p->addUser(proxy(QStringLiteral("bob"), &start)));
    QCoreApplication::processEvents();
    return p;
}

void tst_PasswordStore::passwordsWhereTheyAreStored_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("highEntropy");
    QTest::addColumn<QString>("refusal"); // empty: stored and verified

    struct Password
    {
        const char *tag;
        QString text;
        bool high;
        QString refusal;
    };
    const QString umlauts(36, QChar(0xe4)); // 72 bytes of UTF-8
    const QList<Password> passwords {
        { "empty", QString(), false, QString() },
        { "72 bytes", umlauts, false, QString() },
        { "73 bytes", QString(73, QLatin1Char('p')), false, TooLong },
        { "72 bytes and one", umlauts + QLatin1Char('x'), false, TooLong },
        { "200 bytes", QString(200, QLatin1Char('p')), true, TooLong },
        { "entropy", QStringLiteral("alllowercase1"), true, NotMet },
        { "empty, high entropy", QString(), true, NotMet },
        { "entropy met", QStringLiteral("Mixed-Case7"), true, QString() },
    };
    for (const char *kind : { "memory", "file", "sqlite" }) {
        for (const Password &p : passwords) {
            QTest::addRow("%s, %s", kind, p.tag)
                    << QString::fromLatin1(kind) << p.text << p.high << p.refusal;
        }
    }
}

// The same password through the three ways a provider stores one: a new user, a changed
// password of a stored user, and a password change. Refused: the editors' words, an audit line
// ending in " FAIL", and nothing stored (the old password still opens the account).
void tst_PasswordStore::passwordsWhereTheyAreStored()
{
    QFETCH(QString, kind);
    QFETCH(QString, password);
    QFETCH(bool, highEntropy);
    QFETCH(QString, refusal);
    std::unique_ptr<LoginProvider> p = provider(kind);
    QVERIFY(p);
    m_engine->accounts->setPwEntropyMode(highEntropy ? AccountManager::EntropyHigh
                                                     : AccountManager::EntropyDontCare);
    QCOMPARE(m_engine->accounts->passwordRefusal(password), refusal);
    QCOMPARE(m_engine->accounts->checkPasswordRequirements(password), refusal.isEmpty());

    // A new user, through the invokable the editors call.
    std::unique_ptr<UserProxy> user(proxy(QStringLiteral("ann"), &password));
    QJSEngine js;
    QJSValue outcome = js.newObject();
    js.globalObject().setProperty("outcome", outcome);
    const QJSValue resolve = js.evaluate("(function () { outcome.ok = true })");
    const QJSValue reject = js.evaluate("(function (e) { outcome.error = e })");
    m_engine->audit->entries.clear();
    p->addUser(user.get(), resolve, reject);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.hasProperty("ok") || outcome.hasProperty("error"), 60000);
    QCOMPARE(m_engine->audit->entries.size(), 1);
    const QString audit = m_engine->audit->entries.first().description;
    std::unique_ptr<UserProxy> in;
    if (refusal.isEmpty()) {
        QVERIFY2(outcome.hasProperty("ok"), qPrintable(outcome.property("error").toString()));
        QVERIFY2(audit.endsWith(" OK"), qPrintable(audit));
        in.reset(await(p->loginUser(QStringLiteral("ann"), password)));
        QVERIFY(in);
        QCOMPARE(in->password(), QStringLiteral("********"));
    } else {
        QCOMPARE(outcome.property("error").toString(), refusal);
        QCOMPARE(audit, QStringLiteral("[loginprovider] %1: Add user: ann, role: op FAIL").arg(kind));
        QCOMPARE(await(p->fetchUser(QStringLiteral("ann"))), nullptr);
    }

    // A changed password of a stored user.
    const QString start = QStringLiteral("Start-1x");
    auto *changed = proxy(QStringLiteral("bob"), &password);
    changed->clearChangeMarks();
    changed->setPassword(password + QStringLiteral("?")); // marked, whatever the text
    changed->setPassword(password);
    LoginOutcome stored = await(p->storeUser(changed));
    QCOMPARE(stored.ok, refusal.isEmpty());
    QCOMPARE(stored.error, refusal);
    in.reset(await(p->loginUser(QStringLiteral("bob"), refusal.isEmpty() ? password : start)));
    QVERIFY(in);

    // A password change of one's own.
    const QString current = refusal.isEmpty() ? password : start;
    const LoginOutcome changedPw = await(p->changePassword(QStringLiteral("bob"), current,
                                                           refusal.isEmpty() ? start : password));
    if (refusal.isEmpty()) {
        QVERIFY2(changedPw.ok, qPrintable(changedPw.error));
    } else {
        QCOMPARE(changedPw.error, refusal);
        in.reset(await(p->loginUser(QStringLiteral("bob"), start)));
        QVERIFY(in);
    }
    QCoreApplication::processEvents();
}

void tst_PasswordStore::emptyStoredHashOpensNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("stored"); // how the hash was emptied
    QTest::newRow("file, empty hash") << "file" << "";
    QTest::newRow("sqlite, empty hash") << "sqlite" << "";
    QTest::newRow("sqlite, NULL") << "sqlite" << "NULL";
}

// A user whose stored hash is empty or NULL (a hand-edited file, an older version's user
// without a password) logs in with no password at all, the empty one included.
void tst_PasswordStore::emptyStoredHashOpensNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, stored);
    {
        std::unique_ptr<LoginProvider> p = provider(kind);
        QVERIFY(p);
        if (kind == QLatin1String("sqlite")) {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
            db.setDatabaseName(m_home.filePath("accounts.sqlite"));
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("UPDATE users SET pwhash = %1 WHERE username = 'bob'")
                                       .arg(stored.isEmpty() ? QStringLiteral("''") : stored)));
        } else {
            QFile file(FileLoginProvider::jsonPath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
            file.close();
            QJsonArray users = json.value("users").toArray();
            for (qsizetype i = 0; i < users.size(); ++i) {
                QJsonObject user = users[i].toObject();
                if (user.value("name").toString() == QLatin1String("bob"))
                    user.insert("passwordHash", "");
                users[i] = user;
            }
            json.insert("users", users);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QJsonDocument(json).toJson());
            file.close();
        }
        if (kind == QLatin1String("file")) {
            p.reset();
            p = std::make_unique<FileLoginProvider>(nullptr, m_engine->accounts);
        }
        for (const QString &attempt : { QString(), QStringLiteral("Start-1x") })
            QCOMPARE(await(p->loginUser(QStringLiteral("bob"), attempt)), nullptr);
        // Nor does it let a password change through.
        QCOMPARE(await(p->changePassword(QStringLiteral("bob"), QString(), QStringLiteral("N3w!pass")))
                         .error,
                 QStringLiteral("Invalid credentials"));
        QCoreApplication::processEvents();
    }
    if (QSqlDatabase::contains("peek"))
        QSqlDatabase::removeDatabase("peek");
}

// A script that adds a user through the provider, as the configuration program's editors and a
// script of the debug console can, is refused like the editor.
void tst_PasswordStore::scriptGetsTheSameRefusal()
{
    std::unique_ptr<LoginProvider> p = provider(QStringLiteral("memory"));
    QJSEngine &js = m_engine->engine;
    js.globalObject().setProperty("provider", js.newQObject(p.get()));
    js.globalObject().setProperty("accounts", js.newQObject(m_engine->accounts));
    QJSEngine::setObjectOwnership(p.get(), QJSEngine::CppOwnership);
    m_engine->audit->entries.clear();
    const QJSValue result = js.evaluate(QStringLiteral(
            "(function () {"
            "  var out = {};"
            "  var u = accounts.newUserProxy(); u.name = 'eve'; u.role = 'op';"
            "  u.password = 'x'.repeat(73);"
            "  provider.addUser(u, function () { out.ok = true }, function (e) { out.error = e });"
            "  return out.error;"
            "})()"));
    QCOMPARE(result.toString(), TooLong);
    QCOMPARE(m_engine->audit->entries.size(), 1);
    QVERIFY(m_engine->audit->entries.first().description.endsWith(" FAIL"));
    QCOMPARE(await(p->fetchUser(QStringLiteral("eve"))), nullptr);
}

QTEST_MAIN(tst_PasswordStore)
#include "tst_passwordstore.moc"

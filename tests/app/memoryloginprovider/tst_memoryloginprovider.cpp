// The in-memory login provider: the twelve operations on its role and user records, their
// error texts, the change signal, and the proxies it frees.

#include "../accountstestsupport.h"
#include "app/core/accounts/loginrecords.h"
#include "app/core/accounts/memoryloginprovider.h"
#include "zel/serialize/objectlistmodel.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

// Returns a proxy without an owner. The tests pass it to addRole or storeRole, and the provider
// frees it.
RoleProxy *roleProxy(const QString &name, bool rights = false)
{
    auto *proxy = new RoleProxy;
    proxy->setName(name);
    if (rights)
        proxy->makeAdmin();
    return proxy;
}

// Without a role argument setRole is not called at all, which differs from setting an empty role.
// The provider frees the proxy once it is handed over.
UserProxy *userProxy(const QString &name, const QString &role = QString())
{
    auto *proxy = new UserProxy;
    proxy->setName(name);
    if (!role.isNull())
        proxy->setRole(role);
    return proxy;
}

// Gives the provider's own record, not a proxy, so that tests can see the stored hash and role
// pointer. Names match by exact case; null means no such user. The pointer must not be deleted by
// the caller.
User *record(MemoryLoginProvider &provider, const QString &name)
{
    for (QObject *object : provider.users()->objects()) {
        auto *user = qobject_cast<User *>(object);
        if (user->name() == name)
            return user;
    }
    return nullptr;
}

} // namespace

// Each test builds its own AccountEngine and provider, so no records carry over from one test or
// data row to the next.
class tst_MemoryLoginProvider : public QObject
{
    Q_OBJECT

private:
    // Roles "admin" (every right) and "user"; users "alice" (role "user", cheap hash of
    // "secret") and "Alice" (no role, no password).
    void fill(MemoryLoginProvider &provider)
    {
        auto *admin = new Role;
        admin->setName(QStringLiteral("admin"));
        admin->setGrantPrivileges(true);
        auto *user = new Role;
        user->setName(QStringLiteral("user"));
        provider.roles()->append(admin);
        provider.roles()->append(user);
        auto *alice = new User;
        alice->setName(QStringLiteral("alice"));
        // The record points at the Role object itself, not at its name, which is why removing the
        // role has to clear this pointer.
        alice->setRole(user);
        // The second argument is the hashing cost; 4 keeps the tests fast.
        alice->setPasswordHash(LoginProvider::hashPassword(QStringLiteral("secret"), 4));
        // Differs from "alice" in case alone, so a lookup that ignored case would pick the wrong
        // record in the tests below. It has no password hash.
        auto *other = new User;
        other->setName(QStringLiteral("Alice"));
        provider.users()->append(alice);
        provider.users()->append(other);
    }

private slots:
    // A provider without records answers with empty lists and a null user rather than an error.
    void startsEmpty()
    {
        ztest::AccountEngine e;
        MemoryLoginProvider provider(nullptr, e.accounts);
        QVERIFY(!provider.ready());
        QCOMPARE(provider.fetchUserNames(true).result(), QStringList());
        QCOMPARE(provider.fetchRoleNames().result(), QStringList());
        QCOMPARE(provider.fetchUser(QStringLiteral("x")).result(), nullptr);
    }

    // A row holds one operation and the state expected after it. The operation stores the proxy it
    // hands over in the QPointer, so that changes() can tell whether it was freed. A null error
    // text stands for success.
    void changes_data()
    {
        using Op = std::function<QFuture<LoginOutcome>(MemoryLoginProvider &, QPointer<QObject> &)>;
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("users");
        QTest::addColumn<QStringList>("roles");
        // The names that fill() creates, in order. Rows that change nothing expect these lists
        // again.
        const QStringList users { "alice", "Alice" };
        const QStringList roles { "admin", "user" };

        // "ALICE" is a third spelling beside "alice" and "Alice", and is accepted as a new user at
        // the end of the list.
        QTest::newRow("addUser") << Op([](auto &p, auto &handed) {
            auto *proxy = userProxy("ALICE", "admin");
            // Noted before the call, because the proxy may be gone when addUser returns.
            handed = proxy;
            return p.addUser(proxy);
        }) << QString() << QStringList { "alice", "Alice", "ALICE" } << roles;
        QTest::newRow("addUser existing") << Op([](auto &p, auto &handed) {
            auto *proxy = userProxy("alice");
            handed = proxy;
            return p.addUser(proxy);
        }) << "User already exists" << users << roles;
        QTest::newRow("removeUser") << Op([](auto &p, auto &) {
            return p.removeUser("alice");
        }) << QString() << QStringList { "Alice" } << roles;
        // Removing an unknown user counts as success: no error, unchanged lists, and the change
        // signal is still expected. Unknown roles behave the same below.
        QTest::newRow("removeUser unknown") << Op([](auto &p, auto &) {
            return p.removeUser("nobody");
        }) << QString() << users << roles;
        QTest::newRow("addRole") << Op([](auto &p, auto &handed) {
            auto *proxy = roleProxy("Admin", true);
            handed = proxy;
            return p.addRole(proxy);
        }) << QString() << users << QStringList { "admin", "user", "Admin" };
        QTest::newRow("addRole existing") << Op([](auto &p, auto &handed) {
            auto *proxy = roleProxy("user");
            handed = proxy;
            return p.addRole(proxy);
        }) << "Role already exists" << users << roles;
        // The role goes although "alice" holds it; usersAndTheirRoles checks what becomes of her
        // record.
        QTest::newRow("removeRole") << Op([](auto &p, auto &) {
            return p.removeRole("user");
        }) << QString() << users << QStringList { "admin" };
        QTest::newRow("removeRole unknown") << Op([](auto &p, auto &) {
            return p.removeRole("nobody");
        }) << QString() << users << roles;
        QTest::newRow("changePassword wrong") << Op([](auto &p, auto &) {
            return p.changePassword("alice", "wrong", "new");
        }) << "Invalid credentials" << users << roles;
        // An unknown user gets the same text as a wrong password, so the answer does not reveal
        // which of the two was wrong.
        QTest::newRow("changePassword unknown") << Op([](auto &p, auto &) {
            return p.changePassword("bob", "secret", "new");
        }) << "Invalid credentials" << users << roles;
        // "Alice" has no hash, so an old password that is not empty cannot match.
        QTest::newRow("changePassword no password, old not empty") << Op([](auto &p, auto &) {
            return p.changePassword("Alice", "secret", "new");
        }) << "Invalid credentials" << users << roles;
        // Just the name is set on the proxy. Storing it succeeds and signals a change even though
        // there is nothing to alter.
        QTest::newRow("storeUser nothing marked") << Op([](auto &p, auto &handed) {
            auto *proxy = userProxy("alice");
            handed = proxy;
            return p.storeUser(proxy);
        }) << QString() << users << roles;
        // Storing does not create: "ALICE" is no user here, and the lists stay as they were.
        QTest::newRow("storeUser unknown") << Op([](auto &p, auto &handed) {
            auto *proxy = userProxy("ALICE");
            handed = proxy;
            return p.storeUser(proxy);
        }) << "User doesnt exist" << users << roles;
        QTest::newRow("storeRole") << Op([](auto &p, auto &handed) {
            auto *proxy = roleProxy("user", true);
            handed = proxy;
            return p.storeRole(proxy);
        }) << QString() << users << roles;
        QTest::newRow("storeRole unknown") << Op([](auto &p, auto &handed) {
            auto *proxy = roleProxy("User");
            handed = proxy;
            return p.storeRole(proxy);
        }) << "Role does not exist" << users << roles;
    }
    // Runs one row against a freshly filled provider, then checks outcome, signal, proxy and names
    // together.
    void changes()
    {
        QFETCH(std::function<QFuture<LoginOutcome>(MemoryLoginProvider &, QPointer<QObject> &)>,
               op);
        QFETCH(QString, error);
        QFETCH(QStringList, users);
        QFETCH(QStringList, roles);
        ztest::AccountEngine e;
        MemoryLoginProvider provider(nullptr, e.accounts);
        fill(provider);
        // Created after fill(), so that the records appended there cannot add to the count.
        QSignalSpy changed(&provider, &MemoryLoginProvider::databaseChanged);
        QPointer<QObject> handed;
        const QFuture<LoginOutcome> future = op(provider, handed);
        // The future is already finished on return; no event loop has to run before the result is
        // read.
        QVERIFY(future.isFinished());
        QCOMPARE(future.result().ok, error.isNull());
        QCOMPARE(future.result().error, error);
        // One signal for a success, none for a refusal.
        QCOMPARE(changed.size(), error.isNull() ? 1 : 0);
        // The proxy must be gone at once, after a refused operation as well as a successful one.
        // Rows that hand over nothing leave the pointer null and pass.
        QVERIFY(!handed);
        // The flag makes no difference to the names this provider returns, so both values are
        // checked against the same list.
        QCOMPARE(provider.fetchUserNames(false).result(), users);
        QCOMPARE(provider.fetchUserNames(true).result(), users);
        QCOMPARE(provider.fetchRoleNames().result(), roles);
    }

    // addRole takes the name and ignores the rights on the proxy; rights come with a later
    // storeRole.
    void addedRoleStartsWithoutRights()
    {
        ztest::AccountEngine e;
        MemoryLoginProvider provider(nullptr, e.accounts);
        QVERIFY(provider.addRole(roleProxy("boss", true)).result().ok);
        // A fetched proxy belongs to the caller, hence the unique_ptr here and in the tests below.
        std::unique_ptr<RoleProxy> fetched(provider.fetchRole("boss").result());
        QCOMPARE(fetched->grantPrivileges(), false);
        QCOMPARE(fetched->editUserProfile(), false);

        // Two rights are set and stored. The other two checked afterwards must remain false, so
        // storing must not widen the role beyond what the proxy carries.
        auto *some = roleProxy("boss");
        some->setManualControl(true);
        some->setEditUserProfile(true);
        QVERIFY(provider.storeRole(some).result().ok);
        fetched.reset(provider.fetchRole("boss").result());
        QCOMPARE(fetched->manualControl(), true);
        QCOMPARE(fetched->editUserProfile(), true);
        QCOMPARE(fetched->grantPrivileges(), false);
        QCOMPARE(fetched->editPrograms(), false);
        // Role names also match by exact case.
        QCOMPARE(provider.fetchRole("Boss").result(), nullptr);
    }

    void usersAndTheirRoles()
    {
        ztest::AccountEngine e;
        MemoryLoginProvider provider(nullptr, e.accounts);
        fill(provider);
        // Unknown role: no role; a proxy's preferences are not taken by addUser.
        auto *bob = userProxy("bob", "nowhere");
        // Dropped by addUser, whereas the same call before storeUser further down does take
        // effect.
        bob->setPreferences(QJsonObject { { "a", 1 } });
        QVERIFY(provider.addUser(bob).result().ok);
        std::unique_ptr<UserProxy> fetched(provider.fetchUser("bob").result());
        QCOMPARE(fetched->role(), QString());
        // No password typed: the empty one, stored hashed.
        QCOMPARE(fetched->password(), QStringLiteral("********"));
        QVERIFY(fetched->preferences().isEmpty());

        // storeUser takes both the role, now a known one, and the preferences.
        auto *change = userProxy("bob", "admin");
        change->setPreferences(QJsonObject { { "b", 2 } });
        QVERIFY(provider.storeUser(change).result().ok);
        fetched.reset(provider.fetchUser("bob").result());
        QCOMPARE(fetched->role(), QStringLiteral("admin"));
        QCOMPARE(fetched->preferences(), (QJsonObject { { "b", 2 } }));

        // An unknown role name is no error: it takes away the role "admin" that the user had a
        // moment ago.
        QVERIFY(provider.storeUser(userProxy("bob", "gone")).result().ok);
        fetched.reset(provider.fetchUser("bob").result());
        QCOMPARE(fetched->role(), QString());

        // Removing a role leaves its users without one.
        QVERIFY(provider.removeRole("user").result().ok);
        // Looks at the record itself first, since a pointer left to the removed Role would be read
        // by the fetch that follows.
        QVERIFY(!record(provider, "alice")->role());
        fetched.reset(provider.fetchUser("alice").result());
        QCOMPARE(fetched->role(), QString());
    }

    // A login yields a proxy owned by the caller on success and null on failure, with no error
    // text.
    void logins()
    {
        ztest::AccountEngine e;
        MemoryLoginProvider provider(nullptr, e.accounts);
        fill(provider);
        std::unique_ptr<UserProxy> in(provider.loginUser("alice", "secret").result());
        QVERIFY(in);
        QCOMPARE(in->name(), QStringLiteral("alice"));
        QCOMPARE(in->role(), QStringLiteral("user"));
        QCOMPARE(in->password(), QStringLiteral("********"));
        // Passwords and user names are both compared by exact case.
        QCOMPARE(provider.loginUser("alice", "Secret").result(), nullptr);
        QCOMPARE(provider.loginUser("ALICE", "secret").result(), nullptr);
        // A record without a hash opens nothing, the empty password included.
        QCOMPARE(provider.loginUser("Alice", QString()).result(), nullptr);
        QCOMPARE(provider.loginUser("Alice", "x").result(), nullptr);
        // A user added without a typed password has the empty one, hashed like any other.
        auto *carol = new UserProxy;
        carol->setName(QStringLiteral("carol"));
        QVERIFY(provider.addUser(carol).result().ok);
        // The bcrypt prefix: variant 2b, then cost 04 as two digits. It shows that even the empty
        // password is stored as a hash.
        QVERIFY(record(provider, "carol")->passwordHash().startsWith("$2b$04$"));
        // A null QString counts as the empty password. "Alice" was refused with the same input
        // above because her record has no hash at all.
        in.reset(provider.loginUser("carol", QString()).result());
        QVERIFY(in);
        QCOMPARE(provider.loginUser("carol", "x").result(), nullptr);
    }

    // New passwords are stored at the installation's cost (the tests': 4).
    void passwordsAreStoredAtTheConfiguredCost()
    {
        ztest::AccountEngine e;
        MemoryLoginProvider provider(nullptr, e.accounts);
        fill(provider);
        // Watches from here on, so the single signal expected below belongs to changePassword.
        QSignalSpy changed(&provider, &MemoryLoginProvider::databaseChanged);
        QVERIFY(provider.changePassword("alice", "secret", "n3w").result().ok);
        QCOMPARE(changed.size(), 1);
        // The hash made by fill() has the same cost, so this prefix alone does not prove a change;
        // the two logins below do that.
        QVERIFY(record(provider, "alice")->passwordHash().startsWith("$2b$04$"));
        std::unique_ptr<UserProxy> in(provider.loginUser("alice", "n3w").result());
        QVERIFY(in);
        // The old password must stop working as soon as the new one is stored.
        QCOMPARE(provider.loginUser("alice", "secret").result(), nullptr);
    }
};

QTEST_MAIN(tst_MemoryLoginProvider)
#include "tst_memoryloginprovider.moc"

/*
 * Tests what LoginProvider does around its concrete providers: the check of the right to
 * administer, the audit line, the script callbacks and the ownership of user and role proxies.
 * Most tests build an AccountEngine, add a provider to it and drive that provider through Editor,
 * a QML object that calls the invokables and notes each callback as text. InstantLoginProvider has
 * answered by the time a call returns; LaterLoginProvider holds its answers until answer() or
 * cancel(), so tests with it have to run the event loop before they look. Results are read from
 * three places: the noted events, the audit entries and the provider's own records.
 */
#include "../accountstestsupport.h"

#include <QJSEngine>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>

using namespace ztest;

namespace {

// What a page of the user editor does: calls the provider's invokables with script callbacks
// and notes what they are called with.
const char *const EditorQml = R"QML(
import QtQml
QtObject {
    property var provider
    property var events: []
    function record(text) { events.push(text) }
    function take() { var t = events.join("|"); events = []; return t }
    function peek() { return events.join("|") }
    function resolver() { return function() { record("resolve" + (arguments.length ? "+args" : "")) } }
    function rejecter() { return function(e) { record(arguments.length ? "reject:" + e : "reject()") } }
    function addUser(u) { provider.addUser(u, resolver(), rejecter()) }
    function removeUser(n) { provider.removeUser(n, resolver(), rejecter()) }
    function addRole(r) { provider.addRole(r, resolver(), rejecter()) }
    function removeRole(n) { provider.removeRole(n, resolver(), rejecter()) }
    function changePassword(n, c, p) { provider.changePassword(n, c, p, resolver(), rejecter()) }
    function updateUser(u) { provider.updateUser(u) }
    function updateRole(r) { provider.updateRole(r) }
    function fetchUser(n) {
        provider.fetchUser(n, function(u) { record(u === null ? "null" : "user:" + u.name + "/" + u.role + "/" + u.password) })
    }
    function fetchRole(n) {
        provider.fetchRole(n, function(r) { record(r === null ? "null" : "role:" + r.name + "/" + r.grantPrivileges) })
    }
    function fetchUserList(locked) { provider.fetchUserList(locked, function(a) { record("users:" + a.join(",")) }) }
    function fetchRoleList() { provider.fetchRoleList(function(a) { record("roles:" + a.join(",")) }) }
    function notCallable(n) { provider.fetchUser(n, 42); provider.removeUser(n, "x", {}) }
}
)QML";

// Stands in for a page of the user editor. It is built after the provider and calls it by script,
// so arguments and callbacks take the same way through the QML engine as in a real page.
struct Editor
{
    explicit Editor(AccountEngine &e, LoginProvider *provider)
        : component(&e.engine)
    {
        component.setData(EditorQml, QUrl());
        object.reset(component.createWithInitialProperties(
                { { "provider", QVariant::fromValue<QObject *>(provider) } }));
        if (!object)
            qFatal("%s", qPrintable(component.errorString()));
    }

    // Calls the script function with the arguments given. Untyped script parameters appear as
    // QVariant in the meta object, so three arguments make the signature
    // "changePassword(QVariant,QVariant,QVariant)". Invalid variants count as not given and are
    // dropped, so a gap between two arguments would shift the later one forward. QVERIFY2 returns
    // from this function alone: after an unknown name the test is marked as failed but goes on.
    void run(const char *function, const QVariant &a = {}, const QVariant &b = {},
             const QVariant &c = {})
    {
        QVariantList args;
        for (const QVariant &v : { a, b, c }) {
            if (v.isValid())
                args.append(v);
        }
        const QMetaObject *mo = object->metaObject();
        QByteArray signature = QByteArray(function) + "(";
        for (int i = 0; i < args.size(); ++i)
            signature += i ? ",QVariant" : "QVariant";
        signature += ")";
        const QMetaMethod method = mo->method(mo->indexOfMethod(signature));
        QVERIFY2(method.isValid(), signature.constData());
        switch (args.size()) {
        case 0: method.invoke(object.get()); break;
        case 1: method.invoke(object.get(), Q_ARG(QVariant, args[0])); break;
        case 2: method.invoke(object.get(), Q_ARG(QVariant, args[0]), Q_ARG(QVariant, args[1])); break;
        default:
            method.invoke(object.get(), Q_ARG(QVariant, args[0]), Q_ARG(QVariant, args[1]),
                          Q_ARG(QVariant, args[2]));
        }
    }

    // Leaves the events in place, so that QTRY_COMPARE can call it again and again until they
    // match.
    QString peek()
    {
        QVariant result;
        QMetaObject::invokeMethod(object.get(), "peek", Q_RETURN_ARG(QVariant, result));
        return result.toString();
    }

    // Empties the list as well, so that the next comparison sees nothing from earlier calls. It
    // must not be polled: the first try would throw away events that came too early for a match.
    QString take()
    {
        QVariant result;
        QMetaObject::invokeMethod(object.get(), "take", Q_RETURN_ARG(QVariant, result));
        return result.toString();
    }

    // Declared before the object, so that the object is destroyed first.
    QQmlComponent component;
    std::unique_ptr<QObject> object;
};

// A null pointer still gives a valid variant, which run() passes on as a null argument instead of
// dropping it.
QVariant obj(QObject *o)
{
    return QVariant::fromValue(o);
}

// A user proxy as the "Add new user" page makes it.
UserProxy *newUser(AccountEngine &e, const QString &name, const QString &role)
{
    UserProxy *user = e.accounts->newUserProxy();
    // The tests keep the proxy in a unique_ptr; without this the script engine might collect it
    // too, and it would be deleted twice.
    QJSEngine::setObjectOwnership(user, QJSEngine::CppOwnership);
    user->setName(name);
    user->setRole(role);
    user->setPassword(QStringLiteral("pw"));
    return user;
}

} // namespace

class tst_LoginProviderBase : public QObject
{
    Q_OBJECT

private slots:
    // Any warning fails the test, including those of the QML engine about script errors. Expected
    // info lines are announced with ignoreMessage, which also fails the test if the line never
    // comes, so each such call is a check of its own.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void classShape();
    void readyAndAllowDeleteUser();
    void json();
    void changingOperations_data();
    void changingOperations();
    void nullProxiesAndUncallableCallbacks();
    void administrationNeedsTheRight();
    void updateUserClearsTheCallersMarks();
    void fetchesHandProxiesToTheEngine();
    void auditNamesTheProviderAtCallTime();
    void laterAnswersRunOnTheGuiThread();
    void providerGoneOrFutureCancelled();
    void fetchedProxyOutlivingItsEngineIsDeleted();
};

// Pins down what scripts and the factory see of the class through its meta object.
void tst_LoginProviderBase::classShape()
{
    const QMetaObject &mo = LoginProvider::staticMetaObject;
    QStringList invokables;
    // Starting at the offset leaves out inherited methods, and the type check leaves out signals
    // and slots. The names come in the order of their declaration, so reordering them in the class
    // changes this list too.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        if (mo.method(i).methodType() == QMetaMethod::Method)
            invokables.append(QString::fromLatin1(mo.method(i).name()));
    }
    QCOMPARE(invokables,
             QStringList({ "hashPassword", "checkPassword", "fetchUserList", "fetchRoleList",
                           "fetchUser", "addUser", "updateUser", "removeUser", "addRole",
                           "fetchRole", "updateRole", "removeRole", "changePassword",
                           "loginNotice" }));

    AccountEngine e;
    InstantLoginProvider *provider = e.addProvider("Local");
    // The cast by name succeeds for the class itself and for an interface the meta object lists,
    // here under both its C++ name and its dotted identifier.
    QVERIFY(provider->qt_metacast("LoginProvider"));
    QVERIFY(provider->qt_metacast("zel::JsonSerializable"));
    QVERIFY(provider->qt_metacast("zel.JsonSerializable"));
    // The concrete providers are made by the factory through this constructor.
    QVERIFY(InstantLoginProvider::staticMetaObject.indexOfConstructor(
                    "InstantLoginProvider(QObject*,AccountManager*)")
            >= 0);

    // Script may hold a provider but not create one: a component that declares it has to end in an
    // error.
    QQmlComponent component(&e.engine);
    component.setData("import QtQml\nimport app.core\nLoginProvider {}", QUrl());
    QVERIFY(component.isError());
}

void tst_LoginProviderBase::readyAndAllowDeleteUser()
{
    AccountEngine e;
    InstantLoginProvider provider(nullptr, e.accounts);
    QVERIFY(provider.ready());
    QSignalSpy ready(&provider, &LoginProvider::readyChanged);
    QSignalSpy allow(&provider, &LoginProvider::allowDeleteUserChanged);
    // Both values are true from the start, so setting them again must not signal.
    provider.makeReady(true);
    provider.setAllowDeleteUser(true);
    QCOMPARE(ready.count() + allow.count(), 0);
    provider.makeReady(false);
    provider.setAllowDeleteUser(false);
    QCOMPARE(ready.count(), 1);
    QCOMPARE(allow.count(), 1);
    QVERIFY(!provider.ready() && !provider.allowDeleteUser());
    // Script can read ready but not write it; the state is the provider's to change.
    QVERIFY(!LoginProvider::staticMetaObject
                     .property(LoginProvider::staticMetaObject.indexOfProperty("ready"))
                     .isWritable());
}

void tst_LoginProviderBase::json()
{
    AccountEngine e;
    InstantLoginProvider provider(nullptr, e.accounts);
    provider.setObjectName("Local");
    // The whole object is compared, so a further stored property, ready for example, would fail
    // here.
    QCOMPARE(provider.toJson(nullptr).toObject(),
             QJsonObject({ { "objectName", "Local" }, { "allowDeleteUser", true } }));

    QSignalSpy allow(&provider, &LoginProvider::allowDeleteUserChanged);
    // The text "false" is not a boolean and does not switch the flag off. The missing name does
    // have an effect: "Local" from above is cleared.
    provider.fromJson(QJsonObject { { "allowDeleteUser", "false" } }, nullptr);
    QVERIFY(provider.objectName().isEmpty());
    QVERIFY(provider.allowDeleteUser());
    QCOMPARE(allow.count(), 0);
    provider.fromJson(QJsonObject { { "objectName", "Db" }, { "allowDeleteUser", false } }, nullptr);
    QCOMPARE(provider.objectName(), QStringLiteral("Db"));
    QVERIFY(!provider.allowDeleteUser());
    QCOMPARE(allow.count(), 1);
}

// The argument is the name of the user or role, but for changePassword it is the current password
// of alice. The audit column lacks the "[audit] " prefix, which the log line has and the stored
// description has not.
void tst_LoginProviderBase::changingOperations_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("audit");

    QTest::newRow("add-user") << "addUser" << "bob" << "resolve"
                              << "[loginprovider] Local: Add user: bob, role: operator OK";
    // The users and roles that already exist, such as alice and admin here, come with the provider
    // that addProvider() makes.
    QTest::newRow("add-existing-user")
            << "addUser" << "alice" << "reject:User already exists"
            << "[loginprovider] Local: Add user: alice, role: operator FAIL";
    QTest::newRow("remove-user") << "removeUser" << "alice" << "resolve"
                                 << "[loginprovider] Local: Remove user: alice OK";
    QTest::newRow("add-role") << "addRole" << "viewer" << "resolve"
                              << "[loginprovider] Local: Add role: viewer OK";
    QTest::newRow("add-existing-role") << "addRole" << "admin" << "reject:Role already exists"
                                       << "[loginprovider] Local: Add role: admin FAIL";
    QTest::newRow("remove-role") << "removeRole" << "admin" << "resolve"
                                 << "[loginprovider] Local: Remove role: admin OK";
    QTest::newRow("change-password") << "changePassword" << "secret" << "resolve"
                                     << "[loginprovider] Local: Change password for alice OK";
    QTest::newRow("change-password-wrong")
            << "changePassword" << "wrong" << "reject:Invalid credentials"
            << "[loginprovider] Local: Change password for alice FAIL";
}

void tst_LoginProviderBase::changingOperations()
{
    QFETCH(QString, operation);
    QFETCH(QString, argument);
    QFETCH(QString, events);
    QFETCH(QString, audit);

    AccountEngine e;
    // Nobody is logged in, so without this mode each row would end in "Not permitted".
    e.accounts->setAdministratorMode(true);
    InstantLoginProvider *provider = e.addProvider("Local");
    Editor editor(e, provider);
    QTest::ignoreMessage(QtInfoMsg, qPrintable("[audit] " + audit));
    std::unique_ptr<UserProxy> user;
    std::unique_ptr<RoleProxy> role;
    if (operation == "addUser") {
        user.reset(newUser(e, argument, "operator"));
        editor.run("addUser", obj(user.get()));
    } else if (operation == "addRole") {
        role.reset(e.accounts->newRoleProxy());
        QJSEngine::setObjectOwnership(role.get(), QJSEngine::CppOwnership);
        role->setName(argument);
        editor.run("addRole", obj(role.get()));
    } else if (operation == "changePassword") {
        // The row gives the old password: "secret" is right for alice and resolves, "wrong" is
        // refused. The new one is "n3w" in both rows.
        editor.run("changePassword", "alice", argument, "n3w");
    } else {
        // The two remove operations need just a name, and the row's operation is also the name of
        // the script function.
        editor.run(qPrintable(operation), argument);
    }
    // The provider answered at once: audit and callback came before the call returned.
    QCOMPARE(editor.take(), events);
    QCOMPARE(e.audit->descriptions(), QStringList { audit });
    if (operation == "addUser" && events == "resolve") {
        // The provider got a copy with the marks; the caller's proxy is untouched.
        QVERIFY(provider->users.contains("bob"));
        QVERIFY(LoginProvider::checkPassword("pw", provider->users["bob"].hash));
        // The password mark is still set on the caller's proxy, so adding a user differs here from
        // updating one, which clears the caller's marks.
        QVERIFY(user->passwordModified());
    }
    // A resolved promise alone would not show that the new password was stored, so it is checked
    // against the hash.
    if (operation == "changePassword" && events == "resolve")
        QVERIFY(LoginProvider::checkPassword("n3w", provider->users["alice"].hash));
}

void tst_LoginProviderBase::nullProxiesAndUncallableCallbacks()
{
    AccountEngine e;
    e.accounts->setAdministratorMode(true);
    InstantLoginProvider *provider = e.addProvider("Local");
    Editor editor(e, provider);
    // A null proxy is rejected without an argument, which the editor notes as "reject()" and not
    // as "reject:" with a text.
    editor.run("addUser", obj(nullptr));
    editor.run("addRole", obj(nullptr));
    QCOMPARE(editor.take(), QStringLiteral("reject()|reject()"));
    // The updates take no callbacks, so the proof that null was ignored is that no audit line and
    // no warning appear.
    editor.run("updateUser", obj(nullptr));
    editor.run("updateRole", obj(nullptr));
    QVERIFY(e.audit->entries.isEmpty());

    // Callbacks that are not functions are skipped; the work and its audit line still happen.
    QTest::ignoreMessage(QtInfoMsg, "[audit] [loginprovider] Local: Remove user: alice OK");
    editor.run("notCallable", "alice");
    QVERIFY(!provider->users.contains("alice"));
    // The script made two calls, but the fetch is not audited, so the removal's line is the only
    // entry.
    QCOMPARE(e.audit->entries.size(), 1);
}

// Goes through three levels of rights on the same provider: nobody logged in, a plain user, and an
// administrator.
void tst_LoginProviderBase::administrationNeedsTheRight()
{
    AccountEngine e;
    InstantLoginProvider *provider = e.addProvider("Local");
    Editor editor(e, provider);

    // Nobody logged in, no administrator mode: every change is refused and audited.
    std::unique_ptr<UserProxy> user(newUser(e, "mallory", "admin"));
    QTest::ignoreMessage(QtInfoMsg, "[audit] [loginprovider] Local: Add user: mallory, role: admin FAIL");
    QTest::ignoreMessage(QtInfoMsg, "[audit] [loginprovider] Local: Remove user: root FAIL");
    QTest::ignoreMessage(QtInfoMsg, "[audit] [loginprovider] Local: Change password for root FAIL");
    QTest::ignoreMessage(QtInfoMsg, "[audit] [loginprovider] Local: Update user: mallory FAIL");
    editor.run("addUser", obj(user.get()));
    editor.run("removeUser", "root");
    // The current password of root is correct here; knowing it is not enough without the right.
    editor.run("changePassword", "root", "admin", "owned");
    editor.run("updateUser", obj(user.get()));
    // Four calls but three rejections: updateUser has no callback, and its refusal shows in the
    // audit line alone.
    QCOMPARE(editor.take(), QStringLiteral("reject:Not permitted|reject:Not permitted|reject:Not permitted"));
    QVERIFY(!provider->users.contains("mallory"));
    QVERIFY(provider->users.contains("root"));
    QVERIFY(provider->stored.isEmpty());
    QVERIFY(LoginProvider::checkPassword("admin", provider->users["root"].hash));
    // A refused update keeps the caller's marks: nothing was stored.
    QVERIFY(user->roleModified());

    // A user without grantPrivileges may change only the own password.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("Login OK. User: alice"));
    // The empty callbacks are skipped. The provider answers at once, so alice is logged in when
    // the call returns.
    e.accounts->login(provider, "alice", "secret", {}, {});
    QTest::ignoreMessage(QtInfoMsg, "[audit] [loginprovider] Local: Change password for root FAIL");
    QTest::ignoreMessage(QtInfoMsg, "[audit] [loginprovider] Local: Change password for alice OK");
    // The two calls differ in whose password is changed, and both give the correct current one. So
    // the refusal for root comes from the missing right and not from the password.
    editor.run("changePassword", "root", "admin", "owned");
    editor.run("changePassword", "alice", "secret", "mine");
    QCOMPARE(editor.take(), QStringLiteral("reject:Not permitted|resolve"));

    // An administrator may.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("Login OK. User: root"));
    // The login of root takes the place of that of alice, with no logout between them.
    e.accounts->login(provider, "root", "admin", {}, {});
    QVERIFY(e.accounts->mayAdministerAccounts());
    QTest::ignoreMessage(QtInfoMsg, "[audit] [loginprovider] Local: Remove user: alice OK");
    editor.run("removeUser", "alice");
    QCOMPARE(editor.take(), QStringLiteral("resolve"));
}

// The caller's proxy and the copy the provider receives carry the marks separately. The copy must
// keep them, since they tell the provider which fields to store; the caller's are cleared once the
// update is accepted, so that the page counts as saved.
void tst_LoginProviderBase::updateUserClearsTheCallersMarks()
{
    AccountEngine e;
    e.accounts->setAdministratorMode(true);
    InstantLoginProvider *provider = e.addProvider("Local");
    Editor editor(e, provider);
    UserProxy page;
    page.setName("alice");
    page.setRole("admin");
    page.setPreferences({ { "saveOnExit", true } });
    QTest::ignoreMessage(QtInfoMsg, "[audit] [loginprovider] Local: Update user: alice OK");
    editor.run("updateUser", obj(&page));
    QVERIFY(!page.roleModified() && !page.preferencesModified());
    QCOMPARE(provider->stored.size(), 1);
    QVERIFY(provider->stored[0]->roleModified());
    QVERIFY(provider->stored[0]->preferencesModified());
    // The page never set a password, so the copy must not claim a new one; otherwise an update of
    // the role could overwrite the stored password.
    QVERIFY(!provider->stored[0]->passwordModified());
    QCOMPARE(provider->users["alice"].role, QStringLiteral("admin"));
    // An update reports nothing back to the script, not even success.
    QCOMPARE(editor.take(), QString());

    // No role of this name exists, and the failed update shows in the audit line alone.
    RoleProxy role;
    role.setName("ghost");
    QTest::ignoreMessage(QtInfoMsg, "[audit] [loginprovider] Local: Update role: ghost FAIL");
    editor.run("updateRole", obj(&role));
}

void tst_LoginProviderBase::fetchesHandProxiesToTheEngine()
{
    AccountEngine e;
    InstantLoginProvider *provider = e.addProvider("Local");
    // The subscript creates the user on the spot, with no role and no password. Being locked, it
    // is missing from the list fetched with false and present in the one fetched with true.
    provider->users["orphan"].locked = true;
    Editor editor(e, provider);
    editor.run("fetchUser", "alice");
    editor.run("fetchUser", "nobody");
    editor.run("fetchRole", "admin");
    editor.run("fetchRole", "nowhere");
    editor.run("fetchUserList", false);
    editor.run("fetchUserList", true);
    editor.run("fetchRoleList");
    // The password arrives as a fixed mask, never as the hash or the text. Unknown names give
    // null, and the lists are sorted by name.
    QCOMPARE(editor.take(),
             QStringLiteral("user:alice/operator/********|null|role:admin/true|null|"
                            "users:alice,root|users:alice,orphan,root|roles:admin,operator"));
    // Fetching writes no audit line.
    QVERIFY(e.audit->entries.isEmpty());
    // The fetched records belong to the engine now.
    QCOMPARE(provider->made.size(), 2);
    for (const QPointer<QObject> &proxy : provider->made) {
        QVERIFY(proxy);
        // An object with a parent is not collected by the engine even under its ownership, so a
        // parent left in place would keep the proxy alive until that parent goes.
        QVERIFY(!proxy->parent());
        QCOMPARE(QJSEngine::objectOwnership(proxy), QJSEngine::JavaScriptOwnership);
    }
}

// The name in the audit line is taken when the operation is called and not when it is answered.
// The first operation is renamed in flight and still logs "Before"; the second starts after the
// renaming and logs "After".
void tst_LoginProviderBase::auditNamesTheProviderAtCallTime()
{
    AccountEngine e;
    e.accounts->setAdministratorMode(true);
    LaterLoginProvider *provider = e.addProvider<LaterLoginProvider>("Before");
    Editor editor(e, provider);
    std::unique_ptr<UserProxy> user(newUser(e, "bob", "operator"));
    editor.run("addUser", obj(user.get()));
    provider->setObjectName("After");
    QTest::ignoreMessage(QtInfoMsg, "[audit] [loginprovider] Before: Add user: bob, role: operator OK");
    provider->answer();
    // The answer is delivered through the event loop, which QTRY_COMPARE runs while it waits.
    QTRY_COMPARE(editor.peek(), QStringLiteral("resolve"));
    // Drops the first "resolve", which has been checked.
    editor.take();
    QTest::ignoreMessage(QtInfoMsg, "[audit] [loginprovider] After: Remove user: bob OK");
    editor.run("removeUser", "bob");
    provider->answer();
    QTRY_COMPARE(e.audit->descriptions().size(), 2);
}

// The provider's answers come from another thread, but the audit and the callbacks touch objects
// of the GUI thread and the script engine, so they have to be brought back there.
void tst_LoginProviderBase::laterAnswersRunOnTheGuiThread()
{
    AccountEngine e;
    e.accounts->setAdministratorMode(true);
    LaterLoginProvider *provider = e.addProvider<LaterLoginProvider>("Db");
    Editor editor(e, provider);
    std::unique_ptr<UserProxy> user(newUser(e, "alice", "operator"));
    editor.run("addUser", obj(user.get()));
    editor.run("fetchUser", "root");
    // Nothing until the provider answers.
    QCOMPARE(editor.take(), QString());
    // The audit line tells the outcome, so it cannot be written before the answer is known.
    QVERIFY(e.audit->entries.isEmpty());

    QTest::ignoreMessage(QtInfoMsg, "[audit] [loginprovider] Db: Add user: alice, role: operator FAIL");
    provider->answer();
    QTRY_COMPARE(e.audit->entries.size(), 1);
    // The entry notes the thread it was written on, which has to be the one the account manager
    // lives in.
    QCOMPARE(e.audit->entries[0].thread, e.accounts->thread());
    // The callbacks come in the order of the calls: first the rejected addition, as alice exists
    // already, then the fetched user.
    QTRY_COMPARE(editor.peek(), QStringLiteral("reject:User already exists|user:root/admin/********"));
}

// Two ways for an answer to fail to arrive. In both the script hears nothing, neither resolve nor
// reject, and the audit stays empty.
void tst_LoginProviderBase::providerGoneOrFutureCancelled()
{
    AccountEngine e;
    e.accounts->setAdministratorMode(true);
    LaterLoginProvider *provider = e.addProvider<LaterLoginProvider>("Db");
    Editor editor(e, provider);
    std::unique_ptr<UserProxy> user(newUser(e, "bob", "operator"));

    editor.run("addUser", obj(user.get()));
    editor.run("fetchUser", "alice");
    provider->cancel();
    // Gives anything queued by the cancellation the chance to run; without it the empty result
    // would prove nothing.
    QCoreApplication::processEvents();
    QCOMPARE(editor.take(), QString());
    QVERIFY(e.audit->entries.isEmpty());

    // Destroyed before it answers: the answers still come from its worker, but nothing runs.
    editor.run("removeUser", "alice");
    editor.run("fetchRoleList");
    // Makes sure that both operations are still open when the provider goes, and that the
    // cancelled ones above are no longer counted.
    QCOMPARE(provider->pending(), 2);
    delete provider;
    QCoreApplication::processEvents();
    QCOMPARE(editor.take(), QString());
    QVERIFY(e.audit->entries.isEmpty());
}

// A fetched proxy normally passes to the script engine, which then deletes it. Here the engine
// goes between the fetch and the answer, so nobody is left to take the proxies over, and they must
// be deleted instead of leaked.
void tst_LoginProviderBase::fetchedProxyOutlivingItsEngineIsDeleted()
{
    AccountEngine e;
    LaterLoginProvider provider(nullptr, e.accounts);
    provider.putRole("operator", false);
    provider.putUser("alice", "secret", "operator");
    auto engine = std::make_unique<QJSEngine>();
    // Ties the provider to this engine, which would also take ownership of an object without a
    // parent. The provider lives on the stack, so the next line keeps the engine from deleting it.
    engine->newQObject(&provider);
    QJSEngine::setObjectOwnership(&provider, QJSEngine::CppOwnership);
    // Throws if it is ever run, though with its engine gone it should not be called at all.
    const QJSValue callback = engine->evaluate("(function(u) { throw 'never called' })");
    // Name lookup starts in the base class this way and finds the fetches that take a script
    // callback.
    LoginProvider &base = provider;
    base.fetchUser("alice", callback);
    base.fetchRole("operator", callback);
    // The proxies exist before the answer is given, so there is something to lose when the engine
    // goes.
    QCOMPARE(provider.made.size(), 2);
    engine.reset();
    provider.answer();
    // The guarded pointers turn null on deletion, which may need a turn of the event loop, hence
    // the waiting check.
    QTRY_VERIFY(!provider.made[0] && !provider.made[1]);
}

QTEST_MAIN(tst_LoginProviderBase)
#include "tst_loginprovider_base.moc"

/*
 * Drives an account manager through logins, verifications, logouts, preference changes and audit
 * entries, and checks what it signals, stores and logs. Most tests build their own engine fixture,
 * add a login provider that answers either at once or when told to, and hand in script callbacks
 * whose calls are recorded. Time comes from one settable clock, which the time base samples once
 * per event loop pass, so a test that moves it must also let events run before the new time
 * counts. Expected information lines are announced before the call that writes them, since an
 * announced message that never comes fails the test.
 */
#include "../accountstestsupport.h"

#include "zel/history/historymanager.h"
#include "zel/serialize/timebase.h"

#include <QHostInfo>
#include <QJSEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace ztest;

namespace {

// Script callbacks that note their calls: "name" without arguments, "name:<user>/<role>" with a
// record, "name:<value>" with anything else.
struct Callbacks
{
    // The evaluated function returns three closures over one shared events array. An argument
    // whose name is defined is noted as a record, so verifying root gives "callback:root/admin". A
    // plain string has no name and is appended as it is, as in "reject:Too many failed logins: try
    // again in 1 s.".
    explicit Callbacks(QJSEngine *engine)
        : recorder(engine->evaluate(R"JS((function() {
            var events = [];
            return {
                make: function(name) {
                    return function() {
                        if (!arguments.length) { events.push(name); return; }
                        var a = arguments[0];
                        events.push(name + ":" + (a && a.name !== undefined ? a.name + "/" + a.role : a));
                    }
                },
                peek: function() { return events.join("|") },
                take: function() { var t = events.join("|"); events.length = 0; return t }
            }
        })())JS"))
    {
    }
    // Functions made here all push to the same array, so the joined text also shows the order in
    // which different callbacks ran.
    QJSValue make(const char *name) { return recorder.property("make").call({ QString::fromLatin1(name) }); }
    // Empties the array, so the next check sees only later calls. Inside a QTRY macro use peek()
    // instead: the macro evaluates its expression repeatedly, and a take() there would throw away
    // the events of the first polls.
    QString take() { return recorder.property("take").call().toString(); }
    QString peek() { return recorder.property("peek").call().toString(); }

    // Belongs to the engine given to the constructor, so the tests declare their Callbacks after
    // the engine.
    QJSValue recorder;
};

// These are the texts as printed. The leading "[audit] " exists only in the printed line; the
// description kept in an audit entry starts at "[accountmanager]".
const QString LoginOkAlice = QStringLiteral("[audit] [accountmanager] Login OK. User: alice, Role: operator");
const QString LoginOkRoot = QStringLiteral("[audit] [accountmanager] Login OK. User: root, Role: admin");

} // namespace

class tst_AccountManager : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so no test inherits the time another one
    // reached.
    void init()
    {
        // Turns a warning that was not announced into a failure. The setting lasts only for the
        // running test function, which is why it is made here and not once for the class.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        m_clock = 1.7e9;
        // The lambda reads the member at each call, so a test moves time just by assigning to it.
        // It holds this, hence the reset in cleanup().
        zel::TimeBase::setTestClock([this] { return m_clock; });
    }
    // Qt Test calls this after a failed test as well, so the time base is not left with a lambda
    // that points to this object.
    void cleanup() { zel::TimeBase::resetTestClock(); }

    void singletonAndItsProxies();
    void nullProviderRejectsAtOnce();
    void loginWithAnInstantProvider();
    void failedLogins_data();
    void failedLogins();
    void failedLoginsDelayTheNextAttempt();
    void anotherLoginReplacesTheUser();
    void logout();
    void verifyTouchesNothing();
    void activeProviderDestroyed();
    void preferencesAreStoredOnEveryChange();
    void auditGoesToEveryProvider();
    void loginWithALaterProvider();
    void providerGoneOrCancelledMidLogin();
    void engineGoneBeforeVerifyAnswers();
    void newProxies();

private:
    // Seconds, as the time base reports them. After a change, process events before relying on the
    // new value.
    double m_clock = 0.0;
};

void tst_AccountManager::singletonAndItsProxies()
{
    // Held by pointer because the test destroys the engine itself at the end, to watch the order
    // in which its objects go.
    auto e = std::make_unique<AccountEngine>();
    AccountManager *a = e->accounts;
    QCOMPARE(a->userSettings(), e->settings);
    QCOMPARE(a->historyManager(), e->stack->instance<zel::HistoryManager>("zel.history", "HistoryManager"));
    QCOMPARE(e->stack->instance<AccountManager>("app.core", "AccountManager"), a);
    QCOMPARE(a->activeUser()->parent(), a);
    QCOMPARE(a->activeRole()->parent(), a);
    QVERIFY(a->activeUser()->name().isEmpty());
    QVERIFY(!a->activeLoginProvider());
    QVERIFY(!a->mayAdministerAccounts());

    // QML binds to the same two objects for the whole run.
    QQmlComponent component(&e->engine);
    // The bindings go through the two proxies, so they follow a login only if the proxies stay the
    // same objects and signal their changes.
    component.setData("import QtQml\nimport app.core\nQtObject {\n"
                      "    property string user: AccountManager.activeUser.name\n"
                      "    property bool manual: AccountManager.activeRole.manualControl\n}",
                      QUrl());
    std::unique_ptr<QObject> view(component.create());
    QVERIFY2(view, qPrintable(component.errorString()));
    InstantLoginProvider *provider = e->addProvider("Local");
    QTest::ignoreMessage(QtInfoMsg, qPrintable(LoginOkRoot));
    a->login(provider, "root", "admin", {}, {});
    QCOMPARE(view->property("user").toString(), QStringLiteral("root"));
    QVERIFY(view->property("manual").toBool());
    // The view was created by this engine and has to go before it.
    view.reset();

    // The account manager goes before the singletons it was made with.
    QPointer<UserSettings> settings = e->settings;
    QPointer<zel::HistoryManager> history = a->historyManager();
    bool bothAlive = false;
    // Runs inside e.reset() below, while the manager is being destroyed. The guarded pointers are
    // still set at that moment only if the settings and the history manager have not been deleted
    // yet.
    connect(a, &QObject::destroyed, this, [&] { bothAlive = settings && history; });
    QPointer<LoginProvider> watched = provider;
    e.reset();
    QVERIFY(bothAlive);
    QVERIFY(!watched);
}

// Without a provider both calls run their reject callback before they return and pass it no
// argument. A login that had no provider to ask leaves no audit entry.
void tst_AccountManager::nullProviderRejectsAtOnce()
{
    AccountEngine e;
    Callbacks cb(&e.engine);
    e.accounts->login(nullptr, "alice", "secret", cb.make("callback"), cb.make("reject"));
    e.accounts->verify(nullptr, "alice", "secret", cb.make("callback"), cb.make("reject"));
    QCOMPARE(cb.take(), QStringLiteral("reject|reject"));
    QVERIFY(e.audit->entries.isEmpty());
}

void tst_AccountManager::loginWithAnInstantProvider()
{
    AccountEngine e;
    AccountManager *a = e.accounts;
    InstantLoginProvider *provider = e.addProvider("Local");
    // Set before the login, because preferences are read from the provider's record while the
    // login runs.
    provider->users["alice"].preferences = { { "saveOnExit", true } };
    Callbacks cb(&e.engine);
    QSignalSpy userChanged(a, &AccountManager::activeUserChanged);
    QSignalSpy providerChanged(a, &AccountManager::activeLoginProviderChanged);
    QSignalSpy dirty(e.settings, &UserSettings::dirtyChanged);

    QTest::ignoreMessage(QtInfoMsg, qPrintable(LoginOkAlice));
    a->login(provider, "alice", "secret", cb.make("callback"), cb.make("reject"));
    // Finished before login returned.
    QCOMPARE(cb.take(), QStringLiteral("callback"));
    QCOMPARE(userChanged.count(), 1);
    QCOMPARE(providerChanged.count(), 1);
    QCOMPARE(a->activeLoginProvider(), provider);
    QCOMPARE(a->activeUser()->name(), QStringLiteral("alice"));
    QCOMPARE(a->activeUser()->role(), QStringLiteral("operator"));
    QCOMPARE(a->activeRole()->name(), QStringLiteral("operator"));
    QVERIFY(a->activeRole()->editUserProfile());
    // The operator role has one right and lacks two, so the check fails both for a role that was
    // not loaded and for one that grants everything.
    QVERIFY(!a->activeRole()->manualControl() && !a->activeRole()->grantPrivileges());
    // Preferences loaded without dirtying, so nothing was stored back.
    QVERIFY(e.settings->saveOnExit());
    QVERIFY(!e.settings->dirty());
    // The count matters beside the flag: it also rules out that the settings turned dirty while
    // loading and were cleaned afterwards.
    QCOMPARE(dirty.count(), 0);
    QVERIFY(provider->stored.isEmpty());
    // The entry is the new user's, stamped by the time base.
    QCOMPARE(e.audit->entries.size(), 1);
    const AuditEntry &entry = e.audit->entries[0];
    QCOMPARE(entry.userName, QStringLiteral("alice"));
    QCOMPARE(entry.hostName, QHostInfo::localHostName());
    QCOMPARE(entry.time, 1.7e9);
    // The records of the login are gone.
    QCOMPARE(provider->made.size(), 2);
    QVERIFY(!provider->made[0] && !provider->made[1]);
}

// Rows are a user name and a password that must not log in. "Secret" differs from the right
// password only in its first letter's case, so passwords are case-sensitive, unlike the user names
// in the delay test.
void tst_AccountManager::failedLogins_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("wrong-password") << "alice" << "Secret";
    QTest::newRow("unknown-user") << "eve" << "";
    QTest::newRow("unknown-role") << "orphan" << "";
    QTest::newRow("empty-password-for-password-user") << "alice" << "";
}

// Root is logged in first, so that a failure has somebody to leave in place. The rows expect the
// same audit text and a reject without argument, so the caller does not learn whether the user,
// the password or the role was the reason.
void tst_AccountManager::failedLogins()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    AccountEngine e;
    AccountManager *a = e.accounts;
    InstantLoginProvider *provider = e.addProvider("Local");
    QTest::ignoreMessage(QtInfoMsg, qPrintable(LoginOkRoot));
    a->login(provider, "root", "admin", {}, {});
    Callbacks cb(&e.engine);
    // Attached after root's login, so the counts below cover the failed attempt alone.
    QSignalSpy userChanged(a, &AccountManager::activeUserChanged);
    QSignalSpy rights(a->activeRole(), &RoleProxy::manualControlChanged);

    const QString failed = QStringLiteral("[accountmanager] Login FAILED. User: %1").arg(user);
    QTest::ignoreMessage(QtInfoMsg, qPrintable("[audit] " + failed));
    a->login(provider, user, password, cb.make("callback"), cb.make("reject"));
    QCOMPARE(cb.take(), QStringLiteral("reject"));
    QCOMPARE(e.audit->descriptions().last(), failed);
    // Attributed to whoever is logged in, who stays logged in with the same rights.
    QCOMPARE(e.audit->entries.last().userName, QStringLiteral("root"));
    QCOMPARE(a->activeUser()->name(), QStringLiteral("root"));
    QVERIFY(a->activeRole()->manualControl());
    QCOMPARE(userChanged.count(), 0);
    QCOMPARE(rights.count(), 0);
    for (const QPointer<QObject> &record : provider->made)
        QVERIFY(!record);
}

// Each failed login of a user doubles the wait before that user's next password is checked,
// from 1 s up to 30 s on the monotonic clock: within the wait even the right password is refused
// unchecked (audited, with the wait), other users are not held up, and a success starts over.
void tst_AccountManager::failedLoginsDelayTheNextAttempt()
{
    AccountEngine e;
    AccountManager *a = e.accounts;
    InstantLoginProvider *provider = e.addProvider("Local");
    Callbacks cb(&e.engine);
    // Processing events ends the current pass of the event loop. Without it the time base would go
    // on returning the stamp it already took, and the wait would not get shorter.
    const auto pass = [this](double seconds) {
        m_clock += seconds;
        QCoreApplication::processEvents();
    };
    const QString failed = QStringLiteral("[audit] [accountmanager] Login FAILED. User: alice");
    const QString refused = QStringLiteral(
            "[audit] [accountmanager] Login REFUSED. User: alice, %1 s to wait after failed logins");

    // The seven failures expect waits of 1, 2, 4, 8 and 16 s, then 30 s where doubling would give
    // 32, and 30 s again to show that the limit holds. The loop passes exactly that time before
    // the next guess, so an attempt made just as the wait ends is checked again.
    for (const int wait : { 1, 2, 4, 8, 16, 30, 30 }) {
        QTest::ignoreMessage(QtInfoMsg, qPrintable(failed));
        a->login(provider, "alice", "guess", cb.make("callback"), cb.make("reject"));
        QCOMPARE(cb.take(), QStringLiteral("reject"));
        // Stops half a second short of the end. The 0.5 s left are reported as 1 s, so the
        // remaining wait is rounded up and a refusal never says 0 s.
        pass(wait - 0.5);
        QTest::ignoreMessage(QtInfoMsg, qPrintable(refused.arg(1)));
        // The right password on purpose: being refused shows that it was not checked. The refusal
        // does not lengthen the wait either, or the guess in the next round would be refused
        // instead of failing.
        a->login(provider, "alice", "secret", cb.make("callback"), cb.make("reject"));
        QCOMPARE(cb.take(), QStringLiteral("reject:Too many failed logins: try again in 1 s."));
        // Cuts the 8 characters of "[audit] ", which the stored description does not have.
        QCOMPARE(e.audit->descriptions().last(), refused.arg(1).mid(8));
        // The same name in other letters is the same user; verify waits as well.
        QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral(
                "[audit] [accountmanager] Login REFUSED. User: ALICE, 1 s to wait after failed logins")));
        a->verify(provider, "ALICE", "secret", cb.make("verified"), cb.make("reject"));
        QCOMPARE(cb.take(), QStringLiteral("reject:Too many failed logins: try again in 1 s."));
        QCOMPARE(a->activeUser()->name(), QString());
        pass(0.5);
    }
    // Another user is not held up by alice's failures.
    QTest::ignoreMessage(QtInfoMsg, qPrintable(LoginOkRoot));
    a->login(provider, "root", "admin", cb.make("callback"), cb.make("reject"));
    QCOMPARE(cb.take(), QStringLiteral("callback"));

    // After the wait the right password is taken, and the next failure waits 1 s again.
    QTest::ignoreMessage(QtInfoMsg, qPrintable(LoginOkAlice));
    a->login(provider, "alice", "secret", cb.make("callback"), cb.make("reject"));
    QCOMPARE(cb.take(), QStringLiteral("callback"));
    QTest::ignoreMessage(QtInfoMsg, qPrintable(failed));
    // Had the success not started the count over, this failure would wait 30 s, and the refusal
    // half a second later would name 30 s instead of 1 s.
    a->login(provider, "alice", "guess", cb.make("callback"), cb.make("reject"));
    QCOMPARE(cb.take(), QStringLiteral("reject"));
    pass(0.5);
    QTest::ignoreMessage(QtInfoMsg, qPrintable(refused.arg(1)));
    a->login(provider, "alice", "secret", cb.make("callback"), cb.make("reject"));
    QCOMPARE(cb.take(), QStringLiteral("reject:Too many failed logins: try again in 1 s."));
    pass(0.5);
    QTest::ignoreMessage(QtInfoMsg, qPrintable(LoginOkAlice));
    a->login(provider, "alice", "secret", cb.make("callback"), cb.make("reject"));
    QCOMPARE(cb.take(), QStringLiteral("callback"));
}

// A login on top of another one replaces user, role and, if it differs, provider, without a logout
// between them.
void tst_AccountManager::anotherLoginReplacesTheUser()
{
    AccountEngine e;
    AccountManager *a = e.accounts;
    InstantLoginProvider *first = e.addProvider("First");
    InstantLoginProvider *second = e.addProvider("Second");
    QSignalSpy userChanged(a, &AccountManager::activeUserChanged);
    QSignalSpy providerChanged(a, &AccountManager::activeLoginProviderChanged);

    QTest::ignoreMessage(QtInfoMsg, qPrintable(LoginOkAlice));
    QTest::ignoreMessage(QtInfoMsg, qPrintable(LoginOkRoot));
    a->login(first, "alice", "secret", {}, {});
    a->login(first, "root", "admin", {}, {});
    QCOMPARE(userChanged.count(), 2);
    // Both logins used the first provider, so only the step from none to the first is signalled.
    QCOMPARE(providerChanged.count(), 1);
    QCOMPARE(e.audit->entries.last().userName, QStringLiteral("root"));
    QVERIFY(a->activeRole()->grantPrivileges());

    QTest::ignoreMessage(QtInfoMsg, qPrintable(LoginOkAlice));
    a->login(second, "alice", "secret", {}, {});
    QCOMPARE(userChanged.count(), 3);
    QCOMPARE(providerChanged.count(), 2);
    QCOMPARE(a->activeLoginProvider(), second);
    // Alice's operator role has taken the place of root's admin role, so the right to grant is
    // gone again.
    QVERIFY(!a->activeRole()->grantPrivileges());
    // No logout entry between them.
    for (const QString &text : e.audit->descriptions())
        QVERIFY(!text.contains("Logout"));
}

// The second logout finds nobody logged in and does nothing: one audit entry and one signal of
// each kind for two calls.
void tst_AccountManager::logout()
{
    AccountEngine e;
    AccountManager *a = e.accounts;
    InstantLoginProvider *provider = e.addProvider("Local");
    provider->users["alice"].preferences = { { "saveOnExit", true } };
    QTest::ignoreMessage(QtInfoMsg, qPrintable(LoginOkAlice));
    a->login(provider, "alice", "secret", {}, {});
    QSignalSpy userChanged(a, &AccountManager::activeUserChanged);
    QSignalSpy providerChanged(a, &AccountManager::activeLoginProviderChanged);
    QSignalSpy profileRight(a->activeRole(), &RoleProxy::editUserProfileChanged);
    QSignalSpy manualRight(a->activeRole(), &RoleProxy::manualControlChanged);

    QTest::ignoreMessage(QtInfoMsg, "[audit] [accountmanager] Logout. User: alice");
    a->logout();
    a->logout();
    // Skips the entry of alice's login at index 0.
    QCOMPARE(e.audit->descriptions().mid(1), QStringList { "[accountmanager] Logout. User: alice" });
    // Written while the user was still set.
    QCOMPARE(e.audit->entries.last().userName, QStringLiteral("alice"));
    QCOMPARE(userChanged.count(), 1);
    QCOMPARE(providerChanged.count(), 1);
    QVERIFY(!a->activeLoginProvider());
    QVERIFY(a->activeUser()->name().isEmpty());
    QVERIFY(a->activeRole()->name().isEmpty());
    QVERIFY(!a->activeRole()->editUserProfile());
    // Only a right that changes is signalled.
    QCOMPARE(profileRight.count(), 1);
    QCOMPARE(manualRight.count(), 0);
    // The preferences of the user who left stay until the next login.
    QVERIFY(e.settings->saveOnExit());
}

// Verifying checks a password without logging in. Success passes the user's record to the
// callback, and neither outcome changes the active user or writes an audit entry here.
void tst_AccountManager::verifyTouchesNothing()
{
    AccountEngine e;
    AccountManager *a = e.accounts;
    InstantLoginProvider *provider = e.addProvider("Local");
    QTest::ignoreMessage(QtInfoMsg, qPrintable(LoginOkAlice));
    a->login(provider, "alice", "secret", {}, {});
    Callbacks cb(&e.engine);
    QSignalSpy userChanged(a, &AccountManager::activeUserChanged);

    a->verify(provider, "root", "admin", cb.make("callback"), cb.make("reject"));
    a->verify(provider, "root", "wrong", cb.make("callback"), cb.make("reject"));
    QCOMPARE(cb.take(), QStringLiteral("callback:root/admin|reject"));
    QCOMPARE(a->activeUser()->name(), QStringLiteral("alice"));
    QCOMPARE(a->activeRole()->name(), QStringLiteral("operator"));
    QCOMPARE(e.audit->entries.size(), 1);
    QCOMPARE(userChanged.count(), 0);
    // The record handed to the script belongs to its engine.
    QPointer<QObject> record = provider->made.last();
    // The wrong password made no further record, so the last one is still root's. Without a parent
    // and with JavaScript ownership it is the engine's garbage collector that deletes it; a parent
    // would keep the collector from doing so.
    QVERIFY(record);
    QVERIFY(!record->parent());
    QCOMPARE(QJSEngine::objectOwnership(record), QJSEngine::JavaScriptOwnership);

    // Callbacks that are not functions are skipped. (The wrong password above holds root's
    // next check back for a second.)
    m_clock += 1;
    QCoreApplication::processEvents();
    // A number and a string cannot be called. The login that follows must still run to its end and
    // make root the active user.
    a->verify(provider, "root", "admin", QJSValue(1), QJSValue("x"));
    QTest::ignoreMessage(QtInfoMsg, qPrintable(LoginOkRoot));
    a->login(provider, "root", "admin", QJSValue(1), QJSValue("x"));
    QCOMPARE(a->activeUser()->name(), QStringLiteral("root"));
}

// Losing the active provider does not log the user out: the provider leaves the list and the
// active provider becomes null, while alice stays.
void tst_AccountManager::activeProviderDestroyed()
{
    AccountEngine e;
    AccountManager *a = e.accounts;
    InstantLoginProvider *provider = e.addProvider("Local");
    QTest::ignoreMessage(QtInfoMsg, qPrintable(LoginOkAlice));
    a->login(provider, "alice", "secret", {}, {});
    QSignalSpy providerChanged(a, &AccountManager::activeLoginProviderChanged);
    delete provider;
    QCOMPARE(providerChanged.count(), 1);
    QVERIFY(!a->activeLoginProvider());
    QCOMPARE(a->activeUser()->name(), QStringLiteral("alice"));
    QCOMPARE(a->loginProviders()->length(), 0);

    // Nowhere to store a change: it stays dirty, and later changes do not signal again.
    QSignalSpy dirty(e.settings, &UserSettings::dirtyChanged);
    e.settings->setSaveOnExit(true);
    e.settings->setSaveOnExit(false);
    QVERIFY(e.settings->dirty());
    // The second change puts the old value back, yet the settings stay dirty: the flag records
    // that something was changed, not a difference from the loaded values. Only the step from
    // clean to dirty is signalled.
    QCOMPARE(dirty.count(), 1);

    // The next login loads that user's preferences and leaves the settings clean.
    InstantLoginProvider *other = e.addProvider("Other");
    QTest::ignoreMessage(QtInfoMsg, qPrintable(LoginOkRoot));
    a->login(other, "root", "admin", {}, {});
    QVERIFY(!e.settings->dirty());
    // Alice's unsaved change must not end up in root's account, so loading root's preferences
    // stores nothing.
    QVERIFY(other->stored.isEmpty());
}

// While a provider is active, a change is handed to it during the setter call, and the settings
// are clean again when the setter returns.
void tst_AccountManager::preferencesAreStoredOnEveryChange()
{
    AccountEngine e;
    AccountManager *a = e.accounts;
    InstantLoginProvider *provider = e.addProvider("Local");
    provider->users["alice"].preferences = { { "saveOnExit", false } };
    QTest::ignoreMessage(QtInfoMsg, qPrintable(LoginOkAlice));
    a->login(provider, "alice", "secret", {}, {});

    e.settings->setSaveOnExit(true);
    QVERIFY(!e.settings->dirty());
    // Sets the value it already has, which is no change: three setter calls give two stored
    // records.
    e.settings->setSaveOnExit(true);
    e.settings->setSaveOnExit(false);
    QCOMPARE(provider->stored.size(), 2);
    QCOMPARE(provider->stored[0]->preferences(), QJsonObject({ { "saveOnExit", true } }));
    // Back to the value of the login: stored all the same.
    QCOMPARE(provider->stored[1]->preferences(), QJsonObject({ { "saveOnExit", false } }));
    for (const auto &copy : provider->stored) {
        QCOMPARE(copy->name(), QStringLiteral("alice"));
        QVERIFY(copy->preferencesModified());
        QVERIFY(!copy->passwordModified() && !copy->roleModified());
    }
    QCOMPARE(provider->users["alice"].preferences, QJsonObject({ { "saveOnExit", false } }));
    // The active user's own copy is not updated, and storing writes no audit line.
    QCOMPARE(a->activeUser()->preferences(), QJsonObject({ { "saveOnExit", false } }));
    QCOMPARE(e.audit->entries.size(), 1);

    // Without a login nothing is stored.
    QTest::ignoreMessage(QtInfoMsg, "[audit] [accountmanager] Logout. User: alice");
    a->logout();
    // A real change, as the value was false. The provider still exists, but after the logout it is
    // no longer the one to store to.
    e.settings->setSaveOnExit(true);
    QCOMPARE(provider->stored.size(), 2);
}

void tst_AccountManager::auditGoesToEveryProvider()
{
    AccountEngine e;
    AccountManager *a = e.accounts;
    auto *second = new RecordingAuditLog(nullptr, &e.systemId, nullptr);
    // From here on one log() call has to reach both providers with the same time stamp.
    a->auditLogProviders()->append(second);
    QTest::ignoreMessage(QtInfoMsg, "[audit] Project loaded: Signature: x Path: /p");
    a->log("Project loaded: Signature: x Path: /p");
    QCOMPARE(e.audit->entries.size(), 1);
    QCOMPARE(second->entries.size(), 1);
    QCOMPARE(e.audit->entries[0].time, second->entries[0].time);
    // Nobody is logged in, so the entry carries an empty user name.
    QVERIFY(e.audit->entries[0].userName.isEmpty());
    QCOMPARE(second->entries[0].description, QStringLiteral("Project loaded: Signature: x Path: /p"));

    // Same pass, same stamp; the next pass reads the clock again.
    m_clock += 5;
    QTest::ignoreMessage(QtInfoMsg, "[audit] b");
    a->log("b");
    QCOMPARE(e.audit->entries[1].time, e.audit->entries[0].time);
    QCoreApplication::processEvents();
    QTest::ignoreMessage(QtInfoMsg, "[audit] c");
    a->log("c");
    QCOMPARE(e.audit->entries[2].time, m_clock);

    // Without providers the information line is still written.
    a->auditLogProviders()->clear();
    QTest::ignoreMessage(QtInfoMsg, "[audit] Grüße");
    a->log(QStringLiteral("Grüße"));
}

// This provider keeps requests pending until answer() is called. A login therefore takes two
// rounds, first the user and then the role, and nothing may change until both have come.
void tst_AccountManager::loginWithALaterProvider()
{
    AccountEngine e;
    AccountManager *a = e.accounts;
    LaterLoginProvider *provider = e.addProvider<LaterLoginProvider>("Db");
    Callbacks cb(&e.engine);
    QSignalSpy userChanged(a, &AccountManager::activeUserChanged);

    a->login(provider, "root", "admin", cb.make("callback"), cb.make("reject"));
    // The request for the user alone; the role is not asked for until the user is known.
    QCOMPARE(provider->pending(), 1);
    provider->answer();
    // The user came; now the role is asked for.
    QTRY_COMPARE(provider->pending(), 1);
    QCOMPARE(userChanged.count(), 0);
    QTest::ignoreMessage(QtInfoMsg, qPrintable(LoginOkRoot));
    provider->answer();
    QTRY_COMPARE(cb.peek(), QStringLiteral("callback"));
    cb.take();
    QCOMPARE(userChanged.count(), 1);
    QCOMPARE(a->activeUser()->name(), QStringLiteral("root"));
    // The entry must be written in the manager's own thread, wherever the provider's answer came
    // from.
    QCOMPARE(e.audit->entries.last().thread, a->thread());

    a->verify(provider, "alice", "secret", cb.make("verified"), cb.make("reject"));
    a->login(provider, "alice", "nope", cb.make("callback"), cb.make("reject"));
    QTest::ignoreMessage(QtInfoMsg, "[audit] [accountmanager] Login FAILED. User: alice");
    // One call answers both waiting requests, and the callbacks run in the order of the requests.
    // The verification is finished with that, since it does not ask for the role as a login does.
    provider->answer();
    QTRY_COMPARE(cb.peek(), QStringLiteral("verified:alice/operator|reject"));
    QCOMPARE(a->activeUser()->name(), QStringLiteral("root"));
}

// Interrupts logins at both of their stages, while waiting for the user and while waiting for the
// role, by cancelling and by deleting the provider.
void tst_AccountManager::providerGoneOrCancelledMidLogin()
{
    AccountEngine e;
    AccountManager *a = e.accounts;
    Callbacks cb(&e.engine);
    QSignalSpy userChanged(a, &AccountManager::activeUserChanged);

    // Cancelled: neither callback, no entry, no change.
    LaterLoginProvider *provider = e.addProvider<LaterLoginProvider>("Db");
    a->login(provider, "root", "admin", cb.make("callback"), cb.make("reject"));
    a->verify(provider, "root", "admin", cb.make("callback"), cb.make("reject"));
    provider->cancel();
    // Gives a late continuation the chance to run; without this, the check for no callbacks would
    // prove nothing.
    QCoreApplication::processEvents();
    a->login(provider, "root", "admin", cb.make("callback"), cb.make("reject"));
    provider->answer();
    QTRY_COMPARE(provider->pending(), 1); // the role is asked for
    provider->cancel();
    QCoreApplication::processEvents();
    QCOMPARE(cb.take(), QString());
    QVERIFY(e.audit->entries.isEmpty());

    // Destroyed before it gives the user: nothing happens when its answers arrive.
    a->login(provider, "root", "admin", cb.make("callback"), cb.make("reject"));
    a->verify(provider, "root", "admin", cb.make("callback"), cb.make("reject"));
    delete provider;
    QCoreApplication::processEvents();
    QCOMPARE(cb.take(), QString());
    QVERIFY(e.audit->entries.isEmpty());
    QCOMPARE(userChanged.count(), 0);

    // Destroyed after it gave the user, before the role: the login completes without an active
    // provider.
    provider = e.addProvider<LaterLoginProvider>("Db2");
    a->login(provider, "root", "admin", cb.make("callback"), cb.make("reject"));
    provider->answer();
    QTRY_COMPARE(provider->pending(), 1);
    QTest::ignoreMessage(QtInfoMsg, qPrintable(LoginOkRoot));
    // The user is already accepted, so the login still succeeds; only the pointer to the provider
    // is null afterwards.
    delete provider;
    QTRY_COMPARE(cb.peek(), QStringLiteral("callback"));
    cb.take();
    QCOMPARE(a->activeUser()->name(), QStringLiteral("root"));
    QVERIFY(!a->activeLoginProvider());
}

// The script engine that holds the callbacks is deleted while a verification is pending. The late
// answer must call nothing and must not leak the user's record.
void tst_AccountManager::engineGoneBeforeVerifyAnswers()
{
    AccountEngine e;
    // A manager of its own, because the fixture's manager goes together with the fixture's engine.
    // It borrows the history manager, so the fixture is declared first and destroyed last.
    AccountManager standalone(nullptr, e.accounts->historyManager(), nullptr);
    LaterLoginProvider provider(nullptr, &standalone);
    provider.putRole("operator", false);
    provider.putUser("alice", "secret", "operator");
    auto engine = std::make_unique<QJSEngine>();
    // Has to come before newQObject(). The manager has no parent, so wrapping it would give it
    // JavaScript ownership, and deleting the engine would then delete an object that lives on the
    // stack.
    QJSEngine::setObjectOwnership(&standalone, QJSEngine::CppOwnership);
    engine->newQObject(&standalone);
    const QJSValue never = engine->evaluate("(function() { throw 'never called' })");
    standalone.verify(&provider, "alice", "secret", never, never);
    engine.reset();
    provider.answer();
    // Waits until a record was made and then deleted. With the engine gone no script can own it,
    // so it has to be deleted on the C++ side.
    QTRY_VERIFY(!provider.made.isEmpty() && !provider.made[0]);
    QVERIFY(standalone.activeUser()->name().isEmpty());
}

// New proxies come without a parent and belong to the caller. The setting for a password change at
// first login is applied when a user proxy is made, and there it also counts as a modification.
void tst_AccountManager::newProxies()
{
    AccountEngine e;
    std::unique_ptr<UserProxy> plain(e.accounts->newUserProxy());
    QVERIFY(!plain->parent());
    QVERIFY(!plain->forcePwChange());
    e.accounts->setPwChangeOnFirstLogin(true);
    std::unique_ptr<UserProxy> forced(e.accounts->newUserProxy());
    QVERIFY(forced->forcePwChange());
    QVERIFY(forced->forcePwChangeModified());
    std::unique_ptr<RoleProxy> role(e.accounts->newRoleProxy());
    QVERIFY(!role->parent());
    QVERIFY(role->name().isEmpty() && !role->grantPrivileges());
}

// Creates the application object and runs the private slots, with init() and cleanup() around
// each. The moc output is included below because the Q_OBJECT class is declared in a source file,
// not a header.
QTEST_MAIN(tst_AccountManager)
#include "tst_accountmanager.moc"

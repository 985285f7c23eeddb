/*
 * Checks the proxies that carry a user, a role and a login: their defaults, setters, change marks,
 * copying, resetting and signals. Each test builds its own proxies on the stack, so the test class
 * holds no state and the tests do not depend on each other's order. Two helpers make a whole state
 * comparable in one step: marks() folds the six change marks into a string, and SignalLog turns
 * emitted notify signals into a list of property names. The setter test runs once per data row
 * through the meta-object, and two tests write through a QML engine to see what a script may
 * change.
 */
#include "app/core/accounts/logindata.h"
#include "app/core/accounts/roleproxy.h"
#include "app/core/accounts/userproxy.h"

#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QJsonObject>
#include <QMetaMethod>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

// The six marks in their order, as one string of 0 and 1 ("roleModified" first).
QString marks(const UserProxy &p)
{
    QString text;
    // The position in the string is the position in this list: a user with only the password
    // changed gives "010000", one with only pwExpires changed gives "000001". The expected strings
    // in the tests rely on this order.
    for (bool mark : { p.roleModified(), p.passwordModified(), p.lockedModified(),
                       p.preferencesModified(), p.forcePwChangeModified(), p.pwExpiresModified() })
        text.append(mark ? QLatin1Char('1') : QLatin1Char('0'));
    return text;
}

// Every notify signal of the object's own properties, recorded by property name in the order
// they come.
class SignalLog : public QObject
{
    Q_OBJECT

public:
    // Records from construction on, so a test sets up its object first and attaches the log
    // afterwards. Each property needs a notify signal of its own: with a shared one, m_names would
    // keep only the last name and the slot would be connected twice.
    explicit SignalLog(QObject *target)
    {
        const QMetaObject *mo = target->metaObject();
        // Looked up as a meta-method because the signals are known only as meta-methods too. The
        // slot takes no arguments, so it fits signals with any parameters.
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("record()"));
        // Starting at propertyOffset() leaves out inherited properties such as objectName.
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
            const QMetaProperty property = mo->property(i);
            m_names.insert(property.notifySignalIndex(), QString::fromLatin1(property.name()));
            connect(target, property.notifySignal(), this, slot);
        }
    }

    // Grows for the life of the log and is not cleared between steps, so a comparison covers
    // everything since construction.
    QStringList emitted;

public slots:
    // The sender's signal index is the same method index that notifySignalIndex() gave as the key.
    // It is valid only while a signal calls this slot; a direct call would append an empty name.
    void record() { emitted.append(m_names.value(senderSignalIndex())); }

private:
    QHash<int, QString> m_names;
};

} // namespace

class tst_UserProxies : public QObject
{
    Q_OBJECT

private slots:
    void newProxiesAreEmpty();
    void userSetters_data();
    void userSetters();
    void placeholderWrittenBackSetsNoMark();
    void passwordTimeIsForProvidersOnly();
    void assignCopiesValuesThenMarks();
    void assignOfEqualValuesIsSilent();
    void resetReturnsToANewProxy();
    void cloneIsIndependent();
    void roleAssignCloneAndMakeAdmin();
    void roleResetClearsEveryRight();
    void signalOrder();
    void loginDataTravelsInAFuture();
};

void tst_UserProxies::newProxiesAreEmpty()
{
    UserProxy user;
    QVERIFY(user.name().isEmpty() && user.role().isEmpty() && user.password().isEmpty());
    QCOMPARE(user.preferences(), QJsonObject());
    QVERIFY(!user.locked() && !user.forcePwChange());
    // The one flag that starts as true, which is why its row in userSetters_data() writes false.
    QVERIFY(user.pwExpires());
    QCOMPARE(user.passwordTime(), 0.0);
    QCOMPARE(marks(user), QStringLiteral("000000"));

    RoleProxy role;
    QVERIFY(role.name().isEmpty());
    QVERIFY(!role.grantPrivileges() && !role.hardwareConfiguration() && !role.manualControl()
            && !role.editPrograms() && !role.editDashboard() && !role.editUserProfile());
    QCOMPARE(role.roleData(), QJsonObject());
}

// In each row, value must differ from what a new proxy holds, or the first write in userSetters()
// would signal nothing. markAfter is in the notation of marks().
void tst_UserProxies::userSetters_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("equalValue");
    QTest::addColumn<QString>("markAfter");

    // name has no mark; the others set exactly their own.
    QTest::newRow("name") << QByteArray("name") << QVariant("bob") << QVariant("bob") << "000000";
    QTest::newRow("role") << QByteArray("role") << QVariant("admin") << QVariant("admin")
                          << "100000";
    QTest::newRow("password") << QByteArray("password") << QVariant("pw") << QVariant("pw")
                              << "010000";
    QTest::newRow("locked") << QByteArray("locked") << QVariant(true) << QVariant(true)
                            << "001000";
    // Equal content in another instance is equal.
    QTest::newRow("preferences")
            << QByteArray("preferences")
            << QVariant(QJsonObject { { "saveOnExit", true } })
            << QVariant(QJsonObject { { "saveOnExit", true } }) << "000100";
    QTest::newRow("forcePwChange") << QByteArray("forcePwChange") << QVariant(true)
                                   << QVariant(true) << "000010";
    QTest::newRow("pwExpires") << QByteArray("pwExpires") << QVariant(false) << QVariant(false)
                               << "000001";
}

// Writes one property three times: the new value, an equal one, then the initial one. The signal
// count goes 1, 1, 2, as the setter compares with the current value and not with the one it had
// when the marks were last clear.
void tst_UserProxies::userSetters()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(QVariant, equalValue);
    QFETCH(QString, markAfter);

    UserProxy user;
    const QMetaProperty meta = user.metaObject()->property(user.metaObject()->indexOfProperty(property));
    const QVariant initial = meta.read(&user);
    QSignalSpy spy(&user, meta.notifySignal());
    // Starts as false, so a true value also proves that the slot ran. This matters for name, whose
    // expected marks "000000" are those of an untouched proxy.
    bool markSeenInSlot = false;
    // The mark is set before the signal: a receiver sees it.
    const auto check = [&] { markSeenInSlot = marks(user) == markAfter; };
    auto *receiver = new QObject(&user);
    // The property varies by row, so every signal that a row can raise is connected to the same
    // check.
    QObject::connect(&user, &UserProxy::nameChanged, receiver, check);
    QObject::connect(&user, &UserProxy::roleChanged, receiver, check);
    QObject::connect(&user, &UserProxy::passwordChanged, receiver, check);
    QObject::connect(&user, &UserProxy::lockedChanged, receiver, check);
    QObject::connect(&user, &UserProxy::preferencesChanged, receiver, check);
    QObject::connect(&user, &UserProxy::forcePwChangeChanged, receiver, check);
    QObject::connect(&user, &UserProxy::pwExpiresChanged, receiver, check);

    QVERIFY(meta.write(&user, value));
    QCOMPARE(spy.count(), 1);
    QVERIFY(markSeenInSlot);
    QVERIFY(meta.write(&user, equalValue));
    QCOMPARE(spy.count(), 1);
    // Back to the old value: signalled again, and the mark stays.
    QVERIFY(meta.write(&user, initial));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(marks(user), markAfter);
    // Takes the mark away but leaves the value alone, so the count of the property's signal stays
    // at 2.
    user.clearChangeMarks();
    QCOMPARE(marks(user), QStringLiteral("000000"));
    QCOMPARE(spy.count(), 2);
}

void tst_UserProxies::placeholderWrittenBackSetsNoMark()
{
    // What a provider hands out, and what an editor writes back unchanged.
    UserProxy user;
    user.setName("alice");
    // Going from an empty password to the placeholder is a change and sets the mark; it has to be
    // cleared before the edit.
    user.setPassword(QString(UserProxy::PasswordPlaceholder));
    user.clearChangeMarks();
    // The script below writes these eight characters as a literal, so the two have to stay equal
    // for its second write to be one without a change.
    QCOMPARE(user.password(), QStringLiteral("********"));

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml\nQtObject { property QtObject user\n"
                      "function edit() { user.password = user.password; user.password = '********' } }",
                      QUrl());
    std::unique_ptr<QObject> editor(component.createWithInitialProperties(
            { { "user", QVariant::fromValue<QObject *>(&user) } }));
    QVERIFY2(editor, qPrintable(component.errorString()));
    QMetaObject::invokeMethod(editor.get(), "edit");
    QVERIFY(!user.passwordModified());
    // The counterpart: a different text does set the mark, so the check above does not pass merely
    // because the mark never works.
    user.setPassword("typed");
    QVERIFY(user.passwordModified());
}

void tst_UserProxies::passwordTimeIsForProvidersOnly()
{
    UserProxy user;
    QSignalSpy spy(&user, &UserProxy::passwordTimeChanged);
    user.setPasswordTime(1000.5);
    user.setPasswordTime(1000.5);
    QCOMPARE(spy.count(), 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is unequal even to itself, so both writes count as changes: 1 signal before, 3 after.
    user.setPasswordTime(nan);
    user.setPasswordTime(nan);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(marks(user), QStringLiteral("000000"));

    // Not writable from QML.
    QVERIFY(!user.metaObject()->property(user.metaObject()->indexOfProperty("passwordTime")).isWritable());
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml\nQtObject { property QtObject user\n"
                      "function edit() { try { user.passwordTime = 5 } catch (e) { return 'refused' } return 'taken' } }",
                      QUrl());
    // Differs from the 5 that the script tries, so the last comparison would show a write that got
    // through.
    user.setPasswordTime(7.0);
    std::unique_ptr<QObject> editor(component.createWithInitialProperties(
            { { "user", QVariant::fromValue<QObject *>(&user) } }));
    QVERIFY2(editor, qPrintable(component.errorString()));
    QVariant result;
    // A QML function without type annotations returns a QVariant, so the return argument has to be
    // of that type.
    QMetaObject::invokeMethod(editor.get(), "edit", Q_RETURN_ARG(QVariant, result));
    QCOMPARE(result.toString(), QStringLiteral("refused"));
    QCOMPARE(user.passwordTime(), 7.0);
}

void tst_UserProxies::assignCopiesValuesThenMarks()
{
    UserProxy source;
    source.setName("bob");
    source.setLocked(true);
    source.setPreferences({ { "saveOnExit", true } });
    source.setPasswordTime(12.0);
    source.clearChangeMarks();
    // Set after the marks were cleared, which leaves the source with the password mark alone.
    source.setPassword("new");

    UserProxy target;
    target.setRole("guest");
    QCOMPARE(marks(target), QStringLiteral("100000"));
    SignalLog log(&target);
    target.assign(&source);
    // Only fields that differ are signalled, in the copy order.
    QCOMPARE(log.emitted,
             QStringList({ "locked", "name", "role", "password", "preferences", "passwordTime" }));
    // The source's marks replace the target's and are not merged with them: the role went from
    // "guest" to empty during the copy, yet its mark is off.
    QCOMPARE(marks(target), QStringLiteral("010000"));
    QCOMPARE(target.name(), QStringLiteral("bob"));
    QVERIFY(target.role().isEmpty());
    QCOMPARE(target.password(), QStringLiteral("new"));
    QVERIFY(target.locked());
    QCOMPARE(target.preferences(), source.preferences());
    QCOMPARE(target.passwordTime(), 12.0);

    // A null source leaves the target as it is.
    target.assign(nullptr);
    QCOMPARE(target.name(), QStringLiteral("bob"));
}

void tst_UserProxies::assignOfEqualValuesIsSilent()
{
    UserProxy a;
    a.setName("x");
    a.setRole("r");
    UserProxy b;
    b.assign(&a);
    SignalLog log(&b);
    b.assign(&a);
    QVERIFY(log.emitted.isEmpty());

    // NaN times always count as a change.
    a.setPasswordTime(std::nan(""));
    // The first copy turns 0 into NaN, the second puts NaN over NaN, and both signal.
    b.assign(&a);
    b.assign(&a);
    QCOMPARE(log.emitted, QStringList({ "passwordTime", "passwordTime" }));
}

void tst_UserProxies::resetReturnsToANewProxy()
{
    UserProxy fresh;
    SignalLog silent(&fresh);
    fresh.reset();
    QVERIFY(silent.emitted.isEmpty());

    UserProxy user;
    user.setName("n");
    user.setRole("r");
    user.setLocked(true);
    user.setPwExpires(false);
    user.setPasswordTime(3.0);
    SignalLog log(&user);
    user.reset();
    // Only fields away from their defaults signal, so password and preferences are absent. The
    // order differs from that of assign(), which starts with locked; pwExpires comes because it
    // returns to true.
    QCOMPARE(log.emitted, QStringList({ "name", "role", "locked", "passwordTime", "pwExpires" }));
    QCOMPARE(marks(user), QStringLiteral("000000"));
    QVERIFY(user.name().isEmpty() && user.role().isEmpty() && !user.locked());
    QVERIFY(user.pwExpires());
    QCOMPARE(user.passwordTime(), 0.0);
}

void tst_UserProxies::cloneIsIndependent()
{
    UserProxy user;
    QObject parent;
    user.setParent(&parent);
    user.setName("carol");
    user.setLocked(true);
    // The clone has no parent even when the original has one, so the caller owns it and must
    // delete it.
    std::unique_ptr<UserProxy> copy(user.clone());
    QVERIFY(!copy->parent());
    QCOMPARE(copy->name(), QStringLiteral("carol"));
    // Marks are cloned along with the values: here "001000", from setLocked().
    QCOMPARE(marks(*copy), marks(user));
    copy->setRole("changed");
    QVERIFY(user.role().isEmpty());
    QVERIFY(!user.roleModified());
    // The parent is declared after the user and so is destroyed first. It would delete its child,
    // which lives on the stack, if the user were still attached.
    user.setParent(nullptr);
}

void tst_UserProxies::roleAssignCloneAndMakeAdmin()
{
    RoleProxy role;
    role.setName("ops");
    role.setManualControl(true);
    role.setRoleData({ { "k", 1 } });

    std::unique_ptr<RoleProxy> copy(role.clone());
    QVERIFY(!copy->parent());
    QCOMPARE(copy->name(), QStringLiteral("ops"));
    QVERIFY(copy->manualControl());
    QCOMPARE(copy->roleData(), role.roleData());

    SignalLog log(&role);
    role.makeAdmin();
    // manualControl is missing because it was already on. The role data is emptied, while the name
    // stays.
    QCOMPARE(log.emitted, QStringList({ "grantPrivileges", "hardwareConfiguration",
                                          "editPrograms", "editDashboard", "editUserProfile",
                                          "roleData" }));
    QCOMPARE(role.name(), QStringLiteral("ops"));
    QCOMPARE(role.roleData(), QJsonObject());

    RoleProxy other;
    SignalLog otherLog(&other);
    other.assign(&role);
    other.assign(&role);
    QCOMPARE(otherLog.emitted.size(), 7); // name and six rights, once; role data equal
    other.assign(nullptr);
    QCOMPARE(other.name(), QStringLiteral("ops"));
}

void tst_UserProxies::roleResetClearsEveryRight()
{
    RoleProxy role;
    role.setName("admin");
    role.makeAdmin();
    // Already off when reset() runs, so editDashboard must not appear among the signals below.
    role.setEditDashboard(false);
    role.setRoleData({ { "a", true } });
    SignalLog log(&role);
    role.reset();
    QCOMPARE(log.emitted, QStringList({ "name", "grantPrivileges", "hardwareConfiguration",
                                          "manualControl", "editPrograms", "editUserProfile",
                                          "roleData" }));
    QVERIFY(role.name().isEmpty());
    QVERIFY(!role.grantPrivileges() && !role.hardwareConfiguration() && !role.manualControl()
            && !role.editPrograms() && !role.editDashboard() && !role.editUserProfile());
}

// Pins the signals of both proxies by name and in order of declaration, so adding, renaming or
// moving one fails here. methodOffset() skips the signals inherited from QObject.
void tst_UserProxies::signalOrder()
{
    const auto signalNames = [](const QMetaObject &mo) {
        QStringList names;
        for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
            if (mo.method(i).methodType() == QMetaMethod::Signal)
                names.append(QString::fromLatin1(mo.method(i).name()));
        }
        return names;
    };
    QCOMPARE(signalNames(UserProxy::staticMetaObject),
             QStringList({ "nameChanged", "roleChanged", "passwordChanged", "lockedChanged",
                           "preferencesChanged", "passwordTimeChanged", "forcePwChangeChanged",
                           "pwExpiresChanged" }));
    QCOMPARE(signalNames(RoleProxy::staticMetaObject),
             QStringList({ "nameChanged", "grantPrivilegesChanged", "hardwareConfigurationChanged",
                           "manualControlChanged", "editProgramsChanged", "editDashboardChanged",
                           "editUserProfileChanged", "roleDataChanged" }));
}

void tst_UserProxies::loginDataTravelsInAFuture()
{
    QVERIFY(QMetaType::fromType<LoginData>().isValid());
    UserProxy user;
    RoleProxy role;
    QPromise<LoginData> promise;
    promise.start();
    // Has to come before result() below, which would otherwise block the very thread that is to
    // add the result. The future hands back the same addresses, not copies of the proxies.
    promise.addResult(LoginData { &user, &role });
    promise.finish();
    const LoginData data = promise.future().result();
    QCOMPARE(data.user, &user);
    QCOMPARE(data.role, &role);
    // A const object without an initializer compiles only if the type sets its members itself;
    // here both start as null.
    const LoginData empty;
    QVERIFY(!empty.user && !empty.role);
}

QTEST_MAIN(tst_UserProxies)
#include "tst_userproxies.moc"

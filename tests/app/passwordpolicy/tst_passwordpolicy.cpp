/*
 * Checks AccountManager's password rules and settings without a login taking place. One table
 * drives checkPasswordRequirements over lengths and character kinds; the other tests cover change
 * signals, the way through JSON and back, and what clear and setDefaults reset or keep. Every test
 * builds its own AccountEngine, so settings made in one don't reach the next. The registrations at
 * file scope and the environment variable set in the last test hold for the whole process.
 */
#include "../accountstestsupport.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ztest;

namespace {

// Constructed before main runs, so both type names are known by the time a test reads or writes an
// "@type". The strings must stay equal to those in the JSON of the tests below.
const zel::JsonTypeRegistration<InstantLoginProvider> s_providerType(
        QStringLiteral("test::InstantLoginProvider"));
const zel::JsonTypeRegistration<RecordingAuditLog> s_auditType(
        QStringLiteral("test::RecordingAuditLog"));

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test of its own: it fills the table for the slot with the same name without the suffix, which
// then runs once per row.
class tst_PasswordPolicy : public QObject
{
    Q_OBJECT

private slots:
    void requirements_data();
    void requirements();
    void settingsSignalOnlyOnChange();
    void jsonRoundTrip();
    void jsonKeepsWhatIsMissingOrWrong_data();
    void jsonKeepsWhatIsMissingOrWrong();
    void providerListsTakeOnlyProviders();
    void defaultsAndClear();
};

void tst_PasswordPolicy::requirements_data()
{
    // Names and types here must match the QFETCH lines of requirements(), which look the columns
    // up by name at run time.
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("entropy");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");

    const int low = AccountManager::EntropyDontCare;
    const int high = AccountManager::EntropyHigh;
    // With a minimum of 0 and the low mode nothing is refused, not even a null string.
    QTest::newRow("low-empty") << 0 << low << QString() << true;
    QTest::newRow("low-anything") << 0 << low << QStringLiteral("a") << true;
    QTest::newRow("high-empty") << 0 << high << QString() << false;
    // Upper case, lower case and digits are there; the fourth kind, a special character, is
    // missing. The next three rows each add one: a space, punctuation, a currency symbol.
    QTest::newRow("high-no-special") << 0 << high << QStringLiteral("Abc123") << false;
    QTest::newRow("high-space") << 0 << high << QStringLiteral("Abc 123") << true;
    QTest::newRow("high-punctuation") << 0 << high << QStringLiteral("Abc1!") << true;
    QTest::newRow("high-symbol") << 0 << high << QStringLiteral("Abc1€") << true;
    // From here three rows each leave out one of the other kinds, so a rule that forgot to ask for
    // it would accept the row.
    QTest::newRow("high-no-upper") << 0 << high << QStringLiteral("abc1!") << false;
    QTest::newRow("high-no-lower") << 0 << high << QStringLiteral("ABC1!") << false;
    QTest::newRow("high-no-digit") << 0 << high << QStringLiteral("Abcd!") << false;
    // Letters of other scripts count by their case, digits of other scripts as digits, letters
    // without case and other numbers as special.
    QTest::newRow("accented-upper") << 0 << high << QStringLiteral("Ébc1!") << true;
    // U+0663 is the only digit in this password, so the row passes only if digits beyond 0 to 9
    // count.
    QTest::newRow("arabic-indic-digit") << 0 << high << QStringLiteral("Ab\u0663!") << true;
    QTest::newRow("ideograph-is-special") << 0 << high << QStringLiteral("Ab1\u6f22") << true;
    QTest::newRow("superscript-two-is-special") << 0 << high << QStringLiteral("Ab1\u00b2") << true;
    // The counterpart of the row above: with U+00B2 in the digit's place, "Ab" and "!" supply the
    // other three kinds and the password is refused for want of a digit.
    QTest::newRow("superscript-is-no-digit") << 0 << high << QStringLiteral("Ab\u00b2!") << false;
    // U+1D400 MATHEMATICAL BOLD CAPITAL A: one code point (uppercase), two UTF-16 units.
    QTest::newRow("non-bmp-upper") << 0 << high << QStringLiteral("\U0001D400b1!") << true;
    // Length is counted in UTF-16 units: two for U+1D400 and three for "abc" make 5, which meets a
    // minimum of 5 and misses the 6 of the next row, though a reader sees four characters.
    QTest::newRow("non-bmp-counts-twice") << 5 << low << QStringLiteral("\U0001D400abc") << true;
    QTest::newRow("non-bmp-short") << 6 << low << QStringLiteral("\U0001D400abc") << false;
    QTest::newRow("seven-of-eight-low") << 8 << low << QStringLiteral("abcdefg") << false;
    // All four kinds are present in these 7 characters, so the length alone refuses it; the next
    // row has one character more and passes.
    QTest::newRow("seven-of-eight-high") << 8 << high << QStringLiteral("Ab1!xyz") << false;
    QTest::newRow("eight-of-eight-high") << 8 << high << QStringLiteral("Ab1!wxyz") << true;
    // A stored mode of 2 acts as Low.
    QTest::newRow("mode-2-acts-low") << 0 << 2 << QStringLiteral("abc") << true;
}

// The mode is carried as an int and cast here, so a row can hold the number 2 as well as the named
// modes.
void tst_PasswordPolicy::requirements()
{
    QFETCH(int, minimum);
    QFETCH(int, entropy);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    AccountEngine e;
    e.accounts->setPwMinimumLength(minimum);
    e.accounts->setPwEntropyMode(AccountManager::EntropyMode(entropy));
    QCOMPARE(e.accounts->checkPasswordRequirements(password), accepted);
}

void tst_PasswordPolicy::settingsSignalOnlyOnChange()
{
    AccountEngine e;
    AccountManager *a = e.accounts;
    QSignalSpy idle(a, &AccountManager::userIdleLogoutTimeChanged);
    QSignalSpy minimum(a, &AccountManager::pwMinimumLengthChanged);
    QSignalSpy autoLogin(a, &AccountManager::autoLoginChanged);
    // These three values are the ones a new manager already holds, so setting them must stay
    // silent. Counts can't be negative, so a sum of 0 means that each of the three is 0.
    a->setUserIdleLogoutTime(0.0);
    a->setPwMinimumLength(0);
    a->setAutoLogin(true);
    QCOMPARE(idle.count() + minimum.count() + autoLogin.count(), 0);
    // Four calls, three signals: 0 to 60 is a change, 60 to 60 is none, 60 to NaN is one, and NaN
    // to NaN is one again, because NaN never compares equal to itself.
    a->setUserIdleLogoutTime(60.0);
    a->setUserIdleLogoutTime(60.0);
    a->setUserIdleLogoutTime(qQNaN());
    a->setUserIdleLogoutTime(qQNaN());
    QCOMPARE(idle.count(), 3);
    a->setPwMinimumLength(8);
    a->setAutoLogin(false);
    QCOMPARE(minimum.count(), 1);
    QCOMPARE(autoLogin.count(), 1);
}

// Writes one manager to JSON, checks the text form, then reads it into a second manager and
// compares setting by setting. Values are chosen to differ from those of a new manager, so a
// setting that was not read would show.
void tst_PasswordPolicy::jsonRoundTrip()
{
    AccountEngine e;
    zel::ObjectFactoryRegistry factories;
    factories.registerDefaultFactory<LoginProvider>(e.accounts);
    // The casts fix the argument types the factory is registered with; a bare nullptr would carry
    // no NameRegistry type.
    factories.registerDefaultFactory<AuditLogProvider>(
            static_cast<zel::SystemIdProvider *>(&e.systemId), static_cast<zel::NameRegistry *>(nullptr));
    e.audit->setObjectName("audit");

    AccountManager *a = e.accounts;
    e.addProvider("Local")->setAllowDeleteUser(false);
    e.addProvider("Second");
    a->setPwChangeOnFirstLogin(true);
    a->setPwMinimumLength(10);
    // The number itself must survive, written as 2 and read back as 2, and not be turned into the
    // mode it acts as.
    a->setPwEntropyMode(AccountManager::EntropyMode(2));
    a->setPwExpiryDays(30);
    a->setUserIdleLogoutTime(90.5);
    a->setAutoLogin(false);
    const QByteArray hash = LoginProvider::hashPassword("initial", 4);
    a->setInitialPasswordHash(hash);

    zel::JsonContext writer(&factories);
    const QJsonObject json = writer.toJson(a).toObject();
    QCOMPARE(json.value("@type").toString(), QStringLiteral("AccountManager"));
    QCOMPARE(json.value("version").toInt(), 11);
    QCOMPARE(json.value("pwEntropyMode").toInt(), 2);
    QCOMPARE(json.value("userIdleLogoutTime").toDouble(), 90.5);
    QCOMPARE(json.value("initialPasswordHash").toString().toLatin1(), hash);
    const QJsonArray providers = json.value("loginProviders").toArray();
    QCOMPARE(providers.size(), 2);
    // The whole object is compared, so one key more or less in a provider's JSON fails here. The
    // order of the keys doesn't matter.
    QCOMPARE(providers.at(0).toObject(),
             QJsonObject({ { "@type", "test::InstantLoginProvider" },
                           { "objectName", "Local" },
                           { "allowDeleteUser", false } }));
    QCOMPARE(json.value("auditLogProviders").toArray().size(), 1);

    AccountEngine other;
    // Registered again with the second manager, since the providers read below must belong to it;
    // the check of accountManager() relies on this.
    factories.registerDefaultFactory<LoginProvider>(other.accounts);
    AccountManager *b = other.accounts;
    QSignalSpy firstLogin(b, &AccountManager::pwChangeOnFirstLoginChanged);
    QSignalSpy autoLogin(b, &AccountManager::autoLoginChanged);
    zel::JsonContext reader(&factories);
    // Set to something other than the 11 in the JSON, so the 11 found afterwards can only have
    // come from the document.
    reader.setJsonVersion(3);
    reader.fromJson(b, json);
    QCOMPARE(reader.jsonVersion(), 11);
    QCOMPARE(firstLogin.count(), 1);
    QCOMPARE(autoLogin.count(), 1);
    QCOMPARE(b->pwMinimumLength(), 10);
    QCOMPARE(int(b->pwEntropyMode()), 2);
    QCOMPARE(b->pwExpiryDays(), 30);
    QCOMPARE(b->userIdleLogoutTime(), 90.5);
    QCOMPARE(b->initialPasswordHash(), hash);
    QCOMPARE(b->loginProviders()->length(), 2);
    auto *local = qobject_cast<LoginProvider *>(b->loginProviders()->get(0));
    QVERIFY(local);
    QCOMPARE(local->objectName(), QStringLiteral("Local"));
    QCOMPARE(local->accountManager(), b);
    QVERIFY(!local->allowDeleteUser());
    QCOMPARE(b->auditLogProviders()->length(), 1);
    QCOMPARE(b->auditLogProviders()->get(0)->objectName(), QStringLiteral("audit"));
    // Writing the second manager again must give the same array, which covers the order of the
    // providers and the settings of "Second", not checked one by one above.
    QCOMPARE(writer.toJson(b).toObject().value("loginProviders"), json.value("loginProviders"));

    // Reading the same again changes nothing that signals.
    zel::JsonContext again(&factories);
    again.fromJson(b, json);
    QCOMPARE(firstLogin.count(), 1);
    QCOMPARE(autoLogin.count(), 1);
}

// Each row is a document that must leave the settings alone, because a value is absent, out of
// range or of the wrong JSON type.
void tst_PasswordPolicy::jsonKeepsWhatIsMissingOrWrong_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::newRow("missing") << QJsonObject();
    // 8.5 is no whole number, and 1e12 is whole but far above 2147483647, the largest 32-bit int.
    QTest::newRow("fraction") << QJsonObject({ { "pwMinimumLength", 8.5 }, { "pwExpiryDays", 1e12 } });
    QTest::newRow("strings") << QJsonObject({ { "pwMinimumLength", "8" },
                                              { "pwChangeOnFirstLogin", "true" },
                                              { "userIdleLogoutTime", "60" },
                                              { "autoLogin", 0 },
                                              { "pwEntropyMode", true },
                                              { "initialPasswordHash", 5 } });
    // A default QJsonValue is JSON null: the key is present but has no value, unlike in the
    // "missing" row.
    QTest::newRow("nulls") << QJsonObject({ { "pwMinimumLength", QJsonValue() },
                                            { "autoLogin", QJsonValue() } });
}

void tst_PasswordPolicy::jsonKeepsWhatIsMissingOrWrong()
{
    QFETCH(QJsonObject, json);
    AccountEngine e;
    AccountManager *a = e.accounts;
    // The length of 4 and the automatic login switched off differ from a new manager's 0 and true,
    // so falling back to defaults would be noticed as well as taking the wrong value.
    a->setPwMinimumLength(4);
    a->setPwExpiryDays(7);
    a->setPwChangeOnFirstLogin(true);
    a->setUserIdleLogoutTime(30);
    a->setAutoLogin(false);
    a->setPwEntropyMode(AccountManager::EntropyHigh);
    a->setInitialPasswordHash("kept");
    zel::ObjectFactoryRegistry factories;
    zel::JsonContext context(&factories);
    // No row has a "version", so the context must keep this 5.
    context.setJsonVersion(5);
    // Despite its name this watches the minimum length only; the other settings are compared by
    // value.
    QSignalSpy any(a, &AccountManager::pwMinimumLengthChanged);
    a->fromJson(json, &context);
    QCOMPARE(any.count(), 0);
    QCOMPARE(context.jsonVersion(), 5);
    QCOMPARE(a->pwMinimumLength(), 4);
    QCOMPARE(a->pwExpiryDays(), 7);
    QVERIFY(a->pwChangeOnFirstLogin());
    QCOMPARE(a->userIdleLogoutTime(), 30.0);
    QVERIFY(!a->autoLogin());
    QCOMPARE(a->pwEntropyMode(), AccountManager::EntropyHigh);
    QCOMPARE(a->initialPasswordHash(), QByteArray("kept"));
}

// Each list takes only objects of its own provider type. An audit log and a UserSettings among the
// login providers, and a login provider among the audit logs, are each refused with a warning.
void tst_PasswordPolicy::providerListsTakeOnlyProviders()
{
    AccountEngine e;
    zel::ObjectFactoryRegistry factories;
    factories.registerDefaultFactory<LoginProvider>(e.accounts);
    const QJsonObject json {
        { "loginProviders",
          QJsonArray { QJsonObject { { "@type", "test::RecordingAuditLog" }, { "objectName", "x" } },
                       QJsonObject { { "@type", "UserSettings" } },
                       QJsonObject { { "@type", "test::InstantLoginProvider" }, { "objectName", "ok" } } } },
        { "auditLogProviders",
          QJsonArray { QJsonObject { { "@type", "test::InstantLoginProvider" } } } },
    };
    // Announced before the read, and also a check: Qt Test fails the test if an announced message
    // doesn't come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Refused type \"test::RecordingAuditLog\""));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Refused type \"UserSettings\""));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("Refused type \"test::InstantLoginProvider\""));
    zel::JsonContext context(&factories);
    e.accounts->fromJson(json, &context);
    // Two of three entries were refused and leave no gaps: the third one is found at index 0.
    QCOMPARE(e.accounts->loginProviders()->length(), 1);
    QCOMPARE(e.accounts->loginProviders()->get(0)->objectName(), QStringLiteral("ok"));
    QCOMPARE(e.accounts->auditLogProviders()->length(), 0);
}

// Shows the difference between the two calls: clear() removes the providers but keeps the
// settings, while setDefaults() resets settings too. The initial password hash outlives both.
void tst_PasswordPolicy::defaultsAndClear()
{
    AccountEngine e;
    AccountManager *a = e.accounts;
    // A QPointer becomes null when its object is destroyed. No event loop runs between clear() and
    // the check, so the providers must be deleted at once, not merely taken off the lists or
    // marked for later deletion.
    QPointer<LoginProvider> provider = e.addProvider("old");
    QPointer<AuditLogProvider> audit = e.audit;
    a->setPwMinimumLength(9);
    a->setAutoLogin(false);
    a->setInitialPasswordHash("hash");
    a->clear();
    QVERIFY(!provider && !audit);
    QCOMPARE(a->loginProviders()->length(), 0);
    QCOMPARE(a->pwMinimumLength(), 9);

    // The users-file provider, named "Local", made by type name through the registry; before
    // its class is registered the registry makes nothing and says so.
    // The provider reads the users file: a private configuration folder keeps the user's own
    // out of the test.
    QTemporaryDir config;
    QVERIFY(config.isValid());
    // Must come before setDefaults(), which makes the provider that looks for the file.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    zel::ObjectFactoryRegistry factories;
    factories.registerDefaultFactory<LoginProvider>(a);
    // Both cases are accepted: a known class gives one provider, an unknown one gives none and a
    // warning. The warning is announced only in the second case, since waiting for it in the first
    // would fail the test.
    const bool fileProviderKnown = zel::JsonTypeMapper::instance()->hasType("FileLoginProvider");
    if (!fileProviderKnown)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unable to find type information for"));
    a->setDefaults(&factories);
    QCOMPARE(a->loginProviders()->length(), fileProviderKnown ? 1 : 0);
    if (fileProviderKnown)
        QCOMPARE(a->loginProviders()->get(0)->objectName(), QStringLiteral("Local"));
    QCOMPARE(a->auditLogProviders()->length(), 0);
    // The length goes from 9 back to 0 and the automatic login from false to true, while the hash
    // stays "hash".
    QCOMPARE(a->pwMinimumLength(), 0);
    QVERIFY(a->autoLogin());
    QCOMPARE(a->initialPasswordHash(), QByteArray("hash"));
}

// The class with Q_OBJECT is declared in a source file, so its moc output has to be included below
// it.
QTEST_MAIN(tst_PasswordPolicy)
#include "tst_passwordpolicy.moc"

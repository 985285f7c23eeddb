#include "app/core/accounts/loginprovider.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <crypt.h>

namespace {

// A hash made by the library itself, with another version prefix or cost than the system's.
QByteArray libraryHash(const char *prefix, int cost, const QByteArray &password)
{
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    const QByteArray random(16, '\x5a');
    if (!crypt_gensalt_rn(prefix, static_cast<unsigned long>(cost), random.constData(),
                          int(random.size()), setting, int(sizeof setting)))
        return {};
    crypt_data data {};
    const char *hash = crypt_rn(password.constData(), setting, &data, int(sizeof data));
    return hash && hash[0] != '*' ? QByteArray(hash) : QByteArray();
}

// The tests' cost while it lives, the default again afterwards.
struct LowCost
{
    LowCost() { LoginProvider::setHashCost(4); }
    ~LowCost() { LoginProvider::setHashCost(LoginProvider::DefaultHashCost); }
};

// What `program` writes to its standard output; a failed start or exit fails the test.
QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning().noquote() << program << "failed:" << process.errorString()
                             << process.readAllStandardError();
        return {};
    }
    return process.readAllStandardOutput();
}

void expectMalformed(qsizetype length)
{
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("Password incorrect for hash: malformed "
                                                   "stored hash (%1 characters)")
                                            .arg(length)));
}

} // namespace

class tst_PasswordHash : public QObject
{
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void hashFormat();
    void costSetting_data();
    void costSetting();
    void emptyPasswords();
    void otherImplementations_data();
    void otherImplementations();
    void otherVersionsAndCosts_data();
    void otherVersionsAndCosts();
    void malformedHashes_data();
    void malformedHashes();
    void onlyTheFirst72BytesCount();
};

void tst_PasswordHash::hashFormat()
{
    // The installation's default cost, once; the rest at the tests' cost.
    QCOMPARE(LoginProvider::hashCost(), 12);
    const QByteArray atDefault = LoginProvider::hashPassword(QStringLiteral("Grünkohl"));
    QVERIFY(QRegularExpression(QStringLiteral("^\\$2b\\$12\\$[./A-Za-z0-9]{53}$"))
                    .match(QString::fromLatin1(atDefault))
                    .hasMatch());
    LowCost low;
    const QByteArray first = LoginProvider::hashPassword(QStringLiteral("Grünkohl"));
    const QByteArray second = LoginProvider::hashPassword(QStringLiteral("Grünkohl"));
    QCOMPARE(first.size(), 60);
    QVERIFY(first.startsWith("$2b$04$"));
    // A fresh salt each time, and all verify, whatever cost they were made with.
    QVERIFY(first != second);
    QVERIFY(LoginProvider::checkPassword(QStringLiteral("Grünkohl"), atDefault));
    QVERIFY(LoginProvider::checkPassword(QStringLiteral("Grünkohl"), first));
    QVERIFY(LoginProvider::checkPassword(QStringLiteral("Grünkohl"), second));
    QVERIFY(!LoginProvider::checkPassword(QStringLiteral("Grunkohl"), first));
    QVERIFY(!LoginProvider::checkPassword(QString(), first));
}

void tst_PasswordHash::costSetting_data()
{
    QTest::addColumn<int>("cost");
    QTest::addColumn<bool>("taken");
    QTest::newRow("lowest") << 4 << true;
    QTest::newRow("highest") << 16 << true;
    QTest::newRow("below") << 3 << false;
    QTest::newRow("above") << 17 << false;
    QTest::newRow("negative") << -1 << false;
}

void tst_PasswordHash::costSetting()
{
    QFETCH(int, cost);
    QFETCH(bool, taken);
    LowCost low;
    QCOMPARE(LoginProvider::setHashCost(cost), taken);
    QCOMPARE(LoginProvider::hashCost(), taken ? cost : 4);
    LoginProvider::setHashCost(4);
    // The timing hash follows the cost, so that an unknown name costs what a known one does.
    QVERIFY(LoginProvider::timingHash().startsWith("$2b$04$"));
}

void tst_PasswordHash::emptyPasswords()
{
    // An empty (or NULL) stored hash opens nothing, not even with the empty password; it is no
    // malformed hash but the mark of a user without a password, so nothing is logged.
    QVERIFY(!LoginProvider::checkPassword(QString(), QByteArray()));
    QVERIFY(!LoginProvider::checkPassword(QStringLiteral("x"), QByteArray()));
    // The empty password, where the policy allows it, is hashed like any other.
    const QByteArray ofEmpty = LoginProvider::hashPassword(QString(), 4);
    QCOMPARE(ofEmpty.size(), 60);
    QVERIFY(LoginProvider::checkPassword(QString(), ofEmpty));
    QVERIFY(!LoginProvider::checkPassword(QStringLiteral("x"), ofEmpty));
}

void tst_PasswordHash::otherImplementations_data()
{
    QTest::addColumn<int>("cost");
    QTest::newRow("cost 4") << 4;
    QTest::newRow("cost 12") << 12;
}

// Hashes made here verify with Python's bcrypt; hashes of Python's bcrypt and of Apache's
// htpasswd verify here.
void tst_PasswordHash::otherImplementations()
{
    QFETCH(int, cost);
    const QString password = QStringLiteral("Wärme-Tauscher 7!");
    const QByteArray ours = LoginProvider::hashPassword(password, cost);
    QCOMPARE(ours.mid(0, 7), QStringLiteral("$2b$%1$").arg(cost, 2, 10, QLatin1Char('0')).toLatin1());
    const QString checker = QStringLiteral(
            "import bcrypt, sys\n"
            "print(bcrypt.checkpw(sys.argv[1].encode(), sys.argv[2].encode()))\n"
            "print(bcrypt.checkpw(b'other', sys.argv[2].encode()))\n"
            "print(bcrypt.hashpw(sys.argv[1].encode(), bcrypt.gensalt(int(sys.argv[3]))).decode())");
    const QByteArray python = run(QStringLiteral("/usr/bin/python3"),
                                  { QStringLiteral("-c"), checker, password,
                                    QString::fromLatin1(ours), QString::number(cost) });
    const QList<QByteArray> lines = python.trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QByteArray("True"));
    QCOMPARE(lines[1], QByteArray("False"));
    QVERIFY(LoginProvider::checkPassword(password, lines[2]));
    QVERIFY(!LoginProvider::checkPassword(QStringLiteral("other"), lines[2]));

    const QByteArray htpasswd = run(QStringLiteral("htpasswd"),
                                    { QStringLiteral("-nbBC"), QString::number(cost),
                                      QStringLiteral("ann"), password });
    QVERIFY2(htpasswd.startsWith("ann:$2y$"), htpasswd.constData());
    const QByteArray hash = htpasswd.trimmed().mid(4);
    QVERIFY(LoginProvider::checkPassword(password, hash));
    QVERIFY(!LoginProvider::checkPassword(QStringLiteral("other"), hash));
}

void tst_PasswordHash::otherVersionsAndCosts_data()
{
    QTest::addColumn<QByteArray>("hash");
    const QByteArray password("correct horse");
    QTest::newRow("2a-cost4") << libraryHash("$2a$", 4, password);
    QTest::newRow("2y-cost4") << libraryHash("$2y$", 4, password);
    QTest::newRow("2b-cost13") << libraryHash("$2b$", 13, password);
    QTest::newRow("system-cost4") << LoginProvider::hashPassword(QString::fromLatin1(password), 4);
}

void tst_PasswordHash::otherVersionsAndCosts()
{
    QFETCH(QByteArray, hash);
    QCOMPARE(hash.size(), 60);
    QVERIFY(LoginProvider::checkPassword(QStringLiteral("correct horse"), hash));
    QVERIFY(!LoginProvider::checkPassword(QStringLiteral("correct horsE"), hash));
}

void tst_PasswordHash::malformedHashes_data()
{
    QTest::addColumn<QByteArray>("hash");
    const QByteArray good = LoginProvider::hashPassword(QStringLiteral("pw"), 4);
    QByteArray cost31 = good;
    cost31.replace(4, 2, "31");
    QByteArray cost17 = good;
    cost17.replace(4, 2, "17");
    QByteArray cost03 = good;
    cost03.replace(4, 2, "03");
    QByteArray badAlphabet = good;
    badAlphabet[40] = '!';
    QByteArray unknownVersion = good;
    unknownVersion[2] = 'q';
    QTest::newRow("garbage") << QByteArray("not a hash at all, certainly not bcrypt");
    // Costs above 16 would stall a login for minutes.
    QTest::newRow("cost31") << cost31;
    QTest::newRow("cost17") << cost17;
    QTest::newRow("cost3") << cost03;
    QTest::newRow("truncated") << good.left(59);
    QTest::newRow("trailing") << good + "x";
    QTest::newRow("alphabet") << badAlphabet;
    QTest::newRow("version") << unknownVersion;
    QTest::newRow("md5crypt") << QByteArray("$1$saltsalt$qjXMvbEw8oaL.CzflDugX/");
}

void tst_PasswordHash::malformedHashes()
{
    QFETCH(QByteArray, hash);
    // The warning names the length only: never the stored hash, never the password.
    expectMalformed(hash.size());
    QVERIFY(!LoginProvider::checkPassword(QStringLiteral("pw"), hash));
}

void tst_PasswordHash::onlyTheFirst72BytesCount()
{
    // bcrypt reads 72 bytes of the UTF-8 text; "ä" is two bytes, so 36 of them fill the limit.
    const QString base = QString(36, QChar(0xe4));
    const QByteArray hash = LoginProvider::hashPassword(base + QStringLiteral("tail"), 4);
    QVERIFY(LoginProvider::checkPassword(base, hash));
    QVERIFY(LoginProvider::checkPassword(base + QStringLiteral("other"), hash));
    QVERIFY(!LoginProvider::checkPassword(base.left(35), hash));
}

QTEST_MAIN(tst_PasswordHash)
#include "tst_passwordhash.moc"

#include "app/core/loginprovider.h"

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
    void emptyPasswords();
    void otherVersionsAndCosts_data();
    void otherVersionsAndCosts();
    void malformedHashes_data();
    void malformedHashes();
    void onlyTheFirst72BytesCount();
};

void tst_PasswordHash::hashFormat()
{
    const QByteArray first = LoginProvider::hashPassword(QStringLiteral("Grünkohl"));
    const QByteArray second = LoginProvider::hashPassword(QStringLiteral("Grünkohl"));
    QCOMPARE(first.size(), 60);
    QVERIFY(first.startsWith("$2b$12$"));
    QVERIFY(QRegularExpression(QStringLiteral("^\\$2b\\$12\\$[./A-Za-z0-9]{53}$"))
                    .match(QString::fromLatin1(first))
                    .hasMatch());
    // A fresh salt each time, and both verify.
    QVERIFY(first != second);
    QVERIFY(LoginProvider::checkPassword(QStringLiteral("Grünkohl"), first));
    QVERIFY(LoginProvider::checkPassword(QStringLiteral("Grünkohl"), second));
    QVERIFY(!LoginProvider::checkPassword(QStringLiteral("Grunkohl"), first));
    QVERIFY(!LoginProvider::checkPassword(QString(), first));
}

void tst_PasswordHash::emptyPasswords()
{
    QVERIFY(LoginProvider::checkPassword(QString(), QByteArray()));
    const QByteArray ofEmpty = LoginProvider::hashPassword(QString(), 4);
    QVERIFY(LoginProvider::checkPassword(QString(), ofEmpty));
    QVERIFY(!LoginProvider::checkPassword(QStringLiteral("x"), ofEmpty));
    expectMalformed(0);
    QVERIFY(!LoginProvider::checkPassword(QStringLiteral("x"), QByteArray()));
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

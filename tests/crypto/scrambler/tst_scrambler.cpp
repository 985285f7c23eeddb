/*
 * Tests the scrambler from outside: round trips, texts stored beforehand, damaged input, key
 * files, a process that cannot derive a key, eight threads at once and the QML singleton. The key
 * file is static state of Scrambler shared by the whole process, so tests choose a secret with
 * useKeyFile() or setKeyFile() and cleanup() resets it. init() makes unannounced warnings fail a
 * test, so a case checks the returned text and also whether the scrambler warned or kept quiet.
 * Two stored texts, one per secret, show which key is in use.
 */
#include "zel/crypto/scrambler.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace zel;

namespace {

// Stored texts made outside the program (openssl kdf and openssl enc) from the secrets below and
// a fixed vector; they pin the format, the key derivation and the default secret: texts already
// stored must unscramble in every later version.
const QString storedPlain = QString::fromUtf8("Ölpumpe 3 – geheim");
// The plain text is 21 bytes in UTF-8, padded with 11 bytes to 32: 64 hex digits, the '#', then 32
// digits for the 16-byte vector.
const QString storedWithDefault
    = QStringLiteral("67fa4b859a74be98e8b0b103ad660e7b13c9712d373c2adbdbf83ca18e3169be#"
                     "00112233445566778899aabbccddeeff");
const QString storedWithKeyFile
    = QStringLiteral("51d119fd29a4971de81ccb55f268715f3ea06cbcbb644be5c54c34653dd7c0fc#"
                     "0f1e2d3c4b5a69788796a5b4c3d2e1f0");
// 32 bytes, the one length that keyFiles() expects to be accepted.
const QByteArray keyFileSecret
    = QByteArray::fromHex("ba10147bc191f9e1d9e49df79b626dce8b5b5a67284d85b8b39469b742edf2a2");

// One or more 16-byte blocks in lower-case hex, a '#', and exactly one 16-byte vector.
const QRegularExpression scrambledForm(QStringLiteral("^(?:[0-9a-f]{32})+#[0-9a-f]{32}$"));
const QRegularExpression anyCryptoError(QStringLiteral("^\\[crypto\\] error:"));

} // namespace

class tst_Scrambler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // Runs after every test function and every data row, also when a check returned early, so no
    // key file reaches the next one.
    void cleanup() { Scrambler::setKeyFile(QString()); }

    void roundTrips_data();
    void roundTrips();
    void storedTexts();
    void pbkdf2PublishedVector();
    void badInput_data();
    void badInput();
    void keyFiles_data();
    void keyFiles();
    void noKeyIsAClearFailure();
    void concurrentFirstUse();
    void qmlSingleton();

private:
    void useKeyFile(const QByteArray &secret);

    // Lives as long as the test object, so files of earlier tests stay in it; new tests need names
    // of their own, and none may be called "missing".
    QTemporaryDir m_dir;
};

// If a check fails here, Qt Test runs none of the test functions.
void tst_Scrambler::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Nothing beside the test programs may stand in for the built-in default.
    QVERIFY(
        !QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/scrambler.key")));
}

void tst_Scrambler::init()
{
    // Qt Test drops this setting at the end of each test function, so it has to be made again here
    // and not once in initTestCase().
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

// Overwrites the same file on each call. The file is closed before setKeyFile() so that the whole
// secret is on disk whenever the scrambler reads it.
void tst_Scrambler::useKeyFile(const QByteArray &secret)
{
    const QString path = m_dir.filePath(QStringLiteral("scrambler.key"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(secret), secret.size());
    file.close();
    Scrambler::setKeyFile(path);
}

void tst_Scrambler::roundTrips_data()
{
    QTest::addColumn<bool>("withKeyFile");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<int>("length");

    // Padding adds at least one byte, so 0 and 7 bytes fill one block: 32 + 1 + 32 = 65
    // characters. The 16-byte text needs a second block, as do the 23 UTF-8 bytes of the non-Latin
    // text: 64 + 1 + 32 = 97.
    const struct
    {
        const char *name;
        QString plain;
        int length;
    } texts[] = {
        { "empty", QString(), 65 },
        { "ASCII", QStringLiteral("s3cret!"), 65 },
        { "outside Latin-1", QString::fromUtf8("Пароль 密码 ✓"), 2 * 32 + 1 + 32 },
        { "exactly 16 bytes", QStringLiteral("0123456789abcdef"), 2 * 32 + 1 + 32 },
    };
    for (bool withKeyFile : { false, true }) {
        for (const auto &text : texts) {
            QTest::addRow("%s, %s", text.name, withKeyFile ? "key file" : "default secret")
                << withKeyFile << text.plain << text.length;
        }
    }
}

void tst_Scrambler::roundTrips()
{
    QFETCH(bool, withKeyFile);
    QFETCH(QString, plain);
    QFETCH(int, length);
    if (withKeyFile)
        useKeyFile(keyFileSecret);

    const QString first = Scrambler::scramble(plain);
    const QString second = Scrambler::scramble(plain);
    QVERIFY2(scrambledForm.match(first).hasMatch(), qPrintable(first));
    QCOMPARE(first.size(), length);
    // A fresh vector every time, so equal passwords do not give equal texts.
    QVERIFY(first != second);
    // The part after the '#' is the vector; it is compared by itself because a difference in the
    // whole text could lie in the ciphertext alone.
    QVERIFY(first.section(QLatin1Char('#'), 1) != second.section(QLatin1Char('#'), 1));

    QCOMPARE(Scrambler::unscramble(first), plain);
    QCOMPARE(Scrambler::unscramble(second), plain);
    // scramble() writes lower-case digits, but reading must take either case.
    QCOMPARE(Scrambler::unscramble(first.toUpper()), plain);
}

// Each stored text opens with its own secret only; the other secret gives an empty string and a
// warning.
void tst_Scrambler::storedTexts()
{
    QCOMPARE(Scrambler::unscramble(storedWithDefault), storedPlain);
    // Must come before the call that warns. An announced message that does not arrive fails the
    // test too.
    QTest::ignoreMessage(QtWarningMsg, anyCryptoError);
    QCOMPARE(Scrambler::unscramble(storedWithKeyFile), QString());

    // The default key has been used by now, so this also shows that a new key file replaces a key
    // already derived.
    useKeyFile(keyFileSecret);
    QCOMPARE(Scrambler::unscramble(storedWithKeyFile), storedPlain);
    // Another installation's secret: the padding check fails.
    QTest::ignoreMessage(QtWarningMsg, anyCryptoError);
    QCOMPARE(Scrambler::unscramble(storedWithDefault), QString());
}

void tst_Scrambler::pbkdf2PublishedVector()
{
    // PBKDF2-HMAC-SHA512, P = "password", S = "salt", c = 1, dkLen = 64.
    QCOMPARE(pbkdf2HmacSha512("password", "salt", 1, 64).toHex(),
             QByteArray("867f70cf1ade02cff3752599a3a53dc4af34c7a669815ae5d513554e1c8cf252"
                        "c02d470a285a0501bad999bfe943c08f050235d7d68b1da55e63f73b60a57fce"));
}

void tst_Scrambler::badInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("warning"); // a pattern; empty: no warning at all

    const QString cipher = storedWithDefault.section(QLatin1Char('#'), 0, 0);
    const QString iv = storedWithDefault.section(QLatin1Char('#'), 1);
    const QString invalidIv = QStringLiteral("^\\[crypto\\] decrypt: invalid IV size$");
    // The column holds the pattern as a string so that an empty one can stand for "no warning".
    const QString cryptoError = anyCryptoError.pattern();

    // Text without exactly one '#' is not treated as scrambled: the result is empty and no warning
    // is given.
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("stored in the clear") << "hunter2"
                                         << ""
                                         << "";
    QTest::newRow("two #") << storedWithDefault + "#00"
                           << ""
                           << "";
    // A single '#' is enough to reach the decryption, which then refuses the empty vector for its
    // size.
    QTest::newRow("#") << "#"
                       << "" << invalidIv;
    // 30 digits make 15 bytes and 34 make 17; the vector has to be 16.
    QTest::newRow("30-digit vector") << cipher + "#" + iv.left(30) << "" << invalidIv;
    QTest::newRow("34-digit vector") << cipher + "#" + iv + "00"
                                     << "" << invalidIv;
    QTest::newRow("no ciphertext") << "#" + iv << "" << cryptoError;
    QTest::newRow("odd digit count") << cipher + "0#" + iv << "" << cryptoError;
    // 62 digits are 31 whole bytes, one short of two blocks.
    QTest::newRow("not a multiple of 16") << cipher.left(62) + "#" + iv << "" << cryptoError;
    // Flipping the first block's last bit turns the padding byte 0x0b into 0x0a.
    QString tampered = cipher;
    // Index 31 is the last digit of the first block. Length and vector stay valid, so the failure
    // has to come from the decryption itself.
    tampered[31] = tampered[31] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    QTest::newRow("tampered ciphertext") << tampered + "#" + iv << "" << cryptoError;
    QTest::newRow("uppercase digits") << storedWithDefault.toUpper() << storedPlain << "";
    // The extra characters stand inside the ciphertext and inside the vector; without them 64 and
    // 32 digits remain, as in the stored text.
    QTest::newRow("other characters are skipped")
        << cipher.left(10) + " zz-" + cipher.mid(10) + "#" + iv.left(4) + "\n" + iv.mid(4)
        << storedPlain << "";
}

void tst_Scrambler::badInput()
{
    QFETCH(QString, text);
    QFETCH(QString, plain);
    QFETCH(QString, warning);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    // In rows without a pattern the rule set in init() does the checking: a warning here fails the
    // row.
    QCOMPARE(Scrambler::unscramble(text), plain);
}

// A missing file means the default secret, silently. A file that exists but cannot be read or is
// not exactly 32 bytes long also means the default secret, but with a warning.
void tst_Scrambler::keyFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("ignored"); // with the warning
    QTest::addColumn<QString>("works"); // the stored text that unscrambles

    QTest::newRow("missing") << "missing" << false << storedWithDefault;
    QTest::newRow("unreadable") << "directory" << true << storedWithDefault;
    QTest::newRow("empty") << "empty" << true << storedWithDefault;
    QTest::newRow("31 bytes") << "short" << true << storedWithDefault;
    QTest::newRow("33 bytes") << "long" << true << storedWithDefault;
    QTest::newRow("32 bytes") << "valid" << false << storedWithKeyFile;
}

void tst_Scrambler::keyFiles()
{
    QFETCH(QString, kind);
    QFETCH(bool, ignored);
    QFETCH(QString, works);

    const QString path = m_dir.filePath(kind);
    if (kind == QLatin1String("directory")) {
        QVERIFY(QDir(m_dir.path()).mkpath(kind));
    } else if (kind != QLatin1String("missing")) {
        // Gives 0, 31, 33 or the full 32 bytes. The 33rd is a newline, which must not be trimmed
        // away to make the file valid.
        QByteArray bytes = keyFileSecret;
        if (kind == QLatin1String("empty"))
            bytes.clear();
        else if (kind == QLatin1String("short"))
            bytes.chop(1);
        else if (kind == QLatin1String("long"))
            bytes.append('\n');
        // The file object goes out of scope before setKeyFile() below, which writes out and closes
        // the file.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    Scrambler::setKeyFile(path);
    // The path is reported as it was set, even if the file is missing or gets ignored.
    QCOMPARE(Scrambler::keyFile(), path);
    // ignoreMessage() covers one message only, so a repeated warning in the second check below
    // would fail the test through init().
    if (ignored) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[crypto\\] key file ignored")));
    }
    QCOMPARE(Scrambler::unscramble(works), storedPlain);
    // Derived once: no second warning.
    QCOMPARE(Scrambler::unscramble(Scrambler::scramble(QStringLiteral("x"))), QStringLiteral("x"));
}

void tst_Scrambler::noKeyIsAClearFailure()
{
    // An OpenSSL configuration that asks for FIPS algorithms, which no provider here offers:
    // the digest cannot be fetched and the key cannot be derived.
    const QString config = m_dir.filePath(QStringLiteral("openssl-nodigest.cnf"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("openssl_conf = openssl_init\n[openssl_init]\nalg_section = evp_properties\n"
               "[evp_properties]\ndefault_properties = fips=yes\n");
    file.close();

    // OpenSSL reads OPENSSL_CONF when it initialises itself, so the broken configuration needs a
    // fresh process and leaves this one alone.
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OPENSSL_CONF"), config);
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(SCRAMBLER_PROBE), {});
    QVERIFY(probe.waitForFinished());
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    // Nothing that looks like a scrambled text ("#" and a vector alone), nothing unscrambled.
    QCOMPARE(probe.readAllStandardOutput(), QByteArray("scramble:\nunscramble:\n"));
    const QString errors = QString::fromUtf8(probe.readAllStandardError());
    // One message for scramble() and one for unscramble(): the first failure does not silence the
    // second call.
    QCOMPARE(errors.count(QStringLiteral("[crypto] no key")), 2);
}

void tst_Scrambler::concurrentFirstUse()
{
    useKeyFile(keyFileSecret); // the next use derives the key
    // The workers only count mismatches, and the main thread does the check after joining them.
    // Each round adds at most one, so 8 threads with 20 rounds could reach 160.
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // `t` is captured by value because the loop goes on changing it; `wrong` can be a
        // reference because the threads are joined before it goes out of scope.
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 20; ++i) {
                const QString plain = QStringLiteral("thread %1 text %2").arg(t).arg(i);
                if (Scrambler::unscramble(storedWithKeyFile) != storedPlain
                    || Scrambler::unscramble(Scrambler::scramble(plain)) != plain) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(wrong.load(), 0);
}

void tst_Scrambler::qmlSingleton()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // `plain` is bound to `scrambled`, so one component makes the whole round trip, with a letter
    // outside ASCII.
    component.setData("import QtQml\nimport zel.crypto\nQtObject {\n"
                      "    property string scrambled: Scrambler.scramble(\"Kühlwasser\")\n"
                      "    property string plain: Scrambler.unscramble(scrambled)\n"
                      "}\n",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    // create() returns null when the import or the type cannot be resolved, and errorString() then
    // tells why.
    QVERIFY2(object, qPrintable(component.errorString()));
    QVERIFY(scrambledForm.match(object->property("scrambled").toString()).hasMatch());
    QCOMPARE(object->property("plain").toString(), QString::fromUtf8("Kühlwasser"));
}

// A QCoreApplication is enough here, as the QML imports only QtQml; no display is needed.
QTEST_GUILESS_MAIN(tst_Scrambler)
#include "tst_scrambler.moc"

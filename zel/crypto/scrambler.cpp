/*
 * Encrypts text to hex digits and back under one key per process. The key is derived on first use
 * from a key file or the built-in secret and cached beside the configured path, both guarded by
 * one mutex; changing the path drops the cached key. Scrambling draws a new initialisation vector
 * each time and appends it to the ciphertext, where unscrambling finds it again. StoredSecret sits
 * on top and holds on to an earlier result, because scrambling the same text twice gives different
 * output.
 */
#include "zel/crypto/scrambler.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator64>

#include <openssl/err.h>
#include <openssl/evp.h>

#include <array>
#include <limits>
#include <memory>
#include <optional>

namespace zel {

namespace {

constexpr int keySize = 32;
constexpr int ivSize = 16;
constexpr int blockSize = 16;
constexpr int iterations = 1000;

// The installation's default key-derivation secret, the same for every program and version:
// changing it makes every password stored so far unreadable. Never logged or shown.
constexpr std::array<unsigned char, 32> defaultSecret {
    0xc7, 0x2c, 0x50, 0xe6, 0x20, 0x87, 0x67, 0x29, 0x60, 0x70, 0x2d, 0x66, 0x7c, 0xda, 0x0d, 0x58,
    0xf6, 0x1e, 0x05, 0x3a, 0xe6, 0xbb, 0xe8, 0x10, 0xcc, 0x3b, 0x35, 0x63, 0x22, 0x62, 0xb5, 0x26,
};

QMutex s_mutex;
QString s_keyFile; // guarded by s_mutex
// No value means not derived yet. A failed derivation is cached as well, so it is not tried again
// until setKeyFile() resets it.
std::optional<QByteArray> s_key; // guarded by s_mutex; empty value: derivation failed

void logCryptoError()
{
    // Takes the oldest error queued for this thread, which is normally the one closest to the
    // cause.
    const unsigned long code = ERR_get_error();
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    // What is left belongs to this failure too; it must not be blamed on the next one.
    ERR_clear_error();
    qWarning().noquote() << "[crypto]" << text;
}

// Picks the key material: the configured file, else the one in the application's folder, else the
// built-in bytes. Without an application object there is no folder to look in. Runs with s_mutex
// held by scramblerKey(), so calling keyFile() from here would deadlock.
QByteArray secret(const QString &configuredFile)
{
    const QByteArray fallback(reinterpret_cast<const char *>(defaultSecret.data()),
                              defaultSecret.size());
    QString path = configuredFile;
    if (path.isEmpty() && QCoreApplication::instance())
        path = QCoreApplication::applicationDirPath() + QStringLiteral("/scrambler.key");
    if (path.isEmpty() || !QFileInfo::exists(path))
        return fallback;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "[crypto] key file ignored:"
                             << path + QStringLiteral(" (") + file.errorString() + u')';
        return fallback;
    }
    // Asks for one byte more than a key has, so that a longer file shows up as 33 bytes and is
    // turned down without being read whole. A trailing line break is enough to cause that.
    const QByteArray bytes = file.read(keySize + 1);
    if (bytes.size() != keySize) {
        qWarning().noquote() << "[crypto] key file ignored:"
                             << path + QStringLiteral(" (not %1 bytes long)").arg(keySize);
        return fallback;
    }
    return bytes;
}

// The key of this process: derived on first use (and again after the key file changed).
QByteArray scramblerKey()
{
    // Held during the derivation, so threads that arrive together wait for one result instead of
    // each deriving their own. The caller gets a copy made before the lock is released.
    QMutexLocker lock(&s_mutex);
    if (!s_key)
        s_key = pbkdf2HmacSha512(secret(s_keyFile), QByteArray(), iterations, keySize);
    return *s_key;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// AES-256-CBC with PKCS #7 padding; empty (with the OpenSSL error logged) on failure.
QByteArray aesCipher(bool encrypt, const QByteArray &input, const QByteArray &key,
                     const QByteArray &iv)
{
    // OpenSSL takes and returns lengths as int; the margin keeps the padded length in range as
    // well.
    if (input.size() > std::numeric_limits<int>::max() - 2 * blockSize) {
        qWarning("[crypto] text too long");
        return {};
    }
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // Padding adds 1 to 16 bytes: 5 bytes become 16, and 16 become 32. One spare block is
    // therefore enough.
    QByteArray output(input.size() + blockSize, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(output.data());
    const auto *in = reinterpret_cast<const unsigned char *>(input.constData());
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *v = reinterpret_cast<const unsigned char *>(iv.constData());
    int length = 0;
    int last = 0;
    // The calls must run in this order, and the first failure stops the chain. When decrypting,
    // the final call checks the padding, so damaged text or a different key usually shows up
    // there.
    if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, k, v, encrypt) != 1
        || EVP_CipherUpdate(context.get(), out, &length, in, int(input.size())) != 1
        || EVP_CipherFinal_ex(context.get(), out + length, &last) != 1) {
        logCryptoError();
        return {};
    }
    // Cuts the buffer to the bytes written. A decrypted empty text ends at size 0 but not null,
    // unlike the failure returns.
    output.resize(length + last);
    return output;
}

} // namespace

QByteArray pbkdf2HmacSha512(const QByteArray &password, const QByteArray &salt, int iterations,
                            int length)
{
    QByteArray out(length, Qt::Uninitialized);
    static const unsigned char noSalt = 0;
    const auto *saltBytes
        = salt.isEmpty() ? &noSalt : reinterpret_cast<const unsigned char *>(salt.constData());
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), saltBytes, int(salt.size()),
                          iterations, EVP_sha512(), length,
                          reinterpret_cast<unsigned char *>(out.data()))
        != 1) {
        logCryptoError();
        return {};
    }
    return out;
}

Scrambler::Scrambler(QObject *parent)
    : QObject(parent)
{
}

QString Scrambler::scramble(const QString &plain)
{
    const QByteArray key = scramblerKey();
    if (key.size() != keySize) {
        // A text that no program could unscramble would be worse than no text.
        qWarning("[crypto] no key");
        return {};
    }
    std::array<quint64, 2> random;
    QRandomGenerator64::system()->fillRange(random.data(), random.size());
    const QByteArray iv(reinterpret_cast<const char *>(random.data()), ivSize);
    const QByteArray ciphertext = aesCipher(true, plain.toUtf8(), key, iv);
    // Even an empty text encrypts to one block of padding, so an empty result can only mean
    // failure.
    if (ciphertext.isEmpty())
        return {};
    // A text of 5 bytes gives 32 hex digits, "#" and 32 more, 65 characters in all.
    return QString::fromLatin1(ciphertext.toHex() + '#' + iv.toHex());
}

QString Scrambler::unscramble(const QString &scrambled)
{
    return unscramble(scrambled, nullptr);
}

QString Scrambler::unscramble(const QString &scrambled, bool *ok)
{
    // Cleared first, so that each early return below reports failure.
    if (ok)
        *ok = false;
    const QStringList parts = scrambled.split(QLatin1Char('#'));
    if (parts.size() != 2)
        return {};
    const QByteArray key = scramblerKey();
    if (key.size() != keySize) {
        qWarning("[crypto] no key");
        return {};
    }
    // Upper- and lowercase digits; any other character is skipped.
    const QByteArray ciphertext = QByteArray::fromHex(parts.at(0).toLatin1());
    const QByteArray iv = QByteArray::fromHex(parts.at(1).toLatin1());
    // OpenSSL reads 16 bytes from the vector's address without being told its length; a shorter
    // one would be read past its end.
    if (iv.size() != ivSize) {
        qWarning() << "[crypto] decrypt:"
                   << "invalid IV size";
        return {};
    }
    // Null when it failed; empty, but not null, for a scrambled empty text.
    const QByteArray plain = aesCipher(false, ciphertext, key, iv);
    if (plain.isNull())
        return {};
    if (ok)
        *ok = true;
    return QString::fromUtf8(plain);
}

QString StoredSecret::scrambled(const QString &plain)
{
    // The emptiness test matters for a new object: its m_plain is empty and would match an empty
    // text although nothing has been scrambled. It also makes a failed scramble be tried again on
    // the next call.
    if (m_scrambled.isEmpty() || plain != m_plain) {
        m_scrambled = Scrambler::scramble(plain);
        m_plain = plain;
    }
    return m_scrambled;
}

// The pair is taken unchecked; scrambled() hands it out until a different plain text comes in.
void StoredSecret::remember(const QString &plain, const QString &scrambled)
{
    m_plain = plain;
    m_scrambled = scrambled;
}

QString Scrambler::keyFile()
{
    QMutexLocker lock(&s_mutex);
    return s_keyFile;
}

void Scrambler::setKeyFile(const QString &path)
{
    QMutexLocker lock(&s_mutex);
    s_keyFile = path;
    // The file is read on the next use, not here. Setting the same path again therefore picks up
    // changed file content.
    s_key.reset();
}

} // namespace zel

// bcrypt hashing and checking of login passwords (libxcrypt), kept out of every includer.

#include "app/core/accounts/loginprovider.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

#include <crypt.h>
#include <openssl/crypto.h>

#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

constexpr qsizetype HashLength = 60;

std::atomic<int> s_hashCost { LoginProvider::DefaultHashCost };

// The work area of crypt_rn is about 32 KiB: on the heap, and wiped after use because it held
// the password.
struct CryptData
{
    CryptData() { std::memset(&data, 0, sizeof data); }
    ~CryptData() { OPENSSL_cleanse(&data, sizeof data); }
    crypt_data data;
};

struct Utf8Secret
{
    explicit Utf8Secret(const QString &text)
        : bytes(text.toUtf8())
    {
    }
    ~Utf8Secret() { OPENSSL_cleanse(bytes.data(), size_t(bytes.size())); }
    QByteArray bytes;
};

bool isBcryptCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
            || c == '/';
}

// "$2?$NN$" + 53 characters of bcrypt's alphabet, with a cost from 4 to MaximumCost: a higher
// cost in a stored hash would stall the login for minutes and counts as malformed.
bool isWellFormedBcrypt(const QByteArray &hash)
{
    if (hash.size() != HashLength || hash[0] != '$' || hash[1] != '2' || hash[3] != '$'
        || hash[6] != '$')
        return false;
    if (hash[2] != 'a' && hash[2] != 'b' && hash[2] != 'y')
        return false;
    if (hash[4] < '0' || hash[4] > '9' || hash[5] < '0' || hash[5] > '9')
        return false;
    const int cost = (hash[4] - '0') * 10 + (hash[5] - '0');
    if (cost < LoginProvider::MinimumHashCost || cost > LoginProvider::MaximumHashCost)
        return false;
    for (qsizetype i = 7; i < HashLength; ++i) {
        if (!isBcryptCharacter(hash[i]))
            return false;
    }
    return true;
}

} // namespace

int LoginProvider::hashCost()
{
    return s_hashCost.load(std::memory_order_relaxed);
}

bool LoginProvider::setHashCost(int cost)
{
    if (cost < MinimumHashCost || cost > MaximumHashCost)
        return false;
    s_hashCost.store(cost, std::memory_order_relaxed);
    return true;
}

QByteArray LoginProvider::timingHash()
{
    // One per cost, made on first use: a fixed text would cost what its own cost says.
    static std::mutex mutex;
    static std::map<int, QByteArray> hashes;
    const int cost = hashCost();
    const std::lock_guard lock(mutex);
    QByteArray &hash = hashes[cost];
    if (hash.isEmpty())
        hash = hashPassword(QStringLiteral("timing"), cost);
    return hash;
}

QByteArray LoginProvider::hashPassword(const QString &password)
{
    return hashPassword(password, hashCost());
}

QByteArray LoginProvider::hashPassword(const QString &password, int cost)
{
    std::array<quint32, 16> random;
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    const char *salt = crypt_gensalt_rn("$2b$", static_cast<unsigned long>(cost),
                                        reinterpret_cast<const char *>(random.data()),
                                        int(sizeof random), setting, int(sizeof setting));
    OPENSSL_cleanse(random.data(), sizeof random);
    if (!salt)
        qFatal("Failed to generate password salt");

    const Utf8Secret secret(password);
    auto work = std::make_unique<CryptData>();
    const char *hash = crypt_rn(secret.bytes.constData(), setting, &work->data, int(sizeof work->data));
    if (!hash || hash[0] == '*')
        qFatal("Failed to hash password");
    return QByteArray(hash);
}

bool LoginProvider::checkPassword(const QString &password, const QByteArray &pwhash)
{
    // An empty (or NULL) stored hash is no password at all: it opens nothing, not even with
    // the empty password, which is stored hashed like any other.
    if (pwhash.isEmpty())
        return false;
    // The stored hash is a secret of its own: only its length is ever written to the log.
    const auto malformed = [&pwhash]() {
        qWarning().noquote() << QStringLiteral(
                                        "Password incorrect for hash: malformed stored hash (%1 "
                                        "characters)")
                                        .arg(pwhash.size());
        return false;
    };
    if (!isWellFormedBcrypt(pwhash))
        return malformed();

    const Utf8Secret secret(password);
    auto work = std::make_unique<CryptData>();
    const QByteArray setting(pwhash); // NUL-terminated copy
    const char *hash = crypt_rn(secret.bytes.constData(), setting.constData(), &work->data,
                                int(sizeof work->data));
    if (!hash || hash[0] == '*' || std::strlen(hash) != size_t(HashLength))
        return malformed();
    return CRYPTO_memcmp(hash, pwhash.constData(), size_t(HashLength)) == 0;
}

/*
 * Supplies a TLS server with its certificate and key, keeps the fingerprints accepted per server
 * in a JSON file, and turns incoming connections into TLS-capable sockets. serverIdentity reads a
 * named pair, or loads the pair in a folder and makes it there when neither file exists; each of
 * these ways ends in decodePair, so a true result means the pair passed the same checks. Helpers
 * that can fail return false and leave a text in `problem`, which goes up to the caller. The file
 * checks and the rewriting of the store take no lock, so they rely on being called from one
 * thread.
 */
#include "zel/net/nettls.h"

#include "zel/platform/userfiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslSocket>
#include <QSysInfo>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace zel {

namespace {

// The free function is a template argument, so the deleter holds no state and needs none passed to
// the constructor. These pointers free the OpenSSL objects on every early return below.
template<typename T, void (*Free)(T *)>
struct Deleter
{
    void operator()(T *p) const { Free(p); }
};
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BigNum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

// Ten years: the certificate is pinned by its fingerprint, not trusted for its dates.
constexpr long ValidDays = 3650;

// Returns the oldest entry of OpenSSL's error queue, which is normally the root cause, and drops
// the rest. The queue belongs to the thread and outlives the failed call, so entries left in it
// would be reported for some later, unrelated failure.
QString openSslError()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QStringLiteral("unknown OpenSSL error");
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

// Works for memory BIOs only. The bytes belong to the BIO, and QByteArray copies them, so the
// result stays valid after the BIO is freed.
QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, size);
}

// A self-signed certificate and its key, both PEM.
bool generatePair(QByteArray *certificatePem, QByteArray *keyPem, QString *problem)
{
    PKey key(EVP_EC_gen("P-256"));
    X509Ptr certificate(X509_new());
    BigNum serial(BN_new());
    if (!key || !certificate || !serial) {
        *problem = openSslError();
        return false;
    }
    X509 *x = certificate.get();
    const QByteArray name = "ZEL instance network " + QSysInfo::machineHostName().toUtf8();
    X509_NAME *subject = X509_get_subject_name(x);
    // The chain stops at the first step that fails, and its order matters: the issuer is copied
    // from the subject, so the name entry must be in place before, and the signature covers all
    // fields, so X509_sign comes last. Version 2 is X.509 v3, as the field counts from zero. The
    // 63-bit random serial stays positive and fits eight bytes. X509_sign returns the signature's
    // size, hence the test for more than 0.
    const bool made = X509_set_version(x, 2) == 1
            && BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1
            && BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(x)) != nullptr
            && X509_gmtime_adj(X509_getm_notBefore(x), 0) != nullptr
            && X509_time_adj_ex(X509_getm_notAfter(x), int(ValidDays), 0, nullptr) != nullptr
            && X509_set_pubkey(x, key.get()) == 1
            && X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                          reinterpret_cast<const unsigned char *>(name.constData()),
                                          int(name.size()), -1, 0) == 1
            && X509_set_issuer_name(x, subject) == 1
            && X509_sign(x, key.get(), EVP_sha256()) > 0;
    Bio certificateBio(BIO_new(BIO_s_mem()));
    Bio keyBio(BIO_new(BIO_s_mem()));
    // The null cipher writes the key without a passphrase, the only kind decodePair accepts. The
    // output arrays are assigned only once both PEM texts are written, so a failure leaves them as
    // they were.
    if (!made || !certificateBio || !keyBio || PEM_write_bio_X509(certificateBio.get(), x) != 1
        || PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                    nullptr) != 1) {
        *problem = openSslError();
        return false;
    }
    *certificatePem = bioBytes(certificateBio.get());
    *keyPem = bioBytes(keyBio.get());
    return true;
}

// A failed read that gives no error text is reported as a missing file, so `problem` is never left
// empty on failure.
bool readFile(const QString &path, QByteArray *data, QString *problem)
{
    QString error;
    if (UserFiles::read(path, data, &error))
        return true;
    *problem = error.isEmpty() ? QStringLiteral("%1: No such file").arg(path) : error;
    return false;
}

// The pair as Qt's TLS takes it, checked with OpenSSL that the key is the certificate's.
bool decodePair(const QByteArray &certificatePem, const QString &certificatePath,
                const QByteArray &keyPem, const QString &keyPath, NetTls::Identity *identity,
                QString *problem)
{
    // The BIO reads the caller's bytes in place without copying them, so the array must outlive
    // it.
    Bio certificateBio(BIO_new_mem_buf(certificatePem.constData(), int(certificatePem.size())));
    X509Ptr certificate(PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr));
    if (!certificate) {
        ERR_clear_error();
        *problem = QStringLiteral("%1: not a PEM certificate").arg(certificatePath);
        return false;
    }
    Bio keyBio(BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())));
    // An empty passphrase: a key that asks for one is not read rather than prompted for.
    char empty[] = "";
    PKey key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, empty));
    if (!key) {
        ERR_clear_error();
        *problem = QStringLiteral("%1: not a PEM private key without a passphrase").arg(keyPath);
        return false;
    }
    // Compares the public part of the key with the one in the certificate. Without this a
    // mismatched pair would load here and show up only when handshakes fail.
    if (X509_check_private_key(certificate.get(), key.get()) != 1) {
        ERR_clear_error();
        *problem = QStringLiteral("%1 is not the key of the certificate %2")
                           .arg(keyPath, certificatePath);
        return false;
    }
    // QSslKey has to be told the algorithm. Opaque stands for a kind not handled here: an Ed25519
    // key, for example, reaches the default branch and is refused below.
    QSsl::KeyAlgorithm algorithm = QSsl::Opaque;
    switch (EVP_PKEY_get_base_id(key.get())) {
    case EVP_PKEY_RSA:
        algorithm = QSsl::Rsa;
        break;
    case EVP_PKEY_EC:
        algorithm = QSsl::Ec;
        break;
    case EVP_PKEY_DSA:
        algorithm = QSsl::Dsa;
        break;
    default:
        break;
    }
    // The key in the one PEM form Qt reads for every algorithm.
    Bio plainBio(BIO_new(BIO_s_mem()));
    if (algorithm == QSsl::Opaque || !plainBio
        || PEM_write_bio_PrivateKey(plainBio.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                    nullptr) != 1) {
        ERR_clear_error();
        *problem = QStringLiteral("%1: a key of a kind TLS here cannot use (RSA, EC or DSA)")
                           .arg(keyPath);
        return false;
    }
    // Both members are assigned before they are checked, so after a false return `identity` may
    // already be changed; callers must go by the result.
    identity->certificate = QSslCertificate(certificatePem, QSsl::Pem);
    identity->key = QSslKey(bioBytes(plainBio.get()), algorithm, QSsl::Pem);
    if (identity->certificate.isNull() || identity->key.isNull()) {
        *problem = QStringLiteral("%1 and %2: not usable for TLS").arg(certificatePath, keyPath);
        return false;
    }
    return true;
}

// A missing file, broken JSON and JSON that is not an object all give an empty object, so a lookup
// then finds no server.
QJsonObject readStore(const QString &path)
{
    QByteArray data;
    QString problem;
    if (!UserFiles::read(path, &data, &problem))
        return {};
    return QJsonDocument::fromJson(data).object();
}

} // namespace

// SHA-256 gives 32 bytes, hence 64 hex digits and 31 colons, 95 characters in all. The text is
// what the store keeps, so a change of case or separator would stop stored entries from matching.
QString NetTls::fingerprint(const QSslCertificate &certificate)
{
    if (certificate.isNull())
        return QString();
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

// The file names are part of what is kept between runs. If both names of the pair changed,
// serverIdentity would find neither file and make a new certificate with another fingerprint; if
// one changed, it would refuse the remaining half.
QString NetTls::generatedCertificatePath(const QString &folder)
{
    return folder + QStringLiteral("/instance-network-certificate.pem");
}

QString NetTls::generatedKeyPath(const QString &folder)
{
    return folder + QStringLiteral("/instance-network-key.pem");
}

QString NetTls::knownServersPath(const QString &folder)
{
    return folder + QStringLiteral("/instance-network-servers.json");
}

bool NetTls::serverIdentity(const QString &certificateFile, const QString &keyFile,
                            const QString &folder, Identity *identity, QString *problem)
{
    QByteArray certificatePem;
    QByteArray keyPem;
    // One name is enough to choose this branch, so a half-filled setting is an error and never
    // falls back to the generated pair. With only the key named, the text ends in "only the key
    // is".
    if (!certificateFile.isEmpty() || !keyFile.isEmpty()) {
        if (certificateFile.isEmpty() || keyFile.isEmpty()) {
            *problem = QStringLiteral("the TLS certificate and its key are named together; "
                                      "only the %1 is")
                               .arg(certificateFile.isEmpty() ? QStringLiteral("key")
                                                              : QStringLiteral("certificate"));
            return false;
        }
        return readFile(certificateFile, &certificatePem, problem)
                && readFile(keyFile, &keyPem, problem)
                && decodePair(certificatePem, certificateFile, keyPem, keyFile, identity, problem);
    }
    const QString certificatePath = generatedCertificatePath(folder);
    const QString keyPath = generatedKeyPath(folder);
    const bool haveCertificate = QFileInfo::exists(certificatePath);
    const bool haveKey = QFileInfo::exists(keyPath);
    // Half a pair is refused, not replaced, because a new certificate would have a new
    // fingerprint. The file that exists is named first in the text.
    if (haveCertificate != haveKey) {
        *problem = QStringLiteral("%1 is there without %2: restore it, or remove both for a new "
                                  "certificate (every station then asks to accept it again)")
                           .arg(haveCertificate ? certificatePath : keyPath,
                                haveCertificate ? keyPath : certificatePath);
        return false;
    }
    if (haveCertificate) {
        return readFile(certificatePath, &certificatePem, problem)
                && readFile(keyPath, &keyPem, problem)
                && decodePair(certificatePem, certificatePath, keyPem, keyPath, identity, problem);
    }
    if (!UserFiles::makeFolder(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner,
                               problem)) {
        return false;
    }
    QString error;
    if (!generatePair(&certificatePem, &keyPem, &error)) {
        *problem = QStringLiteral("cannot make a TLS certificate: %1").arg(error);
        return false;
    }
    // The key first: a certificate never stands there without it.
    if (!UserFiles::write(keyPath, keyPem, QFile::ReadOwner | QFile::WriteOwner, problem))
        return false;
    if (!UserFiles::write(certificatePath, certificatePem,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                  | QFile::ReadOther,
                          problem)) {
        // Without this removal the key would stand alone, and the next call would stop at the
        // half-pair check above instead of trying again.
        QFile::remove(keyPath);
        return false;
    }
    // The new pair is decoded from memory, not read back from disk, and passes the same checks as
    // a loaded one.
    return decodePair(certificatePem, certificatePath, keyPem, keyPath, identity, problem);
}

// The server name is matched exactly, so it must be spelled as it was for rememberFingerprint. A
// value that is not a string counts as none.
QString NetTls::knownFingerprint(const QString &path, const QString &server)
{
    return readStore(path).value(server).toString();
}

// Reads the whole store, replaces or adds one entry and writes everything back, so the other
// servers' entries are kept. The folder is made first because the store may be the first file in
// it.
bool NetTls::rememberFingerprint(const QString &path, const QString &server,
                                 const QString &fingerprint, QString *problem)
{
    QJsonObject store = readStore(path);
    store.insert(server, fingerprint);
    const QString folder = QFileInfo(path).path();
    return UserFiles::makeFolder(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner,
                                 problem)
            && UserFiles::write(path, QJsonDocument(store).toJson(QJsonDocument::Indented),
                                QFile::ReadOwner | QFile::WriteOwner, problem);
}

// Replaces QSslServer's own handling, which would start the handshake at once. The socket still
// gets the TLS configuration here, so that a handshake started later has the certificate and key.
void NetTlsListener::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    socket->setSslConfiguration(sslConfiguration());
    // A socket that cannot take the descriptor is dropped before it is queued, so pending
    // connections are always ones that were set up.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    addPendingConnection(socket);
}

} // namespace zel

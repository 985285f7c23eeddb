#pragma once

#include "zel_net_export.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QString>

namespace zel {

// The certificates of the instance network's TLS: the server's own pair and the fingerprints a
// client has accepted. GUI thread only (the files are read and written where the Net runs).
namespace NetTls {

// A TLS connection opens with a handshake record; no line of the protocol starts with it.
constexpr char HandshakeRecord = 0x16;

// "AB:CD:…": the SHA-256 of the certificate's DER form, as `openssl x509 -fingerprint -sha256`
// prints it.
ZEL_NET_EXPORT QString fingerprint(const QSslCertificate &certificate);

struct ZEL_NET_EXPORT Identity
{
    QSslCertificate certificate;
    QSslKey key;
};

// The server's certificate and key: from `certificateFile` and `keyFile` (PEM, the key without
// a passphrase) when the installation names them, both or neither; else the pair in `folder`,
// made there (self-signed, EC P-256, key 0600) when neither file exists yet. False with
// `problem` set, and no file touched, when a named file cannot be read, the key does not belong
// to the certificate, or only one file of the pair is there.
ZEL_NET_EXPORT bool serverIdentity(const QString &certificateFile, const QString &keyFile,
                                   const QString &folder, Identity *identity, QString *problem);

ZEL_NET_EXPORT QString generatedCertificatePath(const QString &folder);
ZEL_NET_EXPORT QString generatedKeyPath(const QString &folder);
ZEL_NET_EXPORT QString knownServersPath(const QString &folder);

// The fingerprint accepted for `server` ("host:port") in the store at `path`; empty when none.
ZEL_NET_EXPORT QString knownFingerprint(const QString &path, const QString &server);
// Keeps `fingerprint` for `server` in the store (owner-only file); false with `problem` set
// when the file cannot be written, the store on disk unchanged.
ZEL_NET_EXPORT bool rememberFingerprint(const QString &path, const QString &server,
                                        const QString &fingerprint, QString *problem);

} // namespace NetTls

// A QSslServer that hands each accepted socket over before any handshake, still unencrypted:
// the allow-list and the connection limits decide before TLS costs anything, and the NetServer
// starts the handshake on a peer's first byte, or answers a plain peer with one line.
class ZEL_NET_EXPORT NetTlsListener : public QSslServer
{
    Q_OBJECT

public:
    using QSslServer::QSslServer;

protected:
    void incomingConnection(qintptr descriptor) override;
};

} // namespace zel

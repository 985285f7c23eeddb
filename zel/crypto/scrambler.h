#pragma once

#include "zel_crypto_export.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zel {

// PBKDF2 (PKCS #5 v2) with HMAC-SHA-512; empty (with the OpenSSL error logged) on failure.
ZEL_CRYPTO_EXPORT QByteArray pbkdf2HmacSha512(const QByteArray &password, const QByteArray &salt,
                                              int iterations, int length);

// Turns a password that the system stores (system configuration, projects) into a scrambled text
// and back: AES-256-CBC under a key derived once from the installation's key-derivation secret,
// written as hex(ciphertext) "#" hex(initialisation vector). Not a hash: the plain text comes
// back whole. The secret is a setting of the installation: a built-in default, overridden by a
// 32-byte key file beside the programs or by the key file the configuration names. Static and
// safe from any thread; the QML singleton (one per engine, no parent) only offers the two
// operations.
class ZEL_CRYPTO_EXPORT Scrambler : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Scrambler(QObject *parent = nullptr);

    // Empty (with a warning) when there is no key.
    Q_INVOKABLE static QString scramble(const QString &plain);
    // Empty when `scrambled` is not a scrambled text made with this installation's secret: no
    // warning for a text without exactly one "#", a "[crypto]" warning for every other failure.
    Q_INVOKABLE static QString unscramble(const QString &scrambled);
    // The same, with `ok` telling a scrambled empty text (true) from one that could not be read.
    static QString unscramble(const QString &scrambled, bool *ok);

    // The key file the configuration names; empty means the one beside the programs
    // ("scrambler.key" in the application's folder). A missing file leaves the built-in default;
    // an unreadable one, or one that is not 32 bytes, is ignored with a warning. The key is
    // derived again, once, on the next use.
    static QString keyFile();
    static void setKeyFile(const QString &path);
};

// A secret's stored form, kept while its plain text stays the same: an unchanged project then
// writes the same bytes, and only a changed secret is scrambled again (with a fresh
// initialisation vector, as every scramble).
class ZEL_CRYPTO_EXPORT StoredSecret
{
public:
    // The stored form of `plain`: the one remembered when it is the same text, else a new
    // scramble (empty when there is no key).
    QString scrambled(const QString &plain);
    // What a read found: `scrambled` stands for `plain`.
    void remember(const QString &plain, const QString &scrambled);

private:
    QString m_plain;
    QString m_scrambled;
};

} // namespace zel

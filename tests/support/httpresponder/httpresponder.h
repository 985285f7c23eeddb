#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QUrl>

#include <memory>
#include <utility>

QT_BEGIN_NAMESPACE
class QTcpSocket;
QT_END_NAMESPACE

// A small HTTP/1.1 service on 127.0.0.1 with a free port, for tests of HTTP clients. It records
// every request (method, path, request line, headers, body) and answers from a table keyed by
// path; unknown paths get 200 with "{}". An answer can ask for Basic credentials, redirect,
// stall, reset the connection or send an arbitrary amount of bytes. It also counts the
// connections that are still open, so a test can see a client hang up. With a TLS identity it
// serves HTTPS instead (a QSslServer; `baseUrl` then begins with "https://").
class HttpResponder : public QObject
{
public:
    // A self-signed certificate for 127.0.0.1 and its key, made by the openssl command; `error`
    // says why there is none. A client trusts it once it is among the CA certificates of its
    // TLS configuration (trustInThisProcess does so for the process's default one).
    struct TlsIdentity
    {
        QSslCertificate certificate;
        QSslKey key;
        QString error;
    };
    static TlsIdentity makeTlsIdentity(const QString &folder);
    static void trustInThisProcess(const QSslCertificate &certificate);

    struct Answer
    {
        int status = 200;
        QByteArray body = "{}";
        QByteArray extraHeaders;    // whole lines, each ending in "\r\n"
        bool hold = false;          // answer only when released
        bool silent = false;        // accept and never answer
        bool reset = false;         // drop the connection instead of answering
        qint64 declaredLength = -1; // announce another length than sent, then close
        bool chunked = false;       // the body in two chunks instead of with a length
        QByteArray raw;             // sent as it is instead of an answer made from the above
        QByteArray redirect;        // answer 302 with this location
        qint64 hugeBody = -1;       // a body of this many bytes "x" instead of `body`
        // With a user set, a request without these Basic credentials gets 401 and a challenge
        // for `realm`.
        QByteArray user;
        QByteArray password;
        QByteArray realm = "zel";
    };
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QByteArray requestLine;
        QHash<QByteArray, QByteArray> headers; // lower-case names, values trimmed
        // The value of each header as sent, after the one space that follows the colon.
        QHash<QByteArray, QByteArray> rawHeaders;
        QByteArray body;
    };

    HttpResponder();
    explicit HttpResponder(const TlsIdentity &tls);

    bool listening() const { return m_server->isListening(); }
    QUrl baseUrl() const;
    quint16 port() const { return m_server->serverPort(); }
    qsizetype openConnections() const { return m_open.size(); }
    void close() { m_server->close(); }

    void answer(const QByteArray &path, const Answer &answer) { m_answers.insert(path, answer); }
    void releaseHeld();

    QList<Request> requests;

private:
    void listen();
    void read(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const Answer &answer, const Request &request);

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    QHash<QByteArray, Answer> m_answers;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QSet<QTcpSocket *> m_open;
    QList<std::pair<QTcpSocket *, std::pair<Answer, Request>>> m_held;
};

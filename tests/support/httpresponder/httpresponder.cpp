/*
 * Accepts loopback connections, plain or TLS, gathers the bytes of each until a whole HTTP request
 * is there, records it and answers from the table entry for its path. read() fills a buffer per
 * socket and then passes the request to respond(), parks it until releaseHeld(), or leaves it
 * unanswered. respond() ends the connection after its answer, so a connection carries one answer
 * at most. Everything is driven by signals, so the responder's thread must process events.
 */
#include "httpresponder/httpresponder.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpSocket>

// Failure is reported through `error` alone, so check it before using the key. The openssl command
// must be found and `folder` must be writable.
HttpResponder::TlsIdentity HttpResponder::makeTlsIdentity(const QString &folder)
{
    TlsIdentity identity;
    const QString keyPath = QDir(folder).filePath(QStringLiteral("responder-key.pem"));
    const QString certificatePath = QDir(folder).filePath(QStringLiteral("responder-cert.pem"));
    QProcess openssl;
    // -nodes leaves the key without a passphrase, so QSslKey can read it below. Clients compare
    // the URL's host with subjectAltName, and CA:TRUE lets the same certificate act as the CA that
    // trustInThisProcess() adds.
    openssl.start(QStringLiteral("openssl"),
                  { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                    QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                    keyPath, QStringLiteral("-out"), certificatePath, QStringLiteral("-days"),
                    QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                    QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                    QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE") });
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit
        || openssl.exitCode() != 0) {
        identity.error = QStringLiteral("openssl failed: ") + openssl.errorString()
                       + QString::fromLocal8Bit(openssl.readAllStandardError());
        return identity;
    }
    QFile keyFile(keyPath);
    QFile certificateFile(certificatePath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly)) {
        identity.error = QStringLiteral("openssl wrote no certificate");
        return identity;
    }
    identity.key = QSslKey(keyFile.readAll(), QSsl::Rsa);
    identity.certificate = QSslCertificate(certificateFile.readAll());
    if (identity.key.isNull() || identity.certificate.isNull())
        identity.error = QStringLiteral("the certificate or key of openssl cannot be read");
    return identity;
}

void HttpResponder::trustInThisProcess(const QSslCertificate &certificate)
{
    // A TLS configuration starts as a copy of the default, so this has to run before the client
    // under test makes its own. The CA certificates already in the default stay.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

HttpResponder::HttpResponder() : m_server(std::make_unique<QTcpServer>())
{
    listen();
}

HttpResponder::HttpResponder(const TlsIdentity &tls) : m_tls(true)
{
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(tls.certificate);
    configuration.setPrivateKey(tls.key);
    // Clients are not asked for a certificate of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(configuration);
    m_server = std::move(server);
    listen();
}

void HttpResponder::listen()
{
    // QSslServer emits this signal once the handshake is done, whereas newConnection can come
    // before it.
    QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            // The socket would otherwise belong to the server object. It is not deleted on
            // disconnect, so a pointer kept in m_held stays valid until the responder goes.
            socket->setParent(this);
            m_open.insert(socket);
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_open.remove(socket);
                m_buffers.remove(socket);
            });
        }
    });
    // Port 0 makes the system pick a free port, which baseUrl() and port() then report.
    m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl HttpResponder::baseUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2")
                        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                        .arg(m_server->serverPort()));
}

void HttpResponder::releaseHeld()
{
    // The list is emptied before the first answer goes out, so a request held meanwhile joins a
    // fresh list and waits for the next release.
    const auto held = std::exchange(m_held, {});
    for (const auto &[socket, pending] : held)
        respond(socket, pending.first, pending.second);
}

void HttpResponder::read(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // A request may arrive in several pieces; until the blank line is there the bytes just stay in
    // the buffer.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    request.requestLine = lines.first().trimmed();
    const QList<QByteArray> parts = request.requestLine.split(' ');
    request.method = parts.value(0);
    request.path = parts.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        QByteArray value = line.mid(colon + 1);
        if (value.startsWith(' '))
            value.remove(0, 1);
        request.rawHeaders.insert(name, value);
        request.headers.insert(name, value.trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // With headerEnd at 60 and a content-length of 5, the request is complete at 60 + 4 + 5 = 69
    // bytes. Without that header the length is 0.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    // Cleared before the answer: respond() can end the connection at once, which removes this
    // entry from m_buffers and leaves `buffer` dangling.
    buffer.clear();
    requests.append(request);
    // The key is the request target as sent, query included. The answer is a copy, so a later
    // change to the table does not alter a held one.
    const Answer answer = m_answers.value(request.path, Answer());
    if (answer.silent)
        return;
    if (answer.hold)
        m_held.append({ socket, { answer, request } });
    else
        respond(socket, answer, request);
}

// The first case that applies wins: reset, raw, redirect, then the credentials check. A redirect
// is therefore sent without asking for credentials.
void HttpResponder::respond(QTcpSocket *socket, const Answer &answer, const Request &request)
{
    if (answer.reset) {
        socket->abort();
        return;
    }
    if (!answer.raw.isEmpty()) {
        socket->write(answer.raw);
        socket->disconnectFromHost();
        return;
    }
    int status = answer.status;
    QByteArray body = answer.hugeBody >= 0 ? QByteArray(answer.hugeBody, 'x') : answer.body;
    QByteArray headers = answer.extraHeaders;
    if (!answer.redirect.isEmpty()) {
        status = 302;
        headers += "Location: " + answer.redirect + "\r\n";
        body.clear();
    } else if (!answer.user.isEmpty()) {
        // User "a" with password "b" must send "Basic YTpi", the base64 form of "a:b".
        const QByteArray expected =
                "Basic " + (answer.user + ':' + answer.password).toBase64();
        if (request.headers.value("authorization") != expected) {
            status = 401;
            headers += "WWW-Authenticate: Basic realm=\"" + answer.realm + "\"\r\n";
            body = "denied";
        }
    }
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    // A declared length above the body's size makes the client see the connection close too early.
    // It has no effect on a chunked answer.
    const qint64 length = answer.declaredLength >= 0 ? answer.declaredLength : body.size();
    if (answer.chunked)
        response += "Transfer-Encoding: chunked\r\n";
    else
        response += "Content-Length: " + QByteArray::number(length) + "\r\n";
    response += headers;
    response += "Connection: close\r\n\r\n";
    if (answer.chunked) {
        const QByteArray first = body.left(body.size() / 2);
        const QByteArray second = body.mid(first.size());
        // A chunk of size 0 would end the body, so an empty half is left out. The body "{}" goes
        // as two chunks of size 1, each with an extension that the client has to skip.
        for (const QByteArray &chunk : { first, second }) {
            if (!chunk.isEmpty())
                response += QByteArray::number(chunk.size(), 16) + ";x=1\r\n" + chunk + "\r\n";
        }
        response += "0\r\nTrailer: 1\r\n\r\n";
    } else {
        response += body;
    }
    socket->write(response);
    // Closes only after the pending bytes are written, unlike abort() above.
    socket->disconnectFromHost();
}

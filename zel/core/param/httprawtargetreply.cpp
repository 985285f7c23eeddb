/*
 * Performs one HTTP/1.1 exchange over a socket of its own, writing the request target byte for
 * byte, and presents it as an ordinary QNetworkReply. The constructor prepares the whole request
 * and queues the connecting; sendRequest() writes it once the connection is ready. From then on
 * readAnswer() drives a state machine kept in m_stage: status line, headers, then a plain or
 * chunked body. Body bytes collect in m_body until the reader fetches them. Each exchange ends
 * once, through fail() or finishAnswer(), and everything that runs after a signal asks
 * isFinished() again, since a slot may have aborted the reply.
 */
#include "zel/core/param/httprawtargetreply.h"

#include <QNetworkAccessManager>
#include <QTcpSocket>
#include <QUrl>
#if QT_CONFIG(ssl)
#include <QSslSocket>
#endif

#include <cstring>

namespace zel {

namespace {

// An answer's status lines, headers and trailers together; a longer head is refused.
constexpr qsizetype MaxHeadSize = 64 * 1024;

// The error Qt's HTTP replies give an error status.
QNetworkReply::NetworkError statusError(int status)
{
    // Called for statuses from 400 up. Those without a case are split by range: 502 becomes
    // UnknownServerError, 422 UnknownContentError.
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        return status > 500 ? QNetworkReply::UnknownServerError
                            : QNetworkReply::UnknownContentError;
    }
}

// The results all lie below ContentAccessDenied, the range in which
// HttpPersistenceProvider::loadFinished() discards an answer.
QNetworkReply::NetworkError socketError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError:
        return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

// Takes one line (without its line end) from `input` at `pos`; false when none is complete.
bool takeLine(const QByteArray &input, qsizetype &pos, QByteArray *line)
{
    // An incomplete line leaves `pos` alone, so the next read tries again from its start. A bare
    // "\n" ends a line as well: "ab\r\ncd" from 0 gives "ab" and moves `pos` to 4.
    const qsizetype end = input.indexOf('\n', pos);
    if (end < 0)
        return false;
    *line = input.mid(pos, end - pos);
    if (line->endsWith('\r'))
        line->chop(1);
    pos = end + 1;
    return true;
}

} // namespace

HttpRawTargetReply::HttpRawTargetReply(const QByteArray &verb, const QNetworkRequest &request,
                                       const QByteArray &target, const QByteArray &body,
                                       QObject *parent)
    : QNetworkReply(parent)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(verb == "PUT" ? QNetworkAccessManager::PutOperation
                               : QNetworkAccessManager::GetOperation);
    // Unbuffered, because m_body already is the read buffer and QIODevice would otherwise keep a
    // second one.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);

    const QUrl url = request.url();
    const bool secure = url.scheme() == QLatin1String("https");
    const int defaultPort = secure ? 443 : 80;
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without brackets; the header needs them to tell the address from the
    // port: "::1" on port 8080 becomes "[::1]:8080".
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1 && url.port() != defaultPort)
        host += ':' + QByteArray::number(url.port());

    m_request = verb + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    const QList<QByteArray> names = request.rawHeaderList();
    for (const QByteArray &name : names) {
        // These three are written here to fit the actual socket and body, so copies from the
        // request would contradict or repeat them.
        if (qstricmp(name, "host") != 0 && qstricmp(name, "content-length") != 0
            && qstricmp(name, "connection") != 0)
            m_request += name + ": " + request.rawHeader(name) + "\r\n";
    }
    // A PUT states its length even when it is 0, so the server does not wait for a body.
    if (!body.isEmpty() || verb == "PUT")
        m_request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // Asking the server to close spares any reuse of the connection and lets an answer without a
    // length end with it.
    m_request += "Connection: close\r\n\r\n" + body;

    // Like Qt's replies: the timeout counts from the last transfer, and ends as an abort.
    m_transferTimer.setSingleShot(true);
    m_transferTimer.setInterval(request.transferTimeout());
    connect(&m_transferTimer, &QTimer::timeout, this, [this] { abort(); });

#if QT_CONFIG(ssl)
    if (secure) {
        auto *socket = new QSslSocket(this);
        // Waits for encrypted(), not connected(), which comes before the TLS handshake: the
        // request must not leave in clear text.
        connect(socket, &QSslSocket::encrypted, this, &HttpRawTargetReply::sendRequest);
        m_socket = socket;
    }
#endif
    // Also reached for https when Qt has no SSL; the queued step below then fails the reply
    // instead of connecting.
    if (!m_socket) {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this, &HttpRawTargetReply::sendRequest);
    }
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpRawTargetReply::readAnswer);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_transferTimer.interval() > 0)
            m_transferTimer.start();
    });
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpRawTargetReply::connectionClosed);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &HttpRawTargetReply::socketFailed);

    // The caller connects to the reply after it is made: nothing may end before the event loop.
    QMetaObject::invokeMethod(
        this,
        [this, url, secure] {
            // The caller may have called abort() before the event loop came round to this.
            if (isFinished())
                return;
            if (m_transferTimer.interval() > 0)
                m_transferTimer.start();
#if QT_CONFIG(ssl)
            if (secure) {
                static_cast<QSslSocket *>(m_socket)->connectToHostEncrypted(url.host(),
                                                                            url.port(443));
                return;
            }
#else
            if (secure) {
                fail(ProtocolUnknownError, QStringLiteral("Protocol \"https\" is unknown"));
                return;
            }
#endif
            m_socket->connectToHost(url.host(), url.port(80));
        },
        Qt::QueuedConnection);
}

HttpRawTargetReply::~HttpRawTargetReply()
{
    // The socket is a child and dies in the base destructor, when this class's members are gone;
    // its last signals must not arrive here.
    disconnect(m_socket, nullptr, this, nullptr);
}

void HttpRawTargetReply::abort()
{
    if (isFinished())
        return;
    // Closed first, so that listeners to finished() find a device that can no longer be read.
    close();
    fail(OperationCanceledError, QStringLiteral("Operation canceled"));
}

qint64 HttpRawTargetReply::bytesAvailable() const
{
    return m_body.size() - m_bodyRead + QNetworkReply::bytesAvailable();
}

qint64 HttpRawTargetReply::readData(char *data, qint64 maxSize)
{
    const qint64 count = qMin<qint64>(maxSize, m_body.size() - m_bodyRead);
    // 0 means nothing yet, -1 the end; the two are told apart by whether the reply has finished.
    if (count <= 0)
        return isFinished() ? -1 : 0;
    std::memcpy(data, m_body.constData() + m_bodyRead, size_t(count));
    m_bodyRead += count;
    // The buffer is released only when read to its end. With 10 bytes held and 6 already read, a
    // request for 8 copies 4 and empties it.
    if (m_bodyRead == m_body.size()) {
        m_body.clear();
        m_bodyRead = 0;
    }
    return count;
}

void HttpRawTargetReply::sendRequest()
{
    // Until this point readAnswer() ignores input, as the stage is still Connecting.
    m_stage = Stage::StatusLine;
    m_socket->write(m_request);
    m_request.clear();
}

void HttpRawTargetReply::readAnswer()
{
    // The input is consumed by position and shortened once per read: many small chunks in one
    // read must not each copy the rest of it.
    m_input += m_socket->readAll();
    if (m_transferTimer.interval() > 0)
        m_transferTimer.start();
    bool more = true;
    // A parse step returns true when it moved on and may have more to do, false when it needs more
    // input or the reply is over.
    while (more && !isFinished()) {
        switch (m_stage) {
        case Stage::StatusLine:
            more = parseStatusLine();
            break;
        case Stage::Headers:
            more = parseHeaders();
            break;
        case Stage::Body:
        case Stage::ChunkSize:
        case Stage::ChunkData:
        case Stage::ChunkEnd:
        case Stage::Trailer:
            more = parseBody();
            break;
        case Stage::Connecting:
        case Stage::Done:
            more = false;
            break;
        }
    }
    m_input.remove(0, m_inputPos);
    m_inputPos = 0;
    // takeHeadLine() counts only complete lines; this bounds one that never ends. The two data
    // stages are left out because they use up whatever has arrived.
    if (!isFinished() && m_stage != Stage::Body && m_stage != Stage::ChunkData
        && m_input.size() > MaxHeadSize)
        fail(ProtocolFailure, QStringLiteral("Answer header too long"));
}

bool HttpRawTargetReply::takeHeadLine(QByteArray *line)
{
    if (isFinished() || !takeLine(m_input, m_inputPos, line))
        return false;
    // The sum runs on through interim answers and trailers, so many short lines are bounded as
    // well; the 2 stands for the line end.
    m_headSize += line->size() + 2;
    if (m_headSize > MaxHeadSize) {
        fail(ProtocolFailure, QStringLiteral("Answer header too long"));
        return false;
    }
    return true;
}

bool HttpRawTargetReply::parseStatusLine()
{
    QByteArray line;
    if (!takeHeadLine(&line))
        return false;
    // "HTTP/1.1 200 Reason"
    const qsizetype first = line.indexOf(' ');
    // For "HTTP/1.1 404 Not Found" the spaces are at 8 and 12: the code is the 3 bytes from 9, the
    // reason starts at 13. Without a second space the rest of the line is the code and the reason
    // stays empty.
    const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
    const QByteArray code
        = first < 0 ? QByteArray() : line.mid(first + 1, second < 0 ? -1 : second - first - 1);
    bool ok = false;
    const int status = code.size() == 3 ? code.toInt(&ok) : 0;
    if (!line.startsWith("HTTP/1.") || !ok || status < 100) {
        fail(ProtocolFailure, QStringLiteral("Invalid answer from the server"));
        return false;
    }
    m_status = status;
    m_reason = second < 0 ? QByteArray() : line.mid(second + 1);
    // Reset with each status line, so that headers of an interim answer do not shape the body of
    // the real one.
    m_contentLength = -1;
    m_chunked = false;
    m_stage = Stage::Headers;
    return true;
}

bool HttpRawTargetReply::parseHeaders()
{
    QByteArray line;
    while (takeHeadLine(&line)) {
        if (line.isEmpty()) {
            if (m_status < 200) { // an interim answer: the real one follows
                m_stage = Stage::StatusLine;
                return true;
            }
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_status);
            setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, m_reason);
            emit metaDataChanged();
            if (isFinished())
                return false;
            // These answers have no body to wait for; going to the Body stage would leave the
            // reply open until the connection closes.
            if (m_status == 204 || m_status == 304 || (!m_chunked && m_contentLength == 0)) {
                finishAnswer();
                return false;
            }
            // Chunked coding wins over a Content-Length given with it.
            m_stage = m_chunked ? Stage::ChunkSize : Stage::Body;
            return true;
        }
        // Lenient where Qt's replies are: a line without a name is skipped, and a length that
        // is no number leaves the answer to end with the connection.
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (m_status >= 200)
            setRawHeader(name, value);
        if (qstricmp(name, "content-length") == 0) {
            bool ok = false;
            m_contentLength = value.toLongLong(&ok);
            if (!ok || m_contentLength < 0)
                m_contentLength = -1;
        } else if (qstricmp(name, "transfer-encoding") == 0) {
            // Only the last coding frames the body, hence the test of the end: "gzip, chunked"
            // counts.
            m_chunked = value.toLower().endsWith("chunked");
        }
    }
    return false;
}

bool HttpRawTargetReply::parseBody()
{
    QByteArray line;
    switch (m_stage) {
    case Stage::Body: {
        const qsizetype available = m_input.size() - m_inputPos;
        if (available == 0)
            return false;
        // With a length of 10, 6 bytes received and 7 at hand, 4 are taken; whatever follows the
        // answer is ignored.
        const qsizetype take = m_contentLength < 0
            ? available
            : qsizetype(qMin<qint64>(available, m_contentLength - m_received));
        const QByteArray data = m_input.mid(m_inputPos, take);
        m_inputPos += take;
        appendBody(data);
        if (!isFinished() && m_contentLength >= 0 && m_received == m_contentLength)
            finishAnswer();
        return !isFinished();
    }
    case Stage::ChunkSize: {
        if (!takeLine(m_input, m_inputPos, &line))
            return false;
        const qsizetype extension = line.indexOf(';');
        const QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
        bool ok = false;
        // At most 15 hex digits keep the value below 2^60, so it cannot overflow; a longer number
        // leaves `ok` false and is refused. "1A;x=y" gives 26, and 0 marks the last chunk.
        m_chunkLeft = digits.size() <= 15 ? digits.toLongLong(&ok, 16) : 0;
        if (!ok || m_chunkLeft < 0) {
            fail(ProtocolFailure, QStringLiteral("Invalid chunk size"));
            return false;
        }
        m_stage = m_chunkLeft == 0 ? Stage::Trailer : Stage::ChunkData;
        return true;
    }
    case Stage::ChunkData: {
        const qsizetype available = m_input.size() - m_inputPos;
        if (available == 0)
            return false;
        const qsizetype take = qsizetype(qMin<qint64>(available, m_chunkLeft));
        const QByteArray data = m_input.mid(m_inputPos, take);
        m_inputPos += take;
        m_chunkLeft -= take;
        // The stage must change before appendBody() emits: a slot may abort there, and a later
        // assignment would overwrite Done.
        if (m_chunkLeft == 0)
            m_stage = Stage::ChunkEnd;
        appendBody(data);
        return !isFinished();
    }
    case Stage::ChunkEnd:
        if (!takeLine(m_input, m_inputPos, &line))
            return false;
        if (!line.isEmpty()) {
            fail(ProtocolFailure, QStringLiteral("Invalid chunk end"));
            return false;
        }
        m_stage = Stage::ChunkSize;
        return true;
    case Stage::Trailer:
        // Trailer fields are read and dropped; the empty line after them ends the answer.
        if (!takeHeadLine(&line))
            return false;
        if (line.isEmpty()) {
            finishAnswer();
            return false;
        }
        return true;
    default:
        return false;
    }
}

void HttpRawTargetReply::appendBody(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    m_body += data;
    // m_received counts the whole answer and never shrinks, while m_body loses what has been read.
    // Length checks and progress, and so the provider's size limit, rest on the former.
    m_received += data.size();
    emit readyRead();
    if (isFinished())
        return;
    emit downloadProgress(m_received, m_chunked ? -1 : m_contentLength);
}

void HttpRawTargetReply::connectionClosed()
{
    if (isFinished())
        return;
    // The socket may still hold bytes that came just before the close; they can complete the
    // answer.
    readAnswer();
    if (isFinished())
        return;
    // Without a length the answer ends with the connection.
    if (m_stage == Stage::Body && m_contentLength < 0)
        finishAnswer();
    else
        fail(RemoteHostClosedError, QStringLiteral("Connection closed"));
}

void HttpRawTargetReply::socketFailed()
{
    if (isFinished())
        return;
    // A close by the peer is reported as an error too, though it may be the regular end of an
    // answer. The disconnected() that follows has no further effect.
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        connectionClosed();
        return;
    }
    fail(socketError(m_socket->error()), m_socket->errorString());
}

void HttpRawTargetReply::fail(NetworkError code, const QString &text)
{
    if (isFinished())
        return;
    // Error and finished state are set before the signals, so slots see the final state; the first
    // outcome stands and later calls return early.
    setError(code, text);
    finish(false);
    emit errorOccurred(code);
    emit finished();
}

void HttpRawTargetReply::finishAnswer()
{
    if (isFinished())
        return;
    // An error status still counts as a complete answer: its body stays readable, and
    // errorOccurred() comes before finished() as in fail().
    if (m_status >= 400) {
        const NetworkError code = statusError(m_status);
        setError(code,
                 QStringLiteral("Error transferring %1 - server replied: %2")
                     .arg(url().toString(), QString::fromLatin1(m_reason)));
        finish(true);
        emit errorOccurred(code);
    } else {
        finish(true);
    }
    emit finished();
}

void HttpRawTargetReply::finish(bool complete)
{
    m_stage = Stage::Done;
    m_transferTimer.stop();
    setFinished(true);
    // Closing the socket emits signals of its own, which must not lead back into
    // connectionClosed(). A complete exchange closes in good order; a failed one drops the
    // connection along with unsent data.
    disconnect(m_socket, nullptr, this, nullptr);
    if (complete)
        m_socket->disconnectFromHost();
    else
        m_socket->abort();
}

} // namespace zel

#pragma once

#include "zel_core_export.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QTimer>

QT_BEGIN_NAMESPACE
class QTcpSocket;
QT_END_NAMESPACE

namespace zel {

// A network reply that makes one HTTP/1.1 exchange on a connection of its own and sends the
// request target exactly as given. Qt's network access removes the path segments "." and "..",
// however they are percent-encoded; the HTTP persistence provider sends those names through this
// reply instead. It reports like Qt's HTTP replies in everything the provider reads: finished
// once and never before the event loop runs, the same error codes for transport failures, the
// status code and the error of an HTTP error status, the answer body, download progress, abort,
// and the request's transfer timeout. It follows no redirects and closes the connection after
// the answer. Parented to the caller's network access manager; GUI thread only.
class ZEL_CORE_EXPORT HttpRawTargetReply : public QNetworkReply
{
    Q_OBJECT

public:
    HttpRawTargetReply(const QByteArray &verb, const QNetworkRequest &request,
                       const QByteArray &target, const QByteArray &body, QObject *parent);
    ~HttpRawTargetReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    enum class Stage {
        Connecting,
        StatusLine,
        Headers,
        Body,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailer,
        Done
    };

    void sendRequest();
    void readAnswer();
    // Each returns false when it needs more input or the reply has ended.
    bool takeHeadLine(QByteArray *line);
    bool parseStatusLine();
    bool parseHeaders();
    bool parseBody();
    void appendBody(const QByteArray &data);
    void connectionClosed();
    void socketFailed();
    void fail(NetworkError code, const QString &text);
    void finishAnswer();
    // Ends the exchange: a complete answer closes the connection in order, anything else drops it.
    void finish(bool complete);

    QTcpSocket *m_socket = nullptr;
    QTimer m_transferTimer;
    QByteArray m_request;
    QByteArray m_input;
    qsizetype m_inputPos = 0;
    QByteArray m_body;
    qsizetype m_bodyRead = 0;
    qsizetype m_headSize = 0;
    Stage m_stage = Stage::Connecting;
    int m_status = 0;
    QByteArray m_reason;
    qint64 m_contentLength = -1;
    qint64 m_chunkLeft = 0;
    qint64 m_received = 0;
    bool m_chunked = false;
};

} // namespace zel

#include "zel/drivers/net/tcpconnection.h"

#include "zel/drivers/net/logging.h"
#include "zel/net/directsend.h"
#include "zel/net/plantaccess.h"
#include "zel/platform/descriptors.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonObject>
#include <QPointer>

#include <cerrno>

#include <sys/socket.h>

namespace zel {

namespace {
const JsonTypeRegistration<TcpConnection> s_type(QStringLiteral("zel::TcpConnection"));

constexpr int RetryDelay = 1000;
constexpr qsizetype ChunkSize = 64 * 1024;
} // namespace

TcpConnection::TcpConnection(QObject *parent)
    : Connection(parent)
    , m_socket(new QTcpSocket(this))
    , m_connectTimer(this)
{
    m_connectTimer.setSingleShot(true);
    m_connectTimer.setTimerType(Qt::CoarseTimer);
    connect(m_socket, &QTcpSocket::readyRead, this, &TcpConnection::readyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TcpConnection::errorOccurred);
    connect(m_socket, &QTcpSocket::stateChanged, this, &TcpConnection::stateChanged);
    connect(&m_connectTimer, &QTimer::timeout, this, &TcpConnection::connectNow);
    allowDirectDelivery();
    armConnectTimer(0);
}

TcpConnection::~TcpConnection()
{
    // Closing reports the unconnected state (so a user sees the link go down), but no new
    // attempt may be scheduled any more.
    m_destroying = true;
    m_connectTimer.stop();
    m_socket->setParent(nullptr);
    m_socket->abort();
    disconnect(m_socket, nullptr, this, nullptr);
    m_socket->deleteLater();
}

void TcpConnection::setHost(const QString &host)
{
    if (m_host == host)
        return;
    m_host = host;
    emit hostChanged();
    armConnectTimer(0);
    m_socket->abort();
}

void TcpConnection::setPort(int port)
{
    if (m_port == port)
        return;
    m_port = port;
    emit portChanged();
    armConnectTimer(0);
    m_socket->abort();
}

void TcpConnection::open()
{
    // A link that was up or on its way reports the unconnected state, which schedules the
    // next attempt a second later.
    m_socket->abort();
}

QString TcpConnection::description() const
{
    return QStringLiteral("%1:%2")
        .arg(m_socket->peerAddress().toString())
        .arg(m_socket->peerPort());
}

qint64 TcpConnection::write(const QByteArray &data)
{
    // Straight to the kernel while Qt's buffer is empty (two event-loop wake-ups fewer per
    // request); the rest, or a refusal, goes through the buffered write, which reports failures
    // the one way users know.
    const qsizetype sent = sendWhileUnbuffered(m_socket, data.constData(), data.size());
    if (sent > 0 && sent == data.size())
        return sent;
    const qint64 written = m_socket->write(data.constData() + sent, data.size() - sent);
    m_socket->flush();
    if (written < 0)
        return sent > 0 ? sent : -1;
    return sent + written;
}

void TcpConnection::classBegin() { }

void TcpConnection::componentComplete()
{
    connectNow();
}

QJsonValue TcpConnection::toJson(JsonContext *)
{
    return QJsonObject { { QStringLiteral("host"), m_host }, { QStringLiteral("port"), m_port } };
}

void TcpConnection::fromJson(const QJsonValue &json, JsonContext *)
{
    // Assigned quietly and without dropping a live link: the new peer is used from the next
    // reconnection on.
    const QJsonObject object = json.toObject();
    m_host = object.value(QLatin1String("host")).toString();
    m_port = object.value(QLatin1String("port")).toInt(0);
    armConnectTimer(0);
}

void TcpConnection::connectNow()
{
    if (m_host.isEmpty() || m_port == 0 || !PlantAccess::allowed())
        return;
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        return;
    // Out of descriptors the event loop itself cannot go on: the link waits for the next
    // attempt instead, with one warning until it opens.
    QString why;
    if (!Descriptors::available(1, &why)) {
        if (!m_descriptorsShort) {
            m_descriptorsShort = true;
            qCWarning(lcZel, "[%s:%d] Not connecting: %s", m_host.toLocal8Bit().constData(),
                      m_port, why.toLocal8Bit().constData());
        }
        setLastError(QStringLiteral("Not connecting: ") + why);
        armConnectTimer(RetryDelay);
        return;
    }
    m_descriptorsShort = false;
    const QPointer<TcpConnection> self = this;
    m_socket->abort();
    if (!self)
        return;
    m_socket->connectToHost(m_host, quint16(m_port), QIODevice::ReadWrite,
                            QAbstractSocket::IPv4Protocol);
}

void TcpConnection::stateChanged(QAbstractSocket::SocketState state)
{
    switch (state) {
    case QAbstractSocket::UnconnectedState:
    case QAbstractSocket::ConnectingState:
        // Also the watchdog of an attempt that hangs while connecting.
        armConnectTimer(RetryDelay);
        break;
    case QAbstractSocket::ConnectedState:
        qCInfo(lcZel, "[%s:%d] Connected", m_host.toLocal8Bit().constData(), m_port);
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_lossLogged = false;
        setLastError(QString());
        takeOverReads();
        break;
    default:
        break;
    }
    if (state != QAbstractSocket::ConnectedState)
        dropReadNotifier();
    setConnected(state == QAbstractSocket::ConnectedState);
}

void TcpConnection::readyRead()
{
    // Into a buffer kept from read to read: readAll would take a heap block for each reply. A
    // receiver that keeps the bytes shares them, and the next read then gets a buffer of its
    // own; so does a read while the bytes are being delivered.
    const qint64 available = m_socket->bytesAvailable();
    if (available <= 0)
        return;
    m_received.resize(available);
    const qint64 n = m_socket->read(m_received.data(), available);
    if (n <= 0)
        return;
    m_received.truncate(n);
    deliver(m_received, &m_received);
}

void TcpConnection::takeOverReads()
{
    // QTcpSocket reads each reply into its own buffer after asking the kernel how much there is,
    // and announces it with a signal before anyone can copy it out: a system call, a copy and a
    // signal hop per reply on the request's critical path. Found among the socket's own objects
    // (there is no public way to pause its reads); a socket built differently keeps today's path.
    const qintptr fd = m_socket->socketDescriptor();
    if (fd < 0 || m_readNotifier)
        return;
    QSocketNotifier *own = nullptr;
    const auto notifiers = m_socket->findChildren<QSocketNotifier *>();
    for (QSocketNotifier *n : notifiers) {
        if (n->type() == QSocketNotifier::Read && n->socket() == fd && n->isEnabled()) {
            if (own)
                return; // not the socket we know
            own = n;
        }
    }
    if (!own || m_socket->bytesAvailable() > 0)
        return;
    if (!m_chunk)
        m_chunk = std::make_unique<char[]>(size_t(ChunkSize));
    own->setEnabled(false);
    m_socketReadNotifier = own;
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &TcpConnection::readSocket);
}

void TcpConnection::dropReadNotifier()
{
    // Before the descriptor goes: a notifier left on a closed descriptor would fire for ever.
    if (!m_readNotifier)
        return;
    m_readNotifier->setEnabled(false);
    m_readNotifier->deleteLater();
    m_readNotifier = nullptr;
    m_socketReadNotifier = nullptr;
}

void TcpConnection::handBackReads()
{
    QPointer<QSocketNotifier> socketNotifier = m_socketReadNotifier;
    dropReadNotifier();
    if (socketNotifier)
        socketNotifier->setEnabled(true);
}

void TcpConnection::readSocket()
{
    const int fd = int(m_socket->socketDescriptor());
    if (fd < 0 || !m_readNotifier)
        return;
    // Left empty by a batch that went to the receiver alone; an append to a buffer that a
    // receiver kept makes a buffer of its own in any case.
    if (!m_received.isEmpty())
        m_received.resize(0);
    // A batch that fits in one chunk goes to a receiver that takes it alone straight from the
    // chunk; it copies the bytes into its own buffer at once, so nothing is kept here.
    const bool viewOnly = !batchNeedsBytes();
    QByteArrayView batch;
    bool ended = false;
    for (;;) {
        const ssize_t n = ::recv(fd, m_chunk.get(), size_t(ChunkSize), MSG_DONTWAIT);
        if (n > 0) {
            if (viewOnly && m_received.isEmpty() && n < ChunkSize) {
                batch = QByteArrayView(m_chunk.get(), qsizetype(n));
                break;
            }
            // A receiver that kept the previous batch shares it: the append then makes a
            // buffer of its own instead of writing into the kept bytes.
            m_received.append(m_chunk.get(), qsizetype(n));
            batch = m_received;
            if (n < ChunkSize)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n < 0 && errno != ECONNRESET) {
            // Read here, the error is gone from the socket, which will then see only the end of
            // the stream: the line names the error itself, as the socket would have.
            qCInfo(lcZel, "[%s:%d] Error: %s", m_host.toLocal8Bit().constData(), m_port,
                   qt_error_string(errno).toLocal8Bit().constData());
            setLastError(qt_error_string(errno));
            m_lossLogged = true;
        }
        ended = true;
        break;
    }
    if (!batch.isEmpty()) {
        const QByteArray *bytes = viewOnly ? nullptr : &m_received;
        if (!ended) {
            deliver(batch, bytes);
            return;
        }
        const QPointer<TcpConnection> self = this;
        deliver(batch, bytes);
        if (!self)
            return;
    }
    // The socket reads the end (or the reset) itself and goes down the way it always has.
    if (ended && m_readNotifier)
        handBackReads();
}

void TcpConnection::errorOccurred(QAbstractSocket::SocketError error)
{
    setLastError(m_socket->errorString());
    if (m_lossLogged) {
        m_lossLogged = false;
        return;
    }
    // Refused by this machine (no descriptor, no memory), not by the peer.
    if (error == QAbstractSocket::SocketResourceError) {
        qCWarning(lcZel, "[%s:%d] Error: %s", m_host.toLocal8Bit().constData(), m_port,
                  m_socket->errorString().toLocal8Bit().constData());
        return;
    }
    qCInfo(lcZel, "[%s:%d] Error: %s", m_host.toLocal8Bit().constData(), m_port,
           m_socket->errorString().toLocal8Bit().constData());
}

void TcpConnection::setLastError(const QString &error)
{
    if (error == m_lastError)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

void TcpConnection::armConnectTimer(int msec)
{
    if (!m_destroying)
        armTimer(m_connectTimer, msec);
}

} // namespace zel

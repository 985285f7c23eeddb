#pragma once

#include "zel_drivers_export.h"

#include "zel/drivers/net/connection.h"

#include <QPointer>
#include <QQmlParserStatus>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace zel {

// A TCP client link to `host`:`port` (IPv4). It tries on the first pass of the event loop and
// then once a second for as long as it is not connected: a refused or lost link is retried a
// second later, and an attempt still connecting after a second is aborted and started again.
// Changing host or port drops the link and connects to the new peer on the next pass. Each
// attempt's outcome is logged (category "zel"). Once connected, the socket sends without
// delay (TCP no-delay). GUI thread only.
class ZEL_DRIVERS_EXPORT TcpConnection : public Connection, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(int port READ port WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)

public:
    // Modbus TCP's port, which most instruments on a TCP link answer on.
    static constexpr int DefaultPort = 502;

    Q_INVOKABLE explicit TcpConnection(QObject *parent = nullptr);
    ~TcpConnection() override;

    QString host() const { return m_host; }
    void setHost(const QString &host);
    int port() const { return m_port; }
    void setPort(int port);
    // Why the link is down: the socket's last error, or why no attempt is made; empty once
    // the link is up.
    QString lastError() const { return m_lastError; }

    void open() override;
    QString description() const override;
    qint64 write(const QByteArray &data) override;

    void classBegin() override;
    void componentComplete() override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

public slots:
    void connectNow();
    void stateChanged(QAbstractSocket::SocketState state);

signals:
    void hostChanged();
    void portChanged();
    void lastErrorChanged();

private slots:
    void readyRead();
    void errorOccurred(QAbstractSocket::SocketError socketError);

private:
    void armConnectTimer(int msec);
    void setLastError(const QString &error);
    void takeOverReads();
    void dropReadNotifier();
    void readSocket();
    void handBackReads();

    // Held by pointer, not by value: a user told that the link went down may delete the
    // connection while the socket is still inside its own signal; the socket then goes later.
    QTcpSocket *m_socket;
    QTimer m_connectTimer;
    QByteArray m_received;
    // While connected, replies are read straight from the descriptor through a notifier of our
    // own; the socket's own read notifier is switched off meanwhile, and switched on again when
    // the stream ends or fails, so that the socket reports the loss the way it always does.
    QSocketNotifier *m_readNotifier = nullptr;
    QPointer<QSocketNotifier> m_socketReadNotifier;
    std::unique_ptr<char[]> m_chunk;
    // The loss was already logged with the error that ended the stream, so the socket's own
    // report of the same loss is not logged again.
    bool m_lossLogged = false;
    // The last attempt found too few free descriptors (warned once until a link opens).
    bool m_descriptorsShort = false;
    QString m_host;
    QString m_lastError;
    int m_port = DefaultPort;
    bool m_destroying = false;
};

} // namespace zel

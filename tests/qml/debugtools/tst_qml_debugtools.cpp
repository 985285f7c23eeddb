#include <QDir>
#include <QHostAddress>
#include <QJsonDocument>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtQuickTest>

#include "zel/net/net.h"

// A serving instance as far as a client sees it: a loopback listener that records every
// protocol line it receives, in compact JSON. Also holds a port taken from Net's server and
// names a port where nobody listens.
class Peer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int port READ port CONSTANT)
    Q_PROPERTY(QStringList lines READ lines NOTIFY linesChanged)
    Q_PROPERTY(int connections READ connections NOTIFY connectionsChanged)

public:
    Peer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_connections;
                emit connectionsChanged();
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    while (socket->canReadLine()) {
                        const QJsonDocument line = QJsonDocument::fromJson(socket->readLine());
                        m_lines << QString::fromUtf8(line.toJson(QJsonDocument::Compact));
                    }
                    emit linesChanged();
                });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    --m_connections;
                    emit connectionsChanged();
                    socket->deleteLater();
                });
            }
        });
    }

    int port() const { return m_server.serverPort(); }
    QStringList lines() const { return m_lines; }
    int connections() const { return m_connections; }

    Q_INVOKABLE void clearLines()
    {
        m_lines.clear();
        emit linesChanged();
    }

    // Takes a free port and points Net's next server at it, so that its listen fails; release()
    // points Net back at any free port.
    Q_INVOKABLE bool occupy()
    {
        if (!m_blocker.listen(QHostAddress::Any, 0))
            return false;
        zel::Net::setTestServerPort(m_blocker.serverPort());
        return true;
    }
    Q_INVOKABLE void release()
    {
        m_blocker.close();
        zel::Net::setTestServerPort(0);
    }

    // A port that refuses connections: bound but never listening, and held (without address
    // sharing) so that no other test running beside this one can take it meanwhile.
    Q_INVOKABLE int closedPort()
    {
        if (m_closed.state() != QAbstractSocket::BoundState)
            m_closed.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress);
        return m_closed.localPort();
    }

    Q_INVOKABLE bool screenshot(QQuickItem *item, const QString &name)
    {
        QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
        return item->window()->grabWindow().save(QStringLiteral(ZEL_SCREENSHOT_DIR "/") + name);
    }

signals:
    void linesChanged();
    void connectionsChanged();

private:
    QTcpServer m_server;
    QTcpServer m_blocker;
    QTcpSocket m_closed;
    QStringList m_lines;
    int m_connections = 0;
};

// The texts of every message logged, kept for the test to look for; QtTest's own handler still
// sees them all (and keeps ignoreWarning working).
class MessageLog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList messages READ messages NOTIFY messagesChanged)

public:
    static MessageLog *instance()
    {
        static MessageLog log;
        return &log;
    }

    QStringList messages() const { return m_messages; }

    // Installed from the running test, after QtTest has put its own handler in place.
    Q_INVOKABLE void clear()
    {
        if (!s_previous)
            s_previous = qInstallMessageHandler(&MessageLog::handle);
        m_messages.clear();
    }

signals:
    void messagesChanged();

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        instance()->m_messages << text;
        s_previous(type, context, text);
    }

    static inline QtMessageHandler s_previous = nullptr;
    QStringList m_messages;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // Net's server takes a free port, never the instance port that a running program or
        // another test may hold.
        zel::Net::setTestServerPort(0);
        engine->rootContext()->setContextProperty(QStringLiteral("Log"),
                                                  MessageLog::instance());
        auto *peer = new Peer;
        connect(engine, &QObject::destroyed, [peer] { delete peer; });
        engine->rootContext()->setContextProperty(QStringLiteral("Peer"), peer);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml_debugtools, Setup)
#include "tst_qml_debugtools.moc"

#include <QBuffer>
#include <QHostAddress>
#include <QImage>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtQuickTest>

// A loopback HTTP server that records the path of every request and answers with a one-pixel
// PNG: a Markdown image from the network shows up here.
class ImageServer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString url READ url CONSTANT)
    Q_PROPERTY(QStringList paths READ paths NOTIFY pathsChanged)

public:
    explicit ImageServer(QObject *parent = nullptr)
        : QObject(parent)
    {
        QImage pixel(1, 1, QImage::Format_ARGB32);
        pixel.fill(Qt::red);
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        pixel.save(&buffer, "PNG");
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->canReadLine())
                        return;
                    const QList<QByteArray> request = socket->readLine().split(' ');
                    m_paths.append(QString::fromLatin1(request.value(1)));
                    emit pathsChanged();
                    socket->write("HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n"
                                  "Content-Length: "
                                  + QByteArray::number(m_png.size()) + "\r\n\r\n" + m_png);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QStringList paths() const { return m_paths; }

signals:
    void pathsChanged();

private:
    QTcpServer m_server;
    QStringList m_paths;
    QByteArray m_png;
};

// Selects the style as the program does, so that controls made through QtQuick.Controls (the
// shared tool tip of the attached ToolTip among them) are the style's.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QQuickStyle::setStyle(QStringLiteral("FusionTweaks"));
        QQuickStyle::setFallbackStyle(QStringLiteral("Fusion"));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("imageServer"),
                                                  new ImageServer(engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml_style, Setup)
#include "tst_qml_style.moc"

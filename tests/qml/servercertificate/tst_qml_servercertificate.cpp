#include <QDir>
#include <QFile>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include "zel/net/net.h"
#include "zel/net/nettls.h"

// A serving instance that runs TLS on a free loopback port, its pair in a folder of its own, and
// the station folder that the test's Net singleton keeps its accepted fingerprints in.
class Server : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString url READ url NOTIFY changed)
    Q_PROPERTY(QString fingerprint READ fingerprint NOTIFY changed)

public:
    Server()
    {
        m_net.setTlsFolder(m_serverFolder.path());
        m_net.setTlsOnLoopback(true);
        start(0);
    }

    QString url() const { return QStringLiteral("zel://127.0.0.1:%1").arg(m_port); }
    QString fingerprint() const { return m_net.serverFingerprint(); }

    // The station's Net: TLS on loopback, and a new empty store of accepted fingerprints.
    Q_INVOKABLE void prepare(QObject *station)
    {
        auto *net = qobject_cast<zel::Net *>(station);
        m_stationFolder = std::make_unique<QTemporaryDir>();
        net->setTlsFolder(m_stationFolder->path());
        net->setTlsOnLoopback(true);
    }

    // A new certificate on the same port.
    Q_INVOKABLE void renew()
    {
        m_net.stopServer();
        QFile::remove(zel::NetTls::generatedKeyPath(m_serverFolder.path()));
        QFile::remove(zel::NetTls::generatedCertificatePath(m_serverFolder.path()));
        start(m_port);
    }

signals:
    void changed();

private:
    void start(quint16 port)
    {
        zel::Net::setTestServerPort(port);
        m_net.startServer();
        zel::Net::resetTestServerPort();
        m_port = m_net.serverPort();
        emit changed();
    }

    QTemporaryDir m_serverFolder;
    std::unique_ptr<QTemporaryDir> m_stationFolder;
    zel::Net m_net;
    quint16 m_port = 0;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        auto *server = new Server;
        connect(engine, &QObject::destroyed, [server] { delete server; });
        engine->rootContext()->setContextProperty(QStringLiteral("Server"), server);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml_servercertificate, Setup)
#include "tst_qml_servercertificate.moc"

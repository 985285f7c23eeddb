#include "../rowsetup.h"

#include "../../support/countingdevice.h"
#include "nethost/nethost.h"
#include "zel/net/plantaccess.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QProcess>
#include <QtQuickTest>

#include <memory>

// The instance that serves (nethost --listen --switch, a process of its own) and this process
// as its client (a NetHost whose parameters go to QML). Context property `net`.
class NetPeers : public QObject
{
    Q_OBJECT

public:
    ~NetPeers() override { stop(); }

    // Starts the server; true once it listens.
    Q_INVOKABLE void startServer()
    {
        m_output.clear();
        m_server = std::make_unique<QProcess>();
        m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server->start(QStringLiteral(NETHOST_PATH),
                        {QStringLiteral("--listen"), QStringLiteral("--switch")});
    }
    // Whether the server has reported `line` so far.
    Q_INVOKABLE bool serverSaid(const QString &line)
    {
        if (m_server)
            m_output += m_server->readAllStandardOutput();
        return m_output.split('\n').contains(line.toUtf8());
    }
    Q_INVOKABLE void serverCommand(const QString &line)
    {
        m_server->write(line.toUtf8() + '\n');
    }
    // Connects the client to the server's port; `loaded` tells when its model arrived.
    Q_INVOKABLE void connectClient()
    {
        quint16 port = 0;
        for (const QByteArray &line : m_output.split('\n')) {
            if (line.startsWith("port "))
                port = quint16(line.mid(5).toUInt());
        }
        m_loaded = false;
        m_client = std::make_unique<ztest::NetHost>();
        connect(m_client.get(), &ztest::NetHost::modelLoaded, this, [this] { m_loaded = true; });
        m_client->net.connectToHost(QUrl(QStringLiteral("zel://localhost:%1").arg(port)));
    }
    Q_INVOKABLE bool loaded() const { return m_loaded; }
    Q_INVOKABLE bool isClient() const
    {
        return m_client && m_client->net.role() == zel::Net::Client;
    }
    Q_INVOKABLE zel::Parameter *clientParameter(const QString &name) const
    {
        return m_client ? m_client->parameter(name) : nullptr;
    }
    Q_INVOKABLE void stop()
    {
        m_client.reset();
        // This process is no client any more: the rows after these own their plant.
        zel::PlantAccess::reset();
        if (m_server && m_server->state() != QProcess::NotRunning) {
            m_server->closeWriteChannel();
            if (!m_server->waitForFinished(5000))
                m_server->kill();
            m_server->waitForFinished();
        }
        m_server.reset();
    }

private:
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<ztest::NetHost> m_client;
    QByteArray m_output;
    bool m_loaded = false;
};

// Context property `devices`: makes the device above.
class Devices : public QObject
{
    Q_OBJECT

public:
    explicit Devices(zel::Context *context)
        : m_context(context)
    {
    }

    // Owned by `owner` (the fixture, which deletes what it owns after each test).
    Q_INVOKABLE QObject *absentable(QObject *owner)
    {
        return new CountingDevice(owner, m_context);
    }

private:
    zel::Context *m_context;
};

class ParameterRowSetup : public RowSetup
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        RowSetup::qmlEngineAvailable(engine);
        auto *peers = new NetPeers;
        peers->setParent(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("net"), peers);
        auto *devices = new Devices(
                zel::QmlSingletonStack::get(engine)->instance<zel::Context>("zel.core", "Context"));
        devices->setParent(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("devices"), devices);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml_parameterrow, ParameterRowSetup)

#include "tst_qml_parameterrow.moc"

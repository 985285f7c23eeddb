#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

QT_BEGIN_NAMESPACE
class QTcpServer;
QT_END_NAMESPACE

namespace ztest {

// The far end of a link under test, driven by a script: a list of steps, each the exact bytes of
// one expected request and what the peer does when they have arrived — reply (in chunks, each
// after its own delay in milliseconds, so replies can arrive split or merged), stay silent, send
// garbage, or close the link. It listens on a loopback TCP port (listen()) or serves one end of
// a pty pair (openPort()). Every byte received is kept (received()), so tests assert exact
// requests; bytes that match no step are recorded in errors(). Lives on the test's thread.
class ScriptedPeer : public QObject
{
    Q_OBJECT

public:
    struct Chunk
    {
        QByteArray bytes;
        int delayMs = 0;
    };

    explicit ScriptedPeer(QObject *parent = nullptr);
    ~ScriptedPeer() override;

    // Loopback TCP on a free port; a new client replaces the previous one.
    bool listen();
    quint16 port() const;
    // Stops accepting: later attempts are refused. The current client stays.
    void stopListening();
    // One end of a pty pair (a path) as a serial port.
    bool openPort(const QString &path);

    ScriptedPeer &expect(const QByteArray &request, const QByteArray &reply);
    ScriptedPeer &expect(const QByteArray &request, const QList<Chunk> &reply);
    ScriptedPeer &expectSilence(const QByteArray &request);
    ScriptedPeer &expectGarbage(const QByteArray &request, const QByteArray &garbage);
    ScriptedPeer &expectThenClose(const QByteArray &request);

    // Sends bytes now, outside the script.
    void send(const QByteArray &bytes);
    // Closes the current client link (TCP) at once.
    void closeClient();

    QByteArray received() const { return m_received; }
    QStringList errors() const { return m_errors; }
    int stepsLeft() const { return int(m_steps.size()); }
    int clientCount() const { return m_clientCount; }
    bool hasClient() const { return m_device; }

signals:
    void clientConnected();
    void clientDisconnected();
    void bytesReceived();
    // The step's request has arrived and its action has started.
    void stepMatched(int index);
    // The last chunk of a reply has been written.
    void replied(int index);

private:
    enum class Action { Reply, Silence, Close };
    struct Step
    {
        QByteArray request;
        Action action = Action::Reply;
        QList<Chunk> reply;
    };

    void attach(QIODevice *device);
    void readyRead();
    void runStep(const Step &step, int index);

    QTcpServer *m_server = nullptr;
    QPointer<QIODevice> m_device;
    QList<Step> m_steps;
    int m_stepIndex = 0;
    QByteArray m_pending;
    QByteArray m_received;
    QStringList m_errors;
    int m_clientCount = 0;
};

} // namespace ztest

#pragma once

#include "zel/net/netmsgreceiver.h"
#include "zel/serialize/jsonserializable.h"

#include <QJsonArray>
#include <QObject>

namespace zel {
class Net;
}

namespace ztest {

// A mirrored object with the vocabulary of an automation program ("start" with "arguments",
// "stop" with "reason", "pause", "unpause", "skip"; state {"running", "paused"}), standing in
// for the program class in tests of the network layer. In role Client the operations only send
// their command to the server; elsewhere they act and report the change through the Net.
class NetTestProgram : public QObject, public zel::NetMsgReceiver, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::NetMsgReceiver zel::JsonSerializable)

public:
    NetTestProgram(QObject *parent, zel::Net *net, const QString &name = QString());

    bool running() const { return m_running; }
    bool paused() const { return m_paused; }
    QJsonArray lastArguments() const { return m_arguments; }
    QString lastReason() const { return m_reason; }
    int skips() const { return m_skips; }

    void start(const QJsonArray &arguments);
    void stop(const QString &reason);
    void pause();
    void unpause();
    void skip();

    void receiveMessage(zel::Net *net, zel::NetConnection *connection,
                        const QJsonObject &message) override;
    QJsonObject stateMessage() override;
    void applyStateMessage(const QJsonObject &state) override;

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

signals:
    void stateChanged();

private:
    bool isClient() const;
    void setState(bool running, bool paused);

    zel::Net *m_net;
    bool m_running = false;
    bool m_paused = false;
    int m_skips = 0;
    QJsonArray m_arguments;
    QString m_reason;
};

} // namespace ztest

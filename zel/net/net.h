#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QQmlEngine;
class QJSEngine;
QT_END_NAMESPACE

namespace zel {

class JsonObjectRegistry;

// The networking singleton of zel.net: whether this instance stands alone, serves its project
// to other instances or mirrors one (`role`), and the message side of the instance-to-instance
// protocol that mirrored objects use: sendCommand() for an object command to the serving
// instance, objectChanged() for a state that goes out to the clients. Objects are addressed by
// their ids in the engine's JsonObjectRegistry, which the Net holds (not owned).
// This form carries no connections yet: messages are built and handed to send(), which has no
// peer to send them to, and objectChanged() has no client to tell. GUI thread only.
class Net : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Role role READ role WRITE setRole NOTIFY roleChanged)

public:
    enum Role { Standalone = 0, Server = 1, Client = 2 };
    Q_ENUM(Role)

    explicit Net(QObject *parent = nullptr, JsonObjectRegistry *objectRegistry = nullptr);
    ~Net() override;

    static Net *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    Role role() const { return m_role; }
    void setRole(Role role);

    JsonObjectRegistry *objectRegistry() const;

    // Adds "@c" (the command), "@id" (the object's id) and "_debug" (its name) to the payload
    // and sends it to the serving instance.
    void sendCommand(QObject *object, const QString &command, QJsonObject payload);

    // Sends a message to the peers of the current role (the serving instance for a client,
    // every client for a server, nobody when standing alone).
    virtual void send(const QJsonObject &message);

    // A mirrored object's state changed; in the Server role it goes to the clients.
    virtual void objectChanged(QObject *object);

signals:
    void roleChanged();

private:
    Role m_role = Standalone;
    QPointer<JsonObjectRegistry> m_objectRegistry;
};

} // namespace zel

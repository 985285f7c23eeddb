#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>

namespace zel {

class Net;
class NetConnection;

// The interface of every object that is mirrored between running instances (parameters,
// automation programs). An object command addressed to the object by its id arrives through
// receiveMessage(); the object's state travels as stateMessage() and is taken over on the other
// side with applyStateMessage(). Not a QObject; found through qobject_cast (interface id
// "zel.NetMsgReceiver"). GUI thread only.
class NetMsgReceiver
{
public:
    virtual void receiveMessage(Net *net, NetConnection *connection, const QJsonObject &message) = 0;
    virtual QJsonObject stateMessage() { return {}; }
    // Appends the compact JSON of stateMessage() with "@id": `id` added, byte for byte as
    // QJsonDocument writes it, and tells whether it did; false leaves `out` as it was, and the
    // caller encodes stateMessage() itself. An object whose state changes often (a parameter)
    // writes it without building a QJsonObject.
    virtual bool appendEncodedState(int id, QByteArray &out)
    {
        Q_UNUSED(id)
        Q_UNUSED(out)
        return false;
    }
    virtual void applyStateMessage(const QJsonObject &state) { Q_UNUSED(state) }

protected:
    ~NetMsgReceiver() = default;
};

} // namespace zel

#define ZelNetMsgReceiver_iid "zel.NetMsgReceiver"
Q_DECLARE_INTERFACE(zel::NetMsgReceiver, ZelNetMsgReceiver_iid)

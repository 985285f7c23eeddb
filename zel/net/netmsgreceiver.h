#pragma once

#include "zel_net_export.h"

#include "zel/net/netjson.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>

#include <array>
#include <cstddef>
#include <typeinfo>

namespace zel {

class Net;
class NetConnection;

// The interface of every object that is mirrored between running instances (parameters,
// automation programs). An object command addressed to the object by its id arrives through
// receiveMessage(); the object's state travels as stateMessage() and is taken over on the other
// side with applyStateMessage(). Not a QObject; found through qobject_cast (interface id
// "zel.NetMsgReceiver"). GUI thread only.
class ZEL_NET_EXPORT NetMsgReceiver
{
public:
    // Carries out the object command; tells why it did not (a value the parameter or its device
    // refused, a state the controller does not take), empty when it did and for a command the
    // object does not know.
    virtual QString receiveMessage(Net *net, NetConnection *connection,
                                   const QJsonObject &message) = 0;
    // The serving instance did not carry out the object command `command` this instance sent;
    // `text` says why, for the person beside the control.
    virtual void commandRefused(const QString &command, const QString &text)
    {
        Q_UNUSED(command)
        Q_UNUSED(text)
    }
    virtual QJsonObject stateMessage() { return {}; }
    // Writes the compact JSON of stateMessage() with "@id": `id` added, byte for byte as
    // QJsonDocument writes it, and tells whether it did; false writes nothing, and the caller
    // encodes stateMessage() itself. An object whose state changes often (a parameter) writes
    // it without building a QJsonObject, among the other parts of the line that carries it.
    virtual bool appendEncodedState(int id, JsonPieces &out)
    {
        Q_UNUSED(id)
        Q_UNUSED(out)
        return false;
    }
    // The same, appended to `out`.
    bool appendEncodedState(int id, QByteArray &out)
    {
        JsonPieces pieces(out);
        return appendEncodedState(id, pieces);
    }
    virtual void applyStateMessage(const QJsonObject &state) { Q_UNUSED(state) }

protected:
    ~NetMsgReceiver() = default;
};

} // namespace zel

#define ZelNetMsgReceiver_iid "zel.NetMsgReceiver"
Q_DECLARE_INTERFACE(zel::NetMsgReceiver, ZelNetMsgReceiver_iid)

namespace zel {

// qobject_cast<NetMsgReceiver *> remembered by the object's C++ type: the cast calls the
// object's qt_metacast, which compares the interface's name with every class and interface name
// of the type in turn (nine compares for a parameter). For a given most-derived type the answer
// is always the same subobject at the same distance from the QObject, so a type met before
// costs a typeid and a compare. A few types are kept, by their type_info (which stays while its
// library is loaded; no receiver type comes from a library that is unloaded); another type
// that takes a type's place is cast again. GUI thread only.
class ZEL_NET_EXPORT NetReceiverCast
{
public:
    NetMsgReceiver *operator()(QObject *object)
    {
        if (!object)
            return nullptr;
        const std::type_info *type = &typeid(*object);
        Entry &entry = m_entries[(reinterpret_cast<quintptr>(type) >> 4) % m_entries.size()];
        if (entry.type != type) {
            entry.type = type;
            NetMsgReceiver *receiver = qobject_cast<NetMsgReceiver *>(object);
            entry.receiver = receiver != nullptr;
            entry.offset = receiver ? reinterpret_cast<char *>(receiver)
                            - reinterpret_cast<char *>(object)
                                    : 0;
            return receiver;
        }
        return entry.receiver
                ? reinterpret_cast<NetMsgReceiver *>(reinterpret_cast<char *>(object) + entry.offset)
                : nullptr;
    }

private:
    struct Entry
    {
        const std::type_info *type = nullptr;
        std::ptrdiff_t offset = 0;
        bool receiver = false;
    };
    std::array<Entry, 16> m_entries {};
};

} // namespace zel

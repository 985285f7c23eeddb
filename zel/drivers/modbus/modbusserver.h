#pragma once

#include "zel_drivers_export.h"

#include "zel/core/io/allocationcache.h"
#include "zel/drivers/modbus/modbus.h"
#include "zel/drivers/net/messageserver.h"
#include "zel/drivers/net/tcpnetworkserver.h"
#include "zel/serialize/jsonserializable.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <boost/container/small_vector.hpp>

#include <memory>

namespace zel {

class NameRegistry;

// The base of the Modbus servers: turns the bytes of a connection into one server message per
// request and writes each answer back in the same framing. Server nodes (ModbusServerNode)
// answer the messages of their unit id; a message nobody answers is never replied to. Servers
// are listed in the name registry's category "zel::ModbusServer" when one is given. GUI thread
// only.
class ZEL_DRIVERS_EXPORT ModbusServer : public MessageServer
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    // One request: what the parser read, and the registers of the answer. The handled flag of
    // the base makes the reply happen at most once; `claimed` lets the first of several nodes
    // with the same unit id take it, so the others leave it alone.
    class ModbusServerMessage : public MessageServer::Message
    {
    public:
        ModbusServerMessage(MessageServer *server, QIODevice *connection)
            : Message(server, connection)
        {
        }

        boost::container::small_vector<quint16, 20> registers;
        quint16 tid = 0;
        quint16 address = 0;
        quint8 unitId = 0;
        quint8 function = 0;
        quint8 exceptionCode = Modbus::EC_OK;
        bool claimed = false;
    };

    ModbusServer(QObject *parent, NameRegistry *registry);
    ~ModbusServer() override;

protected:
    // Parses the PDU into the message and refuses quantities beyond the standard limits with
    // EC_ILLEGAL_DATA_VALUE (a read of 0xFFFF registers could never be answered in one frame).
    // False for a malformed multiple write.
    static bool parsePdu(const quint8 *pdu, ModbusServerMessage &message);
};

// The counters of the cache that allocate_shared actually uses, whose type only the standard
// library names (for tests and benchmarks).
struct ZEL_DRIVERS_EXPORT ModbusMessageCacheCounters
{
    static inline int (*cachedBlocks)() = nullptr;
    static inline qint64 (*releasedBlocks)() = nullptr;
};

// The allocator of server messages: std::allocate_shared rebinds it to the type that holds
// control block and message, and each such type gets its own AllocationCache.
template<typename T> struct ModbusMessageAllocator
{
    using value_type = T;
    ModbusMessageAllocator() = default;
    template<typename U> ModbusMessageAllocator(const ModbusMessageAllocator<U> &) { }
    T *allocate(std::size_t n)
    {
        ModbusMessageCacheCounters::cachedBlocks = &AllocationCache<T>::cachedBlocks;
        ModbusMessageCacheCounters::releasedBlocks = &AllocationCache<T>::releasedBlocks;
        return static_cast<T *>(AllocationCache<T>::allocate(n));
    }
    void deallocate(T *p, std::size_t) { AllocationCache<T>::deallocate(p); }
    template<typename U> bool operator==(const ModbusMessageAllocator<U> &) const { return true; }
};

// Modbus TCP (MBAP header) on the client sockets of its own TCP network server. Frames are
// inspected with a peek, so an incomplete one is never copied. Bad headers, foreign protocol
// ids and unknown functions are dropped without a reply. Made by type name through the object
// factories; JSON "zel::ModbusTcpServer".
class ZEL_DRIVERS_EXPORT ModbusTcpServer : public ModbusServer, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(zel::TcpNetworkServer *server READ tcpServer CONSTANT)

public:
    Q_INVOKABLE ModbusTcpServer(QObject *parent, zel::NameRegistry *registry);
    ~ModbusTcpServer() override;

    TcpNetworkServer *tcpServer() { return &m_tcpServer; }

    // Blocks of the message cache waiting for reuse and given back to the heap so far.
    static int cachedMessageBlocks();
    static qint64 releasedMessageBlocks();

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

protected:
    std::shared_ptr<Message> parseRequest(QIODevice *io) override;
    void writeReply(Message *message) override;

private:
    TcpNetworkServer m_tcpServer;
};

// Modbus RTU (unit id, PDU, CRC) on a serial device; only program code creates one and pairs
// it with a serial network server. A request that stays incomplete for 50 ms after its last
// bytes is dropped.
class ZEL_DRIVERS_EXPORT ModbusRtuServer : public ModbusServer
{
    Q_OBJECT

public:
    ModbusRtuServer(QObject *parent, NameRegistry *registry);
    ~ModbusRtuServer() override;

protected:
    std::shared_ptr<Message> parseRequest(QIODevice *io) override;
    void writeReply(Message *message) override;
};

// The receive state of one serial device of an RTU server: its inter-character timer. Lives
// as long as the server and no longer than the device.
class ZEL_DRIVERS_EXPORT ModbusRtuConnectionState : public QObject
{
    Q_OBJECT

public:
    ModbusRtuConnectionState(ModbusRtuServer *server, QIODevice *device);
    ~ModbusRtuConnectionState() override;

    static ModbusRtuConnectionState *find(QIODevice *device);
    void restartTimer() { m_timer.start(); }
    void stopTimer() { m_timer.stop(); }

private slots:
    void timeoutHandler();

private:
    QIODevice *m_device;
    QTimer m_timer;
};

// A server message as QML sees it; `complete` answers it and lets go of it.
class ZEL_DRIVERS_EXPORT MbQmlMessage
{
    Q_GADGET
    QML_VALUE_TYPE(mbQmlMessage)
    Q_PROPERTY(ushort tid READ tid)
    Q_PROPERTY(ushort fcode READ fcode)
    Q_PROPERTY(ushort unitid READ unitid)
    Q_PROPERTY(ushort address READ address)
    Q_PROPERTY(zel::Modbus::ExceptionCode exceptionCode READ exceptionCode WRITE
                   setExceptionCode)
    Q_PROPERTY(QList<quint16> data READ data WRITE setData)

public:
    MbQmlMessage() = default;
    explicit MbQmlMessage(std::shared_ptr<ModbusServer::ModbusServerMessage> message);

    ushort tid() const { return m_message ? m_message->tid : 0; }
    ushort fcode() const { return m_message ? m_message->function : 0; }
    ushort unitid() const { return m_message ? m_message->unitId : 0; }
    ushort address() const { return m_message ? m_message->address : 0; }
    Modbus::ExceptionCode exceptionCode() const;
    void setExceptionCode(Modbus::ExceptionCode code);
    QList<quint16> data() const;
    void setData(const QList<quint16> &data);

    // Answers the message; afterwards the value is empty and a second call does nothing.
    Q_INVOKABLE void complete();

private:
    std::shared_ptr<ModbusServer::ModbusServerMessage> m_message;
};

// Lets QML answer the messages of a server's receive signal itself.
class ZEL_DRIVERS_EXPORT MbQmlMessageHelper : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit MbQmlMessageHelper(QObject *parent = nullptr);

    // An empty MbQmlMessage (with a warning) when the value holds no server message.
    Q_INVOKABLE zel::MbQmlMessage wrap(const QVariant &value) const;
};

} // namespace zel

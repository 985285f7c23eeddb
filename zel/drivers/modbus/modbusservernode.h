#pragma once

#include "zel_drivers_export.h"

#include "zel/drivers/modbus/modbus.h"
#include "zel/drivers/net/messageserver.h"
#include "zel/serialize/jsonserializable.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <memory>
#include <span>

namespace zel {

class ModbusServer;

// The register image of one unit id of a Modbus server: four areas of 16-bit entries, indexed
// by Modbus::Memory, whose index is the Modbus address. It answers the server's messages for
// its unit id from them, telling its users which range is about to be read
// (dataAboutToBeRead, before the copy, so a direct receiver can refresh it) and which was
// written (dataWritten). For commissioning clients it can leave one start address or a
// percentage of reads or writes unanswered and delay its replies. Of several nodes with one
// unit id on a server the first answers. JSON "zel::ModbusServerNode"; GUI thread only.
class ZEL_DRIVERS_EXPORT ModbusServerNode : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    Q_MOC_INCLUDE("zel/drivers/modbus/modbusserver.h")
    Q_PROPERTY(zel::ModbusServer *modbusServer READ modbusServer WRITE setModbusServer NOTIFY
                   modbusServerChanged)
    Q_PROPERTY(int nodeId READ nodeId WRITE setNodeId NOTIFY nodeIdChanged)
    Q_PROPERTY(int debugTimeoutRegister READ debugTimeoutRegister WRITE setDebugTimeoutRegister
                   NOTIFY debugTimeoutRegisterChanged)
    Q_PROPERTY(int debugReadErrorChance READ debugReadErrorChance WRITE setDebugReadErrorChance
                   NOTIFY debugReadErrorChanceChanged)
    Q_PROPERTY(int debugWriteErrorChance READ debugWriteErrorChance WRITE
                   setDebugWriteErrorChance NOTIFY debugWriteErrorChanceChanged)
    Q_PROPERTY(int debugReplyDelay READ debugReplyDelay WRITE setDebugReplyDelay NOTIFY
                   debugReplyDelayChanged)

public:
    Q_INVOKABLE explicit ModbusServerNode(QObject *parent);
    ModbusServerNode();
    ~ModbusServerNode() override;

    ModbusServer *modbusServer() const { return m_server; }
    void setModbusServer(ModbusServer *server);
    int nodeId() const { return m_nodeId; }
    void setNodeId(int nodeId);
    int debugTimeoutRegister() const { return m_debugTimeoutRegister; }
    void setDebugTimeoutRegister(int address);
    int debugReadErrorChance() const { return m_debugReadErrorChance; }
    void setDebugReadErrorChance(int percent);
    int debugWriteErrorChance() const { return m_debugWriteErrorChance; }
    void setDebugWriteErrorChance(int percent);
    int debugReplyDelay() const { return m_debugReplyDelay; }
    void setDebugReplyDelay(int milliseconds);

    // Outside an area `get` gives 0 and `set` does nothing, both with a warning.
    Q_INVOKABLE ushort get(zel::Modbus::Memory type, int addr) const;
    Q_INVOKABLE void set(zel::Modbus::Memory type, int addr, ushort value);
    // The caller keeps addr + size within length(type).
    void write(Modbus::Memory type, ushort addr, const quint16 *data, ushort size);
    void read(Modbus::Memory type, ushort addr, quint16 *data, ushort size) const;
    Q_INVOKABLE void resize(zel::Modbus::Memory type, int length);
    Q_INVOKABLE ushort length(zel::Modbus::Memory type) const;

    // Asked before a client's write is copied into an area (the values as the client sent
    // them): Modbus::EC_OK lets it through; any other exception code is the answer, and the
    // area stays as it was.
    using WriteCheck
        = std::function<int(Modbus::Memory type, ushort addr, std::span<const quint16> values)>;
    void setWriteCheck(WriteCheck check) { m_writeCheck = std::move(check); }

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

public slots:
    void messageReceived(std::shared_ptr<zel::MessageServer::Message> msg);

signals:
    void modbusServerChanged();
    void nodeIdChanged();
    void debugTimeoutRegisterChanged();
    void debugReadErrorChanceChanged();
    void debugWriteErrorChanceChanged();
    void debugReplyDelayChanged();
    void dataAboutToBeRead(zel::Modbus::Memory type, ushort addr, ushort count);
    void dataWritten(zel::Modbus::Memory type, ushort addr, ushort count);

private slots:
    void modbusServerDestroyedHandler(QObject *o);

private:
    QList<quint16> *area(int type);
    const QList<quint16> *area(int type) const;
    void answer(const std::shared_ptr<MessageServer::Message> &msg);

    ModbusServer *m_server = nullptr;
    int m_nodeId = 1;
    int m_debugTimeoutRegister = -1;
    int m_debugReadErrorChance = 0;
    int m_debugWriteErrorChance = 0;
    int m_debugReplyDelay = 0;
    std::array<QList<quint16>, 4> m_areas;
    WriteCheck m_writeCheck;
};

} // namespace zel

#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/device.h"
#include "zel/core/io/bulkiotrait.h"
#include "zel/drivers/modbus/modbusclient.h"
#include "zel/drivers/modbus/modbuscodec.h"
#include "zel/drivers/modbus/modbusnode.h"

#include <QHash>

#include <map>
#include <memory>

namespace zel {

class ClickPLC;

// One point of the controller's address list: a bit or a float in one of the four Modbus areas,
// and its parameter once somebody asked for it (owned here).
struct ZEL_DRIVERS_EXPORT ClickIoEntry
{
    QString name;
    quint16 registerType = 0;
    qint32 memory = 0;
    qint32 address = 0;
    Parameter *parameter = nullptr;

    // The area in the high half, the address in the low half; a parameter's key is formed the
    // same way from its groupId and paramId.
    quint32 key() const { return (quint32(memory) << 16) | (quint32(address) & 0xFFFF); }
};

// Finds the register type of a parameter through the entry at its area and address.
class ZEL_DRIVERS_EXPORT ClickModbusConverter : public ModbusCodec
{
public:
    explicit ClickModbusConverter(ClickPLC *plc)
        : m_plc(plc)
    {
    }
    RegisterType registerType(Parameter *parameter) override;

private:
    ClickPLC *const m_plc;
};

// A Click PLC on its own Modbus TCP client (unit 1). It knows no registers of its own: the user
// pastes the controller's Modbus address list (CSV) into `config`, and each bit or float input
// or output there becomes a point whose parameter is made when first asked for by name. An edit
// of the list keeps the parameters of points whose name, area and address stay, so their
// names, filters and history survive it. Ready while the client is connected. GUI thread only.
class ZEL_DRIVERS_EXPORT ClickPLC : public Device, public BulkIoTrait
{
    Q_OBJECT
    Q_INTERFACES(zel::BulkIoTrait)
    Q_PROPERTY(zel::ModbusTcpClient *modbusTcpClient READ modbusTcpClient CONSTANT)
    Q_PROPERTY(QString config READ config WRITE setConfig NOTIFY configChanged)

public:
    Q_INVOKABLE ClickPLC(QObject *parent, zel::Context *cctx);
    ~ClickPLC() override;

    ModbusTcpClient *modbusTcpClient() { return &m_tcpClient; }
    ModbusNode *modbus() { return &m_node; }

    QString config() const { return m_config; }
    void setConfig(const QString &config);
    void parseConfig();

    // The entry at a parameter's area and address; null when there is none.
    const ClickIoEntry *entryOf(const Parameter *parameter) const;

    bool ready() const override { return m_node.connected(); }
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;
    AutoPoller *autoPoller() const override { return m_node.autoPoller(); }
    Parameter *parm(const QString &key, bool create) override;
    using Device::parm;
    QStringList parmKeys() const override;
    void readRawBulk(std::span<Parameter *const> params, int groupId, IoCollector *collector,
                     Zel::IoFlags flags) override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void configChanged();

private:
    using EntryMap = std::map<QString, std::unique_ptr<ClickIoEntry>>;

    static void clearEntries(EntryMap &entries);

    ModbusNode m_node;
    ModbusTcpClient m_tcpClient;
    QString m_config;
    EntryMap m_entries;
    QHash<quint32, ClickIoEntry *> m_keys;
    ClickModbusConverter m_converter { this };
};

} // namespace zel

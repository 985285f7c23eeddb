#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/simpledevice.h"
#include "zel/core/io/bulkiotrait.h"
#include "zel/drivers/modbus/modbusclient.h"
#include "zel/drivers/modbus/modbuscodec.h"
#include "zel/drivers/modbus/modbusnode.h"

#include <QQmlParserStatus>

#include <array>

namespace zel {

// The register types of ET-7000 channels by kind (groupId): one bit for digital channels, one
// signed word at full scale 1.0 for analog ones. Stateless; one object serves every device.
class ZEL_DRIVERS_EXPORT ET7000ModbusConverter : public ModbusCodec
{
public:
    RegisterType registerType(Parameter *parameter) override;
};

// An ICP DAS ET-7000 Ethernet I/O module. The models differ only in their channel counts, which
// the user states; each channel is a parameter made on demand, named by its kind and 0-based
// number ("di0", "do3", "ai1", "ao0") and living at that number in its kind's Modbus area.
// Owns its Modbus TCP client and the node (unit 1) bound to it; ready while connected. Counts
// set between classBegin and componentComplete announce the channel names once. GUI thread
// only.
class ZEL_DRIVERS_EXPORT IcpDasET7000 : public SimpleDevice,
                                        public QQmlParserStatus,
                                        public BulkIoTrait
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus zel::BulkIoTrait)
    Q_PROPERTY(zel::ModbusTcpClient *modbusTcpClient READ modbusTcpClient CONSTANT)
    Q_PROPERTY(
        int digitalInputs READ digitalInputs WRITE setDigitalInputs NOTIFY digitalInputsChanged)
    Q_PROPERTY(
        int digitalOutputs READ digitalOutputs WRITE setDigitalOutputs NOTIFY digitalOutputsChanged)
    Q_PROPERTY(int analogInputs READ analogInputs WRITE setAnalogInputs NOTIFY analogInputsChanged)
    Q_PROPERTY(
        int analogOutputs READ analogOutputs WRITE setAnalogOutputs NOTIFY analogOutputsChanged)

public:
    // The channel kinds; the index is the groupId and the Modbus area of the kind.
    enum Kind { DigitalInput = 0, DigitalOutput = 1, AnalogInput = 2, AnalogOutput = 3 };
    // The most channels of one kind: a count beyond it (a script's 1e9) would only cost memory
    // in the name lists, as no module carries that many.
    static constexpr int MaxChannels = 65536;

    Q_INVOKABLE IcpDasET7000(QObject *parent, zel::Context *cctx);
    ~IcpDasET7000() override;

    ModbusTcpClient *modbusTcpClient() { return &m_tcpClient; }
    ModbusNode *modbus() { return &m_node; }

    int digitalInputs() const { return m_counts[DigitalInput]; }
    void setDigitalInputs(int count) { setCount(DigitalInput, count); }
    int digitalOutputs() const { return m_counts[DigitalOutput]; }
    void setDigitalOutputs(int count) { setCount(DigitalOutput, count); }
    int analogInputs() const { return m_counts[AnalogInput]; }
    void setAnalogInputs(int count) { setCount(AnalogInput, count); }
    int analogOutputs() const { return m_counts[AnalogOutput]; }
    void setAnalogOutputs(int count) { setCount(AnalogOutput, count); }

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

    void classBegin() override;
    void componentComplete() override;

    static ET7000ModbusConverter *converter();

signals:
    void digitalInputsChanged();
    void digitalOutputsChanged();
    void analogInputsChanged();
    void analogOutputsChanged();

private:
    void setCount(Kind kind, int count);

    ModbusNode m_node;
    ModbusTcpClient m_tcpClient;
    std::array<int, 4> m_counts {};
    bool m_constructing = false;
};

} // namespace zel

#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/device.h"
#include "zel/core/io/bulkiotrait.h"
#include "zel/drivers/modbus/modbusclient.h"
#include "zel/drivers/modbus/modbuscodec.h"
#include "zel/drivers/modbus/modbusnode.h"
#include "zel/serialize/objectlistmodel.h"

#include <QList>
#include <QTimer>

namespace zel {

class WagoFieldbusClamp;

// The register types of the coupler's own parameters; "MAC_ADDRESS" spans three registers and
// reads as its text. Stateless; one object serves all couplers.
class ZEL_DRIVERS_EXPORT WagoCouplerConverter : public ModbusCodec
{
public:
    QVariant decode(Parameter *parameter, const quint16 *registers) override;
    quint8 registerCount(Parameter *parameter) override;
    RegisterType registerType(Parameter *parameter) override;
};

// A WAGO 750 Modbus TCP fieldbus coupler with the clamps plugged behind it. It owns its TCP
// client and the node (unit 1) through which it and every clamp reach the hardware. On each
// connect it reads the process-image sizes and the watchdog state, stops the watchdog, arms it
// (2 s, triggered by changes of the trigger register) and then writes a new trigger value every
// 750 ms while connected; it is ready from the first trigger write that succeeds until one fails
// or the connection drops. It lays the clamps out over the four process-image areas in list
// order before clamp I/O, scans the coupler's module table to verify the clamp list or rebuild
// it, and offers four read-only registers of the coupler as parameters made on demand. Log
// lines start with "[fieldbus]". GUI thread only.
class ZEL_DRIVERS_EXPORT WagoFieldbus : public Device, public BulkIoTrait
{
    Q_OBJECT
    Q_INTERFACES(zel::BulkIoTrait)
    Q_PROPERTY(zel::ModbusTcpClient *modbusTcpClient READ modbusTcpClient CONSTANT)
    Q_PROPERTY(zel::ObjectListModel *clamps READ clamps CONSTANT)
    Q_PROPERTY(int headStationVersion READ headStationVersion NOTIFY headStationVersionChanged)

public:
    enum WagoRegisters {
        REG_IO_MODULES_0_64 = 0x2030,
        REG_IO_MODULES_65_128 = 0x2031,
        REG_WD_TIME = 0x1000,
        REG_WD_TRIGGER = 0x1003,
        REG_WD_TRIGGER_TIME = 0x1004,
        REG_WD_AC_STOP_MASK = 0x1005,
        REG_WD_RUNNING = 0x1006,
        REG_WD_RESTART = 0x1007,
        REG_WD_AC_STOP_SIMPLE = 0x1008,
        REG_WD_CLOSE_SOCKET = 0x1009,
        REG_WD_ALTERNATIVE = 0x100A,
        REG_OUTPUT_WORDS = 0x1022,
        REG_INPUT_WORDS = 0x1023,
        REG_OUTPUT_BITS = 0x1024,
        REG_INPUT_BITS = 0x1025,
        REG_MAC_ADDRESS = 0x1031,
        REG_MODULE_TABLE = 0x2030
    };
    Q_ENUM(WagoRegisters)

    enum InitStep {
        READ_OUTPUT_WORDS_HANDLER = 0,
        WD_PAT_HANDLER = 1,
        WD_STOP_HANDLER = 2,
        WD_SET_TIME_HANDLER = 3,
        WD_RUNNING_HANDLER = 4,
        WD_SET_ALTERNATIVE_HANDLER = 5,
        // Word 0 of the module table, so the ready line names the coupler.
        READ_HEAD_STATION_HANDLER = 6
    };
    Q_ENUM(InitStep)

    enum ConfigMode { VERIFY_CONFIG = 0, AUTO_CONFIG = 1 };

    // Watchdog time written at start-up, in the coupler's unit of 100 ms, and the trigger period.
    static constexpr quint16 WatchdogTime = 20;
    static constexpr int TriggerIntervalMs = 750;
    // Module-table words read by a scan: the coupler itself and modules 1 to 64.
    static constexpr int ModuleTableWords = 65;

    Q_INVOKABLE WagoFieldbus(QObject *parent, zel::Context *cctx);
    ~WagoFieldbus() override;

    ModbusTcpClient *modbusTcpClient() { return &m_tcpClient; }
    ObjectListModel *clamps() { return &m_clamps; }
    ModbusNode *node() { return &m_node; }
    int headStationVersion() const { return m_headStationVersion; }
    quint16 watchdogCounter() const { return m_watchdogCounter; }

    bool ready() const override { return m_ready; }
    // Coupler parameters are read-only: refused without traffic.
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;
    AutoPoller *autoPoller() const override { return m_node.autoPoller(); }
    Parameter *parm(const QString &key, bool create) override;
    using Device::parm;
    QStringList parmKeys() const override;
    QList<Parameter *> constructedParameters() const override;
    void readRawBulk(std::span<Parameter *const> params, int groupId, IoCollector *collector,
                     Zel::IoFlags flags) override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    Q_INVOKABLE void autoConfig() { loadConfiguration(AUTO_CONFIG); }
    Q_INVOKABLE void verifyConfig() { loadConfiguration(VERIFY_CONFIG); }
    void loadConfiguration(ConfigMode mode);

    // Test hook: the next trigger value (the start value is random).
    void setWatchdogCounter(quint16 counter) { m_watchdogCounter = counter; }

    static WagoCouplerConverter *converter();

public slots:
    void invalidateConfiguration() { m_configDirty = true; }
    void connectedHandler();
    // Lays the process image out when the clamp list or a channel count changed since the last
    // pass; a single flag test otherwise.
    void configure();

signals:
    void headStationVersionChanged();

private slots:
    void watchdog();

private:
    void initStepDone(ModbusClientMessage *reply);
    void issueStep(InitStep step);
    void setReady(bool ready);
    void scanDone(ConfigMode mode, ModbusClientMessage *reply);
    // Handles one clamp made by the scan at `position` among the scanned clamps; returns the
    // errors it counts.
    int verifyClamp(int position, WagoFieldbusClamp *scanned);
    void adoptClamp(int position, WagoFieldbusClamp *scanned);
    WagoFieldbusClamp *clampAt(int index) const;
    void layOut();

    // Set first in the destructor: replies that the closing client still completes are dropped.
    bool m_closing = false;
    // A child of the coupler, so that a test can find the trigger period and end it early.
    QTimer m_watchdogTimer { this };
    quint16 m_watchdogCounter = 1;
    ModbusNode m_node;
    ModbusTcpClient m_tcpClient;
    bool m_ready = false;
    bool m_watchdogPending = false;
    int m_headStationVersion = 0;
    ObjectListModel m_clamps;
    QList<Parameter *> m_parameters;
    bool m_configDirty = true;
};

} // namespace zel

#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/device.h"
#include "zel/core/io/bulkiotrait.h"
#include "zel/drivers/modbus/modbuscodec.h"
#include "zel/drivers/modbus/modbusnode.h"

#include <QHash>
#include <QTimer>

namespace zel {

// Counts the failed bulk reads of a CUBEMASS 300 in a row and raises the error-or-init state on
// the third, clearing it on the next success. Reference counted: every bulk read holds one
// reference until its result is in, so the handler outlives a driver that goes away while a
// read is pending. GUI thread only.
class ZEL_DRIVERS_EXPORT CubeMass300ErrorHandler : public QObject, public IoCollectorRefCounted
{
    Q_OBJECT

public:
    static constexpr int FailuresInARow = 3;

    bool errorOrInit() const { return m_errorOrInit; }
    // Sets the state directly (a connect, a probe result); the failure count starts again.
    void setErrorOrInit(bool errorOrInit);

    void complete(const IoResult &result) override;

signals:
    void errorOrInitChanged();

private:
    int m_failureCount = 0;
    bool m_errorOrInit = false;
};

// An Endress+Hauser CUBEMASS 300 Coriolis meter. Its sixteen values are made parameters when
// first asked for by name. The meter's scan list lets the values polled all the time (mass
// flow, density, temperature) be read in one block: writeScanList puts the created ones into
// the list, readScanList learns which slot carries which value, and bulk reads then fetch those
// values from the slots. Writes always go to a value's own register. The meter counts as ready
// only after it answered a probe: after a connect, and after three failed bulk reads in a row,
// it is probed every 2 s until it answers. GUI thread only.
class ZEL_DRIVERS_EXPORT CubeMass300 : public Device, public BulkIoTrait
{
    Q_OBJECT
    Q_INTERFACES(zel::BulkIoTrait)
    Q_PROPERTY(zel::ModbusNode *modbus READ modbus CONSTANT)

public:
    enum ZeroAdjust { ZeroCancel = 0, ZeroStart = 1, ZeroFailure = 2, ZeroBusy = 8 };
    Q_ENUM(ZeroAdjust)

    // The register types and counts of the table rows by paramId. Stateless; one object serves
    // every meter.
    class Converter : public ModbusCodec
    {
    public:
        quint8 registerCount(Parameter *parameter) override;
        RegisterType registerType(Parameter *parameter) override;
    };

    static constexpr int ScanListAddress = 5000;
    static constexpr int ScanListSize = 16;
    static constexpr int ScanDataAddress = 5050;
    static constexpr int WatchdogInterval = 2000;
    static constexpr double ProbeTimeout = 0.4;

    Q_INVOKABLE CubeMass300(QObject *parent, zel::Context *cctx);
    ~CubeMass300() override;

    ModbusNode *modbus() { return &m_modbus; }

    bool ready() const override { return m_ready; }
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;
    void resetRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;
    AutoPoller *autoPoller() const override { return m_modbus.autoPoller(); }
    Parameter *parm(const QString &key, bool create) override;
    using Device::parm;
    QStringList parmKeys() const override;
    QStringList defaultParameters() const override;
    void readRawBulk(std::span<Parameter *const> params, int groupId, IoCollector *collector,
                     Zel::IoFlags flags) override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    Q_INVOKABLE void writeScanList();
    Q_INVOKABLE void readScanList();

    // The register a bulk read takes a value from: its scan slot while mapped, else its own.
    int readAddress(const Parameter *parameter) const;

    static Converter *converter();

signals:
    void autoDetectedChanged(bool autoDetected);
    void ioComplete(QVariant userData, QVariant result);

private slots:
    void connectedHandler();
    void watchdogHandler();
    void errorOrInitHandler();

private:
    void setReady(bool ready);

    ModbusNode m_modbus;
    QHash<quint16, Parameter *> m_parameters;
    bool m_ready = false;
    QTimer m_watchdogTimer;
    CubeMass300ErrorHandler *m_errorHandler;
    QHash<quint16, int> m_scanSlots;
};

} // namespace zel

#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/simpledevice.h"
#include "zel/core/io/bulkiotrait.h"
#include "zel/drivers/modbus/modbuscodec.h"
#include "zel/drivers/modbus/modbusnode.h"

#include <QPointer>

namespace zel {

class EcoLineMeasurementCollector;

// The register types of the ecoLine's five parameters by paramId. Stateless; one object serves
// every ecoLine device.
class ZEL_DRIVERS_EXPORT EcoLineMbConverter : public ModbusCodec
{
public:
    quint8 registerCount(Parameter *parameter) override;
    RegisterType registerType(Parameter *parameter) override;
};

// A Jumo ecoLine analyser (temperature and turbidity in NTU) on one Modbus unit. It measures on
// command, so the device runs the measurement cycle itself for as long as the unit is connected
// and the device is not disabled: write the start command, poll the status word until neither
// of its two fields reports "running" (7), then read both results in one request and start
// again. Its five parameters are neither polled nor writable; their values come from the cycle,
// whose progress the properties show. The cycle's delays are properties (not stored) so that a
// test can run it fast. GUI thread only.
class ZEL_DRIVERS_EXPORT JumoEcoLine : public SimpleDevice, public BulkIoTrait
{
    Q_OBJECT
    Q_INTERFACES(zel::BulkIoTrait)
    Q_PROPERTY(zel::ModbusNode *modbus READ modbus CONSTANT)
    Q_PROPERTY(bool measuring READ measuring NOTIFY measuringChanged)
    Q_PROPERTY(int measureSuccess READ measureSuccess NOTIFY measureSuccessChanged)
    Q_PROPERTY(int measureFail READ measureFail NOTIFY measureFailChanged)
    Q_PROPERTY(QString measureState READ measureState NOTIFY measureStateChanged)
    // Milliseconds from the start command's reply to the first status poll.
    Q_PROPERTY(int statusDelay READ statusDelay WRITE setStatusDelay NOTIFY statusDelayChanged)
    // Milliseconds between status polls while the instrument measures.
    Q_PROPERTY(
        int statusInterval READ statusInterval WRITE setStatusInterval NOTIFY statusIntervalChanged)
    // Milliseconds before a failed status poll is repeated.
    Q_PROPERTY(int statusRetryInterval READ statusRetryInterval WRITE setStatusRetryInterval NOTIFY
                   statusRetryIntervalChanged)
    // Milliseconds from a completed measurement to the next start.
    Q_PROPERTY(int restartDelay READ restartDelay WRITE setRestartDelay NOTIFY restartDelayChanged)

public:
    Q_INVOKABLE JumoEcoLine(QObject *parent, zel::Context *cctx);
    ~JumoEcoLine() override;

    ModbusNode *modbus() { return &m_modbus; }
    bool measuring() const { return m_measuring; }
    int measureSuccess() const { return m_measureSuccess; }
    int measureFail() const { return m_measureFail; }
    QString measureState() const { return m_measureState; }
    int statusDelay() const { return m_statusDelay; }
    void setStatusDelay(int ms);
    int statusInterval() const { return m_statusInterval; }
    void setStatusInterval(int ms);
    int statusRetryInterval() const { return m_statusRetryInterval; }
    void setStatusRetryInterval(int ms);
    int restartDelay() const { return m_restartDelay; }
    void setRestartDelay(int ms);

    bool ready() const override { return m_modbus.connected(); }
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;
    AutoPoller *autoPoller() const override { return m_modbus.autoPoller(); }
    void readRawBulk(std::span<Parameter *const> params, int groupId, IoCollector *collector,
                     Zel::IoFlags flags) override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    static EcoLineMbConverter *converter();

public slots:
    // Starts a cycle unless one is under way, the device is disabled or the unit is not
    // connected.
    void startMeasurement();

signals:
    void measuringChanged();
    void measureSuccessChanged();
    void measureFailChanged();
    void measureStateChanged();
    void statusDelayChanged();
    void statusIntervalChanged();
    void statusRetryIntervalChanged();
    void restartDelayChanged();

private slots:
    void checkStatus();
    void readMeasurement();

private:
    friend class EcoLineMeasurementCollector;

    void statusDone(ModbusClientMessage *reply);
    void measurementDone(const QString &error);
    void setMeasuring(bool measuring);
    void setMeasureState(const QString &state);
    Parameter *row(int paramId) const;

    ModbusNode m_modbus;
    bool m_measuring = false;
    int m_measureSuccess = 0;
    int m_measureFail = 0;
    QString m_measureState;
    int m_statusDelay = 300;
    int m_statusInterval = 1000;
    int m_statusRetryInterval = 5000;
    int m_restartDelay = 1000;
    // The result read's collector while the read is under way; deleted with the device when
    // the read can no longer complete it.
    EcoLineMeasurementCollector *m_resultCollector = nullptr;
};

// Completes one result read of an ecoLine device and deletes itself; does nothing else once its
// device is gone.
class ZEL_DRIVERS_EXPORT EcoLineMeasurementCollector : public IoCollector
{
public:
    explicit EcoLineMeasurementCollector(JumoEcoLine *device)
        : m_device(device)
    {
    }

    void complete(const IoResult &result) override;

private:
    friend class JumoEcoLine;

    QPointer<JumoEcoLine> m_device;
};

} // namespace zel

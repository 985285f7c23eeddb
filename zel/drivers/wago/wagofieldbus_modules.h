#pragma once

#include "zel_drivers_export.h"

#include "zel/core/io/bulkiotrait.h"
#include "zel/drivers/modbus/modbuscodec.h"
#include "zel/drivers/wago/wagofieldbusclamp.h"

#include <QList>

#include <array>

namespace zel {

// The conversion of a channel clamp: one register type for every channel, one register or bit
// each. A value member of its clamp.
class ZEL_DRIVERS_EXPORT WagoModbusConverter : public ModbusCodec
{
public:
    RegisterType registerType(Parameter *) override { return RegisterType(m_type); }

    quint16 m_type = UINT16;
};

// A WAGO clamp of uniform channels "channel1" .. "channelN" (paramId 0 .. N-1, groupId the
// clamp's area), all converted by one register type (`mapping`). Subclasses fix the area: digital
// or analog, input or output; only output channels are writable. Channel counts are kept within
// 0 .. 127 (a module-table word has seven bits for them). A channel removed by a smaller count
// stops being polled at once and is deleted by the event loop. JSON: "channels", "mapping", then
// the Device keys. GUI thread only.
class ZEL_DRIVERS_EXPORT WagoFieldbusIOModule : public WagoFieldbusClamp, public BulkIoTrait
{
    Q_OBJECT
    Q_INTERFACES(zel::BulkIoTrait)
    Q_PROPERTY(int channels READ channels WRITE setChannels NOTIFY channelsChanged)
    Q_PROPERTY(ConversionType mapping READ mapping WRITE setMapping NOTIFY mappingChanged)

public:
    // Register-type numbers of the codec; stored projects carry them.
    enum ConversionType {
        INT16 = ModbusCodec::INT16,
        UINT16 = ModbusCodec::UINT16,
        INT16_REAL = ModbusCodec::INT16_REAL,
        UINT16_REAL = ModbusCodec::UINT16_REAL,
        BOOL = ModbusCodec::BOOL,
        PT100 = ModbusCodec::PT100,
        WAGO_750_474_000_200 = ModbusCodec::WAGO_750_474_000_200
    };
    Q_ENUM(ConversionType)

    static constexpr int MaxChannels = 127;

    int channels() const { return m_channels; }
    void setChannels(int channels);
    ConversionType mapping() const { return ConversionType(m_converter.m_type); }
    void setMapping(ConversionType mapping);
    Modbus::Memory memory() const { return m_memory; }

    // "channel<n>": the first seven characters are not compared.
    Parameter *parm(const QString &key, bool create) override;
    using Device::parm;
    QStringList parmKeys() const override;
    void readRawBulk(std::span<Parameter *const> params, int groupId, IoCollector *collector,
                     Zel::IoFlags flags) override;
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;

    void setupProcessImage() override;
    // Same channel count; the mapping is not compared.
    bool matchesConfiguration(WagoFieldbusClamp *scanned) override;
    // Takes the channel count only.
    void adoptConfiguration(WagoFieldbusClamp *scanned) override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void channelsChanged();
    void mappingChanged();

protected:
    WagoFieldbusIOModule(QObject *parent, Context *context, Modbus::Memory memory,
                         ConversionType mapping);

private:
    int m_channels = 0;
    QList<Parameter *> m_chan;
    const Modbus::Memory m_memory;
    WagoModbusConverter m_converter;
};

// WAGO 750-4xx digital inputs (discrete inputs).
class ZEL_DRIVERS_EXPORT WagoFieldbusDigitalInput : public WagoFieldbusIOModule
{
    Q_OBJECT

public:
    Q_INVOKABLE WagoFieldbusDigitalInput(QObject *parent, zel::Context *cctx);
};

// WAGO 750-5xx digital outputs (coils).
class ZEL_DRIVERS_EXPORT WagoFieldbusDigitalOutput : public WagoFieldbusIOModule
{
    Q_OBJECT

public:
    Q_INVOKABLE WagoFieldbusDigitalOutput(QObject *parent, zel::Context *cctx);
};

// WAGO 750-4xx analog inputs (input registers).
class ZEL_DRIVERS_EXPORT WagoFieldbusAnalogInput : public WagoFieldbusIOModule
{
    Q_OBJECT

public:
    Q_INVOKABLE WagoFieldbusAnalogInput(QObject *parent, zel::Context *cctx);
};

// WAGO 750-5xx analog outputs (holding registers).
class ZEL_DRIVERS_EXPORT WagoFieldbusAnalogOutput : public WagoFieldbusIOModule
{
    Q_OBJECT

public:
    Q_INVOKABLE WagoFieldbusAnalogOutput(QObject *parent, zel::Context *cctx);
};

// A WAGO 750-404 counter clamp measuring a frequency: "frequency" (the 32-bit count scaled by the
// acknowledged range) and "gate" from the three input words, "range", "do1", "do2" and
// "watchdog" (seconds) from and to the three output words. Writes compose the control word from
// the current raw values of all outputs. A "watchdog" outside 0 .. 65.535 s is refused. GUI
// thread only.
class ZEL_DRIVERS_EXPORT WagoFieldbusFrequency : public WagoFieldbusClamp, public BulkIoTrait
{
    Q_OBJECT
    Q_INTERFACES(zel::BulkIoTrait)
    Q_PROPERTY(zel::Parameter *do1 READ do1 CONSTANT)
    Q_PROPERTY(zel::Parameter *do2 READ do2 CONSTANT)
    Q_PROPERTY(zel::Parameter *frequency READ frequency CONSTANT)
    Q_PROPERTY(zel::Parameter *gate READ gate CONSTANT)
    Q_PROPERTY(zel::Parameter *range READ range CONSTANT)
    Q_PROPERTY(zel::Parameter *watchdog READ watchdog CONSTANT)

public:
    enum Id { Do1, Do2, Frequency, Gate, Range, Watchdog };

    Q_INVOKABLE WagoFieldbusFrequency(QObject *parent, zel::Context *cctx);

    Parameter *do1() const { return m_params[Do1]; }
    Parameter *do2() const { return m_params[Do2]; }
    Parameter *frequency() const { return m_params[Frequency]; }
    Parameter *gate() const { return m_params[Gate]; }
    Parameter *range() const { return m_params[Range]; }
    Parameter *watchdog() const { return m_params[Watchdog]; }

    Parameter *parm(const QString &key, bool create) override;
    using Device::parm;
    QStringList parmKeys() const override;
    void readRawBulk(std::span<Parameter *const> params, int groupId, IoCollector *collector,
                     Zel::IoFlags flags) override;
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;
    void setupProcessImage() override;

private:
    static void decodeInputs(WagoFieldbusClamp *clamp, const quint16 *words);
    static void decodeOutputs(WagoFieldbusClamp *clamp, const quint16 *words);

    // In ascending name order, which parm() relies on.
    std::array<Parameter *, 6> m_params {};
};

// A WAGO 750-511 two-channel pulse-width output: "pwm1" and "pwm2", duty cycles 0 .. 1 in output
// words 1 and 3 (32767 is full duty). Written values are clamped to 0 .. 1. GUI thread only.
class ZEL_DRIVERS_EXPORT WagoFieldbusPWM : public WagoFieldbusClamp, public BulkIoTrait
{
    Q_OBJECT
    Q_INTERFACES(zel::BulkIoTrait)

public:
    Q_INVOKABLE WagoFieldbusPWM(QObject *parent, zel::Context *cctx);

    Parameter *parm(const QString &key, bool create) override;
    using Device::parm;
    QStringList parmKeys() const override;
    void readRawBulk(std::span<Parameter *const> params, int groupId, IoCollector *collector,
                     Zel::IoFlags flags) override;
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;
    void setupProcessImage() override;

private:
    static void decodeOutputs(WagoFieldbusClamp *clamp, const quint16 *words);

    std::array<Parameter *, 2> m_params {};
};

} // namespace zel

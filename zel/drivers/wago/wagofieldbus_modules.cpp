#include "zel/drivers/wago/wagofieldbus_modules.h"

#include "zel/core/param/parameter.h"
#include "zel/drivers/modbus/modbusbulkiomapper.h"
#include "zel/drivers/modbus/modbusnode.h"
#include "zel/drivers/modbus/modbusdriver.h"
#include "zel/drivers/wago/wagofieldbus.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonObject>
#include <QMetaEnum>

#include <cmath>

namespace zel {

namespace {

const JsonTypeRegistration<WagoFieldbusDigitalInput>
        s_digitalInput(QStringLiteral("zel::WagoFieldbusDigitalInput"));
const JsonTypeRegistration<WagoFieldbusDigitalOutput>
        s_digitalOutput(QStringLiteral("zel::WagoFieldbusDigitalOutput"));
const JsonTypeRegistration<WagoFieldbusAnalogInput>
        s_analogInput(QStringLiteral("zel::WagoFieldbusAnalogInput"));
const JsonTypeRegistration<WagoFieldbusAnalogOutput>
        s_analogOutput(QStringLiteral("zel::WagoFieldbusAnalogOutput"));
const JsonTypeRegistration<WagoFieldbusFrequency>
        s_frequency(QStringLiteral("zel::WagoFieldbusFrequency"));
const JsonTypeRegistration<WagoFieldbusPWM> s_pwm(QStringLiteral("zel::WagoFieldbusPWM"));

// Writes one register or coil of a clamp and completes the collector with the outcome.
void writeWord(Device *clamp, ModbusNode *node, Modbus::Memory memory, int address, quint16 word,
               IoCollector *collector, Zel::IoFlags flags)
{
    const std::array<quint16, 1> words { word };
    ModbusDriver::writeRegisters(clamp, node, memory, address, words, collector, flags);
}

} // namespace

// --- channel clamps ---

WagoFieldbusIOModule::WagoFieldbusIOModule(QObject *parent, Context *context,
                                           Modbus::Memory memory, ConversionType mapping)
    : WagoFieldbusClamp(parent, context)
    , m_memory(memory)
{
    setReadyRequirement(DontCare);
    setMapping(mapping);
}

void WagoFieldbusIOModule::setChannels(int channels)
{
    if (channels < 0) {
        qWarning() << this << "zel::WagoFieldbusIOModule::setChannels" << channels
                   << "is negative, using 0";
        channels = 0;
    } else if (channels > MaxChannels) {
        qWarning() << this << "zel::WagoFieldbusIOModule::setChannels" << channels
                   << "exceeds" << MaxChannels << "channels, using" << MaxChannels;
        channels = MaxChannels;
    }
    if (channels == m_channels)
        return;
    while (m_chan.size() > channels) {
        Parameter *doomed = m_chan.takeLast();
        // Not polled from now on, so the poller does not read it before the event loop deletes
        // it.
        doomed->setPolled(false);
        doomed->deleteLater();
    }
    const bool writable = !Modbus::isReadOnly(m_memory);
    const bool grows = channels > m_chan.size();
    for (int i = int(m_chan.size()); i < channels; ++i) {
        auto *p = new Parameter(this, i, m_memory, QStringLiteral("channel%1").arg(i + 1));
        p->setWritable(writable);
        m_chan.append(p);
    }
    m_channels = channels;
    emit channelsChanged();
    emit parmKeysChanged();
    if (WagoFieldbus *c = coupler())
        c->invalidateConfiguration();
    emit constructedParametersChanged();
    // New channels of a clamp that is ready already would otherwise wait for the next
    // readiness transition to be polled.
    if (grows && ready())
        resyncParameters();
}

void WagoFieldbusIOModule::setMapping(ConversionType mapping)
{
    if (quint16(mapping) == m_converter.m_type)
        return;
    m_converter.m_type = quint16(mapping);
    emit mappingChanged();
}

Parameter *WagoFieldbusIOModule::parm(const QString &key, bool)
{
    bool ok = false;
    const int n = QStringView(key).mid(7).toInt(&ok);
    if (ok && n >= 1 && n <= m_chan.size())
        return m_chan[n - 1];
    qWarning() << this << "zel::WagoFieldbusIOModule::parm" << key << "Out of range";
    return nullptr;
}

QStringList WagoFieldbusIOModule::parmKeys() const
{
    Q_ASSERT(m_chan.size() == m_channels);
    return namesOf(m_chan);
}

void WagoFieldbusIOModule::readRawBulk(std::span<Parameter *const> params, int,
                                       IoCollector *collector, Zel::IoFlags flags)
{
    ModbusNode *node = prepareIo(collector);
    if (!node)
        return;
    auto *mapper = new ModbusBulkIoMapper(context(), &m_converter, m_memory);
    const int base = m_offset[m_memory];
    for (Parameter *p : params)
        mapper->add(base + p->paramId(), p, true);
    mapper->run(node, flags, collector);
}

void WagoFieldbusIOModule::writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                                    Zel::IoFlags flags)
{
    if (Modbus::isReadOnly(m_memory)) {
        ModbusDriver::refuse(collector, QStringLiteral("write not supported: input clamp"));
        return;
    }
    QString error;
    if (m_converter.m_type != ModbusCodec::BOOL && !ModbusDriver::finiteRaw(raw, &error)) {
        ModbusDriver::refuse(collector, error);
        return;
    }
    ModbusNode *node = prepareIo(collector);
    if (!node)
        return;
    quint16 word = 0;
    m_converter.encode(param, raw, &word);
    writeWord(this, node, m_memory, m_offset[m_memory] + param->paramId(), word, collector,
              flags);
}

void WagoFieldbusIOModule::setupProcessImage()
{
    WagoFieldbusClamp::setupProcessImage();
    m_size[m_memory] = m_channels;
}

bool WagoFieldbusIOModule::matchesConfiguration(WagoFieldbusClamp *scanned)
{
    const auto *module = qobject_cast<WagoFieldbusIOModule *>(scanned);
    return module && module->channels() == m_channels;
}

void WagoFieldbusIOModule::adoptConfiguration(WagoFieldbusClamp *scanned)
{
    if (const auto *module = qobject_cast<WagoFieldbusIOModule *>(scanned))
        setChannels(module->channels());
}

QJsonValue WagoFieldbusIOModule::toJson(JsonContext *context)
{
    QJsonObject json = Device::toJson(context).toObject();
    json.insert(QStringLiteral("channels"), m_channels);
    json.insert(QStringLiteral("mapping"), int(m_converter.m_type));
    return json;
}

void WagoFieldbusIOModule::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    const QJsonValue channels = object.value(QLatin1String("channels"));
    if (!channels.isUndefined()) {
        const double n = channels.toDouble(std::nan(""));
        if (!std::isfinite(n) || n != std::trunc(n))
            qWarning() << this << "zel::WagoFieldbusIOModule::fromJson"
                       << "Invalid channels" << channels;
        else
            setChannels(int(std::clamp(n, -1.0, double(MaxChannels + 1))));
    }
    const QJsonValue mapping = object.value(QLatin1String("mapping"));
    if (!mapping.isUndefined()) {
        const int value = mapping.toInt(-1);
        if (!QMetaEnum::fromType<ConversionType>().valueToKey(value))
            qWarning() << this << "zel::WagoFieldbusIOModule::fromJson"
                       << "Invalid mapping" << mapping;
        else
            setMapping(ConversionType(value));
    }
    Device::fromJson(json, context);
}

WagoFieldbusDigitalInput::WagoFieldbusDigitalInput(QObject *parent, Context *cctx)
    : WagoFieldbusIOModule(parent, cctx, Modbus::M_RO_BITS, BOOL)
{
}

WagoFieldbusDigitalOutput::WagoFieldbusDigitalOutput(QObject *parent, Context *cctx)
    : WagoFieldbusIOModule(parent, cctx, Modbus::M_RW_BITS, BOOL)
{
}

WagoFieldbusAnalogInput::WagoFieldbusAnalogInput(QObject *parent, Context *cctx)
    : WagoFieldbusIOModule(parent, cctx, Modbus::M_RO_WORDS, INT16_REAL)
{
}

WagoFieldbusAnalogOutput::WagoFieldbusAnalogOutput(QObject *parent, Context *cctx)
    : WagoFieldbusIOModule(parent, cctx, Modbus::M_RW_WORDS, INT16_REAL)
{
}

// --- 750-404 frequency counter ---

namespace {

constexpr double rangeFactors[4] { 0.001, 0.01, 0.1, 1.0 };
constexpr int frequencyImageWords = 3;
constexpr int pwmImageWords = 4;
constexpr double pwmFullDuty = 32767.0;

} // namespace

WagoFieldbusFrequency::WagoFieldbusFrequency(QObject *parent, Context *cctx)
    : WagoFieldbusClamp(parent, cctx)
{
    static const char *const names[] { "do1", "do2", "frequency", "gate", "range", "watchdog" };
    for (int id = Do1; id <= Watchdog; ++id) {
        const int area = id == Frequency || id == Gate ? Modbus::M_RO_WORDS : Modbus::M_RW_WORDS;
        auto *p = new Parameter(this, id, area, QString::fromLatin1(names[id]));
        p->setWritable(area == Modbus::M_RW_WORDS);
        m_params[size_t(id)] = p;
    }
}

Parameter *WagoFieldbusFrequency::parm(const QString &key, bool)
{
    return findSorted(m_params, key);
}

QStringList WagoFieldbusFrequency::parmKeys() const
{
    return namesOf(m_params);
}

void WagoFieldbusFrequency::setupProcessImage()
{
    WagoFieldbusClamp::setupProcessImage();
    m_size.roWords = frequencyImageWords;
    m_size.rwWords = frequencyImageWords;
}

void WagoFieldbusFrequency::decodeInputs(WagoFieldbusClamp *clamp, const quint16 *words)
{
    auto *self = static_cast<WagoFieldbusFrequency *>(clamp);
    storeRead(self->gate(), bool(words[0] & 0x20));
    const quint32 count = (quint32(words[2]) << 16) | words[1];
    storeRead(self->frequency(),
              count == 0xFFFFFFFFu ? QVariant() : QVariant(count * rangeFactors[words[0] & 3]));
}

void WagoFieldbusFrequency::decodeOutputs(WagoFieldbusClamp *clamp, const quint16 *words)
{
    auto *self = static_cast<WagoFieldbusFrequency *>(clamp);
    storeRead(self->range(), int(words[0] & 3));
    storeRead(self->do1(), bool(words[0] & 0x4));
    storeRead(self->do2(), bool(words[0] & 0x8));
    storeRead(self->watchdog(), words[1] * 0.001);
}

void WagoFieldbusFrequency::readRawBulk(std::span<Parameter *const>, int groupId,
                                        IoCollector *collector, Zel::IoFlags flags)
{
    if (groupId == Modbus::M_RO_WORDS)
        readImage(Modbus::M_RO_WORDS, frequencyImageWords, collector, flags, decodeInputs);
    else
        readImage(Modbus::M_RW_WORDS, frequencyImageWords, collector, flags, decodeOutputs);
}

void WagoFieldbusFrequency::writeRaw(Parameter *param, const QVariant &, IoCollector *collector,
                                     Zel::IoFlags flags)
{
    const int id = param->paramId();
    if (id != Do1 && id != Do2 && id != Range && id != Watchdog) {
        ModbusDriver::refuse(collector, QStringLiteral("write not supported: read-only"));
        return;
    }
    std::array<quint16, 2> words {};
    qsizetype count = 1;
    if (id == Watchdog) {
        QString error;
        const std::optional<double> seconds = ModbusDriver::finiteRaw(watchdog()->raw(), &error);
        if (!seconds) {
            ModbusDriver::refuse(collector, error);
            return;
        }
        const double milliseconds = std::trunc(*seconds * 1000.0);
        // The register holds 0 .. 65535 ms; a cut or wrapped time would arm another watchdog.
        if (milliseconds < 0.0 || milliseconds > 65535.0) {
            ModbusDriver::refuse(collector,
                                 QStringLiteral("write refused: watchdog %1 s is outside "
                                                "0 .. 65.535 s")
                                         .arg(*seconds));
            return;
        }
        words[1] = quint16(milliseconds);
        count = 2;
    }
    ModbusNode *node = prepareIo(collector);
    if (!node)
        return;
    words[0] = quint16((range()->raw().toUInt() & 3) | (do1()->raw().toBool() ? 0x4 : 0)
                       | (do2()->raw().toBool() ? 0x8 : 0) | (id == Watchdog ? 0x10 : 0));
    ModbusDriver::writeRegisters(this, node, Modbus::M_RW_WORDS, m_offset.rwWords,
                                 std::span<const quint16>(words.data(), size_t(count)), collector,
                                 flags);
}

// --- 750-511 pulse-width output ---

WagoFieldbusPWM::WagoFieldbusPWM(QObject *parent, Context *cctx)
    : WagoFieldbusClamp(parent, cctx)
{
    m_params[0] = new Parameter(this, 0, 0, QStringLiteral("pwm1"));
    m_params[1] = new Parameter(this, 1, 0, QStringLiteral("pwm2"));
}

Parameter *WagoFieldbusPWM::parm(const QString &key, bool)
{
    return findSorted(m_params, key);
}

QStringList WagoFieldbusPWM::parmKeys() const
{
    return namesOf(m_params);
}

void WagoFieldbusPWM::setupProcessImage()
{
    WagoFieldbusClamp::setupProcessImage();
    m_size.roWords = pwmImageWords;
    m_size.rwWords = pwmImageWords;
}

void WagoFieldbusPWM::decodeOutputs(WagoFieldbusClamp *clamp, const quint16 *words)
{
    auto *self = static_cast<WagoFieldbusPWM *>(clamp);
    storeRead(self->m_params[0], words[1] / pwmFullDuty);
    storeRead(self->m_params[1], words[3] / pwmFullDuty);
}

void WagoFieldbusPWM::readRawBulk(std::span<Parameter *const>, int, IoCollector *collector,
                                  Zel::IoFlags flags)
{
    readImage(Modbus::M_RW_WORDS, pwmImageWords, collector, flags, decodeOutputs);
}

void WagoFieldbusPWM::writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                               Zel::IoFlags flags)
{
    QString error;
    const std::optional<double> duty = ModbusDriver::finiteRaw(raw, &error);
    if (!duty) {
        ModbusDriver::refuse(collector, error);
        return;
    }
    ModbusNode *node = prepareIo(collector);
    if (!node)
        return;
    const auto word = quint16(std::clamp(std::round(*duty * pwmFullDuty), 0.0, pwmFullDuty));
    writeWord(this, node, Modbus::M_RW_WORDS, m_offset.rwWords + (param->paramId() == 0 ? 1 : 3),
              word, collector, flags);
}

} // namespace zel

/*
 * Presents the channels of an I/O module as parameters that are made when first asked for by name,
 * and moves their values over a Modbus node. The kind number ties everything together: it is the
 * parameter's groupId, the Modbus area, and the index into the counts, prefixes and JSON keys.
 * Setters and stored JSON both go through setCount, and the counts limit what parm creates and
 * parmKeys lists.
 */
#include "zel/drivers/icpdas/icpdaset7000.h"

#include "zel/core/param/parameter.h"
#include "zel/drivers/icpdas/icpdaset7000prefixes.h"
#include "zel/drivers/modbus/modbusbulkiomapper.h"
#include "zel/drivers/modbus/modbusdriver.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonObject>

#include <climits>

namespace zel {

namespace {

const JsonTypeRegistration<IcpDasET7000> s_type(QStringLiteral("zel::IcpDasET7000"));

// The order must follow the Kind enum, since parmKeys uses the kind as index.
constexpr std::array<QLatin1StringView, 4> Prefixes { icpDasET7000DiPrefix, icpDasET7000DoPrefix,
                                                      icpDasET7000AiPrefix, icpDasET7000AoPrefix };

// Also in Kind order. These strings are the JSON keys as well as the names in the warnings, so
// changing one makes stored counts unreadable.
constexpr std::array<const char *, 4> CountKeys { "digitalInputs", "digitalOutputs", "analogInputs",
                                                  "analogOutputs" };

// The channel number after the two-letter prefix: plain decimal digits only, so "do-1",
// "do+1" and "do 1" are no channels; nullopt also when it does not fit an int.
std::optional<int> channelNumber(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

} // namespace

ModbusCodec::RegisterType ET7000ModbusConverter::registerType(Parameter *parameter)
{
    // Relies on both analog kinds, 2 and 3, coming after the digital ones in the enum. The
    // parameter must not be null.
    return parameter->groupId() >= IcpDasET7000::AnalogInput ? INT16_REAL : BOOL;
}

ET7000ModbusConverter *IcpDasET7000::converter()
{
    static ET7000ModbusConverter s_converter;
    return &s_converter;
}

IcpDasET7000::IcpDasET7000(QObject *parent, Context *cctx)
    : SimpleDevice(parent, cctx)
    , m_tcpClient(this, cctx)
{
    m_node.setNodeId(1);
    m_node.setModbusClient(&m_tcpClient);
    connect(&m_node, &ModbusNode::connectedChanged, this, &Device::readyChanged);
}

// m_tcpClient is declared after m_node and so is destroyed first, while the node can still signal
// the lost connection.
IcpDasET7000::~IcpDasET7000()
{
    // The client goes before the base: its last connection change must not reach a device
    // that is half gone.
    disconnect(&m_node, nullptr, this, nullptr);
}

void IcpDasET7000::setCount(Kind kind, int count)
{
    if (count < 0) {
        qWarning().noquote() << static_cast<const DeviceBase *>(this) << CountKeys[kind] << count
                             << "is negative, using 0";
        count = 0;
    } else if (count > MaxChannels) {
        qWarning().noquote() << static_cast<const DeviceBase *>(this) << CountKeys[kind] << count
                             << "is more than" << MaxChannels << "channels, using" << MaxChannels;
        count = MaxChannels;
    }
    // Compared after the clamping, so setting -3 while the count is 0 logs a warning but signals
    // no change.
    if (m_counts[kind] == count)
        return;
    m_counts[kind] = count;
    switch (kind) {
    case DigitalInput:
        emit digitalInputsChanged();
        break;
    case DigitalOutput:
        emit digitalOutputsChanged();
        break;
    case AnalogInput:
        emit analogInputsChanged();
        break;
    case AnalogOutput:
        emit analogOutputsChanged();
        break;
    }
    if (!m_constructing)
        emit parmKeysChanged();
}

Parameter *IcpDasET7000::parm(const QString &key, bool create)
{
    // An existing parameter is returned before the count is looked at, so lowering a count does
    // not take away channels already made.
    if (Parameter *p = m_parameters.value(key))
        return p;
    // The size test also protects the access to the first two characters below.
    if (!create || key.size() < 2)
        return nullptr;
    // Only the two letters that tell the kind are looked at, so "xo1" is a digital output.
    const int kind = (key[0] == u'a' ? 2 : 0) + (key[1] == u'o' ? 1 : 0);
    // For "ao3" the kind is 2 + 1, an analog output, and the number is 3.
    const std::optional<int> n = channelNumber(QStringView(key).mid(2));
    // The count is an exclusive limit: with four digital outputs "do3" is made and "do4" is
    // refused.
    if (!n || *n >= m_counts[size_t(kind)])
        return nullptr;
    // The number becomes the paramId and the kind the groupId, from which reads and writes take
    // the register address and the area.
    auto *p = new Parameter(this, *n, kind, key);
    p->setWritable(kind == DigitalOutput || kind == AnalogOutput);
    m_parameters.insert(key, p);
    emit constructedParametersChanged();
    return p;
}

// Lists names from the counts alone, whether or not the parameters exist yet: two digital inputs
// and one digital output give "di0", "di1", "do0".
QStringList IcpDasET7000::parmKeys() const
{
    QStringList keys;
    keys.reserve(m_counts[0] + m_counts[1] + m_counts[2] + m_counts[3]);
    for (size_t kind = 0; kind < Prefixes.size(); ++kind) {
        const QString prefix(Prefixes[kind]);
        for (int n = 0; n < m_counts[kind]; ++n)
            keys.append(prefix + QString::number(n));
    }
    return keys;
}

void IcpDasET7000::readRawBulk(std::span<Parameter *const> params, int groupId,
                               IoCollector *collector, Zel::IoFlags flags)
{
    // One area serves the whole call, so the parameters passed together must all belong to
    // `groupId`.
    auto *mapper = new ModbusBulkIoMapper(context(), converter(), Modbus::Memory(groupId));
    for (Parameter *p : params)
        mapper->add(p->paramId(), p, true);
    mapper->run(&m_node, flags, collector);
}

void IcpDasET7000::writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                            Zel::IoFlags flags)
{
    // The node refuses the input areas itself, sending nothing.
    quint16 word = 0;
    converter()->encode(param, raw, &word);
    ModbusDriver::writeRegisters(this, &m_node, Modbus::Memory(param->groupId()), param->paramId(),
                                 std::span<const quint16>(&word, 1), collector, flags);
}

QJsonValue IcpDasET7000::toJson(JsonContext *context)
{
    QJsonObject json = SimpleDevice::toJson(context).toObject();
    for (size_t kind = 0; kind < CountKeys.size(); ++kind)
        json.insert(QLatin1String(CountKeys[kind]), m_counts[kind]);
    json.insert(QStringLiteral("modbusTcpClient"), context->toJson(&m_tcpClient));
    return json;
}

void IcpDasET7000::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    const QJsonValue client = object.value(QLatin1String("modbusTcpClient"));
    if (client.isObject())
        context->fromJson(&m_tcpClient, client);
    // The counts before the parameters, so that the stored channels can be made again.
    for (size_t kind = 0; kind < CountKeys.size(); ++kind) {
        const QJsonValue count = object.value(QLatin1String(CountKeys[kind]));
        // Converting a double outside the int range is undefined, so the value is bounded first:
        // 1e12 becomes INT_MAX, which setCount lowers to MaxChannels. A missing or non-numeric
        // count keeps the present one.
        if (count.isDouble())
            setCount(Kind(kind), int(qBound(double(INT_MIN), count.toDouble(), double(INT_MAX))));
    }
    SimpleDevice::fromJson(json, context);
}

// The QML engine calls this before it assigns properties and componentComplete afterwards. While
// the flag is set, setCount holds back parmKeysChanged.
void IcpDasET7000::classBegin()
{
    m_constructing = true;
}

void IcpDasET7000::componentComplete()
{
    if (!m_constructing)
        return;
    // Cleared before the signal, so that a count changed by a receiver is announced again.
    m_constructing = false;
    emit parmKeysChanged();
}

} // namespace zel

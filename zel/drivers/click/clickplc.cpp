#include "zel/drivers/click/clickplc.h"

#include "zel/core/param/parameter.h"
#include "zel/core/tables/csvparser.h"
#include "zel/drivers/modbus/modbusbulkiomapper.h"
#include "zel/drivers/modbus/modbusdriver.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonObject>

#include <array>

namespace zel {

namespace {

const JsonTypeRegistration<ClickPLC> s_type(QStringLiteral("zel::ClickPLC"));

struct IoType
{
    QLatin1StringView name;
    Modbus::Memory memory;
    ModbusCodec::RegisterType registerType;
};

constexpr std::array<IoType, 4> IoTypes {
    IoType { QLatin1StringView("Input(X)"), Modbus::M_RO_BITS, ModbusCodec::BOOL },
    IoType { QLatin1StringView("Output(Y)"), Modbus::M_RW_BITS, ModbusCodec::BOOL },
    IoType { QLatin1StringView("Input(DF)"), Modbus::M_RO_WORDS, ModbusCodec::FLOAT32_LE },
    IoType { QLatin1StringView("Output(DF)"), Modbus::M_RW_WORDS, ModbusCodec::FLOAT32_LE },
};

constexpr int MinFields = 11;
constexpr int TypeField = 2;
constexpr int NameField = 3;
constexpr int AddressField = 5;

quint32 keyOf(const Parameter *parameter)
{
    return (quint32(parameter->groupId()) << 16) | (quint32(parameter->paramId()) & 0xFFFF);
}

bool writableArea(int memory)
{
    return memory == Modbus::M_RW_BITS || memory == Modbus::M_RW_WORDS;
}

// Which records of the text hold a quoted field that is broken: never closed, or closed and
// followed by more than white space before its separator. The CSV reader keeps such fields
// silently, but a point read from a broken row may carry a wrong name or address, so those rows
// are dropped. Walks the text exactly as the reader does, so the flags line up with its records.
QList<bool> brokenRecords(QStringView text)
{
    constexpr QChar Comma = u',';
    constexpr QChar Quote = u'"';
    constexpr QChar Nul = u'\0';
    const qsizetype size = text.size();
    qsizetype pos = 0;
    qsizetype end = 0;
    qsizetype next = 0;
    const auto findLineEnd = [&](qsizetype from) {
        const qsizetype lineFeed = text.indexOf(u'\n', from);
        end = lineFeed < 0 ? size : lineFeed;
        next = lineFeed < 0 ? size : lineFeed + 1;
        if (end > from && text[end - 1] == u'\r')
            --end;
    };
    const auto closingQuote = [&](qsizetype from) -> qsizetype {
        for (qsizetype i = from; i < size; ++i) {
            if (text[i] == Nul)
                return -1;
            if (text[i] == Quote) {
                if (i + 1 < size && text[i + 1] == Quote) {
                    ++i;
                    continue;
                }
                return i;
            }
        }
        return -1;
    };

    QList<bool> broken;
    while (pos < size) {
        findLineEnd(pos);
        bool bad = false;
        while (pos < end && text[pos] != Nul) {
            while (pos < end && text[pos].isSpace())
                ++pos;
            if (pos < end && text[pos] == Quote) {
                const qsizetype close = closingQuote(pos + 1);
                if (close >= 0) {
                    pos = close + 1;
                    if (close >= end)
                        findLineEnd(pos);
                } else {
                    bad = true;
                    while (pos < end && text[pos] != Nul)
                        ++pos;
                }
                for (; pos < end && text[pos] != Comma && text[pos] != Nul; ++pos) {
                    if (!text[pos].isSpace())
                        bad = true;
                }
            } else {
                while (pos < end && text[pos] != Comma && text[pos] != Nul)
                    ++pos;
            }
            if (pos < end)
                ++pos;
        }
        broken.append(bad);
        pos = next;
    }
    return broken;
}

} // namespace

ModbusCodec::RegisterType ClickModbusConverter::registerType(Parameter *parameter)
{
    // A parameter without an entry never reaches the codec: the device refuses it first.
    const ClickIoEntry *entry = m_plc->entryOf(parameter);
    return entry ? RegisterType(entry->registerType) : BOOL;
}

ClickPLC::ClickPLC(QObject *parent, Context *cctx)
    : Device(parent, cctx)
    , m_tcpClient(this, cctx)
{
    m_node.setNodeId(1);
    m_node.setModbusClient(&m_tcpClient);
    connect(&m_node, &ModbusNode::connectedChanged, this, &Device::readyChanged);
}

ClickPLC::~ClickPLC()
{
    disconnect(&m_node, nullptr, this, nullptr);
    m_keys.clear();
    clearEntries(m_entries);
}

void ClickPLC::clearEntries(EntryMap &entries)
{
    for (auto &[name, entry] : entries)
        delete entry->parameter;
    entries.clear();
}

void ClickPLC::setConfig(const QString &config)
{
    if (config == m_config)
        return;
    m_config = config;
    parseConfig();
    emit configChanged();
}

void ClickPLC::parseConfig()
{
    EntryMap old;
    old.swap(m_entries);
    m_keys.clear();

    const QList<QStringList> rows = parseCsv(m_config);
    const QList<bool> broken = brokenRecords(m_config);
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList &fields = rows[r];
        if (fields.size() < MinFields || broken.value(r))
            continue;
        const QString &typeName = fields[TypeField];
        const IoType *type = nullptr;
        for (const IoType &t : IoTypes) {
            if (typeName == t.name)
                type = &t;
        }
        if (!type) {
            qWarning().noquote() << "zel::ClickPLC::parseConfig"
                                 << "Unknown I/O Type:" << QLatin1Char('"') + typeName + QLatin1Char('"');
            continue;
        }
        bool ok = false;
        int address = fields[AddressField].left(4).toInt(&ok, 16);
        // A sign is no hex digit: "-1" would otherwise become a negative register address.
        if (!ok || address < 0)
            address = 0;
        auto entry = std::make_unique<ClickIoEntry>();
        entry->name = fields[NameField];
        entry->registerType = type->registerType;
        entry->memory = type->memory;
        entry->address = address;
        // A later row of the same name replaces the earlier one, which never had a parameter.
        m_entries.insert_or_assign(entry->name, std::move(entry));
    }

    // Keyed after the names are settled, so no slot can point to a replaced entry. Points of
    // one key share their area and so their register type: any of them serves the I/O.
    for (auto &[name, entry] : m_entries) {
        m_keys.insert(entry->key(), entry.get());
        const auto previous = old.find(name);
        if (previous != old.end() && previous->second->memory == entry->memory
            && previous->second->address == entry->address) {
            entry->parameter = std::exchange(previous->second->parameter, nullptr);
        }
    }
    clearEntries(old);
    emit parmKeysChanged();
}

const ClickIoEntry *ClickPLC::entryOf(const Parameter *parameter) const
{
    return m_keys.value(keyOf(parameter));
}

Parameter *ClickPLC::parm(const QString &key, bool create)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return nullptr;
    ClickIoEntry *entry = it->second.get();
    if (entry->parameter || !create)
        return entry->parameter;
    auto *p = new Parameter(this, entry->address, entry->memory, entry->name);
    p->setWritable(writableArea(entry->memory));
    entry->parameter = p;
    emit constructedParametersChanged();
    return p;
}

QStringList ClickPLC::parmKeys() const
{
    QStringList keys;
    keys.reserve(qsizetype(m_entries.size()));
    for (const auto &[name, entry] : m_entries)
        keys.append(name);
    return keys;
}

void ClickPLC::readRawBulk(std::span<Parameter *const> params, int groupId, IoCollector *collector,
                           Zel::IoFlags flags)
{
    for (Parameter *p : params) {
        if (!entryOf(p)) {
            ModbusDriver::refuse(collector, QStringLiteral("No I/O entry for %1").arg(p->objectName()));
            return;
        }
    }
    auto *mapper = new ModbusBulkIoMapper(context(), &m_converter, Modbus::Memory(groupId));
    for (Parameter *p : params)
        mapper->add(p->paramId(), p, true);
    mapper->run(&m_node, flags, collector);
}

void ClickPLC::writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                        Zel::IoFlags flags)
{
    const ClickIoEntry *entry = entryOf(param);
    if (!entry) {
        ModbusDriver::refuse(collector,
                             QStringLiteral("No I/O entry for %1").arg(param->objectName()));
        return;
    }
    if (!writableArea(entry->memory)) {
        ModbusDriver::refuse(collector,
                             QStringLiteral("%1 is an input and cannot be written").arg(entry->name));
        return;
    }
    std::array<quint16, 20> registers {};
    const int count = m_converter.registerCount(param);
    m_converter.encode(param, raw, registers.data());
    ModbusDriver::writeRegisters(this, &m_node, Modbus::Memory(entry->memory), entry->address,
                                 std::span<const quint16>(registers.data(), size_t(count)),
                                 collector, flags);
}

QJsonValue ClickPLC::toJson(JsonContext *context)
{
    QJsonObject json = Device::toJson(context).toObject();
    json.insert(QStringLiteral("config"), m_config);
    json.insert(QStringLiteral("modbusTcpClient"), context->toJson(&m_tcpClient));
    return json;
}

void ClickPLC::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    // The points first, so that the stored parameters find them.
    setConfig(object.value(QLatin1String("config")).toString());
    const QJsonValue client = object.value(QLatin1String("modbusTcpClient"));
    if (client.isObject())
        context->fromJson(&m_tcpClient, client);
    Device::fromJson(json, context);
}

} // namespace zel

#include "zel/drivers/wago/wagofieldbus.h"

#include "zel/core/param/parameter.h"
#include "zel/drivers/modbus/modbusbulkiomapper.h"
#include "zel/drivers/modbus/modbusclientmessage.h"
#include "zel/drivers/modbus/modbusdriver.h"
#include "zel/drivers/wago/wagofieldbus_modules.h"
#include "zel/drivers/wago/wagofieldbustable.h"
#include "zel/drivers/wago/wagomacaddress.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonObject>
#include <QMetaEnum>
#include <QPointer>
#include <QRandomGenerator>

#include <array>

namespace zel {

namespace {

const JsonTypeRegistration<WagoFieldbus> s_type(QStringLiteral("zel::WagoFieldbus"));

using Conversion = WagoFieldbusIOModule::ConversionType;

// An analog module of the scan tables: its number behind "750-", channels and conversion.
struct AnalogModule
{
    quint16 number;
    quint8 channels;
    Conversion conversion;
};

constexpr std::array<AnalogModule, 31> analogInputModules { {
    { 452, 2, Conversion::INT16_REAL }, { 454, 2, Conversion::INT16_REAL },
    { 456, 2, Conversion::INT16_REAL }, { 462, 2, Conversion::INT16_REAL },
    { 465, 2, Conversion::INT16_REAL }, { 466, 2, Conversion::INT16_REAL },
    { 467, 2, Conversion::INT16_REAL }, { 472, 2, Conversion::INT16_REAL },
    { 474, 2, Conversion::INT16_REAL }, { 475, 2, Conversion::INT16_REAL },
    { 476, 2, Conversion::INT16_REAL }, { 477, 2, Conversion::INT16_REAL },
    { 478, 2, Conversion::INT16_REAL }, { 479, 2, Conversion::INT16_REAL },
    { 480, 2, Conversion::INT16_REAL }, { 481, 2, Conversion::INT16_REAL },
    { 483, 2, Conversion::INT16_REAL }, { 485, 2, Conversion::INT16_REAL },
    { 492, 2, Conversion::INT16_REAL }, { 461, 2, Conversion::PT100 },
    { 469, 2, Conversion::PT100 },      { 453, 4, Conversion::INT16_REAL },
    { 455, 4, Conversion::INT16_REAL }, { 457, 4, Conversion::INT16_REAL },
    { 459, 4, Conversion::INT16_REAL }, { 460, 4, Conversion::INT16_REAL },
    { 468, 4, Conversion::INT16_REAL }, { 451, 8, Conversion::INT16_REAL },
    { 458, 8, Conversion::INT16_REAL }, { 496, 8, Conversion::INT16_REAL },
    { 497, 8, Conversion::INT16_REAL },
} };

constexpr std::array<AnalogModule, 13> analogOutputModules { {
    { 550, 2, Conversion::INT16_REAL }, { 552, 2, Conversion::INT16_REAL },
    { 554, 2, Conversion::INT16_REAL }, { 556, 2, Conversion::INT16_REAL },
    { 560, 2, Conversion::INT16_REAL }, { 563, 2, Conversion::INT16_REAL },
    { 585, 2, Conversion::INT16_REAL }, { 562, 2, Conversion::UINT16_REAL },
    { 553, 4, Conversion::INT16_REAL }, { 555, 4, Conversion::INT16_REAL },
    { 557, 4, Conversion::INT16_REAL }, { 559, 4, Conversion::INT16_REAL },
    { 597, 8, Conversion::INT16_REAL },
} };

template<std::size_t N>
const AnalogModule *findModule(const std::array<AnalogModule, N> &table, int number)
{
    for (const AnalogModule &m : table) {
        if (m.number == number)
            return &m;
    }
    return nullptr;
}

QString stepName(int step)
{
    const char *key = QMetaEnum::fromType<WagoFieldbus::InitStep>().valueToKey(step);
    return key ? QString::fromLatin1(key) : QString::number(step);
}

} // namespace

ModbusCodec::RegisterType WagoCouplerConverter::registerType(Parameter *parameter)
{
    return RegisterType(wagoFieldbusTable[size_t(parameter->paramId())].registerType);
}

quint8 WagoCouplerConverter::registerCount(Parameter *parameter)
{
    if (wagoFieldbusTable[size_t(parameter->paramId())].registerType
        == wagoMacAddressRegisterType)
        return 3;
    return ModbusCodec::registerCount(parameter);
}

QVariant WagoCouplerConverter::decode(Parameter *parameter, const quint16 *registers)
{
    if (wagoFieldbusTable[size_t(parameter->paramId())].registerType
        == wagoMacAddressRegisterType)
        return wagoMacAddressText(std::span<const quint16>(registers, 3));
    return ModbusCodec::decode(parameter, registers);
}

WagoCouplerConverter *WagoFieldbus::converter()
{
    static WagoCouplerConverter s_converter;
    return &s_converter;
}

WagoFieldbus::WagoFieldbus(QObject *parent, Context *cctx)
    : Device(parent, cctx)
    , m_tcpClient(this, cctx)
{
    m_watchdogCounter = quint16(QRandomGenerator::global()->generate() & 0xFFFF);
    if (m_watchdogCounter == 0)
        m_watchdogCounter = 1;
    m_tcpClient.setMaxInflight(2);
    m_node.setNodeId(1);
    m_node.setModbusClient(&m_tcpClient);
    m_clamps.setObjectOwnership(true);
    m_clamps.setObjectParent(this);
    m_clamps.setElementType(&WagoFieldbusClamp::staticMetaObject);

    connect(&m_node, &ModbusNode::connectedChanged, this, &WagoFieldbus::connectedHandler);
    connect(&m_watchdogTimer, &QTimer::timeout, this, &WagoFieldbus::watchdog);
    connect(&m_clamps, &QAbstractItemModel::rowsInserted, this,
            &WagoFieldbus::invalidateConfiguration);
    // A clamp that joins a ready coupler gets no readiness transition: its parameters go to
    // the poller now.
    connect(&m_clamps, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                if (!m_ready)
                    return;
                for (int i = first; i <= last; ++i) {
                    if (WagoFieldbusClamp *clamp = clampAt(i))
                        clamp->resyncParameters();
                }
            });
    connect(&m_clamps, &QAbstractItemModel::rowsRemoved, this,
            &WagoFieldbus::invalidateConfiguration);
    connect(&m_clamps, &QAbstractItemModel::rowsMoved, this,
            &WagoFieldbus::invalidateConfiguration);
    connect(&m_clamps, &QAbstractItemModel::modelReset, this,
            &WagoFieldbus::invalidateConfiguration);
    connect(&m_clamps, &QAbstractItemModel::dataChanged, this,
            &WagoFieldbus::invalidateConfiguration);
}

WagoFieldbus::~WagoFieldbus()
{
    m_closing = true;
    m_watchdogTimer.stop();
    // Requests still queued fail here, while the clamps and the callers waiting for them are
    // all there: failed later, by the client's own destructor, they reached collectors that
    // had gone with the clamps.
    m_tcpClient.setConnection(nullptr);
    qDeleteAll(m_parameters);
    m_parameters.clear();
    // The clamps go with the list before the node and client they use.
    m_clamps.clear();
    disconnect(&m_node, nullptr, this, nullptr);
}

// --- connection, start-up sequence and watchdog ---

void WagoFieldbus::connectedHandler()
{
    const bool connected = m_node.connected();
    qInfo().noquote() << "[fieldbus] Connected:" << (connected ? "Yes" : "No");
    if (connected) {
        issueStep(READ_OUTPUT_WORDS_HANDLER);
        return;
    }
    m_watchdogTimer.stop();
    setReady(false);
}

void WagoFieldbus::issueStep(InitStep step)
{
    const auto done = [](WagoFieldbus *self, ModbusClientMessage *reply) {
        if (!self->m_closing)
            self->initStepDone(reply);
    };
    const auto write = [&](int address, quint16 value) {
        const std::array<quint16, 1> words { value };
        m_node.writeRwRegisters(address, words, this, done, step);
    };
    switch (step) {
    case READ_OUTPUT_WORDS_HANDLER:
        m_node.readRoRegisters(REG_OUTPUT_WORDS, 4, this, done, step);
        break;
    case READ_HEAD_STATION_HANDLER:
        m_node.readRoRegisters(REG_MODULE_TABLE, 1, this, done, step);
        break;
    case WD_RUNNING_HANDLER:
        m_node.readRwRegisters(REG_WD_RUNNING, 1, this, done, step);
        break;
    case WD_STOP_HANDLER:
        write(REG_WD_AC_STOP_SIMPLE, 0x55AA);
        break;
    case WD_SET_TIME_HANDLER:
        write(REG_WD_TIME, WatchdogTime);
        break;
    case WD_SET_ALTERNATIVE_HANDLER:
        write(REG_WD_ALTERNATIVE, 1);
        break;
    case WD_PAT_HANDLER:
        write(REG_WD_TRIGGER, m_watchdogCounter);
        break;
    }
}

void WagoFieldbus::initStepDone(ModbusClientMessage *reply)
{
    const int step = int(reply->code);
    const bool ok = reply->error.isEmpty();
    if (!ok)
        qWarning().noquote() << "[fieldbus] I/O Error:" << reply->error << "State:"
                             << stepName(step);
    switch (step) {
    case READ_OUTPUT_WORDS_HANDLER: {
        QDebug debug = qDebug().noquote();
        debug << "[fieldbus] Total Registers (bits)";
        for (quint16 v : reply->registers)
            debug << v;
        issueStep(READ_HEAD_STATION_HANDLER);
        break;
    }
    case READ_HEAD_STATION_HANDLER:
        if (ok && !reply->registers.empty() && reply->registers[0] != 0
            && reply->registers[0] != m_headStationVersion) {
            m_headStationVersion = reply->registers[0];
            emit headStationVersionChanged();
        }
        issueStep(WD_RUNNING_HANDLER);
        break;
    case WD_RUNNING_HANDLER:
        if (ok && !reply->registers.empty()) {
            switch (reply->registers[0]) {
            case 0:
                qInfo() << "[fieldbus] Watchdog was Disabled";
                break;
            case 1:
                qInfo() << "[fieldbus] Watchdog was Running";
                break;
            case 2:
                qInfo() << "[fieldbus] Watchdog was Expired";
                break;
            default:
                break;
            }
        }
        issueStep(WD_STOP_HANDLER);
        break;
    case WD_STOP_HANDLER:
        issueStep(WD_SET_TIME_HANDLER);
        break;
    case WD_SET_TIME_HANDLER:
        issueStep(WD_SET_ALTERNATIVE_HANDLER);
        break;
    case WD_SET_ALTERNATIVE_HANDLER:
        // A sequence that ran into a disconnect ends here: triggers start with the next connect.
        if (!m_node.connected())
            break;
        watchdog();
        m_watchdogTimer.start(TriggerIntervalMs);
        break;
    case WD_PAT_HANDLER:
        m_watchdogPending = false;
        if (ok && !m_ready)
            qInfo("[fieldbus] WAGO 750-%d is ready", m_headStationVersion);
        setReady(ok);
        break;
    default:
        break;
    }
}

void WagoFieldbus::watchdog()
{
    if (m_watchdogPending)
        return;
    m_watchdogPending = true;
    issueStep(WD_PAT_HANDLER);
    ++m_watchdogCounter;
}

void WagoFieldbus::setReady(bool ready)
{
    if (m_ready == ready)
        return;
    m_ready = ready;
    emit readyChanged();
}

// --- module scan ---

WagoFieldbusClamp *WagoFieldbus::clampAt(int index) const
{
    return qobject_cast<WagoFieldbusClamp *>(m_clamps.get(index));
}

void WagoFieldbus::loadConfiguration(ConfigMode mode)
{
    if (!m_node.connected()) {
        qWarning() << "[fieldbus] Error: Not connected";
        return;
    }
    m_node.readRoRegisters(
            REG_MODULE_TABLE, ModuleTableWords, this,
            [mode](WagoFieldbus *self, ModbusClientMessage *reply) {
                if (!self->m_closing)
                    self->scanDone(mode, reply);
            });
}

void WagoFieldbus::scanDone(ConfigMode mode, ModbusClientMessage *reply)
{
    if (!reply->error.isEmpty()) {
        // An empty table would pass for a coupler without modules.
        qWarning().noquote() << "[fieldbus] Error: module scan failed:" << reply->error;
        return;
    }
    int errors = 0;
    int position = 0;
    const auto &words = reply->registers;
    for (std::size_t index = 0; index < words.size() && words[index] != 0; ++index) {
        const quint16 word = words[index];
        if (index == 0) {
            qInfo("[fieldbus] Coupler 750-%d", word);
            if (word != m_headStationVersion) {
                m_headStationVersion = word;
                emit headStationVersionChanged();
            }
            continue;
        }
        WagoFieldbusClamp *scanned = nullptr;
        Context *cctx = context();
        if (word & 0x8000) {
            const int channels = (word >> 8) & 0x7F;
            const bool input = word & 1;
            qInfo("[fieldbus] Module 750-5xx: Digital %s, %d Channel", input ? "Input" : "Output",
                  channels);
            WagoFieldbusIOModule *module = input
                    ? static_cast<WagoFieldbusIOModule *>(new WagoFieldbusDigitalInput(this, cctx))
                    : new WagoFieldbusDigitalOutput(this, cctx);
            module->setChannels(channels);
            scanned = module;
        } else if (const AnalogModule *m = findModule(analogInputModules, word)) {
            qInfo("[fieldbus] Module 750-%d: Analog Input, %d Channel", word, m->channels);
            auto *module = new WagoFieldbusAnalogInput(this, cctx);
            module->setChannels(m->channels);
            module->setMapping(m->conversion);
            scanned = module;
        } else if (const AnalogModule *m = findModule(analogOutputModules, word)) {
            qInfo("[fieldbus] Module 750-%d: Analog Output, %d Channel", word, m->channels);
            auto *module = new WagoFieldbusAnalogOutput(this, cctx);
            module->setChannels(m->channels);
            module->setMapping(m->conversion);
            scanned = module;
        } else if (word == 404) {
            qInfo("[fieldbus] Module 750-404: Counter/Frequency");
            scanned = new WagoFieldbusFrequency(this, cctx);
        } else if (word == 511) {
            qInfo("[fieldbus] Module 750-511: Pulse Width Output");
            scanned = new WagoFieldbusPWM(this, cctx);
        } else {
            qInfo("[fieldbus] Module 750-%d: Unknown", word);
            ++errors;
            break;
        }
        if (mode == VERIFY_CONFIG)
            errors += verifyClamp(position, scanned);
        else
            adoptClamp(position, scanned);
        ++position;
    }
    if (errors)
        qInfo("[fieldbus] Configuration Errors: %d", errors);
    else
        qInfo("[fieldbus] Configuration OK");
}

int WagoFieldbus::verifyClamp(int position, WagoFieldbusClamp *scanned)
{
    int errors = 0;
    WagoFieldbusClamp *configured = position < m_clamps.length() ? clampAt(position) : nullptr;
    if (position >= m_clamps.length()) {
        qInfo("[fieldbus] Error: Missing clamp");
        errors = 1;
    } else if (!configured || configured->metaObject() != scanned->metaObject()) {
        qInfo("[fieldbus] Error: Incorrect clamp type");
        errors = 1;
    } else if (!configured->matchesConfiguration(scanned)) {
        qInfo("[fieldbus] Error: Configuration mismatch");
        errors = 1;
    }
    delete scanned;
    return errors;
}

void WagoFieldbus::adoptClamp(int position, WagoFieldbusClamp *scanned)
{
    if (position < m_clamps.length()) {
        WagoFieldbusClamp *configured = clampAt(position);
        if (configured && configured->metaObject() == scanned->metaObject()) {
            configured->adoptConfiguration(scanned);
            delete scanned;
            return;
        }
        for (int i = m_clamps.length() - 1; i >= position; --i)
            m_clamps.remove(i);
    }
    m_clamps.append(scanned);
}

// --- process-image layout ---

void WagoFieldbus::configure()
{
    if (m_configDirty)
        layOut();
}

void WagoFieldbus::layOut()
{
    WagoMem offset { 0, 512, 0, 512 };
    const int count = m_clamps.length();
    for (int i = 0; i < count; ++i) {
        WagoFieldbusClamp *clamp = clampAt(i);
        if (!clamp)
            continue;
        clamp->m_offset = offset;
        clamp->setupProcessImage();
        qDebug().noquote() << QStringLiteral("[fieldbus] module %1 off: %2 size: %3")
                                      .arg(i + 1)
                                      .arg(clamp->m_offset.toString(), clamp->m_size.toString());
        for (int area = 0; area < 4; ++area)
            offset[area] += clamp->m_size[area];
    }
    m_configDirty = false;
}

// --- coupler parameters ---

void WagoFieldbus::writeRaw(Parameter *, const QVariant &, IoCollector *collector, Zel::IoFlags)
{
    // Reporting success for a value that never reached the coupler would pass for a write.
    ModbusDriver::refuse(collector, QStringLiteral("write not supported: read-only"));
}

Parameter *WagoFieldbus::parm(const QString &key, bool)
{
    for (std::size_t id = 0; id < wagoFieldbusTable.size(); ++id) {
        const WagoFieldbusTableEntry &row = wagoFieldbusTable[id];
        if (row.name != key)
            continue;
        if (m_parameters.size() <= qsizetype(id))
            m_parameters.resize(qsizetype(id) + 1, nullptr);
        Parameter *&p = m_parameters[qsizetype(id)];
        if (!p) {
            p = new Parameter(this, int(id), 0, key);
            p->setPolledOnce(row.polledOnce);
            p->setWritable(false);
            emit constructedParametersChanged();
        }
        return p;
    }
    return nullptr;
}

QStringList WagoFieldbus::parmKeys() const
{
    QStringList keys;
    for (const WagoFieldbusTableEntry &row : wagoFieldbusTable)
        keys.append(QString(row.name));
    return keys;
}

QList<Parameter *> WagoFieldbus::constructedParameters() const
{
    QList<Parameter *> list;
    for (Parameter *p : m_parameters) {
        if (p)
            list.append(p);
    }
    return list;
}

void WagoFieldbus::readRawBulk(std::span<Parameter *const> params, int, IoCollector *collector,
                               Zel::IoFlags flags)
{
    auto *mapper = new ModbusBulkIoMapper(context(), converter(), Modbus::M_RW_WORDS);
    for (Parameter *p : params)
        mapper->add(wagoFieldbusTable[size_t(p->paramId())].address, p, false);
    mapper->run(&m_node, flags, collector);
}

// --- JSON ---

QJsonValue WagoFieldbus::toJson(JsonContext *context)
{
    QJsonObject json = Device::toJson(context).toObject();
    json.insert(QStringLiteral("clamps"), context->toJson(&m_clamps));
    json.insert(QStringLiteral("modbusTcpClient"), context->toJson(&m_tcpClient));
    return json;
}

void WagoFieldbus::fromJson(const QJsonValue &json, JsonContext *context)
{
    Device::fromJson(json, context);
    const QJsonObject object = json.toObject();
    const QJsonValue client = object.value(QLatin1String("modbusTcpClient"));
    if (client.isObject())
        context->fromJson(&m_tcpClient, client);
    const QJsonValue clamps = object.value(QLatin1String("clamps"));
    if (clamps.isArray())
        context->fromJson(&m_clamps, clamps);
}

} // namespace zel

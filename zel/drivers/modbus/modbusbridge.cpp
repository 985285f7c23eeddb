#include "zel/drivers/modbus/modbusbridge.h"

#include "zel/core/param/parameter.h"
#include "zel/drivers/modbus/modbuscodec.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/timebase.h"

#include <QDebug>
#include <QJsonObject>
#include <QTimer>
#include <QVarLengthArray>

#include <algorithm>

namespace zel {

namespace {

const JsonTypeRegistration<ModbusMapping> s_mappingType(QStringLiteral("zel::ModbusMapping"));
const JsonTypeRegistration<ModbusBridgeParameter>
        s_bridgeParameterType(QStringLiteral("zel::ModbusBridgeParameter"));
const JsonTypeRegistration<ModbusBridge> s_bridgeType(QStringLiteral("zel::ModbusBridge"));

bool isRegisterType(int encoding)
{
    return encoding >= 0 && encoding <= ModbusCodec::LastRegisterType;
}

// The entry's register count, 8 bits, as a layout pass stores it.
int wordsOf(const ModbusMapping *m)
{
    return quint8(registerCountOfType(ModbusCodec::RegisterType(m->encoding()), m->words()));
}

// The entry as the warnings name it: the exposed parameter, or the entry's own name while it
// has none.
QString nameOf(const ModbusBridgeParameter *p)
{
    return p->parameter() ? p->parameter()->name() : p->objectName();
}

} // namespace

ModbusMapping::ModbusMapping(QObject *parent)
    : QObject(parent)
{
    connect(this, &QObject::objectNameChanged, this, &ModbusMapping::mappingChanged);
}

ModbusMapping::~ModbusMapping() = default;

void ModbusMapping::setAddress(int address)
{
    m_hasAddress = true;
    if (m_address == address)
        return;
    m_address = address;
    emit addressChanged();
    emit mappingChanged();
}

void ModbusMapping::setWords(int words)
{
    if (m_words == words)
        return;
    m_words = words;
    emit wordsChanged();
    emit mappingChanged();
}

void ModbusMapping::setEncodingValue(int encoding)
{
    if (m_encoding == encoding)
        return;
    m_encoding = encoding;
    emit encodingChanged();
    emit mappingChanged();
}

void ModbusMapping::setMemoryValue(int memory)
{
    if (m_memory == memory)
        return;
    m_memory = memory;
    emit memoryChanged();
    emit mappingChanged();
}

bool ModbusMapping::isValid() const
{
    return m_memory >= 0 && m_memory <= 3 && isRegisterType(m_encoding);
}

QJsonValue ModbusMapping::toJson(JsonContext *)
{
    QJsonObject json;
    json.insert(QStringLiteral("objectName"), objectName());
    json.insert(QStringLiteral("address"), m_address);
    json.insert(QStringLiteral("words"), m_words);
    json.insert(QStringLiteral("encoding"), m_encoding);
    json.insert(QStringLiteral("memory"), m_memory);
    return json;
}

void ModbusMapping::fromJson(const QJsonValue &json, JsonContext *)
{
    const QJsonObject o = json.toObject();
    if (o.value(QLatin1String("objectName")).isString())
        setObjectName(o.value(QLatin1String("objectName")).toString());
    if (o.contains(QLatin1String("address")))
        setAddress(o.value(QLatin1String("address")).toInt(m_address));
    setWords(o.value(QLatin1String("words")).toInt(m_words));
    setEncodingValue(o.value(QLatin1String("encoding")).toInt(m_encoding));
    setMemoryValue(o.value(QLatin1String("memory")).toInt(m_memory));
}

ModbusBridgeParameter::ModbusBridgeParameter(QObject *parent)
    : ModbusMapping(parent)
{
}

ModbusBridgeParameter::~ModbusBridgeParameter() = default;

void ModbusBridgeParameter::setParameter(Parameter *parameter)
{
    if (m_parameter == parameter)
        return;
    if (m_parameter)
        disconnect(m_parameter, &QObject::destroyed, this,
                   &ModbusBridgeParameter::parameterDestroyedHandler);
    m_parameter = parameter;
    if (m_parameter)
        connect(m_parameter, &QObject::destroyed, this,
                &ModbusBridgeParameter::parameterDestroyedHandler);
    emit parameterChanged();
    emit mappingChanged();
}

void ModbusBridgeParameter::parameterDestroyedHandler(QObject *o)
{
    if (o != m_parameter)
        return;
    m_parameter = nullptr;
    emit parameterChanged();
}

QJsonValue ModbusBridgeParameter::toJson(JsonContext *context)
{
    QJsonObject json = ModbusMapping::toJson(context).toObject();
    json.insert(QStringLiteral("parameter"),
                m_parameter ? context->objectToIdValue(m_parameter) : QJsonValue());
    return json;
}

void ModbusBridgeParameter::fromJson(const QJsonValue &json, JsonContext *context)
{
    ModbusMapping::fromJson(json, context);
    const QJsonValue ref = json.toObject().value(QLatin1String("parameter"));
    if (ref.isUndefined() || ref.isNull())
        return;
    QPointer<ModbusBridgeParameter> self = this;
    context->objectFromDynId(ref, [self](QObject *o) {
        if (self)
            self->setParameter(qobject_cast<Parameter *>(o));
    });
}

ModbusBridge::ModbusBridge(QObject *parent, NameRegistry *registry)
    : QObject(parent)
    , m_registry(registry)
{
    if (registry)
        registry->category<ModbusBridge>()->trackObject(this);
    m_parameters.setObjectOwnership(true);
    connect(&m_node, &ModbusServerNode::dataAboutToBeRead, this,
            &ModbusBridge::dataAboutToBeReadHandler, Qt::DirectConnection);
    m_node.setWriteCheck([this](Modbus::Memory type, ushort addr, std::span<const quint16> values) {
        return writeHandler(type, addr, values);
    });
    connect(&m_parameters, &ObjectListModel::objectAdded, this, [this](QObject *o) {
        if (auto *p = qobject_cast<ModbusBridgeParameter *>(o))
            connect(p, &ModbusMapping::mappingChanged, this, &ModbusBridge::markDirty,
                    Qt::UniqueConnection);
        markDirty();
    });
    connect(&m_parameters, &ObjectListModel::objectRemoved, this, &ModbusBridge::markDirty);
}

ModbusBridge::~ModbusBridge()
{
    m_parameters.clear();
}

void ModbusBridge::markDirty()
{
    if (m_dirty)
        return;
    m_dirty = true;
    m_sorted.clear();
    QTimer::singleShot(0, this, &ModbusBridge::updateMapping);
}

void ModbusBridge::updateMapping()
{
    m_sorted.clear();
    int ends[4] = { 0, 0, 0, 0 };
    for (QObject *o : m_parameters.objects()) {
        auto *p = qobject_cast<ModbusBridgeParameter *>(o);
        if (!p || !p->parameter())
            continue;
        // Edited project data can hold an area or encoding that does not exist: refused like
        // an entry out of range.
        if (!p->isValid()) {
            qWarning() << "[modbusbridge]" << objectName() << "Address out of range:"
                       << nameOf(p);
            continue;
        }
        p->setWords(wordsOf(p));
        int &end = ends[p->memory()];
        if (p->address() < 0 || p->address() + p->words() > 65535) {
            qWarning() << "[modbusbridge]" << objectName() << "Address out of range:"
                       << nameOf(p);
        } else if (p->address() >= end) {
            m_sorted.append(p);
            end = p->address() + p->words();
        } else {
            qWarning() << "[modbusbridge]" << objectName() << "Address conflict detected for:"
                       << nameOf(p);
        }
    }
    // A fresh image: registers that a moved, removed or left-out entry held must not keep
    // serving its last value, and every accepted entry starts from its parameter's value.
    for (int i = 0; i < 4; ++i) {
        m_node.resize(Modbus::Memory(i), 0);
        m_node.resize(Modbus::Memory(i), ends[i]);
    }
    for (ModbusBridgeParameter *p : std::as_const(m_sorted))
        refresh(p);
    std::stable_sort(m_sorted.begin(), m_sorted.end(),
                     [](const ModbusMapping *a, const ModbusMapping *b) {
                         return a->address() < b->address();
                     });
    qInfo() << "[modbusbridge]" << objectName() << "R/O Bits:" << m_node.length(Modbus::M_RO_BITS)
            << "R/W Bits:" << m_node.length(Modbus::M_RW_BITS)
            << "R/O Words:" << m_node.length(Modbus::M_RO_WORDS)
            << "R/W Words:" << m_node.length(Modbus::M_RW_WORDS);
    m_dirty = false;
}

template<typename F>
void ModbusBridge::forEntriesStartingIn(Modbus::Memory type, int addr, int count, F f)
{
    auto it = std::lower_bound(m_sorted.cbegin(), m_sorted.cend(), addr,
                               [](const ModbusMapping *m, int a) { return m->address() < a; });
    for (; it != m_sorted.cend() && (*it)->address() < addr + count; ++it) {
        ModbusBridgeParameter *p = *it;
        if (p->memory() != type || !p->parameter())
            continue;
        f(p);
    }
}

void ModbusBridge::dataAboutToBeReadHandler(Modbus::Memory type, ushort addr, ushort count)
{
    if (m_dirty)
        return;
    forEntriesStartingIn(type, addr, count, [this](ModbusBridgeParameter *p) { refresh(p); });
}

void ModbusBridge::refresh(ModbusBridgeParameter *p)
{
    const int n = wordsOf(p);
    boost::container::small_vector<quint16, 20> registers(size_t(n), 0);
    encodeRegisters(ModbusCodec::RegisterType(p->encoding()), p->words(), p->parameter()->value(),
                    registers.data());
    m_node.write(p->memory(), ushort(p->address()), registers.data(), ushort(n));
}

int ModbusBridge::writeHandler(Modbus::Memory type, ushort addr, std::span<const quint16> values)
{
    if (m_dirty)
        return Modbus::EC_OK;
    const int end = int(addr) + int(values.size());
    // Every entry the write touches, also one that starts before it (at most 255 registers
    // long): a client may not change a read-only parameter's registers even in part.
    auto first = std::lower_bound(m_sorted.cbegin(), m_sorted.cend(), int(addr) - 255,
                                  [](const ModbusMapping *m, int a) { return m->address() < a; });
    // Guarded: what an assignment sets off may delete later entries or their parameters.
    QVarLengthArray<QPointer<ModbusBridgeParameter>, 16> assigned;
    for (auto it = first; it != m_sorted.cend() && (*it)->address() < end; ++it) {
        ModbusBridgeParameter *p = *it;
        if (p->memory() != type || !p->parameter() || p->address() + wordsOf(p) <= int(addr))
            continue;
        if (!p->parameter()->writable()) {
            qWarning() << "[modbusbridge]" << objectName() << "Parameter not writable:"
                       << nameOf(p);
            return Modbus::EC_ILLEGAL_DATA_ADDRESS;
        }
        // Only entries that start inside the write take a value.
        if (p->address() >= int(addr))
            assigned.append(p);
    }
    const double now = TimeBase::now();
    for (const QPointer<ModbusBridgeParameter> &p : std::as_const(assigned)) {
        if (!p || !p->parameter())
            continue;
        // The new registers, and those of the entry the write does not reach as the node holds
        // them.
        const int n = wordsOf(p);
        boost::container::small_vector<quint16, 20> registers(size_t(n), 0);
        for (int i = 0; i < n; ++i) {
            const int a = p->address() + i;
            registers[size_t(i)] = a < end ? values[size_t(a - int(addr))]
                                           : m_node.get(p->memory(), a);
        }
        const QVariant value
                = decodeRegisters(ModbusCodec::RegisterType(p->encoding()), n, registers.data());
        if (!p->parameter()->assignValue(value, Parameter::WfDefault, now)) {
            qWarning() << "[modbusbridge]" << objectName() << "Value refused:"
                       << nameOf(p) << value;
            return Modbus::EC_SLAVE_DEVICE_FAILURE;
        }
    }
    return Modbus::EC_OK;
}

QJsonValue ModbusBridge::toJson(JsonContext *context)
{
    QJsonObject json;
    json.insert(QStringLiteral("@id"), context->objectToId(this));
    json.insert(QStringLiteral("objectName"), objectName());
    json.insert(QStringLiteral("modbusNode"), m_node.toJson(context));
    json.insert(QStringLiteral("parameters"), m_parameters.toJson(context));
    return json;
}

void ModbusBridge::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject o = json.toObject();
    setObjectName(o.value(QLatin1String("objectName")).toString());
    m_node.fromJson(o.value(QLatin1String("modbusNode")), context);
    m_parameters.fromJson(o.value(QLatin1String("parameters")), context);
}

} // namespace zel

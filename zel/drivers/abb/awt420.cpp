/*
 * Presents the transmitter as a fixed set of read-only parameters built from awt420Table. A row's
 * index becomes the parameter's id, and later leads back from a parameter to its register type and
 * address. Bulk reads go through a mapper to the Modbus node, whose connection state also drives
 * the device's readiness. Storing and loading are left to ModbusDriver.
 */
#include "zel/drivers/abb/awt420.h"

#include "zel/core/param/enumcomponent.h"
#include "zel/core/param/parameter.h"
#include "zel/drivers/abb/awt420table.h"
#include "zel/drivers/modbus/modbusbulkiomapper.h"
#include "zel/drivers/modbus/modbusdriver.h"
#include "zel/serialize/jsontypemapper.h"

#include <QMetaEnum>

namespace zel {

namespace {

const JsonTypeRegistration<Awt420> s_type(QStringLiteral("zel::Awt420"));

} // namespace

ModbusCodec::RegisterType AwtMbConverter::registerType(Parameter *parameter)
{
    // The id is used as an index without a range check, so only parameters created from the table
    // may be passed in.
    return RegisterType(awt420Table[size_t(parameter->paramId())].registerType);
}

AwtMbConverter *Awt420::converter()
{
    static AwtMbConverter s_converter;
    return &s_converter;
}

Awt420::Awt420(QObject *parent, Context *cctx)
    : SimpleDevice(parent, cctx)
{
    const QMetaEnum sensorType = QMetaEnum::fromType<SensorType>();
    for (qsizetype i = 0; i < qsizetype(awt420Table.size()); ++i) {
        const Awt420TableEntry &row = awt420Table[size_t(i)];
        auto *p = new Parameter(this, int(i), row.group, QString(row.name));
        p->setWritable(false);
        // These rows hold a module code; the enum component ties it to the SensorType names, such
        // as 42 to ST_RDO.
        if (row.registerType == ModbusCodec::UINT16) {
            if (auto *e
                = qobject_cast<EnumComponent *>(p->getOrCreateComponent(Parameter::CID_Enum, true)))
                e->setMetaEnum(sensorType);
        }
        m_parameters.insert(p->objectName(), p);
    }
    connect(&m_modbus, &ModbusNode::connectedChanged, this, &Device::readyChanged);
}

void Awt420::writeRaw(Parameter *, const QVariant &, IoCollector *collector, Zel::IoFlags)
{
    // Reporting success for a value that never reached the instrument would pass for a write.
    ModbusDriver::refuse(collector, QStringLiteral("write not supported: read-only instrument"));
}

void Awt420::readRawBulk(std::span<Parameter *const> params, int groupId, IoCollector *collector,
                         Zel::IoFlags flags)
{
    // The group id doubles as the Modbus memory, so all parameters of one call must share it.
    auto *mapper = new ModbusBulkIoMapper(context(), converter(), Modbus::Memory(groupId));
    for (Parameter *p : params)
        mapper->add(awt420Table[size_t(p->paramId())].address, p, true);
    mapper->run(&m_modbus, flags, collector);
}

QJsonValue Awt420::toJson(JsonContext *context)
{
    return ModbusDriver::toJson(this, &m_modbus, context);
}

void Awt420::fromJson(const QJsonValue &json, JsonContext *context)
{
    ModbusDriver::fromJson(this, &m_modbus, json, context);
}

} // namespace zel

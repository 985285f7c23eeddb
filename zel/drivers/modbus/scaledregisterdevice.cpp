/*
 * Turns each row of a register table into a parameter and moves its values over one Modbus node. A
 * parameter's id is its row number, and reads, their replies and writes all find address or scale
 * through it. Detection is a separate chain: startAutoDetect sends a probe, and probeDone either
 * ends the run or sends the next one.
 */
#include "zel/drivers/modbus/scaledregisterdevice.h"

#include "zel/core/param/parameter.h"
#include "zel/drivers/modbus/modbusclientmessage.h"
#include "zel/drivers/modbus/modbusdriver.h"

namespace zel {

namespace {

constexpr int MaxProbes = 5;

} // namespace

ScaledRegisterDevice::ScaledRegisterDevice(QObject *parent, Context *cctx,
                                           std::span<const ScaledRegister> table,
                                           int probeAddress)
    : SimpleDevice(parent, cctx)
    , m_table(table)
    , m_probeAddress(probeAddress)
{
    for (qsizetype i = 0; i < qsizetype(m_table.size()); ++i) {
        const ScaledRegister &row = m_table[size_t(i)];
        auto *p = new Parameter(this, int(i), 0, QString(row.name));
        p->setWritable(row.writable);
        m_parameters.insert(p->objectName(), p);
    }
}

void ScaledRegisterDevice::readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags)
{
    ModbusDriver::readSingle(this, &m_modbus, param, Modbus::M_RW_WORDS,
                             m_table[size_t(param->paramId())].address, 1, collector, flags,
                             &ScaledRegisterDevice::completeRead);
}

void ScaledRegisterDevice::completeRead(Device *device, Parameter *param, IoCollector *collector,
                                        ModbusClientMessage *reply)
{
    const auto *self = static_cast<ScaledRegisterDevice *>(device);
    // A double, so the division keeps the fraction: a register of 235 with scale 10 gives 23.5.
    const double scale = self->m_table[size_t(param->paramId())].scale;
    // The registers are touched only when the reply has no error; a failed reply is still
    // delivered, with 0.0 in place of a value.
    ModbusDriver::deliver(param, collector, reply,
                          reply->error.isEmpty() ? reply->registers[0] / scale : 0.0);
}

void ScaledRegisterDevice::writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                                    Zel::IoFlags flags)
{
    const ScaledRegister &row = m_table[size_t(param->paramId())];
    QString error;
    const std::optional<quint16> word = ModbusDriver::scaledRegister(raw, row.scale, &error);
    // A value the register cannot hold ends here: the error goes to the collector and no write is
    // requested.
    if (!word) {
        ModbusDriver::refuse(collector, error);
        return;
    }
    ModbusDriver::writeRegisters(this, &m_modbus, Modbus::M_RW_WORDS, row.address,
                                 std::span<const quint16>(&*word, 1), collector, flags);
}

QJsonValue ScaledRegisterDevice::toJson(JsonContext *context)
{
    return ModbusDriver::toJson(this, &m_modbus, context);
}

void ScaledRegisterDevice::fromJson(const QJsonValue &json, JsonContext *context)
{
    ModbusDriver::fromJson(this, &m_modbus, json, context);
}

void ScaledRegisterDevice::startAutoDetect()
{
    sendProbe(1);
}

void ScaledRegisterDevice::sendProbe(int attempt)
{
    // The attempt number travels with the request and comes back as the reply's code, so no member
    // has to count the probes.
    m_modbus.readRwRegisters(m_probeAddress, 1, this, &ScaledRegisterDevice::probeDone, attempt);
}

void ScaledRegisterDevice::probeDone(ModbusClientMessage *reply)
{
    const int attempt = int(reply->code);
    if (reply->error.isEmpty()) {
        m_autoDetected = true;
        emit autoDetectedChanged(true);
    } else if (attempt < MaxProbes) {
        sendProbe(attempt + 1);
    } else {
        // Reached when probe 5 fails. The signal goes out even if the value is unchanged, so a run
        // without an answer is reported too.
        m_autoDetected = false;
        emit autoDetectedChanged(false);
    }
}

} // namespace zel

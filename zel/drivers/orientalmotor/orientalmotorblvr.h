#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/simpledevice.h"
#include "zel/core/io/bulkiotrait.h"
#include "zel/drivers/modbus/modbuscodec.h"
#include "zel/drivers/modbus/modbusnode.h"

#include <span>

namespace zel {

// The register types of the BLV-R parameters, from the drive's table by paramId. Stateless;
// one object serves every drive.
class ZEL_DRIVERS_EXPORT OrientalMotorBLVRConverter : public ModbusCodec
{
public:
    RegisterType registerType(Parameter *parameter) override;
};

// An Oriental Motor BLV-R brushless motor drive: twelve 32-bit values in holding register
// pairs, high word first (operation data, drive input and status, velocity, temperatures), and
// commands that write operation blocks (start, stop), the drive input (enable, disable) and the
// non-volatile memory triggers. The status word is polled even when nobody named it: while the
// drive reports itself on, every change of the status sends the velocity again, so a drive
// that was switched on at its panel runs at the set velocity. Ready while the node is
// connected. GUI thread only.
class ZEL_DRIVERS_EXPORT OrientalMotorBLVR : public SimpleDevice, public BulkIoTrait
{
    Q_OBJECT
    Q_INTERFACES(zel::BulkIoTrait)
    Q_PROPERTY(zel::ModbusNode *modbus READ modbus CONSTANT)

public:
    enum OperationType { StopNormal = 0, AbsolutePositioning = 1, Velocity = 16, ImmediateStop = 32 };
    Q_ENUM(OperationType)

    enum Trigger { OnVelocity = -4, DontStart = 0, NormalStart = 1 };
    Q_ENUM(Trigger)

    enum OutputFlags {
        F_ON_MON = 1 << 0,
        F_PLOOP_MON = 1 << 1,
        F_TRQ_LMTD = 1 << 2,
        F_RDY_DD_OPE = 1 << 3,
        F_ABSPEN = 1 << 4,
        F_STOP_R = 1 << 5,
        F_FREE_R = 1 << 6,
        F_ALM_A = 1 << 7,
        F_SYS_BSY = 1 << 8,
        F_IN_POS = 1 << 9,
        F_RDY_HOME_OPE = 1 << 10,
        F_RDY_FWRV_OPE = 1 << 11,
        F_RDY_SD_OPE = 1 << 12,
        F_MOVE = 1 << 13,
        F_VA = 1 << 14,
        F_TCL = 1 << 15,
        F_INFO = 1 << 16,
        F_INFO_MNT_G = 1 << 17,
        F_INFO_DRVTMP = 1 << 18,
        F_INFO_MTRTMP = 1 << 19,
        F_INFO_TRQ = 1 << 20,
        F_INFO_WATT = 1 << 21,
        F_INFO_VOLT_H = 1 << 22,
        F_INFO_VOLT_L = 1 << 23,
        F_INFO_START_G = 1 << 24,
        F_INFO_USRIO_G = 1 << 25,
        F_UNUSED1 = 1 << 26,
        F_UNUSED2 = 1 << 27,
        F_UNUSED3 = 1 << 28,
        F_UNUSED4 = 1 << 29,
        F_INFO_USR_OUT0 = 1 << 30,
        F_INFO_USR_OUT1 = -2147483647 - 1
    };
    Q_ENUM(OutputFlags)

    // The velocity a start sends while OP_VELOCITY holds no usable value.
    static constexpr quint32 DefaultStartVelocity = 1000;

    Q_INVOKABLE OrientalMotorBLVR(QObject *parent, zel::Context *cctx);

    ModbusNode *modbus() { return &m_modbus; }

    bool ready() const override { return m_modbus.connected(); }
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;
    AutoPoller *autoPoller() const override { return m_modbus.autoPoller(); }
    void readRawBulk(std::span<Parameter *const> params, int groupId, IoCollector *collector,
                     Zel::IoFlags flags) override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    static OrientalMotorBLVRConverter *converter();

private slots:
    void statusChanged();

public:
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void enable();
    Q_INVOKABLE void disable();
    Q_INVOKABLE void readNV();
    Q_INVOKABLE void writeNV();
    Q_INVOKABLE void resetNV();

private:
    // Sends 32-bit words, high word first, from `address`.
    void command(int address, std::span<const quint32> words);
    void operationBlock(quint32 type, quint32 velocity);

    ModbusNode m_modbus;
};

} // namespace zel

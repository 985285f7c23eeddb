#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/device.h"
#include "zel/core/io/bulkiotrait.h"
#include "zel/drivers/modbus/modbuscodec.h"
#include "zel/drivers/modbus/modbusnode.h"

#include <QList>

namespace zel {

// The registers of digiLine parameters, looked up in the shared table by paramId: texts take
// their byte length in registers at two bytes each, and floats (low word first) of 1.0e37 or
// more, the sensor's mark for "no reading", decode as NaN. Stateless; one object serves every
// digiLine device.
class ZEL_DRIVERS_EXPORT DigilineMbConverter : public ModbusCodec
{
public:
    QVariant decode(Parameter *parameter, const quint16 *registers) override;
    quint8 registerCount(Parameter *parameter) override;
    RegisterType registerType(Parameter *parameter) override;

    // A float in two registers, the first holding the low 16 bits.
    static double decodeFloat(const quint16 *registers);
};

// A Jumo digiLine digital sensor on one Modbus unit. It offers the 24 registers of the shared
// table by name but makes a parameter only when asked by name with the create flag (the user,
// a script or a loaded project), so a device holds just the parameters in use. Only the four
// interface settings are writable. COMP_CONDUCTIVITY takes its unit from the unit text the
// sensor reports. Owns its parameters; ready while the node is connected. GUI thread only.
class ZEL_DRIVERS_EXPORT JumoDigiLineBase : public Device, public BulkIoTrait
{
    Q_OBJECT
    Q_INTERFACES(zel::BulkIoTrait)
    Q_PROPERTY(zel::ModbusNode *modbus READ modbus CONSTANT)

public:
    enum SensorSubtype {
        SS_pH = 0,
        SS_Redox = 1,
        SS_T = 2,
        SS_pH_T = 3,
        SS_pH_analog_out = 4,
        SS_Redox_analog_out = 5,
        SS_T_analog_out = 6,
        SS_pH_T_analog_out = 7
    };
    Q_ENUM(SensorSubtype)

    ~JumoDigiLineBase() override;

    ModbusNode *modbus() { return &m_modbus; }

    bool ready() const override { return m_modbus.connected(); }
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;
    AutoPoller *autoPoller() const override { return m_modbus.autoPoller(); }
    Parameter *parm(const QString &key, bool create) override;
    using Device::parm;
    QStringList parmKeys() const override;
    void readRawBulk(std::span<Parameter *const> params, int groupId, IoCollector *collector,
                     Zel::IoFlags flags) override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    static DigilineMbConverter *converter();

protected:
    JumoDigiLineBase(QObject *parent, Context *cctx);

private:
    ModbusNode m_modbus;
    // By table row; null where no parameter has been made.
    QList<Parameter *> m_slots;
};

// The digiLine conductivity sensor (CR/Ci), proposing the compensated conductivity and
// temperature.
class ZEL_DRIVERS_EXPORT JumoDigiLineCR : public JumoDigiLineBase
{
    Q_OBJECT

public:
    Q_INVOKABLE JumoDigiLineCR(QObject *parent, zel::Context *cctx);

    QStringList defaultParameters() const override;
};

// The digiLine pH, redox and temperature sensor, proposing the compensated pH and temperature.
class ZEL_DRIVERS_EXPORT JumoDigiLinePH : public JumoDigiLineBase
{
    Q_OBJECT

public:
    Q_INVOKABLE JumoDigiLinePH(QObject *parent, zel::Context *cctx);

    QStringList defaultParameters() const override;
};

} // namespace zel

#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/device.h"
#include "zel/core/io/bulkiotrait.h"
#include "zel/drivers/modbus/modbusbridge.h"
#include "zel/drivers/modbus/modbusbulkiomapper.h"
#include "zel/drivers/modbus/modbuscodec.h"
#include "zel/drivers/modbus/modbusnode.h"
#include "zel/serialize/objectlistmodel.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <tsl/robin_map.h>

namespace zel {

// One entry of a generic Modbus device's register table: a mapping whose name is the name of
// the device parameter it defines, and whether that parameter is polled cyclically or only
// until a valid value arrived (configuration data). JSON "zel::ModbusDeviceParameter".
class ZEL_DRIVERS_EXPORT ModbusDeviceParameter : public ModbusMapping
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(
        bool configuration READ configuration WRITE setConfiguration NOTIFY configurationChanged)
    Q_PROPERTY(bool polled READ polled WRITE setPolled NOTIFY polledChanged)

public:
    Q_INVOKABLE explicit ModbusDeviceParameter(QObject *parent = nullptr);
    ~ModbusDeviceParameter() override;

    bool configuration() const { return m_configuration; }
    void setConfiguration(bool configuration);
    bool polled() const { return m_polled; }
    void setPolled(bool polled);

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void configurationChanged();
    void polledChanged();

private:
    bool m_configuration = false;
    bool m_polled = true;
};

// The codec of every generic Modbus device: a parameter's register count and encoding are
// those of the device's mapping under (groupId, paramId). A parameter without one has 0
// registers, so it is never read and never written. Stateless; one instance serves all.
class ZEL_DRIVERS_EXPORT GenModbusCodec : public ModbusCodec
{
public:
    quint8 registerCount(Parameter *parameter) override;
    RegisterType registerType(Parameter *parameter) override;

    static GenModbusCodec *instance();
};

// A Modbus instrument described by the project instead of a driver: the user's register
// table (`mapping`) names the values of one Modbus unit, and each name becomes a parameter of
// the device on demand, carrying its mapping's address as paramId and its area as groupId.
// Parameters are read in merged block reads per area (a block the instrument refuses for its
// registers is read in parts, so that one wrong row fails alone) and written one at a time
// (functions 15 and 16); a parameter is writable exactly when its area is. Changes of the
// table take effect in one layout pass on the next pass of the event loop. Parameters without a
// valid mapping, and writes to read-only areas, fail with an error and send nothing. Ready while
// its node's client is connected; polled by that client's poller. Owns its node, its table and its
// parameters. JSON "zel::ModbusDevice"; GUI thread only.
class ZEL_DRIVERS_EXPORT ModbusDevice : public Device, public BulkIoTrait
{
    Q_OBJECT
    Q_INTERFACES(zel::BulkIoTrait)
    Q_PROPERTY(zel::ModbusNode *modbus READ modbus CONSTANT)
    Q_PROPERTY(zel::ObjectListModel *mapping READ mapping CONSTANT)

public:
    Q_INVOKABLE ModbusDevice(QObject *parent, zel::Context *context);
    ~ModbusDevice() override;

    ModbusNode *modbus() { return &m_modbus; }
    ObjectListModel *mapping() { return &m_mapping; }

    // The key of a register in the lookup by area and address.
    static quint32 mappingKey(int area, int address)
    {
        return (quint32(area) << 16) | (quint32(address) & 0xFFFFu);
    }
    // The mapping of the parameter's (groupId, paramId); null while a layout pass is pending
    // or when there is none.
    ModbusDeviceParameter *mappingOf(const Parameter *parameter) const;
    bool isDirty() const { return m_dirty; }

    bool ready() const override { return m_modbus.connected(); }
    void writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                  Zel::IoFlags flags) override;
    AutoPoller *autoPoller() const override { return m_modbus.autoPoller(); }
    Parameter *parm(const QString &key, bool create) override;
    void destroyParameter(Parameter *param) override;
    QStringList parmKeys() const override { return m_names; }
    QList<Parameter *> constructedParameters() const override { return m_parameters; }

    void readRawBulk(std::span<Parameter *const> params, int groupId, IoCollector *collector,
                     Zel::IoFlags flags) override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

private slots:
    void markDirty();
    void updateMapping();

private:
    void applyMapping(Parameter *parameter, const ModbusDeviceParameter *entry);
    // A row added without an address: into the area of the table's last row, after the
    // highest register mapped there (or into the first gap that holds it when that runs past
    // the address space), so that it never lands on a mapping already there.
    void placeNewEntry(ModbusDeviceParameter *entry);

    // What a read needs of a mapping, by mappingKey: a poll looks each parameter up once
    // here instead of asking the codec, and so the mapping object, for each of its figures.
    struct Layout
    {
        quint8 encoding;
        quint8 words;
    };

    // The entries of the last bulk read of an area of at least two parameters, handed to the
    // next read of the same parameters while nothing they came from has changed: no parameter
    // made or destroyed in the context since (one made where a destroyed one lived has a new
    // handle, and the count of live ones falls with each one destroyed), and no layout pass or
    // new identifiers. Kept only for reads of this device's own parameters, which only this
    // device renumbers, and only when every parameter had a mapping.
    struct ReadPlan
    {
        int groupId = 0;
        std::vector<Parameter *> parameters;
        std::shared_ptr<const ModbusBulkIoMapper::Plan> mapperPlan;
        quint64 handleEnd = 0;
        quint32 liveHandles = 0;
        quint64 layoutGeneration = 0;
    };
    bool planHolds(const ReadPlan &plan, std::span<Parameter *const> params) const;

    ModbusNode m_modbus;
    ObjectListModel m_mapping;
    bool m_dirty = false;
    // The table is being read from JSON: its rows keep the addresses stored.
    bool m_reading = false;
    quint64 m_layoutGeneration = 0;
    std::vector<ReadPlan> m_readPlans;
    QHash<quint32, ModbusDeviceParameter *> m_byKey;
    tsl::robin_map<quint32, Layout> m_layout;
    QHash<QString, ModbusDeviceParameter *> m_byName;
    QStringList m_names;
    // The created parameters: by name, and in the order they were made.
    QHash<QString, Parameter *> m_parameterByName;
    QList<Parameter *> m_parameters;
};

} // namespace zel

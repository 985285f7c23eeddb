#pragma once

#include "zel_drivers_export.h"

#include "zel/drivers/modbus/modbus.h"
#include "zel/drivers/modbus/modbusservernode.h"
#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/objectlistmodel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zel {

class NameRegistry;
class Parameter;

// Where one value lives in Modbus memory: area, first register, register count and the
// encoding between registers and value (the codec's register types). A layout pass of the
// owner recomputes `words` from the encoding; only the text encoding keeps a free count.
// Owners listen to mappingChanged alone. JSON "zel::ModbusMapping".
class ZEL_DRIVERS_EXPORT ModbusMapping : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(int address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(int words READ words WRITE setWords NOTIFY wordsChanged)
    Q_PROPERTY(zel::ModbusMapping::Encoding encoding READ encoding WRITE setEncoding NOTIFY
                   encodingChanged)
    Q_PROPERTY(zel::Modbus::Memory memory READ memory WRITE setMemory NOTIFY memoryChanged)

public:
    enum Encoding {
        FLOAT32_BE = 0,
        INT32_BE = 1,
        UINT32_BE = 2,
        INT16 = 5,
        UINT16 = 6,
        INT16_REAL = 7,
        UINT16_REAL = 8,
        BOOL = 10,
        FLOAT32_LE = 11,
        STRING_UTF8_BE = 15,
        UINT32_LE = 16
    };
    Q_ENUM(Encoding)

    explicit ModbusMapping(QObject *parent = nullptr);
    ~ModbusMapping() override;

    int address() const { return m_address; }
    void setAddress(int address);
    // Whether the mapping was given an address, set or read from JSON. A new one stands at 0
    // until then, and the list it joins may place it.
    bool hasAddress() const { return m_hasAddress; }
    int words() const { return m_words; }
    void setWords(int words);
    Encoding encoding() const { return Encoding(m_encoding); }
    void setEncoding(Encoding encoding) { setEncodingValue(int(encoding)); }
    Modbus::Memory memory() const { return Modbus::Memory(m_memory); }
    void setMemory(Modbus::Memory memory) { setMemoryValue(int(memory)); }
    // The stored numbers as they stand, also those that name no area or encoding (edited
    // project data); memory() and encoding() are meant for valid entries only.
    void setEncodingValue(int encoding);
    void setMemoryValue(int memory);

    // Stored values only edited project data can hold: an area outside 0..3 or an encoding
    // outside the codec's register types. Owners refuse such entries.
    bool isValid() const;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void addressChanged();
    void wordsChanged();
    void encodingChanged();
    void memoryChanged();
    void mappingChanged();

private:
    int m_address = 0;
    int m_words = 0;
    int m_encoding = FLOAT32_BE;
    int m_memory = Modbus::M_RO_WORDS;
    bool m_hasAddress = false;
};

// A mapping that exposes one parameter through a ModbusBridge. The parameter is not owned;
// its destruction clears the reference. JSON "zel::ModbusBridgeParameter".
class ZEL_DRIVERS_EXPORT ModbusBridgeParameter : public ModbusMapping
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/parameter.h")
    Q_PROPERTY(zel::Parameter *parameter READ parameter WRITE setParameter NOTIFY
                   parameterChanged)

public:
    Q_INVOKABLE explicit ModbusBridgeParameter(QObject *parent = nullptr);
    ~ModbusBridgeParameter() override;

    Parameter *parameter() const { return m_parameter; }
    void setParameter(Parameter *parameter);

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void parameterChanged();

private slots:
    void parameterDestroyedHandler(QObject *o);

private:
    Parameter *m_parameter = nullptr;
};

// Exposes chosen parameters to outside Modbus clients through a server node of its own: the
// entries are laid out in the node's four areas (ascending per area, at most once per pass of
// the event loop), refreshed from their engineering values just before a client reads them,
// and client writes become value assignments. Modbus carries no authentication, so a client
// write reaches only parameters that are writable: a write that touches an entry of a
// parameter that is not writable is answered with exception 02 (illegal data address), one
// whose value a parameter refuses with 04 (server device failure), and the registers stay as
// they were. JSON "zel::ModbusBridge"; GUI thread only.
class ZEL_DRIVERS_EXPORT ModbusBridge : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    Q_PROPERTY(zel::ModbusServerNode *modbusNode READ modbusNode CONSTANT)
    Q_PROPERTY(zel::ObjectListModel *parameters READ parameters CONSTANT)

public:
    Q_INVOKABLE ModbusBridge(QObject *parent, zel::NameRegistry *registry);
    ~ModbusBridge() override;

    ModbusServerNode *modbusNode() { return &m_node; }
    ObjectListModel *parameters() { return &m_parameters; }
    // The entries of the current layout by address (empty while a pass is pending).
    const QList<ModbusBridgeParameter *> &layout() const { return m_sorted; }
    bool isDirty() const { return m_dirty; }

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

public slots:
    void markDirty();

private slots:
    void updateMapping();
    void dataAboutToBeReadHandler(zel::Modbus::Memory type, ushort addr, ushort count);

private:
    // Decides a client's write before the node copies it: assigns the entries that start in
    // it, or refuses it with an exception code.
    int writeHandler(Modbus::Memory type, ushort addr, std::span<const quint16> values);
    template<typename F> void forEntriesStartingIn(Modbus::Memory type, int addr, int count, F f);
    // Writes the entry's registers from its parameter's value.
    void refresh(ModbusBridgeParameter *p);

    ModbusServerNode m_node;
    NameRegistry *m_registry;
    bool m_dirty = false;
    QList<ModbusBridgeParameter *> m_sorted;
    ObjectListModel m_parameters;
};

} // namespace zel

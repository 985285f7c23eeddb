#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/device.h"
#include "zel/drivers/modbus/modbus.h"

#include <QtQml/qqmlregistration.h>

#include <span>

namespace zel {

class ModbusNode;
class WagoFieldbus;

// The first address (offset) or the extent (size) of a clamp in each of the four areas of the
// coupler's process image, in the order of Modbus::Memory: bits for the bit areas, 16-bit words
// for the word areas.
struct ZEL_DRIVERS_EXPORT WagoMem
{
    qint32 roBits = 0;
    qint32 rwBits = 0;
    qint32 roWords = 0;
    qint32 rwWords = 0;

    qint32 &operator[](int memory) { return (&roBits)[memory]; }
    qint32 operator[](int memory) const { return (&roBits)[memory]; }
    // "Mem(roBits, rwBits, roWords, rwWords)".
    QString toString() const;
};

// One I/O module plugged behind a WAGO coupler: a device of its own whose only way to the
// hardware is the coupler (its QObject parent), through the coupler's node at the addresses the
// coupler's layout pass writes into m_offset. A clamp occupies m_size of the process image,
// which it declares in setupProcessImage; it is ready while the coupler is and is polled by the
// coupler's poller. The module scan compares and copies clamp settings through
// matchesConfiguration and adoptConfiguration. Without a coupler parent a clamp is never ready,
// has no poller and fails its I/O with "no fieldbus coupler". GUI thread only.
class ZEL_DRIVERS_EXPORT WagoFieldbusClamp : public Device
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Abstract Class")

public:
    WagoFieldbusClamp(QObject *parent, Context *context);

    bool ready() const override;
    // "<coupler>:<clamp>" (object names).
    QString toString() const override;
    AutoPoller *autoPoller() const override;

    // Called by the coupler's layout pass right after it has set m_offset; subclasses call the
    // base (which forwards the coupler's readiness) and then fill m_size.
    virtual void setupProcessImage();
    // Whether this configured clamp agrees with `scanned`, a clamp of the same class made by the
    // coupler's module scan.
    virtual bool matchesConfiguration(WagoFieldbusClamp *scanned);
    // Takes over the settings of `scanned` (same class, made by the module scan).
    virtual void adoptConfiguration(WagoFieldbusClamp *scanned);

    WagoMem m_offset;
    WagoMem m_size;

protected:
    WagoFieldbus *coupler() const;
    // The coupler's node after its layout pass; null (with the collector failed) without one.
    ModbusNode *prepareIo(IoCollector *collector);
    // Stores a value this clamp decoded itself, unless the parameter has a write queued or in
    // flight: a poll reply that crosses an assignment must not restore the old value, which the
    // next composed write would then send.
    static void storeRead(Parameter *parameter, const QVariant &raw);
    // The parameter named `name` among `sorted` (ascending object names), else null.
    static Parameter *findSorted(std::span<Parameter *const> sorted, const QString &name);
    static QStringList namesOf(std::span<Parameter *const> parameters);

    // Reads the first `count` registers of the clamp's image in `memory` (after the layout
    // pass); on success hands the words to `decode`, then completes the collector with the
    // reply's error text.
    using ImageDecoder = void (*)(WagoFieldbusClamp *clamp, const quint16 *words);
    void readImage(Modbus::Memory memory, int count, IoCollector *collector, Zel::IoFlags flags,
                   ImageDecoder decode);
};

} // namespace zel

#include "zel/drivers/wago/wagofieldbusclamp.h"

#include "zel/core/param/parameter.h"
#include "zel/drivers/modbus/modbusdriver.h"
#include "zel/drivers/wago/wagofieldbus.h"

#include <algorithm>

namespace zel {

QString WagoMem::toString() const
{
    return QStringLiteral("Mem(%1, %2, %3, %4)").arg(roBits).arg(rwBits).arg(roWords).arg(rwWords);
}

WagoFieldbusClamp::WagoFieldbusClamp(QObject *parent, Context *context)
    : Device(parent, context)
{
    // Forwarded from the start, not only from the first layout pass: the layout runs before a
    // clamp's I/O, and without the forwarded readiness its parameters would never reach the
    // poller, so no I/O would ever come.
    if (WagoFieldbus *c = coupler())
        connect(c, &Device::readyChanged, this, &Device::readyChanged, Qt::UniqueConnection);
}

WagoFieldbus *WagoFieldbusClamp::coupler() const
{
    return qobject_cast<WagoFieldbus *>(parent());
}

bool WagoFieldbusClamp::ready() const
{
    const WagoFieldbus *c = coupler();
    return c && c->ready();
}

QString WagoFieldbusClamp::toString() const
{
    const WagoFieldbus *c = coupler();
    return (c ? c->objectName() : QString()) + QLatin1Char(':') + objectName();
}

AutoPoller *WagoFieldbusClamp::autoPoller() const
{
    const WagoFieldbus *c = coupler();
    return c ? c->autoPoller() : nullptr;
}

void WagoFieldbusClamp::setupProcessImage()
{
    if (WagoFieldbus *c = coupler()) {
        connect(c, &Device::readyChanged, this, &Device::readyChanged, Qt::UniqueConnection);
    }
}

bool WagoFieldbusClamp::matchesConfiguration(WagoFieldbusClamp *)
{
    return true;
}

void WagoFieldbusClamp::adoptConfiguration(WagoFieldbusClamp *) { }

ModbusNode *WagoFieldbusClamp::prepareIo(IoCollector *collector)
{
    WagoFieldbus *c = coupler();
    if (!c) {
        ModbusDriver::refuse(collector, QStringLiteral("no fieldbus coupler"));
        return nullptr;
    }
    c->configure();
    return c->node();
}

void WagoFieldbusClamp::readImage(Modbus::Memory memory, int count, IoCollector *collector,
                                  Zel::IoFlags flags, ImageDecoder decode)
{
    ModbusNode *node = prepareIo(collector);
    if (!node)
        return;
    // Bound to the clamp: a clamp deleted meanwhile has completed its tracked calls itself.
    node->readRegistersAsync(
            memory, m_offset[memory], count, this,
            [collector, decode](WagoFieldbusClamp *clamp, ModbusClientMessage *reply) {
                if (reply->error.isEmpty())
                    decode(clamp, reply->registers.data());
                collector->complete(*reply);
            },
            0, flags);
}

void WagoFieldbusClamp::storeRead(Parameter *parameter, const QVariant &raw)
{
    parameter->setRawRead(raw);
}

Parameter *WagoFieldbusClamp::findSorted(std::span<Parameter *const> sorted, const QString &name)
{
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), name,
                                     [](const Parameter *p, const QString &key) {
                                         return p->objectName() < key;
                                     });
    return it != sorted.end() && (*it)->objectName() == name ? *it : nullptr;
}

QStringList WagoFieldbusClamp::namesOf(std::span<Parameter *const> parameters)
{
    QStringList names;
    names.reserve(qsizetype(parameters.size()));
    for (const Parameter *p : parameters)
        names.append(p->objectName());
    return names;
}

} // namespace zel

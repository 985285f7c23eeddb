/*
 * Creates the balance's one read-only parameter, with id and group 0, and enters it under its
 * object name; client handling comes from the base class.
 */
#include "zel/drivers/balances/balancedevice.h"

#include "zel/core/param/parameter.h"

#include <QJsonObject>

namespace zel {

BalanceDevice::BalanceDevice(QObject *parent, Context *context)
    : OwnedClientDevice<SimpleDevice>(parent, context)
    , m_measurement(new Parameter(this, 0, 0, QStringLiteral("measurement")))
{
    m_parameters.insert(m_measurement->objectName(), m_measurement);
    m_measurement->setWritable(false);
}

BalanceDevice::~BalanceDevice() = default;

} // namespace zel

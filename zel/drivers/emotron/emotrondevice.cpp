/*
 * Supplies ScaledRegisterDevice with the Emotron register table and probe register, and registers
 * the device type for JSON under its name.
 */
#include "zel/drivers/emotron/emotrondevice.h"

#include "zel/drivers/emotron/emotrontable.h"
#include "zel/serialize/jsontypemapper.h"

namespace zel {

namespace {

const JsonTypeRegistration<EmotronDevice> s_type(QStringLiteral("zel::EmotronDevice"));

} // namespace

EmotronDevice::EmotronDevice(QObject *parent, Context *cctx)
    : ScaledRegisterDevice(parent, cctx, emotronTable, 2100)
{
}

} // namespace zel

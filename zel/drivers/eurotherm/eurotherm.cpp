/*
 * Runs the generic scaled-register device on the Eurotherm's fixed parameter table and registers
 * the type for JSON.
 */
#include "zel/drivers/eurotherm/eurotherm.h"

#include "zel/drivers/eurotherm/eurothermtable.h"
#include "zel/serialize/jsontypemapper.h"

namespace zel {

namespace {

const JsonTypeRegistration<Eurotherm> s_type(QStringLiteral("zel::Eurotherm"));

} // namespace

Eurotherm::Eurotherm(QObject *parent, Context *cctx)
    : ScaledRegisterDevice(parent, cctx, eurothermTable, 1)
{
}

} // namespace zel

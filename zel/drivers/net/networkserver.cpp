/*
 * Passes the parent to QObject; accepting connections is left to subclasses.
 */
#include "zel/drivers/net/networkserver.h"

namespace zel {

NetworkServer::NetworkServer(QObject *parent)
    : QObject(parent)
{
}

NetworkServer::~NetworkServer() = default;

} // namespace zel

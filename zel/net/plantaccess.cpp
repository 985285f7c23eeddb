/*
 * Holds one process-wide state and announces its changes through a single instance made on first
 * use. startMirroring applies from any state, mirroringEnded only leads from Mirroring to Closed,
 * and projectOpening only from Closed to Open, so opening a project while mirroring changes
 * nothing.
 */
#include "zel/net/plantaccess.h"

namespace zel {

std::atomic<PlantAccess::State> PlantAccess::s_state = PlantAccess::Open;
QString PlantAccess::s_server;

PlantAccess::PlantAccess(QObject *parent)
    : QObject(parent)
{
}

PlantAccess *PlantAccess::instance()
{
    static PlantAccess *access = new PlantAccess;
    return access;
}

void PlantAccess::setState(State state)
{
    if (s_state == state)
        return;
    s_state = state;
    emit instance()->stateChanged();
}

void PlantAccess::startMirroring(const QString &server)
{
    // Also when only the server changes, on a reconnection to another one.
    s_server = server;
    // Stored directly because setState returns early when the state is already Mirroring, and a
    // change of server would go unannounced.
    s_state = Mirroring;
    emit instance()->stateChanged();
}

void PlantAccess::mirroringEnded()
{
    if (s_state == Mirroring)
        setState(Closed);
}

void PlantAccess::projectOpening()
{
    if (s_state == Closed)
        setState(Open);
}

void PlantAccess::reset()
{
    s_server.clear();
    setState(Open);
}

} // namespace zel

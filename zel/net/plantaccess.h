#pragma once

#include "zel_net_export.h"

#include <QObject>
#include <QString>

#include <atomic>

namespace zel {

// Whether this instance may act on the plant itself: open instrument connections, serial
// ports, databases, HTTP services and vendor libraries, listen for field devices, run poll and
// write cycles, step software devices and plant models, let controllers compute and keep a
// persistence store. A client of another instance is a view of that instance's plant: from the
// moment it connects its devices stay closed, and they stay closed after the connection goes,
// for the mirrored project is still loaded, until the user opens or creates a project. The
// Net moves the state; the project manager opens the plant again; every opener asks allowed().
// Process-wide; moved on the GUI thread.
class ZEL_NET_EXPORT PlantAccess : public QObject
{
    Q_OBJECT

public:
    enum State {
        // This instance runs its own plant.
        Open,
        // Connected as a client: the server runs the plant, this instance mirrors it.
        Mirroring,
        // The connection is gone, the mirrored project still loaded.
        Closed
    };
    Q_ENUM(State)

    static PlantAccess *instance();

    // Also asked on device threads.
    static bool allowed() { return s_state.load(std::memory_order_relaxed) == Open; }
    static State state() { return s_state.load(std::memory_order_relaxed); }
    // "host:port" of the server mirrored now or last.
    static QString server() { return s_server; }

    // Called by the Net when a client connection stands and when it is gone.
    static void startMirroring(const QString &server);
    static void mirroringEnded();
    // A project of this instance's own is about to be built: its devices may open, unless the
    // instance still mirrors a server.
    static void projectOpening();
    // For tests: back to a plant of its own.
    static void reset();

signals:
    void stateChanged();

private:
    explicit PlantAccess(QObject *parent = nullptr);
    static void setState(State state);

    static std::atomic<State> s_state;
    static QString s_server;
};

} // namespace zel

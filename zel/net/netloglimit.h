#pragma once

#include "zel_net_export.h"

#include <QHash>
#include <QString>

namespace zel {

// Keeps a peer from flooding the log: at most one warning per peer address and kind every ten
// seconds of the time base's monotonic clock; the lines left out meanwhile are counted into the
// next one that is written. One per Net, on the GUI thread.
class ZEL_NET_EXPORT NetLogLimit
{
public:
    enum Kind {
        RefusedPeer,
        TooManyConnections,
        LongLine,
        InvalidLine,
        InvalidCommand,
        IgnoredPush,
        WrongTransport,
        BufferBudget,
        SilentPeer,
    };

    static constexpr double Interval = 10.0;
    // Entries are forgotten once they are this many past their interval; a flood from many
    // addresses holds the table to about the addresses of the last interval.
    static constexpr int PruneAbove = 1024;

    // Whether a line of `kind` about `peer` may be written now. When it may, the suffix to
    // append (" (3 more left out)", or empty) is put into `suffix`.
    bool admit(const QString &peer, Kind kind, QString *suffix);

private:
    struct Entry
    {
        double last = 0;
        int leftOut = 0;
    };
    void prune(double now);

    QHash<QString, Entry> m_entries;
};

} // namespace zel

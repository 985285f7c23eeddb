#pragma once

#include "zel_net_export.h"

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QStringList>

namespace zel {

// The peers a serving instance accepts: single addresses ("192.168.1.20", "::1") and CIDR
// ranges ("10.0.0.0/8", "fd00::/8"). An IPv4 peer that reaches a dual-stack server as an
// IPv4-mapped IPv6 address is matched as the IPv4 address. Entries that are neither are left
// out and reported through `invalid`. The default is loopback only. Plain value type.
class ZEL_NET_EXPORT NetAllowList
{
public:
    static QStringList defaultEntries();

    NetAllowList();
    explicit NetAllowList(const QStringList &entries, QStringList *invalid = nullptr);

    bool contains(const QHostAddress &address) const;

    // The address as it is matched: IPv4-mapped IPv6 addresses as IPv4, without scope id.
    static QHostAddress plainAddress(const QHostAddress &address);
    bool isEmpty() const { return m_ranges.isEmpty(); }

    // True when every allowed network lies in the loopback range (127.0.0.0/8, ::1): a server
    // then needs to be reachable on this machine only.
    bool isLoopbackOnly() const;
    // Where a server that admits these peers listens: the loopback addresses (127.0.0.1, ::1)
    // when only loopback peers are allowed, else every interface (QHostAddress::Any).
    QList<QHostAddress> listenAddresses() const;

private:
    QList<QPair<QHostAddress, int>> m_ranges;
};

} // namespace zel

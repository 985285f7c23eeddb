/*
 * Turns text entries into address and prefix pairs once, in the constructor, then answers from
 * that list who may connect and where to listen. Ranges and peers both go through plainAddress,
 * since a subnet test between IPv4 and IPv6 never matches. An empty list admits nobody, yet still
 * counts as loopback only.
 */
#include "zel/net/netallowlist.h"

namespace zel {

QHostAddress NetAllowList::plainAddress(const QHostAddress &address)
{
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        bool isV4 = false;
        const quint32 v4 = address.toIPv4Address(&isV4);
        if (isV4)
            return QHostAddress(v4);
    }
    // A scope id ("fe80::1%eth0") takes no part in the match.
    QHostAddress withoutScope = address;
    withoutScope.setScopeId(QString());
    return withoutScope;
}

QStringList NetAllowList::defaultEntries()
{
    return {QStringLiteral("127.0.0.0/8"), QStringLiteral("::1")};
}

NetAllowList::NetAllowList()
    : NetAllowList(defaultEntries())
{
}

NetAllowList::NetAllowList(const QStringList &entries, QStringList *invalid)
{
    for (const QString &entry : entries) {
        const QString text = entry.trimmed();
        QPair<QHostAddress, int> range(QHostAddress(), -1);
        if (text.contains(QLatin1Char('/'))) {
            range = QHostAddress::parseSubnet(text);
        } else {
            QHostAddress address;
            // A bare address gets the full-length prefix, 32 or 128, and so matches itself alone.
            if (address.setAddress(text))
                range = {address, address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128};
        }
        if (range.first.isNull() || range.second < 0) {
            // The entry is reported untrimmed, as the caller passed it, and the remaining ones are
            // still read.
            if (invalid)
                invalid->append(entry);
            continue;
        }
        const QHostAddress address = plainAddress(range.first);
        int prefix = range.second;
        // An IPv4-mapped range ("::ffff:10.0.0.0/104") is the IPv4 range it maps.
        if (address.protocol() != range.first.protocol())
            prefix = qMax(0, prefix - 96);
        m_ranges.append({address, prefix});
    }
}

bool NetAllowList::contains(const QHostAddress &address) const
{
    const QHostAddress peer = plainAddress(address);
    for (const auto &range : m_ranges) {
        if (peer.isInSubnet(range.first, range.second))
            return true;
    }
    return false;
}

bool NetAllowList::isLoopbackOnly() const
{
    const QHostAddress v4Loopback(QStringLiteral("127.0.0.0"));
    for (const auto &range : m_ranges) {
        if (range.first.protocol() == QAbstractSocket::IPv4Protocol) {
            if (range.second < 8 || !range.first.isInSubnet(v4Loopback, 8))
                return false;
        } else if (range.first != QHostAddress(QHostAddress::LocalHostIPv6) || range.second != 128) {
            return false;
        }
    }
    return true;
}

QList<QHostAddress> NetAllowList::listenAddresses() const
{
    if (isLoopbackOnly())
        return {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)};
    return {QHostAddress(QHostAddress::Any)};
}

} // namespace zel

#pragma once

// What a test run in a network namespace of its own (zel_add_test's PRIVATE_NET: unshare
// --net with its user mapped to root there) needs of it: a fixed port such as the instance
// network's collides with no other test, and a packet filter touches nothing outside.

#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ztest {

// A fresh network namespace has its loopback interface down.
inline bool bringLoopbackUp(QString *problem)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        *problem = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok && !(request.ifr_flags & IFF_UP)) {
        request.ifr_flags |= IFF_UP;
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    if (!ok)
        *problem = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return ok;
}

// Only "lo" among the interfaces: the namespace is the test's own. (Not /sys/class/net: sysfs
// shows the namespace of whoever mounted it.)
inline bool inOwnNamespace()
{
    struct if_nameindex *names = ::if_nameindex();
    if (!names)
        return false;
    QStringList found;
    for (const struct if_nameindex *name = names; name->if_index != 0; ++name)
        found.append(QString::fromLocal8Bit(name->if_name));
    ::if_freenameindex(names);
    return found == QStringList { QStringLiteral("lo") };
}

} // namespace ztest

// In a test function: skips outside a namespace of the test's own, else brings its loopback up.
#define ZTEST_REQUIRE_OWN_NETWORK()                                                                \
    do {                                                                                           \
        if (!ztest::inOwnNamespace())                                                              \
            QSKIP("not in a network namespace of its own (unshare --net)");                        \
        QString zTestProblem_;                                                                     \
        QVERIFY2(ztest::bringLoopbackUp(&zTestProblem_), qPrintable(zTestProblem_));               \
    } while (false)

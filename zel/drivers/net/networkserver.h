#pragma once

#include "zel_drivers_export.h"

#include <QIODevice>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zel {

// The accepting side of the server stack: announces each connection it accepts as a QIODevice
// (newConnection), which it keeps owning. A MessageServer attached to it reads the requests.
// TcpNetworkServer and SerialNetworkServer implement it. GUI thread only.
class ZEL_DRIVERS_EXPORT NetworkServer : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit NetworkServer(QObject *parent = nullptr);
    ~NetworkServer() override;

signals:
    void newConnection(QIODevice *io);
};

} // namespace zel

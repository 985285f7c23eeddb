#pragma once

#include "app_core_export.h"

#include "zel/serialize/jsonserializable.h"
#include "zel/utils/logmodel.h"

#include <QObject>
#include <QString>

namespace zel {
class NameRegistry;
class SystemIdProvider;
} // namespace zel

// An audit log: takes every audit entry the account manager writes (log) and hands stored entries
// back through zel::LogModel. Abstract; the concrete provider decides where entries go, and its
// log returns at once. Created by type name from the account settings with the installation's
// system-id source and the name registry, and owned by the account manager's list. Given a name
// registry, it is listed under its object name in the categories "zel::LogModel" and
// "AuditLogProvider", which is how log views find it. GUI thread, except the reads.
class APP_CORE_EXPORT AuditLogProvider : public QObject,
                                         public zel::JsonSerializable,
                                         public zel::LogModel
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable zel::LogModel)

public:
    AuditLogProvider(QObject *parent, zel::SystemIdProvider *systemIdProvider,
                     zel::NameRegistry *nameRegistry);
    ~AuditLogProvider() override;

    zel::SystemIdProvider *systemIdProvider() const { return m_systemIdProvider; }

    // `time` in seconds since the epoch.
    virtual void log(double time, const QString &userName, const QString &hostName,
                     const QString &description) = 0;

private:
    zel::SystemIdProvider *const m_systemIdProvider;
};

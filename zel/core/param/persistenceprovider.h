#pragma once

#include "zel_core_export.h"

#include "zel/core/param/systemidprovider.h"
#include "zel/serialize/jsonserializable.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QVariant>

namespace zel {

// The abstract store of persisted parameter values: a value stored under a parameter name, and
// loaded back as a future that finishes with exactly one result (invalid when nothing could be
// loaded). Providers are created by type name with the installation's SystemIdProvider (not
// owned, may be null) and live as children of the PersistenceManager. GUI thread only.
class ZEL_CORE_EXPORT PersistenceProvider : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)

public:
    PersistenceProvider(QObject *parent, SystemIdProvider *systemIdProvider);
    ~PersistenceProvider() override;

    SystemIdProvider *systemIdProvider() const { return m_systemIdProvider; }

    virtual void storeParameter(const QString &name, const QVariant &value) = 0;
    virtual QFuture<QVariant> loadParameter(const QString &name) = 0;

private:
    SystemIdProvider *const m_systemIdProvider;
};

} // namespace zel

Q_DECLARE_METATYPE(zel::SystemIdProvider *)

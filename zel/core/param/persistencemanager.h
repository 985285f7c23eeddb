#pragma once

#include "zel_core_export.h"

#include "zel/core/param/persistenceprovider.h"
#include "zel/serialize/jsonserializable.h"

#include <QFuture>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zel {

// Holds the one provider in use for persisted parameter values and forwards to it; parameters
// talk only to the manager. Without a provider stores are dropped and loads finish at once with
// an invalid value. The manager does not own the provider: providers are its QObject children,
// and a replaced one stays its child. A destroyed provider is forgotten.
// QML singleton of zel.core (engine-created, no parent); JSON {"persistenceProvider": …}.
// GUI thread only.
class ZEL_CORE_EXPORT PersistenceManager : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(zel::PersistenceProvider *persistenceProvider READ persistenceProvider WRITE
                       setPersistenceProvider NOTIFY persistenceProviderChanged)

public:
    explicit PersistenceManager(QObject *parent = nullptr);
    ~PersistenceManager() override;

    PersistenceProvider *persistenceProvider() const { return m_persistenceProvider; }
    void setPersistenceProvider(PersistenceProvider *provider);

    void storeParameter(const QString &name, const QVariant &value);
    QFuture<QVariant> loadParameter(const QString &name);

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void persistenceProviderChanged();

private slots:
    void persistenceProviderDestroyedHandler(QObject *o);

private:
    PersistenceProvider *m_persistenceProvider = nullptr;
};

} // namespace zel

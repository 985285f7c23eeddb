#include "zel/core/param/persistencemanager.h"

#include "zel/net/plantaccess.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QDebug>
#include <QJsonObject>

namespace zel {

namespace {
const JsonTypeRegistration<PersistenceManager> s_type(QStringLiteral("zel::PersistenceManager"));
}

PersistenceManager::PersistenceManager(QObject *parent)
    : QObject(parent)
{
}

PersistenceManager::~PersistenceManager()
{
    // Providers are children and go with the manager; stop listening first.
    if (m_persistenceProvider)
        disconnect(m_persistenceProvider, &QObject::destroyed, this,
                   &PersistenceManager::persistenceProviderDestroyedHandler);
}

void PersistenceManager::setPersistenceProvider(PersistenceProvider *provider)
{
    if (m_persistenceProvider == provider)
        return;
    if (m_persistenceProvider)
        disconnect(m_persistenceProvider, &QObject::destroyed, this,
                   &PersistenceManager::persistenceProviderDestroyedHandler);
    m_persistenceProvider = provider;
    if (provider)
        connect(provider, &QObject::destroyed, this,
                &PersistenceManager::persistenceProviderDestroyedHandler);
    emit persistenceProviderChanged();
}

void PersistenceManager::persistenceProviderDestroyedHandler(QObject *o)
{
    Q_ASSERT_X(m_persistenceProvider == o, "zel/core/persistencemanager",
               "m_persistenceProvider == o");
    Q_UNUSED(o)
    m_persistenceProvider = nullptr;
    emit persistenceProviderChanged();
}

void PersistenceManager::storeParameter(const QString &name, const QVariant &value)
{
    // A client sharing the server's store would overwrite what the server keeps; its values
    // come from the server.
    if (m_persistenceProvider && PlantAccess::allowed())
        m_persistenceProvider->storeParameter(name, value);
}

QFuture<QVariant> PersistenceManager::loadParameter(const QString &name)
{
    if (m_persistenceProvider && PlantAccess::allowed())
        return m_persistenceProvider->loadParameter(name);
    return QtFuture::makeReadyFuture(QVariant());
}

QJsonValue PersistenceManager::toJson(JsonContext *context)
{
    QJsonObject json;
    json.insert(QStringLiteral("persistenceProvider"), context->toJson(m_persistenceProvider));
    return json;
}

void PersistenceManager::fromJson(const QJsonValue &json, JsonContext *context)
{
    // A class that is no provider is refused (with a warning) before it is constructed.
    QObject *object = context->constructFromJson(
            QString(), json.toObject().value(QStringLiteral("persistenceProvider")), this,
            &PersistenceProvider::staticMetaObject);
    auto *provider = qobject_cast<PersistenceProvider *>(object);
    if (object && !provider) {
        qWarning() << "zel::PersistenceManager::fromJson"
                   << "Not a persistence provider:" << object;
        delete object;
    }
    setPersistenceProvider(provider);
}

} // namespace zel

#include "zel/core/param/persistenceprovider.h"

namespace zel {

SystemIdProvider::~SystemIdProvider() = default;

PersistenceProvider::PersistenceProvider(QObject *parent, SystemIdProvider *systemIdProvider)
    : QObject(parent)
    , m_systemIdProvider(systemIdProvider)
{
}

PersistenceProvider::~PersistenceProvider() = default;

} // namespace zel

/*
 * Keeps the system-id source, which must not be null, for the concrete providers and enters each
 * new object in two registry categories; without a name registry that step is skipped.
 */
#include "app/core/accounts/auditlogprovider.h"

#include "zel/serialize/nameregistry.h"

AuditLogProvider::AuditLogProvider(QObject *parent, zel::SystemIdProvider *systemIdProvider,
                                   zel::NameRegistry *nameRegistry)
    : QObject(parent)
    , m_systemIdProvider(systemIdProvider)
{
    Q_ASSERT_X(systemIdProvider, "AuditLogProvider", "systemIdProvider");
    if (nameRegistry) {
        nameRegistry->category<zel::LogModel>()->trackObject(this);
        nameRegistry->category<AuditLogProvider>()->trackObject(this);
    }
}

AuditLogProvider::~AuditLogProvider() = default;

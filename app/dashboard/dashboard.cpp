#include "app/dashboard/dashboard.h"

Dashboard::Dashboard(QObject *parent, zel::NameRegistry *nameRegistry,
                     zel::ObjectFactoryRegistry *factoryRegistry,
                     zel::ProcessManager *processManager, zel::HistoryManager *historyManager)
    : QObject(parent)
    , m_nameRegistry(nameRegistry)
    , m_factoryRegistry(factoryRegistry)
    , m_processManager(processManager)
    , m_historyManager(historyManager)
{
}

Dashboard::~Dashboard() = default;

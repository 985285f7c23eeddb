#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zel {
class HistoryManager;
class NameRegistry;
class ObjectFactoryRegistry;
class ProcessManager;
} // namespace zel

Q_MOC_INCLUDE("zel/automation/processmanager.h")
Q_MOC_INCLUDE("zel/history/historymanager.h")
Q_MOC_INCLUDE("zel/serialize/nameregistry.h")
Q_MOC_INCLUDE("zel/serialize/objectfactoryregistry.h")

// One dashboard of the project, made by its object factory from project data with the
// collaborators its tiles will need. So far it keeps only those collaborators. Owned by its
// parent; GUI thread only.
class Dashboard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    Q_INVOKABLE Dashboard(QObject *parent, zel::NameRegistry *nameRegistry,
                          zel::ObjectFactoryRegistry *factoryRegistry,
                          zel::ProcessManager *processManager,
                          zel::HistoryManager *historyManager);
    ~Dashboard() override;

    zel::NameRegistry *nameRegistry() const { return m_nameRegistry; }
    zel::ObjectFactoryRegistry *factoryRegistry() const { return m_factoryRegistry; }
    zel::ProcessManager *processManager() const { return m_processManager; }
    zel::HistoryManager *historyManager() const { return m_historyManager; }

private:
    zel::NameRegistry *const m_nameRegistry;
    zel::ObjectFactoryRegistry *const m_factoryRegistry;
    zel::ProcessManager *const m_processManager;
    zel::HistoryManager *const m_historyManager;
};

// The flowsheet page over the engine the main program's start-up prepares and the real project
// manager: archives in the temporary home and the in-memory project a network client loads.

#include "../../app/programviewsupport.h"

#include "app/core/project/memorystorage.h"
#include "app/core/project/projectmanager.h"

#include <QtQuickTest>

// What the script cannot reach: the in-memory project a serving instance sends and a client
// loads (`memory` in the root context).
class MemoryProjectSeams : public QObject
{
    Q_OBJECT

public:
    // Saves the open project into a MemoryStorage and loads it back from a copy of its data, as
    // a client loads the serving instance's project; returns the entry names held.
    Q_INVOKABLE QStringList saveAndLoad(QObject *projectManager)
    {
        auto *manager = qobject_cast<ProjectManager *>(projectManager);
        if (!manager)
            return {};
        MemoryStorage saved;
        manager->saveToStorage(&saved);
        MemoryStorage received;
        received.setData(saved.data());
        manager->loadFromStorage(&received);
        return received.entryNames();
    }

    // Loads an in-memory project of the given entries (name → text).
    Q_INVOKABLE void load(QObject *projectManager, const QVariantMap &entries)
    {
        auto *manager = qobject_cast<ProjectManager *>(projectManager);
        if (!manager)
            return;
        MemoryStorage storage;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            storage.write(it.key(), it.value().toString().toUtf8());
        manager->loadFromStorage(&storage);
    }
};

class FlowSheetTabSetup : public ztest::ProgramViewSetup
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        ztest::ProgramViewSetup::qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("memory"), &m_memory);
    }

private:
    MemoryProjectSeams m_memory;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_flowsheettab, FlowSheetTabSetup)

#include "tst_flowsheettab.moc"

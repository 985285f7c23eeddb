// The flowsheet page over the engine the main program's start-up prepares and the real project
// manager: archives in the temporary home and the in-memory project a network client loads.

#include "../../app/programviewsupport.h"

#include "app/core/project/memorystorage.h"
#include "app/core/project/projectmanager.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QQuickWindow>
#include <QTest>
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

// Keys the script cannot send to another window: on the offscreen platform a key click from the
// test stays with the test's own window (`keys` in the root context).
class WindowKeys : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE bool hasFullScreenKey() const
    {
        return !QKeySequence::keyBindings(QKeySequence::FullScreen).isEmpty();
    }

    // Activates `window` and presses the platform's first full-screen binding in it.
    Q_INVOKABLE bool pressFullScreen(QQuickWindow *window)
    {
        const QList<QKeySequence> bindings = QKeySequence::keyBindings(QKeySequence::FullScreen);
        if (!window || bindings.isEmpty())
            return false;
        if (!activate(window))
            return false;
        const QKeyCombination key = bindings.first()[0];
        QTest::keyClick(window, key.key(), key.keyboardModifiers());
        return true;
    }

    // Gives `window` the focus back, as a click of the user would.
    Q_INVOKABLE bool activate(QQuickWindow *window)
    {
        if (!window)
            return false;
        // isActive() already holds for a window whose transient parent has the focus: wait
        // for the focus itself.
        window->requestActivate();
        return QTest::qWaitFor([window] { return QGuiApplication::focusWindow() == window; });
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
        engine->rootContext()->setContextProperty(QStringLiteral("keys"), &m_keys);
    }

private:
    MemoryProjectSeams m_memory;
    WindowKeys m_keys;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_flowsheettab, FlowSheetTabSetup)

#include "tst_flowsheettab.moc"

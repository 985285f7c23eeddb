/*
 * Passes the setup calls of Qt Quick Test on to the shared fixture and puts a `history` object
 * into the QML context, through which QML tests can read undo nesting.
 */
#include "../tileviewfixture.h"

#include "zel/serialize/zelhistory.h"
#include "zel/serialize/zelobject.h"

#include <QtQuickTest>

// How deep the explicit undo clusters of an object's history are nested just now.
class HistoryProbe : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE int clusterNesting(zel::ZelObject *object) const
    {
        // -1 tells a null object or a missing history apart from a real depth.
        return object && object->objectHistory() ? object->objectHistory()->clusterNesting() : -1;
    }
};

class BarTileSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { m_setup.applicationAvailable(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_setup.qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("history"), &m_probe);
    }

private:
    TileViewSetup m_setup;
    HistoryProbe m_probe;
};

QUICK_TEST_MAIN_WITH_SETUP(bar_tile, BarTileSetup)

#include "tst_bar_tile.moc"

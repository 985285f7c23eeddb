/*
 * Runs QML test cases, passing Qt Quick Test's two setup calls on to the shared tile view fixture.
 */
#include "../tileviewfixture.h"

#include <QtQuickTest>

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { m_tiles.applicationAvailable(); }
    void qmlEngineAvailable(QQmlEngine *engine) { m_tiles.qmlEngineAvailable(engine); }

private:
    TileViewSetup m_tiles;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_flowsheet_tile, Setup)

#include "tst_flowsheet_tile.moc"

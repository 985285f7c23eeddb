#include "../../app/draginjector.h"
#include "../imagetestsupport.h"
#include "../tileviewfixture.h"

#include <QtQuickTest>

// The tile view fixture, drops sent with real MIME data, and picture files and responders.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { m_tiles.applicationAvailable(); }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_tiles.qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("drag"), &m_drag);
        engine->rootContext()->setContextProperty(QStringLiteral("images"), &m_images);
    }

private:
    TileViewSetup m_tiles;
    ztest::DragInjector m_drag;
    ImageSeams m_images;
};

QUICK_TEST_MAIN_WITH_SETUP(image_selector, Setup)

#include "tst_image_selector.moc"

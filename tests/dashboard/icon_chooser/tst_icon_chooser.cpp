#include "../tileviewfixture.h"

#include <QtQuickTest>

// The set-up of the tile views, and a folder of its own for saved projects ("projectFolder").
class IconChooserSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { m_setup.applicationAvailable(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_setup.qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("projectFolder"),
                                                  m_folder.path());
    }

private:
    TileViewSetup m_setup;
    QTemporaryDir m_folder;
};

QUICK_TEST_MAIN_WITH_SETUP(icon_chooser, IconChooserSetup)

#include "tst_icon_chooser.moc"

// The flowsheet page drawn in real windows: the engine the main program's start-up prepares, and
// the folder the screenshots go to (`screenshotDir` in the root context).

#include "../../app/programviewsupport.h"

#include <QDir>
#include <QQmlContext>
#include <QtQuickTest>

class FlowSheetTabScreenshotSetup : public ztest::ProgramViewSetup
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        ztest::ProgramViewSetup::qmlEngineAvailable(engine);
        QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
        engine->rootContext()->setContextProperty(QStringLiteral("screenshotDir"),
                                                  QStringLiteral(ZEL_SCREENSHOT_DIR));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_flowsheettabscreenshots, FlowSheetTabScreenshotSetup)

#include "tst_flowsheettabscreenshots.moc"

// The flowsheet page drawn in real windows: the engine the main program's start-up prepares, the
// folder the screenshots go to (`screenshotDir` in the root context) and the demo page of every
// symbol (`demo`).

#include "../../app/programviewsupport.h"
#include "../flowsheetviewfixture.h"

#include <QDir>
#include <QQmlContext>
#include <QtQuickTest>

// One symbol of every class and variant, joined by lines, on a page of the script's.
class DemoPage : public QObject
{
    Q_OBJECT

public:
    // The number of symbols placed.
    Q_INVOKABLE int build(SheetSpace *page) { return int(ztest::buildDemoPage(page).size()); }
};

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
        engine->rootContext()->setContextProperty(QStringLiteral("demo"), &m_demo);
    }

private:
    DemoPage m_demo;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_flowsheettabscreenshots, FlowSheetTabScreenshotSetup)

#include "tst_flowsheettabscreenshots.moc"
